/*
 * Draws and edits the print preview. OpenPreviewPage records the device's sizes, and PreviewScale
 * and PreviewFrameFor fit the physical paper into the window. PaintPreviewPage saves the job,
 * markup state and page hook, rescales every device measure to a resolution equal to the scale,
 * and paints the paper, background picture, grey unprintable strips and text-area outline. It then
 * runs the page text through the engine with page ends refused, and restores all it saved.
 * PreviewFieldText and ApplyPreviewEdit show and take margins and pitches in inches times
 * UnitFactor, hold them to the paper and refit the character width or font size. RunPrintPreview
 * runs the dialog with page ends refused and restarts the job's page state when it is accepted.
 */
#include "printing/preview/print_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "printing/engine/print_engine_units.h"
#include "printing/markup/print_markup.h"

namespace printing {

PreviewPage Preview;

namespace {

// Eight characters wide with three decimals: 1.5 gives "   1.500".
std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%8.3f", value);
    return text;
}

int32_t Round32(double value) {
    if (!(value == value)) return 0;
    // NaN gives 0; any other value is clamped to the int32 range before lround so the cast cannot
    // overflow.
    return static_cast<int32_t>(std::lround(std::clamp(value, -2147483648.0, 2147483647.0)));
}

double Inches(double pixels, int32_t dpi) {
    // Pixels over dpi gives inches, times UnitFactor: 300 pixels at 600 dpi shows 0.5 with a
    // factor of 1. A dpi of 0 gives 0.
    return dpi == 0 ? 0 : pixels / dpi * Preview.UnitFactor;
}

int32_t LinesPerPage() {
    const PrintJobState& j = PrintJob;
    return j.MaxLinesPerPage >= 1 ? j.MaxLinesPerPage : j.PageLines;
}

// The longest line must fit between the margins: the pitch shrinks to make it.
// A job whose longest line is unknown has nothing to fit.
void FitCharWidth() {
    PrintJobState& j = PrintJob;
    if (j.LongestLine < 1 || j.DpiX <= 0) return;
    // Margins 0 and 4800 at 600 dpi with a longest line of 100 give 48 dots per character, which
    // is 48/600*72 = 5.76 points. The pitch is only ever made smaller.
    const double w = static_cast<double>(j.BaseRightMargin - j.BaseLeftMargin) / j.LongestLine / j.DpiX * 72;
    if (w > 0 && w < j.CharWidth) {
        j.CharWidth = w;
        j.AverageCharWidth = w / 72 * j.DpiX;
    }
}

void FitFontSize() {
    PrintJobState& j = PrintJob;
    const int32_t n = LinesPerPage();
    if (n < 1 || j.DpiY <= 0) return;
    // A text height of 6000 dots at 600 dpi over 60 lines gives 100 dots, which is 12 points; the
    // size only shrinks, and LineHeight follows it.
    const double h = static_cast<double>(j.PageBottom - j.TopMargin) / n / j.DpiY * 72;
    if (h > 0 && h < j.FontSize) {
        j.FontSize = h;
        j.LineHeight = j.DpiY * j.FontSize / 72;
    }
}

// The current margins follow the page's parity and gutter.
void FollowMargins() {
    PrintJobState& j = PrintJob;
    // With a gutter of 100 and base margins 200 and 4000, odd pages get 300..4000 and even pages
    // 200..3900.
    const bool even = j.PageNumber % 2 == 0;
    j.LeftMargin = j.BaseLeftMargin + (even ? 0 : j.Gutter);
    j.RightMargin = j.BaseRightMargin + (even ? -j.Gutter : 0);
    // With columns, RightMargin is the end of the first column's text, not the page's right edge.
    if (j.ColumnWidth > 0) j.RightMargin = j.LeftMargin + j.ColumnWidth - j.ColumnGutter;
}

// No page ends while the preview is open: only the first page is shown, and
// the printer's page stays as it is.
bool RefusePageEnd() {
    return false;
}

// Colours as the device takes them (blue in the high byte).
constexpr uint32_t kPaperWhite = 0xFFFFFF, kStripGrey = 0xE0E0E0, kTextAreaRed = 0x0000FF;

int32_t Scaled(double value, double factor) {
    return Round32(value * factor);
}

void Fill(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) {
    // Nothing is drawn for a zero or negative size.
    if (width > 0 && height > 0) (void)Device().FillRect(PixelRect{x, y, width, height}, colour, 0);
}

// The text area outlined, and with columns the start of each further column
// and the end of each column's text.
void OutlineTextArea() {
    const PrintJobState& j = PrintJob;
    // With columns, RightMargin ends only the first column, so the outline reaches out to the base
    // right margin.
    const int32_t right = j.ColumnWidth > 0 ? j.BaseRightMargin : j.RightMargin;
    const int32_t top = j.TopMargin, height = std::max(1, j.PageBottom - j.TopMargin);
    Fill(j.LeftMargin, top, right - j.LeftMargin, 1, kTextAreaRed);
    Fill(j.LeftMargin, j.PageBottom, right - j.LeftMargin + 1, 1, kTextAreaRed);
    Fill(j.LeftMargin, top, 1, height, kTextAreaRed);
    Fill(right, top, 1, height, kTextAreaRed);
    if (j.ColumnWidth <= 0) return;
    // With left 0, width 1000, gutter 100 and right 2500, lines go at 900, 1000, 1900 and 2000;
    // the third column's end at 2900 is not before right and is skipped.
    for (int32_t start = j.LeftMargin; start < right; start += j.ColumnWidth) {
        if (start > j.LeftMargin) Fill(start, top, 1, height, kTextAreaRed);
        const int32_t end = start + j.ColumnWidth - j.ColumnGutter;
        if (j.ColumnGutter > 0 && end < right) Fill(end, top, 1, height, kTextAreaRed);
    }
}

}  // namespace

bool PreviewFrameFor(int32_t clientWidth, int32_t clientHeight, PreviewFrame& frame) {
    const PrintJobState& j = PrintJob;
    // The frame's pixel on each side is not paper.
    const double s = PreviewScale(clientWidth - 2, clientHeight - 2);
    if (s <= 0) return false;
    frame.Scale = s;
    frame.PaperWidth = Round32(s * Preview.PhysWidth / j.DpiX);
    frame.PaperHeight = Round32(s * Preview.PhysHeight / j.DpiY);
    frame.OriginX = 1 + Round32(s * j.OffsetX / j.DpiX);
    frame.OriginY = 1 + Round32(s * j.OffsetY / j.DpiY);
    return frame.PaperWidth > 0 && frame.PaperHeight > 0;
}

void PaintPreviewPage(const PreviewFrame& frame) {
    PrintJobState& j = PrintJob;
    if (frame.Scale <= 0 || j.DpiX <= 0 || j.DpiY <= 0) return;
    // Everything the drawing moves is put back afterwards, so each paint
    // starts from the job as the dialog left it.
    const PrintJobState savedJob = j;
    const MarkupSwitches savedSwitches = Markup;
    const MarkupPageRequest savedPage = MarkupPage;
    const MarkupState savedMarkup = Markups;
    bool (*const savedHook)() = PreviewPageHook;

    // The scale becomes the drawing resolution, at least 1: a scale of 72.4 gives 72 dpi, and a
    // 600 dpi printer then scales by fx = 0.12.
    const int32_t dpi = std::max(1, Round32(frame.Scale));
    const double fx = static_cast<double>(dpi) / j.DpiX, fy = static_cast<double>(dpi) / j.DpiY;
    DeviceCaps caps;
    caps.DpiX = caps.DpiY = dpi;
    caps.HorzRes = Scaled(Preview.HorzRes, fx);
    caps.VertRes = Scaled(Preview.VertRes, fy);
    caps.PhysWidth = Scaled(Preview.PhysWidth, fx);
    caps.PhysHeight = Scaled(Preview.PhysHeight, fy);
    caps.OffsetX = Scaled(j.OffsetX, fx);
    caps.OffsetY = Scaled(j.OffsetY, fy);
    j.DpiX = j.DpiY = dpi;
    j.OffsetX = caps.OffsetX;
    j.OffsetY = caps.OffsetY;
    j.PageWidth = caps.HorzRes;
    j.PageHeight = caps.VertRes;
    j.LineHeight *= fy;
    j.AverageCharWidth *= fx;
    // Every horizontal measure is scaled by fx and every vertical one by fy, so the engine lays
    // out the page as it would on paper.
    for (int32_t* x : {&j.LeftMargin, &j.RightMargin, &j.BaseLeftMargin, &j.BaseRightMargin,
                       &j.Gutter, &j.ColumnWidth, &j.ColumnGutter})
        *x = Scaled(*x, fx);
    for (int32_t* y : {&j.TopMargin, &j.PageBottom}) *y = Scaled(*y, fy);
    // The window is the page: it is drawn on as it stands, never started on the printer.
    j.DevicePage = true;

    (void)Device().FillRect(PixelRect{-caps.OffsetX - 1, -caps.OffsetY - 1, frame.PaperWidth + 2,
                                      frame.PaperHeight + 2},
                            kPaperWhite, 1);
    // The grey strips are drawn after the picture and so cover any part of it that lies outside
    // the printable area.
    DrawPagePicture(caps);
    // Right strip width: physical width less the left offset and the printable width; the bottom
    // strip is measured the same way.
    const int32_t rightStrip = caps.PhysWidth - caps.OffsetX - caps.HorzRes;
    const int32_t bottomStrip = caps.PhysHeight - caps.OffsetY - caps.VertRes;
    // The left and right strips run the full paper height; the top and bottom strips span only the
    // printable width between them.
    Fill(-caps.OffsetX, -caps.OffsetY, caps.OffsetX, caps.PhysHeight, kStripGrey);
    Fill(0, -caps.OffsetY, caps.HorzRes, caps.OffsetY, kStripGrey);
    Fill(caps.HorzRes, -caps.OffsetY, rightStrip, caps.PhysHeight, kStripGrey);
    Fill(0, caps.VertRes, caps.HorzRes, bottomStrip, kStripGrey);
    OutlineTextArea();

    PreviewPageHook = RefusePageEnd;
    j.PageState = 2;
    // Nothing else may run while the window paints.
    j.PumpWhileBusy = false;
    j.KeyboardPolling = false;
    // The print font is made again from the scaled job before the page text is laid out.
    CreatePrintFont(j.Bold, j.Underline, j.Italic, j.FontCharset, true, true);
    ResetPageState();
    // Buffered lines are flushed only when some were emitted; pending composer text is cleared so
    // none of it reaches the real job.
    if (EmitBufferedLines()) (void)FlushComposer();
    ClearPendingComposerText();

    // Every change this paint made is put back, so the next paint and the dialog see the same job.
    PreviewPageHook = savedHook;
    j = savedJob;
    Markup = savedSwitches;
    MarkupPage = savedPage;
    Markups = savedMarkup;
}

bool RunPrintPreview(int (*dialog)()) {
    PrintJobState& j = PrintJob;
    OpenPreviewPage();
    // The page state and page hook are restored after the dialog, whatever it answers.
    const uint8_t pageState = j.PageState;
    bool (*const hook)() = PreviewPageHook;
    PreviewPageHook = RefusePageEnd;
    const int answer = dialog();
    PreviewPageHook = hook;
    j.PageState = pageState;
    // An answer of 0 returns false with the job's page state left as it was.
    if (answer == 0) return false;
    // On acceptance the page state is reset, the font is rebuilt from the edited settings and
    // numbering starts again at page 1.
    ResetPageState();
    CreatePrintFont(j.Bold, j.Underline, j.Italic, j.FontCharset, true, true);
    j.PageNumber = 1;
    return true;
}

void OpenPreviewPage() {
    const DeviceCaps caps = Device().Caps();
    Preview.HorzRes = caps.HorzRes;
    Preview.VertRes = caps.VertRes;
    Preview.PhysWidth = caps.PhysWidth;
    Preview.PhysHeight = caps.PhysHeight;
    // With a factor of 1, the fields show inches.
    Preview.UnitFactor = 1.0;
}

std::string PreviewFieldText(int32_t field) {
    const PrintJobState& j = PrintJob;
    switch (field) {
        // Margins are kept from the printable area's edge and shown from the paper's edge: left
        // 300 plus offset 60 at 600 dpi shows 0.6.
        case PreviewLeft: return Number(Inches(j.BaseLeftMargin + j.OffsetX, j.DpiX));
        case PreviewTop: return Number(Inches(j.TopMargin + j.OffsetY, j.DpiY));
        case PreviewRight: return Number(Inches(j.BaseRightMargin + j.OffsetX, j.DpiX));
        case PreviewBottom: return Number(Inches(j.PageBottom + j.OffsetY, j.DpiY));
        case PreviewGutter: return Number(Inches(j.Gutter, j.DpiX));
        case PreviewColumnOffset: return Number(Inches(j.ColumnWidth, j.DpiX));
        case PreviewColumnGutter: return Number(Inches(j.ColumnGutter, j.DpiX));
        case PreviewColumns: return std::to_string(static_cast<uint32_t>(j.LongestLine));
        case PreviewRows: return std::to_string(j.PageLines);
        case PreviewLinesPerPage: return std::to_string(j.MaxLinesPerPage);
        case PreviewLinesPerInch:
            // Dots per inch over line height: 600/100 shows 6 lines per inch; no line height shows
            // 0.
            return j.LineHeight > 0 ? Number(j.DpiY / j.LineHeight * Preview.UnitFactor) : Number(0);
        case PreviewCharsPerInch:
            // CharWidth is in points, so 72 / 7.2 shows 10 characters per inch; a width of 0 shows
            // an empty field.
            return j.CharWidth != 0 ? Number(72 / j.CharWidth * Preview.UnitFactor) : std::string();
        default: return {};
    }
}

void ApplyPreviewEdit(int32_t field, std::string_view text) {
    PrintJobState& j = PrintJob;
    // At most 100 characters are parsed; strtod stops at the first character that is not part of a
    // number, and text with no number reads as 0.
    const std::string copy(text.substr(0, 100));
    const double v = std::strtod(copy.c_str(), nullptr);
    // "nan" and "inf" are numbers to strtod but no length on a page.
    if (!std::isfinite(v)) return;
    const double factor = Preview.UnitFactor > 0 ? Preview.UnitFactor : 1.0;
    const int32_t horz = std::max(Preview.HorzRes, 1);
    const int32_t vert = std::max(Preview.VertRes, 1);
    const int32_t dpiX = std::max(j.DpiX, 1);
    const int32_t dpiY = std::max(j.DpiY, 1);
    // Whatever is typed ("-1e300"), a length is held to the paper before any sum is made of it.
    const int32_t px = std::clamp(Round32(v * j.DpiX / factor), 0,
                                  std::max(Preview.PhysWidth, horz + std::max(j.OffsetX, 0)));
    const int32_t py = std::clamp(Round32(v * j.DpiY / factor), 0,
                                  std::max(Preview.PhysHeight, vert + std::max(j.OffsetY, 0)));
    // The text keeps room on the sheet whatever edge is typed: with the left edge at the right
    // one, or the top at the bottom, every character would print off the paper, each on a
    // sheet of its own.
    const auto holdToSheet = [&] { HoldMarginsToSheet(horz, vert); };
    switch (field) {
        case PreviewLeft:
            // The typed edge is measured from the paper, so the offset is taken off before the
            // margin is held to the printable width.
            j.BaseLeftMargin = std::clamp(px - j.OffsetX, 0, horz);
            holdToSheet();
            FitCharWidth();
            break;
        case PreviewRight:
            j.BaseRightMargin = std::clamp(px - j.OffsetX, 0, horz);
            holdToSheet();
            FitCharWidth();
            break;
        case PreviewTop:
            j.TopMargin = std::clamp(py - j.OffsetY, 0, vert);
            holdToSheet();
            FitFontSize();
            break;
        case PreviewBottom:
            j.PageBottom = std::clamp(py - j.OffsetY, 0, vert);
            holdToSheet();
            FitFontSize();
            break;
        case PreviewLinesPerPage:
            // A count of zero or less is ignored and leaves the job unchanged.
            if (v <= 0) return;
            j.MaxLinesPerPage = std::clamp(Round32(v), 1, vert);
            FitFontSize();
            break;
        case PreviewGutter:
            j.Gutter = px;
            holdToSheet();
            break;
        // Column width and column gutter are taken as typed, held to the paper only.
        case PreviewColumnOffset: j.ColumnWidth = px; break;
        case PreviewColumnGutter: j.ColumnGutter = px; break;
        case PreviewLinesPerInch: {
            if (v <= 0) return;
            // From one device line to the whole printable height.
            j.FontSize = std::clamp(72 / (v * factor), 72.0 / dpiY, 72.0 * vert / dpiY);
            j.LineHeight = j.DpiY * j.FontSize / 72;
            const int32_t n = LinesPerPage();
            if (n >= 1) {
                // If the lines no longer fit at the new height, the page bottom moves down, but
                // never past the printable height.
                const int32_t needed = Round32(j.TopMargin + n * j.LineHeight);
                if (needed > j.PageBottom) j.PageBottom = std::min(needed, Preview.VertRes);
            }
            break;
        }
        case PreviewCharsPerInch:
            if (v <= 0) return;
            // 10 characters per inch gives a 7.2-point pitch, held between one device dot and the
            // whole printable width.
            j.CharWidth = std::clamp(72 / (v * factor), 72.0 / dpiX, 72.0 * horz / dpiX);
            j.AverageCharWidth = j.CharWidth / 72 * j.DpiX;
            if (j.LongestLine >= 1) {
                const int32_t needed =
                    Round32(j.BaseLeftMargin + j.LongestLine * j.AverageCharWidth);
                if (needed > j.BaseRightMargin) j.BaseRightMargin = std::min(needed, Preview.HorzRes);
            }
            break;
        default: return;
    }
    // Each accepted edit re-derives the current margins; after a gutter edit the pitch is fitted
    // again as well.
    FollowMargins();
    if (field == PreviewGutter) FitCharWidth();
}

double PreviewScale(int32_t clientWidth, int32_t clientHeight) {
    const PrintJobState& j = PrintJob;
    if (clientWidth <= 0 || clientHeight <= 0 || Preview.PhysWidth <= 0 || Preview.PhysHeight <= 0 ||
        j.DpiX <= 0 || j.DpiY <= 0)
        return 0;
    // The smaller of the two pixels-per-inch ratios, so the whole sheet fits: a client of 800x1000
    // and 8.5x11-inch paper give 94.1 and 90.9, so 90.9.
    return std::min(clientWidth / (static_cast<double>(Preview.PhysWidth) / j.DpiX),
                    clientHeight / (static_cast<double>(Preview.PhysHeight) / j.DpiY));
}

}  // namespace printing
