/*
 * Reads picture files whole and measures and vets metafiles. ReadWholeFile loads the bytes in
 * blocks under the picture limit. MeasureWmf finds a WMF's records past an optional placeable
 * header and turns its bounding box into a size at a given resolution, and EmfPictureSize converts
 * an EMF frame to device pixels. CheckedEmfRecords walks an EMF record by record, keeping the
 * header, the end record and each record that RecordSound accepts through EmfRecord's bounds
 * checks. It then rewrites the header's byte and record counts to match what was kept.
 */
#include "printing/pictures/metafile.h"

#include <cfenv>
#include <cmath>
#include <cstdlib>

#include "printing/pictures/packed_dib.h"
#include "printing/pictures/picture_source.h"

namespace printing {

namespace {

// Little-endian 32-bit read; p must have four readable bytes.
uint32_t Le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
// Signed form for the placeable header's coordinates and unit.
int16_t Le16s(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | p[1] << 8);
}
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Nearest, halves to even, into the 32-bit range.
int32_t RoundEven(double v) {
    // nearbyint follows the current rounding mode, which is nearest with halves to even by
    // default: 2.5 gives 2 and 3.5 gives 4. Results outside the bounds, and NaN, which fails both
    // comparisons, give 0.
    const double r = std::nearbyint(v);
    if (!(r > -2147483648.0 && r < 2147483647.0)) return 0;
    return static_cast<int32_t>(r);
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadWholeFile(std::string_view name) {
    StreamPictureSource source;
    if (!source.Open(name)) return std::nullopt;
    // The buffer grows a block at a time: a 20000-byte file takes one read of 16384 and one of
    // 3616, which ends the loop; a file of exactly 16384 bytes takes a second read that gets 0.
    constexpr size_t kBlock = 16384;
    std::vector<uint8_t> bytes;
    for (;;) {
        const size_t had = bytes.size();
        // Tested before growing, so a file is refused when its next whole block would pass
        // MaxBlockBytes, even if the bytes left would have fitted.
        if (had + kBlock > PictureLimits.MaxBlockBytes) return std::nullopt;
        bytes.resize(had + kBlock);
        size_t got = 0;
        if (!ReadFully(source, bytes.data() + had, kBlock, got)) return std::nullopt;
        bytes.resize(had + got);
        if (got < kBlock) return bytes;
    }
}

std::optional<WmfLayout> MeasureWmf(const std::vector<uint8_t>& file, int32_t resolution) {
    WmfLayout layout;
    // Half an inch each way at the resolution: 300 gives 150 by 150.
    layout.Size = {resolution / 2, resolution / 2};
    layout.RecordsSize = file.size();
    // The placeable header is recognised by its first four bytes alone; its bounding box lies at
    // bytes 6 to 13 and its unit at 14.
    if (file.size() >= kPlaceableHeaderSize && Le32(file.data()) == kPlaceableKey) {
        layout.RecordsAt = kPlaceableHeaderSize;
        layout.RecordsSize -= kPlaceableHeaderSize;
        const uint8_t* h = file.data();
        const int32_t unitsPerInch = Le16s(h + 14);
        // No unit, or a negative one, gives no size: the preset stays.
        if (unitsPerInch > 0) {
            // Width and height count both edges. E.g. left 0, right 999, unit 1000 at resolution
            // 300: (999+1)*300/1000 = 300 pixels.
            const double w = std::abs(Le16s(h + 10) - Le16s(h + 6)) + 1.0;
            const double ht = std::abs(Le16s(h + 12) - Le16s(h + 8)) + 1.0;
            layout.Size.Width = RoundEven(w * resolution / unitsPerInch);
            layout.Size.Height = RoundEven(ht * resolution / unitsPerInch);
        }
    }
    // The records' header: type 1 or 2, a header of 9 words and a file size
    // in words that the bytes hold.
    if (layout.RecordsSize < 18) return std::nullopt;
    const uint8_t* m = file.data() + layout.RecordsAt;
    const uint16_t type = Le16(m), headerWords = Le16(m + 2);
    // The file size sits at byte 6 in 16-bit words and is doubled in 64 bits so a large count
    // cannot wrap; it then becomes the records' length, so bytes past it are ignored.
    const uint64_t sizeBytes = uint64_t{Le32(m + 6)} * 2;
    if ((type != 1 && type != 2) || headerWords != 9 || sizeBytes < 18 ||
        sizeBytes > layout.RecordsSize)
        return std::nullopt;
    layout.RecordsSize = static_cast<size_t>(sizeBytes);
    return layout;
}

PictureSize EmfPictureSize(int32_t frameLeft, int32_t frameTop, int32_t frameRight,
                           int32_t frameBottom, int32_t devicePixelsX, int32_t devicePixelsY,
                           int32_t deviceMillimetresX, int32_t deviceMillimetresY,
                           PictureSize preset) {
    // A zero millimetre size would divide by zero and a negative one would flip the sign.
    if (deviceMillimetresX <= 0 || deviceMillimetresY <= 0) return preset;
    // Hundredths of a millimetre to millimetres, times pixels per millimetre: a frame 21000 wide
    // on a device of 1000 pixels over 200 mm gives 210*1000/200 = 1050.
    const double w = (static_cast<double>(frameRight) - frameLeft) / 100.0 * devicePixelsX / deviceMillimetresX;
    const double h = (static_cast<double>(frameBottom) - frameTop) / 100.0 * devicePixelsY / deviceMillimetresY;
    return {RoundEven(w), RoundEven(h)};
}

}  // namespace printing

namespace printing {

namespace {

constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
// A header record anywhere but first rejects the whole file.
constexpr uint32_t kEmrHeader = 1, kEmrEof = 14;

// One record: its bytes and the size of the object table.
struct EmfRecord {
    const uint8_t* p;
    uint32_t size;
    uint32_t handles;
    // A field past the record's end reads as UINT32_MAX, which fails the index checks and, as a
    // count, reaches past the record.
    uint32_t U32(uint32_t at) const { return at + 4 <= size ? Le32(p + at) : UINT32_MAX; }
    // 64-bit sums, so an offset plus a length cannot wrap below the record's size.
    bool Has(uint64_t at, uint64_t bytes) const { return at + bytes <= size; }
    // An object of the table (not the metafile itself, index 0).
    bool Object(uint32_t at) const {
        // Index 0 and indexes at or above the header's handle count are refused.
        const uint32_t index = U32(at);
        return index > 0 && index < handles;
    }
    // An object of the table or a stock object.
    bool ObjectOrStock(uint32_t at) const {
        const uint32_t index = U32(at);
        // Stock objects have the top bit set; they need no table entry, only a field inside the
        // record.
        return (index & 0x80000000u) ? Has(at, 4) : Object(at);
    }
    // n items of a bytes each from at.
    bool Items(uint32_t at, uint64_t n, uint64_t each) const { return Has(at, n * each); }
    // A bitmap given by the offsets and sizes at bmiAt and bitsAt (offset, size): both inside
    // the record, the header's colour table inside its part and the pixel rows inside theirs.
    bool Bitmap(uint32_t bmiAt, uint32_t bitsAt, bool optional) const {
        const uint32_t offBmi = U32(bmiAt), cbBmi = U32(bmiAt + 4);
        const uint32_t offBits = U32(bitsAt), cbBits = U32(bitsAt + 4);
        if (offBmi == UINT32_MAX || cbBits == UINT32_MAX) return false;
        // No header: accepted only where a bitmap is optional, and then only with no pixel bytes
        // either.
        if (cbBmi == 0) return optional && cbBits == 0;
        if (!Has(offBmi, cbBmi) || !Has(offBits, cbBits) || cbBmi < kDibHeaderSize) return false;
        const uint8_t* h = p + offBmi;
        // The header's own size must be at least a full info header and fit the bytes given for
        // it.
        if (Le32(h) < kDibHeaderSize || Le32(h) > cbBmi) return false;
        const DibHeader d = ReadDibHeader(h);
        // Width 1 to 32768 and height up to 32768 either way, zero refused.
        if (d.Width <= 0 || d.Height == 0 || d.Width > 0x8000 || d.Height > 0x8000 ||
            d.Height < -0x8000)
            return false;
        // The colour table follows the header, and bit-field masks add 12 bytes. E.g. an 8-bit
        // 40-byte header with ClrUsed 0 needs 40+1024 bytes.
        uint64_t table = uint64_t{PaletteSize(h)};
        if (d.Compression == kBiBitfields) table += 12;
        if (Le32(h) + table > cbBmi) return false;
        // Uncompressed sizes come from the dimensions; for compressed data only the header's
        // stated size can be compared.
        const uint64_t pixels = d.Compression == kBiRgb || d.Compression == kBiBitfields
                                    ? DibImageBytes(d.BitCount, d.Width, d.Height)
                                    : d.SizeImage;
        return d.BitCount != 0 && pixels <= cbBits;
    }
};

// What a record needs: true when playing it reads only its own bytes and the object table.
bool RecordSound(const EmfRecord& r, uint32_t type) {
    // True when the record holds at least the given number of bytes.
    auto fixed = [&](uint32_t bytes) { return r.size >= bytes; };
    switch (type) {
        // Records of fixed fields only.
        case 9: case 10: case 11: case 12: case 13: case 26: case 27: case 54:
            return fixed(16);
        case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 24: case 25:
        case 34: case 57: case 58: case 67: case 98: case 115:
            return fixed(12);
        case 15: return fixed(20);
        case 23: return fixed(32);
        case 28: case 33: case 52: case 59: case 60: case 61: case 65: case 66: case 68:
            return fixed(8);
        case 29: case 30: case 31: case 32: case 42: case 43: case 53: case 62: case 63: case 64:
            return fixed(24);
        case 35: return fixed(32);
        case 36: return fixed(36);
        case 41: return fixed(28);
        case 44: return fixed(32);
        case 45: case 46: case 47: case 55: return fixed(40);
        // Objects made, chosen and deleted by their index in the table.
        case 37: case 40: case 48: return fixed(12) && r.ObjectOrStock(8);
        case 38: return fixed(28) && r.Object(8);
        case 39: return fixed(24) && r.Object(8);
        case 51: return fixed(16) && r.Object(8);
        case 82: return fixed(12 + 92) && r.Object(8);
        // The entry count is the high 16 bits of the field at 12, with four bytes per entry from
        // 16.
        case 49: return fixed(16) && r.Object(8) && r.Items(16, r.U32(12) >> 16, 4);
        case 50: return fixed(20) && r.Object(8) && r.Items(20, r.U32(16), 4);
        case 93: case 94: return fixed(32) && r.Object(8) && r.Bitmap(16, 24, false);
        case 95:
            return fixed(52) && r.Object(8) && r.Bitmap(12, 20, true) && r.Items(52, r.U32(48), 4);
        // Points from 28, 32-bit or 16-bit ones, their count at 24.
        case 2: case 3: case 4: case 5: case 6: return fixed(28) && r.Items(28, r.U32(24), 8);
        case 85: case 86: case 87: case 88: case 89: return fixed(28) && r.Items(28, r.U32(24), 4);
        case 7: case 8: case 90: case 91: {
            if (!fixed(32)) return false;
            // Counts of polygons and of all their points; the per-polygon counts must add up to
            // the total, so they describe no more points than the record holds.
            const uint64_t polys = r.U32(24), points = r.U32(28);
            // Types 7 and 8 use 8-byte points; 90 and 91 use 4-byte ones.
            const uint64_t each = type <= 8 ? 8 : 4;
            if (!r.Items(32, polys, 4) || !r.Has(32 + polys * 4, points * each)) return false;
            uint64_t sum = 0;
            for (uint64_t i = 0; i < polys; ++i) sum += Le32(r.p + 32 + 4 * i);
            return sum == points;
        }
        case 56: case 92: {
            if (!fixed(28)) return false;
            const uint64_t n = r.U32(24);
            // Nine bytes per item for type 56 and five for type 92.
            return r.Items(28, n, type == 56 ? 9 : 5);
        }
        // Text: the characters and their advances inside the record.
        case 83: case 84: {
            // Character count at 44, string offset at 48 and advances at 72; type 84 takes two
            // bytes per character. With no characters the advances' offset is not checked.
            if (!fixed(76)) return false;
            const uint64_t chars = r.U32(44);
            const uint32_t offString = r.U32(48), offDx = r.U32(72);
            return r.Has(offString, chars * (type == 84 ? 2 : 1)) &&
                   (chars == 0 || r.Has(offDx, chars * 4));
        }
        // Data length at 8, the data from 12.
        case 70: return fixed(12) && r.Has(12, r.U32(8));
        // Regions: the rectangles their header counts inside the data given.
        case 71: case 72: case 73: case 74: case 75: {
            // Type 75 keeps its region size at 8 and data at 16; the others keep the size at 24
            // and data at 32, 40 or 28.
            const uint32_t sizeAt = type == 75 ? 8 : 24;
            const uint32_t dataAt = type == 75 ? 16 : type == 72 ? 40 : type == 71 ? 32 : 28;
            if (!fixed(dataAt)) return false;
            if ((type == 71 || type == 72) && !r.ObjectOrStock(28)) return false;
            const uint64_t bytes = r.U32(sizeAt);
            if (bytes == 0 && type == 75) return true;  // the clip region removed
            if (!r.Has(dataAt, bytes) || bytes < 32) return false;
            // A 32-byte region header with its rectangle count at 8, then 16 bytes per rectangle:
            // 3 rectangles need 32+48 = 80 bytes.
            return 32 + uint64_t{Le32(r.p + dataAt + 8)} * 16 <= bytes;
        }
        // Pictures.
        case 76: return fixed(100) && r.Bitmap(84, 92, true);
        case 77: return fixed(108) && r.Bitmap(84, 92, true);
        case 80: case 81: return fixed(type == 80 ? 76 : 80) && r.Bitmap(48, 56, false);
        // Any other type is dropped with its data unchecked.
        default: return false;
    }
}

}  // namespace

std::optional<std::vector<uint8_t>> CheckedEmfRecords(const std::vector<uint8_t>& file) {
    // The header is at least 88 bytes; total file size at 48, handle count at 56 as 16 bits.
    constexpr uint32_t kHeaderBytes = 88;
    if (file.size() < kHeaderBytes || Le32(file.data()) != kEmrHeader) return std::nullopt;
    const uint32_t headerSize = Le32(file.data() + 4);
    const uint32_t total = Le32(file.data() + 48);
    // The stated total must fit the file; bytes past it are never read.
    if (headerSize < kHeaderBytes || headerSize % 4 != 0 || Le32(file.data() + 40) != kEmfSignature ||
        total > file.size() || total < headerSize)
        return std::nullopt;
    const uint32_t handles = Le16(file.data() + 56);
    std::vector<uint8_t> out(file.begin(), file.begin() + headerSize);
    // The header itself counts as a record.
    uint32_t records = 1;
    bool ended = false;
    for (uint32_t at = headerSize; at < total && !ended;) {
        // Each record needs a type and size before total, with a size that is a multiple of four,
        // at least 8 and inside total, so at moves forward on every step and stays inside the
        // file.
        if (total - at < 8) return std::nullopt;
        const uint32_t type = Le32(file.data() + at), size = Le32(file.data() + at + 4);
        if (size < 8 || size % 4 != 0 || size > total - at || type == kEmrHeader)
            return std::nullopt;
        const EmfRecord r{file.data() + at, size, handles};
        bool keep;
        if (type == kEmrEof) {
            // Its palette entries inside it; then nothing more is read.
            if (size < 20) return std::nullopt;
            const uint32_t entries = r.U32(8), offset = r.U32(12);
            keep = entries == 0 || r.Has(offset, uint64_t{entries} * 4);
            if (!keep) return std::nullopt;
            // Anything after the end record, up to total, is skipped.
            ended = true;
        } else {
            keep = RecordSound(r, type);
        }
        // Rejected records are left out; the rest are copied whole, in their order.
        if (keep) {
            out.insert(out.end(), file.begin() + at, file.begin() + at + size);
            ++records;
        }
        at += size;
    }
    // Reaching total without an end record gives no result.
    if (!ended) return std::nullopt;
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // Byte and record counts are rewritten for what was kept: a header, three kept records and the
    // end record give 5.
    put32(48, static_cast<uint32_t>(out.size()));
    put32(52, records);
    // The description and pixel format lie in the header's bytes or are dropped.
    if (Le32(out.data() + 60) != 0 &&
        uint64_t{Le32(out.data() + 64)} + uint64_t{Le32(out.data() + 60)} * 2 > headerSize)
        put32(60, 0), put32(64, 0);
    // Pixel format size at 88 and offset at 92, present only when the header reaches 100 bytes; if
    // they point past the header they are zeroed.
    if (headerSize >= 100 && Le32(out.data() + 88) != 0 &&
        uint64_t{Le32(out.data() + 92)} + Le32(out.data() + 88) > headerSize)
        put32(88, 0), put32(92, 0);
    return out;
}

}  // namespace printing
