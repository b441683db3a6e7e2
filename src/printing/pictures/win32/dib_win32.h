#pragma once
// Packed pictures turned into what Windows draws: device bitmaps, with or
// without brightness and contrast, and the palettes for palette displays.
#include <windows.h>

#include <cstdint>

#include "printing/pictures/packed_dib.h"

namespace printing {

// A bitmap for the screen; null for no picture or one GDI refuses.
HBITMAP DibToBitmap(const PackedDib* dib, HPALETTE palette);
// The same with brightness and contrast (per thousand, 1000 neutral) applied to a copy.
HBITMAP DibToAdjustedBitmap(const PackedDib* dib, int16_t brightness, int16_t contrast);
// The fixed 232-colour palette.
HPALETTE CreateFixedPalette();
// A new palette with the same entries; null for none or an empty one.
HPALETTE DuplicatePalette(HPALETTE palette);
// The wait cursor while a picture is converted, and the cursor before it back.
void BeginWaitCursor();
void EndWaitCursor();

}  // namespace printing
