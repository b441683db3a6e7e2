#pragma once
// The screen's geometry as a whole: applying a geometry text ("132",
// "80x43") to the window and the terminal screen ring, re-flowing the ring to
// a new column count, and drawing frame boxes over the screen.

#include <cstdint>
#include <string_view>

#include "console/console_primitives.h"

namespace emulation {

// Applies "80", "132" or columns X text rows (any letter case): the window
// gets the columns and the text rows plus the status row, the ring the
// columns. False, with nothing changed, for a text of another form, fewer
// than 80 columns, or a size the window or the ring cannot hold.
bool SetScreenGeometry(std::string_view text);

// Geometry changes made while one lives take the screen and the ring at once;
// the window (its size, the mode's font) follows when the outermost one ends,
// once, to the last geometry, and not at all when that is the one it had. A
// receive pass holds one: a host flipping the width back and forth costs the
// window one change per pass at most.
class WindowGeometryHold {
  public:
    WindowGeometryHold();
    ~WindowGeometryHold();
    WindowGeometryHold(const WindowGeometryHold&) = delete;
    WindowGeometryHold& operator=(const WindowGeometryHold&) = delete;
};

// Lays the ring out in n columns: the lines that end at the screen's last
// row survive, newest last, each cut or padded with blanks; the screen is
// redrawn.
void SetScreenColumns(int32_t n);

// Draws a single-line frame on the rectangle's edges in the colour selection
// kept by the saved cursor state; the right edge only when it lies on the
// screen, the bottom edge only when it lies above the status row. False for
// a rectangle without inside.
bool DrawFrameBox(const console::CellRect& rect);
// The same with double lines when style is "DOUBLE".
bool DrawFrameBox(const console::CellRect& rect, std::string_view style);

}  // namespace emulation
