#pragma once
// Soft fonts from the host: the download of sixel-coded glyphs after
// ESC P ... { and the Wyse form of one 8 x 16 glyph in hexadecimal, both
// into the window's soft-glyph store.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "emulation/operations/screen_operations.h"

namespace emulation {

inline constexpr int32_t kSoftGlyphRows = 18;
inline constexpr int32_t kSoftGlyphColumns = 16;

// What a download's parameters ask for.
struct SoftFontFormat {
    int32_t FirstCode = 32;
    bool EraseAll = false;
    int32_t Width = 7;
    int32_t Height = 10;
};
// From the recogniser's parameters (starting character, erase control and
// matrix width) and the sequence text (the matrix height, seventh).
SoftFontFormat ReadSoftFontFormat(const TermOpParams& params, std::string_view sequenceText);

// The glyph data after the parameters, taken a byte at a time.
class SoftFontReader {
  public:
    explicit SoftFontReader(const SoftFontFormat& format);
    // One byte of the designation or the glyphs; false at ESC or ST, which
    // end the data (the glyph under way is stored when it has any sixel).
    bool Take(uint8_t b);
    // The data ended some other way: the glyph under way is stored as at ESC.
    void Finish();
    int32_t Code() const { return code_; }

  private:
    void StoreGlyph();
    void StartGlyph();
    SoftFontFormat format_;
    int32_t code_;
    bool designated_ = false;
    bool inked_ = false;
    int32_t column_ = 0;
    int32_t band_ = 0;
    std::array<uint16_t, kSoftGlyphRows> rows_{};  // bit 15 the leftmost pixel; set is ink
};

// Starts a download: the format from the sequence, then the glyph data read
// from the host until ESC or ST, which are left for the executor, or until
// the host stays quiet or the user stops it. The data is read with the
// receive pass's budget; what the host sends after it is the next passes'
// (ContinueSoftFontLoad).
void LoadSoftFont(const TermOpParams& params, std::string_view sequenceText);
// ESC c A, a bank digit 0-3, two hex digits of the character and 32 of the
// glyph's rows; anything else loads nothing. True when a glyph was loaded.
bool LoadHexGlyphs(std::string_view sequenceText);

void DownloadSoftFontOp(TermOp op, const TermOpParams& params);
void LoadHexGlyphsOp(TermOp op, const TermOpParams& params);

std::span<const TermOpBinding> SoftFontOperationBindings();
void RegisterSoftFontOperations();

}  // namespace emulation
