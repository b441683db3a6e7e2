#include "printing/pictures/bmp_reader.h"

#include <algorithm>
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
    const bool compressed = h.Compression != kBiRgb && h.Compression != kBiBitfields;
    const bool topDown = h.Height < 0;
    if (topDown && compressed) return nullptr;
    const int64_t rows = topDown ? -int64_t{h.Height} : h.Height;
    const int64_t rowBytes = WidthBytes(int64_t{h.BitCount} * h.Width);
    const int64_t computed = rowBytes * rows;
    int64_t imageBytes = compressed ? (h.SizeImage ? h.SizeImage : computed)
                                    : std::max<int64_t>(h.SizeImage, computed);
    if (imageBytes > static_cast<int64_t>(PictureLimits.MaxBlockBytes) || imageBytes > UINT32_MAX)
        return nullptr;
    h.Size = kDibHeaderSize;
    h.Height = static_cast<int32_t>(rows);
    h.SizeImage = static_cast<uint32_t>(imageBytes);

    const size_t tableAt = headerAt + headerSize;
    if (!seen.FillTo(tableAt + colours * entryBytes)) return nullptr;
    std::vector<uint8_t> table(size_t{colours} * 4, 0);
    for (uint32_t i = 0; i < colours; ++i)
        std::memcpy(&table[4 * i], &seen.bytes[tableAt + i * entryBytes], 3);
    if (entryBytes == 4)
        for (uint32_t i = 0; i < colours; ++i) table[4 * i + 3] = seen.bytes[tableAt + 4 * i + 3];
    PackedDibPtr dib = MakePackedDib(h, table.data(), table.size(), static_cast<size_t>(imageBytes));
    if (!dib) return nullptr;

    // The pixels start at the file header's offset, or behind the table.
    const size_t read = seen.bytes.size();
    const uint64_t start = pixelOffset ? pixelOffset : read;
    uint8_t* pixels = dib->Pixels();
    const size_t want = static_cast<size_t>(imageBytes);
    size_t have = 0;
    if (start < read) {
        have = std::min(want, read - static_cast<size_t>(start));
        std::memcpy(pixels, &seen.bytes[static_cast<size_t>(start)], have);
    } else if (!SkipBytes(source, start - read)) {
        return source.Failed() ? nullptr : std::move(dib);
    }
    size_t got = 0;
    if (!ReadFully(source, pixels + have, want - have, got)) return nullptr;

    if (topDown) {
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
