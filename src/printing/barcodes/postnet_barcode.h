#pragma once
// POSTNET postal barcodes: full and half bars for a ZIP code of 5, 9 or 11
// digits with its check digit and frame bars, at the symbology's physical
// sizes for any resolution, turned in 90-degree steps.
#include <cstdint>
#include <string>
#include <string_view>

#include "printing/barcodes/barcode_canvas.h"
#include "printing/barcodes/linear_barcode.h"

namespace printing {

struct PostnetMetrics {
    int32_t Bar = 0, Space = 0, HalfHeight = 0, FullHeight = 0, TotalWidth = 0, TotalHeight = 0;
};
PostnetMetrics PostnetMetricsFor(int32_t resolutionX, int32_t resolutionY, int32_t digits);

class TStPNBarCode {
  public:
    // Keeps the digits of a code that is 5, 9 or 11 characters long without its outer blanks
    // and holds as many digits; otherwise raises EStPNBarCodeError and keeps the old code.
    void SetPostalCode(std::string_view code);
    const std::string& PostalCode() const { return postalCode_; }
    int CheckDigit() const { return checkDigit_; }
    TStRotation Rotation = rot_0;

    // Full (true) and half bars from the first frame bar to the last.
    std::string BarPattern() const;
    // Draws with the top left of its box at (x, y); answers the width drawn.
    int32_t PaintToCanvas(BarcodeCanvas& canvas, int32_t x, int32_t y, int32_t resolutionX,
                          int32_t resolutionY) const;

  private:
    std::string postalCode_ = "12345";
    int checkDigit_ = 5;
};

}  // namespace printing
