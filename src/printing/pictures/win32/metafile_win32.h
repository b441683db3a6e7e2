#pragma once
// Metafiles as enhanced-metafile handles, measured and played into a rectangle.
#include <windows.h>

#include <cstdint>
#include <string_view>

#include "printing/pictures/metafile.h"

namespace printing {

// A ".WMF" file (placeable or not) converted; null when it cannot be read or
// its records do not fit the file.
HENHMETAFILE LoadWmfFile(std::string_view name, PictureSize& size, int32_t resolution);
// By extension: ".WMF" through LoadWmfFile, anything else as a local enhanced
// metafile measured by its reference device. True when a picture was loaded.
bool LoadMetafile(std::string_view name, HENHMETAFILE& handle, PictureSize& size,
                  int32_t resolution);
// Plays the picture stretched into the rectangle; deletes the handle when asked.
bool PlayMetafile(HENHMETAFILE handle, HDC dc, const RECT& rect, bool deleteAfter);

}  // namespace printing
