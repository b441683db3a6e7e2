/*
 * Joins the sixel raster to the Win32 terminal window. InstallGraphicsWindowWin32 points the
 * raster's port at functions that invalidate rectangles of the window, and sets GraphicsPaint as
 * the window's graphics paint. GraphicsPaint converts just the painted part of the raster into a
 * top-down DIB, copies it to the window, and fills whatever lies outside the 640 x 480 raster with
 * black.
 */
#include "emulation/graphics/win32/graphics_window_win32.h"

#include <algorithm>
#include <vector>

#include "console/win32/terminal_window_win32.h"
#include "emulation/graphics/sixel_graphics.h"

namespace emulation {
namespace {

void InvalidatePixels(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    HWND window = console::TerminalWindowHandle();
    // With no window yet the change is dropped. FALSE leaves the background unerased, because the
    // paint itself sets every pixel it covers.
    if (window == nullptr) return;
    RECT r{left, top, right, bottom};
    InvalidateRect(window, &r, FALSE);
}

void InvalidateWholeWindow() {
    HWND window = console::TerminalWindowHandle();
    if (window != nullptr) InvalidateRect(window, nullptr, FALSE);
}

}  // namespace

void GraphicsPaint(HDC dc, const RECT& painted) {
    if (!GraphicsActive() || SixelGraphics.Raster.empty()) return;
    // Only the part of the raster the paint covers is converted and copied:
    // a picture arrives as many small changes, each repainted on its own.
    const LONG left = std::max<LONG>(painted.left, 0);
    const LONG top = std::max<LONG>(painted.top, 0);
    const LONG right = std::min<LONG>(painted.right, kGraphicsWidth);
    const LONG bottom = std::min<LONG>(painted.bottom, kGraphicsHeight);
    // Beside and below the raster the window is black.
    auto* black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // The painted area may reach past the raster; the side strip takes everything right of column
    // 640 over the full painted height.
    if (painted.right > kGraphicsWidth) {
        const RECT side{std::max<LONG>(painted.left, kGraphicsWidth), painted.top, painted.right,
                        painted.bottom};
        FillRect(dc, &side, black);
    }
    if (painted.bottom > kGraphicsHeight) {
        // The strip below stops at the raster's right edge, so the corner that the side strip
        // filled is not filled again.
        const RECT below{painted.left, std::max<LONG>(painted.top, kGraphicsHeight),
                         std::min<LONG>(painted.right, kGraphicsWidth), painted.bottom};
        if (below.left < below.right) FillRect(dc, &below, black);
    }
    // A paint lying wholly outside the raster ends after the black fill.
    if (left >= right || top >= bottom) return;
    const LONG width = right - left;
    const LONG height = bottom - top;
    // A top-down 32-bit DIB of that part, blue first in each pixel.
    static std::vector<uint32_t> bits;
    bits.resize(static_cast<size_t>(width) * height);
    uint32_t* out = bits.data();
    for (LONG y = top; y < bottom; ++y) {
        const console::ColorRef* row =
            &SixelGraphics.Raster[static_cast<size_t>(y) * kGraphicsWidth + left];
        for (LONG x = 0; x < width; ++x)
            *out++ = (uint32_t{row[x].Red} << 16) | (uint32_t{row[x].Green} << 8) | row[x].Blue;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, matching the raster's row order.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, left, top, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height), bits.data(), &info, DIB_RGB_COLORS);
}

void InstallGraphicsWindowWin32() {
    // Fills both port slots, which GraphicsWindowPort requires.
    SixelGraphics.Window = {InvalidatePixels, InvalidateWholeWindow};
    console::WindowHandlers.PaintGraphics = GraphicsPaint;
}

}  // namespace emulation
