/*
 * Shared helpers the dialog models use to read and check their fields: splitting "a|b|c" choice
 * strings, case-blind lookup in a list, decimal and hexadecimal parsing, and filling "%n:x"
 * message patterns. TakeNumber joins them. It reads a field's text, parses it in the field's base
 * and checks the range. On failure it goes through RefuseField, which shows NumberRangeMessage's
 * text and puts the user back on the field. RefuseField returns nullopt, so Ok keeps the dialog
 * open.
 */
#include "ui/dialogs/dialog_model.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "console/messages.h"
#include "console/text_helpers.h"
#include "ui/message_box.h"

namespace ui {

// Every bar yields a piece, empty ones included: "a||b" gives "a", "", "b"; "a|" ends with an
// empty entry; an empty text gives one empty entry, because the loop runs while start <= size.
std::vector<std::string> SplitChoices(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t bar = text.find('|', start);
        const size_t end = bar == std::string_view::npos ? text.size() : bar;
        out.emplace_back(text.substr(start, end - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return out;
}

std::optional<uint32_t> UnsignedNumber(std::string_view text) {
    return console::UnsignedNumber(text);
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Both sides are upper-cased, so among entries differing only in case the lowest index wins.
int FindEntry(const std::vector<std::string>& entries, std::string_view text) {
    const std::string wanted = Upper(text);
    for (size_t i = 0; i < entries.size(); ++i)
        if (Upper(entries[i]) == wanted) return static_cast<int>(i);
    return -1;
}

std::string FormatMessage(std::string_view pattern, const std::vector<std::string>& args) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Only a single digit is read: in "%10:s" the third character is not ':', so it is copied
        // as it stands. The type letter after ':' is skipped whatever it is. Example: "%1:d of
        // %0:s" with {"A", "B"} gives "B of A".
        if (pattern[i] == '%' && i + 3 < pattern.size() && pattern[i + 2] == ':' &&
            std::isdigit(static_cast<unsigned char>(pattern[i + 1]))) {
            const size_t n = static_cast<size_t>(pattern[i + 1] - '0');
            // An index with no argument gives an empty text rather than failing.
            out += n < args.size() ? args[n] : std::string();
            i += 3;
            continue;
        }
        out.push_back(pattern[i]);
    }
    return out;
}

// Only blanks are trimmed, not tabs; lower-case digits are accepted through toupper.
std::optional<uint32_t> HexNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 16 + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c))
                                                       ? c - '0'
                                                       : std::toupper(c) - 'A' + 10);
        // Checked after every digit, so the 64-bit value never exceeds 32 bits before the next
        // multiply: "FFFFFFFF" passes, "100000000" gives nothing.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

std::nullopt_t RefuseField(DialogControls& controls, int id, std::string_view why) {
    LangMessageBoxShort(why);
    // After the box, which takes the focus while it is up.
    controls.SelectField(id);
    return std::nullopt;
}

namespace {
constexpr console::MessageId kMsgNumberRange = 13962;
constexpr console::MessageId kMsgHexNumberRange = 13963;
}  // namespace

std::string NumberRangeMessage(const NumberField& field) {
    const auto shown = [&](uint32_t n) {
        char digits[16];
        // Sixteen characters hold the ten decimal or eight hex digits of any 32-bit value. Hex is
        // shown in capitals without a prefix.
        std::snprintf(digits, sizeof digits, field.Hex ? "%X" : "%u", n);
        return std::string(digits);
    };
    return FormatMessage(
        console::GetMessageText(field.Hex ? kMsgHexNumberRange : kMsgNumberRange, true),
        {shown(field.Low), shown(field.High)});
}

std::optional<uint32_t> TakeNumber(DialogControls& controls, const NumberField& field) {
    const std::string text = controls.Text(field.Id);
    const std::optional<uint32_t> value = field.Hex ? HexNumber(text) : UnsignedNumber(text);
    // Both bounds are inclusive. With Low 1 and High 255, "300" is refused, and so is an empty
    // field.
    if (value && *value >= field.Low && *value <= field.High) return value;
    return RefuseField(controls, field.Id, NumberRangeMessage(field));
}

}  // namespace ui
