// What the composed program gives the units for start-up, close-down, the
// receive loop's clock and the texts of system errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../common/installed_clock.h"
#include "../emulation/terminal_test_fixture.h"
#include "app/composition.h"
#include "commands/console_screens.h"
#include "commands/host_files.h"
#include "commands/interpreter.h"
#include "commands/startup_services.h"
#include "commands/text_console.h"
#include "console/console_primitives.h"
#include "console/messages.h"
#include "console/screen_buffer.h"
#include "console/system_services.h"
#include "console/tick_clock.h"
#include "emulation/channels/capture.h"
#include "emulation/input/keyboard.h"
#include "emulation/input/macros.h"
#include "emulation/parser/recogniser.h"
#include "emulation/receive_loop.h"
#include "emulation/session_services.h"

namespace {

using console::ConsoleLayer;

// The program is composed in the BeforeType override, and each test then starts a VT220 session on
// it.
class ProgramServices : public emulation_test::TerminalTest {
  protected:
    void BeforeType() override { app::ComposeProgram(); }
    void SetUp() override { Start("VT220"); }
    // Each unit a test here changes is reset before the base teardown: the key ring, macro frames,
    // receive-loop flags, capture mode and start-up services. Without this, state such as the
    // capture mode 3 or the three macro frames set in the start-up test would reach the next test.
    void TearDown() override {
        emulation::ScreenOperations.Hooks = {};
        emulation::ResetKeyboard();
        emulation::ResetMacros();
        emulation::ResetReceiveLoop();
        emulation::ResetCaptureUnit();
        commands::ResetHostFiles();
        commands::ResetStartupServices();
        TerminalTest::TearDown();
    }
};

// The system's message table as a test sets it, in place of the real one.
class ScriptedErrors final : public platform::SystemServices {
  public:
    // The system in force is kept before this object installs itself, so every call except
    // ErrorMessage passes straight to it. The destructor installs nullptr, so the object is only
    // meant to live for one test's scope.
    ScriptedErrors() : real_(platform::CurrentSystem()) { platform::SetSystemServices(this); }
    ~ScriptedErrors() override { platform::SetSystemServices(nullptr); }

    // Records the language it was asked in and gives scripted text. Code 5 gets a short message,
    // 1234 gets 300 characters to test the length cut, and every other code gets an empty string,
    // as a code with no system text.
    std::string ErrorMessage(uint32_t code, uint16_t languageId) override {
        askedLanguage = languageId;
        if (code == 5) return "Access is denied.";
        if (code == 1234) return std::string(300, 'x');
        return {};
    }
    // Starts at 0xFFFF so the test can tell whether ErrorMessage was called with the language id
    // at all.
    uint16_t askedLanguage = 0xFFFF;

    // From here on every member only forwards to the kept system, so the rest of the program
    // behaves as usual.
    std::optional<std::string> EnvironmentVariable(std::string_view n) override {
        return real_.EnvironmentVariable(n);
    }
    std::string FullPath(std::string_view p) override { return real_.FullPath(p); }
    std::string CurrentDirectory(uint8_t d) override { return real_.CurrentDirectory(d); }
    std::u16string CurrentDirectoryW() override { return real_.CurrentDirectoryW(); }
    platform::LocalTime Now() override { return real_.Now(); }
    uint64_t FindFirstEntry(std::string_view p, platform::DirEntry& e) override {
        return real_.FindFirstEntry(p, e);
    }
    bool FindNextEntry(uint64_t h, platform::DirEntry& e) override {
        return real_.FindNextEntry(h, e);
    }
    void FindClose(uint64_t h) override { real_.FindClose(h); }
    int32_t GetFileDosTime(std::FILE* f, int32_t& p) override { return real_.GetFileDosTime(f, p); }
    int32_t SetFileDosTime(std::FILE* f, int32_t p) override { return real_.SetFileDosTime(f, p); }
    std::u16string CommandLineW() override { return real_.CommandLineW(); }
    std::u16string ModuleFileNameW() override { return real_.ModuleFileNameW(); }
    std::string WideToAnsi(std::u16string_view t) override { return real_.WideToAnsi(t); }
    std::u16string AnsiToWide(std::string_view t) override { return real_.AnsiToWide(t); }
    platform::StartedProcess StartProcess(std::u16string_view c, uint16_t s) override {
        return real_.StartProcess(c, s);
    }
    bool ProcessRunning(uint64_t h) override { return real_.ProcessRunning(h); }
    std::optional<uint32_t> ProcessExitCode(uint64_t h) override {
        return real_.ProcessExitCode(h);
    }
    void CloseProcessHandle(uint64_t h) override { real_.CloseProcessHandle(h); }
    void CloseProcessWindow(uint32_t id) override { real_.CloseProcessWindow(id); }
    void WaitForMessageOrProcess(uint64_t h) override { real_.WaitForMessageOrProcess(h); }
    void Sleep(uint32_t ms) override { real_.Sleep(ms); }

  private:
    platform::SystemServices& real_;
};

// ErrorText asks the system for its text and cuts it to 255 characters, so the 300-character text
// comes back as 255. The two 0x3000000x codes read as the program's own messages, not the
// system's. A code with no system text, and code 0, give an empty string.
TEST_F(ProgramServices, ErrorCodesReadAsTheSystemsTextOrTheProgramsMessage) {
    ScriptedErrors system;
    // A fixed language id is installed so the test can check that it reaches ErrorMessage
    // unchanged.
    console::messages.languageId = [] { return uint16_t{0x0407}; };
    const struct {
        uint32_t code;
        std::string text;
    } cases[] = {
        {5, "Access is denied."},
        {1234, std::string(255, 'x')},  // cut to 255 characters
        {77, ""},                       // a code the system has no text for
        {0x30000001, "Unknown function"},
        {0x30000003, "Function failed"},
        {0, ""},
    };
    // SCOPED_TRACE names the failing code, since all six cases share one EXPECT.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(emulation::ErrorText(c.code), c.text);
    }
    // The system is asked in the user's language.
    EXPECT_EQ(system.askedLanguage, 0x0407);
    // The language hook is cleared so later tests do not inherit the fixed id.
    console::messages.languageId = nullptr;
}

// A millisecond counter the test moves.
class SteppedClock final : public testclock::InstalledClock {
  public:
    // Time here is only what the test sets: Milliseconds reads `now`, and Sleep advances it
    // instead of waiting, so a loop that sleeps never blocks.
    uint32_t Milliseconds() override { return now; }
    void Sleep(uint32_t ms) override { now += ms; }
    uint32_t now = 55 * 1000;
};

// The receive loop's Ticks hook follows console::BiosTicks. Moving the clock on by 55 × 3 = 165 ms
// moves it on by exactly 3 ticks. The bare hooks, without the composed program, give the same
// value on every call.
TEST_F(ProgramServices, TheReceivePassRunsOnTheDayClock) {
    SteppedClock clock;
    // The tick clock is reset before composing and again at the end, so nothing read from the
    // stepped clock carries into other tests.
    console::ResetTickClock();
    app::ComposeProgram();
    const int32_t start = emulation::ReceiveLoop.Hooks.Ticks();
    EXPECT_EQ(start, console::BiosTicks());
    clock.now += 55 * 3;
    EXPECT_EQ(emulation::ReceiveLoop.Hooks.Ticks(), start + 3);
    // Without the program the clock stands still.
    EXPECT_EQ(emulation::NullReceiveLoopHooks().Ticks(), emulation::NullReceiveLoopHooks().Ticks());
    console::ResetTickClock();
}

TEST_F(ProgramServices, StartUpTakesTheMonochromeColoursAndClearsTheSessionState) {
    auto& s = commands::StartupServices;
    // Every entry is first set to 0x1F, so a map the call left untouched would fail the
    // comparison.
    std::fill(ConsoleLayer.AttrColorMap.begin(), ConsoleLayer.AttrColorMap.end(), uint16_t{0x1F});
    // Copies the 16 monochrome entries; the status attribute is then the low byte of entry 4.
    s.UseMonochromeColorMap();
    EXPECT_TRUE(std::equal(commands::MonochromeColorMap, commands::MonochromeColorMap + 16,
                           ConsoleLayer.AttrColorMap.begin()));
    // The status row follows the new map.
    EXPECT_EQ(ConsoleLayer.StatusAttr, commands::MonochromeColorMap[4] & 0xFF);

    // What a session leaves behind.
    auto& r = emulation::ReceiveLoop;
    // Each piece of session state is set away from its start-up value, so every check below proves
    // that InitRuntimeGlobals cleared it.
    ASSERT_TRUE(emulation::Keyboard.KeyRing.Put('k'));
    r.KeyboardEnabled = false;
    r.KeyboardLocked = true;
    r.AutoLoginState = 2;
    r.StatusLineDirty = false;
    commands::HostFiles.CaptureMode = 3;
    // CaptureModeChanged is called after the mode is set, so the check on ConsoleLayer.Capturing
    // covers state derived from the mode, not only the HostFiles field.
    emulation::CaptureModeChanged();
    commands::Interpreter.ErrorKey = 59;
    commands::Interpreter.FunctionReply = "reply";
    commands::Interpreter.PendingInput = "input";
    commands::Interpreter.PendingSendText = u"typed";
    // Two bytes of a sequence left half read, which start-up must drop.
    emulation::SeqBuffer.assign(reinterpret_cast<const uint8_t*>("\x1b["), 2);
    // Three macro frames. After start-up exactly one is left, with mode 0.
    emulation::Macros.Frames.resize(3);
    // The first argument is true, with a directory text that must reach the text console as given.
    s.InitRuntimeGlobals(true, "C:\\WORK\\");

    EXPECT_TRUE(emulation::Keyboard.KeyRing.Empty());
    EXPECT_TRUE(r.KeyboardEnabled);
    EXPECT_FALSE(r.KeyboardLocked);
    EXPECT_EQ(r.AutoLoginState, 0);
    EXPECT_TRUE(r.StatusLineDirty);
    EXPECT_EQ(commands::HostFiles.CaptureMode, 0);
    EXPECT_FALSE(ConsoleLayer.Capturing);
    EXPECT_EQ(commands::Interpreter.ErrorKey, 0);
    EXPECT_EQ(commands::Interpreter.FunctionReply.Str(), "");
    EXPECT_EQ(commands::Interpreter.PendingInput.Str(), "");
    EXPECT_TRUE(commands::Interpreter.PendingSendText.empty());
    EXPECT_EQ(emulation::SeqBuffer.size(), 0u);
    ASSERT_EQ(emulation::Macros.Frames.size(), 1u);
    EXPECT_EQ(emulation::Macros.Frames[0].Mode, 0);
    EXPECT_EQ(commands::TextConsole.CurrentDirText, "C:\\WORK\\");
    // After start-up the receive loop's wait deadline does not read as already passed.
    EXPECT_FALSE(console::DeadlinePassed(r.WaitForDeadline));
    // Without the gauge the status row is not marked.
    r.StatusLineDirty = false;
    // With the first argument false, start-up leaves the status row unmarked.
    s.InitRuntimeGlobals(false, "");
    EXPECT_FALSE(r.StatusLineDirty);
}

// Close-down switches the console to direct writing and blanks its window. Text already in the
// terminal ring stays there, while output written afterwards lands at the console's first cell.
TEST_F(ProgramServices, CloseDownBlanksTheWindowAndLeavesTheRingAlone) {
    Feed("kept text");
    emulation::Services.CloseScreenBuffers();
    EXPECT_TRUE(ConsoleLayer.DirectWrite);
    EXPECT_EQ(console::ConsoleScreen.Chars[0], u' ');
    console::WriteString("late");
    EXPECT_EQ(TrimmedRow(1), "kept text");
    EXPECT_EQ(console::ConsoleScreen.Chars[0], u'l');
}

}  // namespace
