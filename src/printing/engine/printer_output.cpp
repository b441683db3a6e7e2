/*
 * Sends printed text either to a plain output file or, for the printer name WPRN, to the print
 * engine, and closes the printer file after an idle time. OpenPrinterTextFile truncates a path the
 * first time in a run and appends on every later open, so the idle flush in PrinterIdleCheck can
 * close and reopen the file without losing text. PrintString takes at most 255 bytes, hands them
 * to the wizard when it is on, and otherwise opens the job on first use and writes through the
 * job's print mode.
 */
#include "printing/engine/print_engine_units.h"

#include <algorithm>

#include "commands/settings_record.h"
#include "console/code_pages.h"
#include "console/tick_clock.h"
#include "printing/engine/print_host.h"
#include "printing/engine/print_messages.h"

namespace printing {

PrinterOutputState PrinterOutput;

namespace {
using commands::Settings;

bool IsWindowsPrinter(std::string_view name) {
    return name == "WPRN";
}

bool WriteFile(OutputFile& file, std::string_view text) {
    // Each write is flushed at once; a missing stream, a short write or a failed flush gives
    // false.
    if (!file.Stream) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file.Stream) == text.size();
    return std::fflush(file.Stream) == 0 && written;
}

}  // namespace

void ResetPrinterOutput() {
    ClosePrinterTextFile();
    PrinterOutput = PrinterOutputState{};
}

bool IsDeviceName(std::string_view) {
    return false;
}

bool OpenPrinterTextFile(std::string_view name) {
    ClosePrinterTextFile();
    OutputFile& file = PrinterOutput.PrinterFile;
    file.Name.assign(name);
    PrinterOutput.OpenedFor = Settings.PrinterName.Str();
    // The name and the printer it was opened for are recorded even for an empty name, which then
    // fails.
    if (name.empty()) return false;
    // The first open of a run starts the file afresh; the flushes after it append.
    std::vector<std::string>& opened = PrinterOutput.OpenedPaths;
    // OpenedPaths lists each path opened successfully since ResetPrinterOutput last cleared the
    // state.
    const bool again = std::find(opened.begin(), opened.end(), file.Name) != opened.end();
    file.Stream = std::fopen(file.Name.c_str(), again ? "ab" : "wb");
    if (file.Stream != nullptr && !again) opened.push_back(file.Name);
    return file.Stream != nullptr;
}

void ClosePrinterTextFile() {
    OutputFile& file = PrinterOutput.PrinterFile;
    if (file.Stream) std::fclose(file.Stream);
    file.Stream = nullptr;
}

void OpenPrinterOutput() {
    const std::string name = Settings.PrinterName.Str();
    // While the printer name is unchanged, the file last opened for it is reused, so a reopen
    // appends to the same path.
    const std::string& path =
        PrinterOutput.OpenedFor == name && !PrinterOutput.PrinterFile.Name.empty()
            ? PrinterOutput.PrinterFile.Name
            : name;
    if (IsWindowsPrinter(name)) {
        // For WPRN there is no file: the engine's job is ended instead.
        EndPrintJob(true);
    } else if (!OpenPrinterTextFile(std::string(path))) {
        PrintHostPort.ShowStatusMessage(PrintMessage(kMsgCantOpenPrinter) + name);
    }
    PrinterOutput.IdleArmed = false;
    PrinterOutput.IdleDeadline = 0;
}

void ArmPrinterIdleDeadline() {
    const int16_t seconds = Settings.FlushTimer.GetSigned();
    if (seconds <= 0) return;
    // Seconds become ticks at 18 a second: 5 seconds arm a deadline 90 ticks ahead; zero or
    // negative leaves the deadline as it was.
    PrinterOutput.IdleDeadline = console::DeadlineAfterTicks(int64_t{seconds} * 18);
    PrinterOutput.IdleArmed = true;
}

void PrinterIdleCheck() {
    if (!PrinterOutput.IdleArmed || !console::DeadlinePassed(PrinterOutput.IdleDeadline)) return;
    // While the host captures to the printer, the deadline stays armed and is checked again later.
    if (PrintHostPort.CaptureToPrinter()) return;
    OpenPrinterOutput();
}

bool WriteOutputLine(OutputFile& file, std::string_view text, uint8_t encoding,
                     uint8_t nationalSet) {
    const bool isPrinterFile = &file == &PrinterOutput.PrinterFile;
    const bool toEngine =
        isPrinterFile ? IsWindowsPrinter(Settings.PrinterName.Str()) : IsWindowsPrinter(file.Name);
    if (toEngine) {
        while (!text.empty()) {
            // Pieces of at most 255 bytes match what PrintString takes in one call.
            const std::string_view piece = text.substr(0, 255);
            if (!PrintString(piece, encoding, nationalSet, true)) return false;
            text.remove_prefix(piece.size());
        }
        return true;
    }
    std::string converted;
    // File text is converted to the output file's character set unless it is marked unchanged or
    // already in that set.
    if (encoding != kTextUnchanged && encoding != Settings.OutputFileCharset) {
        converted = PrintHostPort.ConvertTextEncoding(text, encoding, Settings.OutputFileCharset);
        text = converted;
    }
    bool result = true;
    while (!WriteFile(file, text)) {
        const char choice = PrintHostPort.OutputErrorChoice(PrintMessage(kMsgOutputError));
        if (choice == 'A') {
            result = false;
            break;
        }
        if (choice == 'I') break;
    }
    if (isPrinterFile) ArmPrinterIdleDeadline();
    return result;
}

bool PrintString(std::string_view input, uint8_t encoding, uint8_t nationalSet, bool allowWizard) {
    // Input past 255 bytes is cut off.
    std::string text(input.substr(0, 255));
    ArmPrinterIdleDeadline();
    PrintJobState& j = PrintJob;
    if (PrintHostPort.HostText()) j.HostText = true;
    // Text never lands on a screen image's page: it starts on the next page.
    if (j.ScreenPage && !EndPrintPage()) return false;
    // With the wizard on, text is held back before any job opens, and the wizard's result is
    // returned.
    if (allowWizard && Settings.PrintWizard) return WizardBufferText(text, encoding, nationalSet);
    if (j.PageState == 0) {
        if (!OpenPrintJob()) {
            PrinterErrorBox(j.LastPrintError);
            CancelPrintJob(false);
            return false;
        }
        // A job whose first text is OEM asks for character set 255.
        if (encoding == kTextOem) j.FontCharset = 255;
        ArmPrinterIdleDeadline();
    }
    // Byte printers take text in their own (OEM) code page, never as UTF-8.
    if (encoding == kTextUtf8 && j.PrintMode != ModeGdi) {
        text = PrintHostPort.ConvertTextEncoding(text, kTextUtf8, kTextOem);
        if (text.empty()) return true;
    }
    switch (j.PrintMode) {
        case ModeSpooler: {
            if (!EnsurePrintPage()) return false;
            uint32_t written = 0;
            // Each string becomes its own spooler page: a short write gives false, and the page is
            // ended and a new one started either way.
            const bool ok = Device().SpoolWrite(text, written) && written == text.size();
            (void)Device().SpoolEndPage();
            (void)Device().SpoolStartPage();
            return ok;
        }
        case ModePassthrough:
            if (!EnsurePrintPage()) return false;
            return Device().Passthrough(text) > 0;
        case ModeRaw:
            return RawPrintWrite(j.Raw, text, j.PumpWhileBusy);
        default:
            break;
    }
    const DeviceCaps caps = Device().Caps();
    j.PageHeight = caps.VertRes;
    j.PageWidth = caps.HorzRes;
    if (nationalSet != 0) PrintHostPort.DecodeNationalChars(text, nationalSet, encoding);
    const uint8_t charset = j.FontSelected ? j.Metrics.Charset : j.FontCharset;
    // GDI text is matched to the font's character set: OEM text for set 0 becomes UTF-8, and ANSI
    // text for sets 255 or 2 becomes OEM.
    if (charset == 0 && encoding == kTextOem) {
        text = PrintHostPort.ConvertTextEncoding(text, kTextOem, kTextUtf8);
        encoding = kTextUtf8;
    } else if (encoding == kTextAnsi && (charset == 255 || charset == 2)) {
        text = PrintHostPort.ConvertTextEncoding(text, kTextAnsi, kTextOem);
    }
    j.PrintCharset = charset;
    // Set 255 uses the OEM code page, any other the one CharsetCodePage gives.
    j.PrintCodePage = charset == 255 ? platform::kOemCodePage : CharsetCodePage(charset);
    // Zero bytes are removed; text left empty prints nothing and reports success.
    std::erase(text, '\0');
    if (text.empty()) return true;
    return ComposePage(text, encoding == kTextUtf8, true);
}

}  // namespace printing
