#pragma once
// Graphics mode: a 640 x 480 raster behind the terminal window that the
// host's sixel data draws into, with 16 colour registers, and the pen state
// of the Tek-style operations. The window copies the raster when it repaints.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/screen_buffer.h"
#include "emulation/operations/screen_operations.h"

namespace emulation {

inline constexpr int32_t kGraphicsWidth = 640;
inline constexpr int32_t kGraphicsHeight = 480;
inline constexpr int32_t kColourRegisters = 16;
// The longest pending colour, repeat or other command kept.
inline constexpr size_t kSixelPendingMax = 30;

// What graphics asks of the window. Every slot is filled; the do-nothing
// answers suit a program without a window.
struct GraphicsWindowPort {
    // Pixels left..right-1, top..bottom-1 of the raster changed.
    void (*Invalidate)(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The window's client area is filled with black (entering or resetting graphics).
    void (*ClearWindow)();
};
GraphicsWindowPort NullGraphicsWindowPort();

struct SixelGraphicsState {
    // Pixels row by row from the top left; empty outside graphics mode.
    std::vector<console::ColorRef> Raster;
    int32_t X = 0;  // column of the next sixel, in pixels
    int32_t Y = 0;  // top row of the current six-pixel band
    std::string Pending;  // a "#", "!" or other command still being read
    std::array<console::ColorRef, kColourRegisters> Registers{};
    uint8_t Current = 0;  // the colour register that sixels are drawn in

    // The Tek-style pen, kept for the operations that move it; nothing draws from it.
    uint8_t TekMode = 7;
    int32_t TekX = 0;
    int32_t TekY = 0;  // -1: not set
    int32_t TekStepX = 8;
    int32_t TekStepY = 18;

    // The pixels changed since the window was last told (left..right-1,
    // top..bottom-1; empty when right is 0).
    int32_t ChangedLeft = 0;
    int32_t ChangedTop = 0;
    int32_t ChangedRight = 0;
    int32_t ChangedBottom = 0;

    GraphicsWindowPort Window = NullGraphicsWindowPort();

    // The data bytes since a line break inside a picture, held while it is
    // not known whether they are the picture's or the host's text after a
    // picture it never ended; Holding from the break on.
    std::string Held;
    bool Holding = false;
};
extern SixelGraphicsState SixelGraphics;
// Leaves graphics mode and forgets registers, pen and position; keeps the port.
void ResetSixelGraphics();

bool GraphicsActive();
// Makes the black raster and enters graphics mode at 0,0.
bool GraphicsEnter();
// Discards the raster and any pending command.
void GraphicsLeave();
// In graphics mode: raster and window back to black, position 0,0.
void GraphicsReset();
void GraphicsHome();
// Decodes one byte of sixel data.
void SixelPutChar(uint8_t c);

// A line break (CR or LF) inside sixel data: what was held is the picture's,
// and what follows is held until it shows which it is.
void SixelLineBreak();
// Holds count copies of a sixel data byte after a line break; false when
// nothing is being held (the byte is the picture's at once).
bool SixelHold(uint8_t c, int32_t count);
// The held bytes are the picture's: drawn, and holding stops.
void SixelReleaseHeld();
// The held bytes are text (a byte no picture holds came before the next
// line break): handed back, and holding stops.
std::string SixelTakeHeldText();

// Raster primitives; coordinates outside the raster are not kept.
void GraphicsSetPixel(int32_t x, int32_t y);
void GraphicsFillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);  // inclusive
void SetColourRegister(int32_t n, uint8_t r, uint8_t g, uint8_t b);
void SetPenColour(int32_t n);
void GraphicsClear();
// Tells the window once about every pixel changed since the last call (the
// rectangle that holds them); the receive loop calls it after each round.
void GraphicsShowChanges();
// The raster's pixel, black outside it or outside graphics mode.
console::ColorRef GraphicsPixel(int32_t x, int32_t y);

void GraphicsModeEnterOp(TermOp op, const TermOpParams& params);
void SixelStartOp(TermOp op, const TermOpParams& params);
void TekOp(TermOp op, const TermOpParams& params);

std::span<const TermOpBinding> GraphicsOperationBindings();
void RegisterGraphicsOperations();

}  // namespace emulation
