#pragma once
// The graphics raster on the terminal window: the window's paint copies it,
// and what the decoder draws invalidates the pixels it touched.

#include <windows.h>

namespace emulation {

// Points the raster's window port and the window's graphics paint here.
void InstallGraphicsWindowWin32();
// In graphics mode: the painted area black, then the raster at the top left.
void GraphicsPaint(HDC dc, const RECT& painted);

}  // namespace emulation
