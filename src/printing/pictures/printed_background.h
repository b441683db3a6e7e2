#pragma once
// The background picture on a printed screen: the part of it that lies under
// the printed cells, scaled from screen pixels to the page's columns and lines.
#include <cstdint>

#include "printing/engine/print_device.h"
#include "printing/pictures/background_picture.h"

namespace printing {

// Where the picture part under cells left..right, top..bottom (1-based)
// goes on a page whose text area starts at (pageLeft, pageTop) with columns
// of columnDots and lines of lineDots; false when none of it lies under them.
// The source rectangle is counted from the bitmap's last row, as bottom-up
// bitmaps are stretched.
bool ScreenPictureRects(const PicturePlacementInput& placement, int32_t left, int32_t top,
                        int32_t right, int32_t bottom, int32_t pageLeft, int32_t pageTop,
                        double columnDots, double lineDots, PixelRect& dst, PixelRect& src);
// Draws the console's background picture under the printed cells on the
// job's page (GDI and driver-passthrough jobs only).
void PrintBackgroundPicture(int32_t left, int32_t top, int32_t right, int32_t bottom);

}  // namespace printing
