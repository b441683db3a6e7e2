/*
 * Checks the JPEG reader against djpeg on files that convert makes once per suite from a 41 × 29
 * PIL gradient: colour, grey, progressive, a 3 × 5 crop and CMYK, plus a truncated copy, an empty
 * file and plain text. SetUp routes every line the library reports through
 * PictureMessages.ShowLine into shownLines, and TearDown restores the default handler, so each
 * test sees only its own messages.
 */
#include "printing/pictures/jpeg_reader.h"

#include <gtest/gtest.h>

#include "picture_fixtures.h"
#include "printing/pictures/picture_loading.h"

namespace {

using namespace picture_fixtures;

// Global so that the capture-free lambda installed in SetUp can reach it.
std::vector<std::string> shownLines;

class JpegFiles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = MakeTempDir();
        Shell("/usr/bin/python3 -c \"from PIL import Image\n"
              "im=Image.new('RGB',(41,29))\n"
              "[im.putpixel((x,y),((x*6)%256,(y*9)%256,((x+y)*4)%256)) for y in range(29) for x "
              "in range(41)]\n"
              "im.save('" + dir + "/src.png')\"");
        const std::string src = dir + "/src.png ";
        Shell("convert " + src + "-quality 90 " + dir + "/colour.jpg");
        Shell("convert " + src + "-colorspace Gray " + dir + "/grey.jpg");
        Shell("convert " + src + "-interlace Plane " + dir + "/progressive.jpg");
        Shell("convert " + src + "-crop 3x5+0+0 " + dir + "/narrow.jpg");
        Shell("convert " + src + "-colorspace CMYK " + dir + "/cmyk.jpg");
        std::vector<uint8_t> whole = ReadFile(dir + "/colour.jpg");
        // Keeping the first two thirds cuts the data short; the reader still returns a picture and
        // reports a premature end.
        whole.resize(whole.size() * 2 / 3);
        WriteFile(dir + "/cut.jpg", whole);
        WriteFile(dir + "/empty.jpg", {});
        WriteFile(dir + "/text.jpg", {'h', 'e', 'l', 'l', 'o'});
    }
    static void TearDownTestSuite() { Shell("rm -rf " + dir); }
    void SetUp() override {
        shownLines.clear();
        printing::PictureMessages.ShowLine = [](std::string_view text) {
            shownLines.emplace_back(text);
        };
    }
    void TearDown() override { printing::ResetPictureMessages(); }
    // Shared by every test in the suite and defined after the class.
    static std::string dir;
};
std::string JpegFiles::dir;

TEST_F(JpegFiles, DecodesAsTheLibrarysOwnToolDoes) {
    struct Case {
        const char* file;
        uint8_t mode;
        const char* djpeg;
        uint16_t bits;
    };
    // Palette mode on the CMYK file still yields 24 bits, and the grey file gives 8 bits even in
    // full-colour mode.
    const Case cases[] = {
        {"colour.jpg", printing::kColourFull, "", 24},
        {"colour.jpg", printing::kColourGrey, "-grayscale", 8},
        {"colour.jpg", printing::kColourPalette, "-colors 256", 8},
        {"grey.jpg", printing::kColourFull, "", 8},
        {"progressive.jpg", printing::kColourFull, "", 24},
        {"narrow.jpg", printing::kColourFull, "", 24},
        {"cmyk.jpg", printing::kColourFull, "", 24},
        {"cmyk.jpg", printing::kColourPalette, "", 24},
        {"cut.jpg", printing::kColourFull, "", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(c.mode));
        const std::string path = dir + "/" + c.file;
        auto dib = printing::LoadPicture(path, c.mode);
        ASSERT_TRUE(dib);
        EXPECT_EQ(dib->Header().BitCount, c.bits);
        // djpeg's warnings are discarded, its PNM output is the reference, and ASSERT_GT stops the
        // case if djpeg produced nothing.
        const Pnm want = ParsePnm(Shell("djpeg " + std::string(c.djpeg) + " -pnm " + path + " 2>/dev/null"));
        ASSERT_GT(want.width, 0);
        EXPECT_EQ(dib->Header().Width, want.width);
        EXPECT_EQ(dib->Header().Height, want.height);
        EXPECT_EQ(DibRgb(*dib), want.rgb);
    }
}

TEST_F(JpegFiles, RowsArePaddedWithZeros) {
    auto dib = printing::LoadPicture(dir + "/narrow.jpg", printing::kColourFull);
    ASSERT_TRUE(dib);
    // Three 24-bit pixels take 9 bytes, padded to 12, over 5 rows: 60.
    EXPECT_EQ(dib->Header().SizeImage, 12u * 5);
    for (int row = 0; row < 5; ++row)
        for (int i = 9; i < 12; ++i) EXPECT_EQ(dib->Pixels()[row * 12 + i], 0);
    // The grey ramp of a grey picture.
    auto grey = printing::LoadPicture(dir + "/grey.jpg", printing::kColourFull);
    ASSERT_TRUE(grey);
    EXPECT_EQ(printing::DibPixel(*grey, 0, 0).Red, printing::DibPixel(*grey, 0, 0).Blue);
    // After a 40-byte header, palette entry 77 begins at 40 + 4 × 77, and in a grey ramp its first
    // byte is 77.
    EXPECT_EQ(grey->Bytes[40 + 4 * 77], 77);
}

TEST_F(JpegFiles, ReportsTheLibrarysMessages) {
    EXPECT_FALSE(printing::LoadPicture(dir + "/empty.jpg", 0));
    EXPECT_EQ(shownLines, std::vector<std::string>{"Empty input file"});
    shownLines.clear();
    // A truncated file still loads, with exactly one warning.
    EXPECT_TRUE(printing::LoadPicture(dir + "/cut.jpg", 0));
    EXPECT_EQ(shownLines, std::vector<std::string>{"Premature end of JPEG file"});
    shownLines.clear();
    EXPECT_FALSE(printing::LoadPicture(dir + "/text.jpg", 0));
    ASSERT_EQ(shownLines.size(), 1u);
    // Only part of the line is matched, since it may carry more text.
    EXPECT_NE(shownLines[0].find("Not a JPEG file"), std::string::npos);
}

}  // namespace
