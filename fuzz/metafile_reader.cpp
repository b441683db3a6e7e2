// Any bytes as a WMF file at a resolution the first two bytes give: a layout
// that is accepted lies inside the file, with records whose own header fits;
// the same bytes as an enhanced metafile, whose checked records never grow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "printing/pictures/metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t resolution = static_cast<int16_t>(data[0] | data[1] << 8);
    const std::vector<uint8_t> file(data + 2, data + size);
    if (const auto layout = printing::MeasureWmf(file, resolution)) {
        if (layout->RecordsAt + layout->RecordsSize > file.size() || layout->RecordsSize < 18)
            std::abort();
    }
    if (file.size() >= 32) {
        int32_t v[8];
        for (int i = 0; i < 8; ++i)
            v[i] = static_cast<int32_t>(file[4 * i] | file[4 * i + 1] << 8 | file[4 * i + 2] << 16 |
                                        static_cast<uint32_t>(file[4 * i + 3]) << 24);
        (void)printing::EmfPictureSize(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], {1, 1});
    }
    // The records kept of an enhanced metafile stay inside the file: no more bytes than it had,
    // and the size the header states is what is given.
    if (const auto records = printing::CheckedEmfRecords(file)) {
        const uint32_t stated = static_cast<uint32_t>((*records)[48] | (*records)[49] << 8 |
                                                      (*records)[50] << 16 |
                                                      static_cast<uint32_t>((*records)[51]) << 24);
        if (records->size() > file.size() || stated != records->size()) std::abort();
    }
    return 0;
}
