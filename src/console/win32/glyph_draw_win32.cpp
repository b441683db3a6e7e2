/*
 * Draws console cells through GDI. DrawCellText hands runs of cells the screen font covers to
 * ExtTextOutW, and sends each surrogate pair and each uncovered cell on its own. Uncovered cells
 * go to DrawGlyphCell, which wraps the device context in a GdiGlyphDevice and passes it to the
 * shared DrawGlyph fallback with the screen's font bank and coverage. The coverage of the selected
 * font comes from its cmap table or, when it has none, from its character set's code page. It is
 * cached in ScreenGlyphs by font handle until ForgetScreenFontRanges clears it.
 */
#include "console/win32/glyph_draw_win32.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/glyphs/glyph_fallback.h"
#include "console/glyphs/internal_glyphs.h"
#include "console/glyphs/screen_font_model.h"
#include "console/system_services.h"
#include "console/window_paint.h"

namespace console {

// DrawGlyphCell and DrawGlyphCellFrom pass this to DrawGlyph as the place where the last fallback
// cell's source is written.
std::string GlyphSourceText;
// Shared by every screen draw: its bank keeps fallback fonts made between calls, and
// ScreenFontRanges refills its coverage whenever the selected font handle changes.
ScreenGlyphState ScreenGlyphs;

namespace {

// Fixed pitch first, then proportional, for the screen.
constexpr int kScreenSearchMode = 1;

// Two calls: the first measures the UTF-16 length, the second converts; a failed measure (n <= 0)
// gives an empty string rather than a negative size.
std::wstring Wide(std::string_view text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(std::max(n, 0)), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// A face name in the ANSI code page, never by a best fit, which would name another font; exact is
// cleared when the page cannot spell it.
std::string Narrow(std::wstring_view text, bool* exact = nullptr) {
    // Set before the empty check, so an empty name counts as exactly spelt.
    if (exact) *exact = true;
    if (text.empty()) return {};
    std::u16string wide(text.begin(), text.end());
    std::string out;
    const bool spelt = platform::CurrentSystem().WideToAnsiExact(wide, out);
    if (exact) *exact = spelt;
    return out;
}

// A font of the LOGFONT no larger than its width and height; 0 when none can be made.
HFONT CreateFittingFont(HDC dc, LOGFONTW lf) {
    const LONG wantWidth = lf.lfWidth;
    const LONG wantHeight = lf.lfHeight;
    // The font selected on entry is put back after every discarded trial and again at the end, so
    // the returned font is never left selected and the caller's selection is unchanged.
    HGDIOBJ before = GetCurrentObject(dc, OBJ_FONT);
    HFONT result = nullptr;
    // Each round makes the font smaller by a pixel; a character height (negative)
    // sets no limit, and the rounds are bounded whatever the font does.
    for (int round = 0; round < 256; ++round) {
        HFONT font = CreateFontIndirectW(&lf);
        if (!font) break;
        SelectObject(dc, font);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        LONG w = tm.tmAveCharWidth;
        LONG h = tm.tmHeight + tm.tmExternalLeading;
        // A width of 0 sets no width limit, and a height below 1 sets no height limit; once
        // lfHeight is down to 1 or below, whatever font comes is taken.
        if (((wantWidth == 0 || w <= wantWidth) && (wantHeight < 1 || h <= wantHeight)) ||
            lf.lfHeight <= 1) {
            // The caller owns the returned font and deletes it, through DeleteFont or
            // FreeFallbackFonts.
            result = font;
            break;
        }
        SelectObject(dc, before);
        DeleteObject(font);
        // Width also shrinks when the font is too wide, or when it has no external leading and its
        // height is not exactly one over the wanted height; for example, wanted 16 and measured 17
        // with no leading shrinks only the height.
        if (w > wantWidth || (tm.tmExternalLeading == 0 && h != wantHeight + 1)) {
            --lf.lfHeight;
            if (lf.lfWidth > 1) --lf.lfWidth;
        } else {
            --lf.lfHeight;
        }
    }
    SelectObject(dc, before);
    return result;
}

int CALLBACK FirstFamily(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM param);

// Passed to the enumeration callback through its LPARAM; Found stays empty when no family passes.
struct FamilySearch {
    bool Fixed = true;
    const std::function<bool(std::string_view)>* Accept = nullptr;
    std::string Found;
};

int CALLBACK FirstFamily(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM param) {
    auto& search = *reinterpret_cast<FamilySearch*>(param);
    // The low two bits of lfPitchAndFamily hold the pitch.
    bool fixed = (lf->lfPitchAndFamily & 3) == FIXED_PITCH;
    // Returning nonzero goes on to the next family; returning 0 below stops at the first one
    // accepted, so the enumeration order decides which family wins.
    if (fixed != search.Fixed) return 1;
    bool exact = true;
    std::string name = Narrow(lf->lfFaceName, &exact);
    // A name the ANSI page cannot spell is skipped, since its narrowed form would not name this
    // face.
    if (!exact || !(*search.Accept)(name)) return 1;
    search.Found = std::move(name);
    return 0;
}

// Adapts a device context to the GlyphDevice calls DrawGlyph makes. One is built for each draw; it
// owns neither the context nor the cell font, and font handles cross the interface as uintptr_t.
class GdiGlyphDevice final : public GlyphDevice {
  public:
    // Whatever font is selected at construction becomes the cell font, so the screen or printer
    // font must be selected before a device is built.
    GdiGlyphDevice(HDC dc, COLORREF ink)
        : dc_(dc), ink_(ink), cellFont_(GetCurrentObject(dc, OBJ_FONT)) {}

    uintptr_t SelectedFont() override {
        return reinterpret_cast<uintptr_t>(GetCurrentObject(dc_, OBJ_FONT));
    }
    void SelectFont(uintptr_t font) override {
        // A zero handle is ignored, so a failed MakeFallbackFont result can be passed back without
        // changing the selection.
        if (font) SelectObject(dc_, reinterpret_cast<HGDIOBJ>(font));
    }
    uintptr_t MakeFallbackFont(const std::string& face) override {
        LOGFONTW lf{};
        // Fallbacks are made to fit the cell font, whatever font is selected now.
        if (!GetObjectW(cellFont_, sizeof lf, &lf)) return 0;
        std::u16string name =
            CutFaceName(std::u16string(reinterpret_cast<const char16_t*>(Wide(face).c_str())));
        // Cleared first so that nothing of the cell font's name is left after the copied face.
        std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), L'\0');
        std::copy(name.begin(), name.end(), lf.lfFaceName);
        // The default character set and pitch let the face be matched by its name rather than by
        // the cell font's set and pitch.
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfPitchAndFamily = DEFAULT_PITCH;
        return reinterpret_cast<uintptr_t>(CreateFittingFont(dc_, lf));
    }
    void DeleteFont(uintptr_t font) override {
        if (font) DeleteObject(reinterpret_cast<HGDIOBJ>(font));
    }
    std::string FaceName() override {
        wchar_t name[LF_FACESIZE] = {};
        GetTextFaceW(dc_, LF_FACESIZE, name);
        return Narrow(name);
    }
    bool ReadRanges(UnicodeRangeTable& ranges) override { return ReadFontRanges(dc_, ranges); }
    // Metrics are read from the currently selected font, so Ascent and Descent follow the last
    // SelectFont.
    int32_t Ascent() override { return Metrics().tmAscent; }
    int32_t Descent() override { return Metrics().tmDescent; }
    bool MeasureGlyph(char16_t ch, GlyphBox& box) override {
        GLYPHMETRICS gm{};
        // Each MAT2 entry is fixed point (fraction, whole), so {0, 1} is 1.0 and this is the
        // identity transform GetGlyphOutlineW needs.
        const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        // With GGO_METRICS and no buffer only the metrics are filled in; GDI_ERROR, for example
        // from a font without outlines, is reported as no measurement.
        if (GetGlyphOutlineW(dc_, ch, GGO_METRICS, &gm, 0, nullptr, &identity) == GDI_ERROR)
            return false;
        box = {static_cast<int32_t>(gm.gmBlackBoxX), static_cast<int32_t>(gm.gmBlackBoxY),
               gm.gmptGlyphOrigin.x, gm.gmptGlyphOrigin.y};
        return true;
    }
    int32_t CharWidth(char16_t ch) override {
        SIZE size{};
        wchar_t c = ch;
        // On failure size stays zero, so the width is 0.
        GetTextExtentPoint32W(dc_, &c, 1, &size);
        return size.cx;
    }
    void DrawChar(char16_t ch, int32_t x, int32_t y) override {
        wchar_t c = ch;
        SetBkMode(dc_, TRANSPARENT);
        // Clipped to the rectangle from SetCell, which must be called before drawing; the
        // transparent background leaves the paper to FillCell.
        ExtTextOutW(dc_, x, y, ETO_CLIPPED, &cell_, &c, 1, nullptr);
    }
    bool DrawInternalGlyph(char16_t ch, int32_t left, int32_t top, int32_t width,
                           int32_t height) override {
        const MonoGlyph* glyph = InternalGlyph(ch);
        if (!glyph) return false;
        StretchInk(*glyph, left, top, width, height);
        return true;
    }
    void FillCell(int32_t left, int32_t top, int32_t width, int32_t height) override {
        RECT r{left, top, left + width, top + height};
        // ETO_OPAQUE with no text fills r with the background colour the caller set on the
        // context.
        ExtTextOutW(dc_, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    }
    std::string FindFamily(uint8_t charset, bool fixedPitch,
                           const std::function<bool(std::string_view)>& accept) override {
        LOGFONTW lf{};
        lf.lfCharSet = charset;
        FamilySearch search{fixedPitch, &accept, {}};
        // With an empty face name each family is listed once, limited to the requested character
        // set.
        EnumFontFamiliesExW(dc_, &lf, FirstFamily, reinterpret_cast<LPARAM>(&search), 0);
        return search.Found;
    }

    void SetCell(const RECT& cell) { cell_ = cell; }

  private:
    TEXTMETRICW Metrics() {
        TEXTMETRICW tm{};
        GetTextMetricsW(dc_, &tm);
        return tm;
    }

    // The glyph's ink painted in the text colour over what is there.
    void StretchInk(const MonoGlyph& glyph, int32_t left, int32_t top, int32_t width,
                    int32_t height) {
        // For example, a glyph 10 pixels wide has 2 bytes per source row, padded to 4 because DIB
        // rows are DWORD-aligned.
        size_t stride = (static_cast<size_t>(glyph.Width) + 7) / 8;
        size_t padded = (stride + 3) & ~size_t{3};
        std::vector<uint8_t> bits(padded * glyph.Height, 0);
        for (int32_t y = 0; y < glyph.Height; ++y)
            std::copy_n(glyph.Bits.begin() + stride * y, stride, bits.begin() + padded * y);
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colours[2];
        } info{};
        info.header.biSize = sizeof info.header;
        info.header.biWidth = glyph.Width;
        // A negative height makes the rows top-down, so row 0 of Bits is the top.
        info.header.biHeight = -glyph.Height;
        info.header.biPlanes = 1;
        info.header.biBitCount = 1;
        info.header.biCompression = BI_RGB;
        // Palette entry 0 colours clear bits and entry 1 colours set bits.
        info.header.biClrUsed = 2;
        auto blit = [&](RGBQUAD paper, RGBQUAD ink, DWORD rop) {
            info.colours[0] = paper;
            info.colours[1] = ink;
            StretchDIBits(dc_, left, top, width, height, 0, 0, glyph.Width, glyph.Height,
                          bits.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, rop);
        };
        // COLORONCOLOR drops rows and columns instead of blending them, so stretched pixels stay
        // pure ink or paper.
        SetStretchBltMode(dc_, COLORONCOLOR);
        // RGBQUAD holds blue, green, red in that order.
        RGBQUAD ink{GetBValue(ink_), GetGValue(ink_), GetRValue(ink_), 0};
        // The AND pass turns set bits black and leaves other pixels as they are; the OR pass then
        // adds the ink colour into those black pixels only, since black ORs to no change.
        blit({255, 255, 255, 0}, {0, 0, 0, 0}, SRCAND);
        blit({0, 0, 0, 0}, ink, SRCPAINT);
    }

    HDC dc_;
    COLORREF ink_;
    HGDIOBJ cellFont_;
    RECT cell_{};
};

// The characters of a character set's code page, for a font without a character map.
void RangesFromCodePage(UINT charset, UnicodeRangeTable& ranges) {
    CHARSETINFO info{};
    // The OEM set uses the OEM code page; other sets are mapped to their ANSI page, passing the
    // set as the value of the pointer, with CP_ACP when neither gives one.
    UINT codePage = charset == OEM_CHARSET ? GetOEMCP() : 0;
    if (!codePage && TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(charset)),
                                          &info, TCI_SRCCHARSET))
        codePage = info.ciACP;
    if (!codePage) codePage = CP_ACP;
    std::vector<char16_t> units;
    for (int b = 0; b < 256; ++b) {
        char byte = static_cast<char>(b);
        wchar_t wide = 0;
        // Bytes that do not convert to exactly one unit are left out.
        if (MultiByteToWideChar(codePage, MB_USEGLYPHCHARS, &byte, 1, &wide, 1) == 1)
            units.push_back(static_cast<char16_t>(wide));
    }
    std::sort(units.begin(), units.end());
    ranges.clear();
    for (char16_t u : units) {
        // Sorted units merge when equal or adjacent: 0x41, 0x42, 0x42, 0x44 give 0x41-0x42 and
        // 0x44-0x44.
        if (!ranges.empty() && u <= ranges.back().Last + 1) {
            ranges.back().Last = std::max(ranges.back().Last, u);
        } else {
            ranges.push_back({u, u});
        }
    }
}

// Printable ASCII uses the flag that ScreenFontRanges sets, so ScreenFontRanges must already have
// run for the current font; 0xE800-0xEFFF always goes to the fallback.
bool IsFallbackCell(char16_t ch, const UnicodeRangeTable* ranges) {
    if (ch >= 0x20 && ch < 0x7F) return !ScreenGlyphs.AsciiCovered;
    if (ch >= 0xE800 && ch <= 0xEFFF) return true;
    return !RangeTableContains(ch, ranges);
}

}  // namespace

bool ReadFontRanges(HDC dc, UnicodeRangeTable& ranges) {
    ranges.clear();
    // GetFontData wants the tag's first letter in the lowest byte.
    const DWORD cmapTag = 'p' << 24 | 'a' << 16 | 'm' << 8 | 'c';  // "cmap" as GDI wants it
    DWORD size = GetFontData(dc, cmapTag, 0, nullptr, 0);
    // A font with no cmap table, such as a raster font, is given its code page's characters and
    // counts as read.
    if (size == GDI_ERROR || size == 0) {
        RangesFromCodePage(GetTextCharset(dc), ranges);
        return true;
    }
    std::vector<uint8_t> bytes(size);
    DWORD got = GetFontData(dc, cmapTag, 0, bytes.data(), size);
    // A failed read returns false with ranges left empty by the clear above.
    if (got == GDI_ERROR) return false;
    // Trimmed in case the second read returns fewer bytes than the first reported.
    bytes.resize(std::min<DWORD>(got, size));
    return ReadCmapRanges(bytes, ranges);
}

const UnicodeRangeTable* ScreenFontRanges(HDC dc) {
    auto& g = ScreenGlyphs;
    HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
    // Only the handle is compared, so a font changed under the same handle needs
    // ForgetScreenFontRanges first.
    if (!g.CellRanges || g.RangesOf != font) {
        auto ranges = std::make_shared<UnicodeRangeTable>();
        ReadFontRanges(dc, *ranges);
        // Printable ASCII is checked once here rather than for every painted character.
        g.AsciiCovered = !ranges->empty();
        for (char16_t c = 0x20; c < 0x7F && g.AsciiCovered; ++c)
            g.AsciiCovered = RangeTableContains(c, ranges.get());
        g.CellRanges = std::move(ranges);
        g.RangesOf = font;
    }
    return g.CellRanges.get();
}

void ForgetScreenFontRanges() {
    ScreenGlyphs.CellRanges.reset();
    ScreenGlyphs.RangesOf = nullptr;
}

void FreeFallbackFonts() {
    for (FontItem& item : ScreenGlyphs.Fallbacks.Items) {
        if (item.Font) DeleteObject(reinterpret_cast<HGDIOBJ>(item.Font));
        item.Font = 0;
    }
    // Whether a fallback is narrow enough depends on the cell.
    ForgetMissingCharacters(ScreenGlyphs.Fallbacks);
}

void ParseScreenFallbackFonts(std::string_view list) {
    // The old fonts are deleted before the list is built again.
    FreeFallbackFonts();
    ParseFontList(ScreenGlyphs.Fallbacks, list);
}

void DrawGlyphCell(HDC dc, const char16_t* chars, int32_t count, const RECT& cell,
                   COLORREF foreground, COLORREF background, bool opaque) {
    SetTextColor(dc, foreground);
    SetBkColor(dc, background);
    // Only ink is drawn by text output here; the opaque flag in the cell box decides whether the
    // background is painted, and the caller's mode comes back afterwards.
    int oldMode = SetBkMode(dc, TRANSPARENT);
    GdiGlyphDevice device(dc, foreground);
    device.SetCell(cell);
    GlyphCell box{cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, opaque};
    // The screen font must be selected in dc, both for its coverage and as the cell font the
    // device captured.
    DrawGlyph(device, chars, count, kScreenSearchMode, ScreenGlyphs.Fallbacks, ScreenFontRanges(dc),
              box, &GlyphSourceText);
    SetBkMode(dc, oldMode);
}

void DrawGlyphCellFrom(HDC dc, const char16_t* chars, int32_t count, const RECT& cell,
                       COLORREF foreground, int mode, FontBank& bank,
                       const UnicodeRangeTable* cellRanges) {
    SetTextColor(dc, foreground);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    GdiGlyphDevice device(dc, foreground);
    device.SetCell(cell);
    // False: cells drawn this way get no background.
    const GlyphCell box{cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, false};
    DrawGlyph(device, chars, count, mode, bank, cellRanges, box, &GlyphSourceText);
    SetBkMode(dc, oldMode);
}

int32_t GlyphCellWidthFrom(HDC dc, char16_t ch, int mode, FontBank& bank,
                           const UnicodeRangeTable* cellRanges) {
    GdiGlyphDevice device(dc, 0);
    // A covered character is measured in the selected font directly.
    if (RangeTableContains(ch, cellRanges)) return device.CharWidth(ch);
    // Kept so that the caller's font is selected again after the fallback measurement.
    const uintptr_t before = device.SelectedFont();
    // The cell width the fallbacks were last found for stays, so that what they found is kept.
    if (SelectFallbackFont(device, &ch, 1, false, bank.FoundCellWidth, mode, bank) == nullptr)
        return -1;
    const int32_t width = device.CharWidth(ch);
    device.SelectFont(before);
    return width;
}

namespace {

// Letters of the right-to-left scripts, whose words the system joins and shapes.
bool RightToLeftLetter(char16_t ch) {
    // The Hebrew and Arabic blocks and their presentation forms.
    return (ch >= 0x0590 && ch <= 0x06FF) || (ch >= 0xFB1D && ch <= 0xFDFF) ||
           (ch >= 0xFE70 && ch <= 0xFEFC);
}

}  // namespace

void DrawCellText(HDC dc, const RECT& box, const char16_t* text, int32_t count,
                  const int32_t* advances, COLORREF foreground, COLORREF background, bool opaque,
                  bool shownOrder) {
    // This call also refreshes AsciiCovered, which IsFallbackCell reads.
    const UnicodeRangeTable* ranges = ScreenFontRanges(dc);
    int32_t first = 0;
    int32_t x = box.left;
    // Draws n units from left with the given advances, clipped from left to the sum of the
    // advances (no further than box.right), and returns that right edge for the next piece;
    // colours and mode are set again for each piece, whatever was drawn before it.
    auto output = [&](int32_t left, const char16_t* units, const int32_t* dx, int32_t n,
                      UINT flags) {
        int32_t right = left;
        for (int32_t i = 0; i < n; ++i) right += dx[i];
        RECT r{left, box.top, std::min<LONG>(right, box.right), box.bottom};
        SetTextColor(dc, foreground);
        SetBkColor(dc, background);
        SetBkMode(dc, opaque ? OPAQUE : TRANSPARENT);
        ExtTextOutW(dc, left, box.top, ETO_CLIPPED | (opaque ? ETO_OPAQUE : 0) | flags, &r,
                    reinterpret_cast<const wchar_t*>(units), static_cast<UINT>(n),
                    reinterpret_cast<const INT*>(dx));
        return right;
    };
    // Draws cells [from, to) starting at left.
    auto textRun = [&](int32_t from, int32_t to, int32_t left) {
        if (!shownOrder) {
            // Without shown order the whole run goes in one call and the system orders it.
            if (from < to) output(left, text + from, advances + from, to - from, 0);
            return;
        }
        // Cells in the order they are shown are not reordered again, except that each
        // right-to-left word goes back to its reading order and is drawn right to left,
        // so that the system joins and shapes its letters in the same cells.
        while (from < to) {
            const bool word = RightToLeftLetter(text[from]);
            int32_t end = from + 1;
            while (end < to && RightToLeftLetter(text[end]) == word) ++end;
            if (!word) {
                // ETO_IGNORELANGUAGE keeps the system from reordering pieces that are already in
                // shown order.
                left = output(left, text + from, advances + from, end - from, ETO_IGNORELANGUAGE);
            } else {
                char16_t reading[kMaxScreenCols];
                int32_t dx[kMaxScreenCols];
                // Capped at the size of the local buffers.
                const int32_t n = std::min<int32_t>(end - from, kMaxScreenCols);
                for (int32_t i = 0; i < n; ++i) {
                    // Shown cells A B C become reading order C B A, with their advances reversed
                    // too; drawn right to left from the same left edge, C lands back in the
                    // rightmost cell.
                    reading[i] = text[from + n - 1 - i];
                    dx[i] = advances[from + n - 1 - i];
                }
                left = output(left, reading, dx, n, ETO_RTLREADING);
            }
            from = end;
        }
    };
    int32_t runLeft = x;
    for (int32_t i = 0; i < count; ++i) {
        // Masking with 0xFC00 picks out a high half (D800-DBFF) followed by a low half
        // (DC00-DFFF).
        if (i + 1 < count && (text[i] & 0xFC00) == 0xD800 && (text[i + 1] & 0xFC00) == 0xDC00) {
            // A character outside the BMP: both halves go to the system at once, over the
            // two cells the first half's advance spans, and the system picks its face.
            textRun(first, i, runLeft);
            const int32_t dx[2] = {advances[i], advances[i + 1]};
            output(x, text + i, dx, 2, 0);
            x += advances[i] + advances[i + 1];
            // Skips the low half, which was drawn with its high half.
            ++i;
            first = i + 1;
            runLeft = x;
            continue;
        }
        // The text so far is drawn first, then this cell alone through the fallback.
        if (IsFallbackCell(text[i], ranges)) {
            textRun(first, i, runLeft);
            // A negative advance gives an empty cell, and a cell without positive width is not
            // drawn, but x still moves by the advance.
            RECT cell{x, box.top, x + std::max(advances[i], 0), box.bottom};
            if (advances[i] > 0)
                DrawGlyphCell(dc, text + i, 1, cell, foreground, background, opaque);
            first = i + 1;
            runLeft = x + advances[i];
        }
        x += advances[i];
    }
    // Draws whatever run is left after the last fallback cell or surrogate pair.
    textRun(first, count, runLeft);
}

}  // namespace console
