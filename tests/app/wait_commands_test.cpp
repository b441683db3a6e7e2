// The status-row prompts, the waits and the host-interaction commands, run
// through the interpreter as the program composes them.
#include "commands/wait_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "../console/fake_system.h"
#include "command_test_fixture.h"
#include "commands/command_support.h"
#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/screen_buffer.h"
#include "console/tick_clock.h"
#include "emulation/receive_loop.h"

namespace {

using command_test::CommandCase;
using command_test::Messages;
using commands::FunctionBadArgument;
using commands::Interpreter;
using emulation::Keyboard;
using emulation::ReceiveLoop;

constexpr uint16_t kAltA = 0x1E00;  // raw queue word of Alt-A

class WaitCommands : public command_test::ComposedCommands {
  protected:
    void Reset() {
        Interpreter.PendingSendText = u"old";
        Interpreter.PendingInput = "";
        Interpreter.FunctionReply = "";
        ReceiveLoop.WaitForText = "";
        ReceiveLoop.WaitForDeadline = 0;
        Keyboard.QuietWaitSeconds = 0;
        Keyboard.AbortRequested = false;
        Messages.clear();
    }
};

TEST_F(WaitCommands, HostInteractionTable) {
    Feed("abcdef\r\nxyz");
    const std::vector<CommandCase> cases = {
        {"SEND \"a b\"", true, 0, [] { EXPECT_EQ(Interpreter.PendingSendText, u"a b\r"); }},
        {"SEND/N \"a b\"", true, 0, [] { EXPECT_EQ(Interpreter.PendingSendText, u"a b"); }},
        {"SEND 1 3 1 2", true, 0, [] { EXPECT_EQ(Interpreter.PendingSendText, u"abc\rxyz\r"); }},
        {"SEND/N 5 9 2 2", true, 0, [] { EXPECT_EQ(Interpreter.PendingSendText, u"     "); }},
        // A rectangle past the screen is clamped to it.
        {"SEND/N 79 200 24 99", true, 0, [] { EXPECT_EQ(Interpreter.PendingSendText, u"  "); }},
        {"SEND 1 10", false, 0,
         [] {
             EXPECT_EQ(Interpreter.PendingSendText, u"old");
             ASSERT_EQ(Messages.size(), 1u);
             EXPECT_EQ(Messages[0], "INVALID FUNCTION");
         }},
        {"WAITFOR login", true, 0,
         [] {
             EXPECT_EQ(ReceiveLoop.WaitForText.View(), "LOGIN");
             EXPECT_FALSE(console::DeadlinePassed(ReceiveLoop.WaitForDeadline));
             EXPECT_GT(ReceiveLoop.WaitForDeadline, console::TicksPerDay);
         }},
        {"WF \"a b\" 2", true, 0,
         [] {
             EXPECT_EQ(ReceiveLoop.WaitForText.View(), "A B");
             EXPECT_EQ(ReceiveLoop.WaitForDeadline, console::DeadlineAfterTicks(36));
         }},
        // The wait is in force although the time-out word is refused.
        {"WAITFOR x y", false, 0,
         [] {
             EXPECT_EQ(ReceiveLoop.WaitForText.View(), "X");
             EXPECT_EQ(ReceiveLoop.WaitForDeadline, 0);
         }},
        {"WAITQUIET 2", true, 0, [] { EXPECT_EQ(Keyboard.QuietWaitSeconds, 2u); }},
        {"WAITQUIET 0x10", true, 0, [] { EXPECT_EQ(Keyboard.QuietWaitSeconds, 16u); }},
        {"WAITQUIET soon", false, 0, [] { EXPECT_EQ(Keyboard.QuietWaitSeconds, 0u); }},
        {"WAIT X", true, 0,
         [] {
             ASSERT_EQ(Messages.size(), 1u);
             EXPECT_EQ(Messages[0], "INVALID FUNCTION");
         }},
        {"WAIT 0", true, 0, [] { EXPECT_TRUE(Messages.empty()); }},
        {"VERSION/S", true, 0, [] { EXPECT_EQ(Interpreter.FunctionReply.View(), "12.6"); }},
        {"TIME", true, 0,
         [] {
             EXPECT_TRUE(std::regex_match(Interpreter.FunctionReply.Str(),
                                          std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")));
         }},
        {"MESSAGE  Hello there", true, 0,
         [] {
             ASSERT_EQ(Messages.size(), 1u);
             EXPECT_EQ(Messages[0], " Hello there");
         }},
        {"WRITE abc", false, 0,
         [] {
             ASSERT_EQ(Messages.size(), 1u);
             EXPECT_EQ(Messages[0], "NO OUTPUT FILE OPEN");
         }},
        {"CALC", true, 0, [] { EXPECT_TRUE(Messages.empty()); }, [] { console::PutKeyEntry(27); }},
    };
    command_test::RunCases(cases, [this] { Reset(); });
}

TEST_F(WaitCommands, QueuedTextReachesTheHost) {
    ASSERT_EQ(commands::ExecuteFunction("SEND \"ls -l\""), 0u);
    EXPECT_EQ(SendQueued(), "ls -l\r");
    ASSERT_EQ(commands::ExecuteFunction("VERSION/S"), 0u);
    EXPECT_EQ(SendQueued(), "12.6\r");
}

TEST_F(WaitCommands, PromptsAreAnsweredByTypedKeys) {
    // ADD128: the typed character with its high bit set, queued as input.
    TypeText("A");
    commands::ExecuteFunction("ADD128");
    EXPECT_EQ(Interpreter.PendingInput.View(), "\xC1");
    // The status row was written over and is redrawn.
    EXPECT_TRUE(ReceiveLoop.StatusLineDirty);
    // The keyboard's FUNC prefix: carriage return gives 128 without sending.
    TypeText("\r");
    EXPECT_EQ(commands::PromptFuncKey(false), 128);
}

TEST_F(WaitCommands, TheAbortKeyEndsAWait) {
    Type({kAltA});
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(commands::ExecuteFunction("WAIT 100"), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(Keyboard.AbortRequested);
    // The same key ends a wait for host text.
    commands::ExecuteFunction("WAITFOR never");
    Type({kAltA});
    emulation::PollKeyboard(false);
    EXPECT_TRUE(ReceiveLoop.WaitForText.Empty());
}

TEST_F(WaitCommands, AWaitThatTimesOutRunsTheErrorKey) {
    ASSERT_TRUE(emulation::DefineMacro('e', "late", 1, 0));
    Interpreter.ErrorKey = 'e';
    commands::ExecuteFunction("WAITFOR prompt 0");
    EXPECT_EQ(ReceiveLoop.WaitForText.View(), "PROMPT");
    // A deadline of now has passed once the clock moves on a tick.
    console::Delay(120);
    EXPECT_EQ(SendQueued(), "late");
    EXPECT_TRUE(ReceiveLoop.WaitForText.Empty());
}

// SET keeps what the command line gives, and SEND puts it back as the same characters: text of
// every kind, in the value and in the name.
TEST_F(WaitCommands, SetVariablesReachTheHostAsTyped) {
    const std::string values[] = {
        "\xC3\xA9",                      // e acute
        "\xE2\x82\xAC",                  // euro sign
        "\xCE\xA9",                      // omega
        "\xE6\x97\xA5\xE6\x9C\xAC",      // two CJK characters
        "\xF0\x9F\x98\x80",              // outside the BMP
        "e\xCC\x81",                     // a combining mark
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",  // a right-to-left word
    };
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        Reset();
        ASSERT_EQ(commands::ExecuteFunction("SET V=" + value), 0u);
        ASSERT_EQ(commands::ExecuteFunction("SEND/N \"<${V}>\""), 0u);
        EXPECT_EQ(Interpreter.PendingSendText, u"<" + commands::Utf8ToWide(value) + u">");
        ASSERT_EQ(commands::ExecuteFunction("SET N\xC3\xA9\xE6\x97\xA5=" + value), 0u);
        ASSERT_EQ(commands::ExecuteFunction("SEND/N \"${n\xC3\xA9\xE6\x97\xA5}\""), 0u);
        EXPECT_EQ(Interpreter.PendingSendText, commands::Utf8ToWide(value));
    }
    // On this host's Latin-1 line the e acute goes as its one byte.
    Reset();
    commands::ExecuteFunction("SET V=caf\xC3\xA9");
    commands::ExecuteFunction("SEND \"${V}\"");
    EXPECT_EQ(SendQueued(), "caf\xE9\r");
    // A line cut at its 255 bytes keeps whole characters.
    Reset();
    commands::ExecuteFunction("SET LONG=" + std::string(121, 'a') + [] {
        std::string s;
        for (int i = 0; i < 60; ++i) s += "\xE2\x82\xAC";
        return s;
    }());
    commands::ExecuteFunction("SEND/N \"${LONG}\"");
    EXPECT_EQ(Interpreter.PendingSendText, std::u16string(121, u'a') + std::u16string(41, u'\u20AC'));
}

// MESSAGE shows the line's characters in the system's code page (here Latin-1), whole up to its
// 255th character.
TEST_F(WaitCommands, MessageShowsTheLinesCharacters) {
    testing_support::Latin1System<> system;
    std::string long_text;
    for (int i = 0; i < 300; ++i) long_text += "\xC3\xA9";
    const struct {
        std::string Line;
        std::string Shown;
    } cases[] = {
        {"MESSAGE caf\xC3\xA9 \xCE\xA9", "caf\xE9 ?"},
        {"MESSAGE " + long_text, std::string(255, '\xE9')},
    };
    for (const auto& c : cases) {
        Reset();
        ASSERT_EQ(commands::ExecuteFunction(c.Line), 0u);
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0], c.Shown);
    }
}

}  // namespace

// SEND with a screen area types what the screen shows: a wide character once (not its filler
// cell), and box drawing as box drawing, whichever form the cells keep it in.
TEST_F(WaitCommands, ScreenAreaIsSentAsShown) {
    // The window draws both lines from its own bitmaps, so the cells keep them as glyph codes.
    console::SetLineGraphicsGlyph(0, true);
    console::SetLineGraphicsGlyph(2, true);
    Feed("\x1b%G\x1b[2J\x1b[H"
         "A\xE6\x97\xA5" "B\xE2\x94\x80\xE2\x94\x82" "C");
    for (const char* command : {"SEND/N 1 7 1 1", "SEND/N 1 80 1 1"}) {
        SCOPED_TRACE(command);
        Reset();
        ASSERT_EQ(commands::ExecuteFunction(command), 0u);
        std::u16string sent = Interpreter.PendingSendText;
        while (!sent.empty() && sent.back() == u' ') sent.pop_back();
        EXPECT_EQ(sent, u"A\u65E5B\u2500\u2502C");
    }
    Reset();
    ASSERT_EQ(commands::ExecuteFunction("SEND 1 3 1 1"), 0u);
    EXPECT_EQ(SendQueued(), "A\xE6\x97\xA5\r");
    console::SetLineGraphicsGlyph(0, false);
    console::SetLineGraphicsGlyph(2, false);
}
