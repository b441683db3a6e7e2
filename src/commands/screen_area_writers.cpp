/*
 * Turns parts of the screen into output: rows of a rectangle go to the output file or the printer,
 * or into the pending send text, and for PICK chosen columns become comma-separated fields. Each
 * writer first parses its area, with ParseAreaText or with its own column list. It then reads each
 * row back through ReadScreenRowText, which asks the console for the cells and turns empty cells
 * into blanks. Writers that need the output file check that it is open before reading anything.
 * They report failures through DivertOrShowMessage, which can give the error key in place of a
 * message.
 */
#include "commands/screen_area_writers.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "commands/command_services.h"
#include "commands/command_support.h"
#include "commands/host_files.h"
#include "console/console_primitives.h"
#include "console/screen_read_back.h"
#include "ui/message_box.h"

namespace commands {

namespace {

// One PICK field. Its column and row ranges are stored low to high, whatever order they were given
// in. Type is 'A', 'N' or '-', and a field left at 0 has no type and is not kept.
struct PickField {
    int32_t FirstColumn, LastColumn, FirstRow, LastRow;
    char Type;
};

// Every area is clipped against these two sizes.
int32_t ScreenRows() {
    return console::ConsoleLayer.ScreenRows;
}
int32_t ScreenColumns() {
    return console::Columns();
}

// Reads whole numbers separated by blanks; false at anything else.
bool ReadNumbers(std::string_view text, std::vector<int32_t>& numbers, size_t most) {
    size_t i = 0;
    // Reading stops once most numbers are in, and any text after them is not looked at. For
    // example, "1 80 3 24 9" with most 4 gives 1, 80, 3 and 24.
    while (numbers.size() < most) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size()) break;
        int64_t v = 0;
        size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Capping at 0x7FFFFFFF on each digit keeps a long digit run from overflowing;
            // "99999999999" reads as 2147483647.
            v = std::min<int64_t>(v * 10 + (text[i] - '0'), 0x7FFFFFFF);
            ++i;
        }
        // A run of digits must end at a blank or at the end of the text, so "5x" or "-3" makes the
        // whole parse false.
        if (i == start || (i < text.size() && text[i] != ' ')) return false;
        numbers.push_back(static_cast<int32_t>(v));
    }
    return true;
}

}  // namespace

bool ParseAreaText(std::string_view text, CellRectangle& area) {
    std::vector<int32_t> n;
    if (!ReadNumbers(text, n, 4)) return false;
    // Missing numbers keep whole-screen defaults, so "10 20" on a 24-row screen gives columns 10
    // to 20 and rows 1 to 24.
    area = {1, ScreenColumns(), 1, ScreenRows()};
    if (n.size() > 0) area.FirstColumn = n[0];
    if (n.size() > 1) area.LastColumn = n[1];
    if (n.size() > 2) area.FirstRow = n[2];
    if (n.size() > 3) area.LastRow = n[3];
    // A host's numbers never reach past the screen.
    area.FirstColumn = std::clamp(area.FirstColumn, 1, ScreenColumns());
    area.LastColumn = std::clamp(area.LastColumn, 1, ScreenColumns());
    area.FirstRow = std::clamp(area.FirstRow, 1, ScreenRows());
    area.LastRow = std::clamp(area.LastRow, 1, ScreenRows());
    return true;
}

std::u16string ReadScreenRowText(int32_t row, int32_t first, int32_t last, bool wide) {
    std::u16string text;
    // A reversed column range gives empty text, not an error.
    if (last < first) return text;
    std::vector<uint32_t> cells(static_cast<size_t>(last - first + 1));
    console::ReadCells(row, first, static_cast<int32_t>(cells.size()), cells.data());
    for (uint32_t c : cells) {
        const char16_t ch = console::CellChar(c);
        // A cell holding 0 reads back as a blank, so the text has one character per column before
        // StoredCharsToText works on it.
        text.push_back(ch == 0 ? u' ' : ch);
    }
    return console::StoredCharsToText(text, wide);
}

bool ScreenAreaToOutput(FunctionCall& call, std::string_view areaText, bool toPrinter,
                        bool lineEnds, bool wide) {
    // The printer needs no open file, so only file output is refused before the area is parsed.
    if (!toPrinter && !CommandServices.OutputFileOpen()) {
        DivertOrShowMessage(call, MessageNoOutputFile);
        return false;
    }
    CellRectangle area;
    if (!ParseAreaText(areaText, area)) {
        DivertOrShowMessage(call, MessageInvalidFunction);
        return false;
    }
    for (int32_t row = area.FirstRow; row <= area.LastRow; ++row) {
        std::string text =
            WideToUtf8(ReadScreenRowText(row, area.FirstColumn, area.LastColumn, wide));
        if (lineEnds) text += "\r\n";
        if (!CommandServices.WriteOutputLine(toPrinter, text, lineEnds ? 4 : 3)) {
            // The printer reports its own failures; a file that cannot take
            // the row is named.
            if (!toPrinter) DivertOrShowMessage(call, MessageDiskErrorOn, HostFiles.OutputFileName);
            return false;
        }
    }
    return true;
}

void PrintWholeScreen(bool wide) {
    for (int32_t row = 1; row <= ScreenRows(); ++row) {
        const std::string text = WideToUtf8(ReadScreenRowText(row, 1, ScreenColumns(), wide));
        // The first row that cannot be printed ends the loop, and no message is given.
        if (!CommandServices.WriteOutputLine(true, text + "\r\n", 4)) return;
    }
}

bool ScreenAreaToSendText(std::string_view areaText) {
    CellRectangle area;
    if (!ParseAreaText(areaText, area)) return false;
    std::u16string text;
    for (int32_t row = area.FirstRow; row <= area.LastRow; ++row) {
        // Rows are joined by a single CR with none after the last one, so two rows give
        // "row1\rrow2".
        if (row != area.FirstRow) text.push_back(u'\r');
        text += ReadScreenRowText(row, area.FirstColumn, area.LastColumn, true);
    }
    // The pending text is replaced only on success; a bad area leaves the earlier text in place.
    Interpreter.PendingSendText = text;
    return true;
}

// Only digits and '.' are kept, and any other character either sets the negative mark or is
// dropped. For example, "(1,234.50)" gives "-1234.50". With sign '-', "12.00-" is negated twice
// and gives "12.00".
std::string FormatNumberField(std::string_view text, char sign) {
    std::string digits;
    bool negative = false;
    for (char c : text) {
        if ((c >= '0' && c <= '9') || c == '.') {
            digits.push_back(c);
            continue;
        }
        // Lower-case letters are raised, so "cr" marks a number negative just as "CR" does.
        const char u = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        if (u == '(' || u == ')' || u == '-' || u == 'B' || u == 'C' || u == 'D' || u == 'R')
            negative = true;
    }
    if (digits.empty()) digits = "0";
    // ".5" becomes "0.5", and text with no digits becomes "0".
    if (digits[0] == '.') digits.insert(digits.begin(), '0');
    if (sign == '-') negative = !negative;
    // A value made only of '0' and '.' never gets a minus, so "0.00-" gives "0.00".
    const bool zero = digits.find_first_not_of("0.") == std::string::npos;
    if (negative && !zero) digits.insert(digits.begin(), '-');
    return digits.substr(0, 80);
}

bool PickColumns(FunctionCall& call, std::string_view columns) {
    if (!CommandServices.OutputFileOpen()) {
        DivertOrShowMessage(call, MessageNoOutputFile);
        return false;
    }
    std::vector<PickField> fields;
    size_t i = 0;
    // Each call skips blanks and returns the next blank-free word, or an empty string at the end
    // of the text.
    auto word = [&] {
        while (i < columns.size() && columns[i] == ' ') ++i;
        const size_t start = i;
        while (i < columns.size() && columns[i] != ' ') ++i;
        return std::string(columns.substr(start, i - start));
    };
    auto more = [&] { return columns.find_first_not_of(' ', i) != std::string_view::npos; };
    // At most 25 fields are read, and any text after them is ignored.
    while (fields.size() < 25 && more()) {
        int32_t n[4];
        for (int k = 0; k < 4; ++k) {
            const std::string w = word();
            n[k] = ParseNumberWord(w).Value;
            // Columns must lie in 1 to 132 and rows in 1 to 24; these are fixed bounds here, not
            // the screen's current size.
            const int32_t high = k < 2 ? 132 : 24;
            // A number is checked only while text remains after it.
            if (more() && (n[k] < 1 || n[k] > high)) {
                char hex[8];
                // The message carries the low byte of the refused number in hex.
                std::snprintf(hex, sizeof hex, " %02X", static_cast<uint8_t>(n[k]));
                DivertOrShowMessage(call, MessageInvalidFunction, hex);
                return false;
            }
        }
        std::string type = word();
        UpperCaseAscii(type);
        PickField f{std::min(n[0], n[1]), std::max(n[0], n[1]), std::min(n[2], n[3]),
                    std::max(n[2], n[3]), 0};
        if (type == "A" || type == "N" || type == "-") {
            f.Type = type[0];
        } else if (!type.empty()) {
            if (!call.DivertToErrorKey()) ui::LangMessageBoxShort("BAD COLUMN TYPE: " + type);
            return false;
        }
        // A field whose type word is missing (text ran out) is read but not kept.
        if (f.Type != 0) fields.push_back(f);
    }
    for (int32_t row = 1; row <= ScreenRows(); ++row) {
        std::string line;
        bool any = false;
        for (const PickField& f : fields) {
            if (row < f.FirstRow || row > f.LastRow) continue;
            // Field columns that reach past the screen are clipped when the row is read.
            const int32_t last = std::min(f.LastColumn, ScreenColumns());
            const int32_t first = std::clamp(f.FirstColumn, 1, ScreenColumns());
            std::string text = WideToUtf8(ReadScreenRowText(row, first, last, true));
            while (!text.empty() && text.back() == ' ') text.pop_back();
            if (any) line += ",";
            // For example, fields "1 10 2 2 A" and "20 30 2 3 N" give row 2 as "\"Smith\",42" and
            // row 3 as "7"; trailing blanks are trimmed before quoting or number formatting.
            line += f.Type == 'A' ? "\"" + text + "\"" : FormatNumberField(text, f.Type);
            any = true;
        }
        // Rows that no field covers write nothing at all.
        if (any && !CommandServices.WriteOutputLine(false, line + "\r\n", 4)) return false;
    }
    return true;
}

}  // namespace commands
