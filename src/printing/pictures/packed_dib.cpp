/*
 * Builds, reads and adjusts packed device-independent bitmaps, which hold a header of
 * kDibHeaderSize bytes, an optional colour table and the pixel rows in one byte block. The header
 * helpers read and write its fields little-endian. DibNumColors, PaletteSize, WidthBytes and
 * DibImageBytes derive the table and row sizes that MakePackedDib, DibInfo, AdjustedDib and
 * DibPixel use to stay inside the block. PictureLimits is shared state whose MaxBlockBytes caps
 * each block MakePackedDib makes, and ResetPictureLimits restores its defaults.
 */
#include "printing/pictures/packed_dib.h"

#include <algorithm>
#include <cstring>

namespace printing {

// Process-wide limits read by the readers and by MakePackedDib; a change affects every later read.
PictureLimitState PictureLimits;

void ResetPictureLimits() {
    PictureLimits = PictureLimitState{};
}

namespace {

uint32_t Le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
// Little-endian, the inverse of Le32.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Table entries implied by a bit depth; deeper pixels carry their own colours and give 0.
uint16_t ColoursForBits(uint32_t bits) {
    switch (bits) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        default: return 0;
    }
}

}  // namespace

DibHeader ReadDibHeader(const uint8_t* b) {
    DibHeader h;
    h.Size = Le32(b);
    h.Width = static_cast<int32_t>(Le32(b + 4));
    h.Height = static_cast<int32_t>(Le32(b + 8));
    h.Planes = Le16(b + 12);
    h.BitCount = Le16(b + 14);
    h.Compression = Le32(b + 16);
    h.SizeImage = Le32(b + 20);
    h.XPelsPerMeter = static_cast<int32_t>(Le32(b + 24));
    h.YPelsPerMeter = static_cast<int32_t>(Le32(b + 28));
    h.ClrUsed = Le32(b + 32);
    h.ClrImportant = Le32(b + 36);
    return h;
}

void WriteDibHeader(const DibHeader& h, uint8_t* b) {
    Put32(b, h.Size);
    Put32(b + 4, static_cast<uint32_t>(h.Width));
    Put32(b + 8, static_cast<uint32_t>(h.Height));
    Put16(b + 12, h.Planes);
    Put16(b + 14, h.BitCount);
    Put32(b + 16, h.Compression);
    Put32(b + 20, h.SizeImage);
    Put32(b + 24, static_cast<uint32_t>(h.XPelsPerMeter));
    Put32(b + 28, static_cast<uint32_t>(h.YPelsPerMeter));
    Put32(b + 32, h.ClrUsed);
    Put32(b + 36, h.ClrImportant);
}

uint16_t DibNumColors(const uint8_t* header) {
    // A core header stores its bit count at byte 10 and has no colour count field.
    if (Le32(header) == kCoreHeaderSize) return ColoursForBits(Le16(header + 10));
    const uint32_t used = Le32(header + 32);
    // An info header's ClrUsed wins when nonzero; otherwise the depth decides.
    if (used != 0) return static_cast<uint16_t>(used);
    return ColoursForBits(Le16(header + 14));
}

uint16_t PaletteSize(const uint8_t* header) {
    const uint32_t n = DibNumColors(header);
    // Core entries take three bytes and others four: an 8-bit info header gives 256*4 = 1024.
    return static_cast<uint16_t>(n * (Le32(header) == kCoreHeaderSize ? 3 : 4));
}

int64_t WidthBytes(int64_t bits) {
    // Rows are padded to 32-bit units: 3 pixels at 24 bits is 72 bits, rounded up to 96, which is
    // 12 bytes.
    return (bits + 31) / 32 * 4;
}

uint64_t DibImageBytes(uint16_t bitCount, int32_t width, int32_t height) {
    if (width <= 0 || height == 0) return 0;
    const uint64_t row = static_cast<uint64_t>(WidthBytes(int64_t{bitCount} * width));
    // A negative height counts by its magnitude, negated in 64 bits so that INT32_MIN does not
    // overflow: 10 pixels at 24 bits and height -5 give 32*5 = 160 bytes.
    const uint64_t rows = height < 0 ? uint64_t{0} - static_cast<uint64_t>(int64_t{height})
                                     : static_cast<uint64_t>(height);
    // A product past 64 bits saturates, so comparisons against block sizes still fail.
    return row > UINT64_MAX / rows ? UINT64_MAX : row * rows;
}

size_t PackedDib::PaletteBytes() const {
    // Zero when the block has no full header to read the table size from.
    return Bytes.size() < kDibHeaderSize ? 0 : PaletteSize(Bytes.data());
}

size_t PackedDib::PixelBytes() const {
    const size_t offset = PixelOffset();
    // Zero if the block stops before the pixel offset.
    return Bytes.size() > offset ? Bytes.size() - offset : 0;
}

// False for null or a block shorter than a header; core headers come back as read.
bool DibInfo(const PackedDib* dib, DibHeader& header) {
    if (!dib || dib->Bytes.size() < kDibHeaderSize) return false;
    header = dib->Header();
    if (header.Size == kCoreHeaderSize) return true;
    // The image size is derived from the dimensions and capped at UINT32_MAX; the colour count is
    // taken from the depth.
    if (header.SizeImage == 0)
        header.SizeImage = static_cast<uint32_t>(std::min<uint64_t>(
            DibImageBytes(header.BitCount, header.Width, header.Height), UINT32_MAX));
    if (header.ClrUsed == 0) header.ClrUsed = DibNumColors(dib->Bytes.data());
    return true;
}

// Width and Height are kept as the caller set them; every other field is reset. Returns the padded
// row size: width 10 at depth 3 becomes 4 bits, 5 bytes, padded to 8.
int32_t InitDibHeader(DibHeader& h, std::array<uint8_t, 1024>& colourTable) {
    h.Size = kDibHeaderSize;
    h.Planes = 1;
    h.Compression = kBiRgb;
    h.SizeImage = 0;
    h.XPelsPerMeter = h.YPelsPerMeter = 0;
    h.ClrUsed = h.ClrImportant = 0;
    colourTable.fill(0);
    int64_t row;
    // A negative width counts as zero.
    const int64_t width = std::max<int64_t>(h.Width, 0);
    if (h.BitCount <= 1) {
        h.BitCount = 1;
        row = (width + 7) / 8;
    } else if (h.BitCount <= 4) {
        h.BitCount = 4;
        row = (width + 1) / 2;
    } else if (h.BitCount <= 8) {
        h.BitCount = 8;
        row = width;
    } else {
        h.BitCount = 24;
        row = width * 3;
    }
    return static_cast<int32_t>((row + 3) / 4 * 4);
}

// Red, green and blue triples become blue, green, red and zero entries; source must hold 3*count
// bytes after clamping.
void CopyRgbTriples(int count, const uint8_t* source, std::array<uint8_t, 1024>& colourTable) {
    count = std::clamp(count, 0, 256);
    for (int i = 0; i < count; ++i) {
        colourTable[4 * i] = source[3 * i + 2];
        colourTable[4 * i + 1] = source[3 * i + 1];
        colourTable[4 * i + 2] = source[3 * i];
        colourTable[4 * i + 3] = 0;
    }
}

PackedDibPtr MakePackedDib(const DibHeader& header, const uint8_t* colourTable, size_t tableBytes,
                           size_t pixelBytes) {
    const size_t limit = PictureLimits.MaxBlockBytes;
    // Each comparison subtracts only what is already known to fit, so the sum of header, table and
    // pixels is checked against the limit without wrapping size_t.
    if (tableBytes > limit || pixelBytes > limit - tableBytes ||
        kDibHeaderSize > limit - tableBytes - pixelBytes)
        return nullptr;
    PackedDibPtr dib(new PackedDib);
    // The pixels start zeroed; only the header and table are written.
    dib->Bytes.assign(kDibHeaderSize + tableBytes + pixelBytes, 0);
    WriteDibHeader(header, dib->Bytes.data());
    if (tableBytes) std::memcpy(dib->Bytes.data() + kDibHeaderSize, colourTable, tableBytes);
    return dib;
}

void PackedDibDeleter::operator()(PackedDib* dib) const {
    delete dib;
}

const std::array<Rgb, 232>& FixedPaletteEntries() {
    // Built once, on the first call, as a function-local static. Planes 0, 2 and 4 give six reds
    // per row (48 each), and planes 1 and 3 alternate six and five (44 each): 3*48 + 2*44 = 232.
    static const std::array<Rgb, 232> entries = [] {
        std::array<Rgb, 232> e{};
        static constexpr uint8_t kBlue[5] = {252, 192, 136, 80, 24};
        static constexpr uint8_t kGreenWide[8] = {252, 216, 180, 148, 112, 76, 44, 8};
        static constexpr uint8_t kGreenNarrow[8] = {240, 204, 168, 136, 100, 64, 32, 0};
        static constexpr uint8_t kRedA[6] = {252, 204, 156, 112, 64, 20};
        static constexpr uint8_t kRedB[6] = {228, 180, 136, 88, 44, 0};
        static constexpr uint8_t kRedC[5] = {204, 156, 112, 64, 20};
        size_t n = 0;
        for (int plane = 0; plane < 5; ++plane) {
            const bool wide = plane % 2 == 0;
            for (int row = 0; row < 8; ++row) {
                const uint8_t green = wide ? kGreenWide[row] : kGreenNarrow[row];
                const uint8_t* reds;
                int count;
                if (wide) {
                    reds = row % 2 == 0 ? kRedA : kRedB;
                    count = 6;
                } else {
                    reds = row % 2 == 0 ? kRedB : kRedC;
                    count = row % 2 == 0 ? 6 : 5;
                }
                for (int r = 0; r < count; ++r) e[n++] = Rgb{reds[r], green, kBlue[plane]};
            }
        }
        return e;
    }();
    return entries;
}

uint8_t AdjustChannel(uint8_t value, int16_t brightness, int16_t contrast) {
    // Both values are in thousandths, and 1000 each leaves a channel unchanged. Brightness 1500
    // adds 500*256/1000 = 128, and contrast 500 halves the value before the offset.
    const int16_t offset = static_cast<int16_t>((int32_t{brightness} - 1000) * 256 / 1000);
    const int32_t v = int32_t{contrast} * value / 1000 + offset;
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

PackedDib AdjustedDib(const PackedDib& dib, int16_t brightness, int16_t contrast) {
    PackedDib copy;
    // A block shorter than a header yields an empty picture; otherwise the copy changes and the
    // original does not.
    if (dib.Bytes.size() < kDibHeaderSize) return copy;
    copy.Bytes = dib.Bytes;
    const auto adjust = [&](uint8_t value) { return AdjustChannel(value, brightness, contrast); };
    DibHeader info;
    // Fills in the image size used as a bound below.
    DibInfo(&dib, info);
    if (info.BitCount <= 8) {
        // The pixels are indexes: their colours are in the table.
        const size_t table = std::min(dib.PaletteBytes(), dib.Bytes.size() - kDibHeaderSize);
        uint8_t* entries = copy.Bytes.data() + kDibHeaderSize;
        for (size_t i = 0; i < table; ++i) entries[i] = adjust(entries[i]);
        return copy;
    }
    // Deeper pixels carry their own colours, and a table beside them is only a hint. The header
    // may state more than the block holds: only what is there is touched.
    uint8_t* p = copy.Pixels();
    const size_t count = std::min<size_t>(info.SizeImage, dib.PixelBytes());
    if (info.BitCount == 16) {
        // Five bits of red, green and blue, each widened to eight for the change and back.
        for (size_t i = 0; i + 1 < count; i += 2) {
            // A channel of 31 widens to 31<<3|31>>2 = 255, so full intensity stays full; the top
            // bit is kept as it was.
            const unsigned v = p[i] | p[i + 1] << 8;
            unsigned out = v & 0x8000;
            for (int shift : {10, 5, 0}) {
                const unsigned c = v >> shift & 31;
                out |= static_cast<unsigned>(adjust(static_cast<uint8_t>(c << 3 | c >> 2)) >> 3) << shift;
            }
            p[i] = static_cast<uint8_t>(out);
            p[i + 1] = static_cast<uint8_t>(out >> 8);
        }
    } else if (info.BitCount == 32) {
        // Blue, green and red; the fourth byte is no colour.
        for (size_t i = 0; i + 3 < count; i += 4)
            for (size_t k = 0; k < 3; ++k) p[i + k] = adjust(p[i + k]);
    } else {
        // 24-bit and other depths: every byte, row padding included.
        for (size_t i = 0; i < count; ++i) p[i] = adjust(p[i]);
    }
    return copy;
}

Rgb DibPixel(const PackedDib& dib, int32_t x, int32_t y) {
    if (dib.Bytes.size() < kDibHeaderSize) return {};
    const DibHeader h = dib.Header();
    // Coordinates outside the picture give a zero colour.
    if (x < 0 || y < 0 || x >= h.Width || y >= std::abs(h.Height)) return {};
    // Checked before any row is addressed: the header may describe far more than the block holds.
    if (DibImageBytes(h.BitCount, h.Width, h.Height) > dib.PixelBytes()) return {};
    const int64_t rowBytes = WidthBytes(int64_t{h.BitCount} * h.Width);
    // A positive height stores rows bottom-up: with height 10, y 2 is row 7.
    const int64_t row = h.Height > 0 ? h.Height - 1 - y : y;
    const size_t at = static_cast<size_t>(row * rowBytes);
    const uint8_t* p = dib.Pixels() + at;
    const uint8_t* table = dib.Bytes.data() + kDibHeaderSize;
    auto fromTable = [&](unsigned index) {
        // An index past the stated table gives a zero colour.
        if ((index + 1) * 4 > dib.PaletteBytes()) return Rgb{};
        return Rgb{table[4 * index + 2], table[4 * index + 1], table[4 * index]};
    };
    switch (h.BitCount) {
        // In 1-bit rows the highest bit is the leftmost pixel; in 4-bit rows the high nibble is
        // the even pixel.
        case 1: return fromTable((p[x / 8] >> (7 - x % 8)) & 1);
        case 4: return fromTable(x % 2 ? p[x / 2] & 15 : p[x / 2] >> 4);
        case 8: return fromTable(p[x]);
        case 24: return Rgb{p[3 * x + 2], p[3 * x + 1], p[3 * x]};
        // Other depths, 16 and 32 among them, give a zero colour.
        default: return {};
    }
}

}  // namespace printing
