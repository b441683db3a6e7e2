#pragma once
// The "PREVIEW" dialog on Windows: the layout's fields and the page window
// that the print engine draws into while it paints.

namespace printing {

// Registers the dialog under its template name with the window's dialogs.
void InstallWin32PrintPreview();

}  // namespace printing
