#pragma once
// Character entities of the print markup: the HTML 4.01 names (Latin-1,
// symbols and specials, case-sensitive), "Euro", and numeric references.
#include <string_view>

namespace printing {

// name with or without its leading "&", without ";". False (code 0) for an
// unknown name, a number that does not convert, 0, a surrogate code, or a
// code above 0x10FFFF.
bool DecodeCharEntity(std::string_view name, char32_t& code);

// Told about every name that does not decode (the printer debug trace).
using EntityLogger = void (*)(std::string_view name);
extern EntityLogger EntityLog;

}  // namespace printing
