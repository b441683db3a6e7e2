// The program's own glyphs: each one has ink, in the band of the cell its
// kind of character belongs to.
#include "console/glyphs/internal_glyphs.h"
#include "emulation/text/composition.h"
#include "emulation/text/host_char_display.h"

#include <gtest/gtest.h>

#include <string>

namespace console {
namespace {

// Rows of a glyph that hold ink: first and last, -1 when none.
std::pair<int32_t, int32_t> InkRows(const MonoGlyph& g) {
    int32_t first = -1, last = -1;
    for (int32_t y = 0; y < g.Height; ++y)
        for (int32_t x = 0; x < g.Width; ++x)
            if (g.Ink(x, y)) {
                if (first < 0) first = y;
                last = y;
            }
    return {first, last};
}

TEST(InternalGlyphs, EachMarkSitsInItsBandOfTheCell) {
    struct Case {
        char16_t Code;
        int32_t Top, Bottom;  // the rows ink may use
    };
    const Case cases[] = {
        {0x0309, 0, 4},   {0x030B, 0, 4},
        {0x0310, 0, 4},   {0x0313, 0, 4},
        {0x0315, 0, 4},   {0xFE20, 0, 4},
        {0xFE21, 0, 4},   {0xFE22, 0, 4},
        {0xFE23, 0, 4},   {0x02C7, 0, 5},
        {0x02D8, 0, 5},   {0x02D9, 0, 5},
        {0x031C, 16, 19}, {0x0323, 16, 19},
        {0x0324, 16, 19}, {0x0325, 16, 19},
        {0x0326, 16, 19}, {0x032E, 16, 19},
        {0x0333, 16, 19}, {0x2017, 16, 19},
        {0x2594, 0, 1},   {0xE8B6, 5, 5},
        {0xE8B8, 14, 14}, {0x2581, 18, 19},
        {0xE8B7, 9, 9},
        {0x0152, 0, 19},  {0x0153, 0, 19},
        {0x02BB, 0, 9},   {0x02BC, 0, 9},
        {0x02C0, 0, 9},   {0x02DB, 14, 19},
        {0x2117, 0, 19},  {0x2424, 0, 19},
        {0x266D, 0, 19},  {kNotFoundGlyphCode, 0, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Code));
        const MonoGlyph* g = InternalGlyph(c.Code);
        ASSERT_NE(g, nullptr);
        const auto [first, last] = InkRows(*g);
        ASSERT_GE(first, 0) << "no ink";
        EXPECT_GE(first, c.Top);
        EXPECT_LE(last, c.Bottom);
    }
    EXPECT_EQ(InternalGlyph(u'A'), nullptr);
}

// The rounded corners meet the straight box lines: their arms reach the
// cell's edges on column 4 and row 9, the other edges stay clear.
TEST(InternalGlyphs, RoundedCornersReachTheEdgesOfTheirArms) {
    struct Case {
        char16_t Code;
        bool Left, Right, Up, Down;
    };
    const Case cases[] = {
        {0x256D, false, true, false, true},
        {0x256E, true, false, false, true},
        {0x256F, true, false, true, false},
        {0x2570, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Code));
        const MonoGlyph* g = InternalGlyph(c.Code);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Ink(0, 9), c.Left);
        EXPECT_EQ(g->Ink(9, 9), c.Right);
        EXPECT_EQ(g->Ink(4, 0), c.Up);
        EXPECT_EQ(g->Ink(4, 19), c.Down);
    }
}

// Whatever private code a character set shows (the TV965 blocks, the
// technical set's sigma piece) is drawn by a glyph of its own, never by the
// not-found box; composites are drawn from their letters instead.
TEST(InternalGlyphs, EveryPrivateCodeACharacterSetShowsHasItsGlyph) {
    int checked = 0;
    for (int set = 0; set < 32; ++set)
        for (int byte = 0x20; byte < 0x80; ++byte) {
            const char16_t ch = emulation::ByteToUnicode(static_cast<uint8_t>(byte),
                                                         static_cast<uint8_t>(set));
            if (ch < 0xE800 || ch > 0xEFFF) continue;
            if (emulation::DecomposeChar(ch) != std::u16string(1, ch)) continue;
            SCOPED_TRACE(std::to_string(set) + "/" + std::to_string(byte));
            const MonoGlyph* g = InternalGlyph(ch);
            ASSERT_NE(g, nullptr);
            EXPECT_NE(ch, kNotFoundGlyphCode);
            ++checked;
        }
    EXPECT_GE(checked, 9);  // eight TV965 blocks and the sigma piece at least
}

// The quarter blocks and the cells with one quarter left out fill the cell
// together without overlapping, and the bytes the host sends can tell them
// apart: each private glyph differs from every other and from the not-found box.
TEST(InternalGlyphs, BlocksAndTheirInversesTileTheCellAndEveryGlyphIsDistinct) {
    const std::pair<char16_t, char16_t> pairs[] = {
        {0xE8A0, 0xE8A7}, {0xE8A1, 0xE8A6}, {0xE8A2, 0xE8A5}, {0xE8A3, 0xE8A4}};
    for (auto [quarter, rest] : pairs) {
        SCOPED_TRACE(std::to_string(quarter));
        const MonoGlyph* q = InternalGlyph(quarter);
        const MonoGlyph* r = InternalGlyph(rest);
        ASSERT_TRUE(q && r);
        for (int32_t y = 0; y < q->Height; ++y)
            for (int32_t x = 0; x < q->Width; ++x) EXPECT_NE(q->Ink(x, y), r->Ink(x, y));
    }
    std::vector<char16_t> codes;
    for (char16_t c = 0xE8A0; c <= 0xE8BC; ++c)
        if (c != 0xE8A9 && c != 0xE8B9) codes.push_back(c);
    for (size_t i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(std::to_string(codes[i]));
        const MonoGlyph* a = InternalGlyph(codes[i]);
        ASSERT_NE(a, nullptr);
        for (size_t j = i + 1; j < codes.size(); ++j)
            EXPECT_NE(a->Bits, InternalGlyph(codes[j])->Bits) << static_cast<int>(codes[j]);
    }
}

}  // namespace
}  // namespace console
