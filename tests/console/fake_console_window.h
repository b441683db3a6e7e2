/*
 * Stands in for the console window so tests can see what the screen buffer asked of it.
 * FakeConsoleWindow records each port call as an entry in a list or a counter bump, which tests
 * then compare against expected values. The free helpers read back what the window shows and what
 * the ring holds, as text or as raw cells, flags and attributes. ResetConsoleForTest resets
 * settings, layer and screen, attaches the fake, allocates the ring, and clears the fake last.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/console_primitives.h"
#include "console/console_settings.h"
#include "console/console_window_port.h"
#include "console/screen_buffer.h"

namespace console_test {

// Records what the screen buffer tells the window.
class FakeConsoleWindow final : public platform::ConsoleWindowPort {
  public:
    // Columns come before rows, in the same order as the InvalidateCells arguments, so a test can
    // build the expected value directly and compare with the defaulted ==.
    struct Rect {
        int32_t Col1, Col2, Row1, Row2;
        bool operator==(const Rect&) const = default;
    };
    struct Scroll {
        int32_t Left, Right, Top, Bottom, Dx, Dy;
        bool operator==(const Scroll&) const = default;
    };

    bool Exists = true;
    // Made on the first EnsureWindow, as the program's window is.
    bool MadeOnDemand = false;
    std::vector<Rect> Invalidated;
    std::vector<Rect> DrawnNow;  // Row1 == Row2 == the row
    std::vector<Scroll> Scrolls;
    std::vector<std::pair<int32_t, int32_t>> SizeReports;
    std::vector<uint32_t> Beeps;
    std::vector<std::pair<uint32_t, uint32_t>> Tones;
    int WholeInvalidations = 0;
    int Updates = 0;
    int CursorMoves = 0;
    int ViewTracks = 0;
    int ScrollBarResets = 0;
    int SelectionRemovals = 0;
    bool Due = true;  // what PaintDue answers

    // Restores every field to its default, including Exists, MadeOnDemand and Due, so tests must
    // set those after ResetConsoleForTest.
    void Clear() { *this = FakeConsoleWindow{}; }

    // When MadeOnDemand is set, the first call creates the window. Otherwise it only reports
    // Exists, so Exists = false with MadeOnDemand = false acts as a window that never appears.
    bool EnsureWindow() override {
        if (MadeOnDemand) Exists = true;
        return Exists;
    }
    bool WindowExists() override { return Exists; }
    void RemoveSelection() override { ++SelectionRemovals; }
    void InvalidateCells(int32_t c1, int32_t c2, int32_t r1, int32_t r2) override {
        Invalidated.push_back({c1, c2, r1, r2});
    }
    void InvalidateWindow() override { ++WholeInvalidations; }
    void UpdateWindow() override { ++Updates; }
    bool PaintDue() override { return Due; }
    void ScrollCellPixels(int32_t l, int32_t r, int32_t t, int32_t b, int32_t dx,
                          int32_t dy) override {
        Scrolls.push_back({l, r, t, b, dx, dy});
    }
    void DrawRowNow(int32_t row, int32_t c1, int32_t c2) override {
        DrawnNow.push_back({c1, c2, row, row});
    }
    void CursorMoved() override { ++CursorMoves; }
    void TrackCursorView() override { ++ViewTracks; }
    void ResetScrollBars() override { ++ScrollBarResets; }
    void ScreenSizeChanged(int32_t cols, int32_t textRows) override {
        SizeReports.emplace_back(cols, textRows);
    }
    void MessageBeep(uint32_t type) override { Beeps.push_back(type); }
    void Tone(uint32_t hz, uint32_t ms) override { Tones.emplace_back(hz, ms); }
};

// Window row (0-based) as text, one char per cell (non-ASCII cells show as '#').
inline std::string WindowRow(int32_t row) {
    std::string s;
    // Columns run from 0 here, while WindowCells and the ring helpers count rows or columns from
    // 1.
    for (int32_t c = 0; c < console::ConsoleScreen.Cols; ++c) {
        char16_t ch = *console::ScreenCharRow(c, row);
        // Only cells below 0x80 are copied as themselves, so a cell holding 0xE9 reads as '#'.
        // Control characters pass through unchanged.
        s.push_back(ch < 0x80 ? static_cast<char>(ch) : '#');
    }
    return s;
}

// Every cell the window shows, row after row.
inline std::vector<uint32_t> WindowCells() {
    // Each window row r fills its own slice starting at (r - 1) * Cols. With 80 columns, row 2
    // starts at offset 80.
    std::vector<uint32_t> cells(static_cast<size_t>(console::ConsoleScreen.Cols) *
                                static_cast<size_t>(console::ConsoleScreen.Rows));
    for (int32_t r = 1; r <= console::ConsoleScreen.Rows; ++r)
        console::ReadWindowCells(
            r, 1, console::ConsoleScreen.Cols,
            cells.data() + static_cast<size_t>(r - 1) * console::ConsoleScreen.Cols);
    return cells;
}

inline console::CellAttribute WindowAttr(int32_t col, int32_t row) {
    return *console::ScreenAttrRow(col, row);
}

// Text row (1-based) of the ring, as text.
inline std::string RingRow(int32_t row) {
    std::string s;
    const auto& ring = console::TermScreenRing;
    // Ring columns run from 1 to Width inclusive, matching the 1-based row passed to CellIndex.
    for (int32_t c = 1; c <= ring.Width; ++c) {
        char16_t ch = console::CellChar(ring.Cells[console::CellIndex(row, c)]);
        s.push_back(ch < 0x80 ? static_cast<char>(ch) : '#');
    }
    return s;
}

inline uint32_t RingCell(int32_t row, int32_t col) {
    return console::TermScreenRing.Cells[console::CellIndex(row, col)];
}

inline uint8_t RingFlags(int32_t row, int32_t col) {
    return console::TermScreenRing.Flags[console::CellIndex(row, col)];
}

// 80 x 25 window (24 text rows and a status row) over a ring of 100 lines of 80 cells.
inline void ResetConsoleForTest(FakeConsoleWindow& window, int32_t ringLines = 100) {
    console::ResetConsoleSettings();
    console::ResetConsoleLayer();
    console::ResetConsoleScreen();
    console::SetScreenWindow(&window);
    // With the default 100 lines the first argument is 100 * 80 * 4 = 32000, and each line is 80
    // cells wide.
    console::AllocTermScreenRing(ringLines * 80 * 4, 80);
    // Clearing comes last, so calls made during setup don't show up in the records a test checks.
    window.Clear();
}

}  // namespace console_test
