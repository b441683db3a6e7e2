// Text on the page: the composer's runs, wraps and control characters, the
// character helpers, the print wizard's decisions and the screen print.
#include <string>

#include "console/console_primitives.h"
#include "console/glyphs/line_graphics_bitmaps.h"
#include "console/window_paint.h"
#include "printing/print_fixture.h"

namespace printing::test {
namespace {

using commands::Settings;

// Adds to PrintTest the means to open a direct GDI job and to read the last recorded page back as
// text. OpenJob sets the wizard to 0, so text goes straight to the composer. WizardTest turns the
// wizard back on.
class LayoutTest : public PrintTest {
  protected:
    // A GDI job at 300 dpi, 10 points a column (about 41.67 dots).
    void OpenJob(double pitch = 10) {
        Settings.PrintWizard = 0;
        // A pitch of 0 selects proportional pitch, where widths are measured rather than taken
        // from the column grid.
        Settings.PrintFontWidth = commands::Real48::From(pitch);
        Settings.PrintReal186 = commands::Real48::From(0);
        Settings.PrintReal192 = commands::Real48::From(0);
        // An ASSERT inside a void helper only returns from the helper, so a test that calls
        // OpenJob goes on running even when the job failed to open.
        ASSERT_TRUE(OpenPrintJob());
        ASSERT_TRUE(EnsurePrintPage());
    }
    // A new job on a reset printer, its lines running the way given.
    void OpenFreshJob(bool rightToLeft) {
        // Both resets are needed on every call, because the tests call this once per loop pass.
        // Without them, the second job would start with the first job's pages and print position.
        ResetRecordingDevice();
        ResetPrintEngine();
        Settings.PrintOption6861 = rightToLeft;
        OpenJob();
    }
    // Pages.size() - 1 picks the newest page. PageLines reads it with at(), so at least one page
    // must have been recorded.
    static std::vector<std::string> Lines() { return PageLines(Recorder.Pages.size() - 1); }
};

TEST_F(LayoutTest, FixedPitchColumnsDoNotDrift) {
    int32_t widths[4];
    for (int c = 0; c < 4; ++c) widths[c] = ColumnSpanWidth(10, 300, c + 1, 1);
    // One column is 10/72 × 300 ≈ 41.67 dots. Three columns span 125, which is 125.0 rounded. So
    // each width comes from rounded column positions, not from a rounded width repeated, and no
    // error builds up along the line.
    EXPECT_EQ(widths[0] + widths[1] + widths[2], 125);
    for (int32_t w : widths) EXPECT_TRUE(w == 41 || w == 42) << w;
    // Ten columns give 416.67, which rounds to 417. This is the span the later wrap tests use as a
    // ten-column line.
    EXPECT_EQ(ColumnSpanWidth(10, 300, 1, 10), 417);
}

// A 12-point font at 300 dpi has an em of 12/72 × 300 = 50 dots. The em space takes a full em and
// the thin space a fifth of it (10). The zero-width space takes 0, and any other character returns
// -1, meaning it is not one of these spaces.
TEST_F(LayoutTest, EmFractionSpaces) {
    PrintJob.FontSize = 12;
    PrintJob.DpiY = 300;
    EXPECT_EQ(EmSpaceWidth(0x2003), 50);
    EXPECT_EQ(EmSpaceWidth(0x2009), 10);
    EXPECT_EQ(EmSpaceWidth(0x200B), 0);
    EXPECT_EQ(EmSpaceWidth(u'a'), -1);
}

// How much of a proportional run fits: em-fraction spaces by their own widths, the rest
// measured together, or fewer characters tried one by one when that measure fails.
TEST_F(LayoutTest, CharsFittingCountsWhatFitsTheWidth) {
    // Every letter measures 20 dots, so "abcdef" fits 3 in 60. In "illi" the narrow letters take
    // 10 each: 30 fits in 35 and 40 does not.
    OpenJob();
    Recorder.ProportionalWidths = 20;  // "i", "l" and "." take 10
    PrintJob.FontSize = 12;
    PrintJob.DpiY = 300;  // an em is 50 dots
    // The em-space cases use 50 + 50 + 20 = 120 ≤ 130, which gives 3, and 50 ≤ 90 < 100, which
    // gives 1. With the measure failing, one-by-one trying still finds 3. Even when not one
    // character fits (width 5), the count is 1. Empty text gives 0.
    const struct {
        std::u16string Text;
        int32_t Width;
        bool MeasureFails;
        int32_t Fits;
    } cases[] = {
        {u"abcdef", 60, false, 3},         {u"illi", 35, false, 3},
        {u"\u2003\u2003ab", 130, false, 3}, {u"\u2003\u2003ab", 90, false, 1},
        {u"abcdef", 60, true, 3},          {u"abcdef", 5, true, 1},
        {u"", 100, false, 0},
    };
    for (const auto& c : cases) {
        // The trace narrows each UTF-16 unit to a char, so non-ASCII text only labels the failure
        // roughly. It has no effect on the checks.
        SCOPED_TRACE(std::string(c.Text.begin(), c.Text.end()) + " in " + std::to_string(c.Width));
        Recorder.FailFitCount = c.MeasureFails;
        EXPECT_EQ(CharsFitting(c.Text, c.Width), c.Fits);
    }
    // Turned off after the loop, so nothing later in this test meets a failing measure.
    Recorder.FailFitCount = false;
}

TEST_F(LayoutTest, CharacterEntities) {
    const struct {
        std::string Text;
        char32_t Char;
        size_t Length;
    } cases[] = {
        {"&amp;rest", u'&', 5},   {"&lt x", u'<', 3},    {"&#233;", 0xE9, 6},
        {"&#x41;", u'A', 6},      {"&nosuch;", u'&', 1}, {"&averyveryverylongname;", u'&', 1},
        {"&", u'&', 1},           {"&;", u'&', 1},       {"&#;", u'&', 1},
        {"&#99999999;", u'&', 1}, {"&#xD83D;", u'&', 1}, {"&#x1F600;", 0x1F600, 9},
        {"&#128512; x", 0x1F600, 9}, {"&#x110000;", u'&', 1},
    };
    // Each rejected form gives '&' with length 1, so the caller prints the ampersand and reads on
    // from the next byte. A name's semicolon is optional ("&lt x" takes 3) but is counted when
    // present. Numbers are accepted past 0xFFFF (0x1F600). Surrogate values and values above
    // 0x10FFFF are rejected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // Both outputs start at 0, so a case passes only if the parse writes both of them.
        char32_t ch = 0;
        size_t length = 0;
        ParseCharEntity(c.Text, ch, length);
        EXPECT_EQ(ch, c.Char);
        EXPECT_EQ(length, c.Length);
    }
}

TEST_F(LayoutTest, ListingEndTags) {
    const struct {
        std::string Text;
        bool Listing;
        size_t Result;
    } cases[] = {
        {"</LISTING>", true, 9}, {"< / listing >", true, 12}, {"</XMP>", false, 5},
        {"</XMP>", true, 0},     {"</LISTING", true, 0},      {"<LISTING>", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // Markup is reset every case, so a block ended by the previous match does not carry over.
        Markup = MarkupSwitches{};
        Markup.Listing = c.Listing;
        Markup.Xmp = !c.Listing;
        // BlockMode starts at 1 so the check below can see that a match, and only a match, clears
        // it.
        Markup.BlockMode = 1;
        // The result is the offset of the closing '>' (9 in "</LISTING>", 12 in "< / listing >").
        // Case and inner blanks are ignored. 0 means no match: the wrong block's end tag, a
        // missing '>' or an opening tag.
        EXPECT_EQ(MatchListingEnd(c.Text, 0), c.Result);
        EXPECT_EQ(Markup.BlockMode == 0, c.Result != 0);
    }
}

TEST_F(LayoutTest, ClustersKeepTheirMarksAndCompose) {
    // The hook composes only e with U+0301, into U+00E9. It returns 0 for every other pair, and 0
    // means the two stay apart.
    PrintHostPort.ComposePair = [](char16_t base, char16_t mark) -> char16_t {
        return base == u'e' && mark == 0x301 ? char16_t{0xE9} : char16_t{0};
    };
    const struct {
        std::string Bytes;
        bool Entities;
        std::u16string Cluster;
        size_t Used;
    } cases[] = {
        {"e\xcc\x81\xcc\xa3x", false, u"\u00e9\u0323", 5},
        {"\xc3\xa9!", false, u"\u00e9", 2},
        {"\xc3", false, u"\u00bf", 1},
        {"\xff\xfe", false, u"\u00bf", 1},
        {"a&#769;", true, u"a\u0301", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bytes);
        size_t used = 0;
        EXPECT_EQ(NextCluster(c.Bytes, true, c.Entities, used), c.Cluster);
        EXPECT_EQ(used, c.Used);
    }
}

TEST_F(LayoutTest, ComposerLinesTabsAndPendingText) {
    const struct {
        const char* Name;
        std::vector<std::string> Pieces;
        std::vector<std::string> Lines;
    } cases[] = {
        {"a line in two pieces", {"ABC", "DEF\r\n"}, {"ABCDEF"}},
        {"tabs", {"\tA\tB\r\n12345678\tC\r\n"}, {"        A       B", "12345678        C"}},
        {"CR overprints", {"abc\rX\r\n"}, {"Xbc"}},
        {"tags print as text outside the wizard", {"<B>x\r\n"}, {"<B>x"}},
        {"overstrike", {"A\bA\r\n"}, {"A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case opens a fresh engine and printer, so Lines() reads only this case's page.
        ResetRecordingDevice();
        ResetPrintEngine();
        OpenJob();
        for (const std::string& piece : c.Pieces) ASSERT_TRUE(ComposePage(piece, false, true));
        std::vector<std::string> lines = Lines();
        EXPECT_EQ(lines, c.Lines);
    }
}

TEST_F(LayoutTest, LongLinesWrapAtTheLastColumnThatFits) {
    OpenJob();
    // With the line ten columns wide, the 22 letters split into 10, 10 and 2. No letter is lost or
    // repeated at a break.
    PrintJob.RightMargin = ColumnSpanWidth(10, 300, 1, 10);  // ten columns
    ASSERT_TRUE(ComposePage("abcdefghijKLMNOPQRSTuv\r\n", false, true));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"abcdefghij", "KLMNOPQRST", "uv"}));
}

TEST_F(LayoutTest, GlyphWiderThanTheLineTakesOneLineEach) {
    OpenJob();
    // Ten dots is less than one 41.67-dot column. Each letter still prints, one per line, and
    // PrintWrapped also succeeds rather than dropping the text.
    PrintJob.RightMargin = 10;  // narrower than one column
    ASSERT_TRUE(ComposePage("abc\r\n", false, true));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(PrintWrapped(u"xyz"), true);
}

TEST_F(LayoutTest, PendingTextWithoutLineEndIsCapped) {
    OpenJob();
    // Text without any line end, longer than the pending cap, is printed in full. The cap flushes
    // text; it does not drop it.
    const std::string endless(kMaxPendingText + 10, 'x');
    ASSERT_TRUE(ComposePage(endless, false, true));
    size_t printed = 0;
    // The count runs over every page, since the flushed text may have started new pages.
    for (const RecordedPage& page : Recorder.Pages)
        for (const DrawnText& t : page.Texts) printed += t.Text.size();
    EXPECT_EQ(printed, endless.size());
}

TEST_F(LayoutTest, MeasuringFailureFailsThePiece) {
    OpenJob(0);  // proportional: widths are measured
    Recorder.FailTextWidth = true;
    // A failed width measure makes the whole piece fail, and a message box is shown to the user
    // through the MessageBox hook.
    EXPECT_FALSE(ComposePage("abc\r\n", false, true));
    EXPECT_FALSE(seen.Boxes.empty());
}

// In proportional pitch a character the print font lacks takes the width of the fall-back face
// that draws it, alone or inside a run, so the next character starts where it ends.
TEST_F(LayoutTest, ACharacterFromAFallBackFaceTakesThatFacesWidth) {
    OpenJob(0);
    Recorder.ProportionalWidths = 20;
    Recorder.FallbackWidth = 70;  // the print font would give it 20
    PrintJob.PrintFontRanges.clear();
    const struct {
        std::u16string Text;
        int32_t Width;
    } cases[] = {{u"\u2200", 70}, {u"a\u2200b", 110}, {u"\u2200\u2200", 140}, {u"ab", 40}};
    for (const auto& c : cases) EXPECT_EQ(PrintTextWidthW(c.Text, false, 1), c.Width);
    // The bytes are the UTF-8 form of U+2200 between "a" and "b". The character is drawn as the
    // page's one glyph cell.
    ASSERT_TRUE(
        ComposePage("a\xe2\x88\x80"
                    "b\r\n",
                    true, true));
    const RecordedPage& page = Recorder.Pages.back();
    ASSERT_EQ(page.Glyphs.size(), 1u);
    const PixelRect cell = page.Glyphs[0].Cell;
    EXPECT_EQ(cell.Width, 70);
    // bX starts at -1, so a page where "b" was never drawn fails the check.
    int32_t bX = -1;
    for (const DrawnText& t : page.Texts)
        if (t.Text == u"b") bX = t.X;
    EXPECT_EQ(bX, cell.X + cell.Width) << "the character after it overlaps it or leaves a gap";
}

TEST_F(LayoutTest, CombiningMarkStaysWithItsCharacterAtTheEdge) {
    OpenJob();
    // Three columns hold "a", "b" and "e" with its mark, so "z" wraps. The mark must not be split
    // from its character at that edge.
    PrintJob.RightMargin = ColumnSpanWidth(10, 300, 1, 3);
    ASSERT_TRUE(ComposePage("abe\xcc\x81z\r\n", true, true));
    // The character and its mark are one cell of the glyph drawer.
    const auto& page = Recorder.Pages.back();
    bool together = false;
    for (const auto& g : page.Glyphs) together |= g.Chars == u"e\u0301";
    EXPECT_TRUE(together);
    // No drawn text may hold U+0301: the mark is drawn only inside the glyph cell with its base.
    for (const DrawnText& t : page.Texts) EXPECT_EQ(t.Text.find(u'\u0301'), std::u16string::npos);
}

// With the window reordering right-to-left scripts, a run holding Hebrew or
// Arabic goes to the system's glyph placement, read right to left in a
// right-to-left job; other runs, and every run without the reordering, are
// drawn as they stand, and so is a run the placement fails on.
TEST_F(LayoutTest, RightToLeftScriptsArePlacedByTheSystem) {
    const struct {
        const char* Name;
        uint32_t BidiOptions;
        uint8_t RightToLeftJob;
        bool FailPlacement;
        std::u16string Text;
        bool Placed, PlacedRightToLeft;
    } cases[] = {
        {"Hebrew in a right-to-left job", 0x2, 1, false, u"\u05E9\u05DC\u05D5\u05DD abc", true, true},
        {"Arabic in a left-to-right job", 0x32, 0, false, u"abc \u0633\u0644\u0627\u0645", true, false},
        {"no reordering", 0x10, 1, false, u"\u05E9\u05DC\u05D5\u05DD", false, false},
        {"Latin only", 0x2, 1, false, u"abc def", false, false},
        {"placement fails", 0x2, 1, true, u"\u05E9\u05DC\u05D5\u05DD", false, false},
    };
    // Every case runs in fixed and in proportional pitch, because the two measure runs
    // differently.
    for (double pitch : {10.0, 0.0}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (pitch == 0 ? ", proportional" : ", fixed"));
            ResetRecordingDevice();
            ResetPrintEngine();
            // The coverage includes U+0590–U+06FF, so the print font draws the Hebrew and Arabic
            // itself. Each case then records a single text.
            Recorder.FontCoverage = {{0x20, 0x7E}, {0xA0, 0xFF}, {0x0590, 0x06FF}};
            Recorder.FailPlacement = c.FailPlacement;
            Settings.BidiOptions.Set(c.BidiOptions);
            Settings.PrintOption6861 = c.RightToLeftJob;
            OpenJob(pitch);
            ASSERT_TRUE(PrintWrapped(c.Text));
            const auto& texts = Recorder.Pages.back().Texts;
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].Text, c.Text);
            EXPECT_EQ(texts[0].Placed, c.Placed);
            EXPECT_EQ(texts[0].PlacedRightToLeft, c.PlacedRightToLeft);
            // A right-to-left run still ends at the right margin.
            if (c.RightToLeftJob) {
                // In a right-to-left job the run is placed by its measured width, so that it ends
                // exactly at the right margin.
                EXPECT_EQ(texts[0].X + PrintTextWidthW(c.Text, true, 1), PrintJob.RightMargin);
            }
        }
    }
}

// FS puts the position back on the column grid and each blank after it takes
// a column; in a right-to-left job the grid counts from the right margin.
TEST_F(LayoutTest, FieldSeparatorMovesOnTheColumnGridOfTheLine) {
    for (const uint8_t rightToLeft : {0, 1}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        OpenFreshJob(rightToLeft);
        // "ab" takes columns 1 and 2. FS returns the position to the grid, and the two blanks take
        // columns 3 and 4. That leaves "c" in column 5, drawn as a second text.
        ASSERT_TRUE(ComposePage("ab\x1c  c\r\n", false, true));
        const auto& texts = Recorder.Pages.back().Texts;
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[1].Text, u"c");
        // "c" takes the fifth column.
        const int32_t before = ColumnSpanWidth(10, 300, 1, 4), c = ColumnSpanWidth(10, 300, 5, 1);
        if (rightToLeft) {
            // Counted from the right margin: columns 1 to 4, and then the width of column 5
            // itself, which "c" fills leftwards.
            EXPECT_EQ(texts[1].X, PrintJob.RightMargin - before - c);
        } else {
            EXPECT_EQ(texts[1].X, PrintJob.LeftMargin + before);
        }
    }
}

// An overstruck character takes the next column of the line and a backspace
// goes one column back: from the right margin leftwards in a right-to-left job.
TEST_F(LayoutTest, OverstrikeAndBackspaceFollowTheLineDirection) {
    for (const uint8_t rightToLeft : {0, 1}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        OpenFreshJob(rightToLeft);
        ASSERT_TRUE(ComposePage("A\bA\r\n", false, true));
        const int32_t column = ColumnSpanWidth(10, 300, 1, 1);
        ASSERT_EQ(Recorder.Pages.back().Texts.size(), 1u);
        const DrawnText& a = Recorder.Pages.back().Texts[0];
        // "A\bA" prints one A, drawn bold, in the first column of the line's direction.
        EXPECT_TRUE(a.Bold);
        EXPECT_EQ(a.X, rightToLeft ? PrintJob.RightMargin - column : PrintJob.LeftMargin);
        // After the character a backspace returns to the line start.
        PrintJob.PrintX = rightToLeft ? PrintJob.RightMargin - column : PrintJob.LeftMargin + column;
        PrintJob.PrintColumn = 2;
        BackspacePrintPosition();
        EXPECT_EQ(PrintJob.PrintX, rightToLeft ? PrintJob.RightMargin : PrintJob.LeftMargin);
        EXPECT_EQ(PrintJob.PrintColumn, 1);
    }
}

// A piece drawn in a cell of its own (a no-break space, a box-drawing character, one the print
// font lacks, one carrying a mark) leaves the line going on after it, in either pitch.
TEST_F(LayoutTest, ALineGoesOnAfterACellOfItsOwn) {
    // Glyph cells need their bitmaps, so they are made before the loops and freed at the end.
    console::CreateCellBitmaps();
    for (const double pitch : {10.0, 0.0}) {
        for (const std::u16string text :
             {u"NBSP\u00a0INSIDE", u"BOX\u2500INSIDE", u"OMEGA\u03a9INSIDE", u"MARK q\u0323INSIDE"}) {
            SCOPED_TRACE(std::string(pitch != 0 ? "fixed " : "proportional ") +
                         std::string(text.begin(), text.begin() + 4));
            ResetRecordingDevice();
            ResetPrintEngine();
            OpenJob(pitch);
            ASSERT_TRUE(PrintWrapped(text));
            const RecordedPage& page = Recorder.Pages.back();
            std::vector<int32_t> rows;
            for (const DrawnText& t : page.Texts) rows.push_back(t.Y);
            for (const auto& g : page.Glyphs) rows.push_back(g.Cell.Y);
            for (const PixelRect& r : page.PictureRects) rows.push_back(r.Y);
            // Each line yields at least two drawn items: the run and its separate cell. All of
            // them must share the top margin's row.
            ASSERT_GE(rows.size(), 2u);
            for (int32_t y : rows) EXPECT_EQ(y, PrintJob.TopMargin) << "the line breaks";
        }
    }
    console::FreeGlyphBitmaps();
}

// In fixed pitch a double-width character takes two columns, whether the print font draws it or
// a glyph cell does: a tab after two of them goes to column 9.
TEST_F(LayoutTest, ADoubleWidthCharacterTakesTwoColumns) {
    for (const bool covered : {true, false}) {
        SCOPED_TRACE(covered ? "in the print font" : "in a glyph cell");
        ResetRecordingDevice();
        ResetPrintEngine();
        // With the CJK range covered, the print font draws U+5168. Without it, a glyph cell draws
        // it. Either way two of them move the column from 1 to 5.
        if (covered) Recorder.FontCoverage.push_back({0x4E00, 0x9FFF});
        OpenJob();
        ASSERT_TRUE(PrintWrapped(u"\u5168\u5168"));
        EXPECT_EQ(PrintJob.PrintColumn, 5);
        ASSERT_TRUE(ComposePage("\tX\r\n", false, true));
        const DrawnText& x = Recorder.Pages.back().Texts.back();
        EXPECT_EQ(x.Text, u"X");
        // The tab from column 5 goes to column 9, which lies 8 columns past the left margin.
        EXPECT_EQ(x.X, PrintJob.LeftMargin + ColumnSpanWidth(10, 300, 1, 8));
    }
}

TEST_F(LayoutTest, FormFeedAfterAFullPageMakesNoEmptyPage) {
    OpenJob();
    PrintJob.MaxLinesPerPage = 2;
    // Lines "1" and "2" fill the two-line page. The form feed that follows must not eject a
    // second, empty page before "3".
    ASSERT_TRUE(ComposePage("1\r\n2\r\n\f3\r\n", false, true));
    ClosePrintJob(false, false);
    EXPECT_EQ(Recorder.Pages.size(), 2u);
}

// The wizard's decisions on buffered jobs.
class WizardTest : public LayoutTest {
  protected:
    // Debug printing is on so that Logged can find the wizard's messages. MiniPages is off unless
    // a test turns it on.
    void SetUp() override {
        LayoutTest::SetUp();
        Settings.PrintWizard = 1;
        Settings.MiniPages = 0;
        Settings.DebugPrinting = 1;
    }
    // This is a substring search over every debug line the engine has sent through the fixture's
    // hook.
    static bool Logged(const std::string& text) {
        for (const std::string& line : seen.Debug)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    static void Send(const std::string& text) {
        // The text goes in 200-byte pieces. The analysis must then join lines split across calls.
        // An ASSERT failure only leaves Send.
        for (size_t at = 0; at < text.size(); at += 200)
            ASSERT_TRUE(PrintString(text.substr(at, 200), kTextAnsi, 0, true));
    }
};

std::string Report(int lines, int pageEvery, int pageWordAt = -1) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        if (pageEvery > 0 && i > 0 && i % pageEvery == 0) text += "\f";
        std::string line = "line " + std::to_string(i * 7919 % 1000) + " of a report " +
                           std::string(static_cast<size_t>(i * 31 % 17), '*');
        if (pageWordAt >= 0 && i % 60 == pageWordAt)
            line = "Summary for PAGE " + std::to_string(i / 60 + 1);
        text += line + "\r\n";
    }
    return text;
}

TEST_F(WizardTest, FormFeedsGiveThePageSize) {
    // Sixty lines between form feeds give the page size directly, with no guessing from the text,
    // so "Page length assumed" is never logged.
    Send(Report(240, 60));
    ClosePrintJob(false, true);
    EXPECT_EQ(LastAnalysis.PageSize, 60);
    EXPECT_EQ(Recorder.Pages.size(), 4u);
    EXPECT_FALSE(Logged("Page length assumed"));
}

TEST_F(WizardTest, TheWordPageGivesThePageLength) {
    // The word PAGE recurs every 60 lines. That spacing becomes the page length, and 180 lines
    // make 3 pages.
    Send(Report(180, 0, 3));
    ClosePrintJob(false, false);
    EXPECT_EQ(LastAnalysis.PageSize, 60);
    EXPECT_TRUE(Logged("based on spacing of the word \"PAGE\""));
    EXPECT_EQ(Recorder.Pages.size(), 3u);
}

TEST_F(WizardTest, RepeatingPageHeadsGiveThePageLength) {
    std::string text;
    // Each 55-line page opens with the same three header lines. Their repeat gives a page length
    // of 55 and 5 pages.
    for (int page = 0; page < 5; ++page)
        for (int line = 0; line < 55; ++line)
            text += line < 3 ? "ACME STOCK REPORT      header " + std::to_string(line) + "\r\n"
                             : "item " + std::to_string(page * 100 + line) + " qty " +
                                   std::to_string(line * 3) + "\r\n";
    Send(text);
    ClosePrintJob(false, false);
    EXPECT_EQ(LastAnalysis.PageSize, 55);
    EXPECT_EQ(Recorder.Pages.size(), 5u);
}

TEST_F(WizardTest, LongLineTurnsToLandscape) {
    Settings.PrintAutoOrientation = 1;
    Send(std::string(132, 'w') + "\r\nshort\r\n");
    ClosePrintJob(false, false);
    EXPECT_EQ(LastAnalysis.LongestLine, 132);
    EXPECT_TRUE(LastAnalysis.Landscape);
    EXPECT_TRUE(Logged("Switching to landscape due to line length"));
    // Orientation value 2 is landscape in the page setup the printer received.
    EXPECT_EQ(devmode::Get16(Recorder.DevMode, devmode::Orientation), 2);
}

TEST_F(WizardTest, EscapeSequencesGoToTheSpoolerUnchanged) {
    Settings.SpoolerPrinter = "Q";
    Send("\x1b(s3B bold\r\nplain\r\n");
    ClosePrintJob(false, true);
    EXPECT_TRUE(Logged("Print stream contains escape sequences, switching to SPOOLER mode"));
    // Once escapes are seen, the whole job goes to the spooler byte for byte, with a form feed
    // added at the close. Nothing is drawn through GDI.
    EXPECT_EQ(Recorder.Spooled, "\x1b(s3B bold\r\nplain\r\n\f");
    EXPECT_TRUE(Recorder.Pages.empty());
}

TEST_F(WizardTest, TractorMiniPage) {
    Settings.MiniPages = 1;
    std::vector<uint8_t> dm = FakeDevMode();
    // Source 8 is the tractor feed, the only source that gets a mini-page, as
    // MiniPagesOnlyOnTractorPaper checks.
    devmode::Set16(dm, devmode::DefaultSource, 8);
    Recorder.Default.DevMode = dm;
    Send(Report(12, 0));
    ClosePrintJob(false, false);
    EXPECT_TRUE(LastAnalysis.MiniPage);
    // Paper length is in tenths of a millimetre: 2.00 inches × 254 = 508.
    EXPECT_EQ(devmode::Get16(Recorder.DevMode, devmode::PaperLength), 508);
    EXPECT_TRUE(Logged("Mini-page height set to 2.00 inches"));
}

// A page cut to the text needs paper from a tractor; the automatic and form sources of
// ordinary printers keep their own paper.
TEST_F(WizardTest, MiniPagesOnlyOnTractorPaper) {
    const struct {
        uint16_t Source;
        bool MiniPage;
    } cases[] = {{7, false}, {15, false}, {1, false}, {8, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source);
        ResetRecordingDevice();
        ResetPrintEngine();
        Settings.MiniPages = 1;
        std::vector<uint8_t> dm = FakeDevMode();
        devmode::Set16(dm, devmode::DefaultSource, c.Source);
        Recorder.Default.DevMode = dm;
        Send(Report(12, 0));
        ClosePrintJob(false, false);
        EXPECT_EQ(LastAnalysis.MiniPage, c.MiniPage);
        // A mini-page sets a user-defined paper size (256). Otherwise the default size, 1, stays.
        EXPECT_EQ(devmode::Get16(Recorder.DevMode, devmode::PaperSize), c.MiniPage ? 256 : 1);
    }
}

// The orientation is settled before the first page starts: a turn to landscape by pitch leaves
// no empty sheet in front of the text.
TEST_F(WizardTest, TurningToLandscapeByPitchStartsNoEmptySheet) {
    Settings.PrintAutoOrientation = 1;
    Settings.NiceMargins = 0;
    // 216 points is three inches. The text analysis comment puts the usable width at 5.25 inches,
    // too narrow for 99 columns at the chosen pitch.
    Settings.PrintReal186 = commands::Real48::From(216);  // three inches: 5.25 usable
    Send(std::string(99, 'p') + "\r\nshort\r\n");
    ClosePrintJob(false, false);
    EXPECT_TRUE(Logged("Switching to landscape due to pitch"));
    EXPECT_EQ(devmode::Get16(Recorder.DevMode, devmode::Orientation), 2);
    ASSERT_EQ(Recorder.Pages.size(), 1u);
    // Both lines are on the single page, so no sheet was started before the turn to landscape.
    EXPECT_EQ(Recorder.Pages[0].Texts.size(), 2u);
}

TEST_F(WizardTest, LeadingBlankLinesAndFormFeedEjectNoPage) {
    Send("\r\n\r\n\fFirst real line\r\n");
    ClosePrintJob(false, false);
    ASSERT_EQ(Recorder.Pages.size(), 1u);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"First real line"}));
    EXPECT_TRUE(Logged("Wasted page at beginning eliminated"));
}

TEST_F(WizardTest, TextAfterTheAnalysisPrintsThroughTheMode) {
    // 700 lines are enough to end the analysis, so state 2 is reached before the job closes. Text
    // sent afterwards prints directly.
    Send(Report(700, 0));
    EXPECT_EQ(PrintJob.WizardState, 2);
    Send("after the analysis\r\n");
    EXPECT_EQ(PrintJob.WizardState, 2);
    ClosePrintJob(false, false);
    bool found = false;
    for (const RecordedPage& page : Recorder.Pages)
        for (const DrawnText& t : page.Texts) found |= t.Text == u"after the analysis";
    EXPECT_TRUE(found);
}

TEST_F(WizardTest, JobWithoutLineEndsIsAnalysedAtTheByteCap) {
    const std::string block(255, 'z');
    // None of the bytes ends a line. Sending more than the byte cap must still end the analysis.
    for (size_t sent = 0; sent < kWizardByteCap + 1000; sent += block.size())
        ASSERT_TRUE(PrintString(block, kTextAnsi, 0, true));
    EXPECT_EQ(PrintJob.WizardState, 2);
    ClosePrintJob(false, false);
    EXPECT_FALSE(Recorder.Pages.empty());
}

TEST_F(WizardTest, LongestLineCountsColumnsNotLineEnds) {
    const struct {
        std::string Text;
        uint8_t Kind;
        int32_t Columns;
    } cases[] = {
        {"abc\n", kTextAnsi, 3},
        {"abc\r\n", kTextAnsi, 3},
        {"abcd", kTextAnsi, 4},
        {"ab\bc\r\n", kTextAnsi, 2},
        {"a\tb\r\n", kTextAnsi, 10},
        {"12345\rab\r\n", kTextAnsi, 5},
        {"\xc3\xa9t\xc3\xa9\r\n", kTextUtf8, 3},
        {"e\xcc\x81\r\n", kTextUtf8, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        FreeWizardBuffer();
        // The buffer holds one line more than kWizardLines. The line under test goes first.
        Wizard.Lines.assign(kWizardLines + 1, "");
        Wizard.Lines[0] = c.Text;
        // Current points past the line when it ended with '\n'. Otherwise it points at the line
        // still open, so "abcd" is measured as unfinished text.
        Wizard.Current = c.Text.back() == '\n' ? 1 : 0;
        Wizard.Kind = c.Kind;
        // Line ends add no column. A backspace steps back (2 for "ab\bc"), and a CR keeps the
        // longest span (5). In UTF-8, each character or character-with-mark counts one column.
        EXPECT_EQ(LongestLineColumns(), c.Columns);
    }
}

TEST_F(WizardTest, LineDistances) {
    // In these cases line ends and trailing blanks don't count. Lines of different length cost
    // 1000 × the third argument. In the last case the two blank-against-letter places cost 5 each
    // and the differing letters 3, which gives 13.
    EXPECT_EQ(LineDistance("  \r\n", "\n", 2), 0);
    EXPECT_EQ(LineDistance("abc", "", 2), 2000);
    EXPECT_EQ(LineDistance("abc", "abcd", 1), 1000);
    EXPECT_EQ(LineDistance("a c\r\n", "a c", 1), 0);
    EXPECT_EQ(LineDistance("a c", "ab d", 1), 1000);
    EXPECT_EQ(LineDistance("a cd", "ab e", 1), 5 + 5 + 3);
}

TEST_F(LayoutTest, SelectionsNormalise) {
    const struct {
        const char* Name;
        CellRect In;
        bool Stream;
        CellRect Out;
    } cases[] = {
        {"stream dragged upwards", {5, 10, 20, 3}, true, {20, 3, 5, 10}},
        {"stream on one row backwards", {30, 4, 10, 4}, true, {10, 4, 30, 4}},
        {"block in any corner order", {30, 9, 10, 2}, false, {10, 2, 30, 9}},
        {"clamped to the screen", {-3, 0, 200, 300}, false, {1, 1, 80, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const CellRect r = NormalizeCellRect(c.In, c.Stream, 80, 24);
        EXPECT_EQ(r.Left, c.Out.Left);
        EXPECT_EQ(r.Top, c.Out.Top);
        EXPECT_EQ(r.Right, c.Out.Right);
        EXPECT_EQ(r.Bottom, c.Out.Bottom);
    }
    CellRect stream{20, 3, 5, 10};
    int32_t first = 0, last = 0;
    // Rows of a stream selection from (20,3) to (5,10): the first row starts at column 20, the
    // last row ends at column 5, and a middle row such as 5 starts at column 1.
    RowColumns(stream, true, 3, first, last);
    EXPECT_EQ(first, 20);
    RowColumns(stream, true, 10, first, last);
    EXPECT_EQ(last, 5);
    RowColumns(stream, true, 5, first, last);
    EXPECT_EQ(first, 1);
}

TEST_F(LayoutTest, ScreenOnTractorPaperGetsAMiniPage) {
    Settings.PrintWizard = 1;
    Settings.MiniPages = 1;
    Settings.DebugPrinting = 1;
    std::vector<uint8_t> dm = FakeDevMode();
    devmode::Set16(dm, devmode::DefaultSource, 8);
    Recorder.Default.DevMode = dm;
    console::ConsoleLayer.ScreenRows = 24;
    PrintScreenPage();
    ClosePrintJob(false, false);
    // Twenty-four screen rows give a 4.00-inch mini-page: 4 × 254 = 1016 tenths of a millimetre.
    EXPECT_EQ(devmode::Get16(Recorder.DevMode, devmode::PaperLength), 1016);
    EXPECT_EQ(Settings.PrintLevel, 0);
    bool logged = false;
    for (const std::string& line : seen.Debug)
        logged |= line == "Mini-page height set to 4.00 inches\r\n";
    EXPECT_TRUE(logged);
}

TEST_F(LayoutTest, DoubleWidthBeforeZeroWidthSpaceTakesTwoColumns) {
    // The arguments start at column 1 with a 10-point pitch at 300 dpi.
    const std::vector<int32_t> widths = CellWidths(u"\u4e00\u200bA", 1, 10, 300);
    EXPECT_EQ(widths[0], ColumnSpanWidth(10, 300, 1, 2));
    EXPECT_EQ(widths[1], 0);
    // The zero-width space takes no column, so "A" gets column 3's own span.
    EXPECT_EQ(widths[2], ColumnSpanWidth(10, 300, 3, 1));
}

}  // namespace
}  // namespace printing::test
