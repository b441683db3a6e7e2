// A numbered message table as a damaged resource could hold it: the reader
// opens it or refuses it, and then looks up ids it names and ids it does not,
// never reading outside the bytes it was given.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "console/utility/utility_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input, so that reading past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    try {
        console::TStStringResource table(std::span<const uint8_t>(bytes), "FUZZ");
        const uint32_t count = table.Count();
        for (uint32_t i = 0; i < count && i < 64; ++i) {
            const size_t entry = 8 + size_t(i) * 12;
            const int32_t id = int32_t(bytes[entry] | bytes[entry + 1] << 8 |
                                       bytes[entry + 2] << 16 | uint32_t(bytes[entry + 3]) << 24);
            table.Text(id);
        }
        table.Text(-1);
        table.Text(0x7FFFFFFF);
    } catch (const console::EUlxStringResourceError&) {
    }
    return 0;
}
