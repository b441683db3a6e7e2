#pragma once
// The key editor's form over the Win32 rich-edit control.
#include <windows.h>

namespace ui {

class RichEditControl;

// The open form's text area; null while no form is open.
RichEditControl* KeyEditorTextControl();

// Runs the form modally; 1 when OK or Play closed it, 0 otherwise, -1 when
// the form cannot be made.
int RunKeyEditor(HWND owner);

// Makes the menus' KEYEDITOR dialog open the form.
void InstallKeyEditorWin32();

}  // namespace ui
