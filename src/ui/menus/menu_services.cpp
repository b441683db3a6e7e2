/*
 * Builds the do-nothing service table and installs it as the program-wide table, so menu code can
 * query and act before the composition fills in real slots. Every slot is a captureless function
 * or lambda. Queries answer false, zero, empty or a fixed neutral value, and actions return
 * without effect.
 */
#include "ui/menus/menu_services.h"

namespace ui {

namespace {

// These shared bodies serve slots whose signatures match exactly. Slots with parameters get their
// own lambdas, because a function pointer's parameter list must match the slot.
bool No() {
    return false;
}
void Nothing() {}
std::string Empty() {
    return {};
}
uint8_t Zero8() {
    return 0;
}

}  // namespace

MenuServiceTable NullMenuServices() {
    // Value-initialized first, so the pointer slots start null before each one is assigned below.
    MenuServiceTable t{};
    t.ProcessRunning = No;
    t.ForgetLaunchedProgram = Nothing;
    t.OutputFileOpen = No;
    t.InputFileOpen = No;
    t.OutputFileName = Empty;
    t.InputFileName = Empty;
    t.CaptureMode = Zero8;
    t.TransmitState = Zero8;
    t.MonitorMode = No;
    t.ReviewActive = No;
    // Answers true, unlike the other state queries. ComputeMenuState falls back to the restricted
    // list only when the loop is not idle, so true keeps the null table from disabling items.
    t.MainLoopIdle = [] { return true; };
    t.PrinterBusy = No;
    t.PrinterErrorBox = [](uint32_t) {};
    // -1 is the value KioskRemovedItems and ComputePopupState treat as no kiosk mode, so nothing
    // is removed or disabled.
    t.KioskLevel = []() -> int32_t { return -1; };
    t.WindowMenuName = [] { return std::string("MainMenu"); };
    t.BackgroundPictureLoaded = No;
    t.TermFamily = [] { return MenuTermFamily::Other; };
    t.ClipboardHasText = No;
    t.MouseSelection = [](ScreenCellRect&) { return false; };
    t.CommIsOpen = No;
    // Every method counts as built, but none counts as usable, because the availability slot below
    // answers false.
    t.CommMethodBuilt = [](uint8_t) { return true; };
    t.CommMethodAvailable = [](uint8_t) { return false; };
    t.ModemDevices = [] { return std::vector<std::string>(); };
    t.ModemSetup = [](std::string_view) {};
    t.OpenHostName = Empty;
    // Returns the character alone as a one-unit string, and composing answers 0xFFFF, the header's
    // value for no composite.
    t.DecomposeChar = [](char16_t ch) { return std::u16string(1, ch); };
    t.ComposeChars = [](std::u16string_view) -> char16_t { return 0xFFFF; };
    t.ScreenSetKind = Zero8;
    t.KeyToHostCode = [](char32_t) { return std::string(); };
    t.CharsetName = [](uint32_t) { return std::string(); };
    t.HandleHotKey = [](uint16_t) {};
    t.PutKey = [](uint16_t) {};
    t.UnlockKeyboard = Nothing;
    t.CaptureToPrinter = Nothing;
    t.CommDebugWindow = [](bool) {};
    // Any nonzero value fails under the header's "0 on success" rule, so the null table reports a
    // failed open.
    t.CommOpen = [](bool) { return -1; };
    t.CommClose = Nothing;
    t.CommErrorText = [](int) { return std::string(); };
    t.StartAutoLogin = Nothing;
    t.TermKeysFile = [](std::string_view) { return std::string(); };
    t.LoadKeysFile = [](std::string_view) {};
    t.SaveKeysFile = [](std::string_view) { return false; };
    t.TransmitKeyPrompt = Nothing;
    t.PrintScreen = [](bool) {};
    t.DefaultColorMap = [](bool, uint16_t*) {};
    t.DefaultColorMapFor = [](bool, uint8_t, uint16_t*) {};
    t.RecolourFromMap = Nothing;
    t.SetTerminalFont = Nothing;
    t.LoadBackgroundPicture = Nothing;
    t.AuxClose = Nothing;
    t.ApplyOldScoAnsi = Nothing;
    // -1 is the header's result for a dialog run without a template.
    t.RunDialog = [](std::string_view) { return -1; };
    t.FileDialog = [](const FileDialogRequest&, std::string&) { return false; };
    t.BrowseForFolder = [](uint16_t, const std::string&) { return std::string(); };
    // 0 is the header's result for Cancel.
    t.ChooseFont = [](const FontDialogRequest&, FontChoice&) { return 0; };
    t.Ask = [](std::string_view, std::string_view, AskButtons) { return 2; };
    t.MenuItemText = [](uint16_t) { return std::string(); };
    t.CaretShapeChanged = Nothing;
    t.ZoomWindow = Nothing;
    t.ShowHelp = [](bool) {};
    t.InvalidateWindow = Nothing;
    t.ScreenBitsPerPixel = [] { return 32; };
    t.VisualOrder = [](std::u16string_view, uint32_t, bool, std::vector<int>&) { return false; };
    t.CreateDesktopShortcut = [](std::string_view, std::u16string_view) { return false; };
    t.ChooseColour = [](uint32_t&) { return false; };
    t.PrinterNames = [] { return std::vector<std::string>(); };
    t.NationalSetName = [](uint8_t) { return std::string(); };
    return t;
}

// Starts as the null table; the composition later overwrites its slots.
MenuServiceTable MenuServices = NullMenuServices();

}  // namespace ui
