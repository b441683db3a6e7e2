// Host streams through the end-sequence matcher of passthrough print: end
// sequences taken from the input, the rest fed a byte at a time. What the
// matcher holds never outgrows the longer end sequence, and every byte comes
// out either released or as part of the end.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "emulation/operations/passthrough_print.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const size_t endLength = data[0] % 11, secondLength = data[1] % 11;
    if (size < 3 + endLength + secondLength) return 0;
    emulation::PassthroughMatcher m;
    m.RestartByte = data[2];
    m.End.assign(reinterpret_cast<const char*>(data + 3), endLength);
    m.SecondEnd.assign(reinterpret_cast<const char*>(data + 3 + endLength), secondLength);
    const size_t start = 3 + endLength + secondLength;
    std::string released;
    size_t outside = 0;
    for (size_t i = start; i < size; ++i) {
        const auto step = m.Feed(data[i], released);
        if (step == emulation::PassthroughMatcher::Step::Outside) ++outside;
        if (m.Match.size() > std::max(m.End.size(), m.SecondEnd.size())) std::abort();
        if (step == emulation::PassthroughMatcher::Step::Done) {
            if (!m.Match.empty()) std::abort();
            return 0;
        }
        if (released.size() + m.Match.size() + outside != i - start + 1) std::abort();
    }
    return 0;
}
