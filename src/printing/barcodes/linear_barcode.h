#pragma once
// The linear barcode component: the bars and spaces of UPC-A, UPC-E, EAN-8,
// EAN-13 (with 2- and 5-digit add-ons), Interleaved 2 of 5, Codabar, Code 11,
// Code 39, Code 93 and Code 128 built from its options, its input checked, and
// the bars drawn with their text at a device resolution, turned in 90-degree steps.
#include <cstdint>
#include <string>
#include <vector>

#include "printing/barcodes/barcode_canvas.h"

namespace printing {

enum TStBarCodeType : uint8_t {
    bcUPC_A,
    bcUPC_E,
    bcEAN_8,
    bcEAN_13,
    bcInterleaved2of5,
    bcCodabar,
    bcCode11,
    bcCode39,
    bcCode93,
    bcCode128,
};
// The caption's own size. Only its face follows the caller: a caption in a
// page's body size would be far wider than the bars it names.
inline constexpr int32_t kBarcodeCaptionPoints = 8;

enum TStCode128CodeSubset : uint8_t { csCodeA, csCodeB };
enum TStRotation : uint8_t { rot_0, rot_90, rot_180, rot_270 };

// Any number of degrees as one of the four rotations, negative ones too.
TStRotation RotationFromDegrees(int64_t degrees);

// One bar or space: its width in modules (wide elements count the
// narrow-to-wide ratio) and what it is.
enum BarKind : uint8_t {
    kBarSpace = 1,
    kBarBar = 2,
    kBarGuard = 4,  // a guard bar of UPC and EAN
    kBarAddOn = 8,  // part of the add-on
};
struct TStBarData {
    int32_t Modules = 1;
    uint8_t Kind = kBarSpace;
    bool IsBar() const { return Kind & kBarBar; }
    bool operator==(const TStBarData&) const = default;
};

class TStBarCode {
  public:
    TStBarCodeType BarCodeType = bcUPC_A;
    std::string Code = "123456789012";
    std::string SupplementalCode;
    bool AddCheckChar = true;
    TStCode128CodeSubset Code128Subset = csCodeA;
    double BarWidth = 12;  // thousandths of an inch
    double BarToSpaceRatio = 1.0;
    int32_t BarNarrowToWideRatio = 2;
    bool BearerBars = false;
    bool ShowCode = true;
    bool ShowGuardChars = false;
    bool TallGuardBars = false;
    TStRotation Rotation = rot_0;

    // Checks the code for the symbology; raises EStBarCodeError when asked,
    // else answers false.
    bool IsValid(bool raiseErrors) const;
    // The bars and spaces of a valid code, quiet zones not included.
    std::vector<TStBarData> BarData() const;
    // The code as the symbology sees it: Code 39 upper-case, Codabar lower-case,
    // check characters appended where they are added.
    std::string EncodedText() const;
    // What is printed under the bars.
    std::string DisplayText() const;
    // Module and space unit in dots at a resolution.
    int32_t ModuleDots(int32_t resolution) const;
    int32_t SpaceDots(int32_t resolution) const;
    // Draws a valid code with its top left at (left, top), height dots tall
    // including the text; answers the width drawn along the code.
    int32_t PaintToCanvas(BarcodeCanvas& canvas, int32_t resolutionX, int32_t resolutionY,
                          int32_t left, int32_t top, int32_t height) const;

  private:
    double EffectiveRatio() const;
    std::string NormalisedCode() const;
    void Validate() const;
};

// Check digits of the published rules.
int Modulo10CheckDigit(const std::string& digits);  // weights 3, 1 from the right
std::string UpcEToUpcA(const std::string& sixDigits);
char Code11CheckChar(const std::string& code, int maxWeight);

}  // namespace printing
