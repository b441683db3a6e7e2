#pragma once
// The first image of a GIF87a or GIF89a file as an 8-bit picture.
#include "printing/pictures/packed_dib.h"
#include "printing/pictures/picture_source.h"

namespace printing {

// Null for anything that is not a whole first image: a bad header, no image
// before the end, a code size outside 2..8, a broken code stream or data that
// end before the end code.
PackedDibPtr ReadGifPicture(PictureSource& source);

}  // namespace printing
