/*
 * Parses and trims short byte texts. TrimBlanksL strips control bytes and spaces. ValInt32 reads a
 * signed 32-bit number and reports the position where it stopped. StrToWordS rewrites the
 * trailing-H form and a leading 0x into the $ form before handing the text to ValInt32, then maps
 * its result onto a 16-bit value or an error position. EqualsNoCase compares UTF-16 names with
 * only ASCII letters folded.
 */
#include "console/utility/utility_strings.h"

namespace console {

std::string TrimBlanksL(std::string_view s) {
    // The end is trimmed first so that the start scan stops there; an all-blank text gives an
    // empty string.
    size_t end = s.size();
    while (end > 0 && uint8_t(s[end - 1]) <= 32) --end;
    size_t begin = 0;
    while (begin < end && uint8_t(s[begin]) <= 32) ++begin;
    return std::string(s.substr(begin, end - begin));
}

int ValInt32(std::string_view s, int32_t& value) {
    value = 0;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    // Only one sign is taken: "--5" stops at the second '-' and returns 2.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    bool hex = false;
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // For "-" or "$" alone, i is 1 and the result is 2, one past the text.
    if (i >= s.size()) return int(i) + 1;  // nothing after the sign or prefix
    // n is 64-bit so that the limit check after each digit runs before any overflow: "2147483648"
    // fails at position 10, while "-2147483648" fits.
    int64_t n = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0) return int(i) + 1;
        n = n * (hex ? 16 : 10) + digit;
        // Eight hexadecimal digits are the 32 bits as they stand; decimal
        // stops at the signed range.
        if (hex ? n > 0xFFFFFFFFLL : n > (negative ? 2147483648LL : 2147483647LL))
            return int(i) + 1;
    }
    // The sign applies to hexadecimal too, so "-$1" and "$FFFFFFFF" both give -1.
    value = int32_t(uint32_t(negative ? -n : n));
    return 0;
}

bool StrToWordS(std::string_view original, uint16_t& w) {
    // fullLength is taken before trailing spaces are dropped, so an out-of-range number reports
    // the length with those spaces.
    std::string s(original.substr(0, 255));
    const size_t fullLength = s.size();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t p = 0;
    while (p < s.size() && s[p] == ' ') ++p;
    bool hForm = false;
    if (!s.empty() && (s.back() == 'H' || s.back() == 'h')) {
        // For "H" the result is 1, and for "  H" it is 3, the trimmed length.
        if (p == s.size() - 1) {  // the "H" is all there is
            w = uint16_t(s.size());
            return false;
        }
        s.pop_back();
        // The $ goes where the digits start, so "1GH" becomes "$1G". ValInt32 then reports 3 for
        // the G, and the hForm branch below takes one off to give 2, its place in the original.
        s.insert(p, 1, '$');
        hForm = true;
    } else if (p + 1 < s.size() && s[p] == '0' && (s[p + 1] == 'x' || s[p + 1] == 'X')) {
        // " 0x1F" becomes "  $1F" at the same length, so ValInt32's positions need no shift.
        s[p] = ' ';
        s[p + 1] = '$';
    }
    int32_t value = 0;
    int error = ValInt32(s, value);
    if (error == 0) {
        if (value >= 0 && value <= 65535) {
            w = uint16_t(value);
            return true;
        }
        // A number outside 0 to 65535, such as "-1" or "70000", reports the full length read.
        error = int(fullLength);
    } else if (hForm) {
        error -= 1;
    }
    w = uint16_t(error);
    return false;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        // Only a to z are folded; other letters compare by their code.
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace console
