#pragma once
// The "PREVIEW" dialog on Windows: the layout's fields and the page window
// that the print engine draws into while it paints.
#include <windows.h>

#include <cstdint>

namespace printing {

// The page window's picture on a context of that client size: the print
// engine draws into it, measured from the printable area's corner and
// clipped to the paper, and gets the printer's context back afterwards.
void DrawPreviewPage(HDC dc, int32_t width, int32_t height);

// The dialog procedure of the "PREVIEW" template; the Windows entry shows it
// through the language module's dialogs.
INT_PTR CALLBACK PrintPreviewDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace printing
