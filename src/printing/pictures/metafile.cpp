#include "printing/pictures/metafile.h"

#include <cfenv>
#include <cmath>
#include <cstdlib>

#include "printing/pictures/packed_dib.h"
#include "printing/pictures/picture_source.h"

namespace printing {

namespace {

uint32_t Le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
int16_t Le16s(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | p[1] << 8);
}
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Nearest, halves to even, into the 32-bit range.
int32_t RoundEven(double v) {
    const double r = std::nearbyint(v);
    if (!(r > -2147483648.0 && r < 2147483647.0)) return 0;
    return static_cast<int32_t>(r);
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadWholeFile(std::string_view name) {
    StreamPictureSource source;
    if (!source.Open(name)) return std::nullopt;
    constexpr size_t kBlock = 16384;
    std::vector<uint8_t> bytes;
    for (;;) {
        const size_t had = bytes.size();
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
    layout.Size = {resolution / 2, resolution / 2};
    layout.RecordsSize = file.size();
    if (file.size() >= kPlaceableHeaderSize && Le32(file.data()) == kPlaceableKey) {
        layout.RecordsAt = kPlaceableHeaderSize;
        layout.RecordsSize -= kPlaceableHeaderSize;
        const uint8_t* h = file.data();
        const int32_t unitsPerInch = Le16s(h + 14);
        // No unit, or a negative one, gives no size: the preset stays.
        if (unitsPerInch > 0) {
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
    if (deviceMillimetresX <= 0 || deviceMillimetresY <= 0) return preset;
    const double w = (static_cast<double>(frameRight) - frameLeft) / 100.0 * devicePixelsX / deviceMillimetresX;
    const double h = (static_cast<double>(frameBottom) - frameTop) / 100.0 * devicePixelsY / deviceMillimetresY;
    return {RoundEven(w), RoundEven(h)};
}

}  // namespace printing
