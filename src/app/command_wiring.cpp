/*
 * Fills the command language's service table with lambdas that reach into the keyboard, the
 * receive loop, the console, the emulator, the UI and printing, so commands never touch those
 * units directly. The table is reset to the null services first, and every entry not assigned
 * afterwards keeps its null behaviour. A few neighbouring hook tables are set here too: the modem
 * dialler's quiet line, the port prompt's printer lookup and two keyboard hooks for the
 * function-key prompt and the local command line. Terminal flags are read and written through a
 * switch that maps each flag to the unit that owns it.
 */
#include "app/command_wiring.h"

#include "commands/command_services.h"
#include "commands/command_support.h"
#include "commands/modem_dialler.h"
#include "commands/screen_commands.h"
#include "commands/startup_services.h"
#include "commands/wait_commands.h"
#include "console/command_line_args.h"
#include "console/console_primitives.h"
#include "console/key_names.h"
#include "console/local_screen.h"
#include "console/program_launch.h"
#include "console/screen_review.h"
#include "console/system_services.h"
#include "console/terminal_window.h"
#include "emulation/command_line.h"
#include "emulation/input/keyboard.h"
#include "emulation/input/keys_file.h"
#include "emulation/input/line_editor.h"
#include "emulation/input/macros.h"
#include "emulation/input/screen_menu.h"
#include "emulation/main_routine.h"
#include "emulation/operations/screen_geometry.h"
#include "emulation/operations/term_executor.h"
#include "emulation/receive_loop.h"
#include "emulation/session_services.h"
#include "emulation/text/charsets.h"
#include "emulation/text/composition.h"
#include "emulation/text/host_text.h"
#include "emulation/types/emulator_state.h"
#include "emulation/types/family_tables.h"
#include "emulation/types/term_types.h"
#include "printing/pictures/background_picture.h"
#include "printing/print_interface.h"
#include "ui/dialog_interface.h"
#include "ui/text_prompts.h"

namespace app {

namespace {

using commands::CellRectangle;
using commands::TerminalFlag;
using emulation::Keyboard;
using emulation::ReceiveLoop;

// Keyboard lock, monitor mode and NCR mode live in the receive loop; only output hold lives in the
// keyboard.
bool GetFlag(TerminalFlag flag) {
    switch (flag) {
        case TerminalFlag::KeyboardLocked:
            return ReceiveLoop.KeyboardLocked;
        case TerminalFlag::OutputHold:
            return Keyboard.OutputHold;
        case TerminalFlag::MonitorMode:
            return ReceiveLoop.MonitorMode;
        case TerminalFlag::NcrMode:
            return ReceiveLoop.NcrMode;
    }
    // Reached only by a value outside the four enumerators, which reads as off.
    return false;
}

// Mirrors GetFlag field by field; a value outside the enumerators changes nothing.
void SetFlag(TerminalFlag flag, bool on) {
    switch (flag) {
        case TerminalFlag::KeyboardLocked:
            ReceiveLoop.KeyboardLocked = on;
            break;
        case TerminalFlag::OutputHold:
            Keyboard.OutputHold = on;
            break;
        case TerminalFlag::MonitorMode:
            ReceiveLoop.MonitorMode = on;
            break;
        case TerminalFlag::NcrMode:
            ReceiveLoop.NcrMode = on;
            break;
    }
}

// A plain renaming of the corners; the numbers pass unchanged, with no shift of base between the
// two rectangle types.
console::CellRect ToCellRect(const CellRectangle& r) {
    console::CellRect c;
    c.Left = r.FirstColumn;
    c.Right = r.LastColumn;
    c.Top = r.FirstRow;
    c.Bottom = r.LastRow;
    return c;
}

}  // namespace

void WireCommands() {
    auto& s = commands::CommandServices;
    // Resetting first means a second call replaces every entry rather than leaving ones set by an
    // earlier wiring.
    s = commands::NullCommandServices();
    s.WaitTurn = [] {
        Keyboard.Hooks.WaitForMessage();
        emulation::PollKeyboard(false);
    };
    s.AbortRequested = [] { return Keyboard.AbortRequested; };
    s.MarkStatusLineDirty = [] { ReceiveLoop.StatusLineDirty = true; };
    s.UpdateStatusLine = [] { Keyboard.Hooks.UpdateStatusLine(); };
    s.ReceiveOnce = emulation::ReceiveFromHost;
    // The pending flag is cleared before the beep, so one deferred bell sounds once however often
    // this is called.
    s.SoundDeferredBell = [] {
        if (!Keyboard.SlowBeepPending) return;
        Keyboard.SlowBeepPending = false;
        console::BeepTone(commands::Settings.BeepPitch.Get());
    };
    s.SetWaitForText = [](std::string_view text) { ReceiveLoop.WaitForText = text; };
    s.SetWaitForDeadline = [](int32_t deadline) { ReceiveLoop.WaitForDeadline = deadline; };
    // The start is taken from the keyboard's millisecond clock; the connection host's DataArrived
    // moves the same start, so incoming data restarts the quiet period.
    s.StartQuietWait = [](uint32_t seconds) {
        Keyboard.QuietWaitSeconds = seconds;
        Keyboard.QuietWaitStart = Keyboard.Hooks.Milliseconds();
    };
    // The key is normalised and then narrowed to 16 bits, the same reading ReviewScreen uses
    // below.
    s.ReadKeyCode = [] {
        return static_cast<uint16_t>(console::NormalizeKeyCode(console::ReadKeyCode()));
    };
    // Only the keyboard source reads the keyboard alone; any other source goes through GetKeyChar.
    // The unformed text is moved out of the key.
    s.ReadTypedChar = [](commands::KeySource source) {
        emulation::KeyChar k = source == commands::KeySource::Keyboard
                                   ? emulation::ReadKeyboardChar()
                                   : emulation::GetKeyChar(true, false);
        return commands::TypedChar{
            .Code = k.Code, .IsChar = k.IsChar, .Unformed = std::move(k.Unformed)};
    };
    s.ReadCharKey = console::ReadCharKey;
    s.TransmitString = emulation::TransmitString;
    // The bytes land in a scratch string and are thrown away; only whether the exact conversion
    // succeeded is returned.
    s.HostSpellsText = [](std::string_view utf8) {
        std::string bytes;
        return emulation::Utf8TextToHostExact(utf8, bytes);
    };
    s.TextInHostSet = emulation::Utf8TextToHostExact;
    s.DialModem = commands::DialModem;
    s.HangUpModem = commands::HangUpModem;
    commands::ModemDial.SetQuietLine = [](bool on) { emulation::TermExecutor.QuietLine = on; };
    s.GetTerminalFlag = GetFlag;
    s.SetTerminalFlag = SetFlag;
    // While the keyboard is already locked, the running deadline is zeroed when the timeout
    // changes.
    s.SetKeyLockTimeout = [](uint32_t tenths) {
        Keyboard.KeyLockTimeout = tenths;
        if (ReceiveLoop.KeyboardLocked) ReceiveLoop.TimeoutDeadline = 0;
    };
    s.KeyLockTimeout = [] { return Keyboard.KeyLockTimeout; };
    s.SetTerminalType = [](std::string_view name) {
        return emulation::SetTerminalType(name, true);
    };
    // With no family selected the mode reads as 1.
    s.FamilyAttrMode = []() -> uint8_t {
        const auto* family = emulation::EmulatorState.CurrentTermFamily;
        return family == nullptr ? 1 : static_cast<uint8_t>(family->AttrMode);
    };
    s.CurrentPage = [] {
        return static_cast<int32_t>(commands::StartupServices.CurrentScreenPage());
    };
    s.SetScreenGeometry = emulation::SetScreenGeometry;
    s.SetScreenColumns = emulation::SetScreenColumns;
    s.DrawFrameBox = [](const CellRectangle& r, std::string_view style) {
        return emulation::DrawFrameBox(ToCellRect(r), style);
    };
    s.CharsetCode = [](std::string_view name) {
        return static_cast<int32_t>(emulation::CharsetCode(name));
    };
    // The slot is the low two bits of NationalExtra, so it is always 0 to 3; NationalExtra 6
    // writes slot 2.
    s.SelectNationalSet = [](uint8_t index) {
        auto& e = emulation::EmulatorState;
        e.NationalSlots[e.NationalExtra & 3] = index;
    };
    // GR takes the kind at once, and the same kind is stored in the G slot chosen by the low two
    // bits of GRSlot.
    s.SelectGrSet = [](uint8_t kind) {
        auto& e = emulation::EmulatorState;
        e.GR = kind;
        e.GSlots[e.GRSlot & 3] = kind;
    };
    s.ComposeChars = [](std::u16string_view text) { return emulation::ComposeChars(text, true); };
    s.StartAutoLogin = emulation::StartAutoLogin;
    s.ParseHostArgument = [](const std::string& text, std::string& user, uint8_t& method) {
        // An index beyond every command-line argument: nothing on the line
        // is taken for a port or a target.
        int index = 0x8000;
        emulation::ParseHostArgument(text, index, user, method);
    };
    s.DefineMacro = [](uint16_t key, std::string_view text) {
        return emulation::DefineMacro(key, text, 1, 0);
    };
    s.StartMacro = emulation::StartMacro;
    s.LoadKeysFile = emulation::LoadKeysFile;
    s.SaveKeysFile = [](std::string_view name) { return emulation::SaveKeysFile(name); };
    // The view may start anywhere from 0 to the column count less the screen width; with 132
    // columns and width 80 that is 0 to 52. A column outside is refused with no redraw. Column 10
    // sets the right limit to 10 + 80 + 1 = 91.
    s.SetViewLeftColumn = [](int32_t column) {
        auto& ring = console::TermScreenRing;
        const int32_t width = console::ConsoleLayer.ScreenWidth;
        if (column < 0 || column > console::Columns() - width) return false;
        ring.ViewLeftColumn = column;
        ring.ViewRightLimit = column + width + 1;
        console::RedrawScreen();
        return true;
    };
    s.PopScreenRect = console::PopScreenRect;
    // MENUBAR has checked the numbers and laid out the columns; the menu
    // takes the area, the column count and the item's place in a column.
    s.ScreenMenuSelect = [](const CellRectangle& r, int32_t, int32_t, int32_t maxLength,
                            std::string& reply, int32_t columns, int32_t itemWidth,
                            int32_t itemOffset) {
        // The two unnamed numbers are ignored; the reply's maximum length becomes the menu's
        // choice capacity.
        emulation::ScreenMenuLayout layout;
        layout.Left = r.FirstColumn;
        layout.Right = r.LastColumn;
        layout.Top = r.FirstRow;
        layout.Bottom = r.LastRow;
        layout.Columns = columns;
        layout.ItemWidth = itemWidth;
        layout.ItemOffset = itemOffset;
        layout.ChoiceCapacity = maxLength;
        return emulation::ScreenMenuSelect(layout, reply);
    };
    s.OpenTextWindow = commands::OpenTextWindow;
    s.FillWindowArea = commands::FillWindowArea;
    s.UpdateWindowTitle = console::UpdateWindowTitle;
    s.RepaintWindow = console::RedrawScreen;
    s.LoadBackgroundPicture = printing::LoadBackgroundPicture;
    s.AdjustPicture = printing::AdjustPicture;
    s.CopyScreenToClipboard = [](const CellRectangle& r) {
        ui::ScreenCellRect cells;
        cells.Left = r.FirstColumn;
        cells.Right = r.LastColumn;
        cells.Top = r.FirstRow;
        cells.Bottom = r.LastRow;
        // The copy's block shape comes from the BlockType setting.
        ui::CopyScreenToClipboard(cells, commands::Settings.BlockType, false);
    };
    s.CopyTextToClipboard = ui::CopyTextToClipboard;
    s.PasteFromClipboard = ui::PasteFromClipboard;
    s.EditColors = [] { ui::EditColors(); };
    s.PrintScreen = printing::PrintScreenText;
    // The prompt reads keys with the same normalisation as ReadKeyCode. The status line is marked
    // dirty afterwards so the next update repaints it over the prompt.
    s.ReviewScreen = [] {
        console::ReviewScreenPrompt(
            [] { return static_cast<uint16_t>(console::NormalizeKeyCode(console::ReadKeyCode())); },
            printing::PrintScreenText);
        emulation::ReceiveLoop.StatusLineDirty = true;
    };
    // A port that failed to open is forgotten too, so the port named next gets its try.
    s.CloseAuxPort = [] {
        // A state of 0 skips the close.
        if (emulation::Services.AuxState() != 0) emulation::Services.AuxClose();
    };
    // The aux flag picks both the settings pair, aux or raw, and the last argument passed to the
    // prompt.
    s.AskPortName = [](bool aux) {
        auto& settings = commands::Settings;
        return aux ? ui::AskPortName(settings.AuxPortParams, settings.AuxPortName, true)
                   : ui::AskPortName(settings.RawPortParams, settings.RawPortName, false);
    };
    // The port prompt hooks are reset before the printer lookup is set, so that lookup is the only
    // hook wired here.
    ui::PortPrompt = ui::NullPortPromptHooks();
    ui::PortPrompt.RawPrinterPort = printing::GetPrinterName;
    s.SetExitCode = [](uint8_t code) { emulation::MainRoutine.ExitCode = code; };
    // Starts argument 0 of the program's own command line with the UTF-8 argument converted to
    // wide text. The result is the DOS error the launch left, converted to 32 bits.
    s.CloneProgram = [](std::string_view argument) -> uint32_t {
        console::ExecProgram(console::ParamStrW(0), commands::Utf8ToWide(argument), false, 1);
        return static_cast<uint32_t>(console::dosState.DosError);
    };
    // The status-row key prompt of the keyboard's function prefix.
    Keyboard.Hooks.PromptFuncKey = commands::PromptFuncKey;
    // The local command line reads its line with the line editor, to the
    // screen's right edge.
    Keyboard.Hooks.EditLine = [](std::string& line, bool useMacro, uint16_t& defineKey,
                                 bool& fromHost) {
        // The edit reaches the screen's right edge. The outputs are written even for an empty
        // line, and the call then returns false.
        emulation::EditedLine edited =
            emulation::EditLine(useMacro, true, console::ConsoleLayer.ScreenWidth);
        line = std::move(edited.Text);
        defineKey = edited.DefineKey;
        fromHost = edited.Host;
        return !line.empty();
    };
}

}  // namespace app
