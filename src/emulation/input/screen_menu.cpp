/*
 * Runs a keyboard-driven menu over text already on the screen: the items are cells read back from
 * the screen ring inside one rectangle repeated across several columns. The menu paints every item
 * in the current colour, moves a reverse-colour highlight with the arrow, tab, Home, End and page
 * keys, and skips items whose cells are all blank. When a key ends the menu, it puts back every
 * item's cells as the ring holds them and cuts the choice to the layout's capacity.
 * ScreenMenuSelect checks the area first, keeps the attribute selection across the run and reports
 * where the highlight stood.
 */
#include "emulation/input/screen_menu.h"

#include <algorithm>
#include <array>

#include "console/console_primitives.h"
#include "console/screen_buffer.h"
#include "emulation/input/keyboard.h"
#include "emulation/input/macros.h"
#include "emulation/operations/attribute_operations.h"
#include "emulation/text/charsets.h"
#include "console/text/utf8.h"

namespace emulation {
namespace {

using console::ConsoleLayer;

constexpr uint16_t kTab = 9;
constexpr uint16_t kEnter = 13;
constexpr uint16_t kEsc = 27;
constexpr uint16_t kShiftTab = 271;
constexpr uint16_t kHome = 327;
constexpr uint16_t kUp = 328;
constexpr uint16_t kPgUp = 329;
constexpr uint16_t kLeft = 331;
constexpr uint16_t kRight = 333;
constexpr uint16_t kEnd = 335;
constexpr uint16_t kDown = 336;
constexpr uint16_t kPgDn = 337;
constexpr uint16_t kFromMacro = 0x8000;

class Menu {
  public:
    // For Left 2, Right 20, Top 5 and Bottom 9 this gives a span of 18 cells and 5 rows; Columns
    // and ItemWidth below 1 are raised to 1.
    explicit Menu(const ScreenMenuLayout& l) : l_(l) {
        span_ = l.Right - l.Left;
        rows_ = l.Bottom - l.Top + 1;
        columns_ = std::max(l.Columns, 1);
        width_ = std::max(l.ItemWidth, 1);
    }

    int32_t Column() const { return column_; }
    int32_t Row() const { return row_; }

    // Only the last column's start is checked against the screen width, because every earlier
    // column starts further left.
    bool Fits() const {
        return l_.Left >= 1 && l_.Left <= l_.Right && l_.Top >= 1 && l_.Top <= l_.Bottom &&
               ItemLeft(columns_ - 1) <= ConsoleLayer.ScreenWidth;
    }

    // Items are painted plain first, so only the highlighted one differs; each key repaints the
    // current item plain before the move.
    std::string Run() {
        for (int32_t c = 0; c < columns_; ++c)
            for (int32_t r = 0; r < rows_; ++r) Paint(c, r, false);
        // The first item in reading order, column by column.
        if (Blank(column_, row_)) Step(+1);
        std::string choice;
        for (bool done = false; !done;) {
            Paint(column_, row_, true);
            console::GotoRowCol(l_.Top + row_, std::min(ItemLeft(column_), console::Columns()));
            // The macro bit is cleared so a key played from a macro acts like a typed one.
            const auto key = static_cast<uint16_t>(GetKey(true, false) & ~kFromMacro);
            Paint(column_, row_, false);
            switch (key) {
                case kUp:
                    Step(-1);
                    break;
                case kDown:
                    Step(+1);
                    break;
                case kLeft:
                case kShiftTab:
                    // Wraps leftward: from column 0 of 3 this goes to column 2.
                    ToColumn((column_ + columns_ - 1) % columns_);
                    break;
                case kRight:
                case kTab:
                    ToColumn((column_ + 1) % columns_);
                    break;
                case kHome:
                    column_ = 0;
                    row_ = 0;
                    if (Blank(column_, row_)) Step(+1);
                    break;
                case kEnd:
                    column_ = columns_ - 1;
                    row_ = rows_ - 1;
                    if (Blank(column_, row_)) Step(-1);
                    break;
                case kPgUp:
                case kPgDn:
                    if (l_.PageKeysReturn) {
                        choice = key == kPgUp ? "\x01I" : "\x01Q";
                        done = true;
                    } else {
                        const int32_t from = row_;
                        row_ = key == kPgUp ? 0 : rows_ - 1;
                        // The search stays in this column; if it finds nothing, the row returns to
                        // where it was, so the highlight never rests on a blank item.
                        if (Blank(column_, row_)) Step(key == kPgUp ? +1 : -1, true);
                        if (Blank(column_, row_)) row_ = from;
                    }
                    break;
                case kEnter:
                    choice = ItemText(column_, row_);
                    done = true;
                    break;
                case kEsc:
                    choice = "\x1b";
                    done = true;
                    break;
                default:
                    if (key >= 32 && key <= 255) {
                        // Typed ahead: the keyboard takes the character next.
                        Keyboard.KeyRing.Put(key);
                        done = true;
                    }
                    break;
            }
        }
        for (int32_t c = 0; c < columns_; ++c)
            for (int32_t r = 0; r < rows_; ++r) Restore(c, r);
        // A negative capacity counts as zero and gives an empty choice.
        if (choice.size() > static_cast<size_t>(std::max(l_.ChoiceCapacity, 0)))
            choice.resize(static_cast<size_t>(std::max(l_.ChoiceCapacity, 0)));
        return choice;
    }

  private:
    int32_t ItemLeft(int32_t column) const {
        // A negative ItemOffset counts as zero; with Left 2, span 18 and offset 1, column 2 starts
        // at 2 + 36 + 1 = 39.
        return l_.Left + column * span_ + std::max(l_.ItemOffset, 0);
    }
    // The item's cells on the screen: [first, last] ring columns.
    bool ItemCells(int32_t column, int32_t& first, int32_t& last) const {
        first = ItemLeft(column);
        // The item is cut at the console's last column; an item that starts past it has no cells
        // and reads as blank.
        last = std::min(first + width_ - 1, console::Columns());
        return first <= last;
    }

    std::u16string Chars(int32_t column, int32_t row) const {
        int32_t first = 0, last = 0;
        std::u16string text;
        if (!ItemCells(column, first, last)) return text;
        std::array<uint32_t, console::kMaxScreenCols + 1> cells{};
        const int32_t n =
            console::ReadCells(l_.Top + row, first, std::min(last - first + 1, 255), cells.data());
        for (int32_t i = 0; i < n; ++i) {
            const char16_t ch = console::CellChar(cells[static_cast<size_t>(i)]);
            // Filler cells are dropped and zero cells read as spaces, so the text holds only
            // visible characters.
            if (ch != console::kFillerChar) text.push_back(ch == 0 ? u' ' : ch);
        }
        return text;
    }

    bool Blank(int32_t column, int32_t row) const {
        const std::u16string text = Chars(column, row);
        // An empty text counts as blank, so an item with no cells is never chosen by a move.
        return std::all_of(text.begin(), text.end(), [](char16_t ch) { return ch == u' '; });
    }

    std::string ItemText(int32_t column, int32_t row) const {
        std::u16string text = Chars(column, row);
        // When the text is all blanks, find_first_not_of gives npos, which the min turns into the
        // size, so the whole text is erased.
        text.erase(0, std::min(text.find_first_not_of(u' '), text.size()));
        return Utf8ToAnsi(console::WideToUtf8(text));
    }

    // To the next (+1) or previous (-1) item that is not blank, into the
    // next or previous column past the column's end unless withinColumn.
    void Step(int32_t direction, bool withinColumn = false) {
        int32_t c = column_;
        int32_t r = row_;
        // At most one full pass over every item, so in a menu with no text the position stays
        // where it was.
        for (int32_t tries = 0; tries < columns_ * rows_; ++tries) {
            r += direction;
            if (r >= rows_ || r < 0) {
                if (withinColumn) return;
                // Past the end the search wraps to the next column's top; before row 0 it wraps to
                // the previous column's bottom, for example column 0 of 3 to column 2.
                c = (c + (r < 0 ? columns_ - 1 : 1)) % columns_;
                r = r < 0 ? rows_ - 1 : 0;
            }
            if (!Blank(c, r)) {
                column_ = c;
                row_ = r;
                return;
            }
        }
    }

    // Another column at the same row, or its nearest item below, else above.
    void ToColumn(int32_t column) {
        for (int32_t d = 0; d < rows_; ++d) {
            // With d at 0 both candidates are the current row; if the target column has no text at
            // all, the highlight does not move.
            for (int32_t r : {row_ + d, row_ - d}) {
                if (r < 0 || r >= rows_ || Blank(column, r)) continue;
                column_ = column;
                row_ = r;
                return;
            }
        }
    }

    // The window's cells of an item in the menu's colour or its reverse.
    void Paint(int32_t column, int32_t row, bool highlight) const {
        int32_t first = 0, last = 0;
        if (!ItemCells(column, first, last)) return;
        const int32_t view = console::TermScreenRing.ViewLeftColumn;
        const console::CellAttribute normal = console::CurrentAttr();
        // Ring columns and rows are 1-based; the window's are 0-based and shifted by the view's
        // left column, hence the subtractions.
        console::SetCellAttrs(l_.Top + row - 1, first - 1 - view, last - 1 - view,
                              highlight ? ReverseAttr(normal) : normal, false);
    }

    // The window's cells of an item as the ring holds them.
    void Restore(int32_t column, int32_t row) const {
        int32_t first = 0, last = 0;
        if (!ItemCells(column, first, last)) return;
        std::array<uint32_t, console::kMaxScreenCols + 1> cells{};
        const int32_t n =
            console::ReadCells(l_.Top + row, first, std::min(last - first + 1, 255), cells.data());
        const int32_t wcol = first - 1 - console::TermScreenRing.ViewLeftColumn;
        // An item that starts left of the view is not put back, and the cells put back stop at the
        // screen's last column.
        if (wcol >= 0 && n > 0)
            console::PutCells(cells.data(), wcol, l_.Top + row - 1,
                              std::min(n, console::ConsoleScreen.Cols - wcol));
    }

    // Held by reference, so the layout must outlive the Menu.
    const ScreenMenuLayout& l_;
    int32_t span_ = 0;
    int32_t rows_ = 1;
    int32_t columns_ = 1;
    int32_t width_ = 1;
    int32_t column_ = 0;
    int32_t row_ = 0;
};

}  // namespace

// The outputs are reset first, so a false return leaves an empty choice and the pick at -1, -1.
bool ScreenMenuSelect(const ScreenMenuLayout& layout, std::string& choice, ScreenMenuPick& pick) {
    choice.clear();
    pick = ScreenMenuPick{};
    Menu menu(layout);
    if (!menu.Fits()) return false;
    // The menu's painting can change the attribute selection, so the caller's value is put back
    // after the run.
    const int32_t selection = ConsoleLayer.AttrSelection;
    choice = menu.Run();
    ConsoleLayer.AttrSelection = selection;
    pick.Column = menu.Column();
    pick.Row = menu.Row();
    return true;
}

// For callers that do not need the position.
bool ScreenMenuSelect(const ScreenMenuLayout& layout, std::string& choice) {
    ScreenMenuPick pick;
    return ScreenMenuSelect(layout, choice, pick);
}

}  // namespace emulation
