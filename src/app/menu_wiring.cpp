/*
 * Builds the service tables through which the menus, the key editor and the mouse actions reach
 * the rest of the program, and installs them. ProgramMenuServices starts from the null table and
 * replaces its entries with lambdas and functions over emulator, connection, printing, console and
 * clipboard state. ProgramKeyEditorServices does the same for the key macros. ComposeMenus
 * installs both tables, sets the language hooks for the title line and the list dialog, and wires
 * the mouse actions. The helpers keep no state; ChooseFromList passes its data through the shared
 * prompt fields, the list-box lines and the pending-command buffer.
 */
#include "app/menu_wiring.h"

#include <algorithm>
#include <iterator>

#include "app/session_wiring.h"
#include "commands/host_files.h"
#include "commands/settings_record.h"
#include "connections/comm_debug_log.h"
#include "connections/comm_interface.h"
#include "console/code_pages.h"
#include "console/console_primitives.h"
#include "console/glyphs/screen_font_model.h"
#include "console/key_input.h"
#include "console/key_queue.h"
#include "console/program_launch.h"
#include "console/screen_buffer.h"
#include "console/screen_review.h"
#include "console/status_line.h"
#include "console/system_services.h"
#include "console/window_paint.h"
#include "commands/interpreter.h"
#include "emulation/input/keyboard.h"
#include "emulation/input/macros.h"
#include "emulation/input/mouse_actions.h"
#include "emulation/input/keys_file.h"
#include "emulation/main_routine.h"
#include "emulation/operations/screen_pages.h"
#include "emulation/receive_loop.h"
#include "emulation/session_services.h"
#include "emulation/text/charsets.h"
#include "emulation/types/emulator_state.h"
#include "emulation/types/family_tables.h"
#include "emulation/types/term_types.h"
#include "printing/print_interface.h"
#include "printing/pictures/background_picture.h"
#include "ui/clipboard/clipboard.h"
#include "ui/message_box.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/key_editor/key_editor.h"
#include "ui/dialogs/small_dialogs.h"
#include "ui/language_module.h"
#include "ui/menus/menu_dispatcher.h"
#include "ui/text_prompts.h"
#include "ui/menus/menu_state.h"

namespace app {

namespace {

ui::MenuTermFamily CurrentFamily() {
    // Families are matched by address against the known family objects; a null pointer or any
    // other family gives Other.
    const auto* family = emulation::EmulatorState.CurrentTermFamily;
    if (family == &emulation::FamilyN7900) return ui::MenuTermFamily::N7900;
    if (family == &emulation::FamilyViewpoint) return ui::MenuTermFamily::Viewpoint;
    if (family == &emulation::FamilyC332) return ui::MenuTermFamily::C332;
    if (family == &emulation::FamilyWyse60) return ui::MenuTermFamily::Wyse60;
    if (family == &emulation::FamilyTv965) return ui::MenuTermFamily::Tv965;
    return ui::MenuTermFamily::Other;
}

// The console's own map, or the PC colour map of the ANSI types.
void DefaultColorMap(bool second, uint16_t* map) {
    // A default-constructed layer state supplies the console's starting map without reading the
    // live one.
    const console::ConsoleLayerState fresh{};
    for (size_t i = 0; i < 16; ++i)
        map[i] = second ? emulation::PcColourTable[i] : fresh.AttrColorMap[i];
}

// A default map in the words of an attribute mode: the console's own map is
// written for its starting mode, the PC colour map for the PC colour mode.
void DefaultColorMapFor(bool second, uint8_t mode, uint16_t* map) {
    uint16_t words[16];
    DefaultColorMap(second, words);
    // The source mode is 4 for the PC map and the console's default attribute mode otherwise; the
    // converted words are then copied into the caller's 16 entries.
    emulation::ConvertAttributeWords(second ? 4 : console::ConsoleScreenState{}.AttributeMode, mode,
                                     words);
    std::copy(std::begin(words), std::end(words), map);
}

void UnlockKeyboard() {
    auto& r = emulation::ReceiveLoop;
    // Enabling, unlocking and clearing the host XOFF all happen before CommSetXon, so input
    // resumes whichever of them held it.
    r.KeyboardEnabled = true;
    r.KeyboardLocked = false;
    r.HostXoff = false;
    connections::CommSetXon();
}

// The window's font made again from the settings' face with the cell size and
// boldness of the current width class; the size it was made with is kept, as
// the FONT command keeps it.
void ApplyScreenFontSettings() {
    auto& s = commands::Settings;
    // Screens wider than 80 columns use slot 1. Each slot keeps its height at index 2*slot and its
    // width at 2*slot+1, so 132 columns read entries 2 and 3.
    const size_t slot = console::ConsoleLayer.ScreenWidth > 80 ? 1 : 0;
    const int height = s.FontCellSize[slot * 2].Get();
    const int width = s.FontCellSize[slot * 2 + 1].Get();
    // A stored height of 0 passes an empty size; a height of 16 and a width of 8 pass "16x8".
    const std::string size =
        height > 0 ? std::to_string(height) + "x" + std::to_string(width) : std::string();
    console::ScreenFontChange change;
    // If the font cannot be made, the settings stay as they were; otherwise the cell size and
    // boldness actually obtained are written back.
    if (!console::SetScreenFont(size, s.FontOption[slot] != 0 ? "BOLD" : "", "", change)) return;
    s.FontCellSize[slot * 2].Set(static_cast<uint16_t>(change.Height));
    s.FontCellSize[slot * 2 + 1].Set(static_cast<uint16_t>(change.Width));
    s.FontOption[slot] = change.Bold ? 1 : 0;
}

// After a language switch the status row's title line carries the new
// version text, unless the host's own status text holds the row.
void RefreshTitleLine() {
    // While the host's status text owns the row, the title line is not rebuilt.
    if (console::ConsoleLayer.HostStatusActive) return;
    emulation::BuildTitleLine();
    emulation::ReceiveLoop.StatusLineDirty = true;
}

// A list of choices in the LISTBOX dialog: the chosen entry comes back in
// the pending-command buffer, which is emptied again whatever the answer.
bool ChooseFromList(std::u16string_view caption, std::u16string_view prompt,
                    const std::vector<std::u16string>& lines, size_t preselected,
                    std::u16string& chosen) {
    // The dialog works in ANSI code-page bytes, so every text is converted on the way in and the
    // answer is converted back.
    auto ansi = [](std::u16string_view text) {
        return platform::WideToBytes(platform::kAnsiCodePage, text);
    };
    // Caption and label are cut to the prompt fields' maximum lengths.
    ui::textPrompts.PromptCaption = ansi(caption).substr(0, ui::kPromptCaptionMax);
    ui::textPrompts.PromptLabel = ansi(prompt).substr(0, ui::kPromptLabelMax);
    auto& list = ui::SmallDialogs.ListBoxLines;
    list.clear();
    for (const std::u16string& line : lines) list.push_back(ansi(line));
    // The preselected index picks the starting text; an index past the end leaves it empty.
    ui::textPrompts.PromptText = preselected < list.size() ? list[preselected] : std::string();
    // Only a result of 1 counts as a choice; on any other result chosen keeps its old value.
    const bool ok = ui::MenuServices.RunDialog("LISTBOX") == 1;
    if (ok) chosen = platform::BytesToWide(platform::kAnsiCodePage, ui::MenuDispatch.PendingCommand, 0);
    // Cleared on every path so that no leftover choice stays in the buffer for the next reader.
    ui::MenuDispatch.PendingCommand.clear();
    list.clear();
    return ok;
}

int OpenConnection(bool reopen) {
    // The comm layer's result is widened to int for the table; CommErrorText narrows it back to
    // uint8_t.
    return static_cast<int>(connections::CommOpen(reopen));
}

}  // namespace

ui::MenuServiceTable ProgramMenuServices() {
    // Entries not replaced below keep the behaviour of the null table.
    ui::MenuServiceTable t = ui::NullMenuServices();
    t.ProcessRunning = [] {
        // A zero handle means no program was launched, and the process check runs only for a
        // non-zero handle.
        const uint64_t process = console::programLaunch.LaunchedProcess;
        return process != 0 && console::ProcessRunning(process);
    };
    t.ForgetLaunchedProgram = [] { console::programLaunch.LaunchedProcess = 0; };
    t.BackgroundPictureLoaded = printing::BackgroundPictureLoaded;
    t.LoadBackgroundPicture = printing::LoadBackgroundPicture;
    // The transmit state is reported as 1 while a transmit is active and 0 otherwise.
    t.TransmitState = []() -> uint8_t { return commands::HostFiles.TransmitActive ? 1 : 0; };
    t.MonitorMode = [] { return emulation::ReceiveLoop.MonitorMode; };
    t.MainLoopIdle = [] { return emulation::MainRoutine.MainLoopIdle; };
    t.KioskLevel = [] { return emulation::Keyboard.KioskLevel; };
    t.WindowMenuName = WindowMenuName;
    t.TermFamily = CurrentFamily;
    t.ClipboardHasText = [] { return platform::CurrentSystemClipboard().HasText(); };
    t.CommIsOpen = connections::CommIsOpen;
    t.CommMethodBuilt = connections::CommMethodBuilt;
    t.CommMethodAvailable = connections::CommMethodAvailable;
    t.ModemDevices = connections::ModemDeviceNames;
    t.ModemSetup = [](std::string_view modem) { connections::ModemSetupDialog(modem); };
    t.OpenHostName = connections::CommConnectedHostName;
    t.DecomposeChar = [](char16_t ch) { return emulation::charsetHooks.DecomposeChar(ch); };
    t.ComposeChars = [](std::u16string_view sequence) {
        // Without a compose hook the answer is 0xFFFF.
        return console::keyInputHooks.ComposeChars
                   ? console::keyInputHooks.ComposeChars(sequence, false)
                   : char16_t{0xFFFF};
    };
    t.ScreenSetKind = [] { return emulation::EmulatorState.GR; };
    t.KeyToHostCode = emulation::CharToHost;
    t.CharsetName = [](uint32_t code) { return emulation::CharsetName(code, false); };
    t.HandleHotKey = [](uint16_t key) { emulation::HandleHotKey(key, false, false); };
    t.PutKey = [](uint16_t key) { console::PutKeyEntry(key); };
    t.UnlockKeyboard = UnlockKeyboard;
    t.CommDebugWindow = [](bool open) {
        if (open)
            connections::CommDebugOpen();
        else
            connections::CommDebugClose();
    };
    t.CommOpen = OpenConnection;
    t.CommClose = connections::CommClose;
    t.CommErrorText = [](int result) {
        return connections::CommErrorText(static_cast<uint8_t>(result));
    };
    t.StartAutoLogin = emulation::StartAutoLogin;
    t.TermKeysFile = [](std::string_view name) {
        const auto* type = emulation::FindTermType(name);
        // A terminal type name that is not found gives an empty keys-file name.
        return type ? emulation::TermDefaultKeysFile(*type) : std::string();
    };
    // The program folder's name is in the system's code page; keys files are named in UTF-8.
    t.LoadKeysFile = [](std::string_view path) {
        (void)emulation::LoadKeysFile(console::Utf8FromSystem(path), true);
    };
    t.SaveKeysFile = emulation::SaveKeysFile;
    t.TransmitKeyPrompt = emulation::TransmitKeyPrompt;
    t.PrinterBusy = [] { return printing::PrinterBusy; };
    t.PrinterErrorBox = [](uint32_t code) {
        ui::CaptionedMessageBox(printing::PrinterErrorText(code), printing::BannerCaption());
    };
    t.PrintScreen = [](bool asPage) {
        if (asPage)
            printing::PrintScreenPage();
        else
            printing::PrintScreenText();
    };
    t.DefaultColorMap = DefaultColorMap;
    t.DefaultColorMapFor = DefaultColorMapFor;
    t.SetTerminalFont = ApplyScreenFontSettings;
    // After a map change, the status attributes are refreshed and the whole window is invalidated
    // so that every cell is repainted with the new map.
    t.RecolourFromMap = [] {
        console::RefreshStatusAttrs();
        console::ScreenWindow().InvalidateWindow();
    };
    t.AuxClose = [] {
        // Aux is closed only while its state is non-zero.
        if (emulation::Services.AuxState() != 0) emulation::Services.AuxClose();
    };
    t.ApplyOldScoAnsi = [] {
        emulation::EmulatorState.OldScoColours = commands::Settings.OldScoAnsi;
    };
    t.ReviewActive = [] { return console::ScreenReview.Active; };
    t.NationalSetName = [](uint8_t index) {
        // Indices 0 to 12 name a national set; any other index gives an empty name.
        return index < 13 ? std::string(emulation::CharsetNameTable[index]) : std::string();
    };
    t.MouseSelection = [](ui::ScreenCellRect& cells) {
        int32_t c1, r1, c2, r2;
        // Without a selection, cells is left untouched and false is returned.
        if (!emulation::SelectionCells(c1, r1, c2, r2)) return false;
        cells = {c1, r1, c2, r2};
        return true;
    };
    return t;
}

// What the mouse's actions run: commands, macros, the picture's adjustment,
// the popup, the clipboard and the character information.
void WireMouseActions() {
    auto& m = emulation::MouseActions;
    // The port is reset to its null form first, so any action not set below keeps the null
    // behaviour.
    m = emulation::NullMouseActionPort();
    m.StartMacro = [](uint16_t key) { emulation::StartMacro(key, false); };
    m.AdjustPicture = [](int32_t x, int32_t y) {
        const auto& paint = console::WindowPaint;
        // The current client size goes along with the mouse position.
        printing::AdjustPictureByMouse(x, y, paint.ClientWidth, paint.ClientHeight);
    };
    m.RunCommand = [](std::string_view line) { commands::ExecuteFunction(line); };
    m.ShowPopup = [](int32_t x, int32_t y, std::string_view address) {
        std::u16string text;
        // Each byte becomes one UTF-16 unit of the same unsigned value, so a byte above 127 maps
        // into U+0080 to U+00FF and is not decoded as UTF-8.
        for (char c : address) text.push_back(static_cast<uint8_t>(c));
        ui::ShowMousePopup(x, y, text);
    };
    m.CopySelection = [](int32_t c1, int32_t r1, int32_t c2, int32_t r2, uint8_t blockType,
                         bool selection) {
        ui::CopyScreenToClipboard(ui::ScreenCellRect{c1, r1, c2, r2}, blockType, selection);
    };
    m.Paste = ui::PasteFromClipboard;
    m.ShowCharInfo = ui::ShowCharInfo;
}

ui::KeyEditorServiceTable ProgramKeyEditorServices() {
    ui::KeyEditorServiceTable t = ui::NullKeyEditorServices();
    t.DefinedKeys = [] {
        std::vector<uint16_t> keys;
        // Each non-empty macro list gives the key of its first node; empty lists are skipped.
        for (const auto& [order, nodes] : emulation::CurrentMacroList())
            if (!nodes.empty()) keys.push_back(nodes.front().Key);
        return keys;
    };
    t.FindDefinition = [](uint16_t key, std::string& text, bool& utf8) {
        const emulation::MacroRec* rec = emulation::FindMacro(key);
        if (rec == nullptr) return false;
        text = rec->Text;
        utf8 = rec->Utf8 != 0;
        return true;
    };
    t.DefineKey = [](uint16_t key, std::string_view text) {
        // Text longer than MaxMacroTextLength is refused before DefineMacro is called; definitions
        // made here have permanent scope.
        if (text.size() > emulation::MaxMacroTextLength) return false;
        return emulation::DefineMacro(key, text, 1, emulation::ScopePermanent);
    };
    t.StartMacro = [](uint16_t key) { return emulation::StartMacro(key, false); };
    return t;
}

void ComposeMenus() {
    // Both tables are replaced whole, and the language hooks and mouse actions are set after them.
    ui::MenuServices = ProgramMenuServices();
    ui::KeyEditorServices = ProgramKeyEditorServices();
    ui::menuLanguageHooks.RefreshTitleLine = RefreshTitleLine;
    ui::menuLanguageHooks.ChooseFromList = ChooseFromList;
    WireMouseActions();
}

}  // namespace app
