#pragma once
// What every picture a reader hands out must satisfy.
#include <cstdlib>

#include "printing/pictures/packed_dib.h"

inline void CheckPicture(const printing::PackedDib& dib) {
    const printing::DibHeader h = dib.Header();
    if (h.Size != 40 || h.Width <= 0 || h.Height <= 0) std::abort();
    if (dib.Bytes.size() != 40 + dib.PaletteBytes() + h.SizeImage) std::abort();
    // Bit-field masks have no place in the block, and the window and the printer read every row
    // an uncompressed header describes.
    if (h.Compression == printing::kBiBitfields) std::abort();
    if (h.Compression == printing::kBiRgb &&
        printing::DibImageBytes(h.BitCount, h.Width, h.Height) > h.SizeImage)
        std::abort();
    const int32_t w = h.Width < 64 ? h.Width : 64;
    const int32_t rows = h.Height < 64 ? h.Height : 64;
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < w; ++x) (void)printing::DibPixel(dib, x, y);
    const printing::PackedDib adjusted = printing::AdjustedDib(dib, 1500, 800);
    if (adjusted.Bytes.size() != dib.Bytes.size()) std::abort();
}
