/*
 * Tests soft font downloads and the glyph table they fill in the shared GlyphBitmaps. A download's
 * parameters give the first code and the glyph size through ReadSoftFontFormat. Its sixel data,
 * with glyphs split by ';' and bands split by '/', becomes one SoftGlyphs entry per code, while
 * the string terminator and any text after it still reach the screen. On the WYSE60, ESC c A loads
 * one glyph from hex rows and points a character bank at the soft set, but only when the whole
 * text is valid. Each test reads pixels back through Ink to check the result.
 */
#include "emulation/graphics/soft_fonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/gset_code.h"
#include "console/window_paint.h"
#include "emulation/types/emulator_state.h"
#include "terminal_test_fixture.h"

namespace emulation {
namespace {

#define ESC "\x1b"

using console::GlyphBitmaps;

class SoftFontsTest : public emulation_test::TerminalTest {
  protected:
    // The glyph table is shared by every test, so it is freed here to keep one test's glyphs from
    // turning up in the next.
    void TearDown() override {
        console::FreeGlyphBitmaps();
        TerminalTest::TearDown();
    }
    // The inked pixels of a soft glyph as rows of '#' and '.'.
    static std::vector<std::string> Picture(int code) {
        // Reads straight from the shared table by code, so it shows whatever the last load left at
        // that code.
        const console::MonoGlyph& g = GlyphBitmaps.SoftGlyphs[code];
        std::vector<std::string> rows;
        for (int y = 0; y < g.Height; ++y) {
            std::string row;
            for (int x = 0; x < g.Width; ++x) row += g.Ink(x, y) ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }
};

TEST(SoftFontFormat, ParametersGiveTheGlyphSize) {
    struct Case {
        TermOpParams params;
        const char* text;
        SoftFontFormat format;
    };
    // The first code is 32 plus the second parameter (1 gives 33). A width of 0, 17 or no width at
    // all gives the same 7 by 10 glyph.
    const Case cases[] = {
        {{1, 1, 1, 8}, ESC "P1;1;1;8;1;0;10{", {33, false, 8, 10}},
        {{1, 0, 2, 0}, ESC "P1;0;2;0{", {32, true, 7, 10}},
        {{1, 0, 0, 2}, ESC "P1;0;0;2;1;0;0{", {32, false, 5, 16}},
        {{1, 0, 0, 3}, ESC "P1;0;0;3;1;0;30{", {32, false, 6, 18}},
        {{1, 0, 0, 16}, ESC "P1;0;0;16;1;0;12;2{", {32, false, 16, 12}},
        {{1, 0, 0, 17}, ESC "P1;0;0;17{", {32, false, 7, 10}},
        {{1, 0, 0, 4}, ESC "P1;0;0;4;1;0;99999999999{", {32, false, 7, 18}},
    };
    for (const auto& c : cases) {
        // Skips the leading ESC byte so the trace prints as plain text.
        SCOPED_TRACE(c.text + 1);
        const SoftFontFormat f = ReadSoftFontFormat(c.params, c.text);
        EXPECT_EQ(f.FirstCode, c.format.FirstCode);
        EXPECT_EQ(f.EraseAll, c.format.EraseAll);
        EXPECT_EQ(f.Width, c.format.Width);
        EXPECT_EQ(f.Height, c.format.Height);
    }
}

TEST_F(SoftFontsTest, ADownloadLoadsSixelGlyphsAndLeavesTheTerminator) {
    Start("VT220");
    // The first glyph "~~?@" has two full columns, an empty one, then '@' with only its top bit
    // set, which gives the top row "##.#".
    Feed(ESC "P1;1;1;8;1;0;0{@~~?@;~/~/~/~" ESC "\\AB");
    EXPECT_EQ(EmulatorState.SoftFontName.view(), "@");
    const std::vector<std::string> first = {
        "##.#....", "##......", "##......", "##......", "##......", "##......",
        "........", "........", "........", "........", "........", "........",
        "........", "........", "........", "........"};
    EXPECT_EQ(Picture(0x21), first);
    // Bands go down six rows; the fourth band's pixels from row 18 are dropped.
    std::vector<std::string> second = Picture(0x22);
    ASSERT_EQ(second.size(), 16u);
    for (int y = 0; y < 16; ++y) EXPECT_EQ(second[y], "#.......") << y;
    EXPECT_FALSE(GlyphBitmaps.SoftGlyphs[0x23].Exists());
    EXPECT_EQ(TrimmedRow(1), "AB");
    // The designation names the loaded set; G0 shifted in shows it.
    Feed(ESC "(@\x0f!" ESC "(B");
    EXPECT_EQ(Cells(1, 3, 1), std::u16string(1, char16_t{0xE721}));
}

// A second parameter of 221 puts the first glyph at code 253, so only 253 to 255 of the 40 glyphs
// fit and the rest are dropped.
TEST_F(SoftFontsTest, GlyphCodesStopAtTheSetsEnd) {
    Start("VT220");
    std::string data = ESC "P1;221;1;8{@";
    for (int i = 0; i < 40; ++i) data += "~;";
    Feed(data + ESC "\\");
    EXPECT_TRUE(GlyphBitmaps.SoftGlyphs[255].Exists());
    EXPECT_TRUE(GlyphBitmaps.SoftGlyphs[253].Exists());
    // Nothing wrapped round to the low codes.
    for (int code = 0; code < 253; ++code) EXPECT_FALSE(GlyphBitmaps.SoftGlyphs[code].Exists()) << code;
    Feed(ESC "P1;99999999999;1;8{@~" ESC "\\");
    for (int code = 0; code < 253; ++code) EXPECT_FALSE(GlyphBitmaps.SoftGlyphs[code].Exists()) << code;
}

TEST_F(SoftFontsTest, EraseControlTwoRemovesTheOldGlyphs) {
    Start("VT220");
    // The second parameter 10 puts the glyph at 42, and 20 puts it at 52.
    Feed(ESC "P1;10;1;8{@~" ESC "\\");
    ASSERT_TRUE(GlyphBitmaps.SoftGlyphs[42].Exists());
    Feed(ESC "P1;20;2;8{@~" ESC "\\");
    EXPECT_FALSE(GlyphBitmaps.SoftGlyphs[42].Exists());
    EXPECT_TRUE(GlyphBitmaps.SoftGlyphs[52].Exists());
}

TEST_F(SoftFontsTest, HexGlyphsLoadOnlyFromAWholeValidText) {
    // Each pair of hex digits is one 8-pixel row, with the high bit leftmost: "01" gives
    // ".......#" and "80" gives "#.......".
    const std::string rows = "0102040810204080FF00AA55C33C0F0F";
    struct Case {
        const char* name;
        std::string text;
        bool loads;
    };
    const Case cases[] = {
        {"bank 2", "2" "41" + rows, true},
        {"lower-case hex", "3" "41" + std::string("0102040810204080ff00aa55c33c0f0f"), true},
        {"bank 4", "4" "41" + rows, false},
        {"bank below 0", "/" "41" + rows, false},
        {"character not hex", "2" "4G" + rows, false},
        {"row not hex", "2" "41" + rows.substr(0, 31) + "Z", false},
        {"37 characters and EM", "2" "41" + rows.substr(0, 31) + "\x19", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start("WYSE60");
        console::FreeGlyphBitmaps();
        // Taken before the feed so that a rejected text can be shown to leave bank 2 as it was.
        const uint8_t bankBefore = EmulatorState.CharBanks[2];
        Feed(ESC "cA" + c.text + "xy");
        EXPECT_EQ(GlyphBitmaps.SoftGlyphs[0x41].Exists(), c.loads);
        if (c.loads) {
            const std::vector<std::string> picture = Picture(0x41);
            EXPECT_EQ(picture[0], ".......#");
            EXPECT_EQ(picture[7], "#.......");
            EXPECT_EQ(picture[8], "########");
            EXPECT_EQ(picture[10], "#.#.#.#.");
            // The first character of the text is the bank digit.
            EXPECT_EQ(EmulatorState.CharBanks[c.text[0] - '0'], commands::kGSetSoftFont);
        } else {
            EXPECT_EQ(EmulatorState.CharBanks[2], bankBefore);
        }
    }
}

}  // namespace
}  // namespace emulation
