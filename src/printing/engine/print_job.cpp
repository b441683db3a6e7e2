/*
 * Opens, pages and closes the print engine's one job, whose state lives in the shared PrintJob. A
 * job runs in spooler mode, raw mode (a file or port) or GDI-like mode, which draws through a
 * device context and has passthrough as a variant. PageState orders the calls: 0 with no job, 1
 * with the job open between pages, 2 with a page begun; EnsurePrintJob and EnsurePrintPage step
 * forward, EndPrintPage goes back to 1 and CancelPrintJob back to 0. A GDI-like page asks the
 * device for a sheet only when something is drawn, so a blank page or document ejects nothing.
 * ClosePrintJob first releases text the wizard holds, then ends page and document, and always
 * finishes in CancelPrintJob.
 */
#include "printing/engine/print_engine_units.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "commands/settings_record.h"
#include "console/file_names.h"
#include "console/system_services.h"
#include "console/tick_clock.h"
#include "printing/engine/print_host.h"
#include "printing/engine/print_messages.h"

namespace printing {

// The single job state every function here reads and changes; ResetPrintJob returns it to its
// defaults.
PrintJobState PrintJob;

// The default preview hook lets EndPrintPage go on; a hook that returns false makes EndPrintPage
// return false before the page is ended.
bool NoPreviewHook() {
    return true;
}
bool (*PreviewPageHook)() = NoPreviewHook;

void ResetPrintJob() {
    PrintJob = PrintJobState{};
    PreviewPageHook = NoPreviewHook;
}

namespace {

using commands::Settings;

// Passthrough draws through the same device context as GDI, so both take the GDI paths.
bool GdiLike() {
    return PrintJob.PrintMode == ModeGdi || PrintJob.PrintMode == ModePassthrough;
}

// While the wizard holds the job, its mode overrides the print level setting.
uint8_t ModeForJob() {
    return PrintJob.WizardState != 0 ? PrintJob.WizardMode : Settings.PrintLevel;
}

// Takes the printer name as the field between the first and second comma. That is either the
// chosen printer's names string, or the configured name with a comma put in front so the same
// parse reads all of it. For example "a,Office,b" gives "Office".
bool OpenSpoolerJob() {
    PrintJobState& j = PrintJob;
    std::string text;
    if (Settings.SpoolerPrinter.Empty()) {
        if (!SelectPrinter()) return false;
        KeepPrinterNames(j.Selection.Names);
        text = j.Selection.Names;
    } else {
        text = "," + console::SettingsFieldName(Settings.SpoolerPrinter.View());
    }
    const size_t comma = text.find(',');
    // Set before any step can fail, so each false return below reports an open error.
    j.LastPrintError = kPrintErrorOpen;
    if (comma == std::string::npos) return false;
    const size_t end = text.find(',', comma + 1);
    const std::string name =
        text.substr(comma + 1, end == std::string::npos ? std::string::npos : end - comma - 1);
    uint32_t error = 0;
    if (!Device().SpoolOpen(name, error)) return false;
    j.SpoolerOpen = true;
    // A document that will not start closes the spooler handle again, so no printer is left open.
    if (!Device().SpoolStartDoc(kDocumentName)) {
        Device().SpoolClose();
        j.SpoolerOpen = false;
        DebugLine("OpenPrinter failed on " + name);
        return false;
    }
    j.DocOpen = true;
    // 1: the job is open and no page is begun yet.
    j.PageState = 1;
    DebugLine("Printer opened in spooler mode: " + name);
    return true;
}

// A size or width in points kept to what a page can hold: a settings file or a command may
// give any number, and the positions computed from it must stay countable.
constexpr double kMostFontPoints = 1440;  // twenty inches

// The bit of the right-to-left options that has the window reorder Hebrew and Arabic.
constexpr uint32_t kBidiReorder = 0x2;

// Zero, negative and NaN sizes become 0, since NaN fails the comparison; 2000 points becomes 1440.
double PageFontPoints(double points) {
    if (!(points > 0)) return 0;
    return std::min(points, kMostFontPoints);
}

bool OpenRawJob() {
    PrintJobState& j = PrintJob;
    j.LastPrintError = kPrintErrorOpen;
    std::string name;
    // Spooler mode reaches here only when printing to file, and it turns into a raw job on a file
    // named by the settings or else by the save dialog.
    if (j.PrintMode == ModeSpooler) {
        j.PrintMode = ModeRaw;
        name = Settings.PrintFileName.Str();
        if (name.empty())
            name = PrintHostPort.AskPrintFileName(PrintMessage(kMsgPrintToFile),
                                                  PrintMessage(kMsgPrinterFiles));
    } else {
        // A device that cannot be opened refuses the job: writing to it would
        // only report a busy printer for ever.
        if (!OpenRawPrinter(j.Raw)) return false;
        j.PageState = 1;
        return true;
    }
    // An empty name, as from a cancelled dialog, refuses the job.
    if (name.empty()) return false;
    if (!rawprint_open(name, j.Raw)) return false;
    RawPrintSerialSetup(j.Raw, name);
    j.PageState = 1;
    return true;
}

bool OpenGdiJob() {
    PrintJobState& j = PrintJob;
    DebugLine(Settings.PrinterDevice.Empty()
                  ? "Opening default printer"
                  : "Opening printer: " + console::ShownName(KeptPrinterNames()));
    j.HasDC = CreatePrinterDC();
    // Only a paper size code of 256, in a devmode long enough to hold it, has its length checked.
    if (j.HasDC && j.Selection.DevMode.size() >= devmode::FixedPart &&
        devmode::Get16(j.Selection.DevMode, devmode::PaperSize) == 256) {
        const DeviceCaps caps = Device().Caps();
        const uint16_t length = devmode::Get16(j.Selection.DevMode, devmode::PaperLength);
        // Dividing by 254 reads the length as tenths of a millimetre. When the printable height
        // comes out one row short of it, the context is made again with the length a tenth longer.
        // At 600 dpi a length of 2794 gives 6600 dots, so a VertRes of 6599 makes it 2795.
        if (std::lround(caps.DpiY * length / 254.0) == caps.VertRes + 1) {
            Device().DeleteDC();
            devmode::Set16(j.Selection.DevMode, devmode::PaperLength, length + 1);
            j.HasDC = Device().CreateDC(j.Selection);
        }
    }
    // On failure the error is shown, the chosen printer and stored devmode are dropped, and the
    // default printer is tried once; failing again returns false with kPrintErrorNoDC still set.
    if (!j.HasDC) {
        j.LastPrintError = kPrintErrorNoDC;
        PrinterErrorBox(j.LastPrintError);
        DebugLine("Failed to open printer; reverting to default print setup");
        j.Selected = false;
        j.Selection = {};
        Settings.PrinterDevMode[0] = 0;
        Settings.PrinterIsDefault = 1;
        j.HasDC = CreatePrinterDC();
        if (!j.HasDC) return false;
        j.LastPrintError = 0;
    }
    // Passthrough needs a device that takes raw escapes; without one the context is released and
    // the job refused.
    if (j.PrintMode == ModePassthrough && !Device().HasPassthrough()) {
        j.LastPrintError = kPrintErrorNoPassthrough;
        Device().DeleteDC();
        j.HasDC = false;
        return false;
    }
    const DeviceCaps caps = Device().Caps();
    j.DpiX = caps.DpiX;
    j.DpiY = caps.DpiY;
    std::string output;
    // Printing to file with no file name gives the output name "FILE:".
    if (Settings.PrintToFile)
        output = Settings.PrintFileName.Empty()
                     ? "FILE:"
                     : console::Utf8FromSystem(Settings.PrintFileName.View());
    j.PclMacroPageCount = 0;
    j.PageNumber = 1;
    uint32_t error = 0;
    if (!Device().StartDoc(kDocumentName, output, error)) {
        j.LastPrintError = error;
        Device().DeleteDC();
        j.HasDC = false;
        return false;
    }
    j.DocOpen = true;
    j.PageState = 1;
    // A long job can be stopped from the keyboard while its pages are composed.
    j.KeyboardPolling = true;
    j.OffsetX = caps.OffsetX;
    j.OffsetY = caps.OffsetY;
    // The line height is in device dots, points times dpi over 72: 10 points at 600 dpi gives
    // about 83.3 dots.
    j.FontSize = PageFontPoints(Settings.PrintFontSize.ToDouble());
    j.FontSizeIsCellHeight = false;
    j.LineHeight = j.DpiY * j.FontSize / 72;
    j.CharWidth = PageFontPoints(Settings.PrintFontWidth.ToDouble());
    // Margins from settings are in points, turned into dots and measured from the printable area's
    // corner, never below 0. For example, 36 points at 600 dpi is 300 dots, and an offset of 100
    // leaves 200.
    j.LeftMargin = std::max<int32_t>(
        0, static_cast<int32_t>(
               std::lround(Settings.PrintReal186.ToDouble() * j.DpiX / 72 - j.OffsetX)));
    j.TopMargin = std::max<int32_t>(
        0, static_cast<int32_t>(
               std::lround(Settings.PrintReal192.ToDouble() * j.DpiY / 72 - j.OffsetY)));
    j.BaseLeftMargin = j.LeftMargin;
    j.ColumnWidth = j.ColumnGutter = 0;
    // Right margin and page bottom start at the edges of the printable area.
    j.RightMargin = j.BaseRightMargin = caps.HorzRes;
    j.PageBottom = caps.VertRes;
    j.PageWidth = caps.HorzRes;
    j.PageHeight = caps.VertRes;
    j.FontCharset = Settings.PrintFontCharset;
    j.FontFace = Settings.PrintFontName.Str();
    FreePrinterFontList();
    console::ParseFontList(j.PrinterFontList, Settings.PrintFontFallbackList.Str());
    j.PrintRightToLeft = Settings.PrintOption6861 != 0;
    // The page places right-to-left scripts when the window reorders them.
    j.BidiPlacement = (Settings.BidiOptions.Get() & kBidiReorder) != 0;
    j.TextColor = 0;
    j.BackColor = 0xFFFFFF;
    j.Rotation = 0;
    j.Bold = Settings.PrintFontBold != 0;
    j.Underline = j.Italic = false;
    j.PagePicture.clear();
    j.PageMetafile.clear();
    j.Gutter = 0;
    // -1 sets no line limit, since PrintNewLine checks the limit only from 1 up.
    j.MaxLinesPerPage = -1;
    // Starts the first line at the top margin.
    ResetPageState();
    return true;
}

}  // namespace

bool OpenPrintJob() {
    PrintJobState& j = PrintJob;
    j.PrintMode = ModeForJob();
    // Mode numbers above raw are printed as GDI.
    if (j.PrintMode > ModeRaw) j.PrintMode = ModeGdi;
    // A spooler job to file goes through OpenRawJob, which makes it a raw file job.
    if (j.PrintMode == ModeSpooler && !Settings.PrintToFile) return OpenSpoolerJob();
    if (j.PrintMode == ModeRaw || j.PrintMode == ModeSpooler) return OpenRawJob();
    return OpenGdiJob();
}

// Returns true without asking when a job is already open, the wizard holds one, or the job would
// name its own destination. Only otherwise is the user asked to pick a printer.
bool PrinterWithinReach() {
    const PrintJobState& j = PrintJob;
    if (j.PageState != 0 || j.WizardState != 0) return true;
    uint8_t mode = ModeForJob();
    if (mode > ModeRaw) mode = ModeGdi;
    // A file, a named spooler printer or a port of its own is opened by the job itself.
    if (mode == ModeSpooler && (Settings.PrintToFile || !Settings.SpoolerPrinter.Empty()))
        return true;
    if (mode == ModeRaw && !Settings.RawPortName.Empty()) return true;
    return SelectPrinter();
}

// Opens the job only from state 0 and shows any failure in a box; an opened job arms the idle
// deadline.
bool EnsurePrintJob() {
    if (PrintJob.PageState == 0) {
        if (!OpenPrintJob()) {
            PrinterErrorBox(PrintJob.LastPrintError);
            return false;
        }
        ArmPrinterIdleDeadline();
    }
    return true;
}

// State 1 begins a page; state 2 leaves it as it is.
bool EnsurePrintPage() {
    if (!EnsurePrintJob()) return false;
    if (PrintJob.PageState == 1 && !StartPrintPage()) {
        PrinterErrorBox(PrintJob.LastPrintError);
        return false;
    }
    return true;
}

// Moves state 1 to 2. Spooler mode asks the device for the page, while a raw job only changes
// state. A GDI-like job takes the print font again and reads the page's size and offsets anew from
// the device.
bool StartPrintPage() {
    PrintJobState& j = PrintJob;
    // The device's own page starts with the first drawing on it (StartDevicePage).
    if ((j.PrintMode == ModeSpooler && !Device().SpoolStartPage()) || (GdiLike() && !j.HasDC)) {
        j.LastPrintError = kPrintErrorOpen;
        return false;
    }
    j.PageState = 2;
    j.BrokeByLength = false;
    j.DevicePage = false;
    if (GdiLike()) {
        CreatePrintFont(j.Bold, j.Underline, j.Italic, j.FontCharset, false, false);
        const DeviceCaps caps = Device().Caps();
        j.PageWidth = caps.HorzRes;
        j.PageHeight = caps.VertRes;
        j.OffsetX = caps.OffsetX;
        j.OffsetY = caps.OffsetY;
        // What the job draws on every page makes every page a sheet.
        if (JobHasPageOverlay() && !StartDevicePage()) return false;
    }
    return true;
}

// Asks the device for the sheet of the page begun in state 2, once per page and only for GDI-like
// jobs; every other case returns true with nothing done. A device error of 0 is reported as an
// open error. The page picture is drawn first, so the text lies over it.
bool StartDevicePage() {
    PrintJobState& j = PrintJob;
    if (j.PageState != 2 || j.DevicePage || !GdiLike()) return true;
    uint32_t error = 0;
    if (!j.HasDC || !Device().StartPage(error)) {
        j.LastPrintError = error ? error : kPrintErrorOpen;
        PrinterErrorBox(j.LastPrintError);
        return false;
    }
    j.DevicePage = j.DocumentHasSheet = true;
    DrawPagePicture(Device().Caps());
    return true;
}

namespace {
// Without marks it only reports whether the page already has its sheet or needs none, starting
// nothing; with marks it starts the sheet.
bool PageForMarks(bool marks) {
    const PrintJobState& j = PrintJob;
    if (!marks) return j.PageState != 2 || j.DevicePage || !GdiLike();
    return StartDevicePage();
}
}  // namespace

// Drawing code asks through this pointer, which starts at PageForMarks.
bool (*PageForDrawing)(bool marks) = PageForMarks;

namespace {
// Calls one of the PCL macros numbered from 4001, taken in turn by page number: with 3 macro
// pages, page 5 calls 4001 + 4 % 3 = 4002. A count below 1 sends nothing.
void SendPclMacroCall() {
    const PrintJobState& j = PrintJob;
    if (j.PclMacroPageCount < 1) return;
    const int32_t macro = 4001 + (j.PageNumber - 1) % j.PclMacroPageCount;
    (void)Device().Passthrough("\x1b&f" + std::to_string(macro) + "y4X");
}
}  // namespace

bool EndPrintPage() {
    PrintJobState& j = PrintJob;
    // A GDI job with an overlay gets its sheet even when nothing was drawn, since every page
    // carries the overlay.
    if (j.PrintMode == ModeGdi && JobHasPageOverlay() && !(EnsurePrintPage() && StartDevicePage()))
        return false;
    if (j.PageState == 2) {
        if (j.PrintMode == ModeSpooler)
            (void)Device().SpoolEndPage();
        else if (GdiLike() && j.DevicePage)
            SendPclMacroCall();
    }
    // The preview hook sees the page before it is ended; refusing leaves state and page number as
    // they are.
    if (!PreviewPageHook()) return false;
    // A page nothing was drawn on is no sheet: the next page takes its place.
    if (j.PageState == 2 && j.PrintMode != ModeRaw && (!GdiLike() || j.DevicePage)) {
        if (GdiLike() && j.HasDC) (void)Device().EndPage();
        // Raw pages are not counted either.
        ++j.PageNumber;
    }
    if (j.PageState == 2) j.PageState = 1;
    j.DevicePage = false;
    j.ScreenPage = false;
    // PageNumber is now the next page's, so the gutter is set for that page. With base margins 200
    // and 4800 and a gutter of 100, page 3 spans 300 to 4800 and page 4 spans 200 to 4700.
    if (j.PageNumber % 2 == 0) {
        j.LeftMargin = j.BaseLeftMargin;
        j.RightMargin = j.BaseRightMargin - j.Gutter;
    } else {
        j.LeftMargin = j.BaseLeftMargin + j.Gutter;
        j.RightMargin = j.BaseRightMargin;
    }
    // With columns, the next page starts in its first column, whose right margin ends ColumnGutter
    // short of one column's width.
    if (j.ColumnWidth > 0) j.RightMargin = j.LeftMargin + j.ColumnWidth - j.ColumnGutter;
    // A spooler job keeps its print position across pages; the others go back to the top of the
    // page.
    if (j.PrintMode != ModeSpooler) ResetPageState();
    return true;
}

// Each axis is clamped only when its size is positive. Each std::clamp has its low bound at or
// below its high one, because least is at most a quarter of the size. With width 4800, least is
// 1200: the left margin stays within 0 to 3600 and the right margin at least 1200 dots beyond it.
void HoldMarginsToSheet(int32_t width, int32_t height) {
    PrintJobState& j = PrintJob;
    // The lines keep at least a quarter of the area each way: a character placed in less would
    // run off the sheet.
    if (width > 0) {
        const int32_t least = std::max(1, width / 4);
        j.BaseLeftMargin = std::clamp(j.BaseLeftMargin, 0, width - least);
        j.BaseRightMargin = std::clamp(j.BaseRightMargin, j.BaseLeftMargin + least, width);
        // The gutter may take at most half the space left above the least line width.
        j.Gutter = std::clamp(j.Gutter, 0, (j.BaseRightMargin - j.BaseLeftMargin - least) / 2);
        j.LeftMargin = std::clamp(j.LeftMargin, 0, width - least);
        j.RightMargin = std::clamp(j.RightMargin, j.LeftMargin + least, width);
    }
    if (height > 0) {
        const int32_t least = std::max(1, height / 4);
        j.TopMargin = std::clamp(j.TopMargin, 0, height - least);
        j.PageBottom = std::clamp(j.PageBottom, j.TopMargin + least, height);
    }
}

void ResetPageState() {
    PrintJob.PrintY = PrintJob.TopMargin;
    // No line bottom is recorded yet for the new line.
    PrintJob.LineBottom = PrintJobState::kNoLineBottom;
    PrintJob.PrintLine = 1;
    ResetPrintColumn();
}

// A right-to-left line starts at the right margin.
void ResetPrintColumn() {
    PrintJob.PrintX = PrintJob.PrintRightToLeft ? PrintJob.RightMargin : PrintJob.LeftMargin;
    PrintJob.PrintColumn = 1;
}

bool PrintNewLine() {
    PrintJobState& j = PrintJob;
    // The next line starts one line height down, or lower when something on this line reached
    // further down.
    j.PrintY = std::max(j.PrintY + j.LineHeight, j.LineBottom);
    j.LineBottom = PrintJobState::kNoLineBottom;
    ++j.PrintLine;
    bool result = true;
    if (std::lround(j.PrintY + j.Metrics.Height) > LineFoot() ||
        (j.MaxLinesPerPage >= 1 && j.MaxLinesPerPage < j.PrintLine))
        result = NextColumnOrPage();
    // In wizard printing each new line also goes back to the first column.
    if (Settings.PrintWizard) ResetPrintColumn();
    return result;
}

bool NextColumnOrPage() {
    PrintJobState& j = PrintJob;
    // Another column is taken only while a whole column plus a tenth of an inch fits before the
    // base right margin. At 600 dpi, with columns of 1500, a left margin of 200 and a base right
    // margin of 4800, 4800 >= 1760, so the next column starts at 1700.
    if (j.ColumnWidth >= 1 && j.BaseRightMargin >= j.LeftMargin + j.ColumnWidth + j.DpiX * 0.1) {
        j.LeftMargin += j.ColumnWidth;
        j.RightMargin = std::min(j.LeftMargin + j.ColumnWidth - j.ColumnGutter, j.BaseRightMargin);
        ResetPageState();
        return true;
    }
    // Otherwise the next page starts in its first column, and BrokeByLength records whether the
    // page ended.
    j.LeftMargin = j.BaseLeftMargin;
    const bool ended = EndPrintPage();
    j.BrokeByLength = ended;
    return ended;
}

void BackspacePrintPosition() {
    PrintJobState& j = PrintJob;
    // The last printed character is measured by its low byte, at the column before the current
    // one, and the position moves back by that width.
    const std::string one(1, static_cast<char>(j.LastPrintedChar & 0xFF));
    const int32_t width = PrintTextWidth(one, true, std::max(1, j.PrintColumn - 1));
    // One column back: towards the right margin on a right-to-left line.
    if (width > 0) j.PrintX += j.PrintRightToLeft ? width : -width;
    if (j.PrintColumn > 1) --j.PrintColumn;
}

// Prints one character from a run of pairs joined by backspaces, starting at i. Underscores
// underline, a second underscore or the same character again makes it bold, and a differing
// character ends the run. A, backspace, A, backspace, underscore prints a bold underlined A and
// returns 4, the index of the last character taken, so the caller's step moves past it.
size_t PrintOverstrikeChar(std::string_view text, size_t i) {
    PrintJobState& j = PrintJob;
    char ch = ' ';
    bool bold = false, underline = false;
    const size_t start = i;
    do {
        const char c = text[i];
        if (c == '_') {
            if (underline) bold = true;
            underline = true;
        } else if (ch == ' ') {
            ch = c;
        } else if (c != ch) {
            break;
        } else {
            bold = true;
        }
        i += 2;
    } while (i < text.size() && text[i - 1] == '\b');
    // A run of underscores only prints an underscore.
    if (ch == ' ' && underline) ch = '_';
    // The overstrike's bold and underline add to the job's own, and the job's font is put back
    // after the character.
    CreatePrintFont(bold || j.Bold, underline || j.Underline, j.Italic, j.FontCharset, false,
                    false);
    // The byte is read in the print font's code page, as the text around it is.
    const std::u16string wide = ByteToWide(static_cast<uint8_t>(ch));
    // A right-to-left line puts the character left of the position and moves on to the left.
    const int32_t width = std::max(0, PrintTextWidth(std::string(1, ch), true, j.PrintColumn));
    const TextOrigin at = TurnedTextOrigin(j.PrintRightToLeft ? j.PrintX - width : j.PrintX,
                                           static_cast<int32_t>(std::lround(j.PrintY)), width);
    (void)Device().DrawText(at.X, at.Y, wide, {});
    // Recorded for BackspacePrintPosition.
    j.LastPrintedChar = wide.empty() ? u' ' : wide[0];
    j.PrintX += j.PrintRightToLeft ? -width : width;
    ++j.PrintColumn;
    CreatePrintFont(j.Bold, j.Underline, j.Italic, j.FontCharset, false, false);
    return std::max(i, start + 2) - 2;
}

void ClosePrintJob(bool forgetPrinter, bool eject) {
    PrintJobState& j = PrintJob;
    // With no device context and the wizard on but not yet holding the job, an eject first sends a
    // form feed.
    if (eject && !j.HasDC && j.WizardState == 0 && Settings.PrintWizard)
        (void)PrintString("\f", 4, 0, true);
    // Text the wizard refuses skips every ending below, and CancelPrintJob then aborts whatever is
    // open and logs the cancel.
    const bool refused = !PrintHeldText();
    if (!refused) {
        if (eject && (!j.HasDC || j.PrintMode == ModeSpooler || j.PrintMode == ModeRaw) &&
            j.PageState != 0)
            (void)PrintString("\f", 4, 0, false);
        // Composed text is flushed before the page ends, so it lands on that page.
        if (GdiLike() && j.HasDC) (void)FlushComposer();
        if (j.PageState == 2) {
            if (j.PrintMode == ModeSpooler) {
                (void)Device().SpoolEndPage();
            } else if (GdiLike() && j.HasDC && j.DevicePage) {
                SendPclMacroCall();
                (void)Device().EndPage();
            }
        }
        if (j.PageState != 0) {
            if (j.PrintMode == ModeSpooler) {
                if (j.DocOpen) (void)Device().SpoolEndDoc();
                j.DocOpen = false;
                if (j.SpoolerOpen) Device().SpoolClose();
                j.SpoolerOpen = false;
                DebugLine("Closed spooler print job");
            } else if (j.PrintMode == ModeRaw) {
                (void)RawPrintClose(j.Raw);
                DebugLine("Closed raw print job");
            } else if (j.HasDC && j.DocOpen && j.DocumentHasSheet) {
                // A document without a sheet is dropped below, so that the printer ejects none.
                (void)Device().EndDoc();
                j.DocOpen = false;
                DebugLine("Closed print job");
            }
        }
    }
    // Always run: it releases what the endings above left open, such as a document with no sheet,
    // which is aborted rather than ended.
    CancelPrintJob(refused);
    ClearPendingComposerText();
    if (forgetPrinter) {
        j.Selected = false;
        j.Selection = {};
    }
}

// Only wizard states do anything here. In state 1 the buffered job is analysed, offered to the
// preview when set for a GDI job, then printed in state 2, and any refusal frees the buffer and
// returns false. State 2 flushes the composer and frees the buffer.
bool PrintHeldText() {
    PrintJobState& j = PrintJob;
    if (j.WizardState == 1) {
        bool refused = !AnalyzePrintJob() || (Settings.PrintPreview && j.PrintMode == ModeGdi &&
                                              !PrintHostPort.ShowPrintPreview());
        if (!refused) {
            j.WizardState = 2;
            refused = !EmitBufferedLines();
        }
        if (refused) {
            FreeWizardBuffer();
            return false;
        }
    }
    if (j.WizardState == 2) {
        (void)FlushComposer();
        FreeWizardBuffer();
    }
    return true;
}

// Readies the page for an image: held text is printed or the job cancelled, a non-GDI job is
// closed, and a begun page is ended unless it is a screen page to be kept.
bool ClearPageForImage(bool keepScreenPage) {
    PrintJobState& j = PrintJob;
    if (!PrintHeldText()) CancelPrintJob(true);
    if (j.PageState != 0 && !GdiLike()) ClosePrintJob(false, false);
    if (GdiLike() && j.HasDC) (void)FlushComposer();
    if (j.PageState == 2 && !(keepScreenPage && j.ScreenPage)) return EndPrintPage();
    return true;
}

// Ends the job without ejecting a page.
void EndPrintJob(bool forgetPrinter) {
    ClosePrintJob(forgetPrinter, false);
}

// A document is aborted before its context or spooler handle is closed, and the raw close is
// called whatever the mode. Every flag is cleared and the state goes back to 0, so the next print
// opens a new job.
void CancelPrintJob(bool logIt) {
    PrintJobState& j = PrintJob;
    // Whatever the job still holds open is given back, so that no job is
    // left in the spooler and no port stays open.
    if (j.DocOpen && j.HasDC) Device().AbortDoc();
    if (j.DocOpen && j.SpoolerOpen) Device().SpoolAbort();
    if (j.SpoolerOpen) Device().SpoolClose();
    if (j.HasDC) Device().DeleteDC();
    (void)RawPrintClose(j.Raw);
    j.DocOpen = j.SpoolerOpen = j.HasDC = false;
    j.DevicePage = j.DocumentHasSheet = false;
    j.FontSelected = false;
    j.PageState = 0;
    j.HostText = false;
    j.ScreenPage = false;
    j.PagePicture.clear();
    j.PageMetafile.clear();
    FreePrinterFontList();
    j.PrintFontRanges.clear();
    if (j.WizardState != 0) FreeWizardBuffer();
    if (logIt) DebugLine("Canceled print job");
}

// Each argument is a size when it starts with a digit, else a font face. A size is one or two
// numbers joined by X in either case: "12x7" sets size 12 and width 7, while "10" sets size 10 and
// width 0. A third number, an empty part as in "12x", or stray characters make the function return
// at once. Any change the first argument made then stands, but no font is made.
void SetPrintFont(std::string_view first, std::string_view second) {
    for (std::string_view arg : {first, second}) {
        if (arg.empty()) continue;
        if (arg[0] >= '0' && arg[0] <= '9') {
            std::string upper(arg);
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<uint8_t>(c)));
            double numbers[2] = {0, 0};
            int count = 0;
            bool bad = false;
            size_t at = 0;
            while (at <= upper.size()) {
                const size_t x = upper.find('X', at);
                const std::string part =
                    upper.substr(at, x == std::string::npos ? std::string::npos : x - at);
                char* end = nullptr;
                const double value = std::strtod(part.c_str(), &end);
                if (part.empty() || end == part.c_str() || *end != '\0' || count == 2) {
                    bad = true;
                    break;
                }
                numbers[count++] = value;
                if (x == std::string::npos) break;
                at = x + 1;
            }
            if (bad) return;
            Settings.PrintFontSize = commands::Real48::From(PageFontPoints(numbers[0]));
            Settings.PrintFontWidth = commands::Real48::From(PageFontPoints(numbers[1]));
            commands::TakeAsUsers(Settings.PrintFontSize);
            commands::TakeAsUsers(Settings.PrintFontWidth);
        } else {
            // A face name is cut to 80 bytes, and setting it also sets charset 1, which
            // CharsetCodePage maps to 0.
            AssignZeroFilled(Settings.PrintFontName, arg.substr(0, 80));
            Settings.PrintFontCharset = 1;
            commands::TakeAsUsers(Settings.PrintFontName);
            commands::TakeAsUsers(Settings.PrintFontCharset);
        }
    }
    CreatePrintFont(PrintJob.Bold, PrintJob.Underline, PrintJob.Italic, PrintJob.FontCharset, true,
                    true);
}

// Turns a font charset number into its code page; any number not listed gives 0.
uint32_t CharsetCodePage(uint8_t charset) {
    switch (charset) {
        case 0:
            return 1252;
        case 2:
            return 42;  // the symbol fonts' own code page
        case 128:
            return 932;
        case 129:
            return 949;
        case 130:
            return 1361;
        case 134:
            return 936;
        case 136:
            return 950;
        case 161:
            return 1253;
        case 162:
            return 1254;
        case 163:
            return 1258;
        case 177:
            return 1255;
        case 178:
            return 1256;
        case 186:
            return 1257;
        case 204:
            return 1251;
        case 222:
            return 874;
        case 238:
            return 1250;
        default:
            return 0;
    }
}

}  // namespace printing
