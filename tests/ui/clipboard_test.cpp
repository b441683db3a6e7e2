// Screen ranges copied as text, and the paste pump's lines and characters.
#include "ui/clipboard/clipboard.h"

#include <gtest/gtest.h>

#include "console/fake_console_window.h"
#include "console/screen_buffer.h"
#include "menu_fixture.h"

namespace {

using commands::Settings;

// The system clipboard as a record of what was set, and text to paste.
class FakeClipboard final : public platform::SystemClipboard {
  public:
    // Open's result; when false, a copy leaves every recorded form as it was and logs a message
    // instead, as the refused-open case below shows.
    bool opens = true;
    std::string ansi, oem;
    std::u16string unicode;
    // Counts SetCellPicture calls since the last Empty, so a copy that empties the clipboard and
    // sets no picture reads back 0.
    int pictures = 0;
    // Text offered to a paste: HasText is true while either is set, and Settings.PasteUnicode
    // decides which of the two the pump reads.
    std::optional<std::u16string> pasteWide, pasteAnsi;
    bool Open() override { return opens; }
    void Close() override {}
    void Empty() override { ansi.clear(), oem.clear(), unicode.clear(), pictures = 0; }
    // The comma expression stores the text, then reports success.
    bool SetAnsi(std::string_view t) override { return ansi = t, true; }
    bool SetOem(std::string_view t) override { return oem = t, true; }
    bool SetUnicode(std::u16string_view t) override { return unicode = t, true; }
    void SetCellPicture(const ui::ScreenCellRect&, bool) override { ++pictures; }
    bool HasText() override { return pasteWide || pasteAnsi; }
    std::optional<std::u16string> GetUnicode() override { return pasteWide; }
    std::optional<std::u16string> GetAnsi() override { return pasteAnsi; }
    void HideCaret(bool) override {}
};

class ClipboardTest : public menu_test::MenuFixture {
  protected:
    void SetUp() override {
        MenuFixture::SetUp();
        // Each test starts from the console's test state on an 80 by 25 screen; the whole-screen
        // copy size checked later depends on that width.
        console_test::ResetConsoleForTest(window);
        console::SetScreenSize(80, 25);
        platform::SetSystemClipboard(&clip);
    }
    void TearDown() override {
        // The clipboard pointer is cleared before the fixture goes, so no later code reaches the
        // destroyed clip member.
        platform::SetSystemClipboard(nullptr);
        console::SetScreenWindow(nullptr);
        MenuFixture::TearDown();
    }
    // Rows are 1-based and columns 0-based from the start of the line; each character is written
    // with attribute 7.
    static void Row(int row, std::u16string_view text) {
        for (size_t i = 0; i < text.size(); ++i)
            console::PutCellChar(text[i], 7, static_cast<int32_t>(i), row - 1);
    }
    // Every line the pump gives, "|CR" marking a reported carriage return.
    static std::vector<std::u16string> Lines() {
        // Drains the pump until it reports no more lines; appending the flag lets one comparison
        // check both text and carriage returns.
        std::vector<std::u16string> lines;
        std::u16string line;
        bool cr = false;
        while (ui::NextPasteLine(line, cr)) lines.push_back(line + (cr ? u"|CR" : u""));
        return lines;
    }
    console_test::FakeConsoleWindow window;
    FakeClipboard clip;
};

TEST_F(ClipboardTest, RangesCopyByBlockType) {
    // Row 3 is never written, and cells past each text count as blanks in the expected copies.
    Row(1, u"ab  cd   ");
    Row(2, u"efgh");
    Row(4, u"ij");
    // Cells are {x1, y1, x2, y2}, 1-based and inclusive; block type 0 copies a column block and 1
    // a stream.
    const struct {
        ui::ScreenCellRect Cells;
        uint8_t BlockType;
        std::u16string Text;
    } cases[] = {
        {{1, 1, 3, 2}, 0, u"ab \r\nefg"},
        {{3, 2, 1, 1}, 0, u"ab \r\nefg"},   // corners in any order
        {{2, 1, 2, 2}, 1, u"b  cd\r\nef"},  // trailing blanks go, the last row stops at the corner
        // A stream's corners order as cells: from column 4 of row 1 to column 2 of row 2.
        {{4, 1, 2, 2}, 1, u" cd\r\nef"},
        {{2, 2, 4, 1}, 1, u" cd\r\nef"},
        {{4, 1, 2, 1}, 1, u"b  "},
        {{1, 1, 80, 4}, 1, u"ab  cd\r\nefgh\r\n\r\nij"},
        {{1, 1, 80, 2}, 2, u"ab  cd efgh"},  // wrapped rows join with one blank
        {{1, 2, 80, 4}, 2, u"efgh\r\nij"},   // an empty row breaks the line
    };
    // In {2, 1, 2, 2} as a stream, row 1 is read from column 2 to its end, "b  cd   ", trimmed to
    // "b  cd", and row 2 stops at column 2, "ef"; the single-row stream {4, 1, 2, 1} keeps its
    // trailing blanks, "b  ".
    for (const auto& c : cases) {
        const auto texts = ui::ScreenRangeTexts(c.Cells, c.BlockType);
        EXPECT_EQ(texts.Unicode, c.Text) << int(c.BlockType);
        // The ANSI form is checked against a narrowing of each UTF-16 unit, which matches only
        // because every case is ASCII.
        EXPECT_EQ(texts.Ansi, std::string(c.Text.begin(), c.Text.end()));
    }
}

TEST_F(ClipboardTest, CopyGivesEveryFormAndAPictureOnlyForBlocksAndSingleRows) {
    // The U+E600 cell comes out as U+2500 and the U+200B cell is dropped, so five cells give four
    // characters.
    Row(1, u"x\uE600y\u200Bz");
    ui::CopyScreenToClipboard({1, 1, 5, 1}, 1, true);
    EXPECT_EQ(clip.unicode, u"x\u2500yz");
    EXPECT_EQ(clip.pictures, 1);
    // A two-row stream gets no picture; the count reads 0 because the copy emptied the clipboard
    // first.
    ui::CopyScreenToClipboard({1, 1, 5, 2}, 1, true);
    EXPECT_EQ(clip.pictures, 0);
    ui::CopyScreenToClipboard({1, 1, 5, 2}, 0, false);
    EXPECT_EQ(clip.pictures, 1);

    // With Open refused, the copy must not touch what the clipboard holds.
    clip.opens = false;
    clip.unicode = u"kept";
    ui::CopyScreenToClipboard({1, 1, 5, 1}, 0, false);
    EXPECT_EQ(clip.unicode, u"kept");
    // "ask Could not open" is 18 characters, so only the start of the logged message is compared.
    EXPECT_EQ(menu_test::Log.back().substr(0, 18), "ask Could not open");
}

// 254 characters is the longest line: 300 x's give 254 and 46, and 253 x's plus the two-unit group
// e U+0301 would make 255, so the group opens the next piece. A piece cut for length carries no
// CR, and a trailing LF adds no empty line.
TEST_F(ClipboardTest, PasteGoesOutLineByLineWithinTheLongestLine) {
    const struct {
        const char* What;
        std::u16string Text;
        bool Wide;
        std::vector<std::u16string> Lines;
    } cases[] = {
        {"CR LF ends a line", u"a\r\nb", false, {u"a|CR", u"b"}},
        {"LF alone ends a line without CR", u"a\nb\n", false, {u"a", u"b"}},
        {"300 characters in two pieces",
         std::u16string(300, u'x'),
         false,
         {std::u16string(254, u'x'), std::u16string(46, u'x')}},
        {"a combining mark goes with its base", u"e\u0301x\r\n", true, {u"e\u0301x|CR"}},
        {"a mark group that would pass the longest line starts the next piece",
         std::u16string(253, u'x') + u"e\u0301y",
         true,
         {std::u16string(253, u'x'), u"e\u0301y"}},
    };
    for (const auto& c : cases) {
        // Drops any state the previous case left in the pump.
        ui::ResetClipboard();
        // The text is placed where this setting makes the pump look.
        Settings.PasteUnicode = c.Wide ? 1 : 0;
        (c.Wide ? clip.pasteWide : clip.pasteAnsi) = c.Text;
        ui::PasteFromClipboard();
        // A paste is pending before any line is read and no longer once Lines has drained it.
        ASSERT_TRUE(ui::PastePending()) << c.What;
        EXPECT_EQ(Lines(), c.Lines) << c.What;
        EXPECT_FALSE(ui::PastePending()) << c.What;
        clip.pasteWide.reset();
        clip.pasteAnsi.reset();
    }
}

TEST_F(ClipboardTest, CombiningMarksAreComposedWhenThePlatformCan) {
    ui::MenuServices.ComposeChars = [](std::u16string_view s) -> char16_t {
        // Only e followed by U+0301 composes, to U+00E9, and the pump hands on the composed
        // character in place of the pair.
        return s == u"e\u0301" ? u'\u00E9' : 0xFFFF;
    };
    Settings.PasteUnicode = 1;
    clip.pasteWide = u"e\u0301\r\nz";
    ui::PasteFromClipboard();
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"\u00E9|CR", u"z"}));
}

TEST_F(ClipboardTest, OneLinePasteAndAbortDropTheRest) {
    // With one-line paste set, only the first line comes out, with its CR, and the other two are
    // dropped.
    Settings.PasteOneLine = 1;
    clip.pasteAnsi = u"one\r\ntwo\r\nthree";
    ui::PasteFromClipboard();
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"one|CR"}));

    Settings.PasteOneLine = 0;
    ui::PasteFromClipboard();
    std::u16string line;
    bool cr = false;
    ASSERT_TRUE(ui::NextPasteLine(line, cr));
    // Freeing the buffer after one line drops the remaining lines of the same paste.
    ui::FreePasteBuffer();
    EXPECT_FALSE(ui::NextPasteLine(line, cr));
}

TEST_F(ClipboardTest, CharactersReadCrLfAsOneCr) {
    clip.pasteAnsi = u"a\r\nb";
    ui::PasteFromClipboard();
    std::u16string got;
    // CR LF comes out as a single CR key, so "a\r\nb" gives three keys.
    uint16_t key = 0;
    while (ui::NextPasteChar(key)) got.push_back(static_cast<char16_t>(key));
    EXPECT_EQ(got, u"a\rb");
    EXPECT_FALSE(ui::PastePending());
}

TEST_F(ClipboardTest, TheEditItemsCopyAndPaste) {
    Row(1, u"hello");
    clip.pasteAnsi = u"p";
    // The item logs nothing and puts the whole screen on the clipboard as a column block: 24 rows
    // of 80 characters and 23 CR LF pairs, 1920 + 46 = 1966 units, starting with "hello".
    EXPECT_EQ(Choose(201), "");
    EXPECT_EQ(clip.unicode.substr(0, 5), u"hello");
    EXPECT_EQ(clip.unicode.size(), 80u * 24 + 23 * 2);  // the whole screen, a column block
    EXPECT_EQ(Choose(204), "");
    EXPECT_TRUE(ui::PastePending());

    // The selection supplies cells 2 to 4 of row 1, copied as a stream because BlockType is 1,
    // giving "ell".
    ui::MenuServices.MouseSelection = [](ui::ScreenCellRect& r) {
        r = {2, 1, 4, 1};
        return true;
    };
    Settings.BlockType = 1;
    // The earlier paste is dropped first, so PastePending being true afterwards shows this item
    // also starts a paste of "p".
    ui::ResetClipboard();
    EXPECT_EQ(Choose(202), "");
    EXPECT_EQ(clip.unicode, u"ell");
    EXPECT_TRUE(ui::PastePending());
}

}  // namespace
