// Character information: names in the program's name format and from its
// own table, and the text the dialog shows for the character at the cursor.
#include "ui/dialogs/char_info.h"

#include "console/console_primitives.h"
#include "console/globals.h"
#include "console/fake_console_window.h"
#include "console/screen_buffer.h"
#include "dialog_fixture.h"

namespace {

// A line starting with the byte 0x80 sets the text that a later 0x80 in a name expands to; "#"
// lines, a line with no semicolon and one whose code is not hex are skipped, and a trailing \r is
// dropped; a code never named gives "".
TEST(CharacterNames, AbbreviationsCommentsAndBrokenLines) {
    const std::string text = std::string("# names\n") + "\x80LATIN CAPITAL LETTER\n" +
                             "41;\x80 A\n" + "no semicolon\n" + "zz;BAD CODE\n" +
                             "263a;WHITE SMILING FACE\r\n";
    const ui::CharacterNames names(text);
    EXPECT_EQ(names.Name(0x41), "LATIN CAPITAL LETTER A");
    EXPECT_EQ(names.Name(0x263A), "WHITE SMILING FACE");
    EXPECT_EQ(names.Name(0x42), "");
}

// Letters, control characters with their abbreviation and box drawing are all named; the CJK name
// carries its own code, AC00 and D7A3 are the first and last Hangul syllables, and private-use
// E000 has no name.
TEST(CharacterNames, TheProgramsTableNamesEveryKind) {
    struct Case {
        char16_t Code;
        const char* Name;
    };
    const Case cases[] = {{u'A', "LATIN CAPITAL LETTER A"},
                          {0x00E9, "LATIN SMALL LETTER E WITH ACUTE"},
                          {0x000A, "LINE FEED (LF)"},
                          {0x2502, "BOX DRAWINGS LIGHT VERTICAL"},
                          {0x4E00, "CJK UNIFIED IDEOGRAPH-4E00"},
                          {0xAC00, "HANGUL SYLLABLE GA"},
                          {0xD7A3, "HANGUL SYLLABLE HIH"},
                          {0xE000, ""}};
    for (const auto& c : cases) EXPECT_EQ(ui::UnicodeName(c.Code), c.Name) << int(c.Code);
}

// Each test gets an 80 by 25 screen on a fake window, with the mouse at 0,0, which the dialog
// treats as no press on a cell.
class CharInfoTest : public dialog_test::DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        console_test::ResetConsoleForTest(window);
        console::SetScreenSize(80, 25);
        console::globals.MouseCol = console::globals.MouseRow = 0;
    }
    // The mouse is zeroed and the screen window cleared before the fake window member goes away
    // with the fixture.
    void TearDown() override {
        console::globals.MouseCol = console::globals.MouseRow = 0;
        console::SetScreenWindow(nullptr);
        DialogFixture::TearDown();
    }
    console_test::FakeConsoleWindow window;
};

TEST_F(CharInfoTest, TheItemDescribesTheCharacterAtTheCursor) {
    struct Case {
        char16_t Cell;
        const char* Text;
    };
    // Any decomposition asked for gives e plus a combining acute, which the 0xE801 case shows as
    // "65 301".
    ui::MenuServices.DecomposeChar = [](char16_t) { return std::u16string(u"e\u0301"); };
    commands::Settings.CharsetKind = 0;
    const Case cases[] = {
        {u'A', "Unicode = 41 (hex), 65 (decimal) \nLATIN CAPITAL LETTER A\nLine 3, position 5\n"},
        {0xE602,
         "Unicode = 2502 (hex), 9474 (decimal) \nBOX DRAWINGS LIGHT VERTICAL\nLine 3, position "
         "5\n"},
        {0xE801,
         "Unicode (hex) = 65 301\nLATIN SMALL LETTER E, COMBINING ACUTE ACCENT\n"
         "Line 3, position 5\n"},
    };
    for (const auto& c : cases) {
        console::ConsoleLayer.CursorRow = 3;
        console::ConsoleLayer.CursorCol = 5;
        commands::Settings.ScreenFontName = "Courier New";
        // The character is written with attribute 7 at row 3, column 5, the cursor's place.
        const uint32_t cell = console::MakeCell(c.Cell, 7);
        ASSERT_EQ(console::WriteCells(3, 5, 1, &cell), 1);
        dialog_test::script.Edits["CHARINFO"] = [&](ui::DialogModel& m,
                                                    dialog_test::FakeControls& f) {
            EXPECT_EQ(f.Items[102].Text, c.Text);
            // Item 101 is painted first with its face and then with other text; the shown text
            // names only the first face, so a second paint leaves the line unchanged.
            m.Painted(f, 101, m.OwnerDrawFace(101));
            m.Painted(f, 101, "twice");
        };
        Choose(587);
        const std::string shown = dialog_test::script.Seen["CHARINFO"].Items[102].Text;
        // Cell 0xE602 is described as U+2502 and shown in the internal bitmap; the other cells are
        // shown in the font from the settings.
        const std::string face = c.Cell == 0xE602 ? "internal bitmap" : "Courier New";
        EXPECT_EQ(shown, c.Text + ("Displayed in " + face));
    }
}

// The popup item and the button's own action come from a press on a cell: the
// dialog describes that cell, not the one the cursor happens to be on; a press
// off the screen leaves the cursor's cell.
TEST_F(CharInfoTest, TheCellTheMouseWasPressedOnIsDescribed) {
    struct Case {
        int32_t MouseCol, MouseRow;
        const char* Text;
    };
    commands::Settings.CharsetKind = 0;
    const Case cases[] = {
        {21, 5, "Unicode = 59 (hex), 89 (decimal) \nLATIN CAPITAL LETTER Y\nLine 5, position 21\n"},
        {0, 0, "Unicode = 20 (hex), 32 (decimal) \nSPACE\nLine 7, position 1\n"},
        {81, 5, "Unicode = 20 (hex), 32 (decimal) \nSPACE\nLine 7, position 1\n"},
    };
    const uint32_t y = console::MakeCell(u'Y', 7);
    ASSERT_EQ(console::WriteCells(5, 21, 1, &y), 1);
    for (const auto& c : cases) {
        console::ConsoleLayer.CursorRow = 7;
        console::ConsoleLayer.CursorCol = 1;
        console::globals.MouseCol = c.MouseCol;
        console::globals.MouseRow = c.MouseRow;
        Choose(587);
        EXPECT_EQ(dialog_test::script.Seen["CHARINFO"].Items[102].Text, c.Text) << c.MouseCol;
    }
}

// The host's bytes of the character, named by the set that decides them: the
// settings' kind when it has bytes of its own, else the screen's upper half.
TEST_F(CharInfoTest, TheHostSetsBytesFollowTheSetKinds) {
    struct Case {
        uint8_t SettingsKind;
        uint8_t ScreenKind;
        char16_t Ch;
        const char* Line;  // "" when there is none
    };
    static uint8_t screenKind = 0;
    auto& m = ui::MenuServices;
    m.ScreenSetKind = [] { return screenKind; };
    m.KeyToHostCode = [](char32_t ch) {
        if (ch == 0x3042) return std::string("\x82\xA0");
        if (ch == 0x2502) return std::string("\xB3");
        return std::string(1, static_cast<char>(ch));
    };
    m.CharsetName = [](uint32_t code) {
        if (code == 0) return std::string("ISO");
        if (code == 0x50000) return std::string("DEC");
        if (code == 0x70000) return std::string("OEM");
        return "CP-" + std::to_string(code);
    };
    m.DecomposeChar = [](char16_t) { return std::u16string(u"e\u0301"); };
    commands::Settings.CodePage.Set(932);
    // Settings kind 8 names ISO whatever the screen; kind 0 takes the screen's 16, named DEC; kind
    // 14 uses code page 932 and gives 82 A0; E801 decomposes to e and U+0301, whose bytes come out
    // 65 01 because the stub keeps only the low byte; kind 0 with screen kind 2, and kind 3, give
    // no line.
    const Case cases[] = {
        {8, 0, 0x00E9, "ISO sequence (hex): E9"},
        {0, 16, 0x00E9, "DEC sequence (hex): E9"},
        {6, 0, 0xE602, "OEM sequence (hex): B3"},
        {14, 8, 0x3042, "CP-932 sequence (hex): 82 A0"},
        {8, 0, 0xE801, "ISO sequence (hex): 65 01"},
        {0, 2, u'A', ""},
        {3, 0, u'A', ""},
    };
    for (const auto& c : cases) {
        commands::Settings.CharsetKind = c.SettingsKind;
        screenKind = c.ScreenKind;
        const std::string text = ui::CharInfoText(c.Ch, 2, 7);
        const size_t position = text.find("Line 2, position 7");
        ASSERT_NE(position, std::string::npos) << text;
        // rfind starts at position - 2 to pass over the newline ending the sequence line and land
        // on the newline before it; the substring then stops short of that line's own newline.
        const size_t lineStart = text.rfind('\n', position - 2) + 1;
        const std::string line =
            *c.Line ? text.substr(lineStart, position - 1 - lineStart) : std::string();
        EXPECT_EQ(line, c.Line) << int(c.SettingsKind) << " " << int(c.ScreenKind) << "\n" << text;
        // When no sequence line is expected, none may appear anywhere in the text.
        if (!*c.Line) EXPECT_EQ(text.find("sequence"), std::string::npos) << text;
    }
}

// On a right-to-left row shown reordered, the column shows the character the
// system placed there; anywhere else the cell's own character.
TEST_F(CharInfoTest, ARightToLeftRowGivesTheLogicalCharacterAtTheColumn) {
    struct Case {
        uint8_t RightToLeft;
        uint32_t Bidi;
        std::u16string Row;  // from column 1; column 79 holds an Arabic letter when Alef
        bool Alef;
        bool Placed;
        char16_t Expected;  // at column 2
        int Calls;
        bool Arabic;
    };
    // Statics because the VisualOrder lambda has no captures; placed sets what the stub returns,
    // while calls and arabic record how it was used.
    static bool placed = true;
    static int calls = 0;
    static bool arabic = false;
    ui::MenuServices.VisualOrder = [](std::u16string_view text, uint32_t flags, bool isArabic,
                                      std::vector<int>& order) {
        ++calls;
        arabic = isArabic;
        EXPECT_EQ(flags, commands::Settings.BidiOptions.Get());
        order.clear();  // the whole row reversed: column 2 shows the 79th character
        for (size_t i = 0; i < text.size(); ++i) order.push_back(int(text.size() - 1 - i));
        return placed;
    };
    // With right-to-left on and bidi 0x12 or 0x02, the row is reordered once and column 2 gets the
    // Alef from column 79, with isArabic true only for 0x02; without the Alef, with 0x10 or with
    // RightToLeft 0 there is no call and the cell's own character comes back, as it does when the
    // stub reports failure.
    const Case cases[] = {
        {1, 0x12, u"\u05D0\u05D1xyz", true, true, 0x0627, 1, false},
        {1, 0x02, u"ab", true, true, 0x0627, 1, true},
        {1, 0x02, u"ab", false, true, u'b', 0, false},
        {1, 0x10, u"\u05D0\u05D1", true, true, 0x05D1, 0, false},
        {0, 0x12, u"\u05D0\u05D1", true, true, 0x05D1, 0, false},
        {1, 0x02, u"\u05D0\u05D1", true, false, 0x05D1, 1, false},
    };
    for (const auto& c : cases) {
        commands::Settings.RightToLeft = c.RightToLeft;
        commands::Settings.BidiOptions.Set(c.Bidi);
        placed = c.Placed;
        // The whole 80-column row is written so cells past the row text are blanks rather than
        // leftovers from the previous case.
        std::vector<uint32_t> cells(80, console::MakeCell(u' ', 7));
        for (size_t i = 0; i < c.Row.size(); ++i) cells[i] = console::MakeCell(c.Row[i], 7);
        if (c.Alef) cells[78] = console::MakeCell(0x0627, 7);
        ASSERT_EQ(console::WriteCells(4, 1, 80, cells.data()), 80);
        calls = 0;
        arabic = false;
        // Column 2 is index 1, which the reversed order maps to index 78, column 79.
        EXPECT_EQ(ui::LogicalCharAt(4, 2), c.Expected) << int(c.Bidi);
        EXPECT_EQ(calls, c.Calls) << int(c.Bidi);
        EXPECT_EQ(arabic, c.Arabic) << int(c.Bidi);
    }
}

}  // namespace
