#pragma once
// The utility code's exceptions that carry a message number, as the barcode
// components raise them. They never leave the barcode units: the print
// routine turns them into a false result.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace printing {

class EStException : public std::runtime_error {
  public:
    EStException(const std::string& message, int32_t code)
        : std::runtime_error(message), ErrorCode(code) {}
    int32_t ErrorCode;
};
class EStBarCodeError : public EStException {
    using EStException::EStException;
};
class EStPNBarCodeError : public EStException {
    using EStException::EStException;
};

// Message numbers of the barcode errors.
inline constexpr int32_t kStInvalidUpcALength = 140;
inline constexpr int32_t kStInvalidCharacter = 141;
inline constexpr int32_t kStInvalidCheckCharacter = 142;
inline constexpr int32_t kStInvalidUpcELength = 143;
inline constexpr int32_t kStInvalidEan8Length = 144;
inline constexpr int32_t kStInvalidEan13Length = 145;
inline constexpr int32_t kStInvalidSupplementLength = 146;
inline constexpr int32_t kStInvalidPostnetLength = 210;

// The utility library's text of a message number; empty when it has none.
std::string StMessageText(int32_t code);

// Raises E with the text of code and code as its ErrorCode.
template <class E>
[[noreturn]] void RaiseStCodeError(int32_t code) {
    throw E(StMessageText(code), code);
}

}  // namespace printing
