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

// Registers the dialog under its template name with the window's dialogs.
void InstallWin32PrintPreview();

}  // namespace printing
