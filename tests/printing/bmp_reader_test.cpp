#include "printing/pictures/bmp_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "picture_fixtures.h"
#include "printing/pictures/picture_loading.h"

namespace {

using namespace picture_fixtures;
using printing::PackedDib;

class BmpFiles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = MakeTempDir();
        // An odd width pads every row; each pixel differs from its neighbours.
        Shell("/usr/bin/python3 -c \"from PIL import Image\n"
            "im=Image.new('RGB',(13,7))\n"
            "[im.putpixel((x,y),((x*19)%256,(y*37)%256,((x+y)*23)%256)) for y in range(7) for x "
            "in range(13)]\n"
            "im.save('" + dir + "/src.png')\"");
    }
    static void TearDownTestSuite() { Shell("rm -rf " + dir); }
    static std::string dir;
};
std::string BmpFiles::dir;

printing::PackedDibPtr FromBytes(const std::vector<uint8_t>& bytes) {
    printing::MemoryPictureSource source(bytes.data(), bytes.size());
    return printing::ReadBmpPicture(source);
}

TEST_F(BmpFiles, DecodesAsImageMagickDoes) {
    struct Case {
        const char* name;
        const char* options;
        uint16_t bits;
        uint32_t colours;
    };
    const Case cases[] = {
        {"f1.bmp", "-monochrome -compress None BMP3:", 1, 2},
        {"f4.bmp", "-colors 16 -compress None BMP3:", 4, 16},
        {"f8.bmp", "-colors 200 -compress None BMP3:", 8, 0},
        {"f24.bmp", "-type TrueColor BMP3:", 24, 0},
        {"core.bmp", "-colors 200 -compress None BMP2:", 8, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        Shell("convert " + dir + "/src.png " + c.options + path);
        auto dib = printing::LoadPicture(path, printing::kColourFull);
        ASSERT_TRUE(dib);
        const auto h = dib->Header();
        EXPECT_EQ(h.Size, 40u);
        EXPECT_EQ(h.Width, 13);
        EXPECT_EQ(h.Height, 7);
        EXPECT_EQ(h.BitCount, c.bits);
        if (c.colours) {
            EXPECT_EQ(h.ClrUsed, c.colours);
        }
        const std::string expected = Shell("convert " + path + " -depth 8 rgb:-");
        EXPECT_EQ(DibRgb(*dib), std::vector<uint8_t>(expected.begin(), expected.end()));
    }
}

TEST_F(BmpFiles, LoadsWithoutFileHeaderAndTopDown) {
    const std::string path = dir + "/g8.bmp";
    Shell("convert " + dir + "/src.png -colors 200 -compress None BMP3:" + path);
    const std::vector<uint8_t> file = ReadFile(path);
    auto reference = FromBytes(file);
    ASSERT_TRUE(reference);
    const std::vector<uint8_t> want = DibRgb(*reference);

    // The packed form: header, table and pixels without the 14-byte file header.
    auto packed = FromBytes(std::vector<uint8_t>(file.begin() + 14, file.end()));
    ASSERT_TRUE(packed);
    EXPECT_EQ(DibRgb(*packed), want);

    // Top-down: a negative height and the rows in reading order.
    std::vector<uint8_t> topDown = file;
    const uint32_t offset = file[10] | file[11] << 8;
    const int32_t rowBytes = 16;
    for (int r = 0; r < 7; ++r)
        std::memcpy(&topDown[offset + r * rowBytes], &file[offset + (6 - r) * rowBytes], rowBytes);
    const int32_t negative = -7;
    std::memcpy(&topDown[22], &negative, 4);
    auto flipped = FromBytes(topDown);
    ASSERT_TRUE(flipped);
    EXPECT_EQ(flipped->Header().Height, 7);
    EXPECT_EQ(DibRgb(*flipped), want);
}

// A packed 8-bit picture of 2 x 2 pixels (rows of 4 bytes) with two colours.
std::vector<uint8_t> SmallPacked() {
    std::vector<uint8_t> b(40 + 8 + 8, 0);
    printing::DibHeader h;
    h.Width = 2;
    h.Height = 2;
    h.BitCount = 8;
    h.ClrUsed = 2;
    printing::WriteDibHeader(h, b.data());
    b[40 + 2] = 255;  // colour 0 red
    b[44 + 1] = 255;  // colour 1 green
    b[48] = 1;        // bottom row: green, red
    b[52 + 1] = 1;    // top row: red, green
    return b;
}

TEST(BmpReader, RefusesHeadersThatCannotDescribeAPicture) {
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
        int size;  // bytes of the value
    };
    const Case cases[] = {
        {"a later header version", 0, 108, 4},
        {"width 0", 4, 0, 4},
        {"a negative width", 4, 0xFFFFFFF0u, 4},
        {"height 0", 8, 0, 4},
        {"a depth of 7 bits", 14, 7, 2},
        {"more colours than 8 bits index", 32, 257, 4},
        {"a colour count whose low half is 0", 32, 0x10000, 4},
        {"rows beyond any block", 4, 0x7FFFFFFF, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = SmallPacked();
        std::memcpy(&b[c.offset], &c.value, static_cast<size_t>(c.size));
        EXPECT_FALSE(FromBytes(b));
    }
    std::vector<uint8_t> b = SmallPacked();
    EXPECT_FALSE(FromBytes(std::vector<uint8_t>(b.begin(), b.begin() + 39))) << "short header";
    EXPECT_FALSE(FromBytes(std::vector<uint8_t>(b.begin(), b.begin() + 45))) << "short table";
    EXPECT_FALSE(printing::LoadPicture("/nonexistent/picture.bmp", 0));
}

TEST(BmpReader, AHeaderOfTheLargestShapeNeitherOverflowsNorLoads) {
    // 2^31-1 by 2^31-1 pixels of 32 bits: the byte count passes 2^64.
    std::vector<uint8_t> b = SmallPacked();
    printing::DibHeader h;
    h.Width = h.Height = INT32_MAX;
    h.BitCount = 32;
    h.SizeImage = 8;
    printing::WriteDibHeader(h, b.data());
    EXPECT_FALSE(FromBytes(b));
    h.Height = -INT32_MAX;
    printing::WriteDibHeader(h, b.data());
    EXPECT_FALSE(FromBytes(b));

    // The same header on a block of 56 bytes: measured as the most a header
    // can state, and no pixel is read from it.
    PackedDib block;
    block.Bytes.assign(56, 0);
    h.SizeImage = 0;
    printing::WriteDibHeader(h, block.Bytes.data());
    printing::DibHeader info;
    ASSERT_TRUE(printing::DibInfo(&block, info));
    EXPECT_EQ(info.SizeImage, UINT32_MAX);
    EXPECT_EQ(printing::DibPixel(block, INT32_MAX - 1, 0), printing::Rgb{});
}

// A BMP of 16 or 32 bits with bit-field masks (red, green, blue); pixels top row first.
std::vector<uint8_t> BitfieldBmp(uint16_t bits, int32_t w, int32_t h, std::array<uint32_t, 3> masks,
                                 const std::vector<uint32_t>& pixels, bool topDown) {
    const int32_t row = (bits * w + 31) / 32 * 4;
    std::vector<uint8_t> b(14 + 40 + 12 + static_cast<size_t>(row * h), 0);
    b[0] = 'B', b[1] = 'M', b[10] = 14 + 40 + 12;
    printing::DibHeader header;
    header.Width = w;
    header.Height = topDown ? -h : h;
    header.BitCount = bits;
    header.Compression = printing::kBiBitfields;
    printing::WriteDibHeader(header, &b[14]);
    std::memcpy(&b[54], masks.data(), 12);
    for (int32_t y = 0; y < h; ++y) {
        const int32_t stored = topDown ? y : h - 1 - y;
        for (int32_t x = 0; x < w; ++x)
            std::memcpy(&b[66 + stored * row + x * bits / 8], &pixels[y * w + x], bits / 8);
    }
    return b;
}

TEST(BmpReader, BitFieldPicturesKeepTheirColours) {
    using printing::Rgb;
    struct Case {
        const char* what;
        uint16_t bits;
        std::array<uint32_t, 3> masks;
        uint32_t red, green, white;
        Rgb greenSeen;
    };
    const Case cases[] = {
        {"5-6-5", 16, {0xF800, 0x07E0, 0x001F}, 0xF800, 0x0400, 0xFFFF, {0, 129, 0}},
        {"5-5-5", 16, {0x7C00, 0x03E0, 0x001F}, 0x7C00, 0x0200, 0x7FFF, {0, 131, 0}},
        {"8-8-8", 32, {0xFF0000, 0xFF00, 0xFF}, 0xFF0000, 0x8000, 0xFFFFFF, {0, 128, 0}},
        {"10-10-10", 32, {0x3FF00000, 0xFFC00, 0x3FF}, 0x3FF00000, 0x80000, 0x3FFFFFFF, {0, 128, 0}},
    };
    for (const Case& c : cases) {
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (topDown ? " top-down" : ""));
            // Three columns, two rows: red, green, white over white, black, red.
            const std::vector<uint32_t> pixels = {c.red, c.green, c.white, c.white, 0, c.red};
            auto dib = FromBytes(BitfieldBmp(c.bits, 3, 2, c.masks, pixels, topDown));
            ASSERT_TRUE(dib);
            const auto h = dib->Header();
            EXPECT_EQ(h.BitCount, 24);
            EXPECT_EQ(h.Compression, printing::kBiRgb);
            EXPECT_EQ(h.Height, 2);
            EXPECT_EQ(h.SizeImage, 2u * 12);
            EXPECT_EQ(dib->Bytes.size(), 40u + 24);
            EXPECT_EQ(printing::DibPixel(*dib, 0, 0), (Rgb{255, 0, 0}));
            EXPECT_EQ(printing::DibPixel(*dib, 1, 0), c.greenSeen);
            EXPECT_EQ(printing::DibPixel(*dib, 2, 0), (Rgb{255, 255, 255}));
            EXPECT_EQ(printing::DibPixel(*dib, 0, 1), (Rgb{255, 255, 255}));
            EXPECT_EQ(printing::DibPixel(*dib, 1, 1), (Rgb{0, 0, 0}));
            EXPECT_EQ(printing::DibPixel(*dib, 2, 1), (Rgb{255, 0, 0}));
        }
    }
    // Packed without a file header, the pixels follow the masks directly.
    const std::vector<uint8_t> file =
        BitfieldBmp(16, 1, 1, {0xF800, 0x07E0, 0x001F}, {0x001F}, false);
    auto packed = FromBytes(std::vector<uint8_t>(file.begin() + 14, file.end()));
    ASSERT_TRUE(packed);
    EXPECT_EQ(printing::DibPixel(*packed, 0, 0), (Rgb{0, 0, 255}));
    // Masks at a depth Windows does not decode them at are refused.
    std::vector<uint8_t> eight = file;
    eight[14 + 14] = 8;
    EXPECT_FALSE(FromBytes(eight));
}

TEST(BmpReader, ACoreHeaderWithoutFileHeaderHasItsPixelsBehindTheTable) {
    // 1 bit, 2 x 1: a core header, two 3-byte colours (black, white), one row.
    std::vector<uint8_t> b = {12, 0, 0, 0, 2, 0, 1, 0, 1, 0, 1, 0,
                              0, 0, 0, 255, 255, 255,
                              0x40, 0, 0, 0};
    b.resize(40, 0);  // the reader takes 40 bytes before it knows the header's size
    auto dib = FromBytes(b);
    ASSERT_TRUE(dib);
    EXPECT_EQ(printing::DibPixel(*dib, 0, 0), (printing::Rgb{0, 0, 0}));
    EXPECT_EQ(printing::DibPixel(*dib, 1, 0), (printing::Rgb{255, 255, 255}));
}

TEST(BmpReader, SizesThePixelsBySizeAndKeepsWhatEndsEarly) {
    std::vector<uint8_t> b = SmallPacked();
    // A stated image size below what the rows need still gets every row.
    b[20] = 2;
    auto dib = FromBytes(b);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->Header().SizeImage, 8u);
    EXPECT_EQ(printing::DibPixel(*dib, 1, 0), (printing::Rgb{0, 255, 0}));
    EXPECT_EQ(printing::DibPixel(*dib, 0, 1), (printing::Rgb{0, 255, 0}));

    // Data ending in the bottom row: the missing pixels are colour 0.
    auto cut = FromBytes(std::vector<uint8_t>(b.begin(), b.begin() + 49));
    ASSERT_TRUE(cut);
    EXPECT_EQ(printing::DibPixel(*cut, 0, 1), (printing::Rgb{0, 255, 0}));
    EXPECT_EQ(printing::DibPixel(*cut, 0, 0), (printing::Rgb{255, 0, 0}));
}

TEST(BmpReader, FollowsThePixelOffsetEitherWay) {
    // With a file header whose offset leaves a gap of 3 bytes after the table.
    std::vector<uint8_t> packed = SmallPacked();
    std::vector<uint8_t> gap = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 48 + 3, 0, 0, 0};
    gap.insert(gap.end(), packed.begin(), packed.begin() + 48);
    gap.insert(gap.end(), {9, 9, 9});
    gap.insert(gap.end(), packed.begin() + 48, packed.end());
    auto dib = FromBytes(gap);
    ASSERT_TRUE(dib);
    EXPECT_EQ(printing::DibPixel(*dib, 1, 0), (printing::Rgb{0, 255, 0}));

    // An offset pointing back into bytes already read takes them from there.
    std::vector<uint8_t> back = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 40 + 4, 0, 0, 0};
    back.insert(back.end(), packed.begin(), packed.begin() + 48);
    auto early = FromBytes(back);
    ASSERT_TRUE(early);
    // The pixels begin at colour 1's bytes: 0, 255, 0, 0 then 0 ...
    EXPECT_EQ(early->Pixels()[1], 255);
}

TEST(PackedDibs, AdjustsBrightnessAndContrastOnACopy) {
    std::vector<uint8_t> b = SmallPacked();
    auto dib = FromBytes(b);
    ASSERT_TRUE(dib);
    const std::vector<uint8_t> original = dib->Bytes;
    EXPECT_EQ(printing::AdjustedDib(*dib, 1000, 1000).Bytes, original);
    // A colour table takes the change; the pixels keep their indexes.
    PackedDib white = printing::AdjustedDib(*dib, 2000, 1000);
    EXPECT_EQ(printing::DibPixel(white, 0, 0), (printing::Rgb{255, 255, 255}));
    EXPECT_EQ(white.Pixels()[0], dib->Pixels()[0]);
    PackedDib black = printing::AdjustedDib(*dib, 1000, 0);
    EXPECT_EQ(printing::DibPixel(black, 1, 1), (printing::Rgb{0, 0, 0}));
    EXPECT_EQ(dib->Bytes, original);

    // Without a table every pixel byte changes, but never past the block even
    // when the header states more.
    PackedDib rgb;
    rgb.Bytes.assign(40 + 12, 100);
    printing::DibHeader h;
    h.Width = 1;
    h.Height = 3;
    h.BitCount = 24;
    h.SizeImage = 1u << 30;
    printing::WriteDibHeader(h, rgb.Bytes.data());
    PackedDib brighter = printing::AdjustedDib(rgb, 1500, 1000);
    EXPECT_EQ(brighter.Pixels()[11], 100 + 128);
    EXPECT_EQ(brighter.Bytes.size(), rgb.Bytes.size());
}

// Pixels of 16, 24 and 32 bits carry their own colours: a colour table beside them is only a
// hint, and the pixels take the change, channel by channel.
TEST(PackedDibs, DeepPicturesWithATableAdjustTheirPixels) {
    const struct {
        uint16_t Bits;
        int32_t Width;
        std::vector<uint8_t> Pixel;     // one row of four bytes
        std::vector<uint8_t> Brighter;  // the same at brightness 1500
    } cases[] = {
        // 5-5-5: red 8, green 4, blue 2 of 31 become 24, 20 and 18 (eight-bit 66, 33, 16 + 128);
        // black becomes 16 of 31 in each.
        {16, 2, {0x82, 0x20, 0, 0}, {0x92, 0x62, 0x10, 0x42}},
        {24, 1, {10, 20, 30, 0}, {138, 148, 158, 128}},
        {32, 1, {10, 20, 30, 7}, {138, 148, 158, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bits);
        PackedDib dib;
        dib.Bytes.assign(40, 0);
        printing::DibHeader h;
        h.Width = c.Width;
        h.Height = 1;
        h.BitCount = c.Bits;
        h.ClrUsed = 2;
        printing::WriteDibHeader(h, dib.Bytes.data());
        const std::vector<uint8_t> table = {0, 0, 0, 0, 255, 255, 255, 0};
        dib.Bytes.insert(dib.Bytes.end(), table.begin(), table.end());
        dib.Bytes.insert(dib.Bytes.end(), c.Pixel.begin(), c.Pixel.end());
        const PackedDib brighter = printing::AdjustedDib(dib, 1500, 1000);
        ASSERT_EQ(brighter.Bytes.size(), dib.Bytes.size());
        EXPECT_EQ(std::vector<uint8_t>(brighter.Pixels(), brighter.Pixels() + 4), c.Brighter);
        EXPECT_EQ(std::vector<uint8_t>(brighter.Bytes.begin() + 40, brighter.Bytes.begin() + 48), table);
        // No change leaves every byte as it was.
        EXPECT_EQ(printing::AdjustedDib(dib, 1000, 1000).Bytes, dib.Bytes);
    }
}

TEST(PackedDibs, FixedPaletteRunsRedThenGreenThenBlue) {
    const auto& p = printing::FixedPaletteEntries();
    EXPECT_EQ(p[0], (printing::Rgb{252, 252, 252}));
    EXPECT_EQ(p[48], (printing::Rgb{228, 240, 192}));
    EXPECT_EQ(p[231], (printing::Rgb{0, 8, 24}));
}

TEST(PictureLoading, ChoosesTheReaderByTheLastExtension) {
    using printing::PictureKind;
    const std::pair<const char*, PictureKind> cases[] = {
        {"photo.jpeg", PictureKind::Jpeg}, {"PHOTO.JPG", PictureKind::Jpeg},
        {"anim.GiF", PictureKind::Gif},    {"anim.gif.bmp", PictureKind::Bmp},
        {"noextension", PictureKind::Bmp}, {"http://h/x.jpg", PictureKind::Jpeg},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(printing::PictureKindOf(name), kind) << name;
}

}  // namespace
