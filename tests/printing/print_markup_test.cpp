// The print markup on the recording printer: entities, the attribute
// vocabulary, tags in wizard jobs, PCL overlays as the bytes the printer
// gets, and picture files on pages of their own.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

#include "printing/markup/overlays.h"
#include "printing/markup/pcl_overlay.h"
#include "printing/markup/print_markup.h"
#include "printing/picture_fixtures.h"
#include "printing/print_fixture.h"

namespace printing::test {
namespace {

using commands::Settings;
using picture_fixtures::MakeTempDir;
using picture_fixtures::Shell;
using picture_fixtures::WriteFile;

// Python's own table of the HTML 4.01 entity names.
std::map<std::string, int> ReferenceEntities() {
    std::map<std::string, int> names;
    FILE* pipe = popen("/usr/bin/python3 -c 'import html.entities as h\n"
                       "for k, v in h.name2codepoint.items(): print(k, v)'", "r");
    if (pipe == nullptr) return names;
    char name[64];
    int code = 0;
    while (std::fscanf(pipe, "%63s %d", name, &code) == 2) names[name] = code;
    pclose(pipe);
    return names;
}

TEST(CharEntities, EveryHtmlNameDecodesToItsCodePoint) {
    const std::map<std::string, int> names = ReferenceEntities();
    ASSERT_EQ(names.size(), 252u);
    for (const auto& [name, code] : names) {
        char32_t got = 0;
        EXPECT_TRUE(DecodeCharEntity(name, got)) << name;
        EXPECT_EQ(got, static_cast<char32_t>(code)) << name;
    }
}

TEST(CharEntities, SpecialAndNumericForms) {
    const struct {
        std::string Name;
        char32_t Code;  // 0: refused
    } cases[] = {
        {"Euro", 8364},  {"euro", 8364},   {"&amp", 38},      {"icirc", 238},   {"Amp", 0},
        {"#x41", 65},    {"#X41", 65},     {"#h41", 65},      {"#65", 65},      {"#D65", 65},
        {"#d65", 65},    {"#xFFFF", 0xFFFF}, {"#x10000", 0x10000}, {"#65536", 0x10000},
        {"#x1F600", 0x1F600}, {"#128512", 0x1F600}, {"#x10FFFF", 0x10FFFF}, {"#x110000", 0},
        {"#1114112", 0}, {"#99999999999", 0},
        {"#xD7FF", 0xD7FF}, {"#xD800", 0},   {"#55357", 0},    {"#xDFFF", 0},    {"#xE000", 0xE000},
        {"#0", 0},       {"#", 0},         {"#x", 0},         {"#6a", 0},       {"", 0},
        {"&", 0},        {"nosuch", 0},    {"apos", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        char32_t got = 1;
        EXPECT_EQ(DecodeCharEntity(c.Name, got), c.Code != 0);
        EXPECT_EQ(got, c.Code);
    }
}

class MarkupTest : public PrintTest {
  protected:
    void SetUp() override {
        PrintTest::SetUp();
        InstallMarkupScanner();
        ResetMarkupState();
        Settings.DebugPrinting = 1;
        Settings.MiniPages = 0;
    }
    void TearDown() override {
        ResetMarkupState();
        PrintTest::TearDown();
    }
    static bool Logged(const std::string& text) {
        for (const std::string& line : seen.Debug)
            if (line.rfind(text, 0) == 0) return true;
        return false;
    }
    // A wizard job holding the document, closed.
    static void PrintDocument(const std::string& text) {
        Settings.PrintWizard = 1;
        for (size_t at = 0; at < text.size(); at += 200)
            ASSERT_TRUE(PrintString(text.substr(at, 200), kTextAnsi, 0, true));
        ClosePrintJob(false, false);
    }
    static std::u16string AllText() {
        std::u16string all;
        for (const RecordedPage& page : Recorder.Pages)
            for (const DrawnText& t : page.Texts) all += t.Text;
        return all;
    }
    // Runs one tag as the composer would while printing.
    static void Tag(const std::string& tag) {
        ASSERT_EQ(MarkupScannerPort.RunTag(tag), tag.size());
    }
};

// The column recomputed from the print position counts from the margin the
// line starts at: the left one, or the right one in a right-to-left job.
TEST_F(MarkupTest, RecomputedColumnsCountFromTheLineStart) {
    PrintJobState& j = PrintJob;
    j.DpiX = 300;
    j.CharWidth = 12;  // 50 dots a column
    j.LeftMargin = 100;
    j.RightMargin = 2100;
    const struct {
        bool RightToLeft;
        int32_t X, Column;
    } cases[] = {{false, 100, 1}, {false, 250, 4}, {true, 2100, 1}, {true, 1950, 4}};
    for (const auto& c : cases) {
        j.PrintRightToLeft = c.RightToLeft;
        j.PrintX = c.X;
        RecomputePrintColumn();
        EXPECT_EQ(j.PrintColumn, c.Column) << c.RightToLeft << " " << c.X;
    }
}

// The line after a rule starts at the margin lines start at, the right one in
// a right-to-left document, as close under the rule as in a left-to-right one.
TEST_F(MarkupTest, TheLineAfterARuleStartsAtTheLineStart) {
    int32_t gap[2] = {};
    for (const bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        ResetRecordingDevice();
        ResetPrintEngine();
        InstallMarkupScanner();
        ResetMarkupState();
        const std::string dir = rightToLeft ? " DIR=RTL" : "";
        PrintDocument("<HTML><HEAD></HEAD><BODY LEFTMARGIN=1in" + dir +
                      ">\r\n<PRE>one\r\n<HR>two</PRE>\r\n");
        ASSERT_FALSE(Recorder.Pages.empty());
        const auto& texts = Recorder.Pages[0].Texts;
        ASSERT_EQ(texts.size(), 2u);
        const DrawnText &one = texts[0], &two = texts[1];
        if (rightToLeft) {
            EXPECT_EQ(two.X + PrintTextWidthW(two.Text, true, 1),
                      one.X + PrintTextWidthW(one.Text, true, 1));
        } else {
            EXPECT_EQ(two.X, one.X);
        }
        gap[rightToLeft] = two.Y - one.Y;
    }
    EXPECT_EQ(gap[1], gap[0]);
}

TEST_F(MarkupTest, ParseMarkupIntReadsDigitsAndSaturates) {
    const struct {
        std::string Text;
        int32_t Value;
    } cases[] = {
        {"42", 42},          {"\"42\"", 42},     {"'-7", -7},        {"+5x", 5},
        {"abc", 0},          {"", 0},            {"-", 0},           {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN}, {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ParseMarkupInt(c.Text), c.Value);
    }
}

TEST_F(MarkupTest, LengthsInEveryUnitAndRelativeForm) {
    const struct {
        std::string Text;
        LengthUnit Unit;
        double Base, Value;
    } cases[] = {
        {"1in", LengthUnit::Dots, 0, 120},      {"72pt", LengthUnit::Dots, 0, 120},
        {"25.4mm", LengthUnit::Dots, 0, 120},   {"2.54cm", LengthUnit::Dots, 0, 120},
        {"120", LengthUnit::Dots, 0, 120},      {"\"1 in\"", LengthUnit::Dots, 0, 120},
        {"+2", LengthUnit::Points, 10, 12},     {"-2", LengthUnit::Points, 10, 8},
        {"150%", LengthUnit::Points, 10, 15},   {"+50%", LengthUnit::Points, 10, 15},
        {"-50%", LengthUnit::Points, 10, 5},    {"1px", LengthUnit::Dots, 0, 120},
        {"1em", LengthUnit::Dots, 0, 120},      {"1ex", LengthUnit::Dots, 0, 120},
        {"1in", LengthUnit::Points, 0, 72},     {"junk", LengthUnit::Dots, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        LengthUnit last = LengthUnit::Dots;
        EXPECT_NEAR(ParseMarkupLength(c.Text, c.Unit, last, c.Base), c.Value, 1e-9);
    }
}

TEST_F(MarkupTest, ColoursPapersAndSwitches) {
    const struct {
        std::string Text;
        uint32_t Bgr;
    } colours[] = {
        {"#FF8000", 0x0080FF}, {"'#ff8000'", 0x0080FF}, {"GRAY50", 0x808080}, {"Gray", 0xBFBFBF},
        {"grey0", 0x000000},   {"GREY100", 0xFFFFFF},   {"GREY150", 0xFFFFFF}, {"red", 0x0000FF},
        {"Navy", 0x800000},    {"nosuch", 0xFFFFFF},    {"#12345", 0xFFFFFF},  {"#GG0000", 0xFFFFFF},
    };
    for (const auto& c : colours) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ParseColor(c.Text), c.Bgr);
    }
    EXPECT_EQ(PaperCode("a4"), 9);
    EXPECT_EQ(PaperCode("QUARTO"), 15);
    EXPECT_EQ(PaperCode("70"), 70);
    for (const char* off : {"OFF", "off", "\"Off\"", "'oFF'"}) EXPECT_FALSE(IsOn(off)) << off;
    for (const char* on : {"ON", "", "no", "\"OFFX\""}) EXPECT_TRUE(IsOn(on)) << on;
}

TEST_F(MarkupTest, PagesizeAndBaseAttributes) {
    Tag("<PAGESIZE DOTSPERINCH=600 IMGDOTSPERINCH=200 ORIENTATION=landscape PAPER=a4 LENGTH=60>");
    EXPECT_EQ(Markups.DotsPerInch, 600);
    EXPECT_EQ(Markups.ImageDotsPerInch, 200);
    EXPECT_EQ(Markups.Orientation, 1);
    EXPECT_EQ(Markups.Paper, 9);
    EXPECT_EQ(Markups.Length, 60);
    // Zero and negative resolutions would divide by zero: the last good one stays.
    Tag("<BODY DOTSPERINCH=0 IMGDOTSPERINCH=-5>");
    EXPECT_EQ(Markups.DotsPerInch, 600);
    EXPECT_EQ(Markups.ImageDotsPerInch, 200);
    // A tag without attributes starts over at its own resolutions.
    Tag("<pagesize>");
    EXPECT_EQ(Markups.DotsPerInch, 720);
    EXPECT_EQ(Markups.ImageDotsPerInch, 300);
    Tag("<PAGESIZE ROTATEPITCH=72>");
    EXPECT_DOUBLE_EQ(Markups.RotatePitch, 10.0);
    Tag("<PAGESIZE ROTATEPITCH=0>");
    EXPECT_DOUBLE_EQ(Markups.RotatePitch, 10.0);
    Tag("<PAGESIZE X=8.5in Y = 11in>");
    EXPECT_EQ(Markups.PaperWidth, 2159);
    EXPECT_EQ(Markups.PaperLength, 2794);
    Tag("<BASE HREF=\"c:/pics\" EXT=.gif>");
    EXPECT_EQ(Markups.BaseHref, "c:/pics/");
    EXPECT_EQ(ResolveMarkupName("logos/a"), "c:\\pics\\logos\\a");
    Tag("<BASE HREF=HTTP://host/dir/>");
    EXPECT_EQ(ResolveMarkupName("logos/a.gif"), "HTTP://host/dir/logos/a.gif");
    EXPECT_EQ(ResolveMarkupName("d:/x.gif"), "d:\\x.gif");
    EXPECT_EQ(ResolveMarkupName("ftp://h/x.gif"), "ftp://h/x.gif");
}

TEST_F(MarkupTest, BasePathOfAFileWaitsForTheNextJob) {
    SetPrintBasePath("c:\\docs\\");
    EXPECT_TRUE(Markups.BaseHref.empty());
    ResetMarkupState();
    EXPECT_EQ(Markups.BaseHref, "c:\\docs\\");
    ResetMarkupState();
    EXPECT_TRUE(Markups.BaseHref.empty());
}

TEST_F(MarkupTest, ScannerCollectsTagsAcrossPiecesAndDropsOverlongOnes) {
    // A tag split over two lines is one tag.
    EXPECT_EQ(MarkupScanChar("<", false), 1u);
    EXPECT_EQ(MarkupScanChar("FONT SIZE\r\n", false), 11u);
    EXPECT_EQ(MarkupScanChar("= 5>rest", false), 4u);
    EXPECT_FALSE(Markups.InTag);
    EXPECT_DOUBLE_EQ(PrintJob.FontSize, 16.0);
    // A tag of 1024 characters or more is abandoned and read again as text.
    EXPECT_EQ(MarkupScanChar("<", false), 1u);
    EXPECT_EQ(MarkupScanChar(std::string(1100, 'x'), false), 0u);
    EXPECT_FALSE(Markups.InTag);
}

TEST_F(MarkupTest, HostTextInAnUnknownTagIsLoggedAsItStands) {
    Tag("<%s%n%x blink>");
    EXPECT_TRUE(Logged("Unknown tag: <%s%n%x blink>"));
}

TEST_F(MarkupTest, TagsInADocumentChangeTheFontAndDrawRules) {
    PrintDocument(
        "<HTML><HEAD></HEAD><BODY LEFTMARGIN=1in TOPMARGIN=1in>\r\n"
        "<PRE>plain <b>bold</B > &amp; &lt;x&gt; &icirc;\r\n"
        "<H2>Head</h2>after\r\n"
        "<HR SIZE=12 WIDTH=2in COLOR=red>\r\n"
        "<HR OUTLINE=3 SIZE=0>\r\n"
        "<LISTING>a &amp; <B>b</B></LISTING> &amp;\r\n"
        "<XMP><I>x</I></XMP><I>y</I>\r\n"
        "<BOGUS>done</PRE>\r\n");
    ASSERT_FALSE(Recorder.Pages.empty());
    const RecordedPage& page = Recorder.Pages[0];
    bool sawBold = false, sawPlainAfter = false;
    for (const DrawnText& t : page.Texts) {
        if (t.Text == u"bold") sawBold = t.Bold;
        if (t.Text.find(u"after") != std::u16string::npos) sawPlainAfter = !t.Bold;
    }
    EXPECT_TRUE(sawBold);
    EXPECT_TRUE(sawPlainAfter);
    const std::u16string all = AllText();
    std::string narrow;
    for (char16_t c : all) narrow += c < 128 ? static_cast<char>(c) : '?';
    EXPECT_NE(all.find(u"& <x> \u00EE"), std::u16string::npos) << narrow;
    // Inside LISTING tags and entities print as they stand; after it they work again.
    EXPECT_NE(all.find(u"a &amp; <B>b</B>"), std::u16string::npos);
    EXPECT_EQ(all.find(u"BOGUS"), std::u16string::npos);
    EXPECT_NE(all.find(u"<I>x</I>y"), std::u16string::npos);
    EXPECT_TRUE(Logged("Unknown tag: <BOGUS>"));
    EXPECT_DOUBLE_EQ(PrintJob.FontSize, 12.0);
    ASSERT_EQ(page.Rects.size(), 2u);
    // 2 inches of 120 dots at 300 dpi, centred; 12 dots thick.
    EXPECT_EQ(page.Rects[0].Rect.Width, 601);
    EXPECT_EQ(page.Rects[0].Rect.Height, 31);
    EXPECT_EQ(page.Rects[0].Fill, 0x0000FFu);
    EXPECT_EQ(page.Rects[0].Frame, 0);
    EXPECT_EQ(page.Rects[1].Frame, 8);  // 3 dots to pixels
    EXPECT_EQ(page.Rects[1].Rect.Height, 2);
}

TEST_F(MarkupTest, AFontTurnOfAnySizeKeepsItsAngle) {
    const struct {
        const char* Value;
        int32_t Escapement;  // tenths of a degree
    } cases[] = {{"90", 900}, {"999999999", 2790}, {"-2147483648", -1280}, {"720", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        TearDown();
        SetUp();
        PrintDocument(std::string("<HTML><BODY><PRE><FONT ROTATION=") + c.Value + ">turned\r\n");
        ASSERT_FALSE(Recorder.Pages.empty());
        EXPECT_EQ(AllText(), u"turned");
        EXPECT_EQ(Recorder.LastFont.Escapement, c.Escapement);
    }
}

TEST_F(MarkupTest, UnknownEntitiesAreTracedAndFontFacesKeepTheirFallBacks) {
    PrintDocument("<HTML><BODY><PRE>\r\nAT&T &nosuch; &amp;\r\n");
    EXPECT_TRUE(Logged("Unknown character entity: &nosuch"));
    EXPECT_FALSE(Logged("Unknown character entity: &amp"));

    auto faces = [] {
        std::vector<std::string> names;
        for (const console::FontItem& item : PrintJob.PrinterFontList.Items) names.push_back(item.Name);
        return names;
    };
    Tag("<FONT FACE=\"Lucida Console,Arial Unicode MS, Symbol\">");
    EXPECT_EQ(PrintJob.FontFace, "Lucida Console");
    EXPECT_EQ(faces(), (std::vector<std::string>{"Arial Unicode MS", "Symbol"}));
    Tag("<FONT FACE=Arial>");
    EXPECT_EQ(PrintJob.FontFace, "Arial");
    EXPECT_TRUE(faces().empty());
}

TEST_F(MarkupTest, PicturesTakeThePrintersColoursAndOverlaysTheirWholeName) {
    const std::string dir = MakeTempDir();
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    Shell("convert -size 8x8 xc:red red.jpg");
    Shell("convert -size 8x8 xc:red BMP3:form.bmp");
    // A printer of two colours gets grey pictures; any other full colour.
    for (int32_t colours : {2, -1, 256}) {
        SCOPED_TRACE(colours);
        ResetRecordingDevice();
        ResetMarkupState();
        Recorder.Caps.Colours = colours;
        PrintDocument("<HTML><BODY><PRE>\r\n<IMG SRC=red.jpg>\r\n");
        ASSERT_FALSE(Recorder.Pages.empty());
        ASSERT_EQ(Recorder.Pages[0].PictureBlocks.size(), 1u);
        PackedDib drawn;
        drawn.Bytes = Recorder.Pages[0].PictureBlocks[0];
        const Rgb pixel = DibPixel(drawn, 4, 4);
        if (colours == 2) {
            EXPECT_EQ(drawn.Header().BitCount, 8);
            EXPECT_EQ(pixel.Red, pixel.Green);
            EXPECT_EQ(pixel.Red, pixel.Blue);
        } else {
            EXPECT_EQ(drawn.Header().BitCount, 24);
            EXPECT_GT(pixel.Red, 240);
            EXPECT_LT(pixel.Green, 16);
        }
    }
    // An overlay named relative to today's folder is found there later.
    ResetMarkupState();
    Tag("<PAGESIZE OVERLAY=form.bmp>");
    LoadOverlay(Markups.SourceName);
    EXPECT_TRUE(Logged("Overlay file loaded: " + dir + "/form.bmp"));
    Tag("<PAGESIZE OVERLAY=macros.pcl>");
    LoadOverlay(Markups.SourceName);
    EXPECT_EQ(Markups.PclOverlayName, dir + "/macros.pcl");
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(dir);
}

TEST_F(MarkupTest, TheHeadSetsUpThePage) {
    PrintDocument(
        "<!DOCTYPE x><HTML><PAGESIZE LENGTH=40 ORIENTATION=landscape DOTSPERINCH=120 WIDTH=90>\r\n"
        "<BODY LEFTMARGIN=1in TOPMARGIN=0.5in><PRE>\r\n"
        "first line\r\n");
    EXPECT_EQ(LastAnalysis.PageSize, 40);
    EXPECT_EQ(LastAnalysis.LongestLine, 90);
    EXPECT_TRUE(LastAnalysis.Landscape);
    // From the paper's edge: the printable area starts 75 dots in.
    EXPECT_EQ(LastAnalysis.LeftMargin, 225);
    EXPECT_EQ(LastAnalysis.TopMargin, 75);
    // The text proper starts behind the head.
    ASSERT_FALSE(Recorder.Pages.empty());
    ASSERT_FALSE(Recorder.Pages[0].Texts.empty());
    EXPECT_EQ(Recorder.Pages[0].Texts[0].Text, u"first line");
}

// The head's duplex, paper source and paper size reach the printer's set-up, and are logged.
TEST_F(MarkupTest, TheHeadsDuplexBinAndPaperSizeReachThePrinter) {
    PrintDocument("<HTML><PAGESIZE DUPLEX=LEFT BIN=4 X=8in Y=5in><PRE>\r\nline\r\n");
    const std::vector<uint8_t>& dm = Recorder.DevMode;
    EXPECT_EQ(devmode::Get16(dm, devmode::Duplex), 2);
    EXPECT_EQ(devmode::Get16(dm, devmode::DefaultSource), 4);
    EXPECT_EQ(devmode::Get16(dm, devmode::PaperSize), 256);
    EXPECT_EQ(devmode::Get16(dm, devmode::PaperWidth), 2032);
    EXPECT_EQ(devmode::Get16(dm, devmode::PaperLength), 1270);
    EXPECT_TRUE(Logged("Duplex set to long edge"));
    EXPECT_TRUE(Logged("Paper bin code = 4; paper size code = 256"));
    EXPECT_TRUE(Logged("   top offset = 75 dots"));
    EXPECT_TRUE(Logged("Character width = "));
}

// A mini-page follows the head: its BIN, its LINESPACING and TOPMARGIN; a paper or an orientation
// of the head keeps the paper as it is.
TEST_F(MarkupTest, AMiniPageFollowsTheHead) {
    std::string lines;
    for (int i = 0; i < 12; ++i) lines += "line " + std::to_string(i) + "\r\n";
    const struct {
        std::string Head;
        uint16_t Source;
        int Length;  // tenths of a millimetre; 0: no mini-page
    } cases[] = {
        {"<PAGESIZE BIN=8>", 7, 508},
        {"<PAGESIZE BIN=1>", 8, 0},
        {"<PAGESIZE>", 7, 0},
        {"<PAGESIZE LINESPACING=0.25in>", 8, 762},
        {"<PAGESIZE><BODY TOPMARGIN=1in>", 8, 762},
        {"<PAGESIZE PAPER=A4>", 8, 0},
        {"<PAGESIZE ORIENTATION=portrait>", 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Head);
        ResetRecordingDevice();
        ResetPrintEngine();
        InstallMarkupScanner();
        ResetMarkupState();
        Settings.MiniPages = 1;
        std::vector<uint8_t> dm = FakeDevMode();
        devmode::Set16(dm, devmode::DefaultSource, c.Source);
        Recorder.Default.DevMode = dm;
        PrintDocument("<HTML>" + c.Head + "<PRE>\r\n" + lines);
        EXPECT_EQ(LastAnalysis.MiniPage, c.Length != 0);
        if (c.Length != 0)
            EXPECT_EQ(devmode::Get16(Recorder.DevMode, devmode::PaperLength), c.Length);
    }
}

// In a markup document the longest line is counted in what prints: tags take no column, an
// entity takes its character's.
TEST_F(MarkupTest, TagsAndEntitiesCountAsWhatTheyPrint) {
    PrintDocument("<HTML><PRE>\r\n<B>bold</B> &eacute;t&eacute; &#x4E00;&#x301;\r\nshort\r\n");
    EXPECT_EQ(LastAnalysis.LongestLine, 11);
}

// A numeric reference past the BMP prints its character as a surrogate pair; half a pair and a
// code past U+10FFFF print as the host wrote them.
TEST_F(MarkupTest, ReferencesPastTheBmpPrintTheirCharacter) {
    PrintDocument("<HTML><PRE>\r\nA&#x1F600;B&#128512;C &#x110000; &#xD83D; D\r\n</PRE>\r\n");
    std::u16string printed = AllText();
    for (const RecordedPage& page : Recorder.Pages)
        for (const auto& g : page.Glyphs) printed += g.Chars;
    size_t pairs = 0;
    for (size_t at = printed.find(u"\xD83D\xDE00"); at != std::u16string::npos;
         at = printed.find(u"\xD83D\xDE00", at + 2))
        ++pairs;
    EXPECT_EQ(pairs, 2u);
    EXPECT_EQ(printed.find(u"1F600"), std::u16string::npos);
    EXPECT_EQ(printed.find(u"128512"), std::u16string::npos);
    EXPECT_NE(printed.find(u"&#x110000;"), std::u16string::npos);
    EXPECT_NE(printed.find(u"&#xD83D;"), std::u16string::npos);
}

TEST_F(MarkupTest, PicturesBarcodesAndTheirFailures) {
    const std::string dir = MakeTempDir();
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    Shell("convert -size 60x30 xc:red BMP3:pic.bmp");
    Shell("convert -size 10x10 xc:blue png:pic.png");
    // A placeable metafile of 2 by 1 inches (1440 units an inch) with an empty record list.
    std::vector<uint8_t> wmf = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0x40, 0x0B, 0xA0, 0x05,
                                0xA0, 0x05, 0, 0, 0, 0, 0, 0};
    const uint8_t records[] = {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    wmf.insert(wmf.end(), std::begin(records), std::end(records));
    WriteFile("pic.wmf", wmf);
    PrintDocument(
        "<HTML><BODY><PRE>\r\n"
        "\r\n\r\n<IMG SRC=pic.bmp>x<IMG SRC=pic.bmp HEIGHT=50%><IMG SRC=pic.png>\r\n"
        "\r\n\r\n\r\n\r\n\r\n\r\n<IMG SRC=pic.wmf WIDTH=60>\r\n"
        "<BARCODE STYLE=EAN13 SRC=400638133393 POINTSIZE=36>\r\n"
        "<BARCODE STYLE=UPCA SRC=1234567890123>\r\n"
        "</PRE>\r\n");
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(dir);
    ASSERT_FALSE(Recorder.Pages.empty());
    const RecordedPage& page = Recorder.Pages[0];
    ASSERT_EQ(page.PictureRects.size(), 3u);
    // The metafile's natural 240 by 120 picture dots, given 60 wide: a quarter.
    EXPECT_EQ(page.PictureRects[2].Width, 150);
    EXPECT_EQ(page.PictureRects[2].Height, 75);
    // 120 picture dots per inch onto 300 dpi; half the height keeps the shape.
    EXPECT_EQ(page.PictureRects[0].Width, 150);
    EXPECT_EQ(page.PictureRects[0].Height, 75);
    EXPECT_EQ(page.PictureRects[1].Width, 76);
    EXPECT_EQ(page.PictureRects[1].Height, 38);
    const std::u16string all = AllText();
    // A PNG is no markup picture: a framed half-inch box with its name.
    EXPECT_NE(all.find(u"pic.png"), std::u16string::npos);
    size_t frames = 0, bars = 0;
    for (const auto& r : page.Rects) (r.Frame > 0 ? frames : bars) += 1;
    EXPECT_EQ(frames, 1u);
    EXPECT_GT(bars, 20u);
    EXPECT_NE(all.find(u"Illegal barcode"), std::u16string::npos);
    EXPECT_TRUE(Logged("Illegal barcode"));
}

TEST_F(MarkupTest, OverlaysGoOnEveryPage) {
    const std::string dir = MakeTempDir();
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    Shell("convert -size 17x22 xc:red BMP3:form.bmp");
    // A placeable metafile of 2 by 1 inches with an empty record list.
    std::vector<uint8_t> wmf = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0x40, 0x0B, 0xA0, 0x05,
                                0xA0, 0x05, 0, 0, 0, 0, 0, 0};
    const uint8_t records[] = {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    wmf.insert(wmf.end(), std::begin(records), std::end(records));
    WriteFile("form.wmf", wmf);
    WriteFile("upper.WMF", wmf);
    // Metafiles cover the whole paper; a picture keeps to the printable area
    // on a printer that cannot print to the edges.
    const struct {
        const char* Name;
        size_t PerPage;  // pictures drawn on each page
        int32_t X;
    } cases[] = {{"form.wmf", 1, -75}, {"upper.WMF", 1, -75}, {"form.bmp", 1, 0}, {"missing.wmf", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetRecordingDevice();
        ResetMarkupState();
        PrintDocument(std::string("<HTML><PAGESIZE OVERLAY=") + c.Name +
                      "><BODY><PRE>\r\nfirst page\r\n\fsecond page\r\n</PRE>\r\n");
        ASSERT_EQ(Recorder.Pages.size(), 2u);
        for (const RecordedPage& page : Recorder.Pages) {
            ASSERT_EQ(page.PictureRects.size(), c.PerPage);
            if (c.PerPage > 0) {
                EXPECT_EQ(page.PictureRects[0].X, c.X);
            }
        }
    }
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(dir);
}

TEST_F(MarkupTest, BarcodeArgumentsKeepTheirMeaning) {
    Tag("<BARCODE STYLE=CODE128B SRC=abc ROTATION=-90 BARWIDTH=0.02in CAPTION=off "
        "ADDCHECKCHAR='OFF' BEARERBARS=on SUPPLEMENT=12>");
    EXPECT_EQ(Markups.BarStyle, 9);
    EXPECT_TRUE(Markups.BarCode128B);
    EXPECT_EQ(Markups.BarRotation, -90);
    EXPECT_FLOAT_EQ(Markups.BarWidth, 0.02f);
    EXPECT_FALSE(Markups.BarCaption);
    EXPECT_FALSE(Markups.BarAddCheckChar);
    EXPECT_TRUE(Markups.BarBearerBars);
    EXPECT_EQ(Markups.BarSupplement, "12");
    Tag("<FONT FACE=\"Arial, Courier New\">");
    EXPECT_EQ(PrintJob.FontFace, "Arial");
    Tag("<BARCODE STYLE=nosuch>");
    EXPECT_EQ(Markups.BarStyle, 9);
    Tag("<BARCODE STYLE=postnet>");
    EXPECT_EQ(Markups.BarStyle, 10);
}

// A line never starts inside what the lines above it drew, nor above the
// page's first line: a bigger font at a line's start, a barcode with its
// caption (drawn by the fake at its full cell height) and a POSTNET code.
TEST_F(MarkupTest, BigFontsAndBarcodesKeepClearOfTheLinesAround) {
    const struct {
        const char* Name;
        const char* Body;     // the text before the line "next"
        const char* Caption;  // the barcode's caption, every character of it, under its bars
    } cases[] = {
        {"big font on the first line", "<FONT POINTSIZE=24>BIG</FONT>\r\n", nullptr},
        {"big font mid-page", "small\r\n<FONT POINTSIZE=24>", nullptr},
        {"big font mid-line on the first line", "small <FONT POINTSIZE=24>BIG\r\n", nullptr},
        {"ean-13 of 48 points",
         "<FONT POINTSIZE=24><BARCODE STYLE=EAN13 SRC=400638133393 POINTSIZE=48>\r\n",
         "4006381333931"},
        {"ean-13 after text", "a <BARCODE STYLE=EAN13 SRC=400638133393 POINTSIZE=48>\r\n",
         "4006381333931"},
        {"ean-13 in a 72-point job",
         "<FONT POINTSIZE=72><BARCODE STYLE=EAN13 SRC=400638133393 POINTSIZE=48>\r\n",
         "4006381333931"},
        {"narrow ean-8 with a big caption face size",
         "<FONT POINTSIZE=48><BARCODE STYLE=EAN8 SRC=9638507 BARWIDTH=0.001in POINTSIZE=48>\r\n",
         "96385074"},
        // Its number system digit stands left of the bars, which start the line.
        {"upc-a", "<BARCODE STYLE=UPCA SRC=03600029145 POINTSIZE=48>\r\n", "3600029145"},
        {"code 39 without caption", "<BARCODE STYLE=CODE39 SRC=AB12 POINTSIZE=30 CAPTION=OFF>\r\n",
         nullptr},
        {"postnet", "<BARCODE STYLE=POSTNET SRC=12345>\r\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetRecordingDevice();
        ResetMarkupState();
        PrintDocument(std::string("<HTML><BODY><PRE>\r\n") + c.Body + "next\r\nlast\r\n</PRE>\r\n");
        ASSERT_EQ(Recorder.Pages.size(), 1u);
        const RecordedPage& page = Recorder.Pages[0];
        int32_t bottom = 0;  // lowest dot drawn before "next"
        for (const auto& r : page.Rects) {
            EXPECT_GE(r.Rect.Y, LastAnalysis.TopMargin);
            bottom = std::max(bottom, r.Rect.Y + r.Rect.Height);
        }
        const DrawnText* next = nullptr;
        const DrawnText* last = nullptr;
        for (const DrawnText& t : page.Texts) {
            EXPECT_GE(t.Y, LastAnalysis.TopMargin) << std::string(t.Text.begin(), t.Text.end());
            EXPECT_GE(t.X, 0) << std::string(t.Text.begin(), t.Text.end());
            if (t.Text == u"next")
                next = &t;
            else if (t.Text == u"last")
                last = &t;
            else if (next == nullptr)
                bottom = std::max(bottom, t.Y + t.FontHeight);
        }
        ASSERT_NE(next, nullptr);
        ASSERT_NE(last, nullptr);
        EXPECT_GE(next->Y, bottom);
        // Lines after it keep their ordinary spacing.
        EXPECT_NEAR(last->Y - next->Y, next->FontHeight, 1);
        if (c.Caption == nullptr) continue;
        // The caption is whole, on the printable area, and starts no further left than the bars.
        int32_t barsLeft = INT32_MAX;
        for (const auto& r : page.Rects) barsLeft = std::min(barsLeft, r.Rect.X);
        const DrawnText* caption = nullptr;
        for (const DrawnText& t : page.Texts)
            if (t.Text == std::u16string(c.Caption, c.Caption + std::strlen(c.Caption))) caption = &t;
        ASSERT_NE(caption, nullptr);
        const int32_t width = static_cast<int32_t>(caption->Text.size()) * (caption->FontHeight * 3 / 5);
        EXPECT_GE(caption->X, 0);
        EXPECT_GE(caption->X, barsLeft);
        EXPECT_LE(caption->X + width, RecordedCaps().HorzRes);
    }
}

// Text that grows in the middle of a line keeps the line's baseline.
TEST_F(MarkupTest, AFontChangeInsideALineKeepsItsBaseline) {
    PrintDocument(
        "<HTML><BODY><PRE>\r\nfirst\r\nsmall <FONT POINTSIZE=24>BIG</FONT>\r\n</PRE>\r\n");
    ASSERT_EQ(Recorder.Pages.size(), 1u);
    const DrawnText* small = nullptr;
    const DrawnText* big = nullptr;
    for (const DrawnText& t : Recorder.Pages[0].Texts) {
        if (t.Text.find(u"small") != std::u16string::npos) small = &t;
        if (t.Text == u"BIG") big = &t;
    }
    ASSERT_NE(small, nullptr);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->Y + big->FontHeight * 4 / 5, small->Y + small->FontHeight * 4 / 5);
}

// PCL overlays: what reaches the printer through the passthrough escape.
class PclTest : public MarkupTest {
  protected:
    void SetUp() override {
        MarkupTest::SetUp();
        Settings.PrintWizard = 0;
        ASSERT_TRUE(OpenPrintJob());
        ASSERT_TRUE(EnsurePrintPage());
        Recorder.Passthrough.clear();
        path_ = MakeTempDir() + "/form.pcl";
    }
    void TearDown() override {
        std::filesystem::remove_all(std::filesystem::path(path_).parent_path());
        MarkupTest::TearDown();
    }
    std::string Load(const std::string& file) {
        WriteFile(path_, std::vector<uint8_t>(file.begin(), file.end()));
        EXPECT_TRUE(LoadPclMacroFile(path_));
        return Recorder.Passthrough;
    }
    std::string path_;
};

TEST_F(PclTest, PagesBecomeMacrosAndStateCarriesOver) {
    const std::string got = Load("\x1b%-12345X@PJL ENTER\r\n\x1b" "E\x1b&l1o2A\x1b(16001XPage1\f"
                                 "\x1b&l5E\x1b*t300RPage2\fPage3\f");
    const std::string want =
        "\x1b&f4001Y\x1b&f0X"
        "\x1b(1XPage1"
        "\x1b&f1X\x1b&f4001y9X\x1b&f4002Y\x1b&f0X\x1b(1X"
        "\x1b&l5E\x1b*t300RPage2"
        "\x1b&f1X\x1b&f4002y9X\x1b&f4003Y\x1b&f0X\x1b(1X\x1b&l5E\x1b*t300R"
        "Page3"
        "\x1b&f1X\x1b&f4003y9X\x1b&f4004Y\x1b&f0X\x1b(1X\x1b&l5E\x1b*t300R"
        "\x1b&f1X\x1b&f4004y9X";
    EXPECT_EQ(got, want);
    EXPECT_EQ(PrintJob.PclMacroPageCount, 3);
    EXPECT_TRUE(Logged("PCL macro contains 3 pages"));
}

TEST_F(PclTest, BinaryBlocksPassUnexaminedAcrossBlocks) {
    std::string raster(20, '\x1b');
    raster[5] = '\f';
    const std::string prefix(2040, 'x');
    const std::string got = Load(prefix + "\x1b*b20W" + raster + "end");
    EXPECT_EQ(got, "\x1b&f4001Y\x1b&f0X" + prefix + "\x1b*b20W" + raster + "end\x1b&f1X\x1b&f4001y9X");
    EXPECT_EQ(PrintJob.PclMacroPageCount, 1);
}

TEST_F(PclTest, BlockScannerBoundsItsInput) {
    const struct {
        std::string In, Out;
    } cases[] = {
        // A negative count passes no bytes unexamined.
        {"\x1b*b-5Wab", "\x1b*b-5Wab"},
        // An escape sequence that never ends is dropped, not grown.
        {"\x1b" + std::string(300, '1') + "Atext", "text"},
        {"\x1b*c16005D\x1b*c5F", "\x1b*c5D\x1b*c5F"},
        {"\x1b&l1H\x1b&l2X\x1b&l3Z\x1b&l4F", "\x1b&l4F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Out);
        Recorder.Passthrough.clear();
        PclScan scan;
        size_t position = 0;
        ASSERT_TRUE(PassPclBlock(c.In, position, scan));
        EXPECT_EQ(position, c.In.size());
        EXPECT_EQ(Recorder.Passthrough, c.Out);
        EXPECT_EQ(scan.BinaryLeft, 0);
    }
}

TEST_F(PclTest, AFailedPassthroughEndsTheLoad) {
    // The device's page is started and its escape answers -1.
    ASSERT_TRUE(StartDevicePage());
    Recorder.PageOpen = false;
    WriteFile(path_, {'a'});
    EXPECT_FALSE(LoadPclMacroFile(path_));
    EXPECT_FALSE(LoadPclMacroFile(path_ + ".missing"));
}

TEST_F(MarkupTest, GraphicsFilesFillThePageAndRestoreThePrintLevel) {
    const std::string dir = MakeTempDir();
    Shell("convert -size 1000x500 xc:red BMP3:" + dir + "/wide.bmp");
    Shell("convert -size 500x1000 xc:red BMP3:" + dir + "/tall.bmp");
    Settings.PrintLevel = 2;
    PrintGraphicsFile(dir + "/wide.bmp");
    EXPECT_EQ(Settings.PrintLevel, 2);
    // The turn comes before the page starts: one sheet, the picture on it.
    ASSERT_EQ(Recorder.Pages.size(), 1u);
    ASSERT_EQ(Recorder.Pages.back().PictureRects.size(), 1u);
    // Landscape letter: the printable width was the paper's long side; after the picture's
    // sheet the printer is turned back.
    const DeviceCaps caps = RecordedCaps();
    EXPECT_LT(caps.HorzRes, caps.VertRes);
    EXPECT_EQ(Recorder.Pages.back().PictureRects[0].Width, caps.VertRes);
    EXPECT_TRUE(Logged("Switched to landscape mode"));
    // A second picture has a sheet of its own, the first kept on its own.
    PrintGraphicsFile(dir + "/tall.bmp");
    ClosePrintJob(false, false);
    ASSERT_EQ(Recorder.Pages.size(), 2u);
    for (const auto& page : Recorder.Pages) EXPECT_EQ(page.PictureRects.size(), 1u);
    EXPECT_EQ(std::count(Recorder.Events.begin(), Recorder.Events.end(), "EndPage"), 2);
    ResetRecordingDevice();
    ResetPrintEngine();
    PrintGraphicsFile(dir + "/tall.bmp");
    ASSERT_FALSE(Recorder.Pages.empty());
    const PixelRect tall = Recorder.Pages.back().PictureRects.at(0);
    EXPECT_EQ(tall.Height, RecordedCaps().VertRes);
    EXPECT_EQ(tall.Width, (tall.Height + 1) / 2);
    ClosePrintJob(false, false);
    // Failures leave the setting too, and say why only in the trace.
    Recorder.FailCreateDC = true;
    PrintGraphicsFile(dir + "/tall.bmp");
    EXPECT_EQ(Settings.PrintLevel, 2);
    EXPECT_TRUE(Logged("Can't open printer"));
    PrintGraphicsFile(dir + "/none.bmp");
    EXPECT_TRUE(Logged("Can't read graphics file: " + dir + "/none.bmp"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace printing::test
