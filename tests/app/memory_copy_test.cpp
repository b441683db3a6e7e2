#include "app/memory_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using app::memory_copy::MoveBytes;

std::vector<unsigned char> Pattern(size_t size) {
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    return bytes;
}

// Every length across the short sizes and the switch to the long copies, between separate
// buffers at odd alignments: exactly the n bytes change.
TEST(MemoryCopy, SeparateBuffersGetExactlyTheBytes) {
    for (size_t n = 0; n <= 300; ++n) {
        for (size_t misalign : {0, 1, 7, 13}) {
            const auto source = Pattern(n + 32);
            std::vector<unsigned char> target(n + 32, 0xEE);
            MoveBytes(target.data() + misalign, source.data() + 3, n);
            std::vector<unsigned char> expected(n + 32, 0xEE);
            std::memcpy(expected.data() + misalign, source.data() + 3, n);
            ASSERT_EQ(target, expected) << "n " << n << " misalign " << misalign;
        }
    }
}

// Overlapping ranges in both directions copy as memmove does, whatever the distance.
TEST(MemoryCopy, OverlappingRangesCopyAsMemmove) {
    for (size_t n : {1u, 2u, 3u, 5u, 8u, 15u, 16u, 17u, 31u, 33u, 63u, 64u, 65u, 100u, 257u, 4099u}) {
        for (size_t distance : {1u, 2u, 15u, 16u, 17u, 40u, 64u, 200u}) {
            for (bool up : {true, false}) {
                auto bytes = Pattern(n + distance + 16);
                auto expected = bytes;
                unsigned char* from = bytes.data() + (up ? 0 : distance);
                unsigned char* to = bytes.data() + (up ? distance : 0);
                MoveBytes(to, from, n);
                std::memmove(expected.data() + (up ? distance : 0),
                             expected.data() + (up ? 0 : distance), n);
                ASSERT_EQ(bytes, expected) << "n " << n << " distance " << distance << " up " << up;
            }
        }
    }
}

}  // namespace
