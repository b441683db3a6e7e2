// The preview's layout rules on the recording printer (300 dpi letter).
#include <cmath>
#include <set>
#include <string>

#include "printing/preview/print_preview.h"
#include "printing/print_fixture.h"

namespace printing::test {
namespace {

// The fixture gives every test the same start: 300 dpi, a quarter-inch unprintable offset, 8 by
// 10.5 printable inches, 10 cpi and 6 lpi. It then opens the preview page.
class PreviewTest : public PrintTest {
  protected:
    void SetUp() override {
        PrintTest::SetUp();
        PrintJobState& j = PrintJob;
        // At 300 dots per inch, 75 dots is the quarter inch between the paper edge and the
        // printable area, and 2400 dots is 8 inches.
        j.DpiX = j.DpiY = 300;
        j.OffsetX = j.OffsetY = 75;
        j.BaseLeftMargin = j.LeftMargin = 0;
        j.BaseRightMargin = j.RightMargin = 2400;
        j.TopMargin = 0;
        // 3150 dots is 10.5 inches of printable height, the ceiling that the later tests clamp to.
        j.PageBottom = 3150;
        j.CharWidth = 7.2;  // 10 characters per inch
        j.FontSize = 12;
        // 50 of 300 dots is one sixth of an inch, which the lines-per-inch field shows as 6.
        j.LineHeight = 50;
        j.LongestLine = 80;
        j.PageLines = 60;
        j.MaxLinesPerPage = -1;
        OpenPreviewPage();
    }
};

TEST_F(PreviewTest, FieldsShowInchesFromThePaperEdge) {
    // Left is the margin plus the offset: (0 + 75) / 300 = 0.25 inch. Right is (2400 + 75) / 300 =
    // 8.25.
    EXPECT_EQ(PreviewFieldText(PreviewLeft), "   0.250");
    EXPECT_EQ(PreviewFieldText(PreviewRight), "   8.250");
    EXPECT_EQ(PreviewFieldText(PreviewLinesPerInch), "   6.000");
    // 72 points per inch over the 7.2-point character width gives 10.
    EXPECT_EQ(PreviewFieldText(PreviewCharsPerInch), "  10.000");
    EXPECT_EQ(PreviewFieldText(PreviewColumns), "80");
    // A zero character width gives an empty field rather than a division by zero.
    PrintJob.CharWidth = 0;
    EXPECT_EQ(PreviewFieldText(PreviewCharsPerInch), "");
}

TEST_F(PreviewTest, NarrowingTheRightEdgeShrinksThePitchOnlyDownwards) {
    PrintJob.LongestLine = 132;
    PrintJob.CharWidth = 7.2 * 0.6;  // 132 columns fit 8 inches at 16.67 cpi
    const double before = PrintJob.CharWidth;
    // 6.25 inches from the paper edge is 1875 dots; less the 75-dot offset, that leaves 1800.
    ApplyPreviewEdit(PreviewRight, "6.25");
    EXPECT_EQ(PrintJob.BaseRightMargin, 1800);
    // 1800 dots over 132 columns is about 13.6 dots, or 3.27 points, per character, below the 4.32
    // it had.
    EXPECT_NEAR(PrintJob.CharWidth, 1800.0 / 132 / 300 * 72, 1e-9);
    EXPECT_LT(PrintJob.CharWidth, before);
    const double narrowed = PrintJob.CharWidth;
    // Widening back to 8.25 inches leaves the narrowed pitch alone, because the fit only ever
    // makes characters smaller.
    ApplyPreviewEdit(PreviewRight, "8.25");
    EXPECT_DOUBLE_EQ(PrintJob.CharWidth, narrowed);
    // Never past the printable width.
    ApplyPreviewEdit(PreviewRight, "20");
    // 20 inches is 6000 dots less the offset, clamped to the 2400-dot printable width.
    EXPECT_EQ(PrintJob.BaseRightMargin, 2400);
}

TEST_F(PreviewTest, MoreLinesPerInchMoveTheBottomDownToThePrintableHeight) {
    // At 8 lpi a line is 37.5 dots, so 1875 dots hold exactly 50 lines.
    PrintJob.PageBottom = 1875;  // 50 lines at 8 lpi
    ApplyPreviewEdit(PreviewLinesPerInch, "8");
    // 72 points over 8 lines per inch gives a 9-point font.
    EXPECT_DOUBLE_EQ(PrintJob.FontSize, 9.0);
    // The bottom moves down to fit the job's 60 lines: 60 × 37.5 = 2250 dots.
    EXPECT_EQ(PrintJob.PageBottom, 2250);
    PrintJob.PageLines = 600;
    ApplyPreviewEdit(PreviewLinesPerInch, "8");
    // 600 lines would need 22500 dots, so the bottom stops at the 3150-dot printable height.
    EXPECT_EQ(PrintJob.PageBottom, 3150);
}

TEST_F(PreviewTest, ZeroOrNegativeEntriesChangeNothing) {
    // This copy is taken before any edit; each rejected entry must leave the four checked fields
    // as they were.
    const PrintJobState before = PrintJob;
    for (int32_t field : {PreviewLinesPerInch, PreviewCharsPerInch, PreviewLinesPerPage})
        for (const char* text : {"0", "-3", "junk"}) {
            ApplyPreviewEdit(field, text);
            EXPECT_EQ(PrintJob.FontSize, before.FontSize);
            EXPECT_EQ(PrintJob.CharWidth, before.CharWidth);
            EXPECT_EQ(PrintJob.MaxLinesPerPage, before.MaxLinesPerPage);
            EXPECT_EQ(PrintJob.PageBottom, before.PageBottom);
        }
}

TEST_F(PreviewTest, AnyNumberTypedStaysOnThePage) {
    const int32_t fields[] = {PreviewLeft,         PreviewTop,          PreviewRight,
                              PreviewBottom,       PreviewGutter,       PreviewColumnOffset,
                              PreviewColumnGutter, PreviewLinesPerPage, PreviewLinesPerInch,
                              PreviewCharsPerInch};
    for (int32_t field : fields)
        for (const char* text : {"-1e300", "1e300", "1e-300", "inf", "nan", "-2147483649"}) {
            SCOPED_TRACE(std::to_string(field) + " " + text);
            // Restarting the fixture gives each field and text a fresh state, so one edit's
            // clamping cannot mask another's.
            TearDown();
            SetUp();
            ApplyPreviewEdit(field, text);
            const PrintJobState& j = PrintJob;
            EXPECT_GE(j.BaseLeftMargin, 0);
            EXPECT_LE(j.BaseLeftMargin, 2400);
            EXPECT_GE(j.BaseRightMargin, 0);
            EXPECT_LE(j.BaseRightMargin, 2400);
            EXPECT_GE(j.TopMargin, 0);
            EXPECT_LE(j.PageBottom, 3150);
            EXPECT_GE(j.PageBottom, 0);
            for (int32_t length : {j.Gutter, j.ColumnWidth, j.ColumnGutter}) {
                EXPECT_GE(length, 0);
                // 2550 dots is the full 8.5-inch paper width.
                EXPECT_LE(length, 2550);
            }
            EXPECT_LE(j.MaxLinesPerPage, 3150);
            // Between one device dot and the printable height or width.
            EXPECT_GE(j.FontSize, 72.0 / 300 - 1e-9);
            EXPECT_LE(j.FontSize, 3150 * 72.0 / 300);
            EXPECT_GE(j.CharWidth, 72.0 / 300 - 1e-9);
            EXPECT_LE(j.CharWidth, 2400 * 72.0 / 300);
            EXPECT_GT(j.LineHeight, 0);
            EXPECT_LE(j.LineHeight, 3150);
        }
}

TEST_F(PreviewTest, AJobWithoutLinesOrColumnsIsNotFitted) {
    PrintJob.LongestLine = 0;
    PrintJob.PageLines = 0;
    // With no columns or lines to fit, the edge edits must not divide by the zero counts, so the
    // font keeps its 12 points.
    ApplyPreviewEdit(PreviewRight, "1");
    ApplyPreviewEdit(PreviewBottom, "1");
    ApplyPreviewEdit(PreviewCharsPerInch, "12");
    EXPECT_TRUE(std::isfinite(PrintJob.CharWidth));
    EXPECT_TRUE(std::isfinite(PrintJob.FontSize));
    EXPECT_DOUBLE_EQ(PrintJob.FontSize, 12.0);
    // 72 points over 12 characters per inch gives 6.
    EXPECT_DOUBLE_EQ(PrintJob.CharWidth, 6.0);
}

TEST_F(PreviewTest, ThePageFitsTheTighterSideAtOneScale) {
    // Letter portrait: 8.5 x 11 inches.
    EXPECT_DOUBLE_EQ(PreviewScale(850, 2000), 100.0);
    // 2000 / 8.5 ≈ 235 against 550 / 11 = 50, so the height decides.
    EXPECT_DOUBLE_EQ(PreviewScale(2000, 550), 50.0);
    Preview.PhysWidth = 3300, Preview.PhysHeight = 2550;  // landscape
    // With landscape paper, 3300 dots is 11 inches wide, so 1100 / 11 = 100.
    EXPECT_DOUBLE_EQ(PreviewScale(1100, 2000), 100.0);
    // A zero window side or a zero paper height yields 0 rather than a division.
    EXPECT_DOUBLE_EQ(PreviewScale(0, 500), 0.0);
    Preview.PhysHeight = 0;
    EXPECT_DOUBLE_EQ(PreviewScale(500, 500), 0.0);
}

// The page window's drawing of an analysed wizard job in two columns.
TEST_F(PrintTest, ThePreviewPaintsTheFirstPageInItsColumnsAndLeavesTheJobAsItWas) {
    commands::Settings.PrintWizard = 1;
    commands::Settings.PrintLevel = ModeGdi;
    std::string text;
    // The 150 numbered rows are more than one page's two columns hold; they are fed in
    // 200-character pieces.
    for (int i = 1; i <= 150; ++i) text += "row " + std::to_string(i) + "\r\n";
    for (size_t at = 0; at < text.size(); at += 200)
        ASSERT_TRUE(PrintString(text.substr(at, 200), kTextAnsi, 0, true));
    ASSERT_TRUE(AnalyzePrintJob());
    PrintJobState& j = PrintJob;
    // Each column is half the printable width; the right margin ends the first column's text a
    // 60-dot gutter before the second column starts.
    j.ColumnWidth = (j.BaseRightMargin - j.LeftMargin) / 2;
    j.ColumnGutter = 60;
    j.RightMargin = j.LeftMargin + j.ColumnWidth - j.ColumnGutter;
    OpenPreviewPage();
    PreviewFrame frame;
    ASSERT_TRUE(PreviewFrameFor(172, 222, frame));
    const PrintJobState before = j;
    const auto paint = [&] {
        // The printer's page starts only with its first mark: the window is a page of its own.
        Recorder.Pages.assign(1, {});
        Recorder.PageOpen = true;
        PaintPreviewPage(frame);
        return Recorder.Pages.back();
    };
    const RecordedPage first = paint(), second = paint();
    // Each paint starts from the same job and draws the same page.
    ASSERT_EQ(first.Texts.size(), second.Texts.size());
    for (size_t i = 0; i < first.Texts.size(); ++i)
        EXPECT_EQ(std::tie(first.Texts[i].X, first.Texts[i].Y, first.Texts[i].Text),
                  std::tie(second.Texts[i].X, second.Texts[i].Y, second.Texts[i].Text));
    // After painting, the job must have back the print position, page number, line height,
    // resolution, margin and page state it had.
    EXPECT_EQ(std::tie(j.PrintY, j.PrintX, j.PageNumber, j.LineHeight, j.DpiX, j.LeftMargin, j.PageState),
              std::tie(before.PrintY, before.PrintX, before.PageNumber, before.LineHeight, before.DpiX,
                       before.LeftMargin, before.PageState));
    // Both columns of the first page are filled, and nothing from the second.
    std::set<int32_t> columns;
    bool last = false;
    for (const DrawnText& t : first.Texts) {
        // Each distinct X is a column start; the set collapses all the rows of one column into a
        // single entry.
        columns.insert(t.X);
        last = last || t.Text == u"row 150";
        EXPECT_LT(t.X, frame.PaperWidth);
        EXPECT_LT(t.Y, frame.PaperHeight);
    }
    EXPECT_EQ(columns.size(), 2u);
    EXPECT_FALSE(last);
    // The outline's sides, the second column's start and each column's text end.
    size_t redLines = 0;
    // Only fills of colour 0x0000FF that are one unit wide are counted; other rectangles are
    // ignored.
    for (const auto& r : first.Rects) redLines += r.Fill == 0x0000FF && r.Rect.Width == 1;
    EXPECT_EQ(redLines, 5u);
}

}  // namespace
}  // namespace printing::test
