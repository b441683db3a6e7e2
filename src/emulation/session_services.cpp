/*
 * Builds the do-nothing service table, keeps the table in use, and decides whether the main loop's
 * receive pass should run. Services starts as the null table and stays so until the composition or
 * a test overwrites entries. ResetSessionServices puts every entry back at once. ReceivePassDue
 * reads only the hold, focus, drive and input-ready slots of Services, so its answer follows
 * whatever those entries currently are.
 */
#include "emulation/session_services.h"

namespace emulation {

// The empty braces start every pointer as null; each line below then fills one slot with a
// capture-free lambda, which converts to the plain function pointer.
SessionServices NullSessionServices() {
    SessionServices s{};
    s.ReadGlobals = [](SessionGlobals&) {};
    s.WriteGlobals = [](const SessionGlobals&) {};
    // Answering true lets the start-up go on. DeadlinePassed also answers true, so any timed wait
    // made against the null table ends at once.
    s.StartupInit = [](bool, bool) { return true; };
    s.ConfirmSaveSettings = [](bool) { return true; };

    s.MessageText = [](uint16_t) { return std::string(); };
    s.MessageBox = [](std::string_view) { return 0; };
    s.BiosTicks = []() -> uint32_t { return 0; };
    s.DeadlinePassed = [](uint32_t) { return true; };

    s.ParseCommandKeywords = [](StartupLocals&) {};
    s.FirstArgumentPass = [](StartupLocals&) {};
    s.SecondArgumentPass = []() {};
    s.ChooseSettingsFile = []() { return false; };

    // The null keepers copy the text unchanged and report success, so the password is stored as
    // typed, not scrambled.
    s.KeepUserName = [](std::string_view utf8, std::string& kept) {
        kept = std::string(utf8);
        return true;
    };
    s.KeepPassword = [](std::string_view utf8, std::string& stored) {
        stored = std::string(utf8);
        return true;
    };
    s.LearnModeOn = []() { return false; };
    s.AppendLearnText = [](std::string_view) {};

    s.ClearKeyDefinitions = []() {};
    s.MacroPlaying = []() { return false; };
    s.PeekMacroKey = []() -> uint16_t { return 0; };
    s.RunErrorKeyMacro = []() { return false; };

    s.CommSettingsDialog = []() {};
    s.CommOpen = [](bool) -> uint32_t { return 0; };
    s.CommErrorText = [](uint8_t) { return std::string(); };
    s.CommPoll = []() {};
    s.CommInputReady = [](uint32_t) { return false; };
    s.CommClose = []() {};
    s.CommShutdown = []() {};
    s.StartAutoLogin = []() {};

    s.SetCheckBreak = [](bool) {};
    s.MenuHoldsItem = [](std::string_view, uint16_t) { return false; };
    s.UpdateWindowTitle = []() {};
    s.CloseTerminalWindow = []() {};
    s.ClearWindowScreen = []() {};
    s.TerminalHasFocus = []() { return false; };
    s.HostDrivesConnection = []() { return false; };
    s.ClrScr = []() {};
    s.SetCursorRow = [](int) {};
    s.ClampCursor = []() {};
    s.SaveCursorState = []() {};
    s.RestoreCursorState = []() {};
    s.SetCursorVisible = [](bool) {};
    s.DirectWriteOn = []() { return false; };
    s.BeginDirectWrite = []() {};
    s.EndDirectWrite = []() {};
    s.SetAttrCursorMode = [](bool) {};
    s.WriteCharCtl = [](char16_t) {};
    s.MarkStatusLineDirty = []() {};
    s.HoldScreenOn = []() { return false; };

    s.AllocScreenBuffers = [](uint16_t) {};
    s.CloseScreenBuffers = []() {};
    s.SetTerminalType = [](std::string_view, bool) { return false; };
    s.TermTabStyle = []() -> uint8_t { return 0; };

    s.ProcessRunning = []() { return false; };
    s.ProcessKeyboard = []() {};
    s.ReceiveFromHost = []() {};
    s.KeyboardEnabled = []() { return true; };
    s.KeyboardLocked = []() { return false; };
    s.WaitForPending = []() { return false; };
    s.QuietWaitPending = []() { return false; };

    s.OpenPrinterDevice = [](std::string_view) { return false; };
    s.ClosePrinterDevice = []() {};
    s.FlushCaptureLine = [](bool) {};
    s.CloseInputFile = [](uint8_t) {};
    s.CloseOutputFile = [](uint8_t) {};
    s.EndPrintJob = [](bool) {};
    s.AuxState = []() -> uint8_t { return 0; };
    s.AuxClose = []() {};
    s.DdeClientShutdown = []() {};
    s.CloseFindSearch = []() {};
    s.PlayMedia = [](std::string_view) {};
    return s;
}

// Any slot can be called before the composition fills the table, since it starts as the null one.
SessionServices Services = NullSessionServices();

// Held output wins over waiting bytes. When another program drives the connection and the window
// lacks focus, over 260 bytes must wait: with 100 waiting, CommInputReady(260) is false and no
// pass runs.
bool ReceivePassDue() {
    if (Services.HoldScreenOn()) return false;
    if (Services.HostDrivesConnection() && !Services.TerminalHasFocus())
        return Services.CommInputReady(260);
    return Services.CommInputReady(0);
}

// The whole table is replaced, so every fake a test set is dropped.
void ResetSessionServices() {
    Services = NullSessionServices();
}

}  // namespace emulation
