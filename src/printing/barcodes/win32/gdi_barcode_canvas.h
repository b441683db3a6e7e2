#pragma once
// Barcodes drawn on a Windows device context: bars filled in black, the
// caption in a font of the chosen face sized for the device.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "printing/barcodes/barcode_canvas.h"

namespace printing {

class GdiBarcodeCanvas final : public BarcodeCanvas {
  public:
    // pointSize is the caption's size until UseFont gives one; the device's vertical
    // resolution scales it.
    GdiBarcodeCanvas(HDC dc, int32_t pointSize);
    GdiBarcodeCanvas(const GdiBarcodeCanvas&) = delete;
    GdiBarcodeCanvas& operator=(const GdiBarcodeCanvas&) = delete;
    ~GdiBarcodeCanvas() override;

    void FillRect(const DotRect& rect) override;
    void UseFont(std::string_view face, int32_t pointSize) override;
    int32_t TextHeight() override;
    int32_t TextWidth(std::string_view text) override;
    void Text(int32_t x, int32_t y, std::string_view text, int32_t escapement) override;

  private:
    HFONT MakeFont(int32_t escapement) const;
    HDC dc_;
    int32_t height_;
    std::string face_ = "Arial";
    HBRUSH bars_;
};

}  // namespace printing
