// The program's session services: which unit answers each entry of the main
// routine's table, and the snapshot of the settings and start-up globals it
// reads and writes.
#include "app/session_wiring.h"

#include "commands/interpreter.h"
#include "commands/command_support.h"
#include "commands/password_text.h"
#include "commands/settings_file.h"
#include "commands/settings_record.h"
#include "connections/comm_interface.h"
#include "console/console_primitives.h"
#include "console/file_search.h"
#include "console/globals.h"
#include "console/key_names.h"
#include "console/messages.h"
#include "console/program_launch.h"
#include "console/screen_buffer.h"
#include "console/system_services.h"
#include "console/terminal_window.h"
#include "console/text/utf8.h"
#include "console/tick_clock.h"
#include "console/window_paint.h"
#include "emulation/channels/aux_relay.h"
#include "emulation/command_line.h"
#include "emulation/input/keyboard.h"
#include "emulation/main_routine.h"
#include "emulation/receive_loop.h"
#include "emulation/screen_buffers.h"
#include "emulation/types/term_types.h"
#include "printing/print_interface.h"
#include "ui/dialog_interface.h"
#include "ui/message_box.h"
#include "ui/text_prompts.h"

namespace app {
using namespace emulation;

namespace {

// The window's menu name, kept here until the window takes it.
struct WindowGlobals {
    // Default menu name; ComposeSessionServices restores it by resetting Window.
    std::string WindowMenuName = "MainMenu";
};
WindowGlobals Window;

template <size_t N>
void StoreText(commands::PString<N>& field, const std::string& value) {
    // Only a changed text is stored: storing zero-fills the field, which would
    // make an unchanged setting look changed to the save-on-exit compare.
    if (field.View() != value) commands::AssignZeroFilled(field, value);
}

// Copies the settings record and the settings-file state into the snapshot. Byte flags become
// bools, fixed text fields become std::string and wrapped numbers are read with Get.
void ReadSettingsGlobals(SessionGlobals& g) {
    const commands::SettingsRecord& r = commands::Settings;
    const commands::SettingsFileState& file = commands::SettingsFile;
    g.SettingsFileName = file.SettingsFileName;
    g.SettingsSource = file.SettingsSource;
    g.SettingsLoaded = file.SettingsLoaded;
    g.HelpFileName = file.HelpFileName;
    g.WindowMenuName = Window.WindowMenuName;
    g.CommMethod = r.CommMethod;
    g.AutoConnect = r.AutoConnect != 0;
    g.HostName = r.HostName.Str();
    g.PhoneNumber = r.PhoneNumber.Str();
    g.PrinterName = r.PrinterName.Str();
    g.TerminalType = r.TerminalType.Str();
    g.UserName = r.UserName.Str();
    g.Password = r.Password.Str();
    g.StartupKey = r.StartupKey.Get();
    g.WindowStyle = r.WindowStyle.Get();
    g.InactivityTimeout = r.InactivityTimeout.Get();
    g.AttrCursor = r.AttrCursor != 0;
    g.TabStops = r.TabStops;
}

// Writes the snapshot back. Flags and texts are stored only when they differ in meaning, so
// reading a snapshot and writing it straight back leaves every byte of the record as it was, while
// numbers are always set.
void WriteSettingsGlobals(const SessionGlobals& g) {
    commands::SettingsRecord& r = commands::Settings;
    commands::SettingsFileState& file = commands::SettingsFile;
    file.SettingsFileName = g.SettingsFileName;
    file.SettingsSource = g.SettingsSource;
    file.SettingsLoaded = g.SettingsLoaded;
    file.HelpFileName = g.HelpFileName;
    Window.WindowMenuName = g.WindowMenuName;
    r.CommMethod = g.CommMethod;
    // A flag byte of 5 read as true stays 5 when written back as true. Assigning unconditionally
    // would turn it into 1 and make the compare see a change.
    if ((r.AutoConnect != 0) != g.AutoConnect) r.AutoConnect = g.AutoConnect ? 1 : 0;
    StoreText(r.HostName, g.HostName);
    StoreText(r.PhoneNumber, g.PhoneNumber);
    StoreText(r.PrinterName, g.PrinterName);
    StoreText(r.TerminalType, g.TerminalType);
    StoreText(r.UserName, g.UserName);
    StoreText(r.Password, g.Password);
    r.StartupKey.Set(g.StartupKey);
    r.WindowStyle.Set(g.WindowStyle);
    r.InactivityTimeout.Set(g.InactivityTimeout);
    if ((r.AttrCursor != 0) != g.AttrCursor) r.AttrCursor = g.AttrCursor ? 1 : 0;
    r.TabStops = g.TabStops;
}

// The command line's user name in the ANSI code page the settings keep it in: exactly, or
// refused with the message that names it.
bool KeepCommandLineUserName(std::string_view utf8, std::string& kept) {
    const std::u16string wide = console::Utf8ToWide(utf8);
    if (console::IsValidUtf8(utf8) && platform::CurrentSystem().WideToAnsiExact(wide, kept))
        return true;
    // The lossy ANSI form is appended so the user sees how the name would have come out; kept is
    // not reported as usable.
    ui::LangMessageBoxShort(console::GetMessageText(commands::MessageTextBeyondCodePage, true) +
                            platform::CurrentSystem().WideToAnsi(wide));
    return false;
}

// The command line's password through the one conversion every road takes.
bool KeepCommandLinePassword(std::string_view utf8, std::string& stored) {
    // On any fault a message is shown. Only for a code-page fault is a masked form of the text
    // appended, never the password itself.
    const commands::PasswordTextFault fault = commands::StoredPasswordFromText(utf8, stored);
    if (fault == commands::PasswordTextFault::None) return true;
    std::u16string wide = console::Utf8ToWide(utf8);
    ui::LangMessageBoxShort(
        console::GetMessageText(commands::PasswordFaultMessage(fault), true) +
        (fault == commands::PasswordTextFault::BeyondCodePage ? commands::MaskedPassword(wide)
                                                              : std::string()));
    // The wide copy exists only on this failure path and is zeroed before it is freed, so the
    // password's characters do not stay in that memory.
    std::fill(wide.begin(), wide.end(), u'\0');
    return false;
}

}  // namespace

// Starts from the null table and overrides the entries that have a provider here. An entry not
// assigned below keeps its null behaviour.
SessionServices ProgramSessionServices() {
    // What no unit provides yet keeps the null table's entry.
    SessionServices s = NullSessionServices();
    s.ReadGlobals = ReadSettingsGlobals;
    s.WriteGlobals = WriteSettingsGlobals;
    s.StartupInit = commands::StartupInit;
    s.ConfirmSaveSettings = commands::ConfirmSaveSettings;

    s.MessageText = [](uint16_t id) { return console::GetMessageText(id, false); };
    s.MessageBox = ui::LangMessageBoxShort;
    // The tick count is cut to 32 bits and deadlines are cast back to signed 32 bits for the
    // compare, so both sides use the same width.
    s.BiosTicks = []() { return static_cast<uint32_t>(console::BiosTicks()); };
    s.DeadlinePassed = [](uint32_t deadline) {
        return console::DeadlinePassed(static_cast<int32_t>(deadline));
    };

    s.ParseCommandKeywords = ParseCommandKeywordsForSession;
    s.FirstArgumentPass = FirstArgumentPassForSession;
    s.SecondArgumentPass = DefineKeysFromArguments;
    s.ChooseSettingsFile = ui::ChooseSettingsFile;

    s.KeepUserName = KeepCommandLineUserName;
    s.KeepPassword = KeepCommandLinePassword;
    s.LearnModeOn = []() { return commands::Interpreter.LearnMode; };
    s.AppendLearnText = [](std::string_view text) { commands::Interpreter.LearnText += text; };

    s.CommSettingsDialog = ui::CommSettingsDialog;
    s.CommOpen = connections::CommOpen;
    s.CommErrorText = connections::CommErrorText;
    s.CommPoll = connections::CommPoll;
    s.CommInputReady = connections::CommInputReady;
    s.CommClose = connections::CommClose;
    s.CommShutdown = connections::CommShutdown;

    s.SetCheckBreak = [](bool on) { console::TerminalWindowUnit.CheckBreak = on; };
    s.UpdateWindowTitle = console::UpdateWindowTitle;
    s.CloseTerminalWindow = []() { console::CloseTerminalWindow(); };
    s.ClearWindowScreen = console::ClearWindowScreen;
    s.TerminalHasFocus = []() { return console::WindowPaint.HasFocus; };
    s.HostDrivesConnection = []() { return console::TerminalWindowUnit.CommRequestActive; };
    s.ClrScr = console::ClrScr;
    // Sets the row field directly; ClampCursor is a separate entry for callers that need the
    // position brought back in range.
    s.SetCursorRow = [](int row) { console::ConsoleLayer.CursorRow = row; };
    s.ClampCursor = console::ClampCursor;
    s.SaveCursorState = console::SaveCursorState;
    s.RestoreCursorState = console::RestoreCursorState;
    s.SetCursorVisible = [](bool visible) { console::ConsoleLayer.CursorVisible = visible; };
    s.DirectWriteOn = []() { return console::ConsoleLayer.DirectWrite; };
    s.BeginDirectWrite = console::BeginDirectWrite;
    s.EndDirectWrite = console::EndDirectWrite;
    s.SetAttrCursorMode = console::SetAttrCursorMode;
    s.WriteCharCtl = [](char16_t ch) { console::WriteCharCtl(static_cast<uint8_t>(ch)); };
    s.MarkStatusLineDirty = []() { ReceiveLoop.StatusLineDirty = true; };
    // Scroll Lock as hold is the platform's to add.
    s.HoldScreenOn = []() { return Keyboard.OutputHold; };

    // A failed allocation is not returned to the caller; it sets the exit code to ExitEnd so the
    // main routine ends.
    s.AllocScreenBuffers = [](uint16_t ringSize) {
        if (!AllocScreenBuffers(ringSize)) MainRoutine.ExitCode = ExitEnd;
    };
    s.CloseScreenBuffers = CloseScreenBuffers;
    s.SetTerminalType = [](std::string_view name, bool applyColours) {
        return emulation::SetTerminalType(name, applyColours);
    };
    // With no terminal family selected yet, the tab style is 0.
    s.TermTabStyle = []() -> uint8_t {
        const auto* family = EmulatorState.CurrentTermFamily;
        return family ? family->TabStyle : 0;
    };

    s.ProcessRunning = []() {
        return console::ProcessRunning(console::programLaunch.LaunchedProcess);
    };
    s.ProcessKeyboard = ProcessKeyboard;
    s.ReceiveFromHost = []() { emulation::ReceiveFromHost(); };
    s.KeyboardEnabled = []() { return ReceiveLoop.KeyboardEnabled; };
    s.KeyboardLocked = []() { return ReceiveLoop.KeyboardLocked; };
    // A wait is pending while WaitForText is non-empty.
    s.WaitForPending = []() { return ReceiveLoop.WaitForText.Length() != 0; };
    s.QuietWaitPending = []() { return Keyboard.QuietWaitSeconds != 0; };

    s.OpenPrinterDevice = printing::OpenPrinterTextFile;
    s.ClosePrinterDevice = printing::ClosePrinterTextFile;
    s.EndPrintJob = printing::EndPrintJob;
    s.CloseFindSearch = []() { console::FindClose(console::globals.FindRecord); };
    return s;
}

// Replaces the whole Services table and then adds the AUX entries. Any Services entry written
// earlier by another wiring step is lost, so this must run before those steps. The relay hooks are
// reset to their null set before two of them are filled. Finally the window globals go back to
// their defaults.
void ComposeSessionServices() {
    Services = ProgramSessionServices();
    Services.AuxState = [] { return emulation::AuxRelay.State; };
    Services.AuxClose = emulation::AuxClose;
    // The relay's window side (its debug window) comes from the Windows entry.
    emulation::AuxRelay.Hooks = emulation::NullAuxRelayHooks();
    emulation::AuxRelay.Hooks.ConnectionLost = connections::CommConnectionEnded;
    emulation::AuxRelay.Hooks.ConfigurePort = [](std::string_view port, commands::PortParams& p) {
        return ui::PortPrompt.ConfigureSerialPort(port, p);
    };
    Window = WindowGlobals{};
}

// Returns a copy, so callers cannot change the stored name.
std::string WindowMenuName() {
    return Window.WindowMenuName;
}

}  // namespace app
