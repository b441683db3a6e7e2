/*
 * Wires the channels beside the screen: host-file hooks for command-driven file, AUX and record
 * traffic; mapping files; capture hooks in the console and screen operations; and the output,
 * capture and file entries of the command, menu and session tables. The output-line entry set here
 * writes to the host output file and is the one the print wiring later wraps. The Services entries
 * written here survive only if the session table has already been composed.
 */
#include "app/side_channel_wiring.h"

#include <cctype>
#include <string>

#include "commands/command_services.h"
#include "commands/file_commands.h"
#include "commands/host_files.h"
#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/messages.h"
#include "console/status_line.h"
#include "emulation/channels/aux_relay.h"
#include "emulation/channels/capture.h"
#include "emulation/channels/host_data.h"
#include "emulation/input/keyboard.h"
#include "emulation/operations/screen_operations.h"
#include "emulation/receive_loop.h"
#include "emulation/session_services.h"
#include "emulation/text/charsets.h"
#include "emulation/text/mapping_files.h"
#include "emulation/types/term_types.h"
#include "printing/print_interface.h"
#include "ui/menus/menu_services.h"

namespace app {

namespace {

// Encoding tag that TransmitRecord passes to TransmitString.
constexpr uint8_t kEncodingHostBytes = 4;
constexpr uint8_t kTextFormUtf8 = 3;

// The output file named "WPRN" is the Windows printer.
bool IsWindowsPrinterName() {
    // Compared on an upper-cased copy, so "wprn" and "Wprn" also name the printer.
    std::string name = commands::HostFiles.OutputFileName;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name == "WPRN";
}
constexpr uint8_t kCapturePrinter = 2;

commands::HostFileHooks ProgramHostFileHooks() {
    commands::HostFileHooks h = commands::NullHostFileHooks();
    h.FinishPendingRecord = emulation::FinishPendingRecord;
    h.TermKeySequence = [](uint16_t key) {
        const auto sequence = emulation::TermKeySequence(key);
        return std::string(reinterpret_cast<const char*>(sequence.data()), sequence.size());
    };
    // Writes the text, then marks the status line as changed for the receive loop.
    h.ShowStatusMessage = [](std::string_view text) {
        console::WriteString(text);
        emulation::ReceiveLoop.StatusLineDirty = true;
    };
    h.PrintText = [](std::string_view text) {
        return printing::PrintString(text, kTextFormUtf8, false, false);
    };
    // Makes the path the background-picture setting, then loads the picture from that setting.
    h.ShowPicture = [](std::string_view path) {
        commands::AssignZeroFilled(commands::Settings.BmpFileName, path);
        commands::CommandServices.LoadBackgroundPicture();
    };
    // Sends every byte, but keeps at most 80 characters without a final CR as the last reply line.
    // For example, "LOGIN\r" sends 6 bytes and keeps "LOGIN".
    h.TransmitRecord = [](std::string_view bytes) {
        std::string_view kept = bytes;
        if (!kept.empty() && kept.back() == '\r') kept.remove_suffix(1);
        emulation::Keyboard.LastReplyLine = kept.substr(0, 80);
        return emulation::TransmitString(bytes, kEncodingHostBytes);
    };
    h.OpenAuxInput = emulation::AuxOpenInput;
    h.ReadAuxInput = emulation::AuxReadInput;
    h.CloseAuxInput = emulation::AuxCloseInput;
    // Always locks the keyboard; passing true also disables it.
    h.LockKeyboard = [](bool disable) {
        emulation::ReceiveLoop.KeyboardLocked = true;
        if (disable) emulation::ReceiveLoop.KeyboardEnabled = false;
    };
    return h;
}

}  // namespace

void WireSideChannels() {
    commands::HostFileServices = ProgramHostFileHooks();
    emulation::InstallMappingFiles();
    // The keyboard processor's turn for what the AUX device sends the host.
    emulation::Keyboard.Hooks.ServeAuxInput = emulation::ServeAuxInput;

    console::ConsoleLayer.Hooks.CaptureCells = emulation::CaptureChars;
    // Flushing a capture line from the console is capture control 0.
    console::ConsoleLayer.Hooks.FlushCaptureLine = [] { emulation::CaptureControl(0); };
    emulation::ScreenOperations.Hooks.CaptureControl = emulation::CaptureControl;
    emulation::ScreenOperations.Hooks.CaptureTab = emulation::CaptureTab;
    emulation::ScreenOperations.Hooks.CaptureReceivedControls = emulation::CaptureReceivedControls;
    // Called after the hooks are set, so the current capture mode is applied through them.
    emulation::CaptureModeChanged();

    auto& c = commands::CommandServices;
    c.FlushCaptureLine = emulation::FlushCaptureLine;
    c.CaptureModeChanged = emulation::CaptureModeChanged;
    c.Retransmit = [] { emulation::Keyboard.RetransmitPending = true; };
    c.KeepReplyLine = [](std::string_view text) { emulation::Keyboard.LastReplyLine = text.substr(0, 80); };
    c.OutputFileOpen = commands::OutputFileOpen;
    // Printer lines go to PrintString. File lines are written unchanged when the mode is
    // unchanged, already matches the output file's character set, or the file is the Windows
    // printer. Otherwise they are converted from the mode to that set, so a UTF-8 line bound for a
    // file in another set is converted first.
    c.WriteOutputLine = [](bool toPrinter, std::string_view text, uint8_t mode) {
        if (toPrinter) return printing::PrintString(text, mode, false, false);
        // A file takes text in the character set its setting names; the Windows printer takes
        // UTF-8 as it comes.
        const uint8_t charset = commands::Settings.OutputFileCharset;
        if (mode == emulation::kEncodingUnchanged || mode == charset || IsWindowsPrinterName())
            return commands::WriteOutputBytes(text);
        return commands::WriteOutputBytes(emulation::ConvertTextEncoding(text, mode, charset));
    };

    auto& m = ui::MenuServices;
    m.OutputFileOpen = commands::OutputFileOpen;
    m.InputFileOpen = commands::InputFileOpen;
    m.OutputFileName = [] { return commands::HostFiles.OutputFileName; };
    m.InputFileName = [] { return commands::HostFiles.InputFileName; };
    m.CaptureMode = [] { return commands::HostFiles.CaptureMode; };
    // Toggles capture to the printer. Turning it off flushes the pending line first. Turning it on
    // clears fixed-width and coded capture. Both paths report the change.
    m.CaptureToPrinter = [] {
        auto& f = commands::HostFiles;
        if (f.CaptureMode == kCapturePrinter) {
            emulation::FlushCaptureLine(false);
            f.CaptureMode = 0;
        } else {
            f.CaptureMode = kCapturePrinter;
            f.CaptureFixedWidth = false;
            f.CaptureCoded = false;
        }
        emulation::CaptureModeChanged();
    };

    auto& s = emulation::Services;
    // The flag is ignored; the flush always runs with false.
    s.FlushCaptureLine = [](bool) { emulation::FlushCaptureLine(false); };
    s.CloseInputFile = [](uint8_t mode) { commands::CloseInputFile(mode); };
    s.CloseOutputFile = [](uint8_t mode) { commands::CloseOutputFile(mode); };
    s.CloseFindSearch = commands::CloseFindSearch;

    // The keyboard's stop-capture hook reaches the same capture unit as the entries above.
    emulation::Keyboard.Hooks.StopCapture = emulation::StopCapture;
}

}  // namespace app
