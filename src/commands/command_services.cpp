/*
 * Builds the default answer for every service slot and holds the table the commands call through.
 * NullCommandServices fills each slot with a lambda that does one of three things: nothing, return
 * a failing or neutral value, or report through ReportNotAvailable that the feature is absent. The
 * global CommandServices starts as that table, and ResetCommandServices restores it, dropping
 * whatever was set since. The lambdas capture nothing, which lets them convert to the plain
 * function-pointer slots.
 */
#include "commands/command_services.h"

#include "commands/host_files.h"

#include "console/messages.h"
#include "ui/message_box.h"

namespace commands {

void ReportNotAvailable(std::string_view what) {
    // The message text, fetched with its second argument true, is followed directly by the
    // feature's name, for example PAN.
    ui::LangMessageBoxShort(console::GetMessageText(NotAvailableMessage, true) + std::string(what));
}

namespace {
// The answer of a slot whose unit is not part of this build yet.
template <typename R>
R Missing(const char* what, R answer) {
    // Reports the feature, then returns the caller's answer so the slot keeps its type. Every use
    // here passes false.
    ReportNotAvailable(what);
    return answer;
}
}  // namespace

CommandServiceTable NullCommandServices() {
    CommandServiceTable t;
    t.WaitTurn = [] {};
    // Reports an abort as requested, so a loop that polls it between WaitTurn calls ends at once
    // rather than waiting on services that do nothing.
    t.AbortRequested = [] { return true; };
    t.MarkStatusLineDirty = [] {};
    t.UpdateStatusLine = [] {};
    t.ReceiveOnce = [] {};
    t.SoundDeferredBell = [] {};
    t.SetWaitForText = [](std::string_view) {};
    t.SetWaitForDeadline = [](int32_t) {};
    t.StartQuietWait = [](uint32_t) {};
    // Key reads return at once with fixed codes and never wait: 27 as a key code and as a
    // character, and 0 from ReadCharKey, which the header gives as no key.
    t.ReadKeyCode = []() -> uint16_t { return 27; };
    t.ReadTypedChar = [](KeySource) { return TypedChar{.Code = 27, .IsChar = true}; };
    t.ReadCharKey = []() -> uint16_t { return 0; };
    t.TransmitString = [](std::string_view, uint8_t) { return false; };
    // With no host set to consult, the UTF-8 text is taken as spelt and passed on byte for byte.
    t.HostSpellsText = [](std::string_view) { return true; };
    t.TextInHostSet = [](std::string_view utf8, std::string& bytes) {
        bytes = std::string(utf8);
        return true;
    };
    t.GetTerminalFlag = [](TerminalFlag) { return false; };
    t.SetTerminalFlag = [](TerminalFlag, bool) {};
    t.SetKeyLockTimeout = [](uint32_t) {};
    t.KeyLockTimeout = []() -> uint32_t { return 0; };
    t.SetTerminalType = [](std::string_view) { return false; };
    t.FamilyAttrMode = []() -> uint8_t { return 1; };
    t.CurrentPage = []() -> int32_t { return 1; };
    t.SetScreenGeometry = [](std::string_view) { return false; };
    t.SetScreenColumns = [](int32_t) {};
    t.DrawFrameBox = [](const CellRectangle&, std::string_view) { return false; };
    // Returns the header's sentinels: -1 for an unknown name and 0xFFFF for no precomposed
    // character.
    t.CharsetCode = [](std::string_view) -> int32_t { return -1; };
    t.SelectNationalSet = [](uint8_t) {};
    t.SelectGrSet = [](uint8_t) {};
    t.ComposeChars = [](std::u16string_view) -> char16_t { return 0xFFFF; };
    t.StartAutoLogin = [] {};
    t.ParseHostArgument = [](const std::string&, std::string&, uint8_t&) {};
    t.DefineMacro = [](uint16_t, std::string_view) { return false; };
    t.StartMacro = [](uint16_t, bool) { return false; };
    t.LoadKeysFile = [](std::string_view, bool) { return false; };
    t.SaveKeysFile = [](std::string_view) { return false; };
    // From here the slots of absent units tell the user, and their false answers let the command
    // fail as well.
    t.SetViewLeftColumn = [](int32_t) { return Missing("PAN", false); };
    t.ReviewScreen = [] { ReportNotAvailable("REVIEW"); };
    t.PopScreenRect = [] { ReportNotAvailable("WINDOWCLOSE"); };
    t.OpenTextWindow = [](const CellRectangle&, std::string_view, std::string_view) {
        return Missing("WINDOW", false);
    };
    t.FillWindowArea = [](const CellRectangle&, std::string_view) {
        return Missing("FILL", false);
    };
    t.ScreenMenuSelect = [](const CellRectangle&, int32_t, int32_t, int32_t, std::string&, int32_t,
                            int32_t, int32_t) { return Missing("MENUBAR", false); };
    t.GetWindowMetric = [](WindowMetric, int32_t&) { return Missing("SCREENSIZE/S", false); };
    t.RequestWindow = [](WindowRequest) { ReportNotAvailable("WINDOW"); };
    t.UpdateWindowTitle = [] {};
    t.RebuildFontFallbackList = [] { ReportNotAvailable("FONT-ALT"); };
    t.LoadBackgroundPicture = [] { ReportNotAvailable("BMP"); };
    t.AdjustPicture = [] { ReportNotAvailable("BMP-ADJUST"); };
    t.RepaintWindow = [] {};
    t.CopyScreenToClipboard = [](const CellRectangle&) { ReportNotAvailable("CLIP"); };
    t.CopyTextToClipboard = [](std::u16string_view) { ReportNotAvailable("CLIP"); };
    t.PasteFromClipboard = [] { ReportNotAvailable("PASTE"); };
    t.EditColors = [] { ReportNotAvailable("COLOREDIT"); };
    // The output file is the commands' own; only the printer lies beyond them.
    t.OutputFileOpen = [] { return commands::OutputFileOpen(); };
    // Only the file half is served, and the mode byte is not used for it; printing reports WRITE
    // as absent.
    t.WriteOutputLine = [](bool toPrinter, std::string_view text, uint8_t) {
        return toPrinter ? Missing("WRITE", false) : WriteOutputBytes(text);
    };
    t.FlushCaptureLine = [](bool) {};
    t.CaptureModeChanged = [] {};
    t.Retransmit = [] {};
    t.KeepReplyLine = [](std::string_view) {};
    t.PrintScreen = [] { ReportNotAvailable("PRINT"); };
    t.ShowConsoleScreen = [](ConsoleScreen) { ReportNotAvailable("COLOR, INTERPRET, KEYS"); };
    t.SetTabStopsFromLine = [](std::string_view) { return Missing("TAB", false); };
    t.CalculatorPrompt = [] { ReportNotAvailable("CALC"); };
    t.CloseAuxPort = [] {};
    t.AskPortName = [](bool) { return Missing("RAW-SETUP, AUX-SETUP", false); };
    t.DialModem = [](std::string_view, std::string_view, std::string_view) {
        return Missing("DIAL", false);
    };
    t.HangUpModem = [] { ReportNotAvailable("HANGUP"); };
    t.RegisterTelnetHandler = [](std::string_view) { return Missing("REGTELNET", false); };
    // Returns a non-zero result, which the header reads as an error, so a clone never counts as
    // started.
    t.CloneProgram = [](std::string_view) -> uint32_t { return 1; };
    t.SetExitCode = [](uint8_t) {};
    return t;
}

// Filled by NullCommandServices during static initialisation, so every slot can be called before
// any unit is wired in.
CommandServiceTable CommandServices = NullCommandServices();

void ResetCommandServices() {
    // Replaces the whole table, so any slot set since startup returns to its default.
    CommandServices = NullCommandServices();
}

}  // namespace commands
