#pragma once
// Vector pictures for printing: Windows metafiles, with or without the
// placeable header, and enhanced metafiles, measured for the page. The
// platform side turns the records into a handle and plays them.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace printing {

inline constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
inline constexpr size_t kPlaceableHeaderSize = 22;

struct PictureSize {
    int32_t Width = 0;
    int32_t Height = 0;
    bool operator==(const PictureSize&) const = default;
};

// The whole file of a local name or URL; nothing when it cannot be read or
// is larger than the picture limit.
std::optional<std::vector<uint8_t>> ReadWholeFile(std::string_view name);

// Where a WMF file's records lie and the picture's size at a resolution.
struct WmfLayout {
    size_t RecordsAt = 0;
    size_t RecordsSize = 0;
    PictureSize Size;
};
// Half an inch square unless a placeable header with a usable unit gives the
// size; nothing when the records' own header does not fit the bytes.
std::optional<WmfLayout> MeasureWmf(const std::vector<uint8_t>& file, int32_t resolution);

// An enhanced metafile's size in its reference device's pixels from its header
// fields (frame in hundredths of a millimetre); the preset size when the
// device's millimetre sizes are not usable.
PictureSize EmfPictureSize(int32_t frameLeft, int32_t frameTop, int32_t frameRight,
                           int32_t frameBottom, int32_t devicePixelsX, int32_t devicePixelsY,
                           int32_t deviceMillimetresX, int32_t deviceMillimetresY,
                           PictureSize preset);

// An enhanced metafile's records as the system plays them: the file's framing
// (a header first, every record inside the file and an end record last) must
// hold, or nothing is given; a record whose counts, offsets or object indexes
// reach past its own bytes or the object table, or of a kind whose data are
// not checked here, is left out, since playing it would read outside the file.
std::optional<std::vector<uint8_t>> CheckedEmfRecords(const std::vector<uint8_t>& file);

}  // namespace printing
