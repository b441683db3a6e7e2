// Arbitrary sixel data into the 640 x 480 raster: the position stays on the
// raster, pending commands stay short, and every rectangle handed to the
// window lies inside the raster.

#include <cstddef>
#include <cstdint>

#include "emulation/graphics/sixel_graphics.h"

using namespace emulation;

namespace {

void CheckInvalidate(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (left < 0 || top < 0 || right > kGraphicsWidth || bottom > kGraphicsHeight ||
        left >= right || top >= bottom)
        __builtin_trap();
}

void NoClear() {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResetSixelGraphics();
    SixelGraphics.Window = {CheckInvalidate, NoClear};
    GraphicsEnter();
    for (size_t i = 0; i < size; ++i) {
        SixelPutChar(data[i]);
        const auto& g = SixelGraphics;
        if (g.X < 0 || g.X > kGraphicsWidth || g.Y < 0 || g.Y > kGraphicsHeight ||
            g.Pending.size() > kSixelPendingMax || g.Current >= kColourRegisters ||
            g.Raster.size() != static_cast<size_t>(kGraphicsWidth) * kGraphicsHeight)
            __builtin_trap();
    }
    GraphicsLeave();
    if (!SixelGraphics.Raster.empty() || GraphicsActive()) __builtin_trap();
    return 0;
}
