/*
 * Maps the barcode errors' message numbers to their English texts, one case per number, so a
 * barcode exception's code can be turned into the words shown for it.
 */
#include "printing/barcodes/barcode_errors.h"

namespace printing {

std::string StMessageText(int32_t code) {
    switch (code) {
        case kStInvalidUpcALength: return "Invalid code length (must be 11 or 12)";
        case kStInvalidCharacter: return "Invalid character";
        case kStInvalidCheckCharacter: return "Invalid check character";
        case kStInvalidUpcELength: return "Invalid code length (must be 6)";
        case kStInvalidEan8Length: return "Invalid code length (must be 7 or 8)";
        case kStInvalidEan13Length: return "Invalid code length (must be 12 or 13)";
        case kStInvalidSupplementLength: return "Invalid supplemental code length (must be 2 or 5)";
        case kStInvalidPostnetLength: return "Invalid length for POSTNET";
        // Any code that is not a barcode message number gives an empty string rather than a text.
        default: return {};
    }
}

}  // namespace printing
