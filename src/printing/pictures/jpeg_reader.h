#pragma once
// JPEG pictures through libjpeg, read from a picture source.
#include <cstdint>
#include <string_view>

#include "printing/pictures/packed_dib.h"
#include "printing/pictures/picture_source.h"

namespace printing {

// Where the library's messages go: one line each on the terminal screen.
struct PictureMessagePort {
    void (*ShowLine)(std::string_view text);
};
extern PictureMessagePort PictureMessages;
PictureMessagePort NullPictureMessages();  // shows nothing
void ResetPictureMessages();

// A 24-bit picture (full colour), an 8-bit one with the library's colour map
// (palette mode), or an 8-bit grey one (grey mode or a grey file). CMYK and
// YCCK files are converted to RGB. Null on a fatal error of the library; a
// file that ends early gives what was decoded and a warning line.
PackedDibPtr ReadJpegPicture(PictureSource& source, uint8_t colourMode);

}  // namespace printing
