// Received bytes and typed keys through the composed program: auto-login
// beside a playing macro, the host's carriage return in NCR mode, and the
// colours of monitored bytes.
#include <cstdint>
#include <string>

#include "command_test_fixture.h"
#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/screen_buffer.h"
#include "emulation/input/keyboard.h"
#include "emulation/input/macros.h"
#include "emulation/receive_loop.h"

namespace {

using commands::Settings;
using emulation::ReceiveLoop;

// Runs commands in the composed program inside a folder; TearDown resets the receive loop before
// the base teardown.
class ReceiveAndTransmit : public command_test::ComposedCommandsInFolder {
  protected:
    void TearDown() override {
        emulation::ResetReceiveLoop();
        ComposedCommandsInFolder::TearDown();
    }
    // Gives the attribute of the ring cell at a 1-based row and column, for checking monitor
    // colours.
    static console::CellAttribute AttrAt(int32_t row, int32_t col) {
        return console::CellAttr(console::TermScreenRing.Cells[console::CellIndex(row, col)]);
    }
};

// While a macro plays, StartAutoLogin leaves the state at 0, so a login prompt sends nothing. Once
// macros stop, the state becomes 1 and the next prompt sends the user name with a CR.
TEST_F(ReceiveAndTransmit, AutoLoginIsLeftToAPlayingMacro) {
    Settings.UserName = "joe";
    Settings.LoginWizard = 1;
    ASSERT_TRUE(emulation::DefineMacro('q', "#", 0, emulation::ScopePermanent));
    ASSERT_TRUE(emulation::StartMacro('q', false));
    emulation::StartAutoLogin();
    EXPECT_EQ(ReceiveLoop.AutoLoginState, 0);
    Feed("login:");
    EXPECT_TRUE(commands::Interpreter.PendingSendText.empty());

    emulation::StopMacros();
    emulation::StartAutoLogin();
    EXPECT_EQ(ReceiveLoop.AutoLoginState, 1);
    Feed("\r\nlogin:");
    EXPECT_EQ(SendQueued(), "joe\r");
}

TEST_F(ReceiveAndTransmit, InNcrModeTheHostsCarriageReturnUnlocksTheKeyboard) {
    // A typed CR locks the keyboard and sends BEL STX; the host's CR unlocks it.
    Run("PLAY NCR ON");
    Settings.NoKeyboardLock = 0;
    TypeText("x\r");
    EXPECT_EQ(SendQueued(), "x\r\x07\x02");
    EXPECT_TRUE(ReceiveLoop.KeyboardLocked);
    // Both feed paths are tried. The lock is set again before each pass, so each pass proves on
    // its own that the host's CR unlocks and enables the keyboard.
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast" : "plain");
        ReceiveLoop.KeyboardLocked = true;
        ReceiveLoop.KeyboardEnabled = false;
        Feed("ok\r\n", fast);
        EXPECT_FALSE(ReceiveLoop.KeyboardLocked);
        EXPECT_TRUE(ReceiveLoop.KeyboardEnabled);
    }
}

// Received ESC shows as "1B", typed "k" and CR as "k0D", and the received "A" as itself. Column 1,
// received hex, takes map entry 4; column 4, sent text, takes entry 1; column 5, sent hex, takes
// entry 5; column 8, received text, takes entry 0.
TEST_F(ReceiveAndTransmit, MonitorShowsSentAndReceivedBytesInTheirOwnColours) {
    Run("MONITOR ON");
    ASSERT_TRUE(ReceiveLoop.MonitorMode);
    Feed("\x1b");
    TypeText("k\r");
    SendQueued();
    Feed("A");
    EXPECT_EQ(TrimmedRow(1), "1B k0D A");
    const auto& colours = console::ConsoleLayer.AttrColorMap;
    const struct {
        int32_t Col;
        console::CellAttribute Attr;
    } cells[] = {{1, colours[4]}, {4, colours[1]}, {5, colours[5]}, {8, colours[0]}};
    for (const auto& c : cells) EXPECT_EQ(AttrAt(1, c.Col), c.Attr) << c.Col;
}

}  // namespace
