#include "emulation/graphics/win32/graphics_window_win32.h"

#include <vector>

#include "console/win32/terminal_window_win32.h"
#include "emulation/graphics/sixel_graphics.h"

namespace emulation {
namespace {

void InvalidatePixels(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    HWND window = console::TerminalWindowHandle();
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
    FillRect(dc, &painted, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // A top-down 32-bit DIB of the raster, blue first in each pixel.
    static std::vector<uint32_t> bits;
    bits.resize(SixelGraphics.Raster.size());
    for (size_t i = 0; i < bits.size(); ++i) {
        const console::ColorRef c = SixelGraphics.Raster[i];
        bits[i] = (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kGraphicsWidth;
    info.bmiHeader.biHeight = -kGraphicsHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, kGraphicsWidth, kGraphicsHeight, 0, 0, 0, kGraphicsHeight,
                      bits.data(), &info, DIB_RGB_COLORS);
}

void InstallGraphicsWindowWin32() {
    SixelGraphics.Window = {InvalidatePixels, InvalidateWholeWindow};
    console::WindowHandlers.PaintGraphics = GraphicsPaint;
}

}  // namespace emulation
