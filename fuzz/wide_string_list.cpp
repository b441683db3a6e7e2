// Arbitrary bytes as a UTF-16 list file: loading never reads past the bytes,
// no line holds a line break, and what is saved loads back the same.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "console/wide_strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    console::WideStringList list;
    list.LoadFromBytes(std::span(data, size));
    for (int32_t i = 0; i < list.GetCount(); ++i)
        for (char16_t c : list.Get(i))
            if (c == u'\r' || c == u'\n') __builtin_trap();
    const std::string saved = list.SaveToBytes();
    console::WideStringList back;
    back.LoadFromBytes(std::span(reinterpret_cast<const uint8_t*>(saved.data()), saved.size()));
    if (back.GetCount() != list.GetCount()) __builtin_trap();
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (back.Get(i) != list.Get(i)) __builtin_trap();
    return 0;
}
