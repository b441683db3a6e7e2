#pragma once
// The port prompt's serial configuration step on Windows: the system's
// configuration dialog for the named port.
#include <windows.h>

namespace ui {

// Fills the port prompt's serial-configuration hook; owner gives the window
// the dialog belongs to.
void InstallPortDialogWin32(HWND (*owner)());

}  // namespace ui
