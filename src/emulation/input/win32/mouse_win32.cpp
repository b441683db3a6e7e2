/*
 * Handles the terminal window's mouse messages: dragging the left button builds a selection shown
 * by inverting the pixels of its cells, and each message also goes to the mouse reporting.
 * Inverting the same shape twice restores it, so the Shown flag in MouseSelection must always
 * match what is on the screen, and every change first inverts the old shape away. Right and middle
 * clicks run their configured actions. When a double-click action is set and reporting is off, the
 * single action waits on a timer for the double-click time, so a double-click can replace it.
 * InstallMouseWin32 hooks these handlers into the window.
 */
#include "emulation/input/win32/mouse_win32.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>

#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/globals.h"
#include "console/win32/terminal_window_win32.h"
#include "console/window_paint.h"
#include "emulation/input/mouse_actions.h"
#include "ui/clipboard/clipboard.h"

namespace emulation {
namespace {

// One timer per button, so a pending right click and a pending middle click can run side by side.
constexpr UINT_PTR kRightTimer = 5;
constexpr UINT_PTR kMiddleTimer = 6;

// WM_TIMER carries no position, so the press point is kept here until the deferred action runs.
POINT savedRight{};
POINT savedMiddle{};

MouseModifiers Modifiers() {
    // GetKeyState is negative while the key is down.
    return {GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0};
}

bool StreamShape() {
    // Block types 1 and 2 select row by row, like text; any other type selects a rectangle.
    return commands::Settings.BlockType == 1 || commands::Settings.BlockType == 2;
}

void InvertCells(HDC dc) {
    const auto& s = MouseSelection;
    if (StreamShape()) {
        const int32_t top = std::min(s.StartRow, s.EndRow);
        const int32_t bottom = std::max(s.StartRow, s.EndRow);
        for (int32_t row = top; row <= bottom; ++row) {
            int32_t first = 0, last = 0;
            // Rows for which StreamRowSpan gives no span are left unchanged.
            if (!StreamRowSpan(row, first, last)) continue;
            const console::PixelRect p = console::CellRectToPixels(first, row, last, row);
            RECT r{p.Left, p.Top, p.Right, p.Bottom};
            InvertRect(dc, &r);
        }
    } else {
        const console::PixelRect p =
            console::CellRectToPixels(s.StartCol, s.StartRow, s.EndCol, s.EndRow);
        RECT r{p.Left, p.Top, p.Right, p.Bottom};
        InvertRect(dc, &r);
    }
}

void Invert(HWND window) {
    HDC dc = GetDC(window);
    if (dc == nullptr) return;
    InvertCells(dc);
    ReleaseDC(window, dc);
}

void RemoveShownSelection() {
    HWND window = console::TerminalWindowHandle();
    // Without a window nothing can be inverted back, but the flag is still cleared.
    if (!MouseSelection.Shown) return;
    if (window != nullptr) Invert(window);
    MouseSelection.Shown = false;
}

// A repaint draws cells plain, so the selection is inverted again only inside the painted area;
// clipping keeps cells outside it, still inverted, from turning back.
void PaintShownSelection(HDC dc, const RECT& painted) {
    if (!MouseSelection.Shown) return;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, painted.left, painted.top, painted.right, painted.bottom);
    InvertCells(dc);
    RestoreDC(dc, saved);
}

void CellAt(LPARAM lParam, int32_t& col, int32_t& row) {
    const int32_t x = GET_X_LPARAM(lParam);
    const int32_t y = GET_Y_LPARAM(lParam);
    // The row is found first because finding the column needs the y position as well.
    row = console::PixelToRow(y);
    col = console::PixelToCol(x, y);
    console::globals.MouseCol = col;
    console::globals.MouseRow = row;
}

void ExtendTo(HWND window, int32_t col, int32_t row) {
    auto& s = MouseSelection;
    // The same end cell would invert the shape away and back for nothing.
    if (s.Shown && s.EndCol == col && s.EndRow == row) return;
    // Inverting the old shape and then the new leaves their difference changed.
    if (s.Shown) Invert(window);
    s.EndCol = col;
    s.EndRow = row;
    Invert(window);
    s.Shown = true;
}

void LeftDown(HWND window, LPARAM lParam) {
    int32_t col, row;
    CellAt(lParam, col, row);
    // The press is reported before the old selection goes, and capture keeps moves outside the
    // window arriving during the drag.
    ReportMouseEvent(MouseButton::Left, true, col, row, Modifiers());
    RemoveShownSelection();
    auto& s = MouseSelection;
    s.Dragging = true;
    SetCapture(window);
    s.StartCol = s.EndCol = col;
    s.StartRow = s.EndRow = row;
    Invert(window);
    s.Shown = true;
}

void LeftUp(HWND window, LPARAM lParam) {
    int32_t col, row;
    CellAt(lParam, col, row);
    const MouseModifiers m = Modifiers();
    ReportMouseEvent(MouseButton::Left, false, col, row, m);
    auto& s = MouseSelection;
    // A release without a drag that started here is only reported.
    if (!s.Dragging) return;
    ExtendTo(window, col, row);
    s.Dragging = false;
    ReleaseCapture();
    if (s.StartCol == s.EndCol && s.StartRow == s.EndRow) {
        // A click selects nothing, unless its cell holds a double-width character.
        int32_t widths[console::kMaxScreenCols];
        console::MeasureColumnWidths(row - 1, widths);
        // A column outside the screen, or a cell no wider than a normal cell, drops the one-cell
        // selection.
        if (col < 1 || col > console::kMaxScreenCols ||
            widths[col - 1] <= console::WindowPaint.CellWidth)
            RemoveShownSelection();
    }
    int32_t c1, r1, c2, r2;
    // With Alt held, a remaining selection goes to the clipboard at once, in the current block
    // shape.
    if (m.Alt && SelectionCells(c1, r1, c2, r2))
        ui::CopyScreenToClipboard(ui::ScreenCellRect{c1, r1, c2, r2}, commands::Settings.BlockType,
                                  true);
}

void OtherDown(MouseButton button, LPARAM lParam) {
    int32_t col, row;
    CellAt(lParam, col, row);
    ReportMouseEvent(button, true, col, row, Modifiers());
    const commands::MouseAction& a = button == MouseButton::Right
                                         ? commands::Settings.MouseRightClick
                                         : commands::Settings.MouseMiddleClick;
    RunMouseAction(a.Action, a.Argument.Get(), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), col,
                   row);
}

// Unlike a press, a double-click is not reported; it only runs its action.
void OtherDouble(MouseButton button, LPARAM lParam) {
    int32_t col, row;
    CellAt(lParam, col, row);
    const commands::MouseAction& a = button == MouseButton::Right
                                         ? commands::Settings.MouseRightDouble
                                         : commands::Settings.MouseMiddleDouble;
    RunMouseAction(a.Action, a.Argument.Get(), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), col,
                   row);
}

LPARAM PointParam(POINT p) {
    // Casting to WORD keeps the low 16 bits, so negative coordinates come back negative through
    // GET_X_LPARAM and GET_Y_LPARAM.
    return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

// Returns true when the message was handled here; result is always left at 0.
bool HandleMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    const auto& set = commands::Settings;
    const bool reporting = console::ConsoleLayer.MouseReporting != 0;
    switch (message) {
        case WM_LBUTTONDOWN:
            LeftDown(window, lParam);
            return true;
        case WM_LBUTTONUP:
            LeftUp(window, lParam);
            return true;
        case WM_MOUSEMOVE:
            if (MouseSelection.Dragging) {
                int32_t col, row;
                CellAt(lParam, col, row);
                ExtendTo(window, col, row);
            } else if ((wParam & MK_RBUTTON) != 0 && set.MouseRightClick.Action % 128 == 4) {
                // The right button held where its click adjusts the picture: dragging goes on
                // adjusting.
                MouseActions.AdjustPicture(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            }
            return true;
        case WM_LBUTTONDBLCLK: {
            int32_t col, row;
            CellAt(lParam, col, row);
            RunMouseAction(set.MouseLeftDouble.Action, set.MouseLeftDouble.Argument.Get(),
                           GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), col, row);
            return true;
        }
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            const bool right = message == WM_RBUTTONDOWN;
            const uint8_t dbl = right ? set.MouseRightDouble.Action : set.MouseMiddleDouble.Action;
            // While the host gets mouse reports, or no double action is set, the press acts at
            // once; otherwise the timer defers it.
            if (!reporting && dbl != 0) {
                POINT& saved = right ? savedRight : savedMiddle;
                saved = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                SetTimer(window, right ? kRightTimer : kMiddleTimer, GetDoubleClickTime(), nullptr);
            } else {
                OtherDown(right ? MouseButton::Right : MouseButton::Middle, lParam);
            }
            return true;
        }
        case WM_TIMER:
            // Timers this code did not start are left to other handlers.
            if (wParam != kRightTimer && wParam != kMiddleTimer) return false;
            KillTimer(window, wParam);
            OtherDown(wParam == kRightTimer ? MouseButton::Right : MouseButton::Middle,
                      PointParam(wParam == kRightTimer ? savedRight : savedMiddle));
            return true;
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK: {
            const bool right = message == WM_RBUTTONDBLCLK;
            // Stopping the timer cancels the deferred single action, so only the double action
            // runs, at the saved press point.
            KillTimer(window, right ? kRightTimer : kMiddleTimer);
            OtherDouble(right ? MouseButton::Right : MouseButton::Middle,
                        PointParam(right ? savedRight : savedMiddle));
            return true;
        }
        case WM_RBUTTONUP:
        case WM_MBUTTONUP: {
            int32_t col, row;
            CellAt(lParam, col, row);
            // A release is always reported, even when its press was deferred.
            ReportMouseEvent(message == WM_RBUTTONUP ? MouseButton::Right : MouseButton::Middle,
                             false, col, row, Modifiers());
            return true;
        }
        case WM_MOUSEWHEEL:
            // The wheel delta is signed: positive away from the user, negative toward.
            return MouseWheel(static_cast<int16_t>(GET_WHEEL_DELTA_WPARAM(wParam)),
                              GetKeyState(VK_MENU) < 0);
        default:
            return false;
    }
}

}  // namespace

// Call once before the window gets mouse messages.
void InstallMouseWin32() {
    console::WindowHandlers.Mouse = HandleMouse;
    console::WindowHandlers.RemoveSelection = RemoveShownSelection;
    console::WindowHandlers.PaintSelection = PaintShownSelection;
}

}  // namespace emulation
