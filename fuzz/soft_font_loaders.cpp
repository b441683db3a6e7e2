// Arbitrary glyph data through the soft-font loaders as the connection feeds
// them: the first byte picks the download (after ESC P and its parameters)
// or the Wyse hex form (after ESC c A). Every glyph in the store keeps its
// size within the loaders' bounds and the Wyse banks hold known sets.

#include <cstdint>
#include <string>

#include "app/host_input_wiring.h"
#include "console/tick_clock.h"
#include "console/window_paint.h"
#include "emulation/parser/recogniser.h"
#include "emulation/types/emulator_state.h"
#include "emulation/types/term_types.h"
#include "headless_window.h"

namespace {

HeadlessWindow Window;
int32_t FixedTick() {
    return 1;
}

// Time passes only when the loader sleeps, so a quiet host ends the load at once.
class SleepClock final : public platform::Clock {
  public:
    uint32_t Milliseconds() override { return now; }
    bool PerformanceFrequency(int64_t&) override { return false; }
    bool PerformanceCounter(int64_t&) override { return false; }
    void Sleep(uint32_t ms) override { now += ms + 1; }
    uint32_t now = 1000;
};
SleepClock Clock;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    using namespace emulation;
    platform::SetClock(&Clock);
    StartHeadlessTerminal(Window, FixedTick);
    const bool wyse = (data[0] & 1) != 0;
    SetTerminalType(wyse ? "WYSE60" : "VT220", false);
    std::string bytes = wyse ? "\x1b" "cA" : "\x1bP";
    bytes.append(reinterpret_cast<const char*>(data) + 1, size - 1);
    app::ReceiveHostBytes(bytes, (data[0] & 2) != 0);
    for (const console::MonoGlyph& g : console::GlyphBitmaps.SoftGlyphs) {
        if (!g.Exists()) continue;
        if (g.Width < 1 || g.Width > 16 || g.Height < 1 || g.Height > 18 ||
            g.Bits.size() != static_cast<size_t>((g.Width + 7) / 8) * g.Height)
            __builtin_trap();
    }
    for (uint8_t set : EmulatorState.CharBanks)
        if (set > commands::kGSetOemControlsShown) __builtin_trap();
    console::FreeGlyphBitmaps();
    SetRecogniserSource(nullptr);
    console::SetScreenWindow(nullptr);
    platform::SetClock(nullptr);
    return 0;
}
