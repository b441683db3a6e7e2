// Any bytes as a BMP picture: a picture that loads holds exactly its header,
// colour table and rows, and every pixel and the adjusted copy stay inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "printing/pictures/bmp_reader.h"
#include "picture_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    printing::PictureLimits.MaxBlockBytes = size_t{16} << 20;
    printing::MemoryPictureSource source(data, size);
    if (auto dib = printing::ReadBmpPicture(source)) CheckPicture(*dib);
    return 0;
}
