// A network connection that closes under the composed program: HANGUP closes it without talking
// to a modem, and keys typed on the closed line tell the user once a burst, not once a key.
#include <cstddef>
#include <string>

#include "command_test_fixture.h"
#include "commands/settings_record.h"
#include "connections/comm_interface.h"
#include "connections/connection_layer.h"
#include "connections/transport.h"
#include "console/console_primitives.h"
#include "console/terminal_window.h"
#include "emulation/main_routine.h"

namespace {

using command_test::Messages;
using commands::Settings;

class ClosedLine : public command_test::ComposedCommands {
  protected:
    // The text rows one after the other, as a notice that wraps runs on across them.
    static std::string Screen() {
        std::string text;
        for (int32_t row = 1; row <= console::ConsoleLayer.LastRow; ++row)
            text += console_test::RingRow(row);
        return text;
    }
    static size_t Notices() {
        const std::string text = Screen();
        size_t count = 0;
        for (size_t at = text.find("UNABLE TO TRANSMIT"); at != std::string::npos;
             at = text.find("UNABLE TO TRANSMIT", at + 1))
            ++count;
        return count;
    }
    void Keys(std::string_view text) {
        TypeText(text);
        for (size_t i = 0; i < 2 * text.size(); ++i) emulation::ProcessKeyboard();
    }
};

TEST_F(ClosedLine, HangUpClosesANetworkConnectionWithoutTalkingToAModem) {
    // The program would end if the host dropped the line; a hang-up of the user's own does not.
    Settings.ReconnectMode = 0;
    ASSERT_TRUE(connections::CommIsOpen());
    EXPECT_EQ(commands::ExecuteFunction("HANGUP"), 0u);
    EXPECT_FALSE(connections::CommIsOpen());
    EXPECT_EQ(Sent(), "");  // neither "+++" nor "ATH" reached the host
    EXPECT_EQ(Messages, std::vector<std::string>{});
    EXPECT_EQ(emulation::MainRoutine.ExitCode, 0);
    EXPECT_NE(console::TerminalWindowUnit.CurrentWindowTitle.find(u"NOT CONNECTED"),
              std::u16string::npos);
    // Nothing is left to hang up.
    EXPECT_EQ(commands::ExecuteFunction("HANGUP"), 0u);
    EXPECT_TRUE(Messages.empty());
}

// The host drops the line and the program stays; a burst of keys then shows one notice wherever
// it falls: at the start of a row, wrapping at a row's end, and wrapping on the last row, which
// scrolls the screen.
TEST_F(ClosedLine, KeysOnAClosedLineShowOneNoticeABurst) {
    Settings.ReconnectMode = 2;
    connections::connectionLayer.ReceiveMode = 0;
    socket.receiveError = platform::kSockConnectionReset;
    connections::CommPollReceive();
    connections::CommPoll();
    socket.receiveError = 0;
    ASSERT_FALSE(connections::CommIsOpen());
    for (const char* place : {"\x1b[3;1H", "\x1b[5;70H", "\x1b[99;70H"}) {
        SCOPED_TRACE(place + 1);
        Feed("\x1b[2J");
        Feed(place);
        Keys("xyz12");
        EXPECT_EQ(Notices(), 1u) << Screen();
        // Text written after it ends the burst: the next failed key says so again.
        Feed("\r\n.");
        Keys("ab");
        EXPECT_EQ(Notices(), 2u) << Screen();
    }
    EXPECT_EQ(Sent(), "");
}

}  // namespace
