#include "emulation/operations/tab_stops.h"

#include "emulation/types/family_tables.h"

namespace emulation {

void ResetTabStops(uint8_t tabStyle, std::array<uint8_t, kTabStopCount>& stops) {
    if (tabStyle == kTabsEvery8) {
        // Every eight columns as far as a stop's byte reaches; the list stays
        // ascending and ends there.
        for (size_t i = 1; i <= kTabStopCount; ++i) {
            const size_t column = 8 * i - 7;
            stops[i - 1] = column <= 255 ? static_cast<uint8_t>(column) : 0;
        }
    } else if (tabStyle == kTabsNone) {
        for (uint8_t& stop : stops) stop = 0;
    }
}

}  // namespace emulation
