#pragma once
// Picture files by the extension of their name: GIF, JPEG, else BMP.
#include <cstdint>
#include <string_view>

#include "printing/pictures/packed_dib.h"

namespace printing {

// Which reader a name goes to: its extension from the last point, upper-cased.
enum class PictureKind : uint8_t { Bmp, Gif, Jpeg };
PictureKind PictureKindOf(std::string_view name);

// The picture of a local file or URL in that colour mode; null when it cannot
// be read. The whole name is used, however long.
PackedDibPtr LoadPicture(std::string_view name, uint8_t colourMode);

}  // namespace printing
