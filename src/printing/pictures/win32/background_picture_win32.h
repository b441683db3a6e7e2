#pragma once
// The background picture on the Windows screen: its device bitmap and
// palettes, drawn in the terminal window's paint under the cells.
namespace printing {

// Fills the picture's platform port and the window's background and palette handlers.
void InstallBackgroundPictureWin32();

}  // namespace printing
