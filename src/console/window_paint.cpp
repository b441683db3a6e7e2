/*
 * Paints the console screen's cells into a window canvas and converts between cell and pixel
 * positions. Each row's column widths are measured first (a double-width character takes two cell
 * widths in its left cell and zero in its right), and ColumnLeftPixel and ColumnUnder turn columns
 * into pixels and back relative to the view origin and padding. NextPaintRun splits a row into
 * runs of text or bitmap glyphs, which DrawRowSpan draws in colours from SelectCellColours. On a
 * right-to-left screen, rows holding Hebrew or Arabic are redrawn whole in the order the neighbour
 * layer gives. State is shared through WindowPaint, GlyphBitmaps and ConsoleScreen, and BlinkTick
 * flips the blink phase and invalidates the blinking cells so the next paint shows the new phase.
 */
#include "console/window_paint.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "commands/settings_record.h"
#include "console/cell_runs.h"
#include "console/console_neighbours.h"
#include "console/console_primitives.h"
#include "console/console_settings.h"

namespace console {

// Pixel geometry (cell size, padding, client size, view limits) and paint counters read by every
// function below; ResetWindowPaint restores the defaults.
WindowPaintState WindowPaint;
// Bitmaps for the private-use characters U+E600 to U+E7FF: 0xE7xx selects a soft glyph by its low
// byte, 0xE6xx a line-graphics slot.
GlyphBitmapsState GlyphBitmaps;

void ResetWindowPaint() {
    WindowPaint = WindowPaintState{};
}

namespace {

ConsoleScreenState& S() {
    return ConsoleScreen;
}
WindowPaintState& P() {
    return WindowPaint;
}

// Dialects for which PaintCells fills the area outside the cell grid with a border colour instead
// of the background.
constexpr uint8_t kSgrDialectScoAnsi = 1;
constexpr uint8_t kSgrDialectLinux = 3;

// The glyph is emptied first, so failing input leaves the slot empty. Rows are padded to whole
// bytes: width 10 and height 16 need (10+7)/8*16 = 32 bytes, and bytes past that are not copied.
bool StoreGlyph(MonoGlyph& glyph, int32_t width, int32_t height, const uint8_t* bits, size_t size) {
    glyph = MonoGlyph{};
    if (width < 1 || height < 1 || width > kMaxGlyphPixels || height > kMaxGlyphPixels || !bits)
        return false;
    size_t needed = (static_cast<size_t>(width) + 7) / 8 * static_cast<size_t>(height);
    if (size < needed) return false;
    glyph.Width = width;
    glyph.Height = height;
    glyph.Bits.assign(bits, bits + needed);
    return true;
}

// Only these two high bytes are drawn as bitmaps; every other character goes to text output.
bool IsBitmapGlyph(char16_t ch) {
    unsigned high = ch >> 8;
    return high == 0xE6 || high == 0xE7;
}

// Callers pass only characters for which IsBitmapGlyph holds. A low byte past the line-graphics
// slots gives null, which DrawRowSpan shows as the inverted question mark.
const MonoGlyph* GlyphOf(char16_t ch) {
    unsigned n = ch & 0xFF;
    if ((ch >> 8) == 0xE7) return &GlyphBitmaps.SoftGlyphs[n];
    if (n < static_cast<unsigned>(kLineGraphicsSlots)) return &GlyphBitmaps.LineGraphics[n];
    return nullptr;
}

// Column of a row under a client x: the first from the view on whose right pixel
// reaches x; the last column when none does.
int32_t ColumnUnder(const int32_t* widths, int32_t x) {
    // Clamping to zero makes any x left of the padding hit the first visible column. Example:
    // LeftPad 4, widths of 8, x 20 gives rel 16; the ends reached are 7, 15 and 23, so the third
    // column from the view is returned. A zero-width right half never matches, because its left
    // half already did.
    int32_t rel = std::max(0, x - P().LeftPad);
    int32_t offset = 0;
    for (int32_t c = std::max(0, S().ViewCol); c < S().Cols; ++c) {
        if (offset + widths[c] - 1 >= rel) return c;
        offset += widths[c];
    }
    return S().Cols - 1;
}

// Rows above the view give negative tops, which the canvas clips.
int32_t RowTop(int32_t row) {
    return (row - S().ViewRow) * P().CellHeight + P().TopPad;
}

// Only the low four bits choose the colour, so the palette is always read inside its 16 entries.
ColorRef Palette(uint8_t index) {
    return S().ScreenPalette[index & 15];
}

// Draws the runs of a row's cells between first and last (the row's own cells, or the
// same cells in the order the window shows them); returns the cells drawn.
int32_t DrawRowSpan(platform::PaintCanvas& canvas, int32_t row, const char16_t* chars,
                    const CellAttribute* attrs, bool shownOrder, int32_t first, int32_t last,
                    bool trim, CellAttribute trimAttr, const int32_t* widths) {
    // chars, attrs and widths must each hold S().Cols entries; first and last are inclusive.
    int32_t top = RowTop(row);
    int32_t bottom = top + P().CellHeight;
    int32_t drawn = 0;
    // The low half of a pair just past the span belongs to the pair that ends it.
    if (last >= first && last + 1 < S().Cols && PairStartsAt(chars, S().Cols, last)) ++last;
    int32_t col = first;
    PaintRun run;
    // NextPaintRun moves col past each run, so the loop ends once it passes last.
    while (NextPaintRun(chars, attrs, col, last, trim, trimAttr, run)) {
        CellAttribute attr = attrs[run.First];
        CellColours colours = SelectCellColours(attr);
        ColorRef fg = Palette(colours.Foreground);
        ColorRef bg = Palette(colours.Background);
        // The right edge adds each cell's width: a double-width character counts twice through its
        // left cell and zero through its right.
        int32_t left = ColumnLeftPixel(widths, run.First);
        int32_t right = left;
        for (int32_t c = run.First; c <= run.Last; ++c) right += widths[c];
        if (run.Kind == PaintRunKind::Text) {
            // Half of a pair whose other half was written over is blank, as the other
            // half of a double-width character is.
            static constexpr char16_t kBlank = u' ';
            // NextPaintRun makes a lone surrogate a one-cell run, so one blank stands in for it.
            const bool lone = run.First == run.Last && IsSurrogate(chars[run.First]);
            canvas.Text({left, top, right, bottom}, lone ? &kBlank : chars + run.First,
                        run.Last - run.First + 1, widths + run.First, fg, bg, colours.Opaque,
                        shownOrder);
        } else {
            int32_t x = left;
            for (int32_t c = run.First; c <= run.Last; ++c) {
                PixelRect box{x, top, x + widths[c], bottom};
                const MonoGlyph* glyph = GlyphOf(chars[c]);
                if (glyph && glyph->Exists()) {
                    canvas.Glyph(box, *glyph, fg, bg, colours.Opaque);
                } else {
                    // A glyph that was never loaded shows as the inverted question mark.
                    uint8_t mark = 0xBF;
                    char16_t shown = u'\u00BF';
                    if (S().Converter.Decode(0, false, &mark, 1, &shown) != 1) shown = u'\u00BF';
                    canvas.Text(box, &shown, 1, widths + c, fg, bg, colours.Opaque, false);
                }
                x += widths[c];
            }
        }
        // The underline is one pixel high, two pixels above the cell bottom, in the foreground
        // colour across the whole run.
        if (CellUnderlined(attr)) {
            int32_t y = top + P().CellHeight - 2;
            canvas.Fill({left, y, right, y + 1}, fg);
        }
        drawn += run.Last - run.First + 1;
    }
    return drawn;
}

// Mask in BidiOptions that turns reordering on; RightToLeft must also be set.
constexpr uint32_t kBidiReorderBit = 2;

// The settings ask for rows of Hebrew or Arabic to be shown right to left.
bool RightToLeftScreen() {
    const auto& s = commands::Settings;
    return s.RightToLeft != 0 && (s.BidiOptions.Get() & kBidiReorderBit) != 0;
}

// The row's cells in the order the window shows them, when the row holds Hebrew or
// Arabic on a right-to-left screen and the system places it; false leaves the row
// in its own order. Rows with double-width cells keep theirs.
bool ShownOrderRow(int32_t row, char16_t* chars, CellAttribute* attrs) {
    // Out-of-range rows and missing row storage leave the row in its own order.
    if (!RightToLeftScreen() || row < 0 || row >= S().Rows) return false;
    const char16_t* own = ScreenCharRow(0, row);
    const CellAttribute* ownAttrs = ScreenAttrRow(0, row);
    const int32_t cols = S().Cols;
    if (!own || !ownAttrs) return false;
    // The first character in the Hebrew or Arabic blocks; passing *rtl >= 0x0600 tells
    // RowDisplayOrder whether that character is Arabic.
    const char16_t* rtl =
        std::find_if(own, own + cols, [](char16_t c) { return c >= 0x0590 && c <= 0x06FF; });
    if (rtl == own + cols || cell_runs::AnyFillerChar(own, cols)) return false;
    std::vector<int> order;
    // order[c] is the place where the row's own column c is shown, and it must have one entry per
    // column.
    if (!Neighbours.RowDisplayOrder(std::u16string_view(own, static_cast<size_t>(cols)),
                                    commands::Settings.BidiOptions.Get(), *rtl >= 0x0600, order) ||
        order.size() != static_cast<size_t>(cols))
        return false;
    // A placement that is no permutation of the columns would lose cells.
    bool taken[kMaxScreenCols] = {};
    for (int place : order) {
        if (place < 0 || place >= cols || taken[place]) return false;
        taken[place] = true;
    }
    // Scatters each cell to its place; the permutation check above guarantees every place is
    // written exactly once.
    for (int32_t c = 0; c < cols; ++c) {
        chars[order[c]] = own[c];
        attrs[order[c]] = ownAttrs[c];
    }
    return true;
}

// The result may have Right < Left or Bottom < Top when the two rectangles do not meet, so callers
// test Empty.
PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
}

}  // namespace

// An index outside 0..255 is ignored; a store that fails leaves the slot empty.
void SetSoftGlyph(int32_t n, int32_t width, int32_t height, const uint8_t* bits, size_t size) {
    if (n < 0 || n > 255) return;
    StoreGlyph(GlyphBitmaps.SoftGlyphs[n], width, height, bits, size);
}

// Clears only slots 32 to 127; the other soft glyphs stay loaded.
void FreeSoftGlyphs() {
    for (int32_t n = 32; n <= 127; ++n) GlyphBitmaps.SoftGlyphs[n] = MonoGlyph{};
}

// SetLineGraphicsGlyph is told whether the bitmap was stored, so a rejected bitmap marks the slot
// as not loaded.
void SetLineGraphicsBitmap(int32_t n, int32_t width, int32_t height, const uint8_t* bits,
                           size_t size) {
    if (n < 0 || n >= kLineGraphicsSlots) return;
    SetLineGraphicsGlyph(n, StoreGlyph(GlyphBitmaps.LineGraphics[n], width, height, bits, size));
}

// Also tells the line-graphics code that no slot is loaded any more.
void FreeGlyphBitmaps() {
    GlyphBitmaps = GlyphBitmapsState{};
    for (int32_t n = 0; n < kLineGraphicsSlots; ++n) SetLineGraphicsGlyph(n, false);
}

// Reads the background from the high nibble. When neither bit-7 mode is on, 0x1F gives 1 and 0x80
// gives 8. When one is on, bit 7 is not colour: 0x9F with BrightMask 0 gives (0x10|0)>>4 = 1, and
// 0x80 gives 0.
uint8_t PaletteBackground(CellAttribute attr) {
    const auto& s = S();
    unsigned bits = attr & 0xF0;
    bool flags = s.BlinkBit7 || s.UnderlineBit7;
    if (bits == 0) return 0;
    if (bits == 0x80) return flags ? 0 : 8;
    if (!flags) return static_cast<uint8_t>(bits >> 4);
    return static_cast<uint8_t>(((attr & 0x70) | s.BrightMask) >> 4);
}

// In blink-on-bit-7 mode, bit 7 is a blink flag. With a black background, a blinking cell in the
// blink phase becomes 0 (black on black). Example: 0x9E with BrightMask 0 in the phase becomes bg
// 0x10, a 0x11, so foreground and background are both 1.
CellColours SelectCellColours(CellAttribute attr) {
    const auto& s = S();
    unsigned a = attr;
    if (s.BlinkBit7) {
        bool bit7 = (a & 0x80) != 0;
        if ((a & 0x70) == 0) {
            a = (bit7 && s.BlinkPhase) ? 0 : (a & 0x7F);
        } else if (bit7 && s.BlinkPhase) {
            // The text takes the background's colour and so disappears.
            unsigned bg = (a & 0x70) | s.BrightMask;
            a = bg | (bg >> 4);
        } else {
            a |= s.BrightMask;
        }
    }
    // Attribute mode 5 blinks by giving the foreground the background's nibble during the phase.
    if (s.AttributeMode == 5 && s.BlinkPhase && (a & kAttrMode5Blink))
        a = (a & ~0x0Fu) | ((a >> 4) & 0x0F);
    CellColours colours;
    colours.Foreground = static_cast<uint8_t>(a & 15);
    if (s.UnderlineBit7) {
        colours.Background = PaletteBackground(static_cast<CellAttribute>(a));
    } else if (!s.BlinkBit7 || s.BrightMask != 0) {
        colours.Background = static_cast<uint8_t>((a >> 4) & 15);
    } else {
        colours.Background = static_cast<uint8_t>((a >> 4) & 7);
    }
    // Over a picture the normal background lets the picture show through.
    colours.Opaque =
        !(P().PictureShown && colours.Background == PaletteBackground(NormalAttribute() & 0xFF));
    return colours;
}

// A mode-5 underline is hidden during the blink phase when the cell also blinks, so it blinks with
// the text.
bool CellUnderlined(CellAttribute attr) {
    const auto& s = S();
    if (s.UnderlineBit7 && (attr & kAttrBit7)) return true;
    return s.AttributeMode == 5 && (attr & kAttrMode5Underline) &&
           !(s.BlinkPhase && (attr & kAttrMode5Blink));
}

// widths must hold S().Cols entries, and a missing row measures as all plain cells. Example: cell
// width 8 with a double-width character at column 3 gives widths[3] 16 and widths[4] 0.
void MeasureColumnWidths(int32_t row, int32_t* widths) {
    int32_t cols = S().Cols;
    int32_t cw = P().CellWidth;
    const char16_t* chars = ScreenCharRow(0, row);
    for (int32_t c = 0; c < cols; ++c) {
        if (!chars) {
            widths[c] = cw;
        } else if (RightHalfAt(chars, c)) {
            widths[c] = 0;
        } else {
            widths[c] = LeftHalfAt(chars, cols, c) ? 2 * cw : cw;
        }
    }
}

// Adds widths from the view to col, or subtracts those from col up to the view when col lies left
// of it; col equal to Cols gives the right edge of the last column. Example: view 2, col 0, widths
// 8, LeftPad 4 gives 4 - 16 = -12.
int32_t ColumnLeftPixel(const int32_t* widths, int32_t col) {
    int32_t view = S().ViewCol;
    int32_t x = P().LeftPad;
    for (int32_t c = view; c < col && c < S().Cols; ++c) x += widths[c];
    for (int32_t c = std::max(col, 0); c < view && c < S().Cols; ++c) x -= widths[c];
    return x;
}

namespace {

// Every cell of a row without double-width characters is one cell width wide.
bool RowHasWideCells(int32_t row) {
    const char16_t* chars = ScreenCharRow(0, row);
    if (!chars) return false;
    // Every invalidation asks this of its rows, so the row is searched eight cells at a step.
    return cell_runs::AnyFillerChar(chars, S().Cols);
}

}  // namespace

// Columns and rows are zero-based and inclusive. When any row in the range has wide cells, every
// row is measured and the widest horizontal extent is kept, so the rectangle covers each row's
// shifted cells.
PixelRect CellRectPixels(int32_t col1, int32_t col2, int32_t row1, int32_t row2) {
    if (col2 < col1 || row2 < row1) return {};
    int32_t cols = S().Cols;
    col1 = std::clamp(col1, 0, cols);
    int32_t left = INT32_MAX;
    int32_t right = INT32_MIN;
    int32_t widths[kMaxScreenCols];
    const int32_t firstRow = std::max(row1, 0);
    const int32_t lastRow = std::min(row2, S().Rows - 1);
    bool wide = false;
    for (int32_t r = firstRow; r <= lastRow && !wide; ++r) wide = RowHasWideCells(r);
    // Rows of plain cells need no measuring: the rectangle is the plain one below.
    for (int32_t r = firstRow; r <= lastRow && wide; ++r) {
        MeasureColumnWidths(r, widths);
        left = std::min(left, ColumnLeftPixel(widths, col1));
        right = std::max(right, ColumnLeftPixel(widths, std::min(col2, cols - 1) + 1));
    }
    if (left == INT32_MAX) {
        // Rows of plain cells, or rows outside the buffer: plain cell widths.
        left = P().LeftPad + (col1 - S().ViewCol) * P().CellWidth;
        right = P().LeftPad + (std::min(col2, cols - 1) + 1 - S().ViewCol) * P().CellWidth;
    }
    // A range reaching past the last column takes in the client area to its right.
    if (col2 >= cols) right = std::max(right, P().ClientWidth);
    return {left, RowTop(row1), right, RowTop(row2 + 1)};
}

// Columns and rows are one-based and inclusive, and reversed corners are swapped. The left edge
// comes from the first row's widths and the right edge from the last row's.
PixelRect CellRectToPixels(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    if (col1 > col2) std::swap(col1, col2);
    if (row1 > row2) std::swap(row1, row2);
    int32_t cols = S().Cols;
    col1 = std::clamp(col1, 1, cols);
    col2 = std::clamp(col2, 1, cols);
    int32_t widths[kMaxScreenCols];
    PixelRect r;
    MeasureColumnWidths(row1 - 1, widths);
    r.Left = ColumnLeftPixel(widths, col1 - 1);
    MeasureColumnWidths(row2 - 1, widths);
    r.Right = ColumnLeftPixel(widths, col2);
    r.Top = RowTop(row1 - 1);
    r.Bottom = RowTop(row2);
    return r;
}

// Returns a one-based row clamped to Rows. Example: TopPad 2, CellHeight 16, y 40, ViewRow 0 gives
// 38/16 + 0 + 1 = 3.
int32_t PixelToRow(int32_t y) {
    int32_t ch = std::max(P().CellHeight, 1);
    int32_t row = std::max(0, y - P().TopPad) / ch + S().ViewRow + 1;
    return std::min(row, S().Rows);
}

// Returns a one-based column, measured on the row under y, so double-width cells there shift the
// result.
int32_t PixelToCol(int32_t x, int32_t y) {
    int32_t widths[kMaxScreenCols];
    MeasureColumnWidths(PixelToRow(y) - 1, widths);
    return std::min(ColumnUnder(widths, x) + 1, S().Cols);
}

// Right halves and, when trim is on, blanks in trimAttr are skipped. Characters below 0x7F form
// one run while the attribute holds. Other characters group by whether they are bitmap glyphs and
// stop at a filler or surrogate.
bool NextPaintRun(const char16_t* chars, const CellAttribute* attrs, int32_t& col, int32_t last,
                  bool trim, CellAttribute trimAttr, PaintRun& run) {
    while (col <= last) {
        if (trim && chars[col] == u' ' && attrs[col] == trimAttr) {
            ++col;
            continue;
        }
        char16_t first = chars[col];
        if (RightHalfAt(chars, col)) {
            ++col;
            continue;
        }
        CellAttribute attr = attrs[col];
        int32_t end = col;
        if (IsSurrogate(first)) {
            // A pair is one character drawn over its two cells; half of one alone is a run
            // of its own.
            if (col < last && IsHighSurrogate(first) && IsLowSurrogate(chars[col + 1])) ++end;
            run.Kind = PaintRunKind::Text;
        } else if (first < 0x7F) {
            while (end < last && attrs[end + 1] == attr && chars[end + 1] < 0x7F) ++end;
            run.Kind = PaintRunKind::Text;
        } else {
            bool glyph = IsBitmapGlyph(first);
            while (end < last && attrs[end + 1] == attr &&
                   !cell_runs::IsFillerOrSurrogate(chars[end + 1]) &&
                   IsBitmapGlyph(chars[end + 1]) == glyph)
                ++end;
            run.Kind = glyph ? PaintRunKind::Glyphs : PaintRunKind::Text;
        }
        run.First = col;
        run.Last = end;
        col = end + 1;
        return true;
    }
    return false;
}

void PaintCells(platform::PaintCanvas& canvas, const PixelRect& rect, bool erase) {
    auto& p = P();
    const auto& s = S();
    // LastPaintCells counts the cells drawn by this paint only; Paints counts every call,
    // including empty ones.
    p.LastPaintCells = 0;
    ++p.Paints;
    if (rect.Empty()) return;
    int32_t cw = std::max(p.CellWidth, 1);
    int32_t ch = std::max(p.CellHeight, 1);
    PixelRect area = rect;
    // Blanks in the normal attribute are left to the background fill, so a paint
    // draws only what differs from it.
    bool trim = erase;
    CellAttribute trimAttr = ConsoleLayer.AttrColorMap[0] & 0xFF;
    uint8_t fill = PaletteBackground(NormalAttribute() & 0xFF);
    if (erase) {
        // For these dialects the margins are filled in a border colour from the low nibble of
        // TermOptions3432. Painting is clipped to the cell grid, and trimming is turned off
        // because no background fill lies under the cells.
        uint8_t dialect = Neighbours.SgrDialect();
        if (dialect == kSgrDialectScoAnsi || dialect == kSgrDialectLinux) {
            PixelRect cells{p.LeftPad, p.TopPad, p.LeftPad + s.Cols * cw, p.TopPad + s.Rows * ch};
            ColorRef border = Palette(commands::Settings.TermOptions3432.Get() & 15);
            PixelRect parts[4] = {{rect.Left, rect.Top, cells.Left, rect.Bottom},
                                  {cells.Right, rect.Top, rect.Right, rect.Bottom},
                                  {cells.Left, rect.Top, cells.Right, cells.Top},
                                  {cells.Left, cells.Bottom, cells.Right, rect.Bottom}};
            for (const PixelRect& part : parts) {
                PixelRect piece = Intersect(part, rect);
                if (!piece.Empty()) canvas.Fill(piece, border);
            }
            area = Intersect(rect, cells);
            trim = false;
        } else {
            canvas.Fill(area, Palette(fill));
        }
        // A trimmed blank must look like the fill, or it is drawn after all.
        CellColours blank = SelectCellColours(trimAttr);
        if (blank.Background != fill || CellUnderlined(trimAttr)) trim = false;
    }
    // The border fill happens even before the screen buffer exists; cells need the buffer.
    if (area.Empty() || !ConsoleScreenAllocated()) return;

    // Half-open row and column bounds with the far edge rounded up. Example: TopPad 0, height 16,
    // area 10 to 40, ViewRow 0 gives rows 0 to 3 exclusive. The columns assume plain widths and
    // serve only to reject an empty range; each row's span comes from ColumnUnder.
    int32_t row1 = std::max(0, s.ViewRow + (area.Top - p.TopPad) / ch);
    int32_t row2 = std::min(s.Rows, s.ViewRow + (area.Bottom + ch - 1 - p.TopPad) / ch);
    int32_t col1 = std::max(0, s.ViewCol + (area.Left - p.LeftPad) / cw);
    int32_t col2 = std::min(s.Cols, s.ViewCol + (area.Right + cw - 1 - p.LeftPad) / cw);
    if (col1 >= col2) return;

    int32_t widths[kMaxScreenCols];
    for (int32_t row = row1; row < row2; ++row) {
        MeasureColumnWidths(row, widths);
        int32_t first = ColumnUnder(widths, area.Left);
        int32_t last = ColumnUnder(widths, area.Right - 1);
        char16_t shownChars[kMaxScreenCols];
        CellAttribute shownAttrs[kMaxScreenCols];
        if (ShownOrderRow(row, shownChars, shownAttrs)) {
            // Any cell of a right-to-left row may show anywhere in it.
            p.LastPaintCells += DrawRowSpan(canvas, row, shownChars, shownAttrs, true, 0,
                                            s.Cols - 1, false, 0, widths);
            continue;
        }
        const char16_t* chars = ScreenCharRow(0, row);
        const CellAttribute* attrs = ScreenAttrRow(0, row);
        // Trailing blanks in the normal attribute are left to the background fill.
        if (trim) {
            while (last >= first && chars[last] == u' ' && attrs[last] == trimAttr) --last;
        }
        p.LastPaintCells +=
            DrawRowSpan(canvas, row, chars, attrs, false, first, last, trim, trimAttr, widths);
    }
}

void WidenForRightToLeft(int32_t& col1, int32_t& col2) {
    // A cell of a right-to-left row shows wherever the row's order puts it, and a row
    // that stops holding Hebrew or Arabic goes back to its own order.
    if (!RightToLeftScreen()) return;
    col1 = 0;
    col2 = std::max(col2, S().Cols);
}

// Row is zero-based and columns are inclusive; out-of-range columns are clamped and an empty range
// draws nothing.
void DrawRowCells(platform::PaintCanvas& canvas, int32_t row, int32_t col1, int32_t col2) {
    if (!ConsoleScreenAllocated() || row < 0 || row >= S().Rows) return;
    // The row may have been shown in another order before this change.
    if (RightToLeftScreen()) {
        col1 = 0;
        col2 = S().Cols - 1;
    }
    col1 = std::max(col1, 0);
    col2 = std::min(col2, S().Cols - 1);
    if (col1 > col2) return;
    int32_t widths[kMaxScreenCols];
    MeasureColumnWidths(row, widths);
    char16_t shownChars[kMaxScreenCols];
    CellAttribute shownAttrs[kMaxScreenCols];
    if (ShownOrderRow(row, shownChars, shownAttrs)) {
        DrawRowSpan(canvas, row, shownChars, shownAttrs, true, 0, S().Cols - 1, false, 0, widths);
        return;
    }
    DrawRowSpan(canvas, row, ScreenCharRow(0, row), ScreenAttrRow(0, row), false, col1, col2, false,
                0, widths);
}

PixelRect CaretRectangle(bool blockCursor, int32_t borderHeight) {
    const auto& s = S();
    const auto& p = P();
    // A block caret covers the cell height plus one pixel; any other caret is at least three
    // pixels thick.
    int32_t thickness = blockCursor ? p.CellHeight + 1 : std::max(borderHeight, 3);
    int32_t widths[kMaxScreenCols];
    MeasureColumnWidths(s.WindowCursorRow, widths);
    int32_t col = std::clamp(s.WindowCursorCol, 0, s.Cols - 1);
    PixelRect r;
    r.Left = ColumnLeftPixel(widths, col);
    r.Right = r.Left + widths[col];
    r.Bottom = (s.WindowCursorRow - s.ViewRow + 1) * p.CellHeight + p.TopPad + 1;
    r.Top = r.Bottom - thickness;
    // A caret past the client bottom is moved up to it, keeping at least three pixels visible.
    if (p.ClientHeight > 0 && r.Bottom > p.ClientHeight) {
        r.Bottom = p.ClientHeight;
        r.Top = std::min(r.Top, r.Bottom - 3);
    }
    return r;
}

bool CaretWanted() {
    return !AttrCursorSetting() && ConsoleLayer.CursorVisible;
}

// Gives the view position nearest the current one that still shows the cursor. Example: 80 visible
// columns, ViewCol 0, cursor column 100 gives max(21, 0) = 21.
void CursorViewTarget(int32_t& col, int32_t& row) {
    const auto& s = S();
    const auto& p = P();
    col = std::max(s.WindowCursorCol - p.VisibleCols + 1, std::min(s.ViewCol, s.WindowCursorCol));
    row = std::max(s.WindowCursorRow - p.VisibleRows + 1, std::min(s.ViewRow, s.WindowCursorRow));
}

void ClampViewPosition(int32_t& col, int32_t& row) {
    col = std::clamp(col, 0, std::max(P().MaxViewCol, 0));
    row = std::clamp(row, 0, std::max(P().MaxViewRow, 0));
}

// The phase flips even without a screen buffer, so blinking stays in step once one exists.
void BlinkTick() {
    auto& s = S();
    s.BlinkPhase = !s.BlinkPhase;
    if (!ConsoleScreenAllocated()) return;
    CellAttribute mask = 0;
    if (s.BlinkBit7) {
        mask = kAttrBit7;
    } else if (s.AttributeMode == 5) {
        mask = kAttrMode5Blink;
    } else {
        return;
    }
    auto& window = ScreenWindow();
    for (int32_t row = 0; row < s.Rows; ++row) {
        const CellAttribute* attrs = ScreenAttrRow(0, row);
        int32_t c = 0;
        // Each maximal run of blinking cells in a row is invalidated as one rectangle, which
        // DrawRowCells or PaintCells then redraws.
        while (c < s.Cols) {
            if (!(attrs[c] & mask)) {
                ++c;
                continue;
            }
            int32_t start = c;
            while (c < s.Cols && (attrs[c] & mask)) ++c;
            window.InvalidateCells(start, c - 1, row, row);
        }
    }
}

}  // namespace console
