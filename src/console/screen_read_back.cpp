/*
 * Turns screen cells back into text. GetScreenText and GetScreenTextW both first cut the column
 * range to the read width and paint any pending scroll lines. They then read either the window
 * buffer (under direct write, unless the saved width is asked for) or the terminal's ring of
 * lines, whose line for a screen row RingLineOfRow finds. GetScreenText builds at most 255 bytes,
 * marking protected runs and encoding through AppendEncoded. GetScreenTextW gathers the raw cell
 * characters and hands them to StoredCharsToText, which undoes the stored forms: line graphics,
 * surrogate pairs, filler cells and composites.
 */
#include "console/screen_read_back.h"

#include <algorithm>

#include "console/code_pages.h"
#include "console/console_neighbours.h"
#include "console/console_primitives.h"
#include "console/local_screen.h"
#include "console/screen_buffer.h"

namespace console {
namespace {

// Byte cap of GetScreenText's result; the cell loop, AppendEncoded and the final resize all hold
// to it.
constexpr size_t kMaxText = 255;

// The width a read is cut at.
int32_t ReadWidth(bool savedWidth) {
    const auto& l = ConsoleLayer;
    // With a saved width, direct write's saved column count wins over a local screen's; with
    // neither, the current columns setting is used.
    if (savedWidth) {
        if (l.DirectWrite) return l.SavedScreenColumns;
        if (LocalScreenActive()) return LocalScreenSavedColumns();
    }
    return ScreenColumnsSetting();
}

void PaintPendingScrollLines() {
    // Pending scroll lines are painted by a full redraw before any cell is read.
    if (ConsoleLayer.PendingScrollLines != 0) RedrawScreen();
}

// The ring line of a row counted from the screen's top; rows 0 and below
// are the scroll-back. -1 above the ring's oldest line.
int32_t RingLineOfRow(int32_t row) {
    SettleTurnedRows();
    const auto& r = TermScreenRing;
    // Lines above the screen's top row: row 1 gives 0, row 0 gives 1, row -5 gives 6.
    const int64_t back = 1 - static_cast<int64_t>(row);
    // The scroll-back holds LineCount minus the screen rows (at least 1). With 100 lines and 25
    // rows, row -74 (back 75) is found and row -75 (back 76) gives -1.
    if (back > static_cast<int64_t>(r.LineCount) - std::max(ConsoleLayer.ScreenRows, 1)) return -1;
    // The % operator can give a negative result, so it is brought back into range. With TopLine 3,
    // row -5 and 100 lines: -3, then 97.
    int64_t line = (static_cast<int64_t>(r.TopLine) + row - 1) % r.LineCount;
    if (line < 0) line += r.LineCount;
    return static_cast<int32_t>(line);
}

void AppendEncoded(std::string& out, char32_t ch, CharEncoder encode) {
    if (encode == nullptr) {
        // Without an encoder only the low byte of the cell is kept; the caller's loop has already
        // checked the size.
        out.push_back(static_cast<char>(ch & 0xFF));
        return;
    }
    // A character whose bytes do not all fit is left out whole.
    const std::string bytes = encode(ch);
    if (out.size() + bytes.size() <= kMaxText) out += bytes;
}

}  // namespace

std::string GetScreenText(int32_t row, int32_t first, int32_t last,
                          const ScreenTextOptions& options) {
    std::string out;
    // last is cut to the read width and first raised to at least 1; both are 1-based columns.
    last = std::min(last, ReadWidth(options.SavedWidth));
    first = std::max(first, 1);
    PaintPendingScrollLines();
    // Direct write reads the window buffer in the ANSI code page, with WindowFlag as the
    // reverse-cell mark.
    if (ConsoleLayer.DirectWrite && !options.SavedWidth)
        return ReadWindowText(row, first, last, platform::kAnsiCodePage, options.WindowFlag);
    // The ring path takes rows 1..LastRow only, so this reader never reaches the scroll-back.
    if (!TermScreenRingUsable() || row < 1 || row > ConsoleLayer.LastRow) return out;
    last = std::min(last, TermScreenRing.Width);
    if (first > last) return out;
    const int32_t line = RingLineOfRow(row);
    if (line < 0) return out;
    // Each ring line is Width cells; Cells and Flags are indexed alike.
    const size_t base = static_cast<size_t>(line) * TermScreenRing.Width;
    const uint32_t* cells = TermScreenRing.Cells.data() + base;
    const uint8_t* flags = TermScreenRing.Flags.data() + base;
    bool inProtected = false;
    for (int32_t c = first; c <= last && out.size() < kMaxText; ++c) {
        const bool isProtected = options.MarkProtected && (flags[c - 1] & kCellProtected);
        // A mark goes out only where the protected state changes. With ProtectedAsFs a run opens
        // with one FS and needs no closing mark.
        if (isProtected != inProtected) {
            if (options.ProtectedAsFs) {
                if (isProtected) out.push_back('\x1C');
            } else {
                out += isProtected ? "\x1B)" : "\x1B(";
            }
            inProtected = isProtected;
        }
        // In the FS form a protected cell's text is left out, so a whole run shrinks to its single
        // FS.
        if (isProtected && options.ProtectedAsFs) continue;
        const char16_t ch = CellChar(cells[c - 1]);
        // Cells D83D DE00 combine as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The pair is joined
        // only when an encoder is given and the low half lies inside the range.
        if (options.Encode != nullptr && c < last && IsHighSurrogate(ch) &&
            IsLowSurrogate(CellChar(cells[c]))) {
            // A character outside the BMP, from its two cells.
            AppendEncoded(out, 0x10000 + ((ch - 0xD800u) << 10) + (CellChar(cells[c]) - 0xDC00u),
                          options.Encode);
            // Steps past the low surrogate's cell, which was used with its high half.
            ++c;
            continue;
        }
        AppendEncoded(out, ch, options.Encode);
    }
    // A run still open at the end gets its closing ESC "(".
    if (inProtected && !options.ProtectedAsFs) out += "\x1B(";
    // Escape marks pushed after the last size check can pass 255, so the result is cut back here.
    if (out.size() > kMaxText) out.resize(kMaxText);
    return out;
}

std::u16string GetScreenTextW(int32_t row, int32_t first, int32_t last, bool markReverse,
                              bool savedWidth, bool keepFillers) {
    std::u16string raw;
    last = std::min(last, ReadWidth(savedWidth));
    first = std::max(first, 1);
    PaintPendingScrollLines();
    if (ConsoleLayer.DirectWrite && !savedWidth) {
        raw = ReadWindowChars(row, first, last, markReverse);
    } else if (TermScreenRingUsable() && row <= ConsoleLayer.LastRow) {
        last = std::min(last, TermScreenRing.Width);
        const int32_t line = RingLineOfRow(row);
        if (line < 0 || first > last) return {};
        const uint32_t* cells =
            TermScreenRing.Cells.data() + static_cast<size_t>(line) * TermScreenRing.Width;
        // Entry 4 of the colour map is the mark attribute. Only cells with exactly that attribute
        // get BS "_".
        const CellAttribute mark = ConsoleLayer.AttrColorMap[4];
        for (int32_t c = first; c <= last; ++c) {
            raw.push_back(CellChar(cells[c - 1]));
            if (markReverse && CellAttr(cells[c - 1]) == mark) raw += u"\u0008_";
        }
    }
    // Both paths end here, the window path included, so fillers go unless keepFillers is set.
    return StoredCharsToText(raw, !keepFillers);
}

std::u16string StoredCharsToText(std::u16string_view stored, bool dropFillers) {
    std::u16string out;
    out.reserve(stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        const char16_t ch = stored[i];
        if (IsSurrogate(ch)) {
            // A pair is one character; half of one alone reads as the blank it shows as.
            if (IsHighSurrogate(ch) && i + 1 < stored.size() && IsLowSurrogate(stored[i + 1])) {
                out.push_back(ch);
                out.push_back(stored[++i]);
            } else {
                out.push_back(u' ');
            }
        } else if ((ch & 0xFF00) == 0xE600) {
            // Line graphics go back to box drawing.
            out.push_back(static_cast<char16_t>(0x2500 | (ch & 0xFF)));
        } else if (ch == 0x200B) {
            // A double-width character's filler cell.
            if (!dropFillers) out.push_back(ch);
        } else if (ch >= 0xE800 && ch <= 0xEFFF) {
            out += Neighbours.DecomposeChar(ch);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

}  // namespace console
