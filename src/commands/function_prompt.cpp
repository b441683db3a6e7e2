/*
 * Draws a help screen of 22 fixed text rows, then paints each setting's current value highlighted
 * over them through FunctionHelp, one function code at a time. FunctionPrompt then loops: it reads
 * a function line on the status row, runs it through ExecuteFunction and reports a failure. After
 * each line it either ends the prompt, redraws the whole screen, or repaints only the values that
 * function could have changed. All writes go through At, which sets ConsoleLayer.AttrSelection
 * around each write and sets it back to 0. The prompt opens with BeginDirectWrite and closes with
 * EndDirectWrite.
 */
#include "commands/function_prompt.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "commands/command_services.h"
#include "commands/command_support.h"
#include "commands/host_files.h"
#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "commands/text_console.h"
#include "console/console_primitives.h"
#include "console/globals.h"
#include "console/messages.h"
#include "console/system_services.h"
#include "console/terminal_window.h"
#include "console/text/utf8.h"
#include "ui/message_box.h"

namespace commands {

namespace {

// The message written on the status row before each line is read.
inline constexpr uint16_t MessageFunction = 926;

// Rows 1 to 22 of the screen, indexed by row minus one; the rows and columns FunctionHelp paints
// at are placed against this layout, so respacing a line moves where its value belongs.
constexpr std::string_view HelpLines[22] = {
    "HELP SCREEN",
    "LOCAL FUNCTIONS     Printer             Log",
    "Calc      Keys      Stop      End       Defaults             Interpret",
    "Delete[/n] <filename>         Review    Printer-setup",
    "Dir <path>          Print [<text>]      Read <keyfile>       Rename <old> <new>",
    "Save <keyfile>      Type <filename>     Define x <text>      Help [<command>]",
    "OPERATING ENVIRONMENT",
    "                    Status line on/off                           Timeout <x>",
    "Scroll on/off       Sync on/off/fast              Screenmode",
    "Beep on/off/slow    Beep idle on/off    Color     Gauge on/off    Width 80/132",
    "Tab on/off          Tab character x     Tab nn",
    "FILE TRANSFER",
    "Monitor on/off                Keep[/n] [<x1> <x2> <y1> <y2>]",
    "Openi <filename>              Closei    Openo[/n] <filename>       Closeo",
    "Play NCR on/off               Pick <x1> <x2> <y1> <y2> <type>      Retransmit",
    "Transmit on/off     Capture on/long/off    Receive quiet on/off    Purge",
    "COMMUNICATION PARAMETERS",
    "Backspace nnn    Break                                      Term",
    "Baud <nnn>       Data bits 5/6/7/8   Stop bits 1/1.5/2      Parity even/odd/off",
    "Port             Delay <nnn>         Line delay <nnn>       IMOS/IRX/ITX/RMCOS/",
    "Lock on/off      Auto-LF on/off      Full dup/Half dup      UNIX/VRX/TTY",
    "Free memory =            Largest piece =            Received data =",
};

// The codes draw() paints after the text, in this order; a code with no case in FunctionHelp
// paints nothing.
constexpr int32_t PaintedCodes[36] = {38, 29, 83, 90, 91, 104, 81, 75, 76, 49, 2,  19,
                                      71, 51, 74, 6,  32, 35,  52, 5,  42, 77, 62, 99,
                                      3,  10, 50, 34, 36, 114, 13, 61, 22, 28, 1,  18};

// Selection 4 is the highlight used for every current value; resetting to 0 afterwards keeps the
// next write plain.
void At(int32_t row, int32_t column, std::string_view text, int32_t selection = 0) {
    console::GotoRowCol(row, column);
    console::ConsoleLayer.AttrSelection = selection;
    console::WriteString(text);
    console::ConsoleLayer.AttrSelection = 0;
}

// "on" or "off" of a flag at a column, the current one highlighted.
void OnOff(bool value, int32_t row, int32_t column) {
    // Both words are written plain first, then the current one is rewritten highlighted over
    // itself: "on" at column, "off" at column + 3.
    At(row, column, "on off");
    if (value)
        At(row, column, "on", 4);
    else
        At(row, column + 3, "off", 4);
}

void Number(int64_t value, int32_t width, int32_t row, int32_t column) {
    char text[24];
    // The width is a minimum, so a longer number is not cut; for example, width 5 and value 30
    // give "   30".
    std::snprintf(text, sizeof text, "%*lld", static_cast<int>(width),
                  static_cast<long long>(value));
    At(row, column, text, 4);
}

// A text highlighted at a column, each character in the cells it takes, cut
// before the first that would pass the field's last column so that a long one
// does not run over the words after it, and blanks after it to there.
void Field(std::u16string_view text, int32_t row, int32_t column, int32_t blanksTo) {
    console::GotoRowCol(row, column);
    console::ConsoleLayer.AttrSelection = 4;
    // The limit is the cells from column through blanksTo, never negative, and end is the column
    // after what was written. For example, column 45, blanksTo 80 and ten cells give end 55, then
    // 26 blanks.
    const int32_t end = column + console::WriteShownText(text, std::max(blanksTo - column + 1, 0));
    console::ConsoleLayer.AttrSelection = 0;
    if (blanksTo >= end) At(row, end, std::string(static_cast<size_t>(blanksTo - end + 1), ' '));
}

// A setting's text: UTF-8 where its bytes are well formed, else in the system's
// code page, as the settings keep names.
std::u16string SettingText(std::string_view stored) {
    return console::IsValidUtf8(stored) ? Utf8ToWide(stored) : console::WideFromAnsi(stored);
}

// One of the words of a choice, where the help line writes them.
void Choice(int32_t row, std::string_view words, int32_t column, int32_t chosen) {
    At(row, column, words);
    int32_t start = 0;
    // Skips `chosen` slashes to reach the chosen word. For example, "on/off/fast" with chosen 2
    // finds '/' at 2 (start 3), then at 6 (start 7), and highlights "fast" at column + 7.
    for (int32_t i = 0; i < chosen; ++i) start = static_cast<int32_t>(words.find('/', start)) + 1;
    size_t end = words.find('/', start);
    if (end == std::string_view::npos) end = words.size();
    At(row, column + start, words.substr(start, end - start), 4);
}

// The host type's name among those of rows 20 and 21.
void HostTypeChoice(uint8_t hostType) {
    At(20, 61, "IMOS/IRX/ITX/RMCOS/");
    At(21, 61, "UNIX/VRX/TTY");
    // The settings' codes of the host types, where the rows name them.
    static constexpr struct {
        uint8_t Type;
        int32_t Row, Column;
        std::string_view Name;
    } kNames[] = {{1, 20, 61, "IMOS"}, {3, 20, 66, "IRX"}, {4, 20, 70, "ITX"},
                  {6, 20, 74, "RMCOS"}, {7, 21, 61, "UNIX"}, {5, 21, 66, "VRX"},
                  {8, 21, 70, "TTY"}};
    // Both rows are written plain first; a host type code not in the table leaves none
    // highlighted.
    for (const auto& n : kNames)
        if (n.Type == hostType) At(n.Row, n.Column, n.Name, 4);
}

}  // namespace

void FunctionHelp(int32_t code) {
    const auto& s = Settings;
    // Fields passed width as their last column run blanks to the screen's right edge.
    const int32_t width = console::ConsoleLayer.ScreenWidth;
    switch (code) {
        case 38:
            Field(SettingText(s.PrinterName.View()), 2, 29, 39);
            break;
        case 29: {
            RefreshCurrentDirText();
            Field(Utf8ToWide(TextConsole.CurrentDirText), 2, 45, width);
            break;
        }
        case 90:
            OnOff(s.StatusLine != 0, 8, 33);
            break;
        case 81:
            Number(CommandServices.KeyLockTimeout(), 5, 8, 74);
            break;
        case 75:
            OnOff(s.ScrollEnabled != 0, 9, 8);
            break;
        case 76:
            // SyncMode 1 shows "on", 2 shows "fast", and any other value shows "off".
            Choice(9, "on/off/fast", 26, s.SyncMode == 1 ? 0 : s.SyncMode == 2 ? 2 : 1);
            break;
        case 49:
            Field(s.ScreenModeName.View().empty() ? u"<x>" : SettingText(s.ScreenModeName.View()),
                  9, 62, width);
            break;
        case 2:
            Choice(10, "on/off/slow", 6, s.BeepMode == 1 ? 0 : s.BeepMode == 2 ? 2 : 1);
            OnOff(s.BeepIdle != 0, 10, 31);
            break;
        case 19:
            OnOff(s.Gauge != 0, 10, 57);
            break;
        case 71:
            // The width comes from the console's current columns, not from a setting.
            Choice(10, "80/132", 73, console::Columns() == 132 ? 1 : 0);
            break;
        case 51: {
            // The flag is inverted: "on" is shown when TabAsTab is zero.
            OnOff(s.TabAsTab == 0, 11, 5);
            At(11, 35, std::string(1, static_cast<char>(s.TabFillChar)), 4);
            std::string stops;
            for (uint8_t t : s.TabStops) {
                if (t == 0) break;
                const std::string next = " " + std::to_string(t);
                // Stops are added up to the first zero or the first that would pass the width. For
                // example, with width 80 and 36 characters so far, " 120" would reach 84, so the
                // list ends there.
                if (44 + static_cast<int32_t>(stops.size() + next.size()) > width) break;
                stops += next;
            }
            Field(Utf8ToWide(stops), 11, 44, width);
            break;
        }
        case 6:
        case 31:
        case 56:
        case 65: {
            // These codes share the input file's field, from column 7 to column 30.
            const std::string& name = HostFiles.InputFileName;
            Field(name.empty() ? u"<filename>" : Utf8ToWide(name), 14, 7, 30);
            break;
        }
        case 7:
        case 32:
        case 33:
        case 57:
        case 66: {
            const std::string& name = HostFiles.OutputFileName;
            Field(name.empty() ? u"<filename>" : Utf8ToWide(name), 14, 51, 67);
            break;
        }
        case 35:
            OnOff(CommandServices.GetTerminalFlag(TerminalFlag::NcrMode), 15, 10);
            break;
        case 52:
            OnOff(HostFiles.TransmitActive, 16, 10);
            break;
        case 5: {
            const bool memory = HostFiles.CaptureMode == 1;
            // Anything but mode 1 is "off"; in mode 1, a fixed width shows "long", otherwise "on".
            Choice(16, "on/long/off", 29, !memory ? 2 : HostFiles.CaptureFixedWidth ? 1 : 0);
            break;
        }
        case 22:
        case 24:
        case 25:
        case 47:
        case 54:
        case 55:
        case 63:
            HostTypeChoice(s.HostType);
            break;
        case 74:
            OnOff(CommandServices.GetTerminalFlag(TerminalFlag::MonitorMode), 13, 9);
            break;
        case 42:
            OnOff(s.ReceiveQuiet != 0, 16, 58);
            break;
        case 77:
            Number(s.BackspaceChar, 3, 18, 11);
            break;
        case 99:
            Field(SettingText(s.TerminalType.View()), 18, 66, width);
            break;
        case 3: {
            int64_t baud = s.SerialBaud.Get();
            // These three stored values are shown times 100, so 1152 appears as 115200.
            if (baud == 1152 || baud == 1280 || baud == 2560) baud *= 100;
            Number(baud, 6, 19, 6);
            break;
        }
        case 10:
            // Data bits 5 to 8 map to words 0 to 3; out-of-range values are clamped to the ends.
            Choice(19, "5/6/7/8", 28, std::clamp<int32_t>(s.SerialDataBits.Get() - 5, 0, 3));
            break;
        case 50:
            // Code 3 shows "1.5", code 2 shows "2", and any other value shows "1".
            Choice(19, "1/1.5/2", 48,
                   s.SerialStopBits.Get() == 3   ? 1
                   : s.SerialStopBits.Get() == 2 ? 2
                                                 : 0);
            break;
        case 34: {
            // OR with 0x20 lowercases an ASCII letter, so 'E' and 'e' both select "even".
            const char p = static_cast<char>(s.SerialParity | 0x20);
            Choice(19, "even/odd/off", 68, p == 'e' ? 0 : p == 'o' ? 1 : 2);
            break;
        }
        case 36:
            Number(s.SerialPort, 2, 20, 6);
            break;
        case 13:
            Number(s.AsciiCharDelay.Get(), 5, 20, 24);
            break;
        case 61:
            Number(s.AsciiLineDelay.Get(), 5, 20, 49);
            break;
        case 28:
            // Inverted as well: "on" is shown when NoKeyboardLock is zero.
            OnOff(s.NoKeyboardLock == 0, 21, 6);
            break;
        case 1:
            OnOff(s.AutoLF != 0, 21, 26);
            break;
        case 18:
        case 20:
            Choice(21, "Full dup/Half dup", 38, s.FullDuplex != 0 ? 0 : 1);
            break;
        default:
            break;
    }
}

void FunctionPrompt(uint16_t defineKey) {
    auto& layer = console::ConsoleLayer;
    // Restored when the prompt ends, whatever the functions run here left behind.
    const int32_t savedSelection = layer.AttrSelection;
    console::BeginDirectWrite();
    const int32_t width = layer.ScreenWidth;
    auto draw = [&] {
        layer.AttrSelection = 0;
        console::ClrScr();
        for (int32_t row = 1; row <= 22; ++row) {
            std::string text(HelpLines[row - 1]);
            // Section header rows are padded with dashes to one column short of the width; "HELP
            // SCREEN" at width 80 gets 68 dashes, making 79 characters.
            if (row == 1 || row == 7 || row == 12 || row == 17)
                if (static_cast<int32_t>(text.size()) < width)
                    text.append(static_cast<size_t>(width) - text.size() - 1, '-');
            At(row, 1, text);
        }
        At(23, 1, "FOR A LIST OF SPECIAL KEYS, TYPE \"KEYS\"", 4);
        // Written after the row 1 dashes, so the banner and version overwrite them from column 41.
        At(1, 41,
           console::AnsiFromWide(console::TerminalWindowUnit.TitleBanner) +
               console::globals.VersionText);
        for (int32_t code : PaintedCodes) FunctionHelp(code);
        Number(65520, 8, 22, 15);
        Number(65520, 8, 22, 42);
        // The third memory field shows what capture has waiting; the other two are written with a
        // fixed value.
        Number(TextConsolePort.CaptureWaiting(), 8, 22, 69);
        At(24, 1, "ENTER A FUNCTION, OR ENTER TO RETURN: ");
    };
    draw();
    for (;;) {
        const bool status = layer.StatusMode;
        // Status mode is on only while the prompt is written and the line is edited, so the
        // function itself runs under the caller's mode.
        layer.StatusMode = true;
        console::GotoRowCol(layer.StatusRow, 1);
        console::WriteString(console::GetMessageText(MessageFunction, true));
        console::ClrEol();
        std::string line = TextConsolePort.EditLine(width);
        layer.StatusMode = status;
        // Escape alone or an empty line ends the prompt.
        if (line == "\x1b" || line.empty()) break;
        std::string upper = line;
        UpperCaseAscii(upper);
        // HELP again leaves the screen as it is, without running anything.
        if (upper == "HELP") continue;
        const FunctionStatus result = ExecuteFunction(line, defineKey);
        // Success is read from the interpreter, not from result.
        const bool ok = Interpreter.FunctionSucceeded;
        if (!ok)
            ui::LangMessageBoxShort(
                result == 0 ? console::GetMessageText(MessageInvalidFunction, true)
                            : console::GetMessageText(
                                  static_cast<uint16_t>((result & 0xCFFFFFFFu) + 1200), true));
        const int32_t code = Interpreter.CurrentFunction;
        // RESET may leave fewer rows than the cursor was saved on.
        if (code == FunctionCodeOf("RESET") && layer.SavedCursorRow > layer.ScreenRows) {
            layer.SavedCursorRow = 1;
            layer.SavedCursorCol = 1;
        }
        static constexpr int32_t Leaving[] = {8, 16, 21, 23, 27, 46, 49, 53, 60, 71, 82, 99, 117};
        // A function that ended direct writing has left this screen, so it counts as leaving too.
        bool leave = !layer.DirectWrite;
        for (int32_t c : Leaving) leave = leave || c == code;
        // Only a command that did what it was asked ends the prompt; one that
        // failed after leaving this screen gets it drawn again.
        if ((ok && leave) || TextConsolePort.ExitRequested()) break;
        // The command failed after leaving the screen; the whole screen is redrawn and the prompt
        // goes on.
        if (!layer.DirectWrite) {
            console::BeginDirectWrite();
            draw();
            continue;
        }
        // These functions change more than one painted value: 30 repaints the beep and lock
        // fields, 122 to 133 repaint data bits, stop bits and parity, and 36 repaints the port and
        // code 114.
        if (code == 30) {
            FunctionHelp(2);
            FunctionHelp(28);
        } else if (code >= 122 && code <= 133) {
            FunctionHelp(10);
            FunctionHelp(50);
            FunctionHelp(34);
        } else if (code == 36) {
            FunctionHelp(36);
            FunctionHelp(114);
        } else {
            FunctionHelp(code);
        }
    }
    console::EndDirectWrite();
    layer.AttrSelection = savedSelection;
    // The status row was used for the prompt, so it is marked to be drawn again.
    CommandServices.MarkStatusLineDirty();
}

}  // namespace commands
