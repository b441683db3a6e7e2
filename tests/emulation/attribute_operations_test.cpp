/*
 * Checks how SGR lists and the other attribute sequences set the console's attribute state. Each
 * test feeds escape text through a HostScreen for a named terminal type, then reads ConsoleLayer
 * and EmulatorState. AttrSelection picks an AttrColorMap entry, while 255 means the colours sit in
 * DirectAttr instead. Before feeding, the tests prime map entries, DirectAttr, LinuxColour and the
 * attribute mode so the expected words can be worked out by hand. A hook changed in a test is set
 * back before the test ends, since later tests read the same global state.
 */
#include "emulation/operations/attribute_operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_screen_feeder.h"

namespace emulation {
namespace {

using console::CellAttribute;
using console::ConsoleLayer;
using screen_test::AttrAt;
using screen_test::HostScreen;
using screen_test::Row;

#define ESC "\x1b"

TEST(AttributeOperations, VtResetFormsAndBoldThenColour) {
    // The three spellings of a reset (no parameter, an explicit 0 and an empty first field) must
    // each clear the selection to entry 0. reset + 1 skips the escape byte so the failure message
    // stays printable.
    for (const char* reset : {ESC "[m", ESC "[0m", ESC "[;m"}) {
        HostScreen screen("VT220");
        ConsoleLayer.AttrSelection = 5;
        screen.Feed(reset);
        EXPECT_EQ(ConsoleLayer.AttrSelection, 0) << reset + 1;
    }
    HostScreen screen("VT220");
    const CellAttribute entry1 = ConsoleLayer.AttrColorMap[1];
    // Bold with a colour moves the screen to a direct attribute, selection 255. That word is map
    // entry 1 with its low three bits replaced by the colour, and the X written at row 1, column 1
    // carries it.
    screen.Feed(ESC "[1;31mX");
    EXPECT_EQ(ConsoleLayer.AttrSelection, 255);
    EXPECT_EQ(ConsoleLayer.DirectAttr, (entry1 & 0xF8) | 4);  // red is console colour 4
    EXPECT_EQ(AttrAt(1, 1), ConsoleLayer.DirectAttr);
    screen.Feed(ESC "[44;97m");
    // 44 puts console colour 1 in the background nibble and 97 puts bright white 15 in the
    // foreground, so the low seven bits read 0x1F. Bit 7 is masked off because this check does not
    // fix it.
    EXPECT_EQ(ConsoleLayer.DirectAttr & 0x7F, 0x10 | 15);
    screen.Feed(ESC "[0;7m");
    // After 0 clears the direct colours, 7 alone selects map entry 4 again instead of a direct
    // word.
    EXPECT_EQ(ConsoleLayer.AttrSelection, 4);
}

// The colours set their nibble of the direct attribute and keep the bits the
// attribute mode gives the other one, from any selection.
TEST(AttributeOperations, VtColoursKeepWhatTheAttributeModeKeeps) {
    // mode goes to SetAttributeMode and input is the sequence fed. direct is the DirectAttr
    // expected afterwards, or -1 for a list ending in 0, where only a selection of 0 is checked.
    struct Case {
        uint8_t mode;
        const char* input;
        int direct;
    } cases[] = {
        {5, ESC "[31m", 0x3F4},  {5, ESC "[44m", 0x31F},  {5, ESC "[37;40m", 0x307},
        {1, ESC "[31m", 0xFC},   {1, ESC "[44m", 0x9F},   {1, ESC "[37;40m", 0x8F},
        {1, ESC "[1;32m", 0xFA}, {5, ESC "[45;0m", -1},
    };
    // Every case runs from selection 0 and from 255, with all map entries and DirectAttr at 0x3FF
    // so any kept bit shows. In mode 5 the whole nibble is replaced and bits 8 and 9 stay: 31
    // gives 0x3F4 and 44 gives 0x31F. In mode 1 only the low three bits of a nibble change, bits 3
    // and 7 survive and bits 8 and 9 clear: 31 gives 0xFC, 44 gives 0x9F, and 1;32 gives 0xFA.
    for (const Case& c : cases) {
        for (const int start : {0, 255}) {
            SCOPED_TRACE(std::to_string(c.mode) + " " + (c.input + 1) + " from " +
                         std::to_string(start));
            HostScreen screen("VT220");
            console::SetAttributeMode(c.mode);
            ConsoleLayer.AttrSelection = static_cast<uint8_t>(start);
            ConsoleLayer.AttrColorMap.fill(0x3FF);
            ConsoleLayer.DirectAttr = 0x3FF;
            screen.Feed(c.input);
            if (c.direct < 0) {
                EXPECT_EQ(ConsoleLayer.AttrSelection, 0);
            } else {
                EXPECT_EQ(ConsoleLayer.AttrSelection, 255);
                EXPECT_EQ(ConsoleLayer.DirectAttr, c.direct);
            }
        }
    }
}

// One SGR list per dialect with the attribute word it leaves, from each
// type's reset colours.
struct SgrCase {
    // type names the terminal HostScreen emulates and input is the list fed to it. oldSco is
    // copied into EmulatorState.OldScoColours before feeding.
    const char* type;
    const char* input;
    bool oldSco;
    // A selection of -1 also skips its check.
    int selection;
    int direct;       // -1: not checked
    int entry0;       // -1: not checked
};

// Worked rows: SCOANSI 0;31;44 puts 1 in the high nibble and 4 in the low one, so 0x14. AT386
// 0;32;41 gives 0x42. LINUX 0;33;45;5 lands 33 as 6 and 45 as 5, so 0x56, and blink adds 0x80.
const SgrCase kSgrCases[] = {
    {"VT100", ESC "[4m", false, 8, -1, -1},
    {"VT220", ESC "[1;5;7m", false, 7, -1, -1},
    {"VT420", ESC "[1;5;7;22;25;27m", false, 0, -1, -1},
    {"OZMEL", ESC "[8m", false, 255, 0, -1},
    {"SCOANSI", ESC "[2;1;4m", false, 255, 0x41, 0x41},
    {"SCOANSI", ESC "[0;1m", false, 255, 0x07 | 8, -1},
    {"SCOANSI", ESC "[0;7m", false, 255, 0x70, -1},
    {"SCOANSI", ESC "[0;31;44m", false, 255, 0x14, -1},
    {"SCOANSI", ESC "[0;7;31m", false, 255, 0x40, -1},  // reverse: the colour goes to the background
    {"SCOANSI", ESC "[91;1m", true, -1, -1, -1},       // checked below: ends at 91
    {"SCOANSI", ESC "[31m", true, 255, 0x04, 0x04},
    {"AT386", ESC "[7m", false, 255, 0x70, -1},
    {"AT386", ESC "[0m", false, 255, 0x07, -1},
    {"AT386", ESC "[0;32;41m", false, 255, 0x42, -1},
    {"LINUX", ESC "[0;1;34m", false, 255, 0x09, -1},
    {"LINUX", ESC "[0;2m", false, 255, 0x04, -1},
    {"LINUX", ESC "[0;4m", false, 255, 0x0F, -1},
    {"LINUX", ESC "[0;7m", false, 255, 0x70, -1},
    {"LINUX", ESC "[0;33;45;5m", false, 255, 0x80 | 0x56, -1},
};

TEST(AttributeOperations, EachDialectsRendition) {
    for (const auto& c : kSgrCases) {
        SCOPED_TRACE(std::string(c.type) + " " + (c.input + 1));
        HostScreen screen(c.type);
        // ASSERT ends the test at the first type whose screen is not ok, so later checks never
        // read a screen of the wrong type.
        ASSERT_TRUE(screen.ok);
        // The PC-colour types start from white on black in entry 0, reverse in 4.
        ConsoleLayer.AttrColorMap[0] = 0x07;
        ConsoleLayer.AttrColorMap[4] = 0x70;
        // LinuxColour is primed too, because the LINUX rows work from it rather than from entry 0.
        EmulatorState.LinuxColour = 0x07;
        EmulatorState.OldScoColours = c.oldSco ? 1 : 0;
        screen.Feed(c.input);
        if (c.selection >= 0) {
            EXPECT_EQ(ConsoleLayer.AttrSelection, c.selection);
        }
        if (c.direct >= 0) {
            EXPECT_EQ(ConsoleLayer.DirectAttr, c.direct);
        }
        if (c.entry0 >= 0) {
            EXPECT_EQ(ConsoleLayer.AttrColorMap[0], c.entry0);
        }
    }
}

// A list does what its values do one after another, whatever the dialect
// leaves to be worked out once at the end of the list.
TEST(AttributeOperations, ListActsAsItsValuesInTurn) {
    struct Outcome {
        int selection, direct, colour, flags;
        bool operator==(const Outcome&) const = default;
    };
    // run builds a fresh screen, primes one starting state, then applies the values either as one
    // list or as one call per value. It packs the selection, DirectAttr, LinuxColour and the five
    // SGR flags into an Outcome, with bold in bit 0 through reverse in bit 4.
    auto run = [](const char* type, int startSelection, const std::vector<int32_t>& values,
                  bool whole) {
        HostScreen screen(type);
        ConsoleLayer.AttrColorMap[0] = 0x07;
        ConsoleLayer.AttrColorMap[4] = 0x70;
        ConsoleLayer.AttrSelection = static_cast<uint8_t>(startSelection);
        ConsoleLayer.DirectAttr = 0x1E;
        EmulatorState.LinuxColour = 0x07;
        auto apply = [](const std::vector<int32_t>& list) {
            TermOpParams p;
            p.fill(127);
            for (size_t i = 0; i < list.size(); ++i) p[i] = list[i];
            SelectGraphicRenditionOp(62, p);
        };
        if (whole) {
            apply(values);
        } else {
            for (int32_t v : values) apply({v});
        }
        const auto& e = EmulatorState;
        return Outcome{
            ConsoleLayer.AttrSelection, ConsoleLayer.DirectAttr, e.LinuxColour,
            e.SgrBold | e.SgrDim << 1 | e.SgrUnderline << 2 | e.SgrBlink << 3 | e.SgrReverse << 4};
    };
    static constexpr int32_t kValues[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 11, 21,  22, 24,
                                          25, 27, 28, 31, 36, 38, 39, 42, 47, 49, 92, 100, 104};
    // A fixed seed and a linear congruential step (multiply by 1103515245, add 12345, keep bits 16
    // and up) make the 200 rounds per type the same on every run, so a failure repeats.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (const char* type : {"LINUX", "VT220", "AT386"}) {
        for (int round = 0; round < 200; ++round) {
            // Each list holds 1 to kTermOpParamCount values drawn from kValues, with repeats
            // allowed.
            std::vector<int32_t> values(1 + next() % kTermOpParamCount);
            for (auto& v : values) v = kValues[next() % std::size(kValues)];
            // Rounds alternate between starting from selection 0 and from the direct attribute
            // 255.
            const int start = round % 2 == 0 ? 0 : 255;
            // An extended colour (38 or 48 before 5 or 2) is one value of
            // the list, not the values it is made of.
            bool extended = false;
            for (size_t i = 0; i + 1 < values.size(); ++i)
                extended |= (values[i] == 38 || values[i] == 48) &&
                            (values[i + 1] == 5 || values[i + 1] == 2);
            // Split into one call per value, 38 followed by 5 would become two unrelated values.
            // Such lists could differ for that reason alone, so they are skipped.
            if (extended) continue;
            std::string text;
            for (int32_t v : values) text += std::to_string(v) + ";";
            SCOPED_TRACE(std::string(type) + " from " + std::to_string(start) + ": " + text);
            EXPECT_TRUE(run(type, start, values, true) == run(type, start, values, false));
        }
    }
}

// With OldScoColours set, 91 and the 1 after it change nothing: bold stays off and DirectAttr
// stays 0x07. Once ESC [=6L has been fed, the same list sets bold and the low nibble reads 0x09.
TEST(AttributeOperations, OldScoColoursStopAtBrightColours) {
    HostScreen screen("SCOANSI");
    EmulatorState.OldScoColours = 1;
    ConsoleLayer.AttrSelection = 255;
    ConsoleLayer.DirectAttr = 0x07;
    screen.Feed(ESC "[91;1m");
    EXPECT_FALSE(EmulatorState.SgrBold);
    EXPECT_EQ(ConsoleLayer.DirectAttr, 0x07);
    screen.Feed(ESC "[=6L" ESC "[91;1m");
    EXPECT_TRUE(EmulatorState.SgrBold);
    EXPECT_EQ(ConsoleLayer.DirectAttr & 0x0F, 0x09);
}

TEST(AttributeOperations, LinuxUnderlineColourShowsBrightWhite) {
    HostScreen screen("LINUX");
    ConsoleLayer.AttrColorMap[0] = 0x07;
    // After a reset, underline on LINUX shows as foreground 15 at row 1, column 1.
    screen.Feed(ESC "[0m" ESC "[4mX");
    EXPECT_EQ(AttrAt(1, 1) & 0x0F, 15);
    screen.Feed(ESC "[1;2]" ESC "[0;4mY");  // underline colour := green
    EXPECT_EQ(AttrAt(1, 2) & 0x0F, 2);
    // 34 gives foreground 1 and 42 gives background 2, and ESC [8] copies that pair into map entry
    // 0 as 0x21.
    screen.Feed(ESC "[0;34;42m" ESC "[8]");  // current colours become the default
    EXPECT_EQ(ConsoleLayer.AttrColorMap[0], 0x21);
}

TEST(AttributeOperations, ScoColourForms) {
    HostScreen screen("SCOANSI");
    ConsoleLayer.AttrColorMap[0] = 0x07;
    ConsoleLayer.AttrColorMap[4] = 0x70;
    // =2F then =1G leave 2 in the low nibble and 1 in the high one, in both entry 0 and
    // DirectAttr, so 0x12. =1D then adds bit 7 and =0D takes it away.
    screen.Feed(ESC "[=2F" ESC "[=1G");
    EXPECT_EQ(ConsoleLayer.AttrColorMap[0], 0x12);
    EXPECT_EQ(ConsoleLayer.DirectAttr, 0x12);
    screen.Feed(ESC "[=1D");
    EXPECT_EQ(ConsoleLayer.DirectAttr, 0x92);
    screen.Feed(ESC "[=0D");
    EXPECT_EQ(ConsoleLayer.DirectAttr, 0x12);
    // =5H and =6I are read back through 7, which shows map entry 4 as 0x65: 5 low and 6 high.
    screen.Feed(ESC "[=5H" ESC "[=6I" ESC "[7m");
    EXPECT_EQ(ConsoleLayer.AttrColorMap[4], 0x65);
    EXPECT_EQ(ConsoleLayer.DirectAttr, 0x65);
}

TEST(AttributeOperations, EmbeddedFieldAttributesOfTheNonAnsiTypes) {
    {
        // Row(1) reading only "X" shows the attribute took no cell.
        HostScreen screen("WYSE60");  // ESC G 4: reverse, no field mark
        screen.Feed(ESC "G4X");
        EXPECT_EQ(Row(1), "X");
        EXPECT_EQ(ConsoleLayer.AttrSelection, 4);
        EXPECT_EQ(AttrAt(1, 1), ConsoleLayer.AttrColorMap[4]);
    }
    {
        HostScreen screen("WYSE50");  // with Propagate every attribute writes a mark
        commands::Settings.Propagate = 1;
        // With Propagate, each ESC G writes a blank mark cell before the next character, so the
        // row reads " X Y" and the selection becomes kSelectionInherit.
        screen.Feed(ESC "G4X" ESC "G0Y");
        EXPECT_EQ(Row(1), " X Y");
        EXPECT_EQ(ConsoleLayer.AttrSelection, console::kSelectionInherit);
    }
    {
        HostScreen screen("TV965");
        commands::Settings.Propagate = 0;
        screen.Feed(ESC "G8");  // underline
        EXPECT_EQ(ConsoleLayer.AttrSelection, 8);
        ConsoleLayer.ProtectMode = 3;
        screen.Feed(ESC ".7" ESC "G4");  // dim protect attribute joins the selection
        EXPECT_EQ(ConsoleLayer.AttrSelection, 5);
    }
    {
        HostScreen screen("C332");  // ESC ! byte: 0x48 is blink and reverse
        uint8_t colour = 0, mode = 9;
        // SetFieldAttr takes a plain function, so the lambda has no captures and reaches this
        // block's variables through static pointers set just before it.
        static uint8_t* seenColour;
        static uint8_t* seenMode;
        seenColour = &colour;
        seenMode = &mode;
        AttributeOperations.Hooks.SetFieldAttr = [](uint8_t c, uint8_t m) {
            *seenColour = c;
            *seenMode = m;
        };
        screen.Feed(ESC "!H");
        EXPECT_EQ(colour, 6);
        EXPECT_EQ(mode, 0);
        EXPECT_EQ(ConsoleLayer.ProtectMode, 3);
        EXPECT_EQ(ConsoleLayer.AttrSelection, console::kSelectionInherit);
        screen.Feed(ESC "!B");  // 0x42: blink and protected
        EXPECT_EQ(colour, 2);
        EXPECT_EQ(mode, 1);
        // The hook is put back to WriteFieldBlank so later tests get the usual field writes.
        AttributeOperations.Hooks.SetFieldAttr = WriteFieldBlank;
    }
    {
        HostScreen screen("N7900");  // ESC 0 0x24: underline and blank
        console::SetAttributeMode(2);
        ConsoleLayer.AttrColorMap[8] = 0x17;
        // The field byte leaves row 1 with no visible text, yet the cursor still ends at column 2.
        screen.Feed(ESC "0$");
        EXPECT_EQ(Row(1), "");
        EXPECT_EQ(ConsoleLayer.DirectAttr, 0x19);  // foreground made the background, bright
        EXPECT_EQ(ConsoleLayer.AttrSelection, console::kSelectionInherit);
        EXPECT_EQ(ConsoleLayer.CursorCol, 2);
    }
    {
        // Here ESC G2 leaves a blank cell before Z.
        HostScreen screen("VIEWPOINT");
        screen.Feed(ESC "G2Z");
        EXPECT_EQ(Row(1), " Z");
    }
}

TEST(AttributeOperations, PaletteEntryFromHexDigits) {
    HostScreen screen("LINUX");
    // The text is a palette index followed by six hex digits, read in either case as red, green
    // and blue. Settings.Palette holds the same colour with red in the low byte, so 0xAB, 0xC0,
    // 0xF0 reads back as 0xF0C0AB.
    screen.Feed(ESC "]P1aBc0F0");
    const auto& c = console::ConsoleScreen.ScreenPalette[4];  // ANSI 1 is console colour 4
    EXPECT_EQ(c.Red, 0xAB);
    EXPECT_EQ(c.Green, 0xC0);
    EXPECT_EQ(c.Blue, 0xF0);
    EXPECT_EQ(commands::Settings.Palette[4].Get(), 0xF0C0ABu);
    // An index that is not a hex digit leaves entry 4 as it was.
    screen.Feed(ESC "]Pz000000");  // not a digit: nothing
    EXPECT_EQ(c.Red, 0xAB);
    // ESC ] R sets the palette back, so entry 4 no longer holds red 0xAB.
    screen.Feed(ESC "]R");
    EXPECT_NE(console::ConsoleScreen.ScreenPalette[4].Red, 0xAB);
}

}  // namespace
}  // namespace emulation
