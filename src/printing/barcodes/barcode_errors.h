#pragma once
// The barcodes raise the utility code's exceptions, each with its numbered
// message from the library's table. They never leave the barcode units: the
// print routine turns them into a false result.
#include <cstdint>

#include "console/utility/utility_errors.h"

namespace printing {

using console::EStBarCodeError;
using console::EStException;
using console::EStPNBarCodeError;
using console::RaiseStCodeError;

// Message numbers of the barcode errors.
inline constexpr int32_t kStInvalidUpcALength = console::stscBadCodeLength11or12;
inline constexpr int32_t kStInvalidCharacter = console::stscBadCharacter;
inline constexpr int32_t kStInvalidCheckCharacter = console::stscBadCheckCharacter;
inline constexpr int32_t kStInvalidUpcELength = console::stscBadCodeLength6;
inline constexpr int32_t kStInvalidEan8Length = console::stscBadCodeLength7or8;
inline constexpr int32_t kStInvalidEan13Length = console::stscBadCodeLength12or13;
inline constexpr int32_t kStInvalidSupplementLength = console::stscBadSupplementLength;
inline constexpr int32_t kStInvalidPostnetLength = console::stscBadPostnetLength;

}  // namespace printing
