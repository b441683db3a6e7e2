#pragma once
// The terminal screen, or the mouse selection on it, printed as text lines or
// as a page image in which every cell keeps its column.

#include <cstdint>
#include <string>
#include <vector>

namespace printing {

struct CellRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // 1-based columns and rows
};

// Puts the corners in order (stream: reading order) and clamps them to the screen.
CellRect NormalizeCellRect(const CellRect& rect, bool stream, int32_t screenColumns,
                           int32_t screenRows);
// The printed region: the selection, or the whole screen without its status row.
CellRect PrintRegion(bool& stream);
// The column range of a region's row (stream selections run through whole rows).
void RowColumns(const CellRect& region, bool stream, int32_t row, int32_t& first, int32_t& last);
void PrintScreenText();
void PrintScreenPage();
// The dots of each character of a piece in fixed pitch, by the column rule; a
// double-width last character or one before U+200B takes two columns.
std::vector<int32_t> CellWidths(const std::u16string& text, int32_t firstColumn, double pitch,
                                int32_t dpi);

}  // namespace printing
