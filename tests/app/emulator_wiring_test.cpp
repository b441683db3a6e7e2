// The terminal as the program composes it: host bytes go through the receive
// loop, the recogniser and the executor with the hooks and the terminal-type
// console that app::ComposeProgram() puts in place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../common/installed_clock.h"
#include "../console/fake_console_window.h"
#include "../emulation/terminal_test_fixture.h"
#include "app/composition.h"
#include "commands/host_files.h"
#include "commands/settings_record.h"
#include "connections/comm_interface.h"
#include "console/console_primitives.h"
#include "console/glyphs/line_graphics_bitmaps.h"
#include "console/idle_refresh.h"
#include "console/glyphs/screen_font_model.h"
#include "console/key_input.h"
#include "console/key_queue.h"
#include "console/local_screen.h"
#include "console/screen_buffer.h"
#include "console/screen_read_back.h"
#include "console/window_paint.h"
#include "emulation/channels/capture.h"
#include "emulation/input/keyboard.h"
#include "emulation/operations/attribute_operations.h"
#include "emulation/operations/screen_geometry.h"
#include "emulation/operations/screen_operations.h"
#include "emulation/operations/term_executor.h"
#include "emulation/session_services.h"
#include "emulation/text/composition.h"
#include "emulation/text/mapping_files.h"
#include "emulation/types/emulator_state.h"
#include "emulation/types/term_types.h"

namespace {

#define ESC "\x1b"

using console::ConsoleLayer;

class ProgramTerminal : public emulation_test::TerminalTest {
  protected:
    void BeforeType() override { app::ComposeProgram(); }
    void TearDown() override {
        emulation::ScreenOperations.Hooks = {};
        emulation::AttributeOperations.Hooks = {};
        emulation::SetTermTypeConsole(nullptr);
        emulation::ResetKeyboard();
        TerminalTest::TearDown();
    }

    static console::CellAttribute AttrAt(int32_t row, int32_t col) {
        return console::CellAttr(console::TermScreenRing.Cells[console::CellIndex(row, col)]);
    }
};

struct ScreenCase {
    const char* type;
    const char* input;
    std::vector<std::pair<int, std::string>> rows;
    int cursorRow;
    int cursorCol;
};

// Operations that read the last character written or the byte before the
// final byte of their sequence.
const ScreenCase kScreenCases[] = {
    {"VT220", "q" ESC "[3b", {{1, "qqqq"}}, 1, 5},
    {"VT220",
     "abc" ESC "[2b"
     "d",
     {{1, "abcccd"}},
     1,
     7},
    {"LINUX", "x\r\ny" ESC "[b", {{1, "x"}, {2, "yy"}}, 2, 3},
    {"SCOANSI", "z" ESC "[65;3b", {{1, "zAAA"}}, 1, 5},
    {"VT420", ESC "[42;2;3;3;5$x", {{1, ""}, {2, "  ***"}, {3, "  ***"}, {4, ""}}, 1, 1},
    {"VT220",
     "abcdef\r\nabcdef\r\nabcdef" ESC "[2;2;3;4$z",
     {{1, "abcdef"}, {2, "a   ef"}, {3, "a   ef"}},
     3,
     7},
    // Without the "$" these are other operations: a select of page 1 (new,
    // so blank, the cursor home) and no fill.
    {"VT220", "abcdef" ESC "[1;1;1;3z" ESC "[42;1;1;1;3x", {{1, ""}}, 1, 1},
};

TEST_F(ProgramTerminal, RepeatAndRectanglesReadTheirSequence) {
    for (const auto& c : kScreenCases) {
        for (const bool fast : {true, false}) {
            SCOPED_TRACE(std::string(c.type) + " " + c.input + (fast ? " fast" : " plain"));
            Start(c.type);
            Feed(c.input, fast);
            for (const auto& [row, text] : c.rows)
                EXPECT_EQ(TrimmedRow(row), text) << "row " << row;
            EXPECT_EQ(ConsoleLayer.CursorRow, c.cursorRow);
            EXPECT_EQ(ConsoleLayer.CursorCol, c.cursorCol);
        }
    }
}

// The DEC terminals: a move back from a pending wrap starts on the last
// column, and a control inside a control sequence is acted on while the
// sequence goes on. The other families keep their own terminals' ways.
const ScreenCase kDecDepartureCases[] = {
    {"VT220", ESC "[1;80HC\b D", {{1, std::string(78, ' ') + " D"}}, 1, 81},
    {"VT100", ESC "[1;80HC" ESC "[2DX", {{1, std::string(77, ' ') + "X C"}}, 1, 79},
    {"LINUX", ESC "[1;80HC\bD", {{1, std::string(79, ' ') + "D"}}, 1, 81},
    {"VT220", "A" ESC "[2\bCB", {{1, "A B"}}, 1, 4},
    {"VT220", "A" ESC "[\r2CB" ESC "[1\v;3HX", {{1, "A X"}, {2, ""}}, 1, 4},
    {"VT420", "A" ESC "[2\bCB", {{1, "A B"}}, 1, 4},
    // CAN still cancels the sequence.
    {"VT220",
     "A" ESC "[2\x18"
     "CB",
     {{1, "ACB"}},
     1,
     4},
    {"SCOANSI", "A" ESC "[2\bCB", {{1, "ACB"}}, 1, 4},
};

TEST_F(ProgramTerminal, DecTerminalsMoveBackFromAPendingWrapAndRunControlsInsideSequences) {
    for (const auto& c : kDecDepartureCases) {
        for (const bool fast : {true, false}) {
            SCOPED_TRACE(std::string(c.type) + " " + c.input + (fast ? " fast" : " plain"));
            Start(c.type);
            Feed(c.input, fast);
            for (const auto& [row, text] : c.rows)
                EXPECT_EQ(TrimmedRow(row), text) << "row " << row;
            EXPECT_EQ(ConsoleLayer.CursorRow, c.cursorRow);
            EXPECT_EQ(ConsoleLayer.CursorCol, c.cursorCol);
        }
    }
}

TEST_F(ProgramTerminal, RepeatShowsTheLastCharacterAsItWasShown) {
    // A national set shows "[" as A with diaeresis; the repeat shows the same.
    Start("VT220");
    commands::Settings.CharsetMode = 5;
    Feed("[" ESC "[2b");
    EXPECT_EQ(Cells(1, 1, 4), u"\u00C4\u00C4\u00C4 ");
    // A character of the line-drawing set repeats as the same line.
    Feed("\r\n" ESC "(0q" ESC "[2b");
    const std::u16string line = Cells(2, 1, 3);
    EXPECT_NE(line[0], u'q');
    EXPECT_EQ(line, std::u16string(3, line[0]));

    // An ASCII letter shifted out of (G1 the line-drawing set) repeats as the
    // letter, whether it came alone or in a run, on an 8-bit or a UTF-8 host.
    for (const bool utf8 : {false, true}) {
        for (const char* input : {"b\x0E" ESC "[2b", "xyb\x0E" ESC "[2b"}) {
            for (const bool fast : {true, false}) {
                SCOPED_TRACE(testing::Message() << input << (utf8 ? " UTF-8" : "")
                                                << (fast ? " fast" : " plain"));
                Start("VT220");
                if (utf8) {
                    commands::Settings.CodePage.Set(0x40000);
                    emulation::EmulatorState.GR = commands::kGSetCodePage;
                }
                Feed(input, fast);
                const std::u16string row = Cells(1, 1, 6);
                EXPECT_EQ(row.substr(row.find(u'b'), 3), u"bbb");
            }
        }
    }
}

// On a UTF-8 host the repeat shows the last character again, whether it came
// in several bytes, composed with a mark or as one byte after one.
TEST_F(ProgramTerminal, RepeatShowsTheLastMultibyteCharacter) {
    const struct {
        const char* input;
        std::u16string cells;
    } cases[] = {
        {"\xC3\xA9" ESC "[2b", u"\u00E9\u00E9\u00E9 "},
        {"a\xC3\xA9" ESC "[b", u"a\u00E9\u00E9 "},
        {"\xC3\xA9" "a" ESC "[b", u"\u00E9aa "},
        {"e\xCC\x81" ESC "[b", u"\u00E9\u00E9 "},
        {"\xE6\x97\xA5" ESC "[b", u"\u65E5\u200B\u65E5\u200B "},
        {"\xF0\x9F\x98\x80" ESC "[2b", u"\U0001F600\U0001F600\U0001F600 "},
        {"x\r\n\xE2\x82\xAC" ESC "[2b", u"\u20AC\u20AC\u20AC "},
    };
    for (const auto& c : cases) {
        for (const bool fast : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.input << (fast ? " fast" : " plain"));
            Start("VT220");
            commands::Settings.CharsetKind = commands::kGSetCodePage;
            commands::Settings.CodePage.Set(0x40000);
            emulation::EmulatorState.GR = commands::kGSetCodePage;
            Feed(c.input, fast);
            const int32_t row = ConsoleLayer.CursorRow;
            EXPECT_EQ(Cells(row, 1, static_cast<int32_t>(c.cells.size())), c.cells);
        }
    }
}

// Stops every eight columns, however they were set, end at the last column a
// stop can hold: a stop cleared is gone, and the tabs skip it both ways.
TEST_F(ProgramTerminal, AClearedTabStopStaysClearedAfterAnyEvery8Reset) {
    const struct {
        const char* type;
        const char* reset;
    } cases[] = {
        {"VT220", ""},          // the terminal type's reset
        {"VT220", ESC "[?5W"},  // stops every 8
        {"SCOANSI", ESC "[U"},  // SCO reset
        {"LINUX", ESC "c"},     // Linux reset
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.reset);
        Start(c.type);
        Feed(std::string(c.reset) + ESC "[1;9H" ESC "[0g" ESC "[1;12H" ESC "[Z");
        EXPECT_EQ(ConsoleLayer.CursorCol, 1);
        Feed(ESC "[1;12H" ESC "[2Z");
        EXPECT_EQ(ConsoleLayer.CursorCol, 1);
        Feed("\t");
        EXPECT_EQ(ConsoleLayer.CursorCol, 17);
    }
}

TEST_F(ProgramTerminal, LinesAndColumnsChangeTheScreensGeometry) {
    Start("VT420");
    Feed("top" ESC "[24;1Hbottom" ESC "[36*|");
    EXPECT_EQ(ConsoleLayer.ScreenRows, 36);
    EXPECT_EQ(console::ConsoleScreen.Rows, 37);  // and the status row
    EXPECT_EQ(commands::Settings.ScreenModeName.View(), "80x36");
    EXPECT_EQ(ConsoleLayer.BottomMargin, 36);
    EXPECT_EQ(TrimmedRow(1), "top");
    EXPECT_EQ(TrimmedRow(24), "bottom");
    EXPECT_EQ(TrimmedRow(25), "");  // the rows gained are blank
    Feed(ESC "[36;1Hlast");
    EXPECT_EQ(TrimmedRow(36), "last");

    // Without the "*" nothing changes.
    Feed(ESC "[30|");
    EXPECT_EQ(ConsoleLayer.ScreenRows, 36);

    // 132 columns: the ring and the window take the width.
    Feed(ESC "[?3h" ESC "[1;120Hx");
    EXPECT_EQ(ConsoleLayer.ScreenWidth, 132);
    EXPECT_EQ(console::ConsoleScreen.Cols, 132);
    EXPECT_EQ(console::TermScreenRing.Width, 132);
    EXPECT_EQ(ConsoleLayer.CursorCol, 121);
    Feed(ESC "[?3l");
    EXPECT_EQ(ConsoleLayer.ScreenWidth, 80);
}

TEST_F(ProgramTerminal, GeometryTextsTheScreenTakesOrRefuses) {
    const struct {
        const char* text;
        bool applied;
        int32_t columns, rows;
    } cases[] = {
        {"132x43", true, 132, 43}, {"80X30", true, 80, 30}, {"132", true, 132, 24},
        {"79X25", false, 80, 24},  {"100", false, 80, 24},  {"80x", false, 80, 24},
        {"x25", false, 80, 24},    {"80x0", false, 80, 24}, {"80x9999", false, 80, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Start("VT220");
        ASSERT_NE(emulation::ScreenOperations.Hooks.SetScreenGeometry, nullptr);
        EXPECT_EQ(emulation::ScreenOperations.Hooks.SetScreenGeometry(c.text), c.applied);
        EXPECT_EQ(ConsoleLayer.ScreenWidth, c.columns);
        EXPECT_EQ(console::ConsoleScreen.Cols, c.columns);
        EXPECT_EQ(ConsoleLayer.ScreenRows, c.rows);
        EXPECT_EQ(console::ConsoleScreen.Rows, c.rows + 1);
    }
}

TEST_F(ProgramTerminal, PcAnsiTypesGetTwentyFiveRows) {
    Start("VT220");
    ASSERT_EQ(ConsoleLayer.ScreenRows, 24);
    ASSERT_TRUE(emulation::SetTerminalType("SCOANSI", true));
    EXPECT_EQ(ConsoleLayer.ScreenRows, 25);
    EXPECT_EQ(ConsoleLayer.BottomMargin, 25);
    Feed(ESC "[25;1Hx");
    EXPECT_EQ(TrimmedRow(25), "x");
}

TEST_F(ProgramTerminal, FrameBoxesAreDrawnFromTheCursor) {
    Start("WYSE60");
    // From row 2 column 3 to row 5 column 10; the cursor stays.
    Feed(ESC "=!\"" ESC "cG$)");
    EXPECT_EQ(Cells(2, 3, 8), u"\u250C\u2500\u2500\u2500\u2500\u2500\u2500\u2510");
    EXPECT_EQ(Cells(3, 3, 8), u"\u2502      \u2502");
    EXPECT_EQ(Cells(5, 3, 8), u"\u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2518");
    EXPECT_EQ(ConsoleLayer.CursorRow, 2);
    EXPECT_EQ(ConsoleLayer.CursorCol, 3);
}

TEST_F(ProgramTerminal, StreamExtentFollowsTheStarForm) {
    Start("VT420");
    Feed(ESC "[2*x");
    EXPECT_FALSE(emulation::EmulatorState.StreamExtent);
    Feed(ESC "[1*x");
    EXPECT_TRUE(emulation::EmulatorState.StreamExtent);
    Feed(ESC "[2x");  // no "*": another operation
    EXPECT_TRUE(emulation::EmulatorState.StreamExtent);
}

TEST_F(ProgramTerminal, PcColourTypesTakeTheirColours) {
    Start("VT220");
    ASSERT_TRUE(emulation::SetTerminalType("LINUX", true));
    EXPECT_EQ(console::ConsoleScreen.AttributeMode, 3);
    EXPECT_EQ(ConsoleLayer.AttrSelection, console::kSelectionDirect);
    Feed(ESC "[44mb" ESC "[0m" ESC "[1mB" ESC "[0;31;42mr");
    EXPECT_EQ(AttrAt(1, 1), 0x17);  // grey on blue
    EXPECT_EQ(AttrAt(1, 2), 0x0F);  // bright white
    EXPECT_EQ(AttrAt(1, 3), 0x24);  // red on green

    ASSERT_TRUE(emulation::SetTerminalType("SCOANSI", true));
    EXPECT_EQ(console::ConsoleScreen.AttributeMode, 4);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(ConsoleLayer.AttrColorMap[i], emulation::PcColourTable[i]) << i;
    EXPECT_EQ(ConsoleLayer.AttrSelection, console::kSelectionDirect);
    EXPECT_EQ(ConsoleLayer.DirectAttr, 0x07);
    EXPECT_EQ(ConsoleLayer.StatusAttr, 0x70);
    Feed("\r\n" ESC "[44ms");
    EXPECT_EQ(AttrAt(2, 1), 0x17);

    // Back to a VT type: the map is converted to its attribute mode, the
    // selection is the map's first entry again.
    ASSERT_TRUE(emulation::SetTerminalType("VT220", true));
    EXPECT_EQ(console::ConsoleScreen.AttributeMode, 5);
    EXPECT_EQ(ConsoleLayer.AttrSelection, 0);
}

// Hosts send the extended colours whatever terminal they were told of. Each
// form is one value: it gives the nearest of the 16 colours, as the plain
// rendition in the second column does, and leaves the text after it alone.
TEST_F(ProgramTerminal, ExtendedColoursAreOneValueInEveryDialect) {
    const struct {
        const char* extended;
        const char* plain;
    } forms[] = {
        {"38;5;12", "94"},         // bright blue by index
        {"48;5;1", "41"},          // red background
        {"38;5;196", "91"},        // the cube's red
        {"38;5;244", "90"},        // a grey ramp step
        {"38;2;255;0;0", "91"},    // direct red
        {"48;2;0;128;0", "42"},    // direct green background
        {"38:5:12", "94"},         // the colon forms
        {"48:2::0:128:0", "42"},   // with the empty colour space
        {"1;38;5;2;4", "1;32;4"},  // values around it still count
        {"38;5;300", ""},          // no such colour: nothing
        {"38;5", ""},              // the index never came
    };
    for (const char* type : {"VT220", "VT100", "OZMEL", "LINUX", "SCOANSI", "AT386"}) {
        for (const auto& f : forms) {
            for (const bool fast : {true, false}) {
                SCOPED_TRACE(std::string(type) + " " + f.extended + (fast ? " fast" : " plain"));
                Start(type);
                Feed(std::string(ESC "[") + f.plain + "mX", fast);
                const console::CellAttribute want = AttrAt(1, 1);
                Feed(std::string("\r\n" ESC "[m" ESC "[") + f.extended + "mabc jklm", fast);
                EXPECT_EQ(TrimmedRow(2), "abc jklm");
                EXPECT_EQ(AttrAt(2, 1), want);
                EXPECT_EQ(emulation::EmulatorState.GL, 0);
            }
        }
    }
    // SGR 10-13 alone keep their meaning: 12 picks another set for GL.
    Start("VT220");
    Feed(ESC "[12m");
    EXPECT_NE(emulation::EmulatorState.GL, 0);
    Feed(ESC "[10m");
    EXPECT_EQ(emulation::EmulatorState.GL, 0);
}

// The window makes the line-graphics cell bitmaps when it is created: box
// drawing is then stored as the program's own glyphs, drawn from bitmaps whose
// lines run to the cell's edges, and read back as box drawing.
TEST_F(ProgramTerminal, LineGraphicsComeFromTheProgramsOwnCellBitmaps) {
    Start("VT220");
    console::CreateCellBitmaps();
    Feed(ESC "(0lqk\r\nx~x" ESC "(B");
    EXPECT_EQ(Cells(1, 1, 3), u"\uE60C\uE600\uE610");
    EXPECT_EQ(Cells(2, 1, 3), u"\uE602\u00B7\uE602");  // the dot has no bitmap
    EXPECT_EQ(console::GetScreenTextW(1, 1, 3, false, false), u"\u250C\u2500\u2510");

    int32_t made = 0;
    for (int32_t n = 0; n < console::kLineGraphicsSlots; ++n) made += console::HasCellBitmap(n);
    EXPECT_EQ(made, 45);
    const struct {
        char16_t ch;
        std::vector<std::pair<int, int>> ink, clear;
    } shapes[] = {
        {u'\u2500', {{0, 8}, {6, 8}}, {{3, 7}, {3, 9}}},
        {u'\u2502', {{3, 0}, {3, 16}}, {{2, 8}, {4, 8}}},
        {u'\u250C', {{3, 8}, {6, 8}, {3, 16}}, {{0, 8}, {3, 0}}},
        {u'\u253C', {{0, 8}, {6, 8}, {3, 0}, {3, 16}}, {{2, 7}}},
        // Double frames: the outer lines turn at the outer corner, the inner
        // lines at the inner one.
        {u'\u2554',
         {{2, 7}, {6, 7}, {2, 16}, {4, 9}, {6, 9}, {4, 16}},
         {{3, 8}, {1, 7}, {2, 6}, {3, 9}}},
        {u'\u256C',
         {{0, 7}, {2, 7}, {2, 0}, {4, 0}, {6, 9}, {4, 16}},
         {{3, 7}, {2, 8}, {4, 8}, {3, 9}}},
        {u'\u2564', {{0, 7}, {6, 7}, {0, 9}, {6, 9}, {3, 10}, {3, 16}}, {{3, 8}}},
        {u'\u2580', {{0, 0}, {6, 8}}, {{0, 9}}},
        {u'\u2590', {{4, 0}, {6, 16}}, {{3, 0}}},
    };
    for (const auto& s : shapes) {
        const auto& glyph = console::GlyphBitmaps.LineGraphics[s.ch - 0x2500];
        ASSERT_TRUE(glyph.Exists()) << std::hex << int(s.ch);
        for (const auto& [x, y] : s.ink)
            EXPECT_TRUE(glyph.Ink(x, y)) << std::hex << int(s.ch) << " " << x << "," << y;
        for (const auto& [x, y] : s.clear)
            EXPECT_FALSE(glyph.Ink(x, y)) << std::hex << int(s.ch) << " " << x << "," << y;
    }
    console::FreeGlyphBitmaps();
}

// The start-up allocation applies the screen mode the settings were saved
// in; a mode the window cannot take is forgotten.
TEST_F(ProgramTerminal, TheSavedScreenModeIsTheOneTheProgramStartsIn) {
    const struct {
        const char* saved;
        const char* kept;
        int32_t columns, rows;
    } cases[] = {
        {"132X43", "132X43", 132, 43},
        {"80x30", "80x30", 80, 30},
        {"", "", 80, 24},
        {"79X25", "", 80, 24},
    };
    // The fewest review lines the options take still hold the largest
    // saved screen: the scroll-back grows to the screen.
    for (const uint32_t reviewLines : {819u, 44u, 72u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.saved) + ", review lines " + std::to_string(reviewLines));
            Start("VT220");
            commands::Settings.ReviewLines.Set(reviewLines);
            commands::Settings.ScreenModeName.Assign(c.saved);
            emulation::Services.AllocScreenBuffers(0);
            EXPECT_EQ(commands::Settings.ScreenModeName.View(), c.kept);
            EXPECT_EQ(ConsoleLayer.ScreenWidth, c.columns);
            EXPECT_EQ(ConsoleLayer.ScreenRows, c.rows);
            EXPECT_EQ(ConsoleLayer.BottomMargin, c.rows);
            EXPECT_GE(console::TermScreenRing.LineCount, ConsoleLayer.LastRow);
        }
    }
    // A mode chosen later grows it too.
    Start("VT220");
    commands::Settings.ReviewLines.Set(44);
    emulation::Services.AllocScreenBuffers(0);
    ASSERT_EQ(ConsoleLayer.ScreenWidth, 80);
    EXPECT_TRUE(emulation::SetScreenGeometry("132X60"));
    EXPECT_EQ(ConsoleLayer.ScreenWidth, 132);
    EXPECT_EQ(ConsoleLayer.ScreenRows, 60);
}

// The program's window is made on the first write, after the start-up
// allocation: the saved mode must still be the one it starts in.
TEST_F(ProgramTerminal, TheSavedScreenModeHoldsWhenTheWindowIsMadeLater) {
    console_test::FakeConsoleWindow window;
    window.Exists = false;
    window.MadeOnDemand = true;
    Start("VT220");
    console::SetScreenWindow(&window);
    commands::Settings.ScreenModeName.Assign("132X43");
    emulation::Services.AllocScreenBuffers(0);
    EXPECT_EQ(commands::Settings.ScreenModeName.View(), "132X43");
    EXPECT_EQ(ConsoleLayer.ScreenWidth, 132);
    EXPECT_EQ(ConsoleLayer.ScreenRows, 43);
    EXPECT_EQ(console::ConsoleScreen.Cols, 132);
    console::SetScreenWindow(nullptr);
}

// A mode change makes the font of the mode's width class and keeps the cell
// size it gave, unless that mode's window is zoomed.
TEST_F(ProgramTerminal, AModeChangeTakesTheModesFontCellSize) {
    static std::vector<std::string> asked;
    asked.clear();
    const auto saved = console::ScreenFontPort;
    console::ScreenFontPort.SetTerminalFont = [](const std::string& size, const std::string& option,
                                                 const std::string&,
                                                 console::ScreenFontChange& change) {
        asked.push_back(size + " " + option);
        change.Height = 7;  // the nearest the face has
        change.Width = 4;
        return true;
    };
    Start("VT220");
    auto& cells = commands::Settings.FontCellSize;
    cells[0].Set(16), cells[1].Set(9), cells[2].Set(8), cells[3].Set(5);
    commands::Settings.FontOption[1] = 1;
    Feed(ESC "[?3h");
    EXPECT_EQ(asked, (std::vector<std::string>{"8x5 BOLD"}));
    EXPECT_EQ(cells[2].Get(), 7);
    EXPECT_EQ(cells[3].Get(), 4);
    commands::Settings.Zoomed80 = 1;
    Feed(ESC "[?3l");
    EXPECT_EQ(asked.back(), "16x9 ");
    EXPECT_EQ(cells[0].Get(), 16);
    console::ScreenFontPort = saved;
}

// A host that flips the width 200 times in one receive pass (2 KB) costs the
// window one change, to the last width and its font, or none when that is the
// width it had; each change is still the screen's at once, and the request
// after the storm is answered in the same pass.
TEST_F(ProgramTerminal, AWidthStormChangesTheWindowOnceAPass) {
    static std::vector<std::string> fonts;
    const auto saved = console::ScreenFontPort;
    console::ScreenFontPort.SetTerminalFont = [](const std::string& size, const std::string&,
                                                 const std::string&,
                                                 console::ScreenFontChange& change) {
        fonts.push_back(size);
        const size_t x = size.find('x');
        change.Height = std::stoi(size.substr(0, x));
        change.Width = std::stoi(size.substr(x + 1));
        return true;
    };
    std::string storm;
    for (int i = 0; i < 200; ++i) storm += ESC "[?3h" ESC "[?3l";
    const struct {
        const char* tail;
        std::vector<std::pair<int32_t, int32_t>> sizes;
        std::vector<std::string> fonts;
    } cases[] = {
        {"", {}, {}},
        {ESC "[?3h", {{132, 24}}, {"6x0"}},
    };
    for (const auto& c : cases) {
        for (const bool fast : {true, false}) {
            SCOPED_TRACE(testing::Message() << (*c.tail ? "ends wide" : "ends as it began")
                                            << (fast ? " fast" : " plain"));
            Start("VT220", emulation_test::Line::RecordedRlogin);
            window.SizeReports.clear();
            fonts.clear();
            const std::string bytes = storm + c.tail + "x" ESC "[c";
            connections::StoreReceivedBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                            bytes.size());
            if (fast)
                emulation::ReceiveFromHost();
            else
                emulation::ReferenceReceiveFromHost();
            ASSERT_EQ(connections::CommReceiveRing().Count(), 0u);
            EXPECT_EQ(window.SizeReports, c.sizes);
            EXPECT_EQ(fonts, c.fonts);
            const int32_t width = *c.tail ? 132 : 80;
            EXPECT_EQ(ConsoleLayer.ScreenWidth, width);
            EXPECT_EQ(console::ConsoleScreen.Cols, width);
            EXPECT_EQ(console::TermScreenRing.Width, width);
            EXPECT_EQ(TrimmedRow(1), "x");  // the last change cleared the screen, as each does
            EXPECT_NE(Sent().find(ESC "[?"), std::string::npos);
            // A change outside a pass reaches the window at once.
            ASSERT_TRUE(emulation::SetScreenGeometry(*c.tail ? "80" : "132"));
            EXPECT_EQ(window.SizeReports.size(), c.sizes.size() + 1);
        }
    }
    console::ScreenFontPort = saved;
}

TEST_F(ProgramTerminal, TypeChangeResetsMarginsAndTheQuietLine) {
    Start("VT220");
    Feed(ESC "[5;10r" ESC "[?6h");
    ASSERT_EQ(ConsoleLayer.TopMargin, 5);
    emulation::TermExecutor.QuietLine = true;
    ASSERT_TRUE(emulation::SetTerminalType("VT100", true));
    EXPECT_EQ(ConsoleLayer.TopMargin, 1);
    EXPECT_EQ(ConsoleLayer.BottomMargin, ConsoleLayer.ScreenRows);
    EXPECT_FALSE(emulation::ScreenOperations.OriginMode);
    EXPECT_FALSE(emulation::TermExecutor.QuietLine);
    Feed(ESC "[30H");  // origin mode is off: the whole screen is addressed
    EXPECT_EQ(ConsoleLayer.CursorRow, ConsoleLayer.ScreenRows);
}

TEST_F(ProgramTerminal, SoftResetEndsEightBitReplies) {
    Start("VT220", emulation_test::Line::RecordedRlogin);
    commands::Settings.TerminalType = "VT220";
    Feed(ESC " G" ESC "[6n");
    EXPECT_EQ(Sent(),
              "\x9b"
              "1;1R");
    Feed(ESC "!p" ESC "[6n");
    EXPECT_EQ(Sent(), ESC "[1;1R");
}

TEST_F(ProgramTerminal, RepliesGoOutThroughTheTransmitRoutine) {
    static int delays;
    delays = 0;
    Start("WYSE60", emulation_test::Line::RecordedRlogin);
    emulation::Keyboard.Hooks.Delay = [](uint32_t) { ++delays; };
    auto& s = commands::Settings;
    s.TermFlag1702 = 1;  // ENQ is answered, with the answerback text
    s.TermFlag1703 = 1;
    s.AnswerBack.Assign("hi");
    s.FullDuplex = 0;  // half duplex: what is sent is shown
    s.AsciiCharDelay.Set(3);
    Feed("\x05");
    EXPECT_EQ(Sent(), "hi\x06");
    EXPECT_EQ(TrimmedRow(1), "hi");
    EXPECT_EQ(delays, 3);  // paced byte by byte

    // The echo of a reply runs through the executor, but answers nothing.
    Start("VT220", emulation_test::Line::RecordedRlogin);
    commands::Settings.FullDuplex = 0;
    Feed(ESC "[c");
    Feed(ESC "[5n");
    EXPECT_EQ(Sent(), ESC "[?62;1;2;6;7;8;9c" ESC "[0n");
    // The echo is local: the host's text waiting behind the request stays the host's.
    Feed(ESC
         "[c"
         "ab");
    EXPECT_EQ(Sent(), ESC "[?62;1;2;6;7;8;9c");
    EXPECT_EQ(TrimmedRow(1), "ab");
}

TEST_F(ProgramTerminal, FieldAttributesMarkAndColourTheField) {
    Start("C332");
    // Text first, then a protected blinking field at column 3 of row 1.
    Feed("abcdef" ESC "@\" " ESC "!B");
    const auto& flags = console::TermScreenRing.Flags;
    EXPECT_EQ(flags[console::CellIndex(1, 3)] & console::kCellFieldStart, console::kCellFieldStart);
    EXPECT_EQ(flags[console::CellIndex(1, 4)] & console::kCellProtected, console::kCellProtected);
    EXPECT_EQ(flags[console::CellIndex(1, 80)] & console::kCellProtected, console::kCellProtected);
    EXPECT_EQ(AttrAt(1, 5), ConsoleLayer.AttrColorMap[2]);
    EXPECT_EQ(AttrAt(1, 2), ConsoleLayer.AttrColorMap[0]);
    EXPECT_EQ(TrimmedRow(1), "ab def");
    EXPECT_EQ(ConsoleLayer.CursorCol, 4);
}

TEST_F(ProgramTerminal, ProtectedFieldsSurviveErasesAndTheCursorLeavesThem) {
    // Row 1: "ab", a protected "PP" at columns 3-4, then "cd".
    const std::string field = ESC "&ab" ESC ")PP" ESC "(cd";
    const struct {
        const char* name;
        std::string input;
        const char* row1;
        int cursorCol;
    } cases[] = {
        {"clear unprotected", field + ESC ";", "  PP", 1},
        {"erase to end of screen", field + ESC "=  " ESC "Y", "  PP", 1},
        {"erase to end of line", field + ESC "= !" ESC "cO", "a PP", 2},
        {"cursor onto the field", field + ESC "= \"", "abPPcd", 5},
        {"fields off", field + ESC "'" ESC "= \"" ESC ";", "", 1},
    };
    for (const bool fast : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (fast ? " fast" : " plain"));
            Start("WYSE60");
            Feed(c.input, fast);
            EXPECT_EQ(TrimmedRow(1), c.row1);
            EXPECT_EQ(ConsoleLayer.CursorRow, 1);
            EXPECT_EQ(ConsoleLayer.CursorCol, c.cursorCol);
        }
    }
}

TEST_F(ProgramTerminal, TypedNationalCharactersGoOutAtTheirAsciiPositions) {
    Start("VT220", emulation_test::Line::RecordedRlogin);
    commands::Settings.CharsetMode = 5;  // GERMAN
    commands::Settings.FullDuplex = 0;   // the typed text is echoed
    // The window queues typed text as UTF-8.
    for (const std::string_view key : {"a", "\xC3\xA4", " ", "\xC3\x9F", "\xC3\x84"}) {
        for (const char b : key)
            ASSERT_TRUE(emulation::Keyboard.KeyRing.Put(static_cast<uint8_t>(b)));
        emulation::ProcessKeyboard();
    }
    EXPECT_EQ(Sent(), "a{ ~[");
    // The echo shows what was typed, as the host's text would show it.
    EXPECT_EQ(Cells(1, 1, 5), u"a\u00E4 \u00DF\u00C4");
    // Received text and typed text agree.
    Feed("\r\n{~[");
    EXPECT_EQ(Cells(2, 1, 3), u"\u00E4\u00DF\u00C4");
}

TEST_F(ProgramTerminal, T160eCharactersGoOutAsTheHostNamesThem) {
    const std::string folder = [] {
        char pattern[] = "/tmp/vz-t160e-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    {
        std::ofstream uni(folder + "/t160e.uni");
        uni << "2\n00B5 00C6\nAD41 0152\n";
    }
    const struct {
        const char* typed;  // UTF-8, as the window queues it
        std::string sent;
        bool withFile;
    } cases[] = {
        {"a", "a", true},
        {"\xC2\xAC", "\xA1", false},               // not sign: the set's own code
        {"\xE2\x82\x88", "\xAD\x38", false},        // subscript eight: two bytes
        {"\xC3\xA4", "\xA2" "a", false},             // a diaeresis: the mark first
        {"\xC5\x91", "\xA3" "o", false},             // o double acute
        {"\xC3\x86", "\xB5", true},                 // AE from the table file
        {"\xC5\x92", "\xAD\x41", true},             // OE: a two-byte pair of the file
        {"\xC3\x86", "?", false},                 // no file: no code
        {"\xE4\xB8\x80", "?", false},               // its low byte would be NUL
        {"\xC4\x8D", "?", false},                    // c caron: 0x0D would be a CR
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        emulation::ResetMappingFiles();
        emulation::MappingFiles.Folder = c.withFile ? folder + "/" : "/nonexistent/";
        Start("VT220", emulation_test::Line::RecordedRlogin);
        commands::Settings.CharsetKind = 14;  // typed text in the CodePage's set
        commands::Settings.CodePage.Set(0x20000);
        for (const char* p = c.typed; *p != 0; ++p)
            ASSERT_TRUE(emulation::Keyboard.KeyRing.Put(static_cast<uint8_t>(*p)));
        emulation::ProcessKeyboard();
        EXPECT_EQ(Sent(), c.sent);
    }
    // The host names the same pairs in its sequences.
    emulation::ResetMappingFiles();
    emulation::MappingFiles.Folder = folder + "/";
    Start("VT220");
    Feed(ESC "[0;181_" ESC "[173;65_");
    EXPECT_EQ(Cells(1, 1, 2), u"\u00C6\u0152");
    emulation::ResetMappingFiles();
    std::filesystem::remove_all(folder);
}

TEST_F(ProgramTerminal, ATypedMarkJoinsTheCharacterOnTheScreenInTheScreensMappingFile) {
    const std::string folder = [] {
        char pattern[] = "/tmp/vz-mapped-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    {
        std::ofstream uni(folder + "/screen.uni");
        uni << "2\nE9 00E9\nA101 0151\n";
    }
    const std::string mapping = std::string(VZ_SOURCE_DIR) + "/resources/mapping/";
    const struct {
        uint32_t set;
        const char* shown;  // what the host has put on the screen
        const char* typed;  // UTF-8, as the window queues it
        std::string sent;
    } cases[] = {
        {0x80000, "e", "\xCC\x81", "\x7F\xE9"},   // acute on e: backspace and e acute
        {0x80000, "x", "\xCC\x81", "?"},          // x acute has no code
        {0x80000, "e\r", "\xCC\x81", "?"},        // nothing left of the cursor
        {0x80000, "", "\xC3\xA9", "\xE9"},        // e acute typed whole
        {0x80000, "", "\xC5\x91", "\xA1\x01"},    // a two-byte code of the file
        {0x80000, "e", "\xC3\xA8", "e?"},          // e grave: its parts, the mark unknown
        {0x120000, "e", "\xCC\x81", "?"},          // a built-in set leaves the screen alone
        {0x120000, "", "\xC3\xA9", "\xE9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.shown) + " " + c.typed);
        emulation::ResetMappingFiles();
        emulation::MappingFiles.Folder = c.set == 0x80000 ? folder + "/" : mapping;
        Start("VT220", emulation_test::Line::RecordedRlogin);
        commands::Settings.CharsetFile = "screen";
        commands::Settings.BackspaceChar = 0x7F;
        commands::Settings.CharsetKind = 14;  // typed text in the CodePage's set
        commands::Settings.CodePage.Set(c.set);
        Feed(c.shown);
        for (const char* p = c.typed; *p != 0; ++p)
            ASSERT_TRUE(emulation::Keyboard.KeyRing.Put(static_cast<uint8_t>(*p)));
        emulation::ProcessKeyboard();
        EXPECT_EQ(Sent(), c.sent);
    }
    emulation::ResetMappingFiles();
    std::filesystem::remove_all(folder);
}

TEST_F(ProgramTerminal, NationalSetsMapReceivedAndTypedCharactersBothWays) {
    const struct {
        uint8_t set;
        char ascii;
        char16_t shown;
    } cases[] = {
        {5, '[', u'\u00C4'},    // GERMAN: A with diaeresis
        {5, '~', u'\u00DF'},    // GERMAN: sharp s
        {11, '@', u'\u017D'},   // SLOVENIAN: Z with caron (code page 1250)
        {11, '`', u'\u017E'},   // SLOVENIAN: z with caron
        {1, '#', u'\u00A3'},    // UK: pound sign
        {7, '@', u'\u00C9'},    // SWEDISH: E with acute
        {3, '}', u'\u00E8'},    // FRENCH: e with grave
        {9, '\\', u'\u00D8'},   // NORWEGIAN: O with stroke
        {12, '\\', u'\u00A5'},  // JAPANESE: yen sign
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.set) + " " + c.ascii);
        Start("VT220", emulation_test::Line::RecordedRlogin);
        commands::Settings.CharsetMode = c.set;
        Feed(std::string(1, c.ascii));
        EXPECT_EQ(Cells(1, 1, 1), std::u16string(1, c.shown));
        // The window queues typed text as UTF-8 (every case is a two-byte one).
        const uint8_t typed[2] = {static_cast<uint8_t>(0xC0 | (c.shown >> 6)),
                                  static_cast<uint8_t>(0x80 | (c.shown & 0x3F))};
        for (const uint8_t b : typed) ASSERT_TRUE(emulation::Keyboard.KeyRing.Put(b));
        emulation::ProcessKeyboard();
        EXPECT_EQ(Sent(), std::string(1, c.ascii));
    }
}

// A typed character that the national set lacks keeps the host's code for it: the code is not
// read a second time as one of the set's letters (SLOVENIAN's row holds c caron at the byte
// that is e grave in code page 1252; the section sign of GERMAN's row is a UTF-8 trail byte).
TEST_F(ProgramTerminal, CharactersANationalSetLacksKeepTheirHostCode) {
    const struct {
        uint8_t set;
        uint32_t hostSet;
        const char* typed;  // UTF-8, as the window queues it
        std::string sent;
    } cases[] = {
        {11, 1252, "\xC3\xA8", "\xE8"},                 // e grave, not "~" (c caron)
        {11, 1252, "\xC3\x86", "\xC6"},                 // AE, not "]" (C acute)
        {11, 1252, "\xC4\x8D", "~"},                    // c caron itself
        {5, 0x40000, "\xC3\xA7", "\xC3\xA7"},           // c cedilla whole, not C3 "@"
        {3, 0x40000, "\xC3\xA3", "\xC3\xA3"},           // FRENCH: a tilde whole, not C3 "#"
        {5, 0x40000, "\xC3\xA4", "{"},                  // a diaeresis of the set itself
        {5, 0x40000, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // outside the BMP, whole
        {11, 1252, "\xF0\x9F\x98\x80", "?"},                // one the host's page lacks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.set) + " " + c.typed);
        Start("VT220", emulation_test::Line::RecordedRlogin);
        commands::Settings.CharsetMode = c.set;
        commands::Settings.CharsetKind = 14;  // typed text in the CodePage's set
        commands::Settings.CodePage.Set(c.hostSet);
        for (const char* p = c.typed; *p != 0; ++p)
            ASSERT_TRUE(emulation::Keyboard.KeyRing.Put(static_cast<uint8_t>(*p)));
        emulation::ProcessKeyboard();
        EXPECT_EQ(Sent(), c.sent);
    }
    // Keys typed as bytes of the keyboard's code page (1252) for a host in code page 850: the
    // set's letter still goes out at its ASCII position.
    Start("VT220", emulation_test::Line::RecordedRlogin);
    commands::Settings.CharsetMode = 5;
    commands::Settings.KeyFlag3972 = 0;
    commands::Settings.CodePage.Set(850);
    emulation::EmulatorState.GR = 14;
    ASSERT_TRUE(emulation::Keyboard.KeyRing.Put(0xE4));  // a diaeresis
    emulation::ProcessKeyboard();
    EXPECT_EQ(Sent(), "{");
}

// A broken UTF-8 sequence is one undecodable cell; the byte that broke it, and the text after it,
// show as received.
TEST_F(ProgramTerminal, TextAfterABrokenUtf8SequenceIsKept) {
    const struct {
        const char* input;
        std::u16string row;
    } cases[] = {
        {"[\xC3" "A]", u"[?A]"},
        {"[\xE2\x82" "C]x", u"[?C]x"},
        {"[\xE2\x82]x", u"[?]x"},
        {"[\xC3\xC3\xA9]", u"[?\u00E9]"},
        {"[\x80]", u"[\u0080]"},
    };
    for (const bool fast : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.input) + (fast ? " fast" : " plain"));
            Start("VT220");
            commands::Settings.CodePage.Set(0x40000);
            emulation::EmulatorState.GR = 14;
            Feed(c.input, fast);
            EXPECT_EQ(Cells(1, 1, static_cast<int32_t>(c.row.size())), c.row);
            EXPECT_EQ(ConsoleLayer.CursorCol, static_cast<int32_t>(c.row.size()) + 1);
        }
    }
}

// A wide character that gets only the last cell of the row keeps that cell in the capture: its
// filler, past the last column, is not captured over it.
TEST_F(ProgramTerminal, CaptureKeepsAWideCharacterInTheLastColumn) {
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast" : "plain");
        Start("VT220");
        commands::Settings.CodePage.Set(0x40000);
        emulation::EmulatorState.GR = 14;
        commands::HostFiles.CaptureMode = 1;  // memory: the low byte of each cell
        emulation::CaptureModeChanged();
        std::string line = "A";
        for (int i = 0; i < 40; ++i) line += "\xE6\x97\xA5";  // 40 wide characters: 81 cells
        Feed(line + "Z\r\n", fast);
        ASSERT_EQ(Cells(1, 80, 1), u"\u65E5");
        const std::string captured(commands::HostFiles.CaptureBuffer);
        EXPECT_EQ(std::count(captured.begin(), captured.end(), '\xE5'), 40) << captured;
        EXPECT_EQ(captured.substr(79), "\xE5Z\r\n");
        commands::HostFiles.CaptureMode = 0;
        emulation::CaptureModeChanged();
        commands::HostFiles.CaptureBuffer.clear();
    }
}

TEST_F(ProgramTerminal, ReceivedMarksComposeWithTheCharacterBefore) {
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast" : "plain");
        emulation::ResetComposedSequences();
        Start("LINUX");
        commands::Settings.CodePage.Set(0x40000);
        emulation::EmulatorState.GR = 14;
        // e + acute is one precomposed cell; x + grave has no precomposed
        // character and takes the run's first listed code; a mark at column 1
        // stands alone.
        Feed(
            "e\xCC\x81"
            "x\xCC\x80"
            "x\xCC\x80"
            "\r\n\xCC\x81",
            fast);
        EXPECT_EQ(Cells(1, 1, 3), u"\u00E9\uE900\uE900");
        EXPECT_EQ(ConsoleLayer.CursorCol, 2);
        EXPECT_EQ(Cells(2, 1, 1), u"\u0301");
    }
    // Dead keys compose through the same table.
    EXPECT_EQ(console::keyInputHooks.ComposeChars(u"a\u0308", true), u'\u00E4');
    emulation::ResetComposedSequences();
}

TEST_F(ProgramTerminal, ALocalScreenKeepsTheHostsScreenAndWrapAndReadBackDecomposes) {
    Start("VT220");
    Feed("host text");
    const uint8_t wrap = emulation::EmulatorState.WrapStyle;
    console::OpenLocalScreen(0);
    EXPECT_NE(emulation::EmulatorState.WrapStyle, wrap);
    console::GotoRowCol(1, 1);
    console::WriteScreenUnits(u"\uE801\uE612");
    EXPECT_EQ(console::GetScreenTextW(1, 1, 2, false, false), u"s\u0300\u2512");
    console::CloseLocalScreen();
    EXPECT_EQ(emulation::EmulatorState.WrapStyle, wrap);
    EXPECT_EQ(TrimmedRow(1), "host text");
}

// A host that starts a soft-font download and never ends it keeps neither
// the keys nor the window: the download is read a tick at a time, a key
// typed meanwhile reaches the host at once, and Esc or Alt-A stops it (what
// the host sends after that is text).
TEST_F(ProgramTerminal, AnEndlessSoftFontDownloadLeavesTheKeysToTheUser) {
    const struct {
        const char* what;
        uint16_t key;  // as the window queues it
        const char* sent;
        bool stops;
    } cases[] = {
        {"a letter", 'x', "x", false},
        {"Esc", 0x011B, "", true},
        {"Alt-A", 0x1E00, "", true},
    };
    constexpr size_t kFlood = 4u << 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start("VT220", emulation_test::Line::RecordedRlogin);
        console::ResetKeyQueue();
        console::InstallWindowKeySource();
        // The clock moves on a tick every 64 looks.
        static int32_t looks;
        looks = 0;
        emulation::ReceiveLoop.Hooks.Ticks = [] { return ++looks / 64; };
        const std::string start = ESC "P1;1;1{ @";
        socket.inbound.assign(start.begin(), start.end());
        for (size_t i = 0; i < kFlood / 2; ++i) socket.inbound.insert(socket.inbound.end(), {'?', '~'});
        for (int pass = 0; pass < 4; ++pass) emulation::ReceiveFromHost();
        // Four passes took a few ticks' worth, nowhere near the whole download.
        ASSERT_GT(socket.inbound.size(), kFlood / 2);
        ASSERT_TRUE(console::PutKeyEntry(c.key));
        for (int pass = 0; pass < 4; ++pass) {
            emulation::ReceiveFromHost();
            emulation::ProcessKeyboard();
        }
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_GT(socket.inbound.size(), kFlood / 4);
        EXPECT_EQ(TrimmedRow(1).find("?~") != std::string::npos, c.stops) << TrimmedRow(1);
    }
    console::ResetKeyQueue();
}

// A received CR with the settings' line feed after it moves down one line,
// and on an NCR line it gives the keyboard back with the bell.
TEST_F(ProgramTerminal, AReceivedReturnTakesTheLineFeedAndBellTheSettingsAdd) {
    for (const char* type : {"VT220", "WYSE60", "SCOANSI", "C332"}) {
        for (const bool fast : {true, false}) {
            SCOPED_TRACE(std::string(type) + (fast ? " fast" : " plain"));
            Start(type);
            commands::Settings.AutoLF = 1;
            Feed("ab\rc", fast);
            EXPECT_EQ(TrimmedRow(1), "ab");
            EXPECT_EQ(TrimmedRow(2), "c");
            EXPECT_EQ(ConsoleLayer.CursorRow, 2);

            Start(type);
            emulation::ReceiveLoop.NcrMode = true;
            emulation::ReceiveLoop.KeyboardEnabled = false;
            emulation::ReceiveLoop.KeyboardLocked = true;
            emulation::Keyboard.SlowBeepPending = false;
            Feed("ready\r", fast);
            EXPECT_TRUE(emulation::ReceiveLoop.KeyboardEnabled);
            EXPECT_FALSE(emulation::ReceiveLoop.KeyboardLocked);
            EXPECT_TRUE(emulation::Keyboard.SlowBeepPending);  // the bell, in the settings' slow form
            emulation::ReceiveLoop.NcrMode = false;
        }
    }
}

// The final byte of a designation may come in a later piece of the stream
// than its intermediate: it is waited for (not shown), for a second at most.
TEST_F(ProgramTerminal, ADesignationWaitsForItsFinalByte) {
    struct LateClock : testclock::InstalledClock {
        uint32_t Now = 0;
        const char* Later = nullptr;
        uint32_t Milliseconds() override { return Now; }
        void Sleep(uint32_t ms) override {
            Now += ms;
            if (Later != nullptr && Now >= 200) {
                connections::StoreReceivedBytes(reinterpret_cast<const uint8_t*>(Later), 1);
                Later = nullptr;
            }
        }
    };
    const struct {
        const char* later;  // what comes 200 ms after ESC ( %
        const char* then;
        std::u16string shown;
    } cases[] = {
        // DEC supplemental in G0: d is the byte 0xE4.
        {"5", "dd", u"\u00E4\u00E4"},
        // Nothing: the designation is given up and what follows is text.
        {nullptr, "5d", u"5d"},
    };
    for (const auto& c : cases) {
        for (const bool fast : {true, false}) {
            SCOPED_TRACE(std::string(c.later ? c.later : "nothing") + (fast ? " fast" : " plain"));
            Start("VT220");
            {
                LateClock clock;
                clock.Later = c.later;
                Feed(ESC "(%", fast);
                EXPECT_LT(clock.Now, 2000u);
            }
            Feed(c.then, fast);
            EXPECT_EQ(Cells(1, 1, 2), c.shown);
        }
    }
}

}  // namespace

// A Viewpoint line cursor shows as a reversed cell. A field mark written where it stands moves
// it on and colours the cells after the mark, the one under the cursor among them: once the
// cursor moves on, the window shows what the screen holds there.
TEST_F(ProgramTerminal, AFieldMarkedUnderTheCellCursorLeavesTheFieldsColourWhenTheCursorMovesOn) {
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast path" : "plain path");
        Start("VIEWPOINT");
        Feed(ESC "`4" ESC "G8", fast);
        console::StatusIdleUpdate();
        Feed("\r", fast);
        console::StatusIdleUpdate();
        uint32_t shown[5];
        ASSERT_EQ(console::ReadWindowCells(1, 2, 5, shown), 5);
        for (int32_t c = 2; c <= 6; ++c)
            EXPECT_EQ(shown[c - 2], console::TermScreenRing.Cells[console::CellIndex(1, c)])
                << "column " << c;
    }
}

// Text of a line kept quiet (the host's echo of a reply) shows nothing, but a repeat after it
// repeats its last character, whichever way the text was taken.
TEST_F(ProgramTerminal, ARepeatAfterAQuietLineRepeatsItsLastCharacter) {
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast path" : "plain path");
        Start("LINUX");
        emulation::TermExecutor.QuietLine = true;
        Feed("xyz" ESC "[2b", fast);
        EXPECT_EQ(TrimmedRow(1), "zz");
    }
}
