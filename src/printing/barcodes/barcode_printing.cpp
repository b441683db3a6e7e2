/*
 * Turns one barcode request into drawing calls. It bounds the resolutions and code lengths and
 * converts the inch positions to dots, then hands the work to the POSTNET component for type 10 or
 * to the linear component for types up to Code 128. Options are copied onto the component, and the
 * code is checked without exceptions before the caption font is set. Any EStException raised while
 * building or painting becomes a false return.
 */
#include "printing/barcodes/barcode_printing.h"

#include <cmath>

#include "printing/barcodes/barcode_errors.h"
#include "printing/barcodes/linear_barcode.h"
#include "printing/barcodes/postnet_barcode.h"

namespace printing {

namespace {

// Rounds to the nearest dot. A product that is NaN or beyond a billion dots either way gives 0
// instead of an out-of-range cast. For example, 1.5 inches at 300 dpi is 450.
int32_t Dots(double inches, int32_t resolution) {
    const double v = std::round(inches * resolution);
    if (!(v > -1e9 && v < 1e9)) return 0;
    return static_cast<int32_t>(v);
}

}  // namespace

bool PrintBarcode(BarcodeCanvas& canvas, const BarcodeRequest& r, int32_t& widthDrawn) {
    // Zeroed first so every false return reports no width.
    widthDrawn = 0;
    // Codes are short strings: a longer one could run the bars past any page's coordinates.
    if (r.ResolutionX <= 0 || r.ResolutionY <= 0 || r.ResolutionX > 100000 ||
        r.ResolutionY > 100000 || r.Code.size() > 255 || r.SupplementalCode.size() > 255)
        return false;
    try {
        if (r.Type == kBarcodePostnet) {
            TStPNBarCode postnet;
            postnet.SetPostalCode(r.Code);
            postnet.Rotation = RotationFromDegrees(r.RotationDegrees);
            widthDrawn = postnet.PaintToCanvas(canvas, Dots(r.X, r.ResolutionX),
                                               Dots(r.Y, r.ResolutionY), r.ResolutionX,
                                               r.ResolutionY);
            return true;
        }
        // Type numbers between the last linear symbology and POSTNET, and any above, are rejected
        // here.
        if (r.Type > bcCode128) return false;
        TStBarCode bar;
        bar.BarCodeType = static_cast<TStBarCodeType>(r.Type);
        // Subset 1 picks B; every other value, out-of-range ones included, picks A.
        bar.Code128Subset = r.Code128Subset == 1 ? csCodeB : csCodeA;
        bar.Code = r.Code;
        bar.SupplementalCode = r.SupplementalCode;
        bar.BearerBars = r.BearerBars;
        bar.TallGuardBars = r.TallGuardBars;
        bar.ShowCode = r.ShowCode;
        bar.ShowGuardChars = r.ShowGuardChars;
        // A width no device can draw is taken as the default.
        bar.BarWidth = std::isfinite(r.BarWidth) && r.BarWidth > 0 && r.BarWidth < 1000 ? r.BarWidth : 12;
        bar.AddCheckChar = r.AddCheckChar;
        bar.Rotation = RotationFromDegrees(r.RotationDegrees);
        // Checked before the font is set, so a rejected code leaves the canvas untouched.
        if (!bar.IsValid(false)) return false;
        canvas.UseFont(r.FontName, kBarcodeCaptionPoints);
        const int32_t top = Dots(r.Y, r.ResolutionY);
        // Top and bottom are each rounded and the height is their difference, so the bars end
        // where Y plus BarHeight falls in dots.
        const int32_t bottom = Dots(r.Y + r.BarHeight, r.ResolutionY);
        widthDrawn = bar.PaintToCanvas(canvas, r.ResolutionX, r.ResolutionY,
                                       Dots(r.X, r.ResolutionX), top, bottom - top);
        return true;
    } catch (const EStException&) {
        return false;
    }
}

}  // namespace printing
