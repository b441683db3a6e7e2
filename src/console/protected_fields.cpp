/*
 * Keeps protected fields in the ring's per-cell flag array, which runs parallel to the cell array:
 * kCellFieldStart marks the cell where a field begins and kCellProtected marks cells that erasure
 * and cursor walks pass over. SetFieldAttr puts a mark at the cursor, writes a blank there and
 * recolours the following cells up to the next mark. EraseUnprotected blanks spans while leaving
 * protected and mark cells alone. SkipProtected and TabField move the cursor off protected cells
 * or to the next unprotected field. Each change repaints only the changed span of a row through
 * RepaintRowSpan.
 */
#include "console/protected_fields.h"

#include <algorithm>

#include "console/console_primitives.h"
#include "console/console_primitives_internal.h"
#include "console/screen_buffer.h"

namespace console {
namespace {

auto& L() {
    return ConsoleLayer;
}

// Ring columns of a row that cursor moves and erasures use.
int32_t FieldColumns() {
    // At least 1 even when the ring has no width, so loops over columns always have a valid range.
    return std::max(1, std::min(Columns(), TermScreenRing.Width));
}

bool RowUsable(int32_t row) {
    return row >= 1 && row <= L().ScreenRows && TermScreenRingUsable();
}

// Positions off the screen or ring read as flags 0, so walks treat them as unprotected.
uint8_t FlagsAt(int32_t row, int32_t col) {
    if (!RowUsable(row) || col < 1 || col > FieldColumns()) return 0;
    // The column lies within the ring's width, so it is its own index in the line.
    const auto line = static_cast<size_t>(primitives_detail::RingLineOf(row));
    return TermScreenRing.Flags[line * static_cast<size_t>(TermScreenRing.Width) +
                                static_cast<size_t>(col - 1)];
}

// Shows ring columns c1..c2 of a row in the window as the ring holds them.
void RepaintRowSpan(int32_t row, int32_t c1, int32_t c2) {
    const auto& r = TermScreenRing;
    // Window column is ring column minus ViewLeftColumn minus 1. For example, ViewLeftColumn 10,
    // window 15 columns wide, span 5..30: first becomes 11, last becomes 25, and 15 cells go to
    // window column 0.
    const int32_t first = std::max(c1, r.ViewLeftColumn + 1);
    int32_t last = std::min(c2, r.ViewRightLimit - 1);
    last = std::min(last, r.ViewLeftColumn + ConsoleScreen.Cols);
    if (first > last) return;
    primitives_detail::TakeCellCursorOff();
    const uint32_t* line = r.Cells.data() + CellIndex(row, 1);
    PutCells(line + first - 1, first - r.ViewLeftColumn - 1, row - 1, last - first + 1);
}

void EraseRow(int32_t row, int32_t c1, int32_t c2, bool stopAtProtected, bool resetColour,
              char16_t ch) {
    if (!RowUsable(row) || c1 > c2) return;
    const size_t base = static_cast<size_t>(CellIndex(row, 1));
    uint32_t* cells = TermScreenRing.Cells.data() + base;
    uint8_t* flags = TermScreenRing.Flags.data() + base;
    int32_t changedFirst = 0;
    int32_t changedLast = 0;
    for (int32_t c = c1; c <= c2; ++c) {
        const uint8_t f = flags[c - 1];
        // With stopAtProtected the erasure ends at the first protected cell; otherwise protected
        // and mark cells are skipped and the rest of the span is still erased.
        if (stopAtProtected && (f & kCellProtected)) break;
        if (f & (kCellProtected | kCellFieldStart)) continue;
        const CellAttribute attr = resetColour ? L().AttrColorMap[0] : CellAttr(cells[c - 1]);
        cells[c - 1] = MakeCell(ch, attr);
        flags[c - 1] = 0;
        if (changedFirst == 0) changedFirst = c;
        // The repainted span runs from the first to the last changed cell, so skipped cells
        // between them are repainted unchanged.
        changedLast = c;
    }
    if (changedFirst != 0) RepaintRowSpan(row, changedFirst, changedLast);
}

}  // namespace

void SetFieldAttr(uint8_t colour, FieldProtection protection) {
    auto& l = L();
    if (l.DirectWrite || !TermScreenRingUsable() || !RowUsable(l.CursorRow)) return;
    // Protected sets the protection bit, Unprotected clears it, and Keep leaves both masks
    // neutral.
    uint8_t keep = 0xFF;
    uint8_t set = 0;
    if (protection == FieldProtection::Protected) set = kCellProtected;
    if (protection == FieldProtection::Unprotected) keep = static_cast<uint8_t>(~kCellProtected);
    const int32_t cols = FieldColumns();
    {
        const int32_t col = std::clamp(l.CursorCol, 1, cols);
        uint8_t& f = TermScreenRing.Flags[static_cast<size_t>(CellIndex(l.CursorRow, col))];
        f = static_cast<uint8_t>((f & keep) | set | kCellFieldStart);
    }
    // The mark cell is shown as a blank in the plain selection, and the cursor moves past it
    // before the field is coloured.
    l.AttrSelection = 0;
    WriteScreenStr(" ", 0);
    WrapIfPastEnd();

    const CellAttribute field =
        colour == kSelectionDirect ? l.DirectAttr : l.AttrColorMap[colour & 15];
    // The protected colour index is ProtectAttrIndex ORed with the field colour and kept within
    // the 16-entry map.
    const CellAttribute protectedColour = l.AttrColorMap[(l.ProtectAttrIndex | colour) & 15];
    int32_t row = l.CursorRow;
    int32_t col = std::clamp(l.CursorCol, 1, cols + 1);
    // The field runs in reading order up to the next mark; it never passes the last text row.
    for (; row <= l.ScreenRows; ++row, col = 1) {
        // A cursor left at the pending-wrap column, cols + 1, colours nothing on its own row and
        // starts the next row at column 1.
        if (col > cols) continue;
        const size_t base = static_cast<size_t>(CellIndex(row, 1));
        uint32_t* cells = TermScreenRing.Cells.data() + base;
        uint8_t* flags = TermScreenRing.Flags.data() + base;
        const int32_t first = col;
        bool markFound = false;
        for (; col <= cols; ++col) {
            uint8_t& f = flags[col - 1];
            // The next mark belongs to another field, so it is left untouched and ends the
            // recolouring.
            if (f & kCellFieldStart) {
                markFound = true;
                break;
            }
            // Keep recolours each cell by its existing protection and leaves every flag as it was.
            if (protection == FieldProtection::Keep) {
                const CellAttribute a = (f & kCellProtected) ? protectedColour : field;
                cells[col - 1] = MakeCell(CellChar(cells[col - 1]), a);
            } else {
                cells[col - 1] = MakeCell(CellChar(cells[col - 1]), field);
                f = static_cast<uint8_t>((f & keep) | set);
            }
        }
        if (col > first) RepaintRowSpan(row, first, col - 1);
        if (markFound) break;
    }
}

void EraseUnprotected(uint8_t mode, bool resetColour, char16_t ch) {
    auto& l = L();
    if (mode > 6 || l.DirectWrite || !TermScreenRingUsable()) return;
    primitives_detail::TakeCellCursorOff();
    const int32_t cols = FieldColumns();
    const int32_t cursorRow = std::clamp(l.CursorRow, 1, std::max(l.ScreenRows, 1));
    // The pending-wrap position counts as the last column.
    const int32_t cursorCol = std::clamp(l.CursorCol, 1, cols);
    // Modes 4 and 5 start at row 1, and modes 3 and 5 run to the last row. On the cursor row,
    // modes 0, 3 and 6 start at the cursor, modes 1 and 4 end at it, and modes 2 and 5 take the
    // whole row.
    const int32_t firstRow = (mode == 4 || mode == 5) ? 1 : cursorRow;
    const int32_t lastRow = (mode == 3 || mode == 5) ? l.ScreenRows : cursorRow;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        int32_t c1 = 1;
        int32_t c2 = cols;
        if (row == cursorRow) {
            if (mode == 0 || mode == 3 || mode == 6) c1 = cursorCol;
            if (mode == 1 || mode == 4) c2 = cursorCol;
        }
        EraseRow(row, c1, c2, mode == 6, resetColour, ch);
    }
}

void SkipProtected(bool backward) {
    auto& l = L();
    // An unprotected cursor cell ends the walk where it starts.
    if (!(FlagsAt(l.CursorRow, l.CursorCol) & kCellProtected)) {
        ClampCursor();
        return;
    }
    const int32_t cols = FieldColumns();
    int32_t row = l.CursorRow;
    int32_t col = l.CursorCol;
    // Every cell is visited at most once, so a screen of protected cells ends the walk.
    int64_t steps = static_cast<int64_t>(std::max(l.ScreenRows, 1)) * cols;
    while (steps-- > 0 && (FlagsAt(row, col) & kCellProtected)) {
        if (backward) {
            // The backward walk never goes before row 1, column 1.
            if (row <= 1 && col <= 1) break;
            if (col > 1) {
                --col;
            } else {
                --row;
                // Stepping back from column 1 goes to ScreenWidth on the row above, not to the
                // ring-limited column count.
                col = std::max(l.ScreenWidth, 1);
            }
        } else {
            NextCellPos(row, col);
            // The forward walk ends when the position comes round to row 1, column 1.
            if (row == 1 && col == 1) break;
        }
    }
    l.CursorRow = row;
    l.CursorCol = col;
    ClampCursor();
}

void TabField(bool useTabs, std::span<const uint8_t> tabStops) {
    auto& l = L();
    const int32_t cols = FieldColumns();
    const int32_t rows = std::max(l.ScreenRows, 1);
    const int32_t cursorRow = std::clamp(l.CursorRow, 1, rows);

    bool haveField = false;
    int32_t fieldRow = 0;
    int32_t fieldCol = 0;
    int32_t row = cursorRow;
    int32_t col = std::max(l.CursorCol, 1);
    int32_t markRow = 0;
    int32_t markCol = 0;
    // Protected marks are passed over by searching again just after them. An unprotected mark's
    // field starts on the following cell, wrapping to the next row, or to row 1 from the last row;
    // for example, a mark at column 80 of 80 on row 24 of 24 gives row 1, column 1.
    while (row <= rows && FindFieldMark(row, col, markRow, markCol)) {
        if (!(FlagsAt(markRow, markCol) & kCellProtected)) {
            haveField = true;
            fieldRow = markRow;
            fieldCol = markCol + 1;
            if (fieldCol > cols) {
                fieldCol = 1;
                fieldRow = markRow < rows ? markRow + 1 : 1;
            }
            break;
        }
        row = markRow;
        col = markCol + 1;
        if (col > cols) {
            ++row;
            col = 1;
        }
    }

    bool haveTab = false;
    int32_t tabRow = cursorRow;
    int32_t tabCol = 0;
    if (useTabs && !tabStops.empty()) {
        // A stop past the row's last column is not on the row, so the next
        // row's first stop is taken rather than the line's end.
        const auto next = std::find_if(tabStops.begin(), tabStops.end(),
                                       [&](uint8_t s) { return s == 0 || s > l.CursorCol; });
        // A 0 ends the stop list. With stops {9, 17, 0}, cursor column 10 gives 17, and cursor
        // column 20 reaches the 0 and takes column 9 on the next row.
        if (next != tabStops.end() && *next != 0 && *next <= cols) {
            tabCol = *next;
        } else {
            tabRow = cursorRow + 1;
            tabCol = tabStops[0];
        }
        haveTab = tabCol != 0;
    }

    // The tab stop wins only when it comes strictly before the field start in reading order; a tie
    // goes to the field.
    const bool takeTab =
        haveTab && (!haveField || tabRow < fieldRow || (tabRow == fieldRow && tabCol < fieldCol));
    if (takeTab) {
        // A stop on the row after the last one is taken on row 1.
        GotoRowCol(tabRow > rows ? 1 : tabRow, std::min(tabCol, cols));
    } else if (haveField) {
        GotoRowCol(fieldRow, fieldCol);
    } else {
        // With neither a field nor a stop, the cursor goes to the last cell of the screen.
        GotoRowCol(rows, cols);
    }
}

}  // namespace console
