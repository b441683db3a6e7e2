#pragma once
// A clock a test installs for as long as it lives, without a high-resolution
// counter. The day's tick count carries on from the last counter read, so it
// starts afresh on this clock and again when the real one comes back.
#include "console/tick_clock.h"

namespace testclock {

class InstalledClock : public platform::Clock {
  public:
    InstalledClock() {
        platform::SetClock(this);
        console::ResetTickClock();
    }
    ~InstalledClock() override {
        platform::SetClock(nullptr);
        console::ResetTickClock();
    }
    InstalledClock(const InstalledClock&) = delete;
    InstalledClock& operator=(const InstalledClock&) = delete;
    bool PerformanceFrequency(int64_t&) override { return false; }
    bool PerformanceCounter(int64_t&) override { return false; }
};

}  // namespace testclock
