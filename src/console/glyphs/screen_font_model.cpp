/*
 * Models the screen font's sizes and the cell geometry that follows from a font's metrics. A table
 * of (height, width) sizes, kept sorted by height then width, is filled by insertion or by
 * measuring a scalable face at each height; size commands walk that table to step larger or
 * smaller and turn their words into a FontRequest. Metrics come from a FontMeasure callback, and
 * from them the cell, the window's padding, the visible cells and a font that fits given room are
 * derived, each value kept at least 1 where it is divided by. Setting the font itself goes through
 * the hook held in ScreenFontPort.
 */
#include "console/glyphs/screen_font_model.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace console {

FontSizeTableState FontSizeTable;
ScreenFontHooks ScreenFontPort;

namespace {

constexpr int32_t kSmallestScaledHeight = 4;
constexpr int32_t kLargestScaledHeight = 80;
// The sizes are kept in bytes.
constexpr int32_t kLargestFontNumber = 255;

// Takes an upper-cased word such as "12X8" (height 12, width 8) or "12" (width 0); "12X", "X8" and
// "12X8X3" are refused, as is any number above 255. Height and width are written only when the
// whole word reads.
bool ParseSize(std::string_view word, int32_t& height, int32_t& width) {
    size_t x = word.find('X');
    std::string_view h = word.substr(0, x);
    std::string_view w = x == std::string_view::npos ? std::string_view{} : word.substr(x + 1);
    if (w.find('X') != std::string_view::npos) return false;
    auto number = [](std::string_view text, int32_t& value) {
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        return ec == std::errc{} && end == text.data() + text.size() && value >= 0 &&
               value <= kLargestFontNumber;
    };
    int32_t hv = 0;
    int32_t wv = 0;
    if (!number(h, hv)) return false;
    if (x != std::string_view::npos && !number(w, wv)) return false;
    height = hv;
    width = wv;
    return true;
}

}  // namespace

// Keeps the first Count entries sorted by height then width: a duplicate is reported as present
// without a second copy, and a full table refuses the size. The tail moves one place back to open
// the gap at the sorted position.
bool InsertFontSize(FontSizeTableState& table, int32_t height, int32_t width) {
    FontSize size{height, width};
    auto begin = table.Entries.begin();
    auto end = begin + table.Count;
    auto at = std::lower_bound(begin, end, size, [](const FontSize& a, const FontSize& b) {
        return a.Height != b.Height ? a.Height < b.Height : a.Width < b.Width;
    });
    if (at != end && *at == size) return true;
    if (table.Count >= kMaxFontSizes) return false;
    std::move_backward(at, end, end + 1);
    *at = size;
    ++table.Count;
    return true;
}

// Rebuilds the table from nothing, asking for each height from 4 to 80 with width 0; a measured
// height equal to the last kept entry's is dropped, since the face gave the same size for two
// requests.
void BuildScalableSizes(FontSizeTableState& table, const FontMeasure& measure) {
    table.Count = 0;
    for (int32_t h = kSmallestScaledHeight;
         h <= kLargestScaledHeight && table.Count < kMaxFontSizes; ++h) {
        FontMetrics m;
        if (!measure(h, 0, m) || m.Height <= 0) continue;
        if (table.Count > 0 && table.Entries[table.Count - 1].Height == m.Height) continue;
        table.Entries[table.Count++] = {m.Height, m.AveCharWidth};
    }
}

// Returns an index into the table, or -1 when nothing lies that way. Example: table
// (12,6),(16,8),(16,9),(20,10), direction 1. From (16,8), an entry, the first size not smaller
// either way is (16,9), index 2. From (14,8), not an entry, the first larger in both ways is
// (16,9) too, where (16,8) is passed over because its width is no larger.
int32_t NextFontSize(const FontSizeTableState& table, FontSize from, int32_t direction) {
    const auto sizes = table.View();
    const bool onEntry = std::find(sizes.begin(), sizes.end(), from) != sizes.end();
    // beyond: larger (smaller) in both ways; else not smaller (larger) in either.
    auto find = [&](bool beyond) {
        auto fits = [&](const FontSize& s) {
            if (s == from) return false;
            // Multiplying by the direction lets one test serve both ways; scanning downwards from
            // the end for direction -1 finds the nearest smaller size first.
            const int32_t dh = (s.Height - from.Height) * direction;
            const int32_t dw = (s.Width - from.Width) * direction;
            return beyond ? dh > 0 && dw > 0 : dh >= 0 && dw >= 0;
        };
        if (direction > 0) {
            for (int32_t i = 0; i < table.Count; ++i)
                if (fits(sizes[i])) return i;
        } else {
            for (int32_t i = table.Count - 1; i >= 0; --i)
                if (fits(sizes[i])) return i;
        }
        return int32_t{-1};
    };
    // A size of the table steps to its neighbour. A size between the entries (a
    // cell made to a width the face does not have at that height, or a scalable
    // face's size made again a pixel off) steps to an entry that differs in both
    // ways where there is one, so that the step is seen either way.
    int32_t at = onEntry ? -1 : find(true);
    return at >= 0 ? at : find(false);
}

bool ApplyFontWords(const FontSizeTableState& table, int32_t cellWidth, int32_t fontHeight,
                    std::span<const std::string> words, FontRequest& request) {
    FontSize at{fontHeight, cellWidth};
    // The request starts as the current font, and each word changes it in turn; LARGER and SMALLER
    // step from at, which only steps move.
    request = FontRequest{fontHeight, cellWidth, false, {}};
    auto step = [&](int32_t direction) {
        const int32_t i = NextFontSize(table, at, direction);
        if (i < 0) return;
        at = table.Entries[i];
        request.Height = at.Height;
        request.Width = at.Width;
    };
    for (const std::string& original : words) {
        if (original.empty()) continue;
        std::string word = original;
        for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (std::isdigit(static_cast<unsigned char>(word[0]))) {
            // A malformed size refuses the whole command, but request may already hold changes
            // from earlier words.
            if (!ParseSize(word, request.Height, request.Width)) return false;
        } else if (word == "LARGER") {
            step(1);
        } else if (word == "SMALLER") {
            step(-1);
        } else if (word == "BOLD") {
            request.Bold = true;
        } else {
            // Any other word is taken as the face, upper-cased; a later face word replaces an
            // earlier one.
            request.Face = word;
        }
    }
    return true;
}

// Returns 1 or -1 only when, apart from BOLD and empty words, the words are exactly one LARGER or
// SMALLER: "bold larger" gives 1, while "larger larger", "larger arial" and no words give 0.
int32_t LoneSizeStep(std::span<const std::string> words) {
    int32_t direction = 0;
    for (const std::string& original : words) {
        if (original.empty()) continue;
        std::string word = original;
        for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (word == "BOLD") continue;
        const int32_t step = word == "LARGER" ? 1 : word == "SMALLER" ? -1 : 0;
        if (step == 0 || direction != 0) return 0;
        direction = step;
    }
    return direction;
}

// True when the step reverses the last one and the font now made is the one that step produced.
bool UndoesLastStep(const FontStep& last, int32_t direction, const MadeFont& current) {
    return direction != 0 && last.Direction == -direction && last.After == current;
}

// Cuts to kMaxFaceNameChars UTF-16 units; when the last unit kept is a high surrogate whose pair
// was cut off, it goes too, leaving one unit fewer.
std::u16string CutFaceName(std::u16string_view face) {
    face = face.substr(0, std::min(face.size(), kMaxFaceNameChars));
    // A surrogate pair is not split.
    if (face.size() == kMaxFaceNameChars && face.back() >= 0xD800 && face.back() <= 0xDBFF)
        face.remove_suffix(1);
    return std::u16string(face);
}

// Negative external leading counts as 0. Example: Height 16, leading 2, zoom 20 gives line height
// 18 and, maximised, cell height 20; otherwise the cell is 16 high.
CellSize MeasureCell(const FontMetrics& metrics, bool maximised, int32_t zoomCellHeight) {
    CellSize cell;
    cell.CellWidth = std::max(metrics.AveCharWidth, 1);
    cell.FontHeight = std::max(metrics.Height, 1);
    cell.LineHeight = std::max(metrics.Height + std::max(metrics.ExternalLeading, 0), 1);
    cell.CellHeight = maximised ? std::max(cell.LineHeight, zoomCellHeight) : cell.FontHeight;
    cell.CellHeight = std::max(cell.CellHeight, 1);
    return cell;
}

// Half the slack when the cells fit but a frame on both sides would not: room 100, cells 96, frame
// 4 gives 2. Otherwise, even when the cells overflow, the full frame.
int32_t CentredMargin(int32_t room, int32_t cells, int32_t frame) {
    if (room >= cells && room < cells + 2 * frame) return (room - cells) / 2;
    return frame;
}

// Sums are in 64 bits and the client size is capped at INT32_MAX. On each axis the pad is dropped
// when the cells fit the area only without it: 80 cells of 8 is 640, and with frame 4 and area
// 644, 648 overflows, so LeftPad becomes 0 and the client width 640.
FitPlan PlanFitWindow(int32_t cols, int32_t rows, const CellSize& cell, int32_t frameX,
                      int32_t frameY, int32_t areaWidth, int32_t areaHeight) {
    FitPlan plan;
    int64_t cellsWidth = int64_t{cols} * std::max(cell.CellWidth, 1);
    int64_t cellsHeight = int64_t{rows} * std::max(cell.CellHeight, 1);
    plan.LeftPad = frameX;
    plan.VerticalPad = frameY;
    if (cellsWidth + 2 * plan.LeftPad > areaWidth && cellsWidth <= areaWidth) plan.LeftPad = 0;
    if (cellsHeight + 2 * plan.VerticalPad > areaHeight && cellsHeight <= areaHeight)
        plan.VerticalPad = 0;
    plan.ClientWidth =
        static_cast<int32_t>(std::min<int64_t>(cellsWidth + 2 * plan.LeftPad, INT32_MAX));
    plan.ClientHeight =
        static_cast<int32_t>(std::min<int64_t>(cellsHeight + 2 * plan.VerticalPad, INT32_MAX));
    return plan;
}

// Counts whole cells only; MaxView values are how far the view can scroll. Width 500, pad 10, cell
// 8 gives 60 columns, so 80 columns scroll up to 20.
VisibleCells CountVisibleCells(int32_t width, int32_t height, int32_t leftPad, int32_t verticalPad,
                               const CellSize& cell, int32_t cols, int32_t rows) {
    VisibleCells v;
    v.Cols = std::max(0, (width - 2 * leftPad) / std::max(cell.CellWidth, 1));
    v.Rows = std::max(0, (height - 2 * verticalPad) / std::max(cell.CellHeight, 1));
    v.MaxViewCol = std::max(0, cols - v.Cols);
    v.MaxViewRow = std::max(0, rows - v.Rows);
    return v;
}

// Shrinks from the requested size one height per pass, and also one width (never below 1) unless
// only the height can help: leading already makes the cell taller, the cell is one pixel too tall,
// or width is 0 and so left to the face. A height that cannot be measured is skipped; false once
// height reaches 0.
bool FitFontToCells(int32_t fitWidth, int32_t fitHeight, int32_t height, int32_t width,
                    int32_t zoomCellHeight, const FontMeasure& measure, FittedFont& fitted) {
    height = std::min(height, kLargestFontNumber);
    width = std::clamp(width, 0, kLargestFontNumber);
    while (height > 0) {
        FontMetrics m;
        if (measure(height, width, m)) {
            CellSize cell = MeasureCell(m, true, zoomCellHeight);
            bool widthFits = cell.CellWidth <= fitWidth;
            if (widthFits && cell.CellHeight <= fitHeight) {
                fitted = {height, width, m};
                return true;
            }
            bool onlyHeight = (widthFits && cell.FontHeight < cell.LineHeight) ||
                              cell.CellHeight == fitHeight + 1 || width == 0;
            if (!onlyHeight) width = std::max(width - 1, 1);
        }
        --height;
    }
    return false;
}

// Being sorted by height, the table's last entry that fits in both ways is the tallest; when none
// fits the first entry is returned, and an empty table gives a zero size.
FontSize LargestSizeWithin(const FontSizeTableState& table, int32_t fitWidth, int32_t fitHeight) {
    FontSize best = table.Count > 0 ? table.Entries[0] : FontSize{};
    for (const FontSize& s : table.View())
        if (s.Width <= fitWidth && s.Height <= fitHeight) best = s;
    return best;
}

// False when no hook has been set.
bool SetScreenFont(const std::string& word1, const std::string& word2, const std::string& word3,
                   ScreenFontChange& change) {
    return ScreenFontPort.SetTerminalFont &&
           ScreenFontPort.SetTerminalFont(word1, word2, word3, change);
}

}  // namespace console
