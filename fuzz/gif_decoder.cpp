// Any bytes as a GIF file: a picture that loads is a whole 8-bit block whose
// pixels all lie inside it.
#include <cstddef>
#include <cstdint>

#include "printing/pictures/gif_decoder.h"
#include "picture_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    printing::PictureLimits.MaxBlockBytes = size_t{16} << 20;
    printing::MemoryPictureSource source(data, size);
    if (auto dib = printing::ReadGifPicture(source)) {
        if (dib->Header().BitCount != 8 || dib->PaletteBytes() != 1024) std::abort();
        CheckPicture(*dib);
    }
    return 0;
}
