// The ring of screen cells: its storage, where a cell lies, which ring columns
// the window shows, and reads and writes of whole cells.

#include <new>
#include <array>

#include "console/console_primitives.h"
#include "console/console_primitives_internal.h"
#include "console/local_screen.h"

namespace console {

using namespace primitives_detail;

TermScreenRingState TermScreenRing;
bool NoCommInputReady(int32_t) {
    return false;
}
void NoConsoleLayerWork() {}
void NoCaptureCells(const char16_t*, int32_t) {}

ConsoleLayerState ConsoleLayer;

namespace primitives_detail {

// Clips ring columns c1..c2 to the shown range and turns them into 0-based window columns. For
// example, with ViewLeftColumn 10, ViewRightLimit 91 and 80 window columns, c1 5 and c2 20 give lo
// 11, hi 20 and offset 11, so w1 is 0 and w2 is 9.
bool ShownSpan(int64_t c1, int64_t c2, bool unshifted, int32_t& w1, int32_t& w2) {
    int64_t lo, hi, offset;
    if (unshifted) {
        lo = std::max<int64_t>(c1, 1);
        hi = std::min<int64_t>(c2, L().ScreenWidth);
        offset = 1;
    } else {
        lo = std::max<int64_t>(c1, static_cast<int64_t>(R().ViewLeftColumn) + 1);
        hi = std::min<int64_t>(c2, static_cast<int64_t>(R().ViewRightLimit) - 1);
        offset = static_cast<int64_t>(R().ViewLeftColumn) + 1;
    }
    // Never past the window's own columns, whatever the view says.
    hi = std::min<int64_t>(hi, offset + ConsoleScreen.Cols - 1);
    // An empty span after clipping leaves w1 and w2 untouched, so callers must test the result
    // before using them.
    if (lo > hi) return false;
    w1 = ClampInt(lo - offset, INT32_MIN, INT32_MAX);
    w2 = ClampInt(hi - offset, INT32_MIN, INT32_MAX);
    return true;
}

int32_t ShownColumn(int32_t c) {
    // Status-mode output keeps ring column 1 at window column 0, ignoring the horizontal view.
    if (!L().StatusMode) return ShownTextColumn(c);
    int32_t w1, w2;
    return ShownSpan(c, c, true, w1, w2) ? w1 : -1;
}

}  // namespace primitives_detail

void ResetConsoleLayer() {
    ConsoleLayer = ConsoleLayerState{};
    TermScreenRing = TermScreenRingState{};
    ResetLocalScreen();
}

bool AllocTermScreenRing(int32_t bytes, int32_t width) {
    width = ClampInt(width, 1, kMaxScreenCols);
    // Never fewer lines than the text rows and the status row need, so every row has its own line.
    // For example, 40000 bytes at width 80 give 125 lines, while 1000 bytes give 3, which is
    // raised to 25.
    int64_t minLines = std::max({L().ScreenRows, L().LastRow, 1});
    minLines = std::min<int64_t>(minLines, kMaxScreenRows);
    int64_t lines = std::max<int64_t>(std::max(bytes, 0) / 4 / width, minLines);
    int64_t cells = lines * width;
    // The byte count must fit BufferBytes, an int32_t.
    if (cells * 4 > INT32_MAX) return false;
    std::vector<uint32_t> newCells;
    std::vector<uint8_t> newFlags;
    try {
        newCells.assign(static_cast<size_t>(cells), MakeCell(u' ', L().AttrColorMap[0]));
        newFlags.assign(static_cast<size_t>(cells), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The new storage is swapped in only after both vectors are built, so a failed allocation
    // leaves the old ring whole.
    auto& r = R();
    r.Cells.swap(newCells);
    r.Flags.swap(newFlags);
    r.BufferBytes = static_cast<int32_t>(cells * 4);
    r.Width = width;
    r.LineCount = static_cast<int32_t>(lines);
    r.TopLine = 0;
    r.Turned = false;
    r.DirectLines = r.LineCount;
    r.ViewLeftColumn = 0;
    // The view starts at ring column 1 and shows one screen width.
    r.ViewRightLimit = L().ScreenWidth + 1;
    return true;
}

void SettleTurnedRowsNow() {
    auto& r = R();
    if (!r.Turned) return;
    std::array<uint8_t, 256> pos = r.RowPos;
    const int32_t rows = r.TurnRows;
    // Turned is cleared before any copy, so RingLine addresses lines by plain position from
    // TopLine while the lines are moved.
    r.Turned = false;
    r.DirectLines = r.LineCount;
    // Row k takes the line of position pos[k]: each cycle of that mapping moves along its
    // rows with one line held aside.
    const auto width = static_cast<size_t>(r.Width);
    uint32_t cells[kMaxScreenCols];
    uint8_t flags[kMaxScreenCols];
    for (int32_t start = 1; start <= rows; ++start) {
        if (pos[static_cast<size_t>(start)] == start) continue;
        std::memcpy(cells, RingLine(start), sizeof(uint32_t) * width);
        std::memcpy(flags, FlagLine(start), width);
        int32_t k = start;
        for (;;) {
            const int32_t next = pos[static_cast<size_t>(k)];
            // Each position visited is marked as settled, so a later start inside the same cycle
            // is skipped.
            pos[static_cast<size_t>(k)] = static_cast<uint8_t>(k);
            if (next == start) break;
            std::memcpy(RingLine(k), RingLine(next), sizeof(uint32_t) * width);
            std::memcpy(FlagLine(k), FlagLine(next), width);
            k = next;
        }
        std::memcpy(RingLine(k), cells, sizeof(uint32_t) * width);
        std::memcpy(FlagLine(k), flags, width);
    }
}

int32_t CellIndex(int32_t row, int32_t column) {
    // An unusable ring answers cell 0 rather than an index into empty storage.
    if (!TermScreenRingUsable()) return 0;
    return RingLineOf(row) * R().Width + ClampInt(column, 1, R().Width) - 1;
}

int32_t ReadCells(int32_t row, int32_t column, int32_t count, uint32_t* dest) {
    if (count < 1 || dest == nullptr) return 0;
    auto& l = L();
    int32_t n = 0;
    if (!l.DirectWrite && !l.StatusMode) {
        if (RingRow(row) && column >= 1 && column <= RingCols()) {
            // The copy stops at the last ring column in use; ReadCells pads the rest of dest with
            // blanks.
            n = std::min(count, RingCols() - column + 1);
            std::memcpy(dest, RingLine(row) + column - 1, sizeof(uint32_t) * n);
        }
    } else {
        // In direct write and status mode the cells come from the window, which lags the ring
        // while scroll lines are pending, so it is redrawn first.
        if (l.PendingScrollLines != 0) RedrawScreen();
        n = ReadWindowCells(row, column, count, dest);
    }
    std::fill(dest + n, dest + count, MakeCell(u' ', l.AttrColorMap[0]));
    return n;
}

int32_t WriteCells(int32_t row, int32_t column, int32_t count, const uint32_t* source) {
    if (count < 1 || source == nullptr || column < 1) return 0;
    Prologue();
    auto& l = L();
    // Direct write and status-row output go to the window alone and leave the ring untouched; ring
    // writes do not touch the window here.
    bool toWindow = l.DirectWrite || (l.StatusMode && row == l.StatusRow);
    if (!toWindow) {
        if (!RingRow(row) || column > RingCols()) return 0;
        int32_t n = std::min(count, RingCols() - column + 1);
        std::memcpy(RingLine(row) + column - 1, source, sizeof(uint32_t) * n);
        return n;
    }
    if (column > ConsoleScreen.Cols || row < 1) return 0;
    int32_t n = std::min(count, ConsoleScreen.Cols - column + 1);
    PutCells(source, column - 1, row - 1, n);
    return n;
}

void BeginDirectWrite() {
    auto& l = L();
    // A nested call would overwrite the saved view, width and margins, so only the first call
    // saves them.
    if (l.DirectWrite) return;
    l.DirectWrite = true;
    l.SavedViewLeftColumn = R().ViewLeftColumn;
    l.SavedScreenColumns = ScreenColumnsSetting();
    l.SavedMargins = {l.TopMargin, l.BottomMargin, l.LeftMargin, l.RightMargin};
    R().ViewLeftColumn = 0;
    R().ViewRightLimit = l.ScreenWidth + 1;
    // The ScreenColumns setting takes the window width, clamped to 1..255 to fit its byte.
    SetScreenColumnsSetting(static_cast<uint8_t>(ClampInt(l.ScreenWidth, 1, 255)));
    l.TopMargin = 1;
    l.BottomMargin = l.ScreenRows;
    l.LeftMargin = 1;
    l.RightMargin = l.ScreenWidth;
    l.StatusMode = false;
}

void EndDirectWrite() {
    auto& l = L();
    if (!l.DirectWrite) return;
    R().ViewLeftColumn = l.SavedViewLeftColumn;
    // The right limit is rebuilt from the saved left column and the screen width, not saved
    // itself.
    R().ViewRightLimit = l.SavedViewLeftColumn + l.ScreenWidth + 1;
    SetScreenColumnsSetting(l.SavedScreenColumns);
    l.TopMargin = l.SavedMargins[0];
    l.BottomMargin = l.SavedMargins[1];
    l.LeftMargin = l.SavedMargins[2];
    l.RightMargin = l.SavedMargins[3];
    RedrawScreen();
    l.DirectWrite = false;
}

// Steps to the next cell in reading order; after the last cell of the bottom text row it goes back
// to row 1, column 1 without scrolling.
void NextCellPos(int32_t& row, int32_t& column) {
    if (column < Columns()) {
        ++column;
    } else if (row < L().ScreenRows) {
        ++row;
        column = 1;
    } else {
        row = 1;
        column = 1;
    }
}

}  // namespace console
