/*
 * Joins the print engine to the rest of the program by filling its host hooks, the
 * passthrough-print hooks, the printing-command table and the Print Screen key hooks. It also
 * wraps the transfer file system so that a received file named "WPRN" is written into the print
 * job. It wraps the command services' output-line entry so that printer lines go to the print
 * engine and file lines go to whichever function held that entry before. WirePrinting must
 * therefore run after the output-file side of that entry has been set, because it keeps the value
 * it finds at that moment.
 */
#include "app/print_wiring.h"

#include <cstdio>
#include <string>

#include "commands/command_services.h"
#include "commands/command_support.h"
#include "commands/host_files.h"
#include "commands/print_commands.h"
#include "commands/settings_record.h"
#include "connections/comm_interface.h"
#include "console/console_primitives.h"
#include "console/file_names.h"
#include "console/key_input.h"
#include "console/messages.h"
#include "console/screen_read_back.h"
#include "emulation/channels/host_data.h"
#include "emulation/input/keyboard.h"
#include "emulation/input/mouse_actions.h"
#include "emulation/operations/passthrough_print.h"
#include "emulation/operations/shown_character_operations.h"
#include "emulation/text/charsets.h"
#include "emulation/text/composition.h"
#include "emulation/text/national_charsets.h"
#include "printing/markup/print_markup.h"
#include "printing/pictures/printed_background.h"
#include "printing/preview/print_preview.h"
#include "printing/print_interface.h"
#include "transfer/transfer_files.h"
#include "transfer/transfer_interface.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/menus/menu_services.h"
#include "ui/message_box.h"

namespace app {

namespace {
// The "Suppressing transparent print" notice while it is open.
constexpr uint16_t kMsgSuppressingPrint = 1222;
// Message shown before a chosen print-file name that the system code page cannot hold; the name
// itself is appended to it.
constexpr uint16_t kMsgNameBeyondCodePage = 617;
// Handle of the open suppress notice; 0 means no notice has been shown yet.
ui::NoticeWindowId printNotice = 0;
}  // namespace

namespace {

using commands::Settings;

char OutputErrorChoice(std::string_view prompt) {
    console::WriteCharCtl(7);
    commands::BeginStatusPrompt();
    console::WriteString(prompt);
    char choice = 'A';
    for (;;) {
        const uint16_t key = commands::CommandServices.ReadCharKey();
        // Only the low byte of the key is upper-cased and compared, so 'r' and 'R' both give 'R'.
        const char c = static_cast<char>(std::toupper(key & 0xFF));
        if (key == 0 || c == 'A' || c == 'I' || c == 'R') {
            choice = key == 0 ? 'A' : c;
            break;
        }
    }
    commands::EndStatusPrompt();
    return choice;
}

// Clamps the rectangle to the screen, then reads each row as wide text and converts it to UTF-8,
// optionally ending it with CRLF. For example, rows 0..30 on a 25-row screen print rows 1..25. The
// first write that fails stops the loop and returns false. If no rows remain after clamping,
// nothing is printed and the result is true.
bool PrintScreenArea(const commands::CellRectangle& r, bool lineEnds) {
    const int32_t columns = console::ConsoleLayer.ScreenWidth;
    const int32_t rows = console::ConsoleLayer.ScreenRows;
    const int32_t first = std::max(1, r.FirstColumn), last = std::min(columns, r.LastColumn);
    for (int32_t row = std::max(1, r.FirstRow); row <= std::min(rows, r.LastRow); ++row) {
        std::string text =
            commands::WideToUtf8(console::GetScreenTextW(row, first, last, false, false));
        if (lineEnds) text += "\r\n";
        if (!printing::WriteOutputLine(printing::PrinterOutput.PrinterFile, text,
                                       printing::kTextUtf8, 0))
            return false;
    }
    return true;
}

// Sends the file to the printer in raw 4096-byte chunks, each tagged with the caller's encoding. A
// chunk can end in the middle of a line. It returns false if the file cannot be opened or any
// write fails, and true for an empty file.
bool PrintFile(std::string_view name, uint8_t encoding) {
    std::FILE* f = console::OpenFile(name, "rb");
    if (f == nullptr) return false;
    char chunk[4096];
    bool ok = true;
    // ok is tested before each read, so no further chunk is read after a failed write.
    for (size_t n; ok && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        ok = printing::WriteOutputLine(printing::PrinterOutput.PrinterFile,
                                       std::string_view(chunk, n), encoding, 0);
    std::fclose(f);
    return ok;
}

// A received file sent to "WPRN" (the terminal Kermit's "LPT:" with the
// Windows printer named) goes to the print engine instead of a disk file of
// that name; every other name is the file system's own.
class PrinterFile final : public transfer::TransferFile {
  public:
    // -1 tells the transfer code the size is unknown; the printer has no length to report.
    int64_t Size() override { return -1; }
    int32_t DosTime() override { return 0; }
    // The printer is write-only, so every read reports an error and zero bytes.
    int ReadAt(int64_t, uint8_t*, size_t, size_t& got) override {
        got = 0;
        return transfer::kIoReadError;
    }
    // A chunk is either accepted whole or refused whole, so written is always count or 0.
    int Write(const uint8_t* bytes, size_t count, size_t& written) override {
        const bool ok =
            printing::WriteOutputLine(printing::PrinterOutput.PrinterFile,
                                      std::string_view(reinterpret_cast<const char*>(bytes), count),
                                      printing::kTextUnchanged, 0);
        written = ok ? count : 0;
        return ok ? transfer::kIoOk : transfer::kIoWriteError;
    }
    // Closing does nothing here; the bytes stay in the print job until it is ended elsewhere.
    int Close() override { return transfer::kIoOk; }
};

// Forwards every operation to Inner unchanged, except Create and OpenAppend on the printer name.
// Inner must be set before any call, which WirePrinting does.
class PrinterAwareFiles final : public transfer::TransferFileSystem {
  public:
    transfer::TransferFileSystem* Inner = nullptr;
    int OpenRead(const std::string& name, std::unique_ptr<transfer::TransferFile>& file) override {
        return Inner->OpenRead(name, file);
    }
    int Create(const std::string& name, std::unique_ptr<transfer::TransferFile>& file) override {
        if (IsWindowsPrinter(name)) return OpenPrinter(file);
        return Inner->Create(name, file);
    }
    int OpenAppend(const std::string& name,
                   std::unique_ptr<transfer::TransferFile>& file) override {
        if (IsWindowsPrinter(name)) return OpenPrinter(file);
        return Inner->OpenAppend(name, file);
    }
    int Rename(const std::string& from, const std::string& to) override {
        return Inner->Rename(from, to);
    }
    int Remove(const std::string& name) override { return Inner->Remove(name); }
    int Truncate(const std::string& name, int64_t length) override {
        return Inner->Truncate(name, length);
    }
    int SetWriteTime(const std::string& name, int64_t seconds) override {
        return Inner->SetWriteTime(name, seconds);
    }

  private:
    static bool IsWindowsPrinter(const std::string& name) {
        // Both the requested name and the printer setting must be exactly "WPRN"; the comparison
        // is case-sensitive.
        return name == "WPRN" && Settings.PrinterName.Str() == "WPRN";
    }
    // Refused before any data comes when the job could not reach a printer: the data
    // would only wait in the job for a printer that is not there.
    static int OpenPrinter(std::unique_ptr<transfer::TransferFile>& file) {
        if (!printing::PrinterWithinReach()) return transfer::kIoDenied;
        file = std::make_unique<PrinterFile>();
        return transfer::kIoOk;
    }
};

}  // namespace

void WirePrinting() {
    // The identity check stops a second call from making the wrapper its own Inner, which would
    // make every forwarded call recurse into itself.
    static PrinterAwareFiles printerAwareFiles;
    if (&transfer::TransferFiles() != &printerAwareFiles) {
        printerAwareFiles.Inner = &transfer::TransferFiles();
        transfer::SetTransferFileSystem(&printerAwareFiles);
    }
    printing::PrintHost& h = printing::PrintHostPort;
    h.MessageBox = [](std::string_view text, std::string_view caption) {
        ui::CaptionedMessageBox(text, caption);
    };
    h.AskRetry = [](std::string_view text, std::string_view caption) {
        return ui::RetryCancelBox(text, caption) == ui::MessageBoxRetry;
    };
    h.ShowStatusMessage = [](std::string_view text) { ui::LangMessageBoxShort(text); };
    h.OutputErrorChoice = OutputErrorChoice;
    // Polled with false while the print engine waits, so keys such as the abort key still arrive.
    h.PollKeyboard = [] { emulation::PollKeyboard(false); };
    h.AbortKeyPressed = [] { return emulation::Keyboard.AbortRequested; };
    h.SystemErrorText = [](uint32_t code) { return emulation::ErrorText(code); };
    h.ConvertTextEncoding = emulation::ConvertTextEncoding;
    // Decodes the national set in place by viewing the string's bytes as a span; the third
    // argument is ignored.
    h.DecodeNationalChars = [](std::string& text, uint8_t set, uint8_t) {
        emulation::DecodeNationalChars(
            std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size()), set);
    };
    // ComposeChars returns 0xFFFF when the pair does not compose; the print engine receives 0
    // instead.
    h.ComposePair = [](char16_t base, char16_t mark) -> char16_t {
        const char16_t pair[2] = {base, mark};
        const char16_t composed = emulation::ComposeChars(std::u16string_view(pair, 2), false);
        return composed == 0xFFFF ? char16_t{0} : composed;
    };
    // Capture mode 2 is the printer mode, matching kCapturePrinter in the side-channel wiring.
    h.CaptureToPrinter = [] { return ui::MenuServices.CaptureMode() == 2; };
    // Both arguments are ignored and a save dialog for *.prn files is shown. A cancelled dialog
    // gives an empty name. A path that cannot be expressed in the system code page is reported
    // together with its shown name, and also gives an empty name.
    h.AskPrintFileName = [](std::string_view, std::string_view) {
        ui::FileDialogRequest request;
        request.Save = true;
        request.TitleId = printing::kMsgPrintToFile;
        request.FilterId = printing::kMsgPrinterFiles;
        request.Pattern = "*.prn";
        request.DefaultExt = "prn";
        std::string path, kept;
        if (!ui::MenuServices.FileDialog(request, path)) return std::string();
        // The printer's files are named in the system's code page, as the settings' are.
        if (console::SystemFileName(path, kept)) return kept;
        ui::LangMessageBoxShort(console::GetMessageText(kMsgNameBeyondCodePage, true) +
                                console::ShownName(path));
        return std::string();
    };
    h.MouseSelection = emulation::SelectionCells;
    h.DrawScreenPicture = printing::PrintBackgroundPicture;
    // The "PREVIEW" dialog is the window's; the preview holds the job around it.
    h.ShowPrintPreview = [] {
        return printing::RunPrintPreview([] { return ui::MenuServices.RunDialog("PREVIEW"); });
    };
    // What the receive passes and the host's own commands print is the host's.
    h.HostText = commands::InHostTurn;

    // Transparent print started by a shown character goes through the same passthrough routine as
    // the rest of this block.
    emulation::ShownCharacterOperations.Hooks.StartPassthroughPrint = emulation::StartPassthroughPrint;
    emulation::PassthroughHooks& pt = emulation::Passthrough.Hooks;
    // A host that closed leaves the connection open until the program ends or reconnects: the
    // run ends either way, since no end sequence can come now.
    pt.ConnectionLost = connections::CommConnectionEnded;
    // With an output file open, transparent print and host data blocks go to it.
    pt.OutputFileOpen = commands::OutputFileOpen;
    // The encoding byte is ignored, so the bytes reach the output file exactly as passthrough
    // produced them.
    pt.WriteOutputFile = [](std::string_view text, uint8_t) {
        return commands::WriteOutputBytes(text);
    };
    pt.ReceiveHostData = emulation::ReceiveHostData;
    // At most one notice is shown: a new one opens only if none was ever shown or the last one has
    // been closed.
    pt.OpenSuppressNotice = [] {
        if (printNotice != 0 && ui::IsNoticeWindowOpen(printNotice)) return;
        printNotice = ui::ShowNoticeWindow(kMsgSuppressingPrint);
    };
    pt.SuppressNoticeOpen = [] { return printNotice != 0 && ui::IsNoticeWindowOpen(printNotice); };

    commands::PrintServiceTable& p = commands::PrintServices;
    p.EndPrintJob = printing::EndPrintJob;
    p.ClosePrintJob = [](bool forget, bool eject) { printing::ClosePrintJob(forget, eject); };
    p.OpenPrinterOutput = printing::OpenPrinterOutput;
    p.OpenPrinterFile = printing::OpenPrinterTextFile;
    p.ClosePrinterFile = printing::ClosePrinterTextFile;
    p.SetPrintFont = printing::SetPrintFont;
    p.PrinterSetupDialog = printing::PrinterSetupDialog;
    p.PrintGraphicsFile = printing::PrintGraphicsFile;
    // A job counts as in progress while either its page state or its wizard state is nonzero.
    p.JobInProgress = [] {
        return printing::PrintJob.PageState != 0 || printing::PrintJob.WizardState != 0;
    };
    p.ArmIdleFlush = printing::ArmPrinterIdleDeadline;
    p.PassthroughPrint = [] { emulation::PassthroughPrint(3, {}); };
    p.PrintScreenArea = PrintScreenArea;
    p.PrintFile = PrintFile;

    // The printer side of the output lines; the output file's side stays as it was.
    static bool (*outputFile)(bool, std::string_view, uint8_t) = nullptr;
    outputFile = commands::CommandServices.WriteOutputLine;
    commands::CommandServices.WriteOutputLine = [](bool toPrinter, std::string_view text,
                                                   uint8_t mode) {
        // File-side lines keep their earlier behaviour, which includes any character-set
        // conversion that function does.
        if (!toPrinter) return outputFile(false, text, mode);
        return printing::WriteOutputLine(printing::PrinterOutput.PrinterFile, text, mode, 0);
    };
    // The menu or host Print Screen command uses the same screen-text printer as the key below.
    commands::CommandServices.PrintScreen = printing::PrintScreenText;
    // The Print Screen key prints by the same two roads as the menu and the host.
    console::keyInputHooks.PrintScreenText = printing::PrintScreenText;
    console::keyInputHooks.PrintScreenPage = printing::PrintScreenPage;

    // The print markup: tags and entities in wizard jobs, pictures relative to
    // the file being printed.
    printing::InstallMarkupScanner();
    // Relative picture paths in markup are resolved against the name of the last file received by
    // transfer.
    printing::MarkupHookPort.LastReceivedName = [] { return transfer::Transfer.LastReceivedFile; };
    // Markup that declares UTF-8 switches the wizard job's text kind for the rest of the job.
    printing::MarkupHookPort.SetUtf8Text = [] { printing::Wizard.Kind = printing::kTextUtf8; };

}

}  // namespace app
