/*
 * Tests metafile measurement. Wmf assembles a minimal WMF with an optional placeable header, and
 * MeasureWmf turns it into a pixel size at a resolution plus the position and length of the
 * records. EmfPictureSize covers enhanced files, and ReadWholeFile is checked on sizes around
 * 16384 bytes.
 */
#include "printing/pictures/metafile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "picture_fixtures.h"

namespace {

using printing::PictureSize;

// A placeable header with that box and unit, and an empty record list (header and end record).
std::vector<uint8_t> Wmf(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t unit,
                         bool placeable = true) {
    std::vector<uint8_t> b;
    auto put16 = [&](int v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto put32 = [&](uint32_t v) { put16(int(v & 0xFFFF)), put16(int(v >> 16)); };
    if (placeable) {
        // 22 bytes: key, handle, box, unit, four reserved bytes and a checksum left at zero.
        put32(printing::kPlaceableKey);
        put16(0);
        put16(left), put16(top), put16(right), put16(bottom), put16(unit);
        put32(0);
        put16(0);
    }
    // An 18-byte header (9 words, file size 12 words, largest record 3 words) and then the 6-byte
    // end record; together these 24 bytes are RecordsSize.
    put16(1), put16(9), put16(0x300), put32(12), put16(0), put32(3), put16(0);
    put32(3), put16(0);  // the end record
    return b;
}

TEST(Metafiles, MeasuresPlaceableFiles) {
    struct Case {
        std::vector<uint8_t> file;
        int32_t resolution;
        PictureSize size;
    };
    // Boxes count inclusively: (1439 + 1) / 1440 inch at 120 gives 120, and the full 16-bit span
    // gives 65536 inches, 65536000 at 1000. With no usable unit or placeable header, the expected
    // size is half the resolution each way.
    const Case cases[] = {
        {Wmf(0, 0, 1439, 719, 1440), 120, {120, 60}},
        {Wmf(1439, 719, 0, 0, 1440), 120, {120, 60}},   // a box given the other way round
        {Wmf(0, 0, 1439, 719, 0), 120, {60, 60}},       // no unit keeps the preset size
        {Wmf(0, 0, 1439, 719, -1440), 120, {60, 60}},
        {Wmf(0, 0, 1439, 719, 1440, false), 300, {150, 150}},
        {Wmf(0, 0, 2, 0, 4), 2, {2, 0}},                // 1.5 rounds to 2, 0.5 to 0
        {Wmf(-32768, 0, 32767, 0, 1), 1000, {65536000, 1000}},
    };
    for (const Case& c : cases) {
        const auto layout = printing::MeasureWmf(c.file, c.resolution);
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->Size, c.size);
        EXPECT_EQ(layout->RecordsSize, 24u);
        // Records start after the 22-byte placeable header, or at 0 without it.
        EXPECT_EQ(layout->RecordsAt, c.file.size() - 24);
    }
}

TEST(Metafiles, RefusesRecordsTheBytesDoNotHold) {
    std::vector<uint8_t> file = Wmf(0, 0, 10, 10, 100);
    // Dropping 2 bytes leaves the end record short.
    EXPECT_FALSE(printing::MeasureWmf(std::vector<uint8_t>(file.begin(), file.end() - 2), 96));
    std::vector<uint8_t> badHeader = file;
    // Offset 24 is the header-size word, normally 9.
    badHeader[22 + 2] = 10;
    EXPECT_FALSE(printing::MeasureWmf(badHeader, 96));
    EXPECT_FALSE(printing::MeasureWmf({1, 2, 3}, 96));
    // 30 bytes hold the placeable header but only 8 of the 18 header bytes.
    EXPECT_FALSE(printing::MeasureWmf(std::vector<uint8_t>(file.begin(), file.begin() + 30), 96));
}

TEST(Metafiles, EnhancedSizesGuardTheMillimetres) {
    const PictureSize preset{60, 60};
    // 320 and 160 equal 10000 × 1024 / (320 × 100) and 5000 × 768 / (240 × 100).
    EXPECT_EQ(printing::EmfPictureSize(0, 0, 10000, 5000, 1024, 768, 320, 240, preset),
              (PictureSize{320, 160}));
    // A zero seventh argument or a negative eighth one gives the preset size.
    EXPECT_EQ(printing::EmfPictureSize(0, 0, 10000, 5000, 1024, 768, 0, 240, preset), preset);
    EXPECT_EQ(printing::EmfPictureSize(0, 0, 10000, 5000, 1024, 768, 320, -1, preset), preset);
}

TEST(Metafiles, ReadsWholeFilesAtTheBlockBoundary) {
    const std::string dir = picture_fixtures::MakeTempDir();
    // The sizes straddle 16384, and the empty file must read back as present but empty.
    for (size_t size : {size_t{0}, size_t{16383}, size_t{16384}, size_t{40000}}) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31);
        picture_fixtures::WriteFile(dir + "/f.wmf", bytes);
        const auto read = printing::ReadWholeFile(dir + "/f.wmf");
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, bytes) << size;
    }
    EXPECT_FALSE(printing::ReadWholeFile(dir + "/missing.wmf"));
    picture_fixtures::Shell("rm -rf " + dir);
}

}  // namespace
