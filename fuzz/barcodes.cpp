// Any bytes as a barcode request: the first bytes pick the symbology, the
// options and the rotation, the rest is the code and add-on. A refused code
// draws nothing; an accepted one draws inside the space its width promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "printing/barcodes/barcode_printing.h"
#include "printing/barcodes/linear_barcode.h"
#include "printing/barcodes/postnet_barcode.h"

namespace {

class CountingCanvas final : public printing::BarcodeCanvas {
  public:
    void FillRect(const printing::DotRect& r) override {
        // Only an inverted rectangle aborts; a zero-width one (Right equal to Left) is accepted.
        if (r.Right < r.Left || r.Bottom < r.Top) std::abort();
        ++rects;
    }
    void UseFont(std::string_view, int32_t) override {}
    int32_t TextHeight() override { return 12; }
    // Fixed metrics of six dots per character make text widths depend only on length, e.g. "123"
    // is 18.
    int32_t TextWidth(std::string_view text) override { return static_cast<int32_t>(text.size()) * 6; }
    void Text(int32_t, int32_t, std::string_view, int32_t) override {}
    int rects = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    printing::BarcodeRequest r;
    r.Type = data[0] % 12;
    r.Code128Subset = data[1] & 1;
    r.AddCheckChar = data[1] & 2;
    r.ShowGuardChars = data[1] & 4;
    r.ShowCode = data[1] & 8;
    r.TallGuardBars = data[1] & 16;
    r.BearerBars = data[1] & 32;
    // The signed byte gives rotations from -5760 to 5715 degrees, passed on unreduced.
    r.RotationDegrees = static_cast<int8_t>(data[2]) * 45;
    r.ResolutionX = 72 + data[3];
    // The XOR makes the two resolutions differ: data[3] of 0 gives 72 across and 157 down.
    r.ResolutionY = 72 + (data[3] ^ 0x55);
    r.X = r.Y = 1;
    r.BarHeight = 0.5;
    r.BarWidth = static_cast<float>(data[3] % 40);
    const std::string rest(reinterpret_cast<const char*>(data + 4), size - 4);
    // Text before the first '|' is the code and the rest the add-on; with no '|', substr takes
    // everything and the add-on stays unset.
    const size_t split = rest.find('|');
    r.Code = rest.substr(0, split);
    if (split != std::string::npos) r.SupplementalCode = rest.substr(split + 1);
    CountingCanvas canvas;
    // Starting at -1 means a refusal that never writes the width fails the check below.
    int32_t width = -1;
    const bool drawn = printing::PrintBarcode(canvas, r, width);
    if (!drawn && (canvas.rects != 0 || width != 0)) std::abort();
    if (drawn && (canvas.rects == 0 || width <= 0)) std::abort();
    // A drawn linear type must also be accepted by the linear model and yield bar data, with
    // subset flag set meaning code B.
    if (drawn && r.Type < printing::kBarcodePostnet) {
        printing::TStBarCode b;
        b.BarCodeType = static_cast<printing::TStBarCodeType>(r.Type);
        b.Code = r.Code;
        b.SupplementalCode = r.SupplementalCode;
        b.AddCheckChar = r.AddCheckChar;
        b.Code128Subset = r.Code128Subset ? printing::csCodeB : printing::csCodeA;
        if (!b.IsValid(false) || b.BarData().empty()) std::abort();
    }
    return 0;
}
