// Mapping-file text as a user or a download may leave it: the loader takes
// it, skipping the lines it cannot read, and what it took is sorted and
// looked up both ways.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "emulation/text/mapping_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    using namespace emulation;
    UniTable table;
    std::vector<size_t> badLines;
    const bool clean =
        ParseUniText(std::string_view(reinterpret_cast<const char*>(data), size), table, badLines);
    if (clean != badLines.empty()) __builtin_trap();
    // Bad lines are counted from 1, each once, in order.
    for (size_t i = 0; i < badLines.size(); ++i)
        if (badLines[i] == 0 || (i > 0 && badLines[i] <= badLines[i - 1])) __builtin_trap();
    for (size_t i = 1; i < table.Entries.size(); ++i)
        if (table.Entries[i - 1].Host > table.Entries[i].Host) __builtin_trap();
    for (size_t i = 0; i < table.Entries.size(); ++i) {
        const UniEntry& e = table.Entries[i];
        // The first entry of a run of equal hosts is the one that answers.
        if (i == 0 || table.Entries[i - 1].Host != e.Host)
            if (UniLookup(table, e.Host) != static_cast<uint16_t>(e.Unicode)) __builtin_trap();
        (void)UniReverseLookup(table, e.Unicode);
    }
    return 0;
}
