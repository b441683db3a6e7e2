#pragma once
// What the mouse does in the terminal window, decided without the platform:
// the reports the host asked for, the selection's shape, and the actions on
// the word, bracketed choice or address under the pointer.

#include <cstdint>
#include <string>
#include <string_view>

namespace emulation {

// The longest text a pick or a report queues for the host.
inline constexpr size_t kMousePickMax = 132;

enum class MouseButton : uint8_t { Left, Middle, Right };
struct MouseModifiers {
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
};

// The report of a press or release at 1-based cell (col, row) in the
// console's reporting mode, before the 8-bit conversion; empty when the mode
// or its event flags leave the event out. Cells past what a byte can carry
// are reported at the largest value.
std::string MouseReportBytes(MouseButton button, bool press, int32_t col, int32_t row,
                             MouseModifiers modifiers);
// Sends the report as the host expects it: presses and button-report
// releases join the pending input (never replacing it), short-report
// releases go out at once. False when nothing was sent or queued.
bool ReportMouseEvent(MouseButton button, bool press, int32_t col, int32_t row,
                      MouseModifiers modifiers);

// The selection, in 1-based cells.
struct MouseSelectionState {
    int32_t StartCol = 0;
    int32_t StartRow = 0;
    int32_t EndCol = 0;
    int32_t EndRow = 0;
    bool Shown = false;
    bool Dragging = false;
};
extern MouseSelectionState MouseSelection;
void ResetMouseSelection();

// The columns a stream or wrap selection covers on a row; false when none.
bool StreamRowSpan(int32_t row, int32_t& first, int32_t& last);
bool PointInSelection(int32_t col, int32_t row);
// The selection's characters in reading order, no separators, at most 255 bytes.
std::string SelectionText();
// The shown selection as a normalised rectangle (for copying); false when none.
bool SelectionCells(int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2);

// Picks at 1-based cell (col, row) of the window, empty when there is nothing to pick. A word
// or a menu choice is the screen's text (the fillers of double-width characters dropped), at
// most kMousePickMax units, which goes to the host as typed text does; an address is its bytes
// for the shell, at most kMousePickMax long.
std::u16string WordPick(int32_t col, int32_t row, bool underscoreInWords);
std::u16string BracketPick(int32_t col, int32_t row);
std::string AddressPick(int32_t col, int32_t row);

// What a wheel turn does, from the state it depends on.
enum class WheelEffect : uint8_t { Nothing, KeyUp, KeyDown, Escape, StartReview, Default };
struct WheelState {
    bool Alt = false;
    bool LocalScreen = false;
    bool Review = false;
    bool ReviewAtLiveScreen = false;
    bool MainLoopIdle = false;
    uint8_t Action = 1;  // the settings' MouseWheelAction
};
WheelEffect MouseWheelEffect(int16_t delta, const WheelState& state);
// Applies the effect of a wheel turn in the program's present state; false
// when the window's default handling should have it.
bool MouseWheel(int16_t delta, bool alt);

// What the actions need of other units. Every slot is filled; the null table
// does nothing.
struct MouseActionPort {
    void (*StartMacro)(uint16_t key);
    void (*AdjustPicture)(int32_t x, int32_t y);
    void (*RunCommand)(std::string_view line);
    void (*ShowPopup)(int32_t x, int32_t y, std::string_view address);
    void (*CopySelection)(int32_t col1, int32_t row1, int32_t col2, int32_t row2, uint8_t blockType,
                          bool selection);
    void (*Paste)();
    void (*ShowCharInfo)();
};
MouseActionPort NullMouseActionPort();
extern MouseActionPort MouseActions;

// Runs action byte action (taken modulo 128) with its argument at client
// pixel (x, y), on 1-based cell (col, row).
void RunMouseAction(uint8_t action, uint16_t argument, int32_t x, int32_t y, int32_t col,
                    int32_t row);

}  // namespace emulation
