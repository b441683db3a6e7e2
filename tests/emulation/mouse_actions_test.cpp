/*
 * Tests the mouse side of the emulator against the screen cells and the two host queues. It covers
 * the bytes a button report carries in each reporting mode, how a report joins pending input, and
 * how the word, bracket and address picks read text under the pointer. It also checks how numbered
 * actions either queue picked text or call the command hook, which cells each selection shape
 * covers, and what a wheel turn does in each state. The fixture clears the selection, the action
 * port and both queues around every test, so each expectation sees only what that test produced.
 */
#include "emulation/input/mouse_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/gset_code.h"
#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/text/utf8.h"
#include "emulation/text/host_text.h"
#include "terminal_test_fixture.h"

namespace emulation {
namespace {

using console::ConsoleLayer;

// Each int is narrowed to one char, so values up to 255 (the clamped coordinate) become single
// bytes of the expected string.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

// In mode 2 a report is ESC [ M and three bytes: the button code plus 32, then the column and row
// each plus 32. Middle press at column 5, row 2 gives 33, 37, 34. Shift adds 4, Alt 8 and Ctrl 16:
// right with Ctrl is 32+2+16=50. In mode 1 the short form uses offset 31, so column 3, row 4 gives
// 34, 35. Coordinates stop at 255 in both forms.
TEST(MouseReports, BytesFollowTheModeButtonsAndModifiers) {
    struct Case {
        const char* name;
        uint8_t mode;
        MouseButton button;
        bool press;
        int32_t col, row;
        MouseModifiers mods;
        std::string bytes;
    };
    const MouseModifiers none{}, shift{true, false, false}, ctrl{false, true, false},
        alt{false, false, true};
    const Case cases[] = {
        {"left press with Shift", 2, MouseButton::Left, true, 1, 1, shift, Bytes({27, '[', 'M', 36, 33, 33})},
        {"middle press", 2, MouseButton::Middle, true, 5, 2, none, Bytes({27, '[', 'M', 33, 37, 34})},
        {"right press with Ctrl", 2, MouseButton::Right, true, 1, 1, ctrl, Bytes({27, '[', 'M', 50, 33, 33})},
        {"any release", 2, MouseButton::Right, false, 1, 1, none, Bytes({27, '[', 'M', 35, 33, 33})},
        {"right press with Alt", 2, MouseButton::Right, true, 1, 1, alt, Bytes({27, '[', 'M', 42, 33, 33})},
        {"Alt and left select instead", 2, MouseButton::Left, true, 1, 1, alt, ""},
        {"columns past a byte are clamped", 2, MouseButton::Left, true, 230, 300, none,
         Bytes({27, '[', 'M', 32, 255, 255})},
        {"short left press", 1, MouseButton::Left, true, 3, 4, none, Bytes({27, '[', 0x1F, '1', 'P', 34, 35})},
        {"short right release", 1, MouseButton::Right, false, 250, 1, none,
         Bytes({27, '[', 0x1F, '2', 'R', 255, 32})},
        {"short middle press not asked for", 1, MouseButton::Middle, true, 1, 1, none, ""},
        {"reporting off", 0, MouseButton::Left, true, 1, 1, none, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset per case so the mode and events of one case cannot carry into the next.
        console::ResetConsoleLayer();
        ConsoleLayer.MouseReporting = c.mode;
        // The same event flags hold for every case; under them the short form reports left presses
        // and right releases but not a middle press.
        ConsoleLayer.MouseEvents = {true, true, false, true, false, false};
        EXPECT_EQ(MouseReportBytes(c.button, c.press, c.col, c.row, c.mods), c.bytes);
    }
    // Leaves default console state for the tests that follow.
    console::ResetConsoleLayer();
}

class MouseActionsTest : public emulation_test::TerminalTest {
  protected:
    // Both queues start empty so that Queued() compares against the test's own output only.
    void SetUp() override {
        Start("VT220");
        ResetMouseSelection();
        MouseActions = NullMouseActionPort();
        commands::Interpreter.PendingInput.Assign("");
        commands::Interpreter.PendingSendText.clear();
    }
    // The action port is put back to the null one so a test's hook cannot outlive it.
    void TearDown() override {
        ResetMouseSelection();
        MouseActions = NullMouseActionPort();
        TerminalTest::TearDown();
    }
    static std::string Pending() { return std::string(commands::Interpreter.PendingInput.View()); }
    // What waits for the host in both queues: the reports' bytes, then picked text as UTF-8.
    static std::string Queued() {
        return Pending() + console::WideToUtf8(commands::Interpreter.PendingSendText);
    }
};

// A report is appended after text already pending. With 130 bytes pending it is refused whole,
// returns false, and the pending line stays as it was.
TEST_F(MouseActionsTest, AReportJoinsPendingInput) {
    ConsoleLayer.MouseReporting = 2;
    commands::Interpreter.PendingInput.Assign("ls");
    EXPECT_TRUE(ReportMouseEvent(MouseButton::Left, true, 1, 1, {}));
    EXPECT_EQ(Pending(), "ls" + Bytes({27, '[', 'M', 32, 33, 33}));
    // A full pending line is kept whole; the report is not cut into it.
    commands::Interpreter.PendingInput.Assign(std::string(130, 'x'));
    EXPECT_FALSE(ReportMouseEvent(MouseButton::Left, true, 1, 1, {}));
    EXPECT_EQ(Pending(), std::string(130, 'x'));
}

// Columns and rows are 1-based. Column 6 of row 1 is the 'a' of "bar": without underscores the
// word stops at the '_', and with them it spans "foo_bar". Row 3 fills all 80 columns, so the
// address continues on row 4 and is found from either row.
TEST_F(MouseActionsTest, PicksTakeTheTextUnderThePointer) {
    Feed("foo_bar baz [  choice one ] x\r\n"
         "see <http://example.com/a.> and [] end\r\n"
         "go to www.example.org/some/long/path/that/runs/right/up/to/the/end/of/the/row/xy\r\n"
         "/and/on.html now");
    struct Case {
        const char* name;
        char kind;  // w word, u word with "_", b bracket, a address
        int32_t col, row;
        std::string text;
    };
    const Case cases[] = {
        {"word stops at the underscore", 'w', 6, 1, "bar"},
        {"underscore in words", 'u', 6, 1, "foo_bar"},
        {"separator alone", 'w', 8, 1, " "},
        {"bracket choice, leading blanks gone", 'b', 18, 1, "choice one "},
        {"on a bracket", 'b', 13, 1, ""},
        {"no closing bracket to the right", 'b', 29, 1, ""},
        {"address inside angle brackets, final stop dropped", 'a', 10, 2, "http://example.com/a"},
        {"address on a delimiter", 'a', 4, 2, ""},
        {"address running onto the next row", 'a', 10, 3,
         "www.example.org/some/long/path/that/runs/right/up/to/the/end/of/the/row/xy/and/on.html"},
        {"address started on the row above", 'a', 3, 4,
         "www.example.org/some/long/path/that/runs/right/up/to/the/end/of/the/row/xy/and/on.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // AddressPick already returns narrow text; the other picks return wide text and are
        // converted to UTF-8 for comparison.
        const std::string got = c.kind == 'w'   ? console::WideToUtf8(WordPick(c.col, c.row, false))
                                : c.kind == 'u' ? console::WideToUtf8(WordPick(c.col, c.row, true))
                                : c.kind == 'b' ? console::WideToUtf8(BracketPick(c.col, c.row))
                                                : AddressPick(c.col, c.row);
        EXPECT_EQ(got, c.text);
    }
}

// Four full rows of 'a' to 'd' make one unbroken address. The pick stops at kMousePickMax, and
// bytes 78 to 81 show the row boundary joined with no separator.
TEST_F(MouseActionsTest, PicksAreBoundedAndWideCharactersGoThroughTheHostSet) {
    std::string rows;
    for (int r = 0; r < 4; ++r) rows += std::string(80, 'a' + r);
    Feed(rows);
    EXPECT_EQ(AddressPick(1, 1).size(), kMousePickMax);
    EXPECT_EQ(AddressPick(1, 1).substr(78, 4), "aabb");

    // Restarted with code page 1250 so the picked cells pass through the host set: a character the
    // page has maps to its byte, and one it lacks must still not come out as NUL.
    Start("VT220");
    commands::Settings.CharsetKind = commands::kGSetCodePage;
    commands::Settings.CodePage.Set(1250);
    Feed("xy zz");
    console::PutCellChar(0x0141, 7, 1, 0);  // L with stroke, 0xA3 in code page 1250
    console::PutCellChar(0x0100, 7, 3, 0);  // A with macron, which 1250 lacks
    const std::string word = TextToHost(WordPick(1, 1, false));
    ASSERT_EQ(word.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(word[0]), 'x');
    EXPECT_EQ(static_cast<uint8_t>(word[1]), 0xA3);
    EXPECT_NE(static_cast<uint8_t>(TextToHost(WordPick(4, 1, false))[0]), 0x00);
}

// RunCommand gets a captureless lambda, so what it records goes through a static string.
TEST_F(MouseActionsTest, ActionsQueueTextOrCallTheirUnit) {
    Feed("pick [ menu ] me http://x.org/");
    static std::string command;
    command.clear();
    MouseActions.RunCommand = [](std::string_view line) { command = line; };
    struct Case {
        uint8_t action;
        int32_t col;
        std::string pending;
        std::string command;
    };
    // Action 1 queues the word and a CR, 2 the word alone, and 129 the same as 1. Action 5 queues
    // the bracket choice with a CR, but nothing when the pointer is on the bracket itself. Action
    // 6 on an address runs winstart with it quoted, and does nothing away from one. An unknown
    // action does nothing.
    const std::vector<Case> cases = {
        {1, 2, "pick\r", ""},  {2, 2, "pick", ""},   {129, 2, "pick\r", ""},
        {5, 9, "menu \r", ""}, {5, 6, "", ""},       {6, 20, "", "winstart \"http://x.org/\""},
        {6, 15, "", ""},       {99, 2, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        commands::Interpreter.PendingInput.Assign("");
        commands::Interpreter.PendingSendText.clear();
        command.clear();
        RunMouseAction(c.action, 0, 0, 0, c.col, 1);
        EXPECT_EQ(Queued(), c.pending);
        EXPECT_EQ(command, c.command);
    }
}

// The selection spans columns 2 to 4 of rows 1 to 3. Block type 0 takes that rectangle padded with
// blanks: "bc ", "ong", "y  ". Type 1 streams from (2,1) to (4,3) with rows joined directly and
// trailing blanks dropped. Type 2 streams too, but puts a blank after each row.
TEST_F(MouseActionsTest, SelectionShapesCoverTheirCells) {
    Feed("abc\r\nlonger line\r\nxy");
    MouseSelection = {2, 1, 4, 3, true, false};
    struct Case {
        uint8_t blockType;
        std::string text;
        bool in62;  // row 2 column 6: a stream's middle row, right of the rectangle
        bool in53;  // row 3 column 5, past the row's text
    };
    const Case cases[] = {
        {0, "bc ongy  ", false, false},
        {1, "bclonger linexy", true, false},
        {2, "bc longer line xy ", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.blockType));
        commands::Settings.BlockType = c.blockType;
        EXPECT_EQ(SelectionText(), c.text);
        EXPECT_EQ(PointInSelection(6, 2), c.in62);
        EXPECT_EQ(PointInSelection(5, 3), c.in53);
        EXPECT_TRUE(PointInSelection(3, 1));
    }
    // Once the selection is hidden it covers no cell and yields no text.
    MouseSelection.Shown = false;
    EXPECT_FALSE(PointInSelection(3, 1));
    EXPECT_EQ(SelectionText(), "");
}

}  // namespace
}  // namespace emulation

namespace emulation {
namespace {

// A positive delta is a turn away from the user. A local screen turns wheels into up and down
// keys. When idle, action 1 starts the review only on a turn away, and Alt starts it even with
// action 0. In the review a downward turn at the newest lines gives Escape. Action 2 gives cursor
// keys when idle and Default when busy.
TEST(MouseWheel, TurnsGiveKeysOrTheReviewByState) {
    using W = WheelEffect;
    struct Case {
        const char* name;
        int16_t delta;
        WheelState state;
        WheelEffect effect;
    };
    const Case cases[] = {
        {"local screen up", 120, {false, true, false, false, false, 0}, W::KeyUp},
        {"local screen down", -240, {false, true, false, false, false, 0}, W::KeyDown},
        {"idle, away from the user", 120, {false, false, false, false, true, 1}, W::StartReview},
        {"idle, towards the user", -240, {false, false, false, false, true, 1}, W::Nothing},
        {"busy", 120, {false, false, false, false, false, 1}, W::Nothing},
        {"Alt overrides the action", 120, {true, false, false, false, true, 0}, W::StartReview},
        {"review up", 120, {false, false, true, false, false, 0}, W::KeyUp},
        {"review down", -120, {false, false, true, false, false, 0}, W::KeyDown},
        {"review down at the newest lines", -120, {false, false, true, true, false, 0}, W::Escape},
        {"cursor keys when idle", -240, {false, false, false, false, true, 2}, W::KeyDown},
        {"cursor keys when busy", 120, {false, false, false, false, false, 2}, W::Default},
        {"no action", 120, {false, false, false, false, true, 0}, W::Nothing},
    };
    // The case name is streamed into the failure message.
    for (const auto& c : cases) EXPECT_EQ(MouseWheelEffect(c.delta, c.state), c.effect) << c.name;
}

}  // namespace
}  // namespace emulation
