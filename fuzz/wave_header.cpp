// Arbitrary wave images through the header clamp: afterwards the RIFF size
// and every chunk's size lie within the bytes there are, so a player that
// trusts them reads nothing beyond.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "commands/media_player.h"

namespace {
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> image(data, data + size);
    // Most inputs get a RIFF head so the chunk walk is reached.
    if (size > 0 && (data[0] & 1)) {
        const uint8_t head[] = {'R', 'I', 'F', 'F'};
        image.insert(image.begin(), head, head + 4);
    }
    commands::ClampWaveImage(image);
    const size_t n = image.size();
    if (n < 12 || image[0] != 'R' || image[1] != 'I' || image[2] != 'F' || image[3] != 'F')
        return 0;
    if (Le32(image, 4) > n - 8) __builtin_trap();
    size_t at = 12;
    while (at + 8 <= n) {
        const uint32_t chunk = Le32(image, at + 4);
        if (chunk > n - at - 8) __builtin_trap();
        at += 8 + chunk + (chunk & 1);
    }
    return 0;
}
