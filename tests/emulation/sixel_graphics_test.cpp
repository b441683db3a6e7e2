#include "emulation/graphics/sixel_graphics.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/emulator_wiring.h"
#include "commands/gset_code.h"
#include "console/console_settings.h"
#include "console/idle_refresh.h"
#include "console/screen_buffer.h"
#include "emulation/types/emulator_state.h"
#include "terminal_test_fixture.h"

namespace emulation {
namespace {

#define ESC "\x1b"

using console::ColorRef;

constexpr ColorRef kBlack{0, 0, 0};
constexpr ColorRef kRed{255, 0, 0};
constexpr ColorRef kGreen{0, 255, 0};

class SixelGraphicsTest : public emulation_test::TerminalTest {
  protected:
    void BeforeType() override {
        ResetSixelGraphics();
        app::WireEmulator();
    }
    void SetUp() override { Start("VT220"); }
    void TearDown() override {
        ResetSixelGraphics();
        TerminalTest::TearDown();
    }

    // Graphics mode on, register 1 red and 2 green, red selected, then the data.
    static void Draw(std::string_view data) {
        ASSERT_TRUE(GraphicsEnter());
        for (char c : std::string_view("#1;2;100;0;0#2;2;0;100;0#1")) SixelPutChar(c);
        for (char c : data) SixelPutChar(static_cast<uint8_t>(c));
    }

    // The inked pixels (not black) of the raster's top left 40 x 24.
    static std::vector<std::pair<int, int>> Inked() {
        std::vector<std::pair<int, int>> inked;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x)
                if (!(GraphicsPixel(x, y) == kBlack)) inked.emplace_back(x, y);
        return inked;
    }
};

std::vector<std::pair<int, int>> Rect(int x1, int y1, int x2, int y2) {
    std::vector<std::pair<int, int>> r;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) r.emplace_back(x, y);
    return r;
}

struct DrawCase {
    const char* name;
    const char* data;
    std::vector<std::pair<int, int>> inked;
    int x;  // the sixel position afterwards
    int y;
};

TEST_F(SixelGraphicsTest, SixelsRepeatsAndBandsInkTheirPixels) {
    const std::vector<DrawCase> cases = {
        {"two full columns", "~~", Rect(0, 0, 1, 5), 2, 0},
        {"repeat fills a rectangle", "!10~", Rect(0, 0, 9, 5), 10, 0},
        {"repeat of a single-bit sixel", "!3A", Rect(0, 1, 2, 1), 3, 0},
        {"repeat of a sixel off the top", "!2E", Rect(0, 1, 1, 2), 2, 0},
        {"repeat of nothing moves", "!5?@", {{5, 0}}, 6, 0},
        {"next band", "@-@", {{0, 0}, {0, 6}}, 1, 6},
        {"carriage return", "??@$@", {{0, 0}, {2, 0}}, 1, 0},
        {"band moves leave a pending repeat", "!3-~", Rect(0, 6, 2, 11), 3, 6},
        // Raster attributes end at the first sixel, which is drawn.
        {"raster attributes dropped", "\"1;1;8;8~", Rect(0, 0, 0, 5), 1, 0},
        {"unknown command dropped", "$5~", Rect(0, 0, 0, 5), 1, 0},
        {"repeat count saturates at the edge", "!99999999999999999999~", Rect(0, 0, 39, 5), 640, 0},
        {"colour number above 15 neither selects nor defines", "#16;2;0;0;100#16~", Rect(0, 0, 0, 5),
         1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSixelGraphics();
        Draw(c.data);
        EXPECT_EQ(Inked(), c.inked);
        EXPECT_EQ(SixelGraphics.X, c.x);
        EXPECT_EQ(SixelGraphics.Y, c.y);
        for (const auto& [x, y] : c.inked) EXPECT_EQ(GraphicsPixel(x, y), kRed) << x << "," << y;
    }
}

TEST_F(SixelGraphicsTest, ColourDefinitionsReadPercentagesAsRgb) {
    struct ColourCase {
        const char* command;
        ColorRef colour;
    };
    const ColourCase cases[] = {
        {"#3;2;100;50;0", {255, 127, 0}},
        // The coordinate system is not looked at: HLS values are read as RGB.
        {"#3;1;120;50;100", {255, 127, 255}},
        {"#3;2;250;99999999999;1", {255, 255, 2}},
        {"#3;2;10", {25, 0, 0}},
        // Raster attributes end where the definition begins.
        {"\"1;1;8;8#3;2;0;0;100", {0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ResetSixelGraphics();
        Draw(std::string(c.command) + "#3@");
        EXPECT_EQ(GraphicsPixel(0, 0), c.colour);
    }
}

TEST_F(SixelGraphicsTest, WhatFallsOutsideTheRasterIsNotKept) {
    std::string data = "!639?~~";
    for (int i = 0; i < 81; ++i) data += '-';
    data += "~";
    Draw(data);
    EXPECT_EQ(GraphicsPixel(639, 0), kRed);
    EXPECT_EQ(SixelGraphics.X, 1);
    EXPECT_EQ(SixelGraphics.Y, 480);
    EXPECT_EQ(GraphicsPixel(0, 479), kBlack);
}

// The host's whole road: graphics mode, the sixel introducer, the data, the
// string terminator, and text after the picture.
TEST_F(SixelGraphicsTest, HostPicturesLastUntilTextIsWritten) {
    struct HostCase {
        const char* name;
        const char* introducer;
        bool sixel;
    };
    const HostCase cases[] = {
        {"bare", ESC "Pq", true},
        {"with parameters", ESC "P0;0;0q", true},
        {"one parameter", ESC "P9q", true},
        {"status request", ESC "P$q", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start("VT220");
        Feed(ESC "[?38h");
        ASSERT_TRUE(GraphicsActive());
        Feed(std::string(c.introducer) + "#2;2;0;100;0#2!4~" ESC "\\");
        EXPECT_EQ(EmulatorState.GL, commands::kGSetAscii);
        if (!c.sixel) {
            EXPECT_EQ(GraphicsPixel(0, 0), kBlack);
            continue;
        }
        EXPECT_EQ(GraphicsPixel(3, 5), kGreen);
        EXPECT_EQ(GraphicsPixel(4, 5), kBlack);
        // A clear screen and a cursor position stay inside graphics mode.
        Feed(ESC "[H" ESC "[2J");
        EXPECT_TRUE(GraphicsActive());
        EXPECT_EQ(GraphicsPixel(3, 5), kBlack);
        Feed(ESC "Pq#2~" ESC "\\AB");
        EXPECT_FALSE(GraphicsActive());
        EXPECT_EQ(GraphicsPixel(0, 0), kBlack);
        EXPECT_EQ(TrimmedRow(1), "AB");
    }
}

// A picture the host cuts short (a cancel, a reset, graphics mode left, the
// screen erased) ends the sixel data: the text after it is shown again, on
// both receive paths.
TEST_F(SixelGraphicsTest, AnInterruptedPictureLeavesLaterTextShown) {
    struct CutCase {
        const char* name;
        const char* cut;
    };
    const CutCase cases[] = {
        {"string terminator", ESC "\\"},
        {"cancel", "\x18"},
        {"substitute", "\x1a"},
        {"graphics mode left", ESC "[?38l"},
        {"reset to initial state", ESC "c"},
        {"soft reset", ESC "[!p"},
        {"erase display", ESC "[2J"},
        {"8-bit string terminator", "\x9c"},
    };
    for (const bool fast : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (fast ? " (fast)" : " (plain)"));
            Start("VT220");
            Feed(ESC "[?38h" ESC "Pq#2;2;0;100;0#2~~~", fast);
            ASSERT_EQ(EmulatorState.GL, commands::kGSetSixelData);
            Feed(std::string(c.cut) + ESC "[H" "first\r\nsecond\r\n", fast);
            EXPECT_EQ(EmulatorState.GL, commands::kGSetAscii);
            EXPECT_EQ(TrimmedRow(1), "first");
            EXPECT_EQ(TrimmedRow(2), "second");
        }
    }
}

// A host program cut short mid-picture leaves its shell's text with no
// terminator before it: the first byte no picture holds ends the picture and
// is shown, with the rest of its line since the picture's last line break and
// all that follows.
TEST_F(SixelGraphicsTest, PlainTextAfterAnUnendedPictureIsShown) {
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast" : "plain");
        Start("VT220");
        Feed(ESC "[?38h" ESC "Pq#2;2;0;100;0#2~~~", fast);
        ASSERT_EQ(EmulatorState.GL, commands::kGSetSixelData);
        Feed("\r\nDone: 3 files\r\nprompt> ", fast);
        EXPECT_EQ(EmulatorState.GL, commands::kGSetAscii);
        EXPECT_FALSE(GraphicsActive());
        EXPECT_EQ(TrimmedRow(1), "Done: 3 files");
        EXPECT_EQ(TrimmedRow(2), "prompt>");
        // Stopped by Ctrl-C: the shell's echo, then its prompt, whole.
        Start("VT220");
        Feed(ESC "[?38h" ESC "Pq#2;2;0;100;0#2~~~", fast);
        Feed("^C\r\nuser@host:~$ ls", fast);
        EXPECT_EQ(EmulatorState.GL, commands::kGSetAscii);
        EXPECT_EQ(TrimmedRow(1), "user@host:~$ ls");
        // Split where the line's text comes in.
        Start("VT220");
        Feed(ESC "[?38h" ESC "Pq#2;2;0;100;0#2~~~\r\nbash-5", fast);
        Feed(".1$ ls", fast);
        EXPECT_EQ(TrimmedRow(1), "bash-5.1$ ls");
        // 8-bit text ends it too.
        Feed(ESC "[?38h" ESC "Pq~~\xe9t\xe9", fast);
        EXPECT_EQ(EmulatorState.GL, commands::kGSetAscii);
        EXPECT_FALSE(GraphicsActive());
    }
}

// A host that wraps its picture's data (CR LF between sixels, as a line
// printer or a mail gateway does) gets the same picture as one that does not,
// however its data ends.
TEST_F(SixelGraphicsTest, WrappedPictureDataIsDrawnWhole) {
    const std::string data[] = {"#2;2;0;100;0#2~~~", "~-!20~", "$#2;2;100;0;0??", "A@~-~~~"};
    const char* const ends[] = {ESC "\\", "\x18"};
    for (const bool fast : {true, false}) {
        for (const char* end : ends) {
            SCOPED_TRACE(std::string(fast ? "fast " : "plain ") + testing::PrintToString(end));
            Start("VT220");
            Feed(ESC "[?38h" ESC "Pq", fast);
            for (const std::string& part : data) Feed(part, fast);
            Feed(end, fast);
            const auto whole = SixelGraphics.Raster;
            Start("VT220");
            Feed(ESC "[?38h" ESC "Pq", fast);
            for (const std::string& part : data) Feed((&part == data ? "" : "\r\n") + part, fast);
            Feed(end, fast);
            ASSERT_FALSE(whole.empty());
            EXPECT_EQ(GraphicsPixel(0, 0), whole[0]);
            EXPECT_TRUE(SixelGraphics.Raster == whole);
            EXPECT_EQ(EmulatorState.GL, commands::kGSetAscii);
        }
    }
}

// Pictures cut short in their many ways leave the same screen, ring and
// window, on the gathering path under jump scroll as on the plain one.
TEST_F(SixelGraphicsTest, CutPicturesGiveTheSameScreenOnBothPaths) {
    const char* const streams[] = {
        // 8-bit bytes inside the data, then a tab and a cancel.
        ESC "[?38h" ESC "Pq#2;2;0;10#~00;2~@A\r\n!4~-\xff\xff\xff\t~\x18" "first\r\nsecond\r",
        // A cancel, an erase and a reset; the next picture ended by each.
        ESC "[?38h" ESC "Pq#2;2;0;100;0#2~~@A\r\n!5~-~\x18" "first\r\nsecond\r\n" ESC "[?38h" ESC
        "Pq~~" ESC "[2Jthird" ESC "Pq~" ESC "cfourth\r\n",
        // A reset, then lines run back over the top row and down past the bottom.
        ESC "[?38h" ESC "Pq~~J[" ESC "2third" ESC "Pq~" ESC "cfM" ESC "Mlgggggggg$ggg" ESC "[10;10Hx"
        ESC "Ddown" ESC "Enext\r\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\nend",
        // A C1 control ends the data and moves the cursor, which leaves the picture up.
        ESC "[?38h" ESC "Pq~\x86" ESC "[2Jthird" ESC "P\x19" ESC "cfourth\r\n",
        // Graphics mode left and entered again around a picture and its end.
        ESC "[?38h" ESC "P0;0;0q~~" ESC "[?38lafter" ESC "[?38h" ESC "Pq~\x1a~x" ESC "[?38h" ESC
        "Pq~" ESC "\\y\r\n",
    };
    for (const char* stream : streams) {
        SCOPED_TRACE(stream);
        Start("VT220");
        console::SetJumpScrollSetting(100);
        Feed(stream, true);
        console::StatusIdleUpdate();
        console::SettleTurnedRows();
        const auto fastCells = console::TermScreenRing.Cells;
        const auto fastWindow = console_test::WindowCells();
        const int32_t fastRow = console::ConsoleLayer.CursorRow;
        const int32_t fastCol = console::ConsoleLayer.CursorCol;
        Start("VT220");
        console::SetJumpScrollSetting(0);
        Feed(stream, false);
        console::StatusIdleUpdate();
        EXPECT_TRUE(fastCells == console::TermScreenRing.Cells);
        EXPECT_TRUE(fastWindow == console_test::WindowCells());
        EXPECT_EQ(fastRow, console::ConsoleLayer.CursorRow);
        EXPECT_EQ(fastCol, console::ConsoleLayer.CursorCol);
    }
}

// Some encoders wrap their sixel output in lines: the line ends are not part
// of the picture and neither end it nor graphics mode.
TEST_F(SixelGraphicsTest, LineEndsInsideSixelDataKeepThePicture) {
    for (const int autoLf : {0, 1}) {
        for (const bool fast : {true, false}) {
            SCOPED_TRACE(std::string(fast ? "fast" : "plain") + (autoLf ? ", CR with LF" : ""));
            Start("VT220");
            commands::Settings.AutoLF = static_cast<uint8_t>(autoLf);
            Feed(ESC "[?38h" ESC "Pq#2;2;0;100;0#2~~\r\n~~-\r\n~" ESC "\\", fast);
            EXPECT_TRUE(GraphicsActive());
            EXPECT_EQ(EmulatorState.GL, commands::kGSetAscii);
            EXPECT_EQ(GraphicsPixel(3, 5), kGreen);
            EXPECT_EQ(GraphicsPixel(0, 11), kGreen);
            EXPECT_EQ(GraphicsPixel(4, 0), kBlack);
            Feed("after", fast);
            EXPECT_EQ(TrimmedRow(1), "after");
        }
    }
}

// The window hears of what a round of host data drew once, as the
// rectangle that holds it, not once per pixel.
TEST_F(SixelGraphicsTest, ARoundOfSixelsInvalidatesItsUnionOnce) {
    static std::vector<std::array<int32_t, 4>> invalidated;
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast" : "plain");
        Start("VT220");
        invalidated.clear();
        SixelGraphics.Window.Invalidate = [](int32_t l, int32_t t, int32_t r, int32_t b) {
            invalidated.push_back({l, t, r, b});
        };
        Feed(ESC "[?38h" ESC "Pq#2;2;0;100;0#2@A@A$??@-!3~?@" ESC "\\", fast);
        ASSERT_EQ(invalidated.size(), 1u);
        EXPECT_EQ(invalidated[0], (std::array<int32_t, 4>{0, 0, 5, 12}));
        // A round that draws nothing says nothing; the next one its own part
        // (the new data goes on from the band the last one ended in).
        Feed(ESC "[0m", fast);
        EXPECT_EQ(invalidated.size(), 1u);
        Feed(ESC "Pq-----!2~" ESC "\\", fast);
        ASSERT_EQ(invalidated.size(), 2u);
        EXPECT_EQ(invalidated[1], (std::array<int32_t, 4>{0, 36, 2, 42}));
        SixelGraphics.Window = NullGraphicsWindowPort();
    }
}

TEST_F(SixelGraphicsTest, OutsideGraphicsModeSixelDataIsText) {
    Feed(ESC "Pq~~" ESC "\\xy");
    EXPECT_FALSE(GraphicsActive());
    EXPECT_EQ(TrimmedRow(1), "~~xy");
    Feed(ESC "[?38h" ESC "[?38l");
    EXPECT_FALSE(GraphicsActive());
}

TEST_F(SixelGraphicsTest, TekPenMovesInCellStepsWithinItsRange) {
    Feed(ESC "[?38h");
    TermOpParams p{};
    EXPECT_EQ(SixelGraphics.TekStepX, 8);
    EXPECT_EQ(SixelGraphics.TekStepY, 18);
    RunTermOp(OpTekCharSize1, p);
    EXPECT_EQ(SixelGraphics.TekStepX, 14);
    EXPECT_EQ(SixelGraphics.TekStepY, 29);
    RunTermOp(OpTekCellLeft, p);
    EXPECT_EQ(SixelGraphics.TekX, 0);
    for (int i = 0; i < 80; ++i) RunTermOp(OpTekCellRight, p);
    EXPECT_EQ(SixelGraphics.TekX, 1023);
    RunTermOp(OpTekMode2, p);
    EXPECT_EQ(SixelGraphics.TekY, -1);
    RunTermOp(OpTekCellUp, p);
    EXPECT_EQ(SixelGraphics.TekY, 28);
    Draw("~");
    RunTermOp(OpTekReset, p);
    EXPECT_EQ(GraphicsPixel(0, 0), kBlack);
    EXPECT_EQ(SixelGraphics.Registers[15], (ColorRef{255, 255, 255}));
    EXPECT_EQ(SixelGraphics.Current, 15);
    EXPECT_EQ(SixelGraphics.TekMode, 7);
}

}  // namespace
}  // namespace emulation
