// The list of keys in the composed program, printed from its review with
// "p": a definition's NUL and byte name the key they stand for, and typed
// text shows as its characters; the job "p" leaves open ends after the
// flush time-out while the review still waits for a key.
#include <string>

#include "command_test_fixture.h"
#include "console/tick_clock.h"
#include "raw_print_file.h"

namespace {

class KeyListReview : public command_test::ComposedCommands {
  protected:
    void SetUp() override {
        ComposedCommands::SetUp();
        printer.Use();
    }
    app_test::RawPrintFile printer{"vz_key_review"};
};

TEST_F(KeyListReview, DefinitionsShowKeysAndTextAndPPrintsTheView) {
    ASSERT_TRUE(emulation::DefineMacro('B', std::string("x\0;\xC3\xA9\x81y", 7), 0,
                                       emulation::ScopeTemporary));
    Type({'p', 27});
    ASSERT_EQ(commands::ExecuteFunction("KEYS"), 0u);
    const std::string printed = printer.Printed();
    EXPECT_NE(printed.find("SYSTEM DEFINED KEYS"), std::string::npos) << printed;
    // A raw printer gets the view in its own code page: é is 0x82 there.
    EXPECT_NE(printed.find("B    x<f1>\x82<81>y"), std::string::npos) << printed;
}

// A clock the waits move: each sleep for a message is one tick.
struct TickingClock : platform::Clock {
    uint32_t Now = 5000000;
    uint32_t Milliseconds() override { return Now; }
    bool PerformanceFrequency(int64_t&) override { return false; }
    bool PerformanceCounter(int64_t&) override { return false; }
    void Sleep(uint32_t ms) override { Now += ms; }
};

struct IdleWatch {
    TickingClock Clock;
    uint32_t Start = 0;
    bool PortOpened = false;
    uint32_t ClosedAfterMs = 0;  // 0 while the printer port is held
};
IdleWatch watch;

TEST_F(KeyListReview, AJobPrintedFromTheReviewEndsAfterTheFlushTimeOutWhileItWaits) {
    watch = IdleWatch{};
    platform::SetClock(&watch.Clock);
    console::ResetTickClock();
    const auto savedWait = console::keyInputHooks.WaitForMessage;
    // Nothing is typed after "p" until the job let its port go (or ten
    // seconds went by); then Esc ends the review.
    console::keyInputHooks.WaitForMessage = [] {
        watch.Clock.Now += 55;
        if (printing::Recorder.OpenRawFiles > 0)
            watch.PortOpened = true;
        else if (watch.PortOpened && watch.ClosedAfterMs == 0)
            watch.ClosedAfterMs = watch.Clock.Now - watch.Start;
        if (watch.ClosedAfterMs != 0 || watch.Clock.Now - watch.Start > 10000)
            console::PutKeyEntry(27);
    };
    commands::Settings.FlushTimer.Set(2);
    watch.Start = watch.Clock.Now;
    Type({'p'});
    const uint32_t status = commands::ExecuteFunction("KEYS");
    console::keyInputHooks.WaitForMessage = savedWait;
    platform::SetClock(nullptr);
    console::ResetTickClock();
    ASSERT_EQ(status, 0u);
    EXPECT_TRUE(watch.PortOpened);
    // Two seconds are 36 ticks of 55 ms.
    EXPECT_GE(watch.ClosedAfterMs, 1900u);
    EXPECT_LE(watch.ClosedAfterMs, 2100u);
    EXPECT_NE(printer.Printed().find("SYSTEM DEFINED KEYS"), std::string::npos);
}

}  // namespace
