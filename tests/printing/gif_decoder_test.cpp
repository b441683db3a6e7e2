/*
 * Tests the GIF reader by assembling files byte by byte. CodeWriter packs LZW codes into data
 * sub-blocks, LiteralCodes turns a pixel list into such a stream, and BuildGif wraps a GifParts
 * description in a header, tables, extensions and one image descriptor. Decode passes the bytes to
 * ReadGifPicture through a memory source, and Indexes reads each pixel's palette index back out of
 * the resulting DIB for comparison. Within a test one GifParts is edited between decodes, so
 * fields set earlier carry over. The last test compares files written by PIL with ImageMagick's
 * own decoding of them.
 */
#include "printing/pictures/gif_decoder.h"

#include <gtest/gtest.h>

#include "picture_fixtures.h"
#include "printing/pictures/picture_loading.h"

namespace {

using namespace picture_fixtures;

// Codes packed least significant bit first into sub-blocks of at most 255 bytes.
class CodeWriter {
  public:
    // Lays the code above the bits still pending and then emits whole bytes. Fewer than 8 bits
    // stay pending, so with widths up to 12 the 64-bit buffer never holds more than 19 bits.
    void Put(int code, int width) {
        bits_ |= static_cast<uint64_t>(code) << count_;
        count_ += width;
        while (count_ >= 8) Flush8();
    }
    // Flushes a partial last byte with zero high bits, then splits the bytes into runs of at most
    // maxBlock, each preceded by its length, and ends with the zero-length terminator; 300 bytes
    // give blocks of 255 and 45 and then 0.
    std::vector<uint8_t> Blocks(int maxBlock = 255) {
        if (count_ > 0) Flush8();
        std::vector<uint8_t> out;
        for (size_t i = 0; i < bytes_.size(); i += static_cast<size_t>(maxBlock)) {
            const size_t n = std::min(bytes_.size() - i, static_cast<size_t>(maxBlock));
            out.push_back(static_cast<uint8_t>(n));
            out.insert(out.end(), bytes_.begin() + static_cast<long>(i),
                       bytes_.begin() + static_cast<long>(i + n));
        }
        out.push_back(0);
        return out;
    }

  private:
    // The floor at zero lets Blocks flush a final byte that holds fewer than 8 bits.
    void Flush8() {
        bytes_.push_back(static_cast<uint8_t>(bits_));
        bits_ >>= 8;
        count_ = std::max(count_ - 8, 0);
    }
    std::vector<uint8_t> bytes_;
    // Written but unflushed bits, lowest first; count_ says how many of them are valid.
    uint64_t bits_ = 0;
    int count_ = 0;
};

// Every pixel as its own literal code, at the width the decoder reads it, with
// no clear code first: the table fills up and decoding goes on with 12-bit codes.
std::vector<uint8_t> LiteralCodes(const std::vector<uint8_t>& pixels, int minimumSize,
                                  bool endCode = true) {
    CodeWriter w;
    // Mirrors the decoder's table growth. The first code adds no entry because there is no
    // previous string, each later code adds one until the table reaches 4096, and the width rises
    // when the next free code reaches 1 << width.
    const int clear = 1 << minimumSize;
    int width = minimumSize + 1, nextFree = clear + 2;
    bool old = false;
    for (uint8_t p : pixels) {
        w.Put(p, width);
        // With minimumSize 2, pixels 0, 1 and 2 go out at 3 bits, nextFree then reaches 8, and
        // pixel 3 onward goes out at 4 bits.
        if (nextFree < 4096 && old) {
            ++nextFree;
            if (nextFree == (1 << width) && width < 12) ++width;
        }
        old = true;
    }
    // The end code is clear + 1; leaving it out gives a stream the decoder must refuse.
    if (endCode) w.Put(clear + 1, width);
    return w.Blocks();
}

// Zero screen sizes make BuildGif use the image size, and an empty table leaves its flag byte at
// zero.
struct GifParts {
    int screenWidth = 0, screenHeight = 0;
    std::vector<uint8_t> globalTable;  // RGB triples, a power of two of them
    std::vector<uint8_t> beforeImage;  // extensions
    int width = 0, height = 0;
    std::vector<uint8_t> localTable;
    bool interlaced = false;
    int minimumSize = 2;
    std::vector<uint8_t> data;  // sub-blocks
};

// Sets the table-present bit and the smallest size field n for which 2^(n+1) entries cover the
// bytes: 12 bytes (4 colours) give n = 1, 768 bytes give 7, 6 bytes give 0.
uint8_t TableFlag(const std::vector<uint8_t>& table) {
    int bits = 0;
    while ((3u << (bits + 1)) < table.size()) ++bits;
    return static_cast<uint8_t>(0x80 | bits);
}

// Places the single image at 0,0 after the screen descriptor, global table and raw extension
// bytes, and closes with the trailer 0x3B.
std::vector<uint8_t> BuildGif(const GifParts& p) {
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a'};
    auto put16 = [&](int v) { g.insert(g.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); };
    put16(p.screenWidth ? p.screenWidth : p.width);
    put16(p.screenHeight ? p.screenHeight : p.height);
    g.push_back(p.globalTable.empty() ? 0 : TableFlag(p.globalTable));
    // Background colour index and pixel aspect ratio, both zero.
    g.insert(g.end(), {0, 0});
    g.insert(g.end(), p.globalTable.begin(), p.globalTable.end());
    g.insert(g.end(), p.beforeImage.begin(), p.beforeImage.end());
    g.push_back(0x2C);
    put16(0);
    put16(0);
    put16(p.width);
    put16(p.height);
    uint8_t flags = p.localTable.empty() ? 0 : TableFlag(p.localTable);
    // 0x40 is the interlace bit of the image descriptor's flags.
    if (p.interlaced) flags |= 0x40;
    g.push_back(flags);
    g.insert(g.end(), p.localTable.begin(), p.localTable.end());
    g.push_back(static_cast<uint8_t>(p.minimumSize));
    g.insert(g.end(), p.data.begin(), p.data.end());
    g.push_back(0x3B);
    return g;
}

printing::PackedDibPtr Decode(const std::vector<uint8_t>& bytes) {
    printing::MemoryPictureSource source(bytes.data(), bytes.size());
    return printing::ReadGifPicture(source);
}

// Palette index of each pixel, top row first.
std::vector<uint8_t> Indexes(const printing::PackedDib& dib) {
    std::vector<uint8_t> out;
    const auto h = dib.Header();
    // 8-bit rows are padded to a multiple of 4 bytes and stored bottom-up, so row y of a 3-wide
    // picture starts at (Height - 1 - y) * 4.
    const int32_t rowBytes = (h.Width + 3) / 4 * 4;
    for (int y = 0; y < h.Height; ++y)
        for (int x = 0; x < h.Width; ++x)
            out.push_back(dib.Pixels()[static_cast<size_t>((h.Height - 1 - y) * rowBytes + x)]);
    return out;
}

// Red, green, blue and white, as RGB triples.
const std::vector<uint8_t> kFourColours = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

TEST(GifDecoder, DecodesHandBuiltCodeStreams) {
    // 3 x 2 pixels, interlace off: literal codes with no clear code first.
    GifParts p;
    p.globalTable = kFourColours;
    p.width = 3;
    p.height = 2;
    p.data = LiteralCodes({0, 1, 2, 3, 2, 1}, 2);
    auto dib = Decode(BuildGif(p));
    ASSERT_TRUE(dib);
    EXPECT_EQ(Indexes(*dib), (std::vector<uint8_t>{0, 1, 2, 3, 2, 1}));
    EXPECT_EQ(dib->Header().BitCount, 8);
    EXPECT_EQ(dib->Header().ClrUsed, 256u);
    // Pixel (1, 0) holds index 1, which is green in kFourColours.
    EXPECT_EQ(printing::DibPixel(*dib, 1, 0), (printing::Rgb{0, 255, 0}));

    // The code equal to the next free one: the old string and its first character.
    CodeWriter w;
    w.Put(4, 3);  // clear
    // Code 1 follows the clear code, so it adds no entry and becomes the old string that code 6
    // extends.
    w.Put(1, 3);
    w.Put(6, 3);  // "1 1"
    w.Put(5, 4);  // end, after two entries the width grew to 4
    p.width = 3;
    p.height = 1;
    p.data = w.Blocks();
    dib = Decode(BuildGif(p));
    ASSERT_TRUE(dib);
    EXPECT_EQ(Indexes(*dib), (std::vector<uint8_t>{1, 1, 1}));

    // A full table: 5000 literal codes, the later ones 12 bits wide, sub-blocks of 7 bytes.
    std::vector<uint8_t> many(5000);
    // Every value stays below 251, inside the all-black 256-entry table, and 100 × 50 uses all
    // 5000 of them.
    for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint8_t>(i * 7 % 251);
    p.globalTable.assign(768, 0);
    p.minimumSize = 8;
    p.width = 100;
    p.height = 50;
    // Codes start at 9 bits, and after 4096 - 258 + 1 = 3839 codes the table is full, so the rest
    // stay at 12 bits and add nothing.
    p.data = LiteralCodes(many, 8);
    dib = Decode(BuildGif(p));
    ASSERT_TRUE(dib);
    EXPECT_EQ(Indexes(*dib), many);
}

TEST(GifDecoder, RowsTablesAndExtensions) {
    // An interlaced picture of height 2: the second data row is picture row 1.
    GifParts p;
    p.globalTable = kFourColours;
    p.width = 2;
    p.height = 2;
    p.interlaced = true;
    // At height 2, data row 0 falls in the first pass and data row 1 in the fourth pass, which
    // covers picture row 1.
    p.data = LiteralCodes({0, 0, 3, 3}, 2);
    auto dib = Decode(BuildGif(p));
    ASSERT_TRUE(dib);
    EXPECT_EQ(Indexes(*dib), (std::vector<uint8_t>{0, 0, 3, 3}));

    // Interlaced 5 rows: data rows 0, 4, 2, 1, 3. More pixels than the picture holds
    // are dropped, not written past its last row.
    p.height = 5;
    // Data rows 0 0, 1 1, 2 2, 3 3 and 2 1 land on picture rows 0, 4, 2, 1 and 3, which gives the
    // expected order, and the two rows of 3 3 after them are dropped.
    p.data = LiteralCodes({0, 0, 1, 1, 2, 2, 3, 3, 2, 1, 3, 3, 3, 3}, 2);
    dib = Decode(BuildGif(p));
    ASSERT_TRUE(dib);
    EXPECT_EQ(Indexes(*dib), (std::vector<uint8_t>{0, 0, 3, 3, 2, 2, 2, 1, 1, 1}));

    // A local table replaces the global one; entries past it are black. Extensions
    // (graphic control, comment, application, plain text) come before the image,
    // and the image is smaller than the screen.
    p.interlaced = false;
    p.screenWidth = 40;
    p.screenHeight = 40;
    p.width = 2;
    p.height = 1;
    // Six bytes make a two-entry table with size field 0, so index 1 picks 6, 5, 4 and index 3
    // falls outside it.
    p.localTable = {9, 8, 7, 6, 5, 4};
    p.localTable.resize(6);
    p.globalTable = kFourColours;
    // Each extension is 0x21 and a label, then length-prefixed sub-blocks closed by a zero byte;
    // the graphic control flag 1 marks index 2 transparent, and neither pixel uses it.
    p.beforeImage = {0x21, 0xF9, 4, 1, 0, 0, 2, 0,          // graphic control, transparent 2
                     0x21, 0xFE, 3, 'h', 'i', '!', 0,        // comment
                     0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                     3, 1, 0, 0, 0,                          // application
                     0x21, 0x01, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 'x', 'y', 0};
    p.data = LiteralCodes({1, 3}, 2);
    dib = Decode(BuildGif(p));
    ASSERT_TRUE(dib);
    // The DIB takes the image size, not the 40 × 40 screen.
    EXPECT_EQ(dib->Header().Width, 2);
    EXPECT_EQ(dib->Header().Height, 1);
    EXPECT_EQ(printing::DibPixel(*dib, 0, 0), (printing::Rgb{6, 5, 4}));
    EXPECT_EQ(printing::DibPixel(*dib, 1, 0), (printing::Rgb{0, 0, 0}));
}

TEST(GifDecoder, RefusesBrokenFiles) {
    GifParts good;
    good.globalTable = kFourColours;
    good.width = 2;
    good.height = 1;
    good.data = LiteralCodes({1, 2}, 2);
    // The unedited parts must decode, so each refusal below comes from its one edit.
    ASSERT_TRUE(Decode(BuildGif(good)));

    struct Case {
        const char* what;
        GifParts parts;
    };
    std::vector<Case> cases;
    // Each case is a copy of good with one change, collected with its label and decoded in the
    // loop below.
    auto change = [&](const char* what, auto edit) {
        GifParts p = good;
        edit(p);
        cases.push_back({what, p});
    };
    change("width 0", [](GifParts& p) { p.width = 0; });
    change("height 0", [](GifParts& p) { p.height = 0; });
    // Sizes 1 and 9 are refused, while sizes 2 and 8 decode in the tests above.
    change("code size 1", [](GifParts& p) { p.minimumSize = 1; });
    change("code size 9", [](GifParts& p) { p.minimumSize = 9; });
    change("no end code", [](GifParts& p) { p.data = LiteralCodes({1, 2}, 2, false); });
    change("a code above the next free", [](GifParts& p) {
        CodeWriter w;
        // With no clear code, the next free code is still 6 after code 1, so code 7 names no entry
        // yet.
        w.Put(1, 3);
        w.Put(7, 3);
        p.data = w.Blocks();
    });
    change("the next free code with no old code", [](GifParts& p) {
        CodeWriter w;
        // Right after clear code 4 there is no old string, so code 6 cannot be the old string plus
        // its first character.
        w.Put(4, 3);
        w.Put(6, 3);
        p.data = w.Blocks();
    });
    // A zero stands where an extension introducer 0x21 or the image separator 0x2C must be.
    change("a zero byte before the image", [](GifParts& p) { p.beforeImage = {0}; });
    for (const Case& c : cases) EXPECT_FALSE(Decode(BuildGif(c.parts))) << c.what;

    std::vector<uint8_t> bytes = BuildGif(good);
    bytes[0] = 'J';
    EXPECT_FALSE(Decode(bytes)) << "signature";
    bytes = BuildGif(good);
    // 14 bytes hold the 6-byte signature, the 7-byte screen descriptor and one table byte, so the
    // file ends before any image; 11 bytes end inside the screen descriptor.
    EXPECT_FALSE(Decode(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 14))) << "no image";
    EXPECT_FALSE(Decode(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 11))) << "short header";
}

TEST(GifDecoder, DecodesAsImageMagickDoes) {
    const std::string dir = MakeTempDir();
    // A name longer than 80 characters is used whole.
    const std::string longPart(90, 'n');
    // PIL quantizes a 37 × 23 gradient to 200 colours and saves it plain, interlaced, with
    // transparency and a comment, and as two frames whose second differs.
    Shell("/usr/bin/python3 -c \"from PIL import Image\n"
          "im=Image.new('RGB',(37,23))\n"
          "[im.putpixel((x,y),((x*7)%256,(y*11)%256,((x*y)*3)%256)) for y in range(23) for x in "
          "range(37)]\n"
          "p=im.quantize(200)\n"
          "p.save('" + dir + "/plain87.gif')\n"
          "p.save('" + dir + "/interlaced.gif',interlace=True)\n"
          "p.save('" + dir + "/ext89.gif',transparency=3,comment=b'made by a test',interlace=False)\n"
          "q=im.rotate(90).quantize(64)\n"
          "p.save('" + dir + "/anim.gif',save_all=True,append_images=[q],duration=100,loop=0)\n"
          "p.save('" + dir + "/" + longPart + ".gif')\"");
    for (const char* name : {"plain87.gif", "interlaced.gif", "ext89.gif", "anim.gif"}) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/" + name;
        auto dib = printing::LoadPicture(path, printing::kColourFull);
        ASSERT_TRUE(dib);
        // The [0] suffix makes convert read only frame 0, and the output is raw 8-bit RGB that
        // DibRgb must match byte for byte.
        const std::string expected = Shell("convert '" + path + "[0]' -depth 8 rgb:-");
        EXPECT_EQ(DibRgb(*dib), std::vector<uint8_t>(expected.begin(), expected.end()));
    }
    EXPECT_TRUE(printing::LoadPicture(dir + "/" + longPart + ".gif", 0));
    // The plain file must carry the 87a signature, so both signature versions are exercised.
    EXPECT_EQ(ReadFile(dir + "/plain87.gif")[4], '7');
    Shell("rm -rf " + dir);
}

}  // namespace
