// The adding-machine calculator of the status row.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "commands/text_console.h"
#include "console/console_primitives.h"
#include "console/messages.h"
#include "console/text_helpers.h"

namespace commands {

// Lasting state of the calculator: the accumulator, the hexadecimal mode and the divided-by-zero
// flag stay in this global between calls of CalculatorPrompt. The prompt therefore reopens with
// its last value and mode, and only ResetCalculator clears them.
CalculatorState Calculator;

// Replaces every field with its default-constructed value; CalculatorPrompt never does this
// itself.
void ResetCalculator() {
    Calculator = CalculatorState{};
}

namespace {

// The largest magnitude shown as a number. Past it, the prompt shows the error text and rings the
// bell, and a hexadecimal result is refused.
inline constexpr double DisplayLimit = 999999999.999999;
// Not a quotient: the value stored in the accumulator after a division by zero. It lies above
// DisplayLimit, so the row shows the error; for example 5 / 0 stores 1.0E13, which is greater than
// 999999999.999999.
inline constexpr double DivideByZero = 1.0E13;
inline constexpr uint16_t KeyF1 = 315;
inline constexpr uint16_t KeyDel = 339;
// What F1 can send: the typed input the keyboard takes at once.
inline constexpr size_t kMaxSentResult = 132;

// Writes the BEL control character (7). It is used for refused keys, unparsable entries and an
// out-of-range display.
void Bell() {
    console::WriteCharCtl(7);
}

// Trailing blanks are cut so the text can end the ':' line or the sent input without padding. An
// all-blank message gives npos + 1 = 0 and becomes empty.
std::string ErrorText() {
    std::string error = console::GetMessageText(916, true);
    error.erase(error.find_last_not_of(' ') + 1);
    return error;
}

}  // namespace

std::string CalculatorText(double value, bool hex) {
    // Hexadecimal: the whole part as 32 bits, ".", seven places; decimal: six places at most.
    if (hex) return console::RealToHex(value);
    // Example: if the trimmed text is "-0.0", every character after the sign is '0' or '.', so the
    // check below drops the '-'; "-0.5" keeps it.
    std::string text = console::RealToStrTrim(value, 18, 6);
    // A negative zero, or a negative value that rounds to zero at six places, is plain zero.
    if (text.starts_with('-') && text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
    return text;
}

// Checks run in order: non-finite, then hexadecimal beyond DisplayLimit, then the decimal ".0" and
// a bare trailing point are stripped, then the length limit. Decimal values above DisplayLimit are
// bounded only by that length check.
std::string CalculatorResultText(double value, bool hex) {
    // The error text stands for a value the text cannot carry whole: one past the 32 bits of the
    // hexadecimal form, or with more decimal digits than the host is sent; never other digits.
    const std::string error = ErrorText();
    if (!std::isfinite(value) || (hex && std::fabs(value) > DisplayLimit)) return error;
    std::string text = CalculatorText(value, hex);
    // Example: a decimal text "12.0" loses its ".0" and becomes "12"; any text still ending in a
    // bare point then loses the point.
    if (!hex && text.size() >= 2 && text.compare(text.size() - 2, 2, ".0") == 0)
        text.resize(text.size() - 2);
    if (!text.empty() && text.back() == '.') text.pop_back();
    // A text longer than the 132 characters F1 may hand over becomes the error text, never a
    // truncated number.
    return text.size() > kMaxSentResult ? error : text;
}

// Each round redraws the hexadecimal marker, the accumulator and the pending operator. It then
// reads one entry ended by an operator key, parses it in decimal or hexadecimal and applies it.
// The loop stops at Esc or F1, and the attribute selection, status mode and cursor state are put
// back at the end.
void CalculatorPrompt() {
    auto& layer = console::ConsoleLayer;
    auto& acc = Calculator.Accumulator;
    const int32_t savedSelection = layer.AttrSelection;
    const bool savedStatus = layer.StatusMode;
    const console::KeepSavedCursorState keep;
    console::SaveCursorState();
    layer.StatusMode = true;
    layer.AttrSelection = 4;
    console::GotoRowCol(layer.StatusRow, 1);
    console::WriteString(console::GetMessageText(914, true));
    console::ClrEol();
    char pending = ' ';
    double entered = 0;
    const uint8_t backspace = Settings.BackspaceChar;
    uint16_t key = 0;
    do {
        console::GotoRowCol(layer.StatusRow, 39);
        if (Calculator.HexMode) {
            layer.AttrSelection = 5;
            console::WriteString(console::GetMessageText(915, true));
            layer.AttrSelection = 4;
        }
        console::ClrEol();
        // The error shows in place of a number when the accumulator is infinite, NaN, beyond
        // DisplayLimit or the result of a division by zero. The pending operator still follows it,
        // and the bell rings on every redraw while this holds.
        if (!std::isfinite(acc) || std::fabs(acc) > DisplayLimit || Calculator.DividedByZero) {
            console::WriteString(console::GetMessageText(916, true) + pending + " ");
            Bell();
        } else {
            const std::string text = CalculatorText(acc, Calculator.HexMode);
            const size_t point = text.find('.');
            // The decimal point is aligned at column 55. Example: "123.5" has its point at index
            // 3, so position is 4 and the text starts at column 52. A text without a point, such
            // as "42", starts at column 56.
            const int32_t position =
                point == std::string::npos ? 0 : static_cast<int32_t>(point) + 1;
            console::GotoRowCol(layer.StatusRow, 56 - position);
            console::WriteString(text + "  " + pending + "  ");
        }
        console::ClrEol();
        std::string entry;
        bool terminated = false;
        // If the cursor reaches the screen width first, the continue below drops the typed digits.
        // The round is then redrawn with the previous key, which is never Esc or F1.
        while (!terminated && layer.CursorCol < layer.ScreenWidth) {
            const uint16_t raw = TextConsolePort.GetKey();
            uint16_t k = raw;
            // Letters are upper-cased so hex digits and 'H' work either way. Del becomes 127, raw
            // code 264 becomes the configured backspace, and any other extended key but F1 becomes
            // 0, which gets the bell.
            if (raw < 256) {
                if (k >= 'a' && k <= 'z') k = static_cast<uint16_t>(k - 32);
            } else if (raw == KeyDel) {
                k = 127;
            } else if (raw == 264) {
                k = backspace;
            } else if (raw != KeyF1) {
                k = 0;
            }
            const bool hexDigit = Calculator.HexMode && k >= 'A' && k <= 'F';
            if (k == '.' || (k >= '0' && k <= '9') || hexDigit) {
                entry.push_back(static_cast<char>(k));
                console::WriteString(std::string(1, static_cast<char>(k)));
            } else if (k == backspace && k != 0 && !entry.empty()) {
                entry.pop_back();
                console::WriteString(
                    std::string{static_cast<char>(backspace), ' ', static_cast<char>(backspace)});
            } else if (k == 13 || k == 24 || k == 27 || k == '*' || k == '+' || k == '-' ||
                       k == '/' || k == '=' || k == 'H' || k == 127 || k == KeyF1) {
                key = k;
                terminated = true;
            } else {
                Bell();
            }
        }
        if (!terminated) continue;
        bool bad = false;
        // A "0" is put in front so that an empty entry parses as 0 and ".5" as 0.5. A second
        // point, as in "1.2.3", stops strtod short of the end and the entry is refused.
        if (!Calculator.HexMode) {
            const std::string text = "0" + entry;
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            if (end != text.c_str() + text.size())
                bad = true;
            else
                entered = v;
        } else {
            // Digits before the first point build the whole part in base 16, and later digits add
            // 1/16, 1/256 and so on; further points are skipped, so a hex entry is never refused.
            // Example: "A.8" gives 10 + 8/16 = 10.5.
            double v = 0;
            const size_t point = entry.find('.');
            const std::string whole = entry.substr(0, point);
            for (char c : whole) v = v * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
            if (point != std::string::npos) {
                double scale = 1.0 / 16;
                for (char c : entry.substr(point + 1)) {
                    if (c == '.') continue;
                    v += (c <= '9' ? c - '0' : c - 'A' + 10) * scale;
                    scale /= 16;
                }
            }
            entered = v;
        }
        if (bad) {
            Bell();
            continue;
        }
        const bool empty = entry.empty();
        // After '*' or '/' completes, the ending key becomes the next pending operator only if it
        // is '*' or '/'.
        auto nextPending = [&] { return key == '*' || key == '/' ? static_cast<char>(key) : ' '; };
        // A pending '*' or '/' takes the entry whatever key ended it, and a '-' key negates the
        // result. Example: accumulator 6, pending '*', entry 2 ended by '-' gives -12. An empty
        // entry counts as 0.
        if ((key == 24 || key == 127) && empty) {
            acc = 0;
            Calculator.DividedByZero = false;
            pending = ' ';
        } else if (key == 24 || key == 127) {
            // Only the typed digits are dropped.
        } else if (key == 27 || key == KeyF1) {
            // Leaving performs no operation.
        } else if (pending == '*') {
            acc *= entered;
            if (key == '-') acc = -acc;
            pending = nextPending();
        } else if (pending == '/') {
            // Only '*', '/' or 'H' with digits, or 24 or 127 with no digits, clear the flag; '+'
            // leaves it set.
            acc = entered == 0 ? DivideByZero : acc / entered;
            if (entered == 0) Calculator.DividedByZero = true;
            if (key == '-') acc = -acc;
            pending = nextPending();
        } else if (key == '+' || key == '=' || key == 13) {
            pending = ' ';
            acc += entered;
        } else if (key == '-') {
            pending = ' ';
            acc = empty ? -acc : acc - entered;
        } else if (key == '*' || key == '/') {
            // With digits, '*' or '/' loads them as the first operand. The operation itself
            // happens when the next entry ends.
            pending = static_cast<char>(key);
            if (!empty) {
                acc = entered;
                Calculator.DividedByZero = false;
            }
        } else if (key == 'H') {
            pending = ' ';
            if (!empty) {
                acc = entered;
                Calculator.DividedByZero = false;
            }
            // The accumulator's value is kept; only its display and the parsing of later entries
            // change base.
            Calculator.HexMode = !Calculator.HexMode;
        }
    } while (key != 27 && key != KeyF1);
    // What follows a division by zero stays the error its stand-in value stands for.
    const std::string text =
        Calculator.DividedByZero ? ErrorText() : CalculatorResultText(acc, Calculator.HexMode);
    // F1 leaves the result as the interpreter's pending input; Esc only shows it.
    if (key == KeyF1) Interpreter.PendingInput = text;
    // The result is shown after ':' at column 11 of the status row, then the saved attribute,
    // status mode and cursor are restored.
    console::GotoRowCol(layer.StatusRow, 11);
    console::WriteString(":" + text);
    console::ClrEol();
    layer.AttrSelection = savedSelection;
    layer.StatusMode = savedStatus;
    console::RestoreCursorState();
}

}  // namespace commands
