#pragma once
// BMP pictures: a 12-byte core or 40-byte header, with or without the 14-byte
// file header, bottom-up or top-down rows.
#include "printing/pictures/packed_dib.h"
#include "printing/pictures/picture_source.h"

namespace printing {

// The whole picture from the source; null when its header or colour table is
// unusable. Pixels the data do not reach stay zero; top-down rows are turned
// to the block's bottom-up order.
PackedDibPtr ReadBmpPicture(PictureSource& source);

}  // namespace printing
