#pragma once
// String routines of the utility code used by the barcodes, the key editor
// and the script runner.

#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// The text without leading and trailing bytes of code 32 or less; bytes from
// 128 up are kept.
std::string TrimBlanksL(std::string_view s);

// A short text (at most 255 bytes are read) as a 16-bit unsigned number:
// decimal with a sign, "$", "0x" or "x" hexadecimal, or hexadecimal digits
// followed by "H". On success w is the number; on failure w is the 1-based
// position of the first character that could not be used (the whole
// length for a number outside 0 to 65535).
bool StrToWordS(std::string_view s, uint16_t& w);

// The run-time's number parser for a 32-bit signed value: leading spaces, a
// sign, and "$", "x", "X", "0x" or "0X" for hexadecimal. Returns 0 on
// success, else the 1-based position of the first character it cannot use.
int ValInt32(std::string_view s, int32_t& value);

// Whether two names are equal with ASCII letters compared without case.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace console
