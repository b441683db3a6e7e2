#pragma once
// One barcode on a page for the print markup: the linear symbologies and
// POSTNET by type number, placed in inches.
#include <cstdint>
#include <string>

#include "printing/barcodes/barcode_canvas.h"

namespace printing {

inline constexpr uint8_t kBarcodePostnet = 10;

// Every argument by name, so that callers that list them in different orders
// cannot swap two of the same type.
struct BarcodeRequest {
    std::string Code;
    std::string SupplementalCode;
    uint8_t Type = 0;  // 0..9 the linear symbologies, 10 POSTNET
    uint8_t Code128Subset = 0;
    int32_t ResolutionX = 0, ResolutionY = 0;  // dots per inch
    double X = 0, Y = 0;                       // top left, inches
    double BarHeight = 0;                      // inches
    int64_t RotationDegrees = 0;
    std::string FontName;
    bool AddCheckChar = true;
    bool ShowGuardChars = false;
    bool ShowCode = true;
    bool TallGuardBars = false;
    bool BearerBars = false;
    float BarWidth = 12;  // thousandths of an inch
};

// Draws the barcode; false, with nothing drawn, for an invalid code or type.
// widthDrawn is the width in dots.
bool PrintBarcode(BarcodeCanvas& canvas, const BarcodeRequest& request, int32_t& widthDrawn);

}  // namespace printing
