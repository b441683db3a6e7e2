/*
 * Loads soft fonts from the host into the window's soft-glyph store. A download takes its format
 * from the sequence's parameters and text. A SoftFontReader is then fed one byte at a time; it
 * builds each glyph from six-row sixel bands and stores it when ';' or the terminator ends it. The
 * reader lives in SoftFontLoad between receive passes: LoadSoftFont creates it, and
 * ContinueSoftFontLoad reads on until ESC or ST, a quiet host or an abort ends it. The Wyse hex
 * form loads one 8 x 16 glyph at once.
 */
#include "emulation/graphics/soft_fonts.h"
#include "emulation/graphics/soft_font_load.h"

#include <algorithm>
#include <optional>

#include "commands/gset_code.h"
#include "commands/settings_record.h"
#include "console/tick_clock.h"
#include "console/window_paint.h"
#include "emulation/host_ports.h"
#include "emulation/input/keyboard.h"
#include "emulation/operations/term_executor.h"
#include "emulation/parser/term_op_codes.h"
#include "emulation/receive_loop.h"
#include "emulation/types/emulator_state.h"

namespace emulation {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kStringTerminator = 0x9C;
constexpr uint8_t kEm = 0x19;
// The host's glyph data may pause this long (3 s) before the load gives up.
constexpr int64_t kQuietTicks = 54;
// Caps the starting character and the seventh field so that their arithmetic stays far from int32
// overflow.
constexpr int32_t kNumberCap = 9999;

// One hex digit's value, in either case; -1 for any other character, which makes LoadHexGlyphs
// reject the sequence.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

SoftFontFormat ReadSoftFontFormat(const TermOpParams& params, std::string_view text) {
    SoftFontFormat f;
    // The numbers between the introducer and "{", each saturating.
    size_t begin = text.find('P');
    begin = begin == std::string_view::npos ? text.size() : begin + 1;
    size_t end = text.rfind('{');
    if (end == std::string_view::npos || end < begin) end = text.size();
    int32_t count = 1;
    int32_t seventh = 0;
    // count is the 1-based field number, so after six ';' the digits belong to the seventh field,
    // the matrix height: for "P0;1;2;10;0;2;12;0{" seventh becomes 12 and Height is 12.
    for (size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (c == ';') {
            ++count;
        } else if (c >= '0' && c <= '9' && count == 7) {
            seventh = std::min(kNumberCap, seventh * 10 + (c - '0'));
        }
    }
    // The starting character counts from code 32, so params[1] of 1 gives FirstCode 33.
    f.FirstCode = std::clamp(params[1], 0, kNumberCap) + 32;
    f.EraseAll = params[2] == 2;
    const int32_t w = params[3];
    // 2 and 3 give 5- and 6-pixel cells and 5 to 16 give that many pixels; any other value, 0 and
    // 4 included, falls back to 7.
    f.Width = w == 2 ? 5 : w == 3 ? 6 : (w >= 5 && w <= 16) ? w : 7;
    // With fewer than seven fields the height is 10, and a seventh field of 0 means 16; either way
    // it ends at most at the 18 rows a glyph keeps.
    f.Height = count >= 7 ? (seventh == 0 ? 16 : seventh) : 10;
    f.Height = std::min(f.Height, kSoftGlyphRows);
    return f;
}

SoftFontReader::SoftFontReader(const SoftFontFormat& format)
    : format_(format), code_(format.FirstCode) {
    // Take collects the designation bytes into this name, so a new download starts with it empty.
    EmulatorState.SoftFontName.clear();
    StartGlyph();
}

void SoftFontReader::StartGlyph() {
    rows_.fill(0);
    column_ = 0;
    band_ = 0;
    inked_ = false;
}

void SoftFontReader::StoreGlyph() {
    // Codes past the set's end are dropped: the store holds 256 glyphs.
    if (code_ > 255) return;
    // One byte per row up to 8 pixels wide, two for 9 to 16: width 10 gives stride 2, with rows_
    // bits 15..6 spread over both bytes.
    const int32_t stride = (format_.Width + 7) / 8;
    uint8_t bits[kSoftGlyphRows * 2] = {};
    for (int32_t r = 0; r < format_.Height; ++r) {
        bits[r * stride] = static_cast<uint8_t>(rows_[r] >> 8);
        if (stride == 2) bits[r * stride + 1] = static_cast<uint8_t>(rows_[r]);
    }
    console::SetSoftGlyph(code_, format_.Width, format_.Height, bits,
                          static_cast<size_t>(stride) * format_.Height);
}

bool SoftFontReader::Take(uint8_t b) {
    if (b == kEsc || b == kStringTerminator) {
        Finish();
        return false;
    }
    auto& name = EmulatorState.SoftFontName;
    // Bytes before the glyphs are the designation, and each one is kept in the name; it ends at
    // the first byte of 0x31 or above, or when the name is full.
    if (!designated_) {
        name.push_back(b);
        if (b >= 0x31 || name.size() == name.Capacity()) designated_ = true;
        return true;
    }
    // ';' stores the glyph even when it has no sixel, so an empty glyph still uses up its code;
    // code_ stops at 256, where StoreGlyph drops every later glyph.
    if (b == ';') {
        StoreGlyph();
        if (code_ <= 255) ++code_;
        StartGlyph();
    } else if (b == '/') {
        ++band_;
        column_ = 0;
    } else if (b >= 0x3F && b <= 0x7E) {
        const uint8_t bits = static_cast<uint8_t>(b - 0x3F);
        for (int32_t k = 0; k < 6; ++k) {
            const int32_t row = band_ * 6 + k;
            if ((bits & (1u << k)) && column_ < kSoftGlyphColumns && row < kSoftGlyphRows)
                rows_[row] |= static_cast<uint16_t>(0x8000u >> column_);
        }
        // column_ stops one past the last column, so further sixels in an overlong row draw
        // nothing.
        if (column_ <= kSoftGlyphColumns) ++column_;
        inked_ = true;
    }
    return true;
}

void SoftFontReader::Finish() {
    if (inked_) StoreGlyph();
    // Cleared so that a second Finish stores nothing more.
    inked_ = false;
}

namespace {

// A download under way: the glyph data comes in over as many receive passes
// as the host takes to send it.
struct SoftFontLoadState {
    // Present only while a download is under way; SoftFontLoading tests just this.
    std::optional<SoftFontReader> Reader;
    int32_t Deadline = 0;  // when a host quiet since goes on no longer
};
SoftFontLoadState SoftFontLoad;

}  // namespace

void ResetSoftFontLoad() {
    SoftFontLoad = SoftFontLoadState{};
}

bool SoftFontLoading() {
    return SoftFontLoad.Reader.has_value();
}

void StopSoftFontLoad() {
    if (!SoftFontLoad.Reader) return;
    SoftFontLoad.Reader->Finish();
    SoftFontLoad.Reader.reset();
}

bool ContinueSoftFontLoad() {
    auto& load = SoftFontLoad;
    if (!load.Reader) return false;
    if (Keyboard.AbortRequested) {
        StopSoftFontLoad();
        return false;
    }
    const bool skipNul = commands::Settings.IgnoreNul != 0;
    // The receive pass's own budget: what waits, until the next tick or a
    // key, so that a host that never ends its data keeps neither the keys
    // nor the window waiting.
    const int32_t startTick = ReceiveLoop.Hooks.Ticks();
    for (;;) {
        HostIn().Poll();
        // When no byte waits, the load ends once the host has been quiet past the deadline;
        // otherwise it stays under way for the next pass.
        if (!HostIn().Ready(0)) {
            if (console::DeadlinePassed(load.Deadline)) {
                StopSoftFontLoad();
                return false;
            }
            return true;
        }
        const int next = HostIn().Read(false, skipNul);
        if (next != kNoHostByte) {
            // Take has already stored the last glyph. The ESC or ST is stepped back over so that
            // the executor reads it again.
            if (!load.Reader->Take(static_cast<uint8_t>(next))) {
                // The terminator is the executor's, to end the string.
                HostIn().Unread(1);
                load.Reader.reset();
                return false;
            }
            // Only a byte actually read moves the quiet deadline on.
            load.Deadline = console::DeadlineAfterTicks(kQuietTicks);
        }
        // Reads on only within the tick the pass began in, and only while no key is pressed.
        if (ReceiveLoop.Hooks.Ticks() != startTick || ReceiveLoop.Hooks.KeyPressed()) return true;
    }
}

void LoadSoftFont(const TermOpParams& params, std::string_view sequenceText) {
    const SoftFontFormat format = ReadSoftFontFormat(params, sequenceText);
    // Ends any download still under way before EraseAll frees the store, so that its last glyph
    // cannot land in the fresh store.
    StopSoftFontLoad();
    if (format.EraseAll) console::FreeSoftGlyphs();
    SoftFontLoad.Reader.emplace(format);
    SoftFontLoad.Deadline = console::DeadlineAfterTicks(kQuietTicks);
    (void)ContinueSoftFontLoad();
}

bool LoadHexGlyphs(std::string_view text) {
    // A trailing EM is dropped. Then 3 introducer bytes, the bank digit at index 3 and 34 hex
    // digits make the 38 bytes required.
    if (!text.empty() && static_cast<uint8_t>(text.back()) == kEm) text.remove_suffix(1);
    if (text.size() < 38) return false;
    const int bank = text[3] - '0';
    if (bank < 0 || bank > 3) return false;
    int digits[34];
    for (size_t i = 0; i < 34; ++i) {
        digits[i] = HexValue(text[4 + i]);
        if (digits[i] < 0) return false;
    }
    // The first pair of hex digits is the character, so "41" gives 65; each later pair is one
    // 8-pixel row, top first.
    const int32_t code = digits[0] * 16 + digits[1];
    uint8_t bits[16];
    for (int r = 0; r < 16; ++r) bits[r] = static_cast<uint8_t>(digits[2 + 2 * r] * 16 + digits[3 + 2 * r]);
    console::SetSoftGlyph(code, 8, 16, bits, sizeof bits);
    // The bank named by the sequence now shows the soft-font set.
    EmulatorState.CharBanks[bank] = commands::kGSetSoftFont;
    return true;
}

void DownloadSoftFontOp(TermOp, const TermOpParams& params) {
    EmulatorState.SavedGL = EmulatorState.GL;
    LoadSoftFont(params, TermExecutor.SequenceText.view());
}

void LoadHexGlyphsOp(TermOp, const TermOpParams&) {
    EmulatorState.SavedGL = EmulatorState.GL;
    LoadHexGlyphs(TermExecutor.SequenceText.view());
}

namespace {

constexpr TermOpBinding kBindings[] = {
    {OpLoadHexGlyphs, LoadHexGlyphsOp},
    {OpDownloadSoftFont, DownloadSoftFontOp},
};

}  // namespace

std::span<const TermOpBinding> SoftFontOperationBindings() {
    return kBindings;
}

void RegisterSoftFontOperations() {
    // Hands each binding in kBindings to the executor's registry.
    for (const TermOpBinding& binding : kBindings) RegisterTermOp(binding.Op, binding.Handler);
}

}  // namespace emulation
