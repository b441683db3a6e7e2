/*
 * Turns mouse events in the terminal window into bytes for the host and into local actions, with
 * no platform calls. Reports are built in one of two reporting modes and either sent at once or
 * appended to the interpreter's pending input. Picks read screen rows, cut the word, bracketed
 * choice or address under the pointer, and queue it within kMousePickMax. The shared
 * MouseSelection holds the drag's corners, which SelectionCells and StreamRowSpan put in reading
 * order, and actions that leave the terminal go through the MouseActions table. That table starts
 * as the null table, so those actions do nothing until another unit fills it.
 */
#include "emulation/input/mouse_actions.h"

#include <algorithm>

#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/screen_buffer.h"
#include "console/screen_read_back.h"
#include "emulation/input/keyboard.h"
#include "console/key_input.h"
#include "console/key_queue.h"
#include "console/local_screen.h"
#include "console/screen_review.h"
#include "console/text/utf8.h"
#include "emulation/main_routine.h"
#include "emulation/text/charsets.h"
#include "ui/menus/menu_dispatcher.h"
#include "ui/menus/web_address.h"

namespace emulation {

MouseSelectionState MouseSelection;
MouseActionPort MouseActions = NullMouseActionPort();

namespace {

constexpr char kEsc = 0x1B;

// Example with offset 32: column 10 gives 42, column 300 gives 255, and column 0 or less gives 33,
// the same byte as column 1.
uint8_t CellByte(int32_t value, int32_t offset) {
    // A byte carries at most 255: a farther cell is reported at the edge
    // instead of wrapping into control bytes.
    return static_cast<uint8_t>(std::clamp(value + offset, offset + 1, 255));
}

int32_t Cols() {
    return console::ConsoleScreen.Cols;
}

// A row outside the screen is empty, so a caller's column check then fails and the pick is empty.
std::u16string Row(int32_t row) {
    if (row < 1 || row > console::ConsoleScreen.Rows) return {};
    return console::ReadWindowChars(row, 1, Cols(), false);
}

// A character as the host reads it: the low byte below U+0100, else through
// the host character set.
void AppendHost(std::string& out, char16_t ch) {
    if (ch < 0x100) {
        out.push_back(static_cast<char>(ch));
    } else {
        out += KeyToHostCode(ch);
    }
}

std::string ToHost(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // A pair is one character outside the BMP.
        const char32_t ch = console::NextCodePoint(text, i);
        if (ch >= 0x10000)
            out += CharToHost(ch);
        else
            AppendHost(out, static_cast<char16_t>(ch));
        // Stops once the bound is reached; a character that converts to several bytes can
        // overshoot, so the result is cut to exactly kMousePickMax below.
        if (out.size() >= kMousePickMax) break;
    }
    if (out.size() > kMousePickMax) out.resize(kMousePickMax);
    return out;
}

// The cells of a pick as text: fillers gone, composites as their parts; never longer than the
// bound, nor cut between the halves of a pair.
std::u16string PickText(std::u16string_view cells) {
    std::u16string text = console::StoredCharsToText(cells, true);
    if (text.size() > kMousePickMax) {
        size_t end = kMousePickMax;
        // If unit 132 (index 131) is a high surrogate, only 131 units are kept, so the pair is
        // dropped whole.
        if (text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
        text.resize(end);
    }
    return text;
}

// Characters at U+0100 and above, and bytes 0x80 to 0xFF, are always word characters; in ASCII
// only digits, letters and, when underscore is set, '_' are.
bool IsSeparator(char16_t ch, bool underscore) {
    if (ch >= 0x100) return false;
    if (underscore && ch == '_') return false;
    return ch < '0' || (ch >= ':' && ch <= 0x40) || (ch >= '[' && ch <= 0x60) ||
           (ch >= '{' && ch <= 0x7F);
}

bool IsAddressDelimiter(char16_t ch) {
    switch (ch) {
        case u' ': case u'"': case u'<': case u'>': case u'[': case u']': case u'{': case u'}':
            return true;
        default:
            return false;
    }
}

// The 1-based column of the row's last non-space character, or 0 for a blank row.
int32_t LastNonBlank(const std::u16string& row) {
    for (int32_t c = static_cast<int32_t>(row.size()); c >= 1; --c)
        if (row[c - 1] != u' ') return c;
    return 0;
}

void Queue(std::string_view text) {
    // The waiting input is joined with the new text and assigned back, so the new text always goes
    // after what already waits.
    auto& pending = commands::Interpreter.PendingInput;
    std::string joined(pending.View());
    // Text that does not fit whole is not queued: a cut report or pick would
    // send the host something nobody typed.
    if (joined.size() + text.size() > kMousePickMax) return;
    joined += text;
    pending.Assign(joined);
}

// A pick goes to the host with the text SEND and a paste send, converted by the same rule; one
// that does not fit beside what waits is not queued.
void QueueText(std::u16string_view text) {
    auto& pending = commands::Interpreter.PendingSendText;
    if (pending.size() + text.size() > kMousePickMax) return;
    pending += text;
}

void NoMacro(uint16_t) {}
void NoPicture(int32_t, int32_t) {}
void NoCommand(std::string_view) {}
void NoPopup(int32_t, int32_t, std::string_view) {}
void NoCopy(int32_t, int32_t, int32_t, int32_t, uint8_t, bool) {}
void NoWork() {}

}  // namespace

// Each slot gets a function that ignores its arguments, so a caller never has to test for null.
MouseActionPort NullMouseActionPort() {
    return {NoMacro, NoPicture, NoCommand, NoPopup, NoCopy, NoWork, NoWork};
}

void ResetMouseSelection() {
    MouseSelection = {};
}

std::string MouseReportBytes(MouseButton button, bool press, int32_t col, int32_t row,
                             MouseModifiers m) {
    const auto& l = console::ConsoleLayer;
    std::string out;
    // Mode 1 bytes: ESC, '[', 0x1F, the button digit ('1' left, '2' right, '3' middle), 'P' or
    // 'R', then the column and row each plus 31.
    if (l.MouseReporting == 1) {
        const auto& e = l.MouseEvents;
        const bool wanted = button == MouseButton::Left    ? (press ? e.LeftPress : e.LeftRelease)
                            : button == MouseButton::Right ? (press ? e.RightPress : e.RightRelease)
                                                           : (press ? e.MiddlePress : e.MiddleRelease);
        if (!wanted) return {};
        out = {kEsc, '[', 0x1F};
        out.push_back(button == MouseButton::Left ? '1' : button == MouseButton::Right ? '2' : '3');
        out.push_back(press ? 'P' : 'R');
        out.push_back(static_cast<char>(CellByte(col, 31)));
        out.push_back(static_cast<char>(CellByte(row, 31)));
    } else if (l.MouseReporting == 2) {
        // Alt with the left button selects instead.
        if (button == MouseButton::Left && m.Alt) return {};
        // Button byte: 32 left, 33 middle, 34 right, 35 any release; Shift adds 4, Ctrl sets 16,
        // Alt sets 8. Example: a Ctrl right press at column 10, row 5 gives ESC [ M, byte 50, byte
        // 42, byte 37.
        int32_t b = !press ? 35 : button == MouseButton::Left ? 32 : button == MouseButton::Middle ? 33 : 34;
        if (m.Shift) b += 4;
        if (m.Ctrl) b |= 16;
        if (m.Alt) b |= 8;
        out = {kEsc, '[', 'M'};
        out.push_back(static_cast<char>(b));
        out.push_back(static_cast<char>(CellByte(col, 32)));
        out.push_back(static_cast<char>(CellByte(row, 32)));
    }
    return out;
}

bool ReportMouseEvent(MouseButton button, bool press, int32_t col, int32_t row, MouseModifiers m) {
    const std::string bytes = MouseReportBytes(button, press, col, row, m);
    if (bytes.empty()) return false;
    const std::string report = ToEightBitControls(bytes);
    if (!press && console::ConsoleLayer.MouseReporting == 1)
        return TransmitString(report, kEncodingUnchanged);
    // Queue drops a report that does not fit, so the only sign that it was queued is a change in
    // the pending length.
    const size_t before = commands::Interpreter.PendingInput.Length();
    Queue(report);
    return commands::Interpreter.PendingInput.Length() != before;
}

bool StreamRowSpan(int32_t row, int32_t& first, int32_t& last) {
    const auto& s = MouseSelection;
    int32_t c1 = s.StartCol, r1 = s.StartRow, c2 = s.EndCol, r2 = s.EndRow;
    // Puts the endpoints in reading order, so a drag upward or leftward covers the same cells as
    // one made downward.
    if (r2 < r1 || (r2 == r1 && c2 < c1)) {
        std::swap(c1, c2);
        std::swap(r1, r2);
    }
    if (row < r1 || row > r2) return false;
    first = row == r1 ? c1 : 1;
    const std::u16string text = Row(row);
    last = LastNonBlank(text);
    // For block type 2 the span reaches one cell past the last non-blank one when the row has room
    // for it.
    if (commands::Settings.BlockType == 2 && last < Cols()) ++last;
    // A middle row runs from column 1 to its last non-blank cell; a blank middle row gives last 0
    // and so no span.
    if (row == r2) last = std::min(last, c2);
    return last >= first;
}

bool SelectionCells(int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2) {
    const auto& s = MouseSelection;
    if (!s.Shown) return false;
    col1 = s.StartCol;
    row1 = s.StartRow;
    col2 = s.EndCol;
    row2 = s.EndRow;
    const bool stream = commands::Settings.BlockType == 1 || commands::Settings.BlockType == 2;
    // Stream types (1 and 2) swap whole corners when the end precedes the start. Other types swap
    // rows and columns apart to make a rectangle: start (10,5) and end (3,2) become (3,2) to
    // (10,5).
    if (row2 < row1 || (stream && row2 == row1 && col2 < col1) || (!stream && row2 < row1)) {
        std::swap(row1, row2);
        if (stream) std::swap(col1, col2);
    }
    if (!stream && col2 < col1) std::swap(col1, col2);
    return true;
}

bool PointInSelection(int32_t col, int32_t row) {
    int32_t c1, r1, c2, r2;
    if (!SelectionCells(c1, r1, c2, r2)) return false;
    if (row < r1 || row > r2) return false;
    const bool stream = commands::Settings.BlockType == 1 || commands::Settings.BlockType == 2;
    if (stream) {
        if (row == r1 && col < c1) return false;
        if (row == r2 && col > c2) return false;
    } else if (col < c1 || col > c2) {
        return false;
    }
    const std::u16string text = console::ReadWindowChars(row, 1, console::ConsoleLayer.ScreenWidth, false);
    // A cell past the row's last non-blank character is outside the selection, even when it lies
    // inside the dragged corners.
    return col <= LastNonBlank(text);
}

std::string SelectionText() {
    int32_t c1, r1, c2, r2;
    std::string out;
    if (!SelectionCells(c1, r1, c2, r2)) return out;
    const bool stream = commands::Settings.BlockType == 1 || commands::Settings.BlockType == 2;
    // Rows are added until 255 bytes are collected; only the low byte of each cell is taken, and
    // rows are joined with nothing between them.
    for (int32_t row = r1; row <= r2 && out.size() < 255; ++row) {
        int32_t first = c1, last = c2;
        if (stream && !StreamRowSpan(row, first, last)) continue;
        const std::u16string text = Row(row);
        for (int32_t c = first; c <= last && c <= static_cast<int32_t>(text.size()); ++c)
            out.push_back(static_cast<char>(text[c - 1] & 0xFF));
    }
    if (out.size() > 255) out.resize(255);
    return out;
}

std::u16string WordPick(int32_t col, int32_t row, bool underscore) {
    const std::u16string text = Row(row);
    if (col < 1 || col > static_cast<int32_t>(text.size())) return {};
    const size_t at = static_cast<size_t>(col - 1);
    // A separator under the pointer is picked alone. Otherwise the pick spreads both ways over
    // word characters: in "foo bar_baz" at column 6 it is "bar_baz" with underscore set and "bar"
    // without.
    if (IsSeparator(text[at], underscore)) return PickText(text.substr(at, 1));
    size_t begin = at, end = at + 1;
    while (begin > 0 && !IsSeparator(text[begin - 1], underscore)) --begin;
    while (end < text.size() && !IsSeparator(text[end], underscore)) ++end;
    return PickText(std::u16string_view(text).substr(begin, end - begin));
}

std::u16string BracketPick(int32_t col, int32_t row) {
    const std::u16string text = Row(row);
    if (col < 1 || col > static_cast<int32_t>(text.size())) return {};
    const size_t at = static_cast<size_t>(col - 1);
    // A pointer on a bracket picks nothing. Otherwise the pick is the text between the nearest '['
    // at or before the pointer and the nearest ']' after it, without leading spaces: "[ Yes ]" at
    // column 4 gives "Yes ".
    if (text[at] == u'[' || text[at] == u']') return {};
    const size_t open = text.rfind(u'[', at);
    const size_t close = text.find(u']', at);
    if (open == std::u16string::npos || close == std::u16string::npos) return {};
    std::u16string_view inside = std::u16string_view(text).substr(open + 1, close - open - 1);
    while (!inside.empty() && inside.front() == u' ') inside.remove_prefix(1);
    return PickText(inside);
}

std::string AddressPick(int32_t col, int32_t row) {
    // While a selection is shown, a click inside it picks the selection text and a click outside
    // picks nothing, never the address under the pointer.
    if (MouseSelection.Shown) return PointInSelection(col, row) ? SelectionText() : std::string();
    std::u16string text = Row(row);
    if (col < 1 || col > static_cast<int32_t>(text.size())) return {};
    size_t at = static_cast<size_t>(col - 1);
    if (IsAddressDelimiter(text[at])) return {};
    size_t begin = at;
    while (begin > 0 && !IsAddressDelimiter(text[begin - 1])) --begin;
    std::u16string run;
    // A run that starts its row may go on from the end of the row above.
    if (begin == 0 && row > 1) {
        const std::u16string above = Row(row - 1);
        size_t b = above.size();
        while (b > 0 && !IsAddressDelimiter(above[b - 1]) && above.size() - b < kMousePickMax) --b;
        if (b < above.size()) run = above.substr(b);
    }
    int32_t r = row;
    size_t end = at;
    for (;;) {
        while (end < text.size() && !IsAddressDelimiter(text[end])) ++end;
        run += text.substr(begin, end - begin);
        // The run is bounded whatever the screen holds.
        if (end < text.size() || r >= console::ConsoleLayer.ScreenRows || run.size() >= kMousePickMax)
            break;
        text = Row(++r);
        begin = end = 0;
        // Goes on to the next row only while the run fills its row to the end, and stops when that
        // row is empty or begins with a delimiter.
        if (text.empty() || IsAddressDelimiter(text[0])) break;
    }
    // One trailing '.' is dropped, so a full stop after an address is not taken as part of it.
    if (!run.empty() && run.back() == u'.') run.pop_back();
    return ToHost(run);
}

WheelEffect MouseWheelEffect(int16_t delta, const WheelState& s) {
    // On the local screen every turn is an arrow key: a zero or upward delta is Up.
    if (s.LocalScreen) return delta >= 0 ? WheelEffect::KeyUp : WheelEffect::KeyDown;
    if (s.Action == 1 || s.Alt || s.Review) {
        if (s.Review) {
            if (delta >= 0) return WheelEffect::KeyUp;
            // In review a downward turn leaves review (Escape) when already at the live screen,
            // else scrolls down.
            return s.ReviewAtLiveScreen ? WheelEffect::Escape : WheelEffect::KeyDown;
        }
        // Outside review, only an upward turn while the main loop is idle starts review.
        return s.MainLoopIdle && delta > 0 ? WheelEffect::StartReview : WheelEffect::Nothing;
    }
    if (s.Action == 2) {
        // With action 2 the window's default handling takes the turn while the main loop is busy;
        // when idle, a delta of 0 counts as Down.
        if (!s.MainLoopIdle) return WheelEffect::Default;
        return delta > 0 ? WheelEffect::KeyUp : WheelEffect::KeyDown;
    }
    return WheelEffect::Nothing;
}

bool MouseWheel(int16_t delta, bool alt) {
    WheelState s;
    s.Alt = alt;
    s.LocalScreen = console::LocalScreenActive();
    s.Review = console::ScreenReview.Active;
    s.ReviewAtLiveScreen = console::ScreenReview.Offset == 0;
    s.MainLoopIdle = MainRoutine.MainLoopIdle;
    s.Action = commands::Settings.MouseWheelAction;
    switch (MouseWheelEffect(delta, s)) {
        case WheelEffect::KeyUp:
            // 72 and 80 are the PC scan codes of the Up and Down arrow keys.
            console::PutExtendedKey(72, false, false, false);
            break;
        case WheelEffect::KeyDown:
            console::PutExtendedKey(80, false, false, false);
            break;
        case WheelEffect::Escape:
            console::PutCharKey(27);
            break;
        case WheelEffect::StartReview:
            ui::QueuePendingCommand("review");
            break;
        case WheelEffect::Default:
            return false;
        case WheelEffect::Nothing:
            break;
    }
    return true;
}

void RunMouseAction(uint8_t action, uint16_t argument, int32_t x, int32_t y, int32_t col,
                    int32_t row) {
    // Bit 7 of the action byte is ignored. Actions 8 and 9 are 1 and 2 with '_' as a word
    // character; 1, 8 and 5 add Enter, and only when the pick is not empty.
    switch (action % 128) {
        case 1:
        case 8: {
            const std::u16string word = WordPick(col, row, action % 128 == 8);
            if (!word.empty()) QueueText(word + u"\r");
            break;
        }
        case 2:
        case 9:
            QueueText(WordPick(col, row, action % 128 == 9));
            break;
        case 3:
            MouseActions.StartMacro(argument);
            break;
        case 4:
            MouseActions.AdjustPicture(x, y);
            break;
        case 5: {
            const std::u16string choice = BracketPick(col, row);
            if (!choice.empty()) QueueText(choice + u"\r");
            break;
        }
        case 6: {
            const std::string command = ui::WebStartCommand(AddressPick(col, row));
            // The address becomes a command line, which runs only when WebStartCommand gives one;
            // the popup of action 7 gets the address even when it is empty.
            if (!command.empty()) MouseActions.RunCommand(command);
            break;
        }
        case 7:
            MouseActions.ShowPopup(x, y, AddressPick(col, row));
            break;
        case 10:
        case 12: {
            int32_t c1, r1, c2, r2;
            if (SelectionCells(c1, r1, c2, r2)) {
                MouseActions.CopySelection(c1, r1, c2, r2, commands::Settings.BlockType, true);
            } else {
                const auto& l = console::ConsoleLayer;
                // With no selection shown, the whole screen is copied as block type 0 and the last
                // argument says it is not a selection; action 12 then pastes the copy.
                MouseActions.CopySelection(1, 1, l.ScreenWidth, l.ScreenRows, 0, false);
            }
            if (action % 128 == 12) MouseActions.Paste();
            break;
        }
        case 11:
            MouseActions.Paste();
            break;
        case 13:
            MouseActions.ShowCharInfo();
            break;
        default:
            break;
    }
}

}  // namespace emulation
