#pragma once
// What the barcodes draw on: filled rectangles in device dots and text in a
// font of the caller's choosing. A printer page, a window or a test's image.
#include <cstdint>
#include <string_view>

namespace printing {

struct DotRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // Right and Bottom just outside
};

class BarcodeCanvas {
  public:
    virtual ~BarcodeCanvas() = default;
    virtual void FillRect(const DotRect& rect) = 0;
    // The face and size of the caption text from now on; the size is in points,
    // scaled by the canvas's own resolution.
    virtual void UseFont(std::string_view face, int32_t pointSize) = 0;
    // Height of "Yg0" in the caption font, in dots.
    virtual int32_t TextHeight() = 0;
    virtual int32_t TextWidth(std::string_view text) = 0;
    // Text with its top left at (x, y), turned by tenths of a degree counter-clockwise.
    virtual void Text(int32_t x, int32_t y, std::string_view text, int32_t escapement) = 0;
};

}  // namespace printing
