/*
 * Tests barcode validation, encoding and drawing onto a BarcodeImage. The rotation test writes
 * every image to a temporary directory and decodes them all in one zbarimg run, matching results
 * back to cases by order. Error tests check both the code and the text of the raised errors. One
 * test points the resource locator at a message table built in memory and restores the default
 * afterwards.
 */
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <vector>

#include "barcode_image.h"
#include "console/utility/utility_errors.h"
#include "picture_fixtures.h"
#include "printing/barcodes/barcode_errors.h"
#include "printing/barcodes/barcode_printing.h"
#include "printing/barcodes/linear_barcode.h"
#include "printing/barcodes/postnet_barcode.h"

namespace {

using namespace printing;
using picture_fixtures::Shell;

struct DecodeCase {
    uint8_t type;
    std::string code;
    std::string supplement;
    // The strings are "TYPE:data", as zbarimg reports each symbol.
    std::set<std::string> decoded;
    bool addCheck = true;
    bool bearers = false;
    uint8_t subset = 0;
};

TEST(Barcodes, DecodeInEveryRotation) {
    // Where a check character is added, it appears in the decoded data: the 12 EAN-13 digits
    // decode with their check digit 7. Interleaved 2 of 5 "1234" decodes as "012348", its check
    // digit 8 behind a leading 0.
    const DecodeCase cases[] = {
        {bcEAN_13, "590123412345", "", {"EAN-13:5901234123457"}},
        {bcEAN_13, "5901234123457", "12", {"EAN-13:5901234123457", "EAN-2:12"}},
        {bcEAN_8, "9638507", "", {"EAN-8:96385074"}},
        {bcUPC_A, "03600029145", "52495", {"UPC-A:036000291452", "EAN-5:52495"}},
        {bcUPC_E, "042100", "07", {"UPC-E:00421001", "EAN-2:07"}},
        {bcInterleaved2of5, "1234", "", {"I2/5:012348"}, true, true},
        {bcInterleaved2of5, "123456", "", {"I2/5:123456"}, false},
        {bcCodabar, "A1234b", "", {"Codabar:A1234B"}},
        {bcCode39, "hello-39 $/+%.", "", {"CODE-39:HELLO-39 $/+%."}},
        {bcCode93, "HELLO 93-$/+%.", "", {"CODE-93:HELLO 93-$/+%."}},
        {bcCode128, "HELLO [128]_", "", {"CODE-128:HELLO [128]_"}},
        {bcCode128, "Hello, {World}!", "", {"CODE-128:Hello, {World}!"}, true, false, 1},
        // A leading start byte chooses the set: C takes digit pairs, B overrides A.
        {bcCode128, "\x8A" "20261212", "", {"CODE-128:20261212"}},
        {bcCode128, "\x89" "set b", "", {"CODE-128:set b"}},
    };
    const std::string dir = picture_fixtures::MakeTempDir();
    std::string files;
    int n = 0;
    // Files are written rotation by rotation, so file i is case i % size in rotation i / size.
    for (const int64_t degrees : {0, 90, 180, -90}) {
        for (const DecodeCase& c : cases) {
            BarcodeImage image(1000, 1000);
            BarcodeRequest r;
            r.Code = c.code;
            r.SupplementalCode = c.supplement;
            r.Type = c.type;
            r.Code128Subset = c.subset;
            r.ResolutionX = r.ResolutionY = 150;
            // 500/150 at a resolution of 150 puts the code at dot 500, the middle of the 1000-dot
            // image, so every rotation can stay inside it.
            r.X = r.Y = 500.0 / 150;
            r.BarHeight = 1;
            r.RotationDegrees = degrees;
            r.FontName = "Arial";
            r.AddCheckChar = c.addCheck;
            r.BearerBars = c.bearers;
            int32_t width = 0;
            ASSERT_TRUE(PrintBarcode(image, r, width)) << c.code;
            EXPECT_GT(width, 0);
            EXPECT_FALSE(image.outside);
            EXPECT_EQ(image.font, "Arial");
            // The caption's size is fixed, whatever the request says.
            EXPECT_EQ(image.pointSize, kBarcodeCaptionPoints);
            const std::string file = dir + "/" + std::to_string(n++) + ".pgm";
            image.WritePgm(file);
            files += " " + file;
        }
    }
    // One run over every file; its XML names each file before the symbols found in it.
    const std::string out = Shell("zbarimg -q --xml -Supca.enable -Supce.enable -Sean2.enable "
                                  "-Sean5.enable -Si25.min-length=2 -Scodabar.enable "
                                  "-Scode93.enable" + files + " 2>/dev/null");
    Shell("rm -rf " + dir);
    std::vector<std::set<std::string>> found;
    // Each "<source " element opens a new set. Each symbol's type attribute and CDATA text join as
    // "TYPE:data". A symbol before any source is skipped.
    for (size_t at = 0; (at = out.find('<', at)) != std::string::npos; ++at) {
        if (out.compare(at, 8, "<source ") == 0) found.emplace_back();
        if (out.compare(at, 14, "<symbol type='") != 0 || found.empty()) continue;
        const size_t typeEnd = out.find('\'', at + 14);
        const size_t data = out.find("<![CDATA[", at) + 9;
        const size_t dataEnd = out.find("]]>", data);
        found.back().insert(out.substr(at + 14, typeEnd - at - 14) + ":" +
                            out.substr(data, dataEnd - data));
    }
    // One source element per file means the count must equal n.
    ASSERT_EQ(found.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const DecodeCase& c = cases[i % std::size(cases)];
        EXPECT_EQ(found[i], c.decoded) << c.code << " in rotation " << i / std::size(cases);
    }
}

// The barcodes' errors are the utility code's own, their texts read from
// the library's message table, so a language's table words them.
std::vector<uint8_t> translatedTable;
// Answers the English string library's name with translatedTable and passes any other name to the
// compiled resources.
std::span<const uint8_t> TranslatedLibrary(const std::string& name) {
    if (name == "TARVELON_STRINGS_ENGLISH") return translatedTable;
    return console::CompiledResource(name);
}

TEST(Barcodes, RaiseTheUtilityErrorsWithTheTablesTexts) {
    const std::u16string text = u"Ung\u00FCltiges Zeichen";
    // "STR0", then four 32-bit little-endian values: 1, error code 141, 20, and the text's length
    // in UTF-16 units. Then the text follows, two bytes per unit, low byte first.
    translatedTable = {'S', 'T', 'R', '0'};
    auto put = [](uint32_t v) {
        for (int i = 0; i < 4; ++i) translatedTable.push_back(uint8_t(v >> (8 * i)));
    };
    put(1);
    put(141);
    put(20);
    put(uint32_t(text.size()));
    for (char16_t c : text) translatedTable.insert(translatedTable.end(), {uint8_t(c), uint8_t(c >> 8)});
    console::SetResourceLocator(TranslatedLibrary);
    // Closing the tables after swapping the locator makes the next lookup load through it.
    console::CloseMessageTables();
    TStBarCode b;
    b.BarCodeType = bcCode39;
    b.Code = "AB*C";
    try {
        // "*" is refused in Code 39 data with 141. The expected text shows the UTF-16 table text
        // returned as one byte per character.
        b.IsValid(true);
        ADD_FAILURE() << "no error raised";
    } catch (const console::EStBarCodeError& e) {
        EXPECT_EQ(e.ErrorCode, 141);
        EXPECT_STREQ(e.what(), "Ung\xFCltiges Zeichen");
    }
    TStPNBarCode postnet;
    try {
        // The built table holds only 141, so 210 gets an empty text.
        postnet.SetPostalCode("1234");
        ADD_FAILURE() << "accepted";
    } catch (const console::EStException& e) {
        EXPECT_NE(dynamic_cast<const console::EStPNBarCodeError*>(&e), nullptr);
        EXPECT_EQ(e.ErrorCode, 210);
        EXPECT_STREQ(e.what(), "");  // the table has no text for it
    }
    // Restoring the locator and closing the tables again lets later tests read the compiled
    // English texts.
    console::SetResourceLocator(nullptr);
    console::CloseMessageTables();
}

TEST(Barcodes, RefuseInvalidInputWithTheirMessages) {
    struct Case {
        TStBarCodeType type;
        std::string code;
        std::string supplement;
        bool addCheck;
        int32_t error;
        const char* text;
    };
    const Case cases[] = {
        {bcUPC_A, "0360002914523", "", true, 140, "Invalid code length (must be 11 or 12)"},
        {bcUPC_A, "03600029145X", "", true, 141, "Invalid character"},
        {bcUPC_A, "036000291453", "", true, 142, "Invalid check character"},
        {bcUPC_E, "04210", "", true, 143, "Invalid code length (must be 6)"},
        {bcEAN_8, "963850", "", true, 144, "Invalid code length (must be 7 or 8)"},
        {bcEAN_8, "96385075", "", true, 142, "Invalid check character"},
        {bcEAN_13, "59012341234", "", true, 145, "Invalid code length (must be 12 or 13)"},
        {bcEAN_13, "590123412345", "123", true, 146, "Invalid supplemental code length (must be 2 or 5)"},
        {bcEAN_13, "590123412345", "1x", true, 141, "Invalid character"},
        {bcInterleaved2of5, "12a4", "", true, 141, "Invalid character"},
        {bcCodabar, "a12x4b", "", true, 141, "Invalid character"},
        // Codabar is read between its start and stop characters: without them, or with one
        // inside, no reader finds the code.
        {bcCodabar, "1234", "", true, 141, "Invalid character"},
        {bcCodabar, "a1234", "", true, 141, "Invalid character"},
        {bcCodabar, "1234D", "", true, 141, "Invalid character"},
        {bcCodabar, "a12c34b", "", true, 141, "Invalid character"},
        {bcCodabar, "ab", "", true, 141, "Invalid character"},
        {bcCode11, "123-45", "", false, 142, "Invalid check character"},
        {bcCode11, "12.3", "", true, 141, "Invalid character"},
        {bcCode39, "AB*C", "", true, 141, "Invalid character"},
        {bcCode93, "HELLO!", "", true, 141, "Invalid character"},
        {bcCode128, "abc", "", true, 141, "Invalid character"},
        {bcCode128, "", "", true, 141, "Invalid character"},
        {bcCode128, "\x8A" "123", "", true, 141, "Invalid character"},
    };
    // For Code 11, "123-45" with AddCheckChar false is read as already carrying its check
    // characters, so it fails with 142. For Code 128, "\x8A" "123" fails because set C takes digit
    // pairs and 3 digits leave one over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TStBarCode b;
        b.BarCodeType = c.type;
        b.Code = c.code;
        b.SupplementalCode = c.supplement;
        b.AddCheckChar = c.addCheck;
        // IsValid(false) reports by its result; IsValid(true) raises the error.
        EXPECT_FALSE(b.IsValid(false));
        try {
            b.IsValid(true);
            ADD_FAILURE() << "no error raised";
        } catch (const EStBarCodeError& e) {
            EXPECT_EQ(e.ErrorCode, c.error);
            EXPECT_STREQ(e.what(), c.text);
        }
    }
    // Nothing is drawn for a refused code; a bad POSTNET length is caught too.
    BarcodeImage image(100, 100);
    // Starting at 7 shows that each refused request sets width to 0.
    int32_t width = 7;
    BarcodeRequest r;
    r.ResolutionX = r.ResolutionY = 300;
    r.Code = "0360002914523";
    EXPECT_FALSE(PrintBarcode(image, r, width));
    r.Type = kBarcodePostnet;
    r.Code = "12-45";
    EXPECT_FALSE(PrintBarcode(image, r, width));
    r.Type = 11;
    EXPECT_FALSE(PrintBarcode(image, r, width));
    r.Type = bcCode128;
    r.Code = std::string(256, 'A');
    EXPECT_FALSE(PrintBarcode(image, r, width)) << "longer than a short string";
    EXPECT_EQ(image.rects, 0);
    EXPECT_EQ(width, 0);
}

TEST(Barcodes, Code11MatchesThePublishedExample) {
    TStBarCode b;
    b.BarCodeType = bcCode11;
    b.Code = "123-45";
    // Code 11 appends the two check characters "52".
    EXPECT_EQ(b.EncodedText(), "123-4552");
    b.Code = "123-4552";
    b.AddCheckChar = false;
    EXPECT_TRUE(b.IsValid(false));
    // Start character (narrow, narrow, wide, wide, narrow), a narrow gap, then
    // "1" (wide, narrow, narrow, narrow, wide).
    const std::vector<TStBarData> bars = b.BarData();
    const std::vector<int32_t> want = {1, 1, 2, 2, 1, 1, 2, 1, 1, 1, 2, 1};
    ASSERT_GE(bars.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(bars[i].Modules, want[i]) << i;
        // Bars and spaces alternate from a bar at index 0; Modules is 1 for narrow and 2 for wide.
        EXPECT_EQ(bars[i].IsBar(), i % 2 == 0) << i;
    }
}

TEST(Barcodes, SizesTextAndRotations) {
    TStBarCode b;
    b.BarWidth = 5;
    EXPECT_EQ(b.ModuleDots(300), 3);
    b.BarWidth = 12;
    EXPECT_EQ(b.ModuleDots(300), 4);
    EXPECT_EQ(b.ModuleDots(100), 1);

    b.Code = "03600029145";
    // With the type left at its default, the display text gains the check digit 2.
    EXPECT_EQ(b.DisplayText(), "036000291452");
    b.BarCodeType = bcEAN_8;
    b.Code = "9638507";
    EXPECT_EQ(b.DisplayText(), "96385074");
    b.BarCodeType = bcCode39;
    b.Code = "*ab*";
    // Code 39's text is upper-cased, and its '*' guards are dropped unless ShowGuardChars is set.
    EXPECT_EQ(b.DisplayText(), "AB");
    b.ShowGuardChars = true;
    EXPECT_EQ(b.DisplayText(), "*AB*");

    // 450 and -450 wrap to 90 and 270. 89 and INT64_MIN both give rot_0.
    const std::pair<int64_t, TStRotation> rotations[] = {
        {0, rot_0}, {90, rot_90}, {450, rot_90}, {-90, rot_270}, {-450, rot_270},
        {180, rot_180}, {89, rot_0}, {INT64_MIN, rot_0}};
    for (const auto& [degrees, rotation] : rotations)
        EXPECT_EQ(RotationFromDegrees(degrees), rotation) << degrees;

    // The text goes under the bars, turned with them.
    BarcodeImage image(1000, 1000);
    b.Rotation = rot_270;
    b.PaintToCanvas(image, 300, 300, 500, 500, 200);
    EXPECT_EQ(image.texts, std::vector<std::string>{"*AB*"});
    // The escapement is in tenths of a degree: rot_270 gives 2700.
    EXPECT_EQ(image.lastEscapement, 2700);
}

// The caption is centred under the bars when it fits; a wider one starts with
// the bars rather than before them. The image's font is 10 dots a character.
TEST(Barcodes, CaptionsStartNoFurtherLeftThanTheirBars) {
    // EAN-13 at 190 dots of bars centres 13 characters of 10 dots: (190-130)/2 = 30. At 95 dots
    // the 130-dot text is wider, so it starts at 0.
    const struct {
        TStBarCodeType Type;
        const char* Code;
        double BarWidth;
        int32_t Resolution;
        std::vector<std::string> Texts;
        std::vector<int32_t> X;  // from the barcode's left edge
    } cases[] = {
        {bcEAN_13, "400638133393", 12, 150, {"4006381333931"}, {30}},  // 190 dots of bars
        {bcEAN_13, "400638133393", 5, 100, {"4006381333931"}, {0}},    // 95 dots of bars
        {bcEAN_8, "9638507", 5, 100, {"96385074"}, {0}},                // 67 dots, 80 of text
        {bcCode39, "AB", 12, 300, {"AB"}, {(4 * 51 - 20) / 2}},
        // The number system digit stands left of the bars, the check digit right of them.
        {bcUPC_A, "03600029145", 5, 100, {"0", "2", "3600029145"}, {-11, 96, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        TStBarCode b;
        b.BarCodeType = c.Type;
        b.Code = c.Code;
        b.BarWidth = c.BarWidth;
        BarcodeImage image(1000, 1000);
        b.PaintToCanvas(image, c.Resolution, c.Resolution, 500, 100, 200);
        EXPECT_EQ(image.texts, c.Texts);
        std::vector<int32_t> x;
        // Positions are made relative to the x of 500 passed to PaintToCanvas.
        for (int32_t at : image.textX) x.push_back(at - 500);
        EXPECT_EQ(x, c.X);
    }
}

TEST(Postnet, DigitsCheckDigitAndSizes) {
    TStPNBarCode p;
    EXPECT_EQ(p.PostalCode(), "12345");
    // 1+2+3+4+5 = 15, and 5 more reaches the next multiple of 10.
    EXPECT_EQ(p.CheckDigit(), 5);
    // Frame bar, the USPS patterns of 1 to 5 and of the check digit 5, frame bar.
    EXPECT_EQ(p.BarPattern(), "1" "00011" "00101" "00110" "01001" "01010" "01010" "1");

    struct Case {
        const char* code;
        const char* stored;  // nullptr: refused
    };
    // A refused code leaves the default "12345" in place.
    const Case cases[] = {
        {"12-45", nullptr},           // four digits
        {"12345 67890", nullptr},     // eleven characters, ten digits
        {"1234", nullptr},
        {"12345-6789", nullptr},      // ten characters
        {"12345 6789 ", nullptr},
        {" 123456789 ", "123456789"},
        {"12345678901", "12345678901"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TStPNBarCode code;
        if (!c.stored) {
            try {
                code.SetPostalCode(c.code);
                ADD_FAILURE() << "accepted";
            } catch (const EStPNBarCodeError& e) {
                EXPECT_EQ(e.ErrorCode, 210);
                EXPECT_STREQ(e.what(), "Invalid length for POSTNET");
            }
            EXPECT_EQ(code.PostalCode(), "12345");
        } else {
            code.SetPostalCode(c.code);
            EXPECT_EQ(code.PostalCode(), c.stored);
            // Two frame bars plus 5 bars per digit, the check digit included. For 9 digits that is
            // 2 + 50 = 52.
            EXPECT_EQ(code.BarPattern().size(), 2 + 5 * (code.PostalCode().size() + 1));
        }
    }

    const PostnetMetrics m = PostnetMetricsFor(300, 300, 5);
    EXPECT_EQ(m.Bar, 6);
    EXPECT_EQ(m.Space, 9);
    EXPECT_EQ(m.FullHeight, 38);
    EXPECT_EQ(m.HalfHeight, 15);

    // Drawn: full bars reach the top, half bars only the lower part; all share the baseline.
    BarcodeImage image(600, 600);
    EXPECT_EQ(p.PaintToCanvas(image, 10, 10, 300, 300), m.TotalWidth - 10);
    // Checks the first full bar: top at y 10, bottom at 10+38-1 = 47.
    EXPECT_TRUE(image.Black(10, 10));
    EXPECT_TRUE(image.Black(10, 47));
    // The second bar starts 6+9 = 15 dots right. As a half bar it starts 15 dots above the bottom,
    // at y 33, so y 32 is white.
    EXPECT_FALSE(image.Black(10 + 15, 10 + 38 - 16));
    EXPECT_TRUE(image.Black(10 + 15, 10 + 38 - 15));
    // x 16 falls in the first space.
    EXPECT_FALSE(image.Black(10 + 6, 30));
    // Turned by 90 degrees the code stands in a box as tall as the code was wide.
    BarcodeImage turned(600, 600);
    p.Rotation = rot_90;
    EXPECT_EQ(p.PaintToCanvas(turned, 10, 10, 300, 300), m.TotalHeight - 2);
    EXPECT_FALSE(turned.outside);
    EXPECT_TRUE(turned.Black(10, 10 + m.TotalWidth - 11));
    EXPECT_FALSE(turned.Black(10 + 100, 10));
}

}  // namespace
