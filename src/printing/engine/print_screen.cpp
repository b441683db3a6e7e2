#include "printing/engine/print_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/glyphs/font_tables.h"
#include "console/glyphs/line_graphics_bitmaps.h"
#include "console/window_paint.h"
#include "console/screen_read_back.h"
#include "console/text/utf8.h"
#include "printing/engine/print_device.h"
#include "printing/engine/print_host.h"
#include "printing/engine/print_engine_units.h"
#include "printing/engine/print_messages.h"
#include "printing/pictures/background_picture.h"

namespace printing {

namespace {

using commands::Settings;

std::string ToUtf8(std::u16string text) {
    std::replace(text.begin(), text.end(), u'\0', u' ');
    return console::WideToUtf8(text);
}

// The bytes of text from at on, at most n of them, ending on a whole character.
size_t PieceLength(const std::string& text, size_t at, size_t n) {
    if (text.size() - at <= n) return text.size() - at;
    size_t end = at + n;
    while (end > at && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
    return end > at ? end - at : n;
}

int32_t ScreenColumns() {
    return std::max<int32_t>(1, Settings.ScreenColumns ? Settings.ScreenColumns : 80);
}

int32_t ScreenRows() {
    return std::max<int32_t>(1, console::ConsoleLayer.ScreenRows);
}

// A double-width character's filler cell straight after it, and the reverse mark of the two after
// both: "c BS _ filler BS _" becomes "c filler BS _", so that the character spans its two cells
// and the mark strikes over both.
std::u16string FillersBeforeMarks(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == 0x08 && i + 2 < text.size() && text[i + 2] == 0x200B) {
            out += u'\u200B';
            out += text.substr(i, 2);
            i += 2;
            if (i + 2 < text.size() && text[i + 1] == 0x08) i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

// The row's characters; for the page image (cells) the filler cells of double-width characters
// stay, so that each such character keeps its two columns.
std::u16string RowText(const CellRect& region, bool stream, int32_t row, bool markReverse = false,
                       bool cells = false) {
    int32_t first = 0, last = 0;
    RowColumns(region, stream, row, first, last);
    std::u16string text;
    // The row is read whole: a piece ending inside a pair would read each half as a blank.
    if (first <= last) text = console::GetScreenTextW(row, first, last, markReverse, false, cells);
    if (cells && markReverse) text = FillersBeforeMarks(text);
    if (stream) {
        while (!text.empty() && (text.back() == u' ' || text.back() == 0) && row != region.Bottom)
            text.pop_back();
    }
    return text;
}

// The widest cell, in dots, that sets the columns across the usable width.
int32_t FittedCellWidth(int32_t usable, int32_t columns) {
    return std::max(1, usable / std::max(1, columns));
}

// The columns of the region's widest row: a stream of rows holds whole screen rows between its
// first and its last.
int32_t WidestRow(const CellRect& region, bool stream) {
    if (stream && region.Top != region.Bottom) return ScreenColumns();
    return std::max(1, region.Right - region.Left + 1);
}

bool IsMark(char16_t c) {
    return console::InRangeSet(c, console::CombiningMarkSet());
}

// The cell bitmap a character of the page image is drawn from: a line-graphics
// character (as box drawing or as its stored form) or a soft glyph; null for
// other characters.
const console::MonoGlyph* CellBitmapFor(char16_t c) {
    const auto& bitmaps = console::GlyphBitmaps;
    int32_t n = -1;
    if (c >= 0x2500 && c < 0x2500 + console::kLineGraphicsSlots) n = c - 0x2500;
    if ((c & 0xFF00) == 0xE600) n = c & 0xFF;
    if (n >= 0) return console::HasCellBitmap(n) ? &bitmaps.LineGraphics[static_cast<size_t>(n)] : nullptr;
    if ((c & 0xFF00) == 0xE700) {
        const auto& glyph = bitmaps.SoftGlyphs[c & 0xFF];
        return glyph.Exists() ? &glyph : nullptr;
    }
    return nullptr;
}

bool NeedsCellBitmap(char16_t c) {
    return (c & 0xFF00) == 0xE600 || (c & 0xFF00) == 0xE700 ||
           (c >= 0x2500 && c < 0x2500 + console::kLineGraphicsSlots &&
            console::HasCellBitmap(c - 0x2500));
}

// Characters the print font cannot give itself: those outside its coverage, the
// program's font-bank glyphs and combining marks.
bool NeedsGlyphDrawer(char16_t c, const console::UnicodeRangeTable& ranges) {
    if (c >= 0xE800 && c <= 0xEFFF) return c >= 0xE900 || PrintJob.FontFace != "DORUZOZ";
    if (IsMark(c)) return true;
    return !ranges.empty() && c >= 0x20 && !console::InRangeSet(c, ranges);
}

// The keyboard is polled while a screen prints (and while the text held before it prints): the
// same request seen again meanwhile, as a key whose message is read once more, is the screen
// already being printed, not a second one.
bool screenPrinting = false;

struct OneScreenAtATime {
    const bool again = screenPrinting;
    OneScreenAtATime() { screenPrinting = true; }
    ~OneScreenAtATime() { screenPrinting = again; }
};

}  // namespace

CellRect NormalizeCellRect(const CellRect& rect, bool stream, int32_t columns, int32_t rows) {
    CellRect r = rect;
    if (stream) {
        if (r.Top == r.Bottom && r.Right < r.Left) std::swap(r.Left, r.Right);
        if (r.Bottom < r.Top) {
            std::swap(r.Top, r.Bottom);
            std::swap(r.Left, r.Right);
        }
    } else {
        if (r.Right < r.Left) std::swap(r.Left, r.Right);
        if (r.Bottom < r.Top) std::swap(r.Top, r.Bottom);
    }
    r.Left = std::max(1, r.Left);
    r.Top = std::max(1, r.Top);
    r.Right = std::min(r.Right, columns);
    if (r.Top <= rows) r.Bottom = std::min(r.Bottom, rows);
    return r;
}

CellRect PrintRegion(bool& stream) {
    stream = Settings.BlockType == 1;
    CellRect selection;
    if (PrintHostPort.MouseSelection(selection.Left, selection.Top, selection.Right,
                                     selection.Bottom))
        return NormalizeCellRect(selection, stream, ScreenColumns(), ScreenRows());
    stream = false;
    return {1, 1, ScreenColumns(), ScreenRows()};
}

void RowColumns(const CellRect& region, bool stream, int32_t row, int32_t& first, int32_t& last) {
    first = region.Left;
    last = region.Right;
    if (!stream || region.Top == region.Bottom) return;
    first = row == region.Top ? region.Left : 1;
    last = row == region.Bottom ? region.Right : ScreenColumns();
}

void PrintScreenText() {
    const OneScreenAtATime once;
    if (once.again) return;
    bool stream = false;
    const CellRect region = PrintRegion(stream);
    // The picture goes under the text: at once without the wizard, else on
    // the page the analysis sets up once the text is held.
    const bool picture = BackgroundPictureLoaded();
    if (picture && !Settings.PrintWizard)
        PrintHostPort.DrawScreenPicture(region.Left, region.Top, region.Right, region.Bottom);
    for (int32_t row = region.Top; row <= region.Bottom; ++row) {
        const std::string text = ToUtf8(RowText(region, stream, row));
        for (size_t at = 0, n = 0; at < text.size(); at += n) {
            // A piece ends on a whole character: a cut one would print as two wrong ones.
            n = PieceLength(text, at, 240);
            if (!PrintString(text.substr(at, n), kTextUtf8, 0, true)) {
                PrinterErrorBox(kPrintErrorScreenPiece);
                return;
            }
        }
        if (!PrintString("\r\n", kTextUnchanged, 0, true)) return;
    }
    if (picture && Settings.PrintWizard && PrintJob.WizardState == 1) {
        if (!AnalyzePrintJob()) {
            CancelPrintJob(true);
            return;
        }
        PrintHostPort.DrawScreenPicture(region.Left, region.Top, region.Right, region.Bottom);
        PrintJob.WizardState = 2;
        if (!EmitBufferedLines()) CancelPrintJob(true);
    }
}

std::vector<int32_t> CellWidths(const std::u16string& text, int32_t firstColumn, double pitch,
                                int32_t dpi) {
    std::vector<int32_t> widths(text.size(), 0);
    int32_t column = firstColumn;
    int32_t lastSpan = 0, lastWidth = 0, struckSpan = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A mark shares the cell of the character before it.
        if (text[i] == 0x200B || (i > 0 && IsMark(text[i]))) continue;
        // A backspace steps back over the cells of the character before it, for the next
        // character to overstrike them all.
        if (text[i] == 0x08) {
            widths[i] = lastWidth;
            column -= lastSpan;
            struckSpan = lastSpan;
            lastSpan = lastWidth = 0;
            continue;
        }
        // A pair (a character beyond the BMP) takes the two cells of its two halves.
        const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        const bool wide =
            pair || (i + 1 < text.size() && text[i + 1] == 0x200B) ||
            (i + 1 == text.size() &&
             console::InRangeSet(text[i],
                                 console::DoubleWidthSet(Settings.ScreenOption6860 ? 1 : 0)));
        const int32_t span = std::max(wide ? 2 : 1, struckSpan);
        struckSpan = 0;
        widths[i] = ColumnSpanWidth(pitch, dpi, column, span);
        column += span;
        lastSpan = span;
        lastWidth = widths[i];
        if (pair) ++i;
    }
    return widths;
}

void PrintScreenPage() {
    const OneScreenAtATime once;
    if (once.again) return;
    const uint8_t savedLevel = Settings.PrintLevel;
    const bool wizard = Settings.PrintWizard != 0;
    if (wizard) Settings.PrintLevel = ModeGdi;
    struct Restore {
        uint8_t level;
        bool on;
        ~Restore() {
            if (on) Settings.PrintLevel = level;
        }
    } restore{savedLevel, wizard};
    bool stream = false;
    const CellRect region = PrintRegion(stream);
    PrintJobState& j = PrintJob;
    const int32_t rows = std::max(1, region.Bottom - region.Top + 1);
    const int32_t columns = WidestRow(region, stream);
    // The screen's image gets a page of its own: text held or printing goes out first and ends
    // its page; a screen page already started takes this screen below the one before.
    if (wizard && !ClearPageForImage(true)) return;
    if (wizard && !j.ScreenPage) {
        // A short screen on tractor paper gets a page as long as its rows.
        if (j.PageState == 0 && Settings.MiniPages && rows < 52 && SelectPrinter() &&
            j.Selection.DevMode.size() >= devmode::FixedPart &&
            devmode::Get16(j.Selection.DevMode, devmode::DefaultSource) == 8) {
            std::vector<uint8_t>& dm = j.Selection.DevMode;
            const uint16_t length = static_cast<uint16_t>(std::lround(rows / 6.0 * 254));
            devmode::Set16(dm, devmode::PaperSize, 256);
            devmode::Set16(dm, devmode::PaperWidth, 2159);
            devmode::Set16(dm, devmode::PaperLength, length);
            devmode::Set32(dm, devmode::Fields,
                           devmode::Get32(dm, devmode::Fields) | devmode::FieldPaperSize |
                               devmode::FieldPaperLength | devmode::FieldPaperWidth);
            char inches[32];
            std::snprintf(inches, sizeof inches, "%.2f", length / 254.0);
            DebugLine(std::string("Mini-page height set to ") + inches + " inches");
        }
        if (j.PageState == 0 && !OpenPrintJob()) {
            PrinterErrorBox(j.LastPrintError);
            CancelPrintJob(false);
            return;
        }
        if (!EnsurePrintPage()) return;
        const DeviceCaps caps = Device().Caps();
        const int32_t resX = caps.DpiX > 0 ? caps.DpiX : 300;
        const int32_t resY = caps.DpiY > 0 ? caps.DpiY : 300;
        LogPrintableArea(caps, resX, resY);
        int32_t width = caps.HorzRes > 0 ? caps.HorzRes : 2400;
        int32_t left = Settings.NiceMargins
                           ? 0
                           : std::max<int32_t>(
                                 0, static_cast<int32_t>(
                                        std::lround(Settings.PrintReal186.ToDouble() * resX / 72)) -
                                        caps.OffsetX);
        const int32_t usable = std::max(1, width - left);
        DebugLine("Longest line is " + std::to_string(columns) + " columns");
        // A page image cannot wrap a row: columns too many for 10 an inch are narrowed until all
        // of them are on the sheet, however many that takes to the inch.
        int32_t charWidth = resX / 10;
        if (static_cast<int64_t>(columns) * resX / 10 > usable)
            charWidth = FittedCellWidth(usable, columns);
        if (Settings.NiceMargins)
            left = std::clamp<int32_t>(
                (usable - columns * charWidth) / 2, 0,
                std::max<int32_t>(0, static_cast<int32_t>(std::lround(resX * 0.5)) - caps.OffsetX));
        int32_t top = Settings.NiceMargins
                          ? 0
                          : std::max<int32_t>(
                                0, static_cast<int32_t>(
                                       std::lround(Settings.PrintReal192.ToDouble() * resY / 72)) -
                                       caps.OffsetY);
        const int32_t height = std::max(1, (caps.VertRes > 0 ? caps.VertRes : 3000) - top);
        double lineHeight = static_cast<double>(resY) / 6;
        const auto& paint = console::WindowPaint;
        if (rows * lineHeight > height) {
            lineHeight = static_cast<double>(height) / rows;
        } else if (Settings.PrintOption4244 && BackgroundPictureLoaded() && Settings.BmpMode != 2 &&
                   paint.CellWidth > 0 && paint.CellHeight > 0) {
            // Under the screen's picture the cells keep the screen's shape.
            lineHeight = std::round(static_cast<double>(paint.CellHeight) * charWidth /
                                    paint.CellWidth * resY / resX);
        }
        if (Settings.NiceMargins)
            top = std::clamp<int32_t>(
                (height - static_cast<int32_t>(std::lround(rows * lineHeight))) / 2, 0,
                std::max<int32_t>(0, static_cast<int32_t>(std::lround(resY * 0.5)) - caps.OffsetY));
        j.FontSize = lineHeight * 72 / resY;
        j.FontSizeIsCellHeight = true;
        j.CharWidth = static_cast<double>(charWidth) * 72 / resX;
        j.LineHeight = lineHeight;
        j.DpiX = resX;
        j.DpiY = resY;
        j.LeftMargin = j.BaseLeftMargin = left;
        j.RightMargin = j.BaseRightMargin = width;
        j.TopMargin = top;
        // A text job before it on the same document may have set a page length of its own.
        j.PageBottom = caps.VertRes > 0 ? caps.VertRes : 3000;
        j.MaxLinesPerPage = -1;
        CreatePrintFont(j.Bold, j.Underline, j.Italic, j.FontCharset, true, true);
        LogPageLayout(caps, PageLayout{.CharWidth = charWidth, .Usable = usable, .Left = left,
                                       .Top = top, .LineHeight = lineHeight, .PageSize = rows,
                                       .ResX = resX, .ResY = resY});
        ResetPageState();
    }
    if (!EnsurePrintPage()) return;
    if (j.PrintMode != ModeGdi && j.PrintMode != ModePassthrough) return;
    // A watermark belongs to the window, not to the page.
    if (Settings.BmpMode != 2)
        PrintHostPort.DrawScreenPicture(region.Left, region.Top, region.Right, region.Bottom);
    double pitch = j.CharWidth;
    if (pitch == 0) {
        const int32_t average = std::max(1, j.Metrics.AveCharWidth);
        pitch = static_cast<double>(average) * 72 / std::max(1, j.DpiX);
    }
    // A screen the page was not set up for (without the wizard, or below another screen on the
    // wizard's page) keeps the job's font; a row too wide for the line in it would run off the
    // sheet, so the screen prints narrowed to fit and the job's own pitch comes back after it.
    struct JobPitch {
        double width = 0;
        bool narrowed = false;
        ~JobPitch() {
            if (!narrowed) return;
            PrintJobState& job = PrintJob;
            job.CharWidth = width;
            CreatePrintFont(job.Bold, job.Underline, job.Italic, job.FontCharset, false, false);
        }
    } jobPitch{j.CharWidth};
    const int32_t dpi = std::max(1, j.DpiX);
    const int32_t usable = std::max(1, j.RightMargin - j.LeftMargin);
    if (ColumnSpanWidth(pitch, dpi, 1, columns) > usable) {
        pitch = static_cast<double>(FittedCellWidth(usable, columns)) * 72 / dpi;
        j.CharWidth = pitch;
        jobPitch.narrowed = true;
        CreatePrintFont(j.Bold, j.Underline, j.Italic, j.FontCharset, false, false);
    }
    if (j.PrintFontRanges.empty()) (void)Device().FontRanges(j.PrintFontRanges);
    const int32_t cellHeight = std::max<int32_t>(1, static_cast<int32_t>(std::lround(j.LineHeight)));
    for (int32_t row = region.Top; row <= region.Bottom; ++row) {
        // The page has no reverse video: such cells print underlined.
        const std::u16string text = RowText(region, stream, row, true, true);
        const std::vector<int32_t> widths = CellWidths(text, 1, pitch, std::max(1, j.DpiX));
        int32_t x = j.LeftMargin;
        const int32_t y = static_cast<int32_t>(std::lround(j.PrintY));
        size_t i = 0;
        while (i < text.size()) {
            const char16_t c = text[i];
            if (c == 0x200B) {
                ++i;
                continue;
            }
            if (c == 0x08) {
                x -= widths[i];
                ++i;
                continue;
            }
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                text[i + 1] <= 0xDFFF) {
                // A character beyond the BMP: both halves to the device at once.
                const int32_t advances[2] = {widths[i], 0};
                if (!Device().DrawText(x, y, std::u16string_view(text).substr(i, 2),
                                       std::span<const int32_t>(advances, 2)))
                    return;
                x += widths[i];
                i += 2;
                continue;
            }
            // A character and the marks after it fill one cell.
            size_t end = i + 1;
            while (end < text.size() && IsMark(text[end])) ++end;
            int32_t cellWidth = 0;
            for (size_t k = i; k < end; ++k) cellWidth += widths[k];
            const PixelRect cell{x, y, cellWidth, cellHeight};
            if (NeedsCellBitmap(c)) {
                // Without its bitmap the cell shows an inverted question mark.
                const console::MonoGlyph* glyph = CellBitmapFor(c);
                const char16_t missing[1] = {0xBF};
                if (glyph ? !StretchGlyphBitmap(*glyph, cell)
                          : !Device().DrawText(x, y, std::u16string_view(missing, 1),
                                               std::span<const int32_t>(&cellWidth, 1)))
                    return;
            } else if (NeedsGlyphDrawer(c, j.PrintFontRanges) || end > i + 1) {
                if (!Device().DrawGlyphCell(std::u16string_view(text).substr(i, end - i), cell,
                                            1, j.PrinterFontList, &j.PrintFontRanges))
                    return;
            } else {
                // A run the print font draws itself, up to the next cell drawn otherwise.
                while (end < text.size() && text[end] != 0x200B && text[end] != 0x08 &&
                       !NeedsCellBitmap(text[end]) &&
                       !NeedsGlyphDrawer(text[end], j.PrintFontRanges) &&
                       !(end + 1 < text.size() && IsMark(text[end + 1])))
                    ++end;
                const std::u16string_view run = std::u16string_view(text).substr(i, end - i);
                const std::span<const int32_t> advances(widths.data() + i, end - i);
                if (run.find_first_not_of(u' ') != std::u16string_view::npos &&
                    !Device().DrawText(x, y, run, advances))
                    return;
                cellWidth = 0;
                for (int32_t w : advances) cellWidth += w;
            }
            x += cellWidth;
            i = end;
        }
        ResetPrintColumn();
        if (!PrintNewLine()) return;
        if (row < region.Bottom && !EnsurePrintPage()) return;
    }
    j.ScreenPage = wizard && j.PageState == 2;
    // The page comes out when the printer has been idle for its time, as text does.
    ArmPrinterIdleDeadline();
}

}  // namespace printing
