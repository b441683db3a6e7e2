#pragma once
// The line-graphics cell bitmaps: 45 box-drawing and block characters drawn
// as 7 x 17 monochrome bitmaps stretched over a cell, so that frames join
// whatever the screen font holds. Once made, U+2500 + n is stored as
// U+E600 + n and drawn from its bitmap.

#include <cstdint>

namespace console {

inline constexpr int32_t kCellBitmapWidth = 7;
inline constexpr int32_t kCellBitmapHeight = 17;

// Makes the bitmaps (the window does, when it is created).
void CreateCellBitmaps();
// Whether U+2500 + n has a cell bitmap.
bool HasCellBitmap(int32_t n);

}  // namespace console
