#include "printing/pictures/bmp_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace printing {

namespace {

uint32_t Le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The bytes read so far, kept because the stream cannot go back and the
// pixel offset may point into them.
struct SeenBytes {
    PictureSource& source;
    std::vector<uint8_t> bytes;
    // Reads until the buffer holds count bytes; false when the data end first.
    bool FillTo(size_t count) {
        if (bytes.size() >= count) return true;
        const size_t had = bytes.size();
        bytes.resize(count);
        size_t got = 0;
        ReadFully(source, bytes.data() + had, count - had, got);
        bytes.resize(had + got);
        return bytes.size() == count && !source.Failed();
    }
};

bool ValidDepth(uint16_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// One colour channel of a bit-field pixel: where its bits lie and how many there are.
struct ChannelMask {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit ChannelMask(uint32_t m) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        bits = std::bit_width(m >> shift);
    }
    // The channel widened or narrowed to 8 bits.
    uint8_t Of(uint32_t pixel) const {
        if (mask == 0) return 0;
        const uint64_t v = (pixel & mask) >> shift;
        if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
        return static_cast<uint8_t>(v * 255 / ((uint64_t{1} << bits) - 1));
    }
};

// Bit-field pixels to 24-bit rows: the masks live outside the colour table,
// where neither the window nor the printer would look for them in the block.
void BitfieldRowsToRgb(const uint8_t* source, uint16_t bits, int32_t width, int64_t rows,
                       const uint8_t* masks, bool topDown, uint8_t* target) {
    const ChannelMask red(Le32(masks)), green(Le32(masks + 4)), blue(Le32(masks + 8));
    const int64_t sourceRow = WidthBytes(int64_t{bits} * width);
    const int64_t targetRow = WidthBytes(int64_t{24} * width);
    for (int64_t r = 0; r < rows; ++r) {
        const uint8_t* in = source + r * sourceRow;
        uint8_t* out = target + (topDown ? rows - 1 - r : r) * targetRow;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t pixel = bits == 16 ? Le16(in + 2 * x) : Le32(in + 4 * x);
            out[3 * x] = blue.Of(pixel);
            out[3 * x + 1] = green.Of(pixel);
            out[3 * x + 2] = red.Of(pixel);
        }
    }
}

}  // namespace

PackedDibPtr ReadBmpPicture(PictureSource& source) {
    SeenBytes seen{source, {}};
    if (!seen.FillTo(14)) return nullptr;
    const bool fileHeader = seen.bytes[0] == 'B' && seen.bytes[1] == 'M';
    const uint32_t pixelOffset = fileHeader ? Le32(&seen.bytes[10]) : 0;
    const size_t headerAt = fileHeader ? 14 : 0;
    if (!seen.FillTo(headerAt + 40)) return nullptr;
    const uint8_t* raw = &seen.bytes[headerAt];
    const uint32_t headerSize = Le32(raw);

    DibHeader h;
    uint32_t colours;
    size_t entryBytes;
    if (headerSize == kCoreHeaderSize) {
        h.Width = Le16(raw + 4);
        h.Height = Le16(raw + 6);
        h.Planes = Le16(raw + 8);
        h.BitCount = Le16(raw + 10);
        colours = h.BitCount <= 8 ? 1u << h.BitCount : 0;
        h.ClrUsed = h.ClrImportant = colours;
        entryBytes = 3;
    } else if (headerSize == kDibHeaderSize) {
        h = ReadDibHeader(raw);
        entryBytes = 4;
        const uint32_t most = h.BitCount <= 8 ? 1u << h.BitCount : 256;
        // A table larger than the depth can index, or than a colour count holds, is not a picture.
        if (h.ClrUsed > most) return nullptr;
        colours = h.ClrUsed ? h.ClrUsed : (h.BitCount <= 8 ? most : 0);
        h.ClrUsed = colours;
    } else {
        return nullptr;
    }
    if (!ValidDepth(h.BitCount) || h.Width <= 0 || h.Height == 0 ||
        h.Height == INT32_MIN)
        return nullptr;
    const bool bitfields = h.Compression == kBiBitfields;
    const bool compressed = h.Compression != kBiRgb && !bitfields;
    // Windows decodes run lengths only at their own depth and bit fields only at 16 or 32 bits.
    if ((bitfields && h.BitCount != 16 && h.BitCount != 32) ||
        (h.Compression == kBiRle8 && h.BitCount != 8) ||
        (h.Compression == kBiRle4 && h.BitCount != 4))
        return nullptr;
    const bool topDown = h.Height < 0;
    if (topDown && compressed) return nullptr;
    const uint16_t fileBits = h.BitCount;
    const int64_t rows = topDown ? -int64_t{h.Height} : h.Height;
    const uint64_t computed = DibImageBytes(h.BitCount, h.Width, h.Height);
    const uint64_t imageBytes = compressed ? (h.SizeImage ? h.SizeImage : computed)
                                           : std::max<uint64_t>(h.SizeImage, computed);
    if (imageBytes > PictureLimits.MaxBlockBytes || imageBytes > UINT32_MAX) return nullptr;
    const uint64_t blockPixels = bitfields ? DibImageBytes(24, h.Width, h.Height) : imageBytes;
    if (blockPixels > PictureLimits.MaxBlockBytes) return nullptr;

    // The three masks (red, green, blue) follow a 40-byte header, before any colour table.
    const size_t masksAt = headerAt + headerSize;
    const size_t tableAt = masksAt + (bitfields ? 12 : 0);
    const size_t tableEnd = tableAt + colours * entryBytes;
    if (!seen.FillTo(tableEnd)) return nullptr;
    std::vector<uint8_t> table(size_t{colours} * 4, 0);
    for (uint32_t i = 0; i < colours; ++i)
        std::memcpy(&table[4 * i], &seen.bytes[tableAt + i * entryBytes], 3);
    if (entryBytes == 4)
        for (uint32_t i = 0; i < colours; ++i) table[4 * i + 3] = seen.bytes[tableAt + 4 * i + 3];
    h.Size = kDibHeaderSize;
    h.Height = static_cast<int32_t>(rows);
    h.SizeImage = static_cast<uint32_t>(blockPixels);
    std::array<uint8_t, 12> masks{};
    if (bitfields) {
        std::memcpy(masks.data(), &seen.bytes[masksAt], masks.size());
        h.BitCount = 24;
        h.Compression = kBiRgb;
        h.ClrUsed = h.ClrImportant = 0;
        table.clear();
    }
    PackedDibPtr dib =
        MakePackedDib(h, table.data(), table.size(), static_cast<size_t>(blockPixels));
    if (!dib) return nullptr;

    std::vector<uint8_t> fieldPixels;
    if (bitfields) fieldPixels.assign(static_cast<size_t>(imageBytes), 0);
    uint8_t* pixels = bitfields ? fieldPixels.data() : dib->Pixels();
    // The pixels start at the file header's offset, or right behind the table.
    const size_t read = seen.bytes.size();
    const uint64_t start = pixelOffset ? pixelOffset : tableEnd;
    const size_t want = static_cast<size_t>(imageBytes);
    size_t have = 0;
    bool ended = false;
    if (start < read) {
        have = std::min(want, read - static_cast<size_t>(start));
        std::memcpy(pixels, &seen.bytes[static_cast<size_t>(start)], have);
    } else if (!SkipBytes(source, start - read)) {
        if (source.Failed()) return nullptr;
        ended = true;
    }
    size_t got = 0;
    if (!ended && !ReadFully(source, pixels + have, want - have, got)) return nullptr;

    if (bitfields) {
        BitfieldRowsToRgb(pixels, fileBits, h.Width, rows, masks.data(), topDown, dib->Pixels());
    } else if (topDown) {
        const int64_t rowBytes = WidthBytes(int64_t{h.BitCount} * h.Width);
        std::vector<uint8_t> swap(static_cast<size_t>(rowBytes));
        for (int64_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
            uint8_t* a = pixels + top * rowBytes;
            uint8_t* b = pixels + bottom * rowBytes;
            std::memcpy(swap.data(), a, swap.size());
            std::memcpy(a, b, swap.size());
            std::memcpy(b, swap.data(), swap.size());
        }
    }
    return dib;
}

}  // namespace printing
