#include "emulation/operations/screen_geometry.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "commands/settings_record.h"
#include "console/console_settings.h"
#include "console/glyphs/screen_font_model.h"
#include "console/screen_buffer.h"

namespace emulation {
namespace {

using console::ConsoleLayer;
using console::TermScreenRing;

// The font cell size kept for the mode's width class (80 columns or wide),
// so that a wide mode gets its smaller cells and fits the work area; the
// size the font was made with is kept, unless the mode's window is zoomed. A change
// within the class, or between classes kept alike, leaves the font as it is.
void ApplyModeFont(int32_t columns, int32_t oldColumns) {
    auto& s = commands::Settings;
    const size_t slot = columns > 80 ? 1 : 0;
    const size_t oldSlot = oldColumns > 80 ? 1 : 0;
    const int height = s.FontCellSize[slot * 2].Get();
    const int width = s.FontCellSize[slot * 2 + 1].Get();
    if (height <= 0) return;
    if (slot == oldSlot || (s.FontCellSize[oldSlot * 2].Get() == height &&
                            s.FontCellSize[oldSlot * 2 + 1].Get() == width &&
                            s.FontOption[oldSlot] == s.FontOption[slot]))
        return;
    console::ScreenFontChange change;
    if (!console::SetScreenFont(std::to_string(height) + "x" + std::to_string(width),
                                s.FontOption[slot] != 0 ? "BOLD" : "", "", change))
        return;
    if ((slot == 0 ? s.Zoomed80 : s.Zoomed132) != 0) return;
    s.FontCellSize[slot * 2].Set(static_cast<uint16_t>(change.Height));
    s.FontCellSize[slot * 2 + 1].Set(static_cast<uint16_t>(change.Width));
}

// The mode's font waits for the outermost hold to end; it is chosen for the
// columns of then against those of before the first change.
struct HeldFont {
    int Depth = 0;
    bool Pending = false;
    int32_t FromColumns = 0;
} heldFont;

bool ReadNumber(std::string_view text, int32_t& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The window took its new size: the console layer's rows and columns follow,
// the ring takes the new width, rows the screen gained are blank.
void ResizeScreen(int32_t columns, int32_t textRows) {
    auto& l = ConsoleLayer;
    const int32_t row = l.CursorRow;
    const int32_t col = l.CursorCol;
    const int32_t selection = l.AttrSelection;
    const int32_t oldRows = l.ScreenRows;
    const int32_t statusRows = std::clamp(l.LastRow - l.ScreenRows, 0, 1);
    l.ScreenRows = textRows;
    l.LastRow = textRows + statusRows;
    l.StatusRow = l.LastRow;
    l.ScreenWidth = columns;
    if (TermScreenRing.Width != columns) SetScreenColumns(columns);
    console::SetScreenColumnsSetting(static_cast<uint8_t>(columns));
    // Ring lines below the old screen hold the oldest scroll-back.
    if (textRows > oldRows)
        console::FillCellRect({1, columns, oldRows + 1, textRows},
                              console::MakeCell(u' ', l.AttrColorMap[0]));
    l.BottomMargin = std::clamp(l.BottomMargin, 1, textRows);
    l.TopMargin = std::clamp(l.TopMargin, 1, l.BottomMargin);
    l.RightMargin = std::clamp(l.RightMargin, 1, columns);
    l.LeftMargin = std::clamp(l.LeftMargin, 1, l.RightMargin);
    TermScreenRing.ViewLeftColumn = 0;
    TermScreenRing.ViewRightLimit = columns + 1;
    console::RedrawScreen();
    l.AttrSelection = selection;
    console::GotoRowCol(std::min(row, textRows), std::min(col, columns));
}

}  // namespace

namespace {
// Lays the ring out in n columns and at least `bytes` (the lines that end at
// the screen's last row survive, newest last); false when it cannot.
bool RelayRing(int32_t bytes, int32_t n);
}  // namespace

bool SetScreenGeometry(std::string_view text) {
    std::string t(text.substr(0, 80));
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto& l = ConsoleLayer;
    int32_t columns = 0;
    int32_t rows = l.ScreenRows;
    if (t == "80" || t == "132") {
        columns = t == "80" ? 80 : 132;
    } else {
        const size_t x = t.find('X');
        if (x == std::string::npos || !ReadNumber(std::string_view(t).substr(0, x), columns) ||
            !ReadNumber(std::string_view(t).substr(x + 1), rows))
            return false;
    }
    const int32_t statusRows = std::clamp(l.LastRow - l.ScreenRows, 0, 1);
    if (columns < 80 || columns > console::kMaxScreenCols || rows < 1 ||
        rows + statusRows > console::kMaxScreenRows)
        return false;
    // The scroll-back holds at least the screen: a ring too small for every
    // row of the new screen grows, keeping what it holds.
    const int64_t screenBytes = int64_t{4} * columns * (rows + statusRows);
    if (TermScreenRing.BufferBytes / 4 / columns < rows + statusRows &&
        !RelayRing(static_cast<int32_t>(screenBytes), std::max(TermScreenRing.Width, columns)))
        return false;

    const int32_t oldColumns = l.ScreenWidth;
    console::SetScreenSize(columns, rows + statusRows);
    const auto& window = console::ConsoleScreen;
    if (window.Cols != columns || window.Rows != rows + statusRows) return false;
    if (heldFont.Depth == 0) {
        ApplyModeFont(columns, oldColumns);
    } else if (!heldFont.Pending) {
        heldFont.Pending = true;
        heldFont.FromColumns = oldColumns;
    }
    ResizeScreen(columns, rows);
    return true;
}

WindowGeometryHold::WindowGeometryHold() {
    ++heldFont.Depth;
    console::HoldWindowSize();
}

WindowGeometryHold::~WindowGeometryHold() {
    console::ReleaseWindowSize();
    if (--heldFont.Depth > 0 || !heldFont.Pending) return;
    heldFont.Pending = false;
    ApplyModeFont(ConsoleLayer.ScreenWidth, heldFont.FromColumns);
}

void SetScreenColumns(int32_t n) {
    auto& ring = TermScreenRing;
    n = std::clamp(n, 1, console::kMaxScreenCols);
    if (!console::TermScreenRingUsable() || ring.Width == n) {
        console::SetScreenColumnsSetting(static_cast<uint8_t>(n));
        return;
    }
    if (RelayRing(ring.BufferBytes, n)) console::RedrawScreen();
}

namespace {
bool RelayRing(int32_t bytes, int32_t n) {
    auto& ring = TermScreenRing;
    if (!console::TermScreenRingUsable()) {
        if (!console::AllocTermScreenRing(bytes, n)) return false;
        console::SetScreenColumnsSetting(static_cast<uint8_t>(n));
        return true;
    }
    console::SettleTurnedRows();
    const std::vector<uint32_t> oldCells = ring.Cells;
    const std::vector<uint8_t> oldFlags = ring.Flags;
    const int32_t oldWidth = ring.Width;
    const int32_t oldLines = ring.LineCount;
    const int32_t screenRows = std::clamp(ConsoleLayer.ScreenRows, 1, oldLines);
    const int32_t lastLine = (ring.TopLine + screenRows - 1) % oldLines;
    if (!console::AllocTermScreenRing(bytes, n)) return false;
    console::SetScreenColumnsSetting(static_cast<uint8_t>(n));

    const int32_t keep = std::min(ring.LineCount, oldLines);
    const int32_t copy = std::min(oldWidth, n);
    for (int32_t k = 0; k < keep; ++k) {
        const int32_t from = ((lastLine - keep + 1 + k) % oldLines + oldLines) % oldLines;
        const size_t src = static_cast<size_t>(from) * oldWidth;
        const size_t dst = static_cast<size_t>(k) * n;
        std::memcpy(ring.Cells.data() + dst, oldCells.data() + src, sizeof(uint32_t) * copy);
        std::memcpy(ring.Flags.data() + dst, oldFlags.data() + src, static_cast<size_t>(copy));
    }
    ring.TopLine = std::max(keep - screenRows, 0);
    return true;
}
}  // namespace

bool DrawFrameBox(const console::CellRect& r) {
    return DrawFrameBox(r, "SINGLE");
}

bool DrawFrameBox(const console::CellRect& r, std::string_view style) {
    if (r.Left == 0 || r.Right == 0 || r.Top == 0 || r.Bottom == 0 || r.Left >= r.Right ||
        r.Top >= r.Bottom)
        return false;
    auto& l = ConsoleLayer;
    // Corners and lines of code page 437: top-left, horizontal, top-right,
    // vertical, bottom-left, bottom-right; single or double lines.
    constexpr uint8_t kSingle[6] = {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9};
    constexpr uint8_t kDouble[6] = {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC};
    const bool doubleLines =
        style.size() == 6 && std::equal(style.begin(), style.end(), "DOUBLE",
                                        [](char a, char b) { return (a & ~0x20) == b; });
    const uint8_t* kFrame = doubleLines ? kDouble : kSingle;
    const int32_t selection = l.AttrSelection;
    l.AttrSelection = l.SavedAttrSelection == console::kSelectionInherit ? 0 : l.SavedAttrSelection;
    const bool rightEdge = r.Right <= l.ScreenWidth;
    auto edgeRow = [&](int32_t row, uint8_t left, uint8_t right) {
        std::string line(1, static_cast<char>(left));
        // The horizontals end where the ring's row does, however far away
        // the right corner was asked to be.
        const int32_t lastHorizontal = std::min(r.Right - 1, std::max(console::Columns(), 1));
        line.append(static_cast<size_t>(std::max(0, lastHorizontal - r.Left)),
                    static_cast<char>(kFrame[1]));
        if (rightEdge) line.push_back(static_cast<char>(right));
        console::GotoRowCol(row, r.Left);
        console::WriteScreenStr(line, 437);
    };
    const char vertical = static_cast<char>(kFrame[3]);
    edgeRow(r.Top, kFrame[0], kFrame[2]);
    for (int32_t row = r.Top + 1; row <= std::min(l.ScreenRows, r.Bottom - 1); ++row) {
        console::GotoRowCol(row, r.Left);
        console::WriteScreenStr(std::string_view(&vertical, 1), 437);
        if (rightEdge) {
            console::GotoRowCol(row, r.Right);
            console::WriteScreenStr(std::string_view(&vertical, 1), 437);
        }
    }
    if (r.Bottom <= l.ScreenRows) edgeRow(r.Bottom, kFrame[4], kFrame[5]);
    l.AttrSelection = selection;
    return true;
}

}  // namespace emulation
