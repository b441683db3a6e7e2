// Character entity names, named and numeric, through the decoder and the
// composer's entity parser: no surrogate code and none past U+10FFFF, never a crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "printing/print_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    char32_t code = 0;
    if (printing::DecodeCharEntity(text, code) &&
        (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
        std::abort();
    if (!printing::DecodeCharEntity(text, code) && code != 0) std::abort();
    size_t length = 0;
    if (!text.empty() && text[0] == '&') {
        (void)printing::ParseCharEntity(text, code, length);
        if (length == 0 || length > text.size()) std::abort();
    }
    return 0;
}
