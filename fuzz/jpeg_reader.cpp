// Any bytes as a JPEG file over a memory stream, in each colour mode the first
// byte picks: the library's errors leave by its jump, and a picture that loads
// is a whole block.
#include <cstddef>
#include <cstdint>

#include "printing/pictures/jpeg_reader.h"
#include "picture_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    printing::PictureLimits.MaxBlockBytes = size_t{16} << 20;
    printing::MemoryPictureSource source(data + 1, size - 1);
    if (auto dib = printing::ReadJpegPicture(source, data[0] % 3)) CheckPicture(*dib);
    return 0;
}
