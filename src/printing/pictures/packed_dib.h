#pragma once
// The one picture record: a 40-byte bitmap header, its colour table and the
// pixel rows bottom-up, each padded to 4 bytes, back to back in one block.
// The loaders make it; the window and the printer draw it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace printing {

// A picture as a device-independent bitmap: header, colour table, rows.
struct PackedDib;
struct PackedDibDeleter {
    void operator()(PackedDib* dib) const;
};
using PackedDibPtr = std::unique_ptr<PackedDib, PackedDibDeleter>;

inline constexpr uint32_t kDibHeaderSize = 40;
inline constexpr uint32_t kCoreHeaderSize = 12;
inline constexpr uint32_t kBiRgb = 0;
inline constexpr uint32_t kBiRle8 = 1;
inline constexpr uint32_t kBiRle4 = 2;
inline constexpr uint32_t kBiBitfields = 3;

// Colour modes of the picture loaders: full colour, an 8-bit palette, grey.
inline constexpr uint8_t kColourFull = 0;
inline constexpr uint8_t kColourPalette = 1;
inline constexpr uint8_t kColourGrey = 2;

// The fields of a 40-byte bitmap information header.
struct DibHeader {
    uint32_t Size = kDibHeaderSize;
    int32_t Width = 0;
    int32_t Height = 0;
    uint16_t Planes = 1;
    uint16_t BitCount = 0;
    uint32_t Compression = kBiRgb;
    uint32_t SizeImage = 0;
    int32_t XPelsPerMeter = 0;
    int32_t YPelsPerMeter = 0;
    uint32_t ClrUsed = 0;
    uint32_t ClrImportant = 0;
};
DibHeader ReadDibHeader(const uint8_t* bytes);
void WriteDibHeader(const DibHeader& header, uint8_t* bytes);

struct PackedDib {
    std::vector<uint8_t> Bytes;

    DibHeader Header() const { return ReadDibHeader(Bytes.data()); }
    size_t PaletteBytes() const;
    size_t PixelOffset() const { return kDibHeaderSize + PaletteBytes(); }
    // The pixel bytes the block holds (never more than it has room for).
    size_t PixelBytes() const;
    const uint8_t* Pixels() const { return Bytes.data() + PixelOffset(); }
    uint8_t* Pixels() { return Bytes.data() + PixelOffset(); }
};

// How large a picture block may grow: a header can state any size, and a file
// that ends early still gets its whole block.
struct PictureLimitState {
    size_t MaxBlockBytes = size_t{256} << 20;
};
extern PictureLimitState PictureLimits;
void ResetPictureLimits();

// Colour count of a 12- or 40-byte header at bytes: a 40-byte header's
// biClrUsed (low 16 bits) when set, else 2, 16 or 256 by the bit count.
uint16_t DibNumColors(const uint8_t* header);
// Bytes of the colour table: 3 per colour after a core header, 4 otherwise.
uint16_t PaletteSize(const uint8_t* header);
// Bytes of one row of that many bits, padded to 4 bytes.
int64_t WidthBytes(int64_t bits);
// Bytes of all rows of an uncompressed picture of that shape; a height may be
// negative (top-down). Saturates at UINT64_MAX, since a header can state any size.
uint64_t DibImageBytes(uint16_t bitCount, int32_t width, int32_t height);

// The block's header with biSizeImage and biClrUsed filled in when 0; false
// for no block.
bool DibInfo(const PackedDib* dib, DibHeader& header);

// Fills a header whose width, height and bit count are set, normalises the
// bit count to 1, 4, 8 or 24, clears the colour table and answers the row size.
int32_t InitDibHeader(DibHeader& header, std::array<uint8_t, 1024>& colourTable);
// count colours from red, green, blue triples into the table as blue, green, red, 0.
void CopyRgbTriples(int count, const uint8_t* source, std::array<uint8_t, 1024>& colourTable);

// A block of that header and table with zeroed pixels; null when the limit is passed.
PackedDibPtr MakePackedDib(const DibHeader& header, const uint8_t* colourTable,
                           size_t tableBytes, size_t pixelBytes);

struct Rgb {
    uint8_t Red = 0, Green = 0, Blue = 0;
    bool operator==(const Rgb&) const = default;
};
// The fixed 232-colour palette for pictures on palette displays.
const std::array<Rgb, 232>& FixedPaletteEntries();

// Brightness and contrast (both per thousand, 1000 neutral) applied to a copy:
// to the colour table when there is one, else to every pixel byte.
PackedDib AdjustedDib(const PackedDib& dib, int16_t brightness, int16_t contrast);
uint8_t AdjustChannel(uint8_t value, int16_t brightness, int16_t contrast);

// The colour of pixel (x, y), y counted from the top; uncompressed 1, 4, 8 and
// 24-bit pictures only.
Rgb DibPixel(const PackedDib& dib, int32_t x, int32_t y);

}  // namespace printing
