/*
 * Checks the connection debug log: how sent, received and logged lines are framed in brackets with
 * CRLF and added to one shared text, how that text is capped by dropping whole old lines, when
 * error boxes are shown, and how the screen queue, limited in lines and columns, fills only in
 * verbose mode. A fake window records opens, refreshes and boxes. Each test starts from default
 * settings with the comm layer and the log reset, and the fake installed as the state's window.
 */
#include "connections/comm_debug_log.h"

#include <gtest/gtest.h>

#include "commands/settings_record.h"
#include "connections/comm_interface.h"
#include "connections/connection_layer.h"

namespace connections {
namespace {

// Stands in for the debug window. Refresh copies the log text, so a test can compare what was last
// shown with the current text, and each error box is kept as its caption, a bar, then its text.
class FakeDebugWindow : public platform::CommDebugWindowPort {
  public:
    bool open = false;
    int refreshes = 0;
    std::vector<std::string> boxes;
    std::string shown;  // the text at the last refresh
    bool IsOpen() override { return open; }
    void Open() override { open = true; }
    void Close() override { open = false; }
    void Refresh() override {
        ++refreshes;
        shown = CommDebugState.CommDebugText;
    }
    void ErrorBox(std::string_view text, std::string_view caption) override {
        boxes.push_back(std::string(caption) + "|" + std::string(text));
    }
};

class CommDebugLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        commands::ResetSettingsToDefaults();
        commands::Settings.CommDebug = 0;
        ResetCommLayer();
        ResetCommDebugLog();
        // The window is set after both resets. TearDown resets the log again, so the next test
        // starts from an empty text.
        CommDebugState.Window = &window;
    }
    void TearDown() override {
        ResetCommLayer();
        ResetCommDebugLog();
    }
    FakeDebugWindow window;
};

TEST_F(CommDebugLogTest, LinesAreKeptAndTheSettingOpensTheWindow) {
    // With the setting off a line is kept for a window opened later.
    CommDebugLog("connect: 10061");
    EXPECT_FALSE(window.open);
    EXPECT_EQ(CommDebugState.CommDebugText, "[connect: 10061]\r\n");

    // With the setting on, a line opens the window itself.
    commands::Settings.CommDebug = 1;
    CommLogSent("IAC DOTEL ECHO");
    CommLogReceived("IAC WILL ECHO");
    // A line that already ends in CRLF is not trimmed: the brackets go around it as given, so the
    // expected text has CRLF before the closing bracket.
    CommDebugLog("connect: 10061\r\n");
    EXPECT_TRUE(window.open);
    EXPECT_EQ(CommDebugState.CommDebugText,
              "[connect: 10061]\r\n[S:IAC DOTEL ECHO]\r\n[R:IAC WILL ECHO]\r\n"
              "[connect: 10061\r\n]\r\n");
    EXPECT_EQ(window.shown, CommDebugState.CommDebugText);
    // AppendedTotal counts every byte ever added; before any trim it equals the text's length.
    EXPECT_EQ(CommDebugState.AppendedTotal, CommDebugState.CommDebugText.size());
    // Closing the window also turns the setting back off.
    CommDebugWindowClosed();
    EXPECT_EQ(commands::Settings.CommDebug, 0);
}

// A busy connection logs a line per Telnet command: the text keeps the
// newest whole lines within its limit.
TEST_F(CommDebugLogTest, TextIsCappedDroppingTheOldestLines) {
    commands::Settings.CommDebug = 1;
    // These are enough lines that the test expects at least one trim.
    const int lines = 40000;
    for (int i = 0; i < lines; ++i) CommLogReceived("IAC NOP " + std::to_string(i));
    const std::string& text = CommDebugState.CommDebugText;
    EXPECT_LE(text.size(), kDebugTextLimit);
    // A trim leaves at least half the limit, so it never empties the text down to nothing.
    EXPECT_GE(text.size(), kDebugTextLimit / 2);
    EXPECT_EQ(text.substr(0, 3), "[R:");  // whole lines only
    // The newest line, "[R:IAC NOP 39999]\r\n", is 19 bytes, so the text must end with exactly
    // that whole line.
    EXPECT_EQ(text.substr(text.size() - 19), "[R:IAC NOP 39999]\r\n");
    EXPECT_GT(CommDebugState.Trims, 0u);
    EXPECT_GT(CommDebugState.AppendedTotal, uint64_t(text.size()));
}

TEST_F(CommDebugLogTest, ErrorBoxOnlyWithVerboseAndAlwaysLogged) {
    commands::Settings.CommDebug = 1;
    // Kind 1 puts a different label before the text than kind 0. Without verbose no box is shown,
    // but the line is still logged.
    CommErrorBox("connect: 10061", 1);
    EXPECT_TRUE(window.boxes.empty());
    EXPECT_EQ(CommDebugState.CommDebugText, "[Ozmel WINSOCK.DLL error connect: 10061]\r\n");

    SetCommVerbose(true);
    const std::string longText(100, 'e');
    CommErrorBox(longText, 0);
    ASSERT_EQ(window.boxes.size(), 1u);
    // The box's text is cut to 80 characters, while the log keeps all 100.
    EXPECT_EQ(window.boxes[0], "Ozmel error|" + std::string(80, 'e'));
    EXPECT_NE(CommDebugState.CommDebugText.find("[Ozmel error " + longText + "]"),
              std::string::npos);
}

TEST_F(CommDebugLogTest, ScreenQueueHoldsFiftyLinesOfEightyColumns) {
    // Without /V nothing is queued for the screen.
    CommDebugLog("n");
    EXPECT_TRUE(CommDebugState.ScreenLogQueue.empty());
    SetCommVerbose(true);
    CommDebugLog(std::string(100, 'd'));
    CommLogSent(std::string(100, 's'));
    ASSERT_EQ(CommDebugState.ScreenLogQueue.size(), 2u);
    // A queued line is at most 80 columns. The 100 d's become a bracket, 78 d's and a closing
    // bracket. The sent line keeps "[S:" plus 77 s's and loses its closing bracket.
    EXPECT_EQ(CommDebugState.ScreenLogQueue[0], "[" + std::string(78, 'd') + "]");
    EXPECT_EQ(CommDebugState.ScreenLogQueue[1], "[S:" + std::string(77, 's'));
    for (int i = 0; i < 60; ++i) CommDebugLog("n");
    // 62 lines are queued in all, yet the queue holds only kScreenLogLines.
    EXPECT_EQ(CommDebugState.ScreenLogQueue.size(), kScreenLogLines);
}

TEST_F(CommDebugLogTest, SubnegotiationLines) {
    commands::Settings.CommDebug = 1;
    const uint8_t naws[] = {31, 0, 80, 0, 24};
    // '>' gives a sent line and '<' a received one. The option byte is printed by name and the
    // rest as decimals between IAC SB and IAC SE; for ENCRYPT the next byte is named too.
    CommLogSubneg('>', naws, 5 + 2);
    const uint8_t encrypt[] = {38, 1, 3};
    CommLogSubneg('<', encrypt, 3 + 2);
    EXPECT_EQ(CommDebugState.CommDebugText,
              "[S:IAC SB NAWS 0 80 0 24 IAC SE]\r\n[R:IAC SB ENCRYPT SUPPORT 3 IAC SE]\r\n");
}

}  // namespace
}  // namespace connections
