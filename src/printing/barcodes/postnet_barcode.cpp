#include "printing/barcodes/postnet_barcode.h"

#include <cmath>

#include "printing/barcodes/barcode_errors.h"

namespace printing {

namespace {

// Five bars a digit, 1 a full bar.
constexpr const char* kPostnetDigits[10] = {"11000", "00011", "00101", "00110", "01001",
                                            "01010", "01100", "10001", "10010", "10100"};

int32_t Round(double v) {
    return static_cast<int32_t>(std::lround(v));
}

}  // namespace

PostnetMetrics PostnetMetricsFor(int32_t resolutionX, int32_t resolutionY, int32_t digits) {
    PostnetMetrics m;
    m.Bar = Round(resolutionX * 0.017) + 1;
    m.Space = Round(resolutionX * 0.0475) - m.Bar + 1;
    m.HalfHeight = Round(resolutionY * 0.047) + 1;
    m.FullHeight = Round(resolutionY * 0.122) + 1;
    const int32_t pitch = m.Bar + m.Space;
    m.TotalWidth = (digits + 1) * 5 * pitch + pitch + m.Bar + 10;
    m.TotalHeight = m.FullHeight + 3;
    return m;
}

void TStPNBarCode::SetPostalCode(std::string_view code) {
    std::string_view trimmed = code;
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
    std::string digits;
    for (char c : trimmed)
        if (c >= '0' && c <= '9') digits += c;
    // The code as written has a ZIP code's length, and so do its digits: "12345-6789" is ten
    // characters, "12345 67890" ten digits, neither of them a code.
    const auto zipLength = [](size_t n) { return n == 5 || n == 9 || n == 11; };
    if (!zipLength(trimmed.size()) || !zipLength(digits.size()))
        RaiseStCodeError<EStPNBarCodeError>(kStInvalidPostnetLength);
    if (digits == postalCode_) return;
    int sum = 0;
    for (char c : digits) sum += c - '0';
    postalCode_ = digits;
    checkDigit_ = (10 - sum % 10) % 10;
}

std::string TStPNBarCode::BarPattern() const {
    std::string bars = "1";
    for (char c : postalCode_) bars += kPostnetDigits[c - '0'];
    bars += kPostnetDigits[checkDigit_];
    bars += "1";
    return bars;
}

int32_t TStPNBarCode::PaintToCanvas(BarcodeCanvas& canvas, int32_t x, int32_t y,
                                    int32_t resolutionX, int32_t resolutionY) const {
    const bool across = Rotation == rot_0 || Rotation == rot_180;
    // Bars run across the code's own width, so a turned code measures them the other way.
    const PostnetMetrics m =
        across ? PostnetMetricsFor(resolutionX, resolutionY, static_cast<int32_t>(postalCode_.size()))
               : PostnetMetricsFor(resolutionY, resolutionX, static_cast<int32_t>(postalCode_.size()));
    const int32_t w = m.TotalWidth - 10, h = m.FullHeight;
    const std::string bars = BarPattern();
    int32_t u = 0;
    for (char bar : bars) {
        const int32_t top = bar == '1' ? 0 : h - m.HalfHeight;
        // Each bar turned within the code's box, which keeps its top left at (x, y).
        DotRect r;
        switch (Rotation) {
            case rot_0: r = {x + u, y + top, x + u + m.Bar, y + h}; break;
            case rot_90: r = {x + top, y + w - u - m.Bar, x + h, y + w - u}; break;
            case rot_180: r = {x + w - u - m.Bar, y, x + w - u, y + h - top}; break;
            case rot_270: r = {x, y + u, x + h - top, y + u + m.Bar}; break;
        }
        canvas.FillRect(r);
        u += m.Bar + m.Space;
    }
    return across ? m.TotalWidth - 10 : m.TotalHeight - 2;
}

}  // namespace printing
