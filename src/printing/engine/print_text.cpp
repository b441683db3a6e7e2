#include "printing/engine/print_engine_units.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

#include "console/code_pages.h"
#include "console/glyphs/font_tables.h"
#include "console/glyphs/line_graphics_bitmaps.h"
#include "console/window_paint.h"
#include "printing/engine/print_device.h"
#include "printing/engine/print_host.h"
#include "printing/engine/print_messages.h"
#include "printing/pictures/packed_dib.h"

namespace printing {

MarkupSwitches Markup;

namespace {

// The job's font's turn, anticlockwise; false when it is not turned.
bool FontTurn(double& cosine, double& sine) {
    const int32_t degrees = PrintJob.Rotation % 360;
    if (degrees == 0) return false;
    const double angle = degrees * std::numbers::pi / 180;
    cosine = std::cos(angle);
    sine = std::sin(angle);
    return true;
}

double TextHeight() {
    return std::max(1, PrintJob.Metrics.Height);
}

}  // namespace

int32_t QuarterTurn() {
    int32_t degrees = PrintJob.Rotation % 360;
    if (degrees < 0) degrees += 360;
    return degrees == 90 ? 1 : degrees == 270 ? -1 : 0;
}

int32_t LineEnd() {
    const PrintJobState& j = PrintJob;
    if (QuarterTurn() == 0) return j.RightMargin;
    return j.LeftMargin + std::max(1, j.PageBottom - j.TopMargin);
}

int32_t LineFoot() {
    const PrintJobState& j = PrintJob;
    if (QuarterTurn() == 0) return j.PageBottom;
    return j.TopMargin + std::max(1, j.RightMargin - j.LeftMargin);
}

TextOrigin TurnedTextOrigin(int32_t x, int32_t y, int32_t width) {
    const PrintJobState& j = PrintJob;
    double c = 1, s = 0;
    if (!FontTurn(c, s)) return {x, y};
    // The corners of the piece about the point it is drawn from, turned on a page whose y runs
    // down: its run goes along (c, -s), its glyphs down along (s, c).
    const double w = std::max(0, width), h = TextHeight();
    double left = 0, top = 0, right = 0, bottom = 0;
    for (const auto& [u, v] : {std::pair{w, 0.0}, std::pair{0.0, h}, std::pair{w, h}}) {
        const double px = u * c + v * s, py = v * c - u * s;
        left = std::min(left, px), right = std::max(right, px);
        top = std::min(top, py), bottom = std::max(bottom, py);
    }
    // The turned box's top left corner where the line put the piece. A quarter-turned line runs
    // along the text area's height from its foot (anticlockwise) or its top (clockwise), each line
    // one line further across from the left or the right margin, as on a turned sheet.
    double boxLeft = x, boxTop = y;
    if (const int32_t quarter = QuarterTurn(); quarter != 0) {
        const double along = x - j.LeftMargin, across = y - j.TopMargin;
        boxLeft = quarter > 0 ? j.LeftMargin + across : j.RightMargin - across - h;
        boxTop = quarter > 0 ? j.PageBottom - along - w : j.TopMargin + along;
    }
    // The box held to the area.
    const auto held = [](double at, double size, int32_t area) {
        return area > 0 ? std::clamp(at, 0.0, std::max(0.0, area - size)) : at;
    };
    boxLeft = held(boxLeft, right - left, j.PageWidth);
    boxTop = held(boxTop, bottom - top, j.PageHeight);
    return {static_cast<int32_t>(std::lround(boxLeft - left)),
            static_cast<int32_t>(std::lround(boxTop - top))};
}

int32_t TurnedRunRoom() {
    const PrintJobState& j = PrintJob;
    double c = 1, s = 0;
    if (!FontTurn(c, s)) return INT32_MAX;
    // The run's length along the turn plus the glyphs' height across it fit each side.
    double room = INT32_MAX;
    const double h = TextHeight();
    if (std::abs(c) > 1e-9 && j.PageWidth > 0)
        room = std::min(room, (j.PageWidth - h * std::abs(s)) / std::abs(c));
    if (std::abs(s) > 1e-9 && j.PageHeight > 0)
        room = std::min(room, (j.PageHeight - h * std::abs(c)) / std::abs(s));
    return static_cast<int32_t>(std::clamp(std::floor(room), 0.0, static_cast<double>(INT32_MAX)));
}

namespace {

bool IsMark(char16_t ch) {
    return console::InRangeSet(ch, console::CombiningMarkSet());
}

// One UTF-8 character: its code point and length; length 0 when invalid or cut short.
struct Utf8Char {
    char32_t Code = 0;
    size_t Length = 0;
};

Utf8Char DecodeOne(std::string_view bytes) {
    if (bytes.empty()) return {};
    const uint8_t lead = static_cast<uint8_t>(bytes[0]);
    size_t n = 0;
    char32_t code = 0;
    if (lead < 0x80) return {lead, 1};
    if (lead >= 0xC2 && lead <= 0xDF)
        n = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        n = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        n = 4, code = lead & 0x07;
    else
        return {};
    if (bytes.size() < n) return {};
    for (size_t i = 1; i < n; ++i) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        if ((b & 0xC0) != 0x80) return {};
        code = code << 6 | (b & 0x3F);
    }
    if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
        return {};
    return {code, n};
}

void AppendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out += static_cast<char16_t>(code);
    } else {
        code -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (code >> 10));
        out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
}

int32_t LineStart() {
    return PrintJob.PrintRightToLeft ? PrintJob.RightMargin : PrintJob.LeftMargin;
}

bool AtLineStart() {
    return PrintJob.PrintX == LineStart();
}

// Whether width more dots, beyond the used ones, still fit the line: a right-to-left line
// runs from the right margin down to the left one.
bool Fits(int32_t used, int32_t width) {
    const PrintJobState& j = PrintJob;
    return j.PrintRightToLeft ? j.PrintX - used - width >= j.LeftMargin
                              : j.PrintX + used + width <= LineEnd() + 1;
}

// Where a piece of that width starts, and the print position after it.
int32_t PieceLeft(int32_t width) {
    return PrintJob.PrintRightToLeft ? PrintJob.PrintX - width : PrintJob.PrintX;
}
void Advance(int32_t width) {
    PrintJob.PrintX += PrintJob.PrintRightToLeft ? -width : width;
}

// The columns a character takes: two for a double-width one in fixed pitch.
int32_t ColumnsOf(char16_t c) {
    return PrintJob.CharWidth != 0 && console::InRangeSet(c, console::DoubleWidthSet(0)) ? 2 : 1;
}

bool NewLine() {
    ResetPrintColumn();
    return PrintNewLine() && EnsurePrintPage();
}

// A box-drawing character that has a line-graphics cell bitmap; null for others.
const console::MonoGlyph* LineGraphicFor(char16_t c) {
    if (c < 0x2500 || c >= 0x2500 + console::kLineGraphicsSlots || !console::HasCellBitmap(c - 0x2500))
        return nullptr;
    return &console::GlyphBitmaps.LineGraphics[static_cast<size_t>(c - 0x2500)];
}

// The print font's coverage, read once per font; empty when it cannot be had (then every
// character counts as covered).
const console::UnicodeRangeTable& PrintFontCoverage() {
    PrintJobState& j = PrintJob;
    if (j.PrintFontRanges.empty()) (void)Device().FontRanges(j.PrintFontRanges);
    return j.PrintFontRanges;
}

bool Covered(char16_t c) {
    const console::UnicodeRangeTable& ranges = PrintFontCoverage();
    return ranges.empty() || c < 0x20 || console::InRangeSet(c, ranges);
}

// A character that takes a cell of its own: a line graphic, one the print font lacks, a
// character with marks after it, or a blank-like character.
bool OwnCell(std::u16string_view text, size_t i) {
    const char16_t c = text[i];
    return LineGraphicFor(c) != nullptr || IsMark(c) || !Covered(c) ||
           console::InRangeSet(c, console::BlankLikeSet()) ||
           (i + 1 < text.size() && IsMark(text[i + 1]));
}

// The first Hebrew or Arabic character of a run; 0 when it holds none.
char16_t FirstRightToLeftScript(std::u16string_view run) {
    for (char16_t c : run)
        if (c >= 0x0590 && c <= 0x06FF) return c;
    return 0;
}

// A run drawn with its left edge at x: a run of a right-to-left script through the system's
// glyph placement when that is on, and as it stands when it is off or the placement fails.
bool DrawRun(int32_t x, int32_t y, int32_t width, std::u16string_view run,
             std::span<const int32_t> advances) {
    const TextOrigin at = TurnedTextOrigin(x, y, width);
    x = at.X, y = at.Y;
    const char16_t script = PrintJob.BidiPlacement ? FirstRightToLeftScript(run) : 0;
    if (script != 0 &&
        Device().DrawPlacedText(x, y, run, advances, PrintJob.PrintRightToLeft, script >= 0x0600))
        return true;
    return Device().DrawText(x, y, run, advances);
}

}  // namespace

std::u16string ByteToWide(uint8_t byte) {
    const uint32_t codePage =
        PrintJob.PrintCodePage ? PrintJob.PrintCodePage : platform::kAnsiCodePage;
    std::u16string wide = platform::BytesToWide(
        codePage, std::string_view(reinterpret_cast<const char*>(&byte), 1), 0);
    return wide.empty() ? std::u16string(1, byte) : wide;
}

int32_t EmSpaceWidth(char16_t ch) {
    const int32_t em = static_cast<int32_t>(std::lround(PrintJob.FontSize * PrintJob.DpiY / 72));
    switch (ch) {
        case 0x2000:
        case 0x2002:
            return em / 2;
        case 0x2001:
        case 0x2003:
            return em;
        case 0x2004:
            return em / 3;
        case 0x2005:
            return em / 4;
        case 0x2006:
            return em / 6;
        case 0x2007:
            return std::max(0, Device().TextWidth(u"0"));
        case 0x2008:
            return std::max(0, Device().TextWidth(u"."));
        case 0x2009:
            return em / 5;
        case 0x200A:
            return em / 12;
        case 0x200B:
            return 0;
        default:
            return -1;
    }
}

int32_t PrintTextWidthW(std::u16string_view text, bool fixed, int32_t column) {
    const PrintJobState& j = PrintJob;
    if (fixed && j.CharWidth != 0) {
        int32_t columns = 0;
        for (char16_t c : text)
            columns += console::InRangeSet(c, console::DoubleWidthSet(0)) ? 2 : 1;
        return ColumnSpanWidth(j.CharWidth, j.DpiX, column, columns);
    }
    int32_t width = 0;
    while (!text.empty() && EmSpaceWidth(text.front()) >= 0) {
        width += EmSpaceWidth(text.front());
        text.remove_prefix(1);
    }
    // A character the print font lacks is drawn in a fall-back face and takes that face's
    // advance; the print font measures the rest, a run at a time.
    while (!text.empty()) {
        size_t run = 0;
        while (run < text.size() && (Covered(text[run]) || LineGraphicFor(text[run]) != nullptr))
            ++run;
        int32_t measured = run > 0 ? Device().TextWidth(text.substr(0, run)) : 0;
        if (run == 0) {
            measured = Device().GlyphCellWidth(text[0], 3, PrintJob.PrinterFontList,
                                               &PrintJob.PrintFontRanges);
            if (measured < 0) measured = Device().TextWidth(text.substr(0, 1));
            run = 1;
        }
        if (measured < 0) {
            PrintHostPort.MessageBox("Error in alt_GetTextExtentPointW", BannerCaption());
            return -1;
        }
        width += measured;
        text.remove_prefix(run);
    }
    return width;
}

int32_t CharsFitting(std::u16string_view text, int32_t width) {
    int32_t n = 0, used = 0;
    while (static_cast<size_t>(n) < text.size() && EmSpaceWidth(text[n]) >= 0) {
        const int32_t w = EmSpaceWidth(text[n]);
        if (used + w > width) return n;
        used += w;
        ++n;
    }
    const std::u16string_view rest = text.substr(static_cast<size_t>(n));
    if (rest.empty()) return n;
    int32_t fit = Device().FitCount(rest, width - used);
    if (fit < 0) {
        // Without a measure of the whole, fewer characters are tried until they fit.
        fit = static_cast<int32_t>(rest.size());
        while (fit > 1) {
            const int32_t w = PrintTextWidthW(rest.substr(0, static_cast<size_t>(fit)), false, 0);
            if (w >= 0 && w <= width - used) break;
            --fit;
        }
    }
    return n + std::clamp<int32_t>(fit, 0, static_cast<int32_t>(rest.size()));
}

bool ParseCharEntity(std::string_view text, char32_t& character, size_t& length) {
    character = u'&';
    length = 1;
    size_t end = 1;
    while (end < text.size() && static_cast<uint8_t>(text[end]) >= 33 && text[end] != ';') ++end;
    const std::string_view name = text.substr(1, end - 1);
    // A name longer than any entity is no entity: the "&" prints alone and
    // the scan goes on behind it.
    if (name.empty() || name.size() > 10) return false;
    char32_t decoded = 0;
    if (!DecodeCharEntity(name, decoded)) return false;
    character = decoded;
    length = end < text.size() && text[end] == ';' ? end + 1 : end;
    return true;
}

int CountUtf8Combining(std::string_view bytes) {
    int count = 0;
    while (count < 9) {
        const Utf8Char c = DecodeOne(bytes);
        if (c.Length == 0 || c.Code > 0xFFFF || !IsMark(static_cast<char16_t>(c.Code))) break;
        bytes.remove_prefix(c.Length);
        ++count;
    }
    return count;
}

size_t SubstrOffset(std::string_view text, std::string_view sub) {
    const size_t at = text.find(sub);
    return at == std::string_view::npos ? 0x7FFFFFFF : at;
}

size_t MatchListingEnd(std::string_view text, size_t i) {
    size_t at = i + 1;
    const auto skipBlanks = [&] {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    };
    skipBlanks();
    if (at >= text.size() || text[at] != '/') return i;
    ++at;
    skipBlanks();
    const size_t nameStart = at;
    while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '>') ++at;
    std::string name(text.substr(nameStart, at - nameStart));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<uint8_t>(c)));
    if (name != (Markup.Listing ? "LISTING" : "XMP")) return i;
    skipBlanks();
    if (at >= text.size() || text[at] != '>') return i;
    Markup.Listing = Markup.Xmp = false;
    Markup.BlockMode = 0;
    return at;
}

std::u16string NextCluster(std::string_view bytes, bool utf8, bool entities, size_t& used) {
    std::u16string cluster;
    used = 0;
    if (bytes.empty()) return cluster;
    const uint8_t first = static_cast<uint8_t>(bytes[0]);
    if (entities && first == '&') {
        char32_t ch = 0;
        size_t length = 1;
        ParseCharEntity(bytes, ch, length);
        AppendUtf16(cluster, ch);
        used = length;
    } else if (utf8 && first >= 0xC0) {
        const Utf8Char c = DecodeOne(bytes);
        if (c.Length == 0) {
            cluster += u'\xBF';
            used = 1;
            return cluster;
        }
        AppendUtf16(cluster, c.Code);
        used = c.Length;
    } else {
        cluster = ByteToWide(first);
        used = 1;
    }
    while (used < bytes.size() && cluster.size() < 9) {
        const std::string_view rest = bytes.substr(used);
        if (entities && rest[0] == '&') {
            char32_t ch = 0;
            size_t length = 1;
            if (!ParseCharEntity(rest, ch, length) || ch > 0xFFFF ||
                !IsMark(static_cast<char16_t>(ch)))
                break;
            cluster += static_cast<char16_t>(ch);
            used += length;
            continue;
        }
        if (!utf8 || static_cast<uint8_t>(rest[0]) < 0xC0) break;
        const Utf8Char c = DecodeOne(rest);
        if (c.Length == 0 || c.Code > 0xFFFF || !IsMark(static_cast<char16_t>(c.Code))) break;
        cluster += static_cast<char16_t>(c.Code);
        used += c.Length;
    }
    while (cluster.size() >= 2) {
        const char16_t composed = PrintHostPort.ComposePair(cluster[0], cluster[1]);
        if (composed == 0) break;
        cluster.replace(0, 2, 1, composed);
    }
    return cluster;
}

bool PrintCluster(std::u16string_view cluster) {
    if (cluster.empty()) return true;
    PrintJobState& j = PrintJob;
    if (!EnsurePrintPage()) return false;
    const int32_t width = PrintTextWidthW(cluster.substr(0, 1), true, j.PrintColumn);
    if (width < 0) return false;
    if (!Fits(0, width) && !AtLineStart() && !NewLine()) return false;
    const int32_t y = static_cast<int32_t>(std::lround(j.PrintY));
    const PixelRect box{PieceLeft(width), y, width,
                        std::max(1, static_cast<int32_t>(std::lround(j.LineHeight)))};
    const console::MonoGlyph* glyph = cluster.size() == 1 ? LineGraphicFor(cluster[0]) : nullptr;
    bool drawn = false;
    if (glyph)
        drawn = StretchGlyphBitmap(*glyph, box);
    else if (cluster.size() == 1 && Covered(cluster[0])) {
        const TextOrigin at = TurnedTextOrigin(box.X, y, width);
        drawn = Device().DrawText(at.X, at.Y, cluster, {});
    } else
        drawn = Device().DrawGlyphCell(cluster.substr(0, console::kMaxCellCodeUnits), box,
                                       j.CharWidth != 0 ? 1 : 3, j.PrinterFontList,
                                       &j.PrintFontRanges);
    if (!drawn) return false;
    Advance(width);
    j.PrintColumn += ColumnsOf(cluster[0]);
    j.LastPrintedChar = cluster[0];
    return true;
}

bool StretchGlyphBitmap(const console::MonoGlyph& glyph, PixelRect cell) {
    DibHeader header;
    header.Width = glyph.Width;
    header.Height = glyph.Height;
    header.BitCount = 1;
    header.ClrUsed = 2;
    const uint8_t table[8] = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0};
    const size_t rowBytes = static_cast<size_t>(WidthBytes(glyph.Width));
    const size_t stride = (static_cast<size_t>(glyph.Width) + 7) / 8;
    PackedDibPtr dib =
        MakePackedDib(header, table, sizeof table, rowBytes * static_cast<size_t>(glyph.Height));
    if (!dib || glyph.Bits.size() < stride * static_cast<size_t>(glyph.Height)) return false;
    // Device-independent rows run from the bottom up.
    for (int32_t y = 0; y < glyph.Height; ++y)
        std::copy_n(glyph.Bits.begin() + static_cast<std::ptrdiff_t>(stride * y), stride,
                    dib->Pixels() + rowBytes * static_cast<size_t>(glyph.Height - 1 - y));
    return Device().StretchDib(dib->Bytes, cell, {0, 0, glyph.Width, glyph.Height});
}

int32_t DrawTextRun(std::u16string_view text) {
    PrintJobState& j = PrintJob;
    if (!EnsurePrintPage()) return -1;
    const bool fixed = j.CharWidth != 0;
    const bool lineStart = AtLineStart();
    if (text.empty()) return 0;
    if (OwnCell(text, 0)) {
        // One cell: a blank-like character only moves on; a line graphic is stretched from its
        // bitmap; anything else, with its marks, goes to the glyph drawer and the fall-back faces.
        size_t cell = 1;
        while (cell < text.size() && cell < console::kMaxCellCodeUnits && IsMark(text[cell])) ++cell;
        const int32_t w = PrintTextWidthW(text.substr(0, 1), fixed, j.PrintColumn);
        if (w < 0) return -1;
        if (!Fits(0, w) && !lineStart) return 0;
        const char16_t c = text[0];
        const PixelRect box{PieceLeft(w), static_cast<int32_t>(std::lround(j.PrintY)), w,
                            std::max(1, static_cast<int32_t>(std::lround(j.LineHeight)))};
        if (cell == 1 && console::InRangeSet(c, console::BlankLikeSet())) {
            // Nothing to draw but the underline across the cell.
            const TextOrigin at = TurnedTextOrigin(box.X, box.Y, w);
            if (j.Underline && w > 0 &&
                !Device().DrawText(at.X, at.Y, u" ", std::span<const int32_t>(&w, 1)))
                return -1;
        } else if (const console::MonoGlyph* glyph = LineGraphicFor(c); glyph && cell == 1) {
            if (!StretchGlyphBitmap(*glyph, box)) return -1;
        } else if (!Device().DrawGlyphCell(text.substr(0, cell), box, fixed ? 1 : 3,
                                           j.PrinterFontList, &j.PrintFontRanges)) {
            return -1;
        }
        Advance(w);
        j.PrintColumn += ColumnsOf(c);
        j.LastPrintedChar = text[cell - 1];
        return static_cast<int32_t>(cell);
    }
    size_t n = 0;
    int32_t width = 0;
    std::vector<int32_t> advances;
    // The run the print font draws itself ends before the next character that takes a cell of
    // its own.
    if (!fixed) {
        size_t end = 1;
        while (end < text.size() && !OwnCell(text, end)) ++end;
        // A turned run is no longer than its turned box takes on the printable area.
        const int32_t room =
            std::min(TurnedRunRoom(),
                     j.PrintRightToLeft ? j.PrintX - j.LeftMargin : LineEnd() + 1 - j.PrintX);
        n = static_cast<size_t>(std::max(0, CharsFitting(text.substr(0, end), std::max(0, room))));
        // At the start of a line one character is placed even when it is wider than the line.
        if (n == 0 && lineStart) n = 1;
        if (n == 0) return 0;
        width = PrintTextWidthW(text.substr(0, n), false, 0);
        if (width < 0) return -1;
    }
    int32_t columns = 0;
    while (fixed && n < text.size() && !OwnCell(text, n)) {
        const int32_t w = PrintTextWidthW(text.substr(n, 1), true, j.PrintColumn + columns);
        if (w < 0) return -1;
        // At the start of a line one cell is placed even when it is wider
        // than the line, so that every call makes progress.
        if ((!Fits(width, w) || width + w > TurnedRunRoom()) && !(lineStart && n == 0)) break;
        width += w;
        advances.push_back(w);
        columns += ColumnsOf(text[n]);
        ++n;
    }
    if (n == 0) return 0;
    if (!DrawRun(PieceLeft(width), static_cast<int32_t>(std::lround(j.PrintY)), width,
                 text.substr(0, n),
                 fixed ? std::span<const int32_t>(advances) : std::span<const int32_t>()))
        return -1;
    Advance(width);
    j.PrintColumn += fixed ? columns : static_cast<int32_t>(n);
    j.LastPrintedChar = text[n - 1];
    return static_cast<int32_t>(n);
}

bool PrintWrapped(std::u16string_view text) {
    // Each call prints a piece (a run of the print font, or one cell of its own); the line goes
    // on with the next piece and breaks only where nothing more fits.
    while (!text.empty()) {
        const int32_t n = DrawTextRun(text);
        if (n < 0) return false;
        if (n == 0 && !NewLine()) return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace printing
