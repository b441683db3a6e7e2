/*
 * Carries out the terminal's cursor, erase, insert and delete, scroll, margin, tab-stop,
 * screen-size and rectangle operations by calling console primitives on the shared ConsoleLayer.
 * Each handler takes an operation code and the recogniser's parameters; kBindings ties codes to
 * handlers, and ScreenOperationBindings hands that table out. Work owned by other units goes
 * through the function-pointer hooks in ScreenOperations.Hooks, whose defaults fall back to the
 * console or do nothing. The handlers share ScreenOperations' origin mode and saved-cursor record,
 * EmulatorState's character-set and wrap state, and the tab stops and modes in commands::Settings.
 * Host counts are capped, or folded with BoundedRepeat, so a huge parameter costs at most about a
 * screenful of work.
 */
#include "emulation/operations/screen_operations.h"

#include <algorithm>
#include <string>

#include "commands/settings_record.h"
#include "console/protected_fields.h"
#include "emulation/operations/operation_catalogue.h"
#include "emulation/operations/tab_stops.h"
#include "emulation/types/emulator_state.h"

namespace emulation {

// The unit's only mutable state: origin mode, the one saved-cursor record and the installed hooks,
// read and written by the handlers below.
ScreenOperationsState ScreenOperations;

namespace {

using console::ConsoleLayer;

// INT32_MAX. CountMaxOne reads it as a count of 1, CursorRightWrapOp ignores the operation when it
// arrives, and BoundedRepeat never returns more than it.
constexpr int32_t kLargest = 2147483647;

ScreenOperationHooks& H() {
    return ScreenOperations.Hooks;
}

// std::clamp needs lo <= hi, so hi is first raised to lo: Clamp64(5, 3, 1) gives 3 rather than
// undefined behaviour. The result always fits int32_t because both bounds come from int32_t
// values.
int32_t Clamp64(int64_t v, int64_t lo, int64_t hi) {
    return static_cast<int32_t>(std::clamp(v, lo, std::max(lo, hi)));
}

// Rows and Cols never return less than 1, so every later clamp to 1..Rows() or 1..Cols() has a
// valid range even on a zero-sized layer.
int32_t Rows() {
    return std::max(ConsoleLayer.ScreenRows, 1);
}
int32_t Cols() {
    return std::max(console::Columns(), 1);
}

// "count": p1 with 0 (and anything below) taken as 1.
int32_t Count(const TermOpParams& p) {
    return p[0] < 1 ? 1 : p[0];
}
// The count of the operations that take the largest value as 1 too.
int32_t CountMaxOne(const TermOpParams& p) {
    return p[0] == kLargest ? 1 : Count(p);
}

// Thin wrappers so each handler calls the hook table without repeating H().
uint8_t ProtectedFields() {
    return H().ProtectedFields();
}
void SkipProtected(bool backward) {
    H().SkipProtected(backward);
}
void EraseUnprotected(uint8_t mode, bool reset, char16_t ch) {
    H().EraseUnprotected(mode, reset, ch);
}
// Only value 1 (active) moves the cursor off protected cells here; 0 (off) and 2 leave it where
// the move put it.
void SkipProtectedWhenActive() {
    if (ProtectedFields() == 1) SkipProtected(false);
}
void CaptureControl(uint8_t control) {
    H().CaptureControl(control);
}

// The byte before the final byte of the running sequence, 0 when none.
uint8_t Intermediate() {
    // Example: a sequence text ending in "*|" gives '*'. A text of zero or one byte gives 0, which
    // matches neither '*' nor '$'.
    std::string_view s = H().SequenceText();
    return s.size() >= 2 ? static_cast<uint8_t>(s[s.size() - 2]) : 0;
}

// Goto, inline where hosts move the cursor most: the cursor position.
[[gnu::always_inline]] inline void GotoInline(int64_t row, int64_t col) {
    // Both coordinates are clamped to the screen before the console sees them, so callers may pass
    // row or column 0, negatives or values past the edge.
    console::GotoRowCol(Clamp64(row, 1, Rows()), Clamp64(col, 1, Cols()));
}

void Goto(int64_t row, int64_t col) {
    GotoInline(row, col);
}

bool PushToScrollBack() {
    // Scroll-back only takes cleared content when the setting is on and the layer has not switched
    // scroll-back off.
    return commands::Settings.ScrollEnabled != 0 && !ConsoleLayer.ScrollBackOff;
}

void ClearWithScrollBack() {
    // The ring is advanced before ClrScr, so when scroll-back is on the screen's content is kept
    // rather than lost by the clear.
    if (PushToScrollBack()) console::AdvanceScreenRing();
    console::ClrScr();
}

void FullMargins() {
    ConsoleLayer.TopMargin = 1;
    ConsoleLayer.BottomMargin = Rows();
    ConsoleLayer.LeftMargin = 1;
    // The right margin follows ScreenWidth, not console::Columns(), floored at 1 like the other
    // extents.
    ConsoleLayer.RightMargin = std::max(ConsoleLayer.ScreenWidth, 1);
}

void WriteRepeated(uint8_t ch, int32_t count) {
    // Zero and negative counts stop here, so the WriteRepeatedChar hook only ever sees a count of
    // at least 1.
    if (count < 1) return;
    H().WriteRepeatedChar(ch, count);
}

// Cursor at the pending-wrap position under deferred wrap: CR LF first.
void DoPendingWrap() {
    // The cursor stands one past the last column only while a deferred wrap is pending; the
    // capture hook is told with control 0 before the CR LF, and the tab that follows then starts
    // on the next line.
    if (ConsoleLayer.CursorCol > Cols() && EmulatorState.WrapStyle == kWrapDeferred) {
        CaptureControl(0);
        console::WriteString("\r\n");
    }
}

// The stops are kept ascending with zeros only at the end: clear-at-cursor shifts the rest left
// and set-at-cursor inserts in order, and NextStop and PreviousStop rely on that.
std::array<uint8_t, kTabStopCount>& Stops() {
    return commands::Settings.TabStops;
}

// Returns the first stop past col; zeros never exceed a cursor column, so they are passed over.
// Stops {9, 17, 0, ...}: col 10 gives 17; col 20 gives the screen width.
int32_t NextStop(int32_t col) {
    for (uint8_t s : Stops())
        if (s > col) return s;
    return std::max(ConsoleLayer.ScreenWidth, 1);
}

int32_t PreviousStop(int32_t col) {
    // Walks from the end for the nearest nonzero stop before col. Stops {9, 17}: col 17 gives 9,
    // col 5 gives column 1.
    for (size_t i = kTabStopCount; i-- > 0;)
        if (Stops()[i] != 0 && Stops()[i] < col) return Stops()[i];
    return 1;
}

// The count is capped at the row count, and the region's top and bottom are clamped so that 1 <=
// top <= bottom <= rows.
void Scroll(bool up, int32_t n) {
    auto& l = ConsoleLayer;
    n = std::min(n, Rows());
    const int32_t row = l.CursorRow;
    const int32_t col = l.CursorCol;
    const int32_t top = Clamp64(l.TopMargin, 1, Rows());
    const int32_t bottom = Clamp64(l.BottomMargin, top, Rows());
    // Up deletes at the top margin and then, when the region ends above the last row, inserts the
    // same count at the bottom margin. Down mirrors this: it deletes at the bottom margin first,
    // then inserts at the top. Both line primitives are placed with GotoRowCol first, which is why
    // the cursor's row and column are put back at the end.
    if (up) {
        console::GotoRowCol(top, col);
        console::DeleteLines(n);
        if (bottom < Rows()) {
            console::GotoRowCol(bottom, col);
            console::InsertLines(n);
        }
    } else {
        if (bottom < Rows()) {
            console::GotoRowCol(bottom, col);
            console::DeleteLines(n);
        }
        console::GotoRowCol(top, col);
        console::InsertLines(n);
    }
    console::GotoRowCol(row, col);
}

// One step of reverse index: up a row, or on the top margin scroll down.
void ReverseIndexStep() {
    auto& l = ConsoleLayer;
    // When the cursor is above a top margin that is below row 1, it moves up until row 1 and then
    // stays; only the top margin itself scrolls the region down.
    if (l.CursorRow == l.TopMargin) {
        Scroll(false, 1);
    } else if (l.CursorRow > 1) {
        console::GotoRowCol(l.CursorRow - 1, l.CursorCol);
    }
}

}  // namespace

// Folds a loop count without changing the end state. Rows 24 and Cols 80 give floor 2000 and
// period 80, so a count of 5000 becomes 2000 + 3000 % 80 = 2040. Negative counts give 0, a period
// below 1 is taken as 1, and a negative floor as 0.
int32_t BoundedRepeat(int64_t count, int64_t floor, int64_t period) {
    if (count < 0) return 0;
    period = std::max<int64_t>(period, 1);
    floor = std::max<int64_t>(floor, 0);
    if (count > floor) count = floor + (count - floor) % period;
    return static_cast<int32_t>(std::min<int64_t>(count, kLargest));
}

// Default hook bodies installed by ScreenOperationHooks' member initialisers. Each answers "not
// handled" or does nothing, or passes straight to the console layer, so the handlers run with no
// other unit present.
std::string_view NoSequenceText() {
    return {};
}
bool NoGraphicsHandled(TermOp) {
    return false;
}
bool NoGeometryChange(std::string_view) {
    return false;
}
bool NoFrameBoxDrawing(const console::CellRect&) {
    return false;
}
void ConsoleWriteRepeatedChar(uint8_t ch, int32_t count) {
    if (count < 1) return;
    // Builds the run once and writes it in a single console call instead of count separate writes.
    std::string text(static_cast<size_t>(count), static_cast<char>(ch));
    console::WriteString(text);
}
uint8_t NoLastGraphicChar() {
    return ' ';
}
// A plain widening cast: byte values 0 to 255 map to the same code points.
char16_t Latin1ByteToUnicode(uint8_t byte) {
    return static_cast<char16_t>(byte);
}
uint8_t ConsoleProtectedFields() {
    return console::ConsoleLayer.ProtectedFields;
}
void ConsoleSkipProtected(bool backward) {
    console::SkipProtected(backward);
}
void ConsoleEraseUnprotected(uint8_t mode, bool reset, char16_t ch) {
    console::EraseUnprotected(mode, reset, ch);
}
void NoCaptureControl(uint8_t) {}
void NoCaptureReceivedControls(std::string_view, bool, int32_t, int32_t) {}
bool NoCaptureTab() {
    return false;
}
void NoReturnAction() {}

void ResetScreenOperations() {
    // Resetting the state wholesale would also restore the default hooks, so the installed hooks
    // are copied out first and put back afterwards.
    ScreenOperationHooks hooks = ScreenOperations.Hooks;
    ScreenOperations = ScreenOperationsState{};
    ScreenOperations.Hooks = hooks;
}

void ClearScreenOp(TermOp op, const TermOpParams&) {
    // Hook argument 0 lets graphics mode clear its own screen and end the operation.
    if (H().GraphicsHandled(0)) return;
    const int32_t row = ConsoleLayer.CursorRow;
    const int32_t col = ConsoleLayer.CursorCol;
    ClearWithScrollBack();
    if (op == OpClearScreenKeepCursor) console::GotoRowCol(row, col);  // ESC [ 2 J keeps the cursor
}

void ClearUnprotectedOp(TermOp, const TermOpParams&) {
    // With protected fields on, only unprotected cells are blanked (erase mode 5), entries are
    // reset when Propagate is 0, and the cursor goes home and then off any protected cell. With
    // protected fields off, the whole screen is cleared through scroll-back.
    if (ProtectedFields() != 0) {
        const bool reset = commands::Settings.Propagate == 0;
        EraseUnprotected(5, reset, u' ');
        console::GotoRowCol(1, 1);
        SkipProtected(false);
        return;
    }
    ClearWithScrollBack();
}

void ClearToCharOp(TermOp, const TermOpParams& p) {
    // Only the low byte of the parameter is used, and it is mapped through the current character
    // set by the ByteToUnicode hook.
    const auto ch = static_cast<uint8_t>(p[0]);
    const char16_t c = H().ByteToUnicode(ch);
    if (ProtectedFields() != 0) {
        const bool reset = commands::Settings.Propagate == 0;
        EraseUnprotected(5, reset, c);
        console::GotoRowCol(1, 1);
        SkipProtected(false);
        return;
    }
    // Every cell takes the character with attribute-map entry 0, and the cursor is homed
    // afterwards.
    console::FillCellRect({1, Cols(), 1, Rows()},
                          console::MakeCell(c, ConsoleLayer.AttrColorMap[0]));
    console::GotoRowCol(1, 1);
}

void InsertLinesOp(TermOp, const TermOpParams& p) {
    // Counts are capped at the row count, since inserting or deleting more lines than the screen
    // holds changes nothing further.
    console::InsertLines(std::min(Count(p), Rows()));
}

void DeleteLinesOp(TermOp, const TermOpParams& p) {
    console::DeleteLines(std::min(Count(p), Rows()));
}

void InsertLineHomeOp(TermOp, const TermOpParams&) {
    // Refused only while protected fields are active with value 1; after the insert, the cursor
    // keeps its row and moves to column 1.
    if (ProtectedFields() == 1) return;
    console::InsertLines(1);
    console::GotoRowCol(ConsoleLayer.CursorRow, 1);
}

void DeleteLineHomeOp(TermOp, const TermOpParams&) {
    if (ProtectedFields() == 1) return;
    console::DeleteLines(1);
    console::GotoRowCol(ConsoleLayer.CursorRow, 1);
}

// The cursor position's move itself.
[[gnu::always_inline]] inline void MoveToCursorPosition(int32_t rowParam, int32_t colParam) {
    const auto& l = ConsoleLayer;
    // The column is clamped to the configured ScreenColumns, and GotoInline clamps it again to the
    // live width. In origin mode the row is relative to the top margin and capped at the bottom
    // margin: with margins 5 and 20, row 3 goes to 7 and row 30 to 20.
    const int32_t col = Clamp64(colParam, 1, commands::Settings.ScreenColumns);
    int64_t row = std::max<int64_t>(1, rowParam);
    if (ScreenOperations.OriginMode) row = std::min<int64_t>(row + l.TopMargin - 1, l.BottomMargin);
    GotoInline(row, col);
}

void CursorPositionOp(TermOp, const TermOpParams& p) {
    // Hook argument 7 lets graphics mode reset its own text cursor instead.
    if (H().GraphicsHandled(7)) return;
    MoveToCursorPosition(p[0], p[1]);
    SkipProtectedWhenActive();
}

void CursorPositionOnlyMoves(int32_t row, int32_t col) {
    // The same move without the graphics hook or the protected-field skip.
    // CursorPositionMovesOnlyTheCursor tells when this gives the same result as the full
    // operation.
    MoveToCursorPosition(row, col);
}

bool CursorPositionMovesOnlyTheCursor() {
    const auto& h = H();
    // All three conditions must hold: the executor still dispatches this unit's handler, graphics
    // mode cannot intercept it (default hook, or graphics inactive), and no protected fields are
    // active.
    return TermOpHandlerFor(OpCursorPosition) == &CursorPositionOp &&
           (h.GraphicsHandled == &NoGraphicsHandled || !ConsoleLayer.GraphicsActive) &&
           h.ProtectedFields() == 0;
}

bool CursorForwardMovesOnlyTheCursor() {
    return TermOpHandlerFor(OpCursorForward) == &CursorForwardOp;
}

bool ErasesChangeOnlyCells() {
    // True only while every one of these erase codes is still bound to this unit's handlers, which
    // change cells and leave the cursor alone.
    return TermOpHandlerFor(OpEraseToEndOfLine) == &EraseLineOp &&
           TermOpHandlerFor(OpEraseLine) == &EraseLineOp &&
           TermOpHandlerFor(OpEraseToStartOfLine) == &EraseLineOp &&
           TermOpHandlerFor(OpEraseCharacters) == &EraseCharactersOp &&
           TermOpHandlerFor(OpEraseToEndOfScreen) == &EraseScreenOp &&
           TermOpHandlerFor(OpEraseToStartOfScreen) == &EraseScreenOp;
}

void CursorColumnRowOp(TermOp, const TermOpParams& p) {
    // A row parameter above 48 has 48 taken off, so 53 gives row 5; 48 or less is used as it
    // stands. Goto then clamps both coordinates.
    const int64_t row = p[1] > 48 ? static_cast<int64_t>(p[1]) - 48 : p[1];
    Goto(row, p[0]);
}

void CursorRowOp(TermOp op, const TermOpParams& p) {
    // The "if set" forms ignore a zero or negative parameter and leave the cursor; the absolute
    // forms let Goto clamp it to row or column 1.
    if (op == OpCursorRowIfSet && p[0] <= 0) return;
    Goto(p[0], ConsoleLayer.CursorCol);
}

void CursorColumnOp(TermOp op, const TermOpParams& p) {
    if (op == OpCursorColumnIfSet && p[0] <= 0) return;
    Goto(ConsoleLayer.CursorRow, p[0]);
}

void EraseScreenOp(TermOp op, const TermOpParams&) {
    const auto& l = ConsoleLayer;
    switch (op) {
        case OpEraseToEndOfScreenUnprotected:
            // With protected fields on, the unprotected variant erases unprotected cells with mode
            // 3 and stops; otherwise it falls through to the plain erase.
            if (ProtectedFields() != 0) {
                EraseUnprotected(3, false, u' ');
                return;
            }
            [[fallthrough]];
        case OpEraseToEndOfScreen:
            // From the home cell, erasing to the end covers the whole screen, so it goes through
            // the scroll-back clear and the content is kept; anywhere else it is a plain ClrEos.
            if (l.CursorRow == 1 && l.CursorCol == 1 && PushToScrollBack()) {
                ClearWithScrollBack();
            } else {
                console::ClrEos();
            }
            break;
        case OpEraseToStartOfScreen:
            console::ClrBos();
            break;
        default:
            break;
    }
}

void EraseLineOp(TermOp op, const TermOpParams&) {
    switch (op) {
        case OpEraseToEndOfLineUnprotected:
        case OpEraseToEndOfField:
            if (ProtectedFields() != 0) {
                // Mode 0 serves the line form and mode 6 the field form; with protected fields
                // off, both erase to the end of the line.
                EraseUnprotected(op == OpEraseToEndOfLineUnprotected ? 0 : 6, false, u' ');
                return;
            }
            console::ClrEol();
            break;
        case OpEraseToEndOfLine:
            console::ClrEol();
            break;
        case OpEraseLine:
            console::ClrBol();
            console::ClrEol();
            break;
        case OpEraseToStartOfLine:
            console::ClrBol();
            break;
        default:
            break;
    }
}

void CursorRightWrapOp(TermOp, const TermOpParams& p) {
    // A count of INT32_MAX is ignored. Otherwise control 6 is written n times, folded by
    // BoundedRepeat to at most a screenful plus two lines, then the cursor moves forward off
    // protected cells.
    if (p[0] == kLargest) return;
    const int64_t cells = static_cast<int64_t>(Rows()) * Cols();
    const int32_t n = BoundedRepeat(Count(p), cells + Cols(), Cols());
    for (int32_t i = 0; i < n; ++i) console::WriteCharCtl(6);
    SkipProtected(false);
}

void CursorForwardOp(TermOp, const TermOpParams& p) {
    // The target is capped at ScreenColumns before Goto: at column 78 with 80 columns, a count of
    // 5 lands on 80. Only the cursor moves; nothing wraps or scrolls.
    const int64_t col = static_cast<int64_t>(ConsoleLayer.CursorCol) + CountMaxOne(p);
    Goto(ConsoleLayer.CursorRow, std::min<int64_t>(col, commands::Settings.ScreenColumns));
}

void ForwardIndexOp(TermOp, const TermOpParams&) {
    auto& l = ConsoleLayer;
    // Away from the right edge this is a one-column move. At the last column, column 1 of the
    // current row is deleted and the cursor is put back on the last column.
    if (l.CursorCol < Cols()) {
        console::GotoRowCol(l.CursorRow, l.CursorCol + 1);
        return;
    }
    const int32_t row = l.CursorRow;
    console::GotoRowCol(row, 1);
    console::DeleteColumns(1);
    console::GotoRowCol(row, Cols());
}

void BackspaceOp(TermOp, const TermOpParams& p) {
    auto& l = ConsoleLayer;
    // A cursor in the pending-wrap column is first pulled back onto the last column, so the first
    // backspace moves it to the column before.
    if (l.CursorCol > Cols()) console::GotoRowCol(l.CursorRow, Cols());
    const int64_t cells = static_cast<int64_t>(Rows()) * Cols();
    const int32_t n = BoundedRepeat(Count(p), cells + Cols(), Cols());
    for (int32_t i = 0; i < n; ++i) console::WriteCharCtl(8);
    SkipProtected(true);
}

void CursorBackwardOp(TermOp, const TermOpParams& p) {
    // A DEC terminal's cursor at a pending wrap stands on the last column, so
    // a move back from there lands on the column before it.
    int64_t from = ConsoleLayer.CursorCol;
    // Example: at pending-wrap column 81 on an 80-column VT screen, a count of 1 lands on 79;
    // other families start from 81 and land on 80.
    if (EmulatorState.EmulationFamily == kEmulationVt) from = std::min<int64_t>(from, Cols());
    const int64_t col = from - Count(p);
    Goto(ConsoleLayer.CursorRow, std::max<int64_t>(col, 0));
}

void BackIndexOp(TermOp, const TermOpParams&) {
    auto& l = ConsoleLayer;
    // Away from column 1, the cursor moves one left of its position clamped to the screen width.
    // At column 1, a column is inserted and the cursor stays put.
    if (l.CursorCol > 1) {
        console::GotoRowCol(l.CursorRow, std::min(l.CursorCol, Cols()) - 1);
        return;
    }
    console::InsertColumns(1);
}

void CursorUpOp(TermOp op, const TermOpParams& p) {
    const auto& l = ConsoleLayer;
    // The move stops at the top margin when the cursor starts at or below it, and at row 1
    // otherwise. With top margin 5, row 8 and count 10 stop at 5, while row 3 stops at row 1.
    const int32_t stop = l.CursorRow >= l.TopMargin ? l.TopMargin : 1;
    const int64_t row = std::max<int64_t>(static_cast<int64_t>(l.CursorRow) - Count(p), stop);
    Goto(row, op == OpCursorPrecedingLine ? 1 : l.CursorCol);
}

void CursorUpWrapOp(TermOp, const TermOpParams&) {
    console::WriteCharCtl(26);
}

void CursorDownOp(TermOp, const TermOpParams& p) {
    const auto& l = ConsoleLayer;
    const int32_t n = std::min(Count(p), Rows());
    for (int32_t i = 0; i < n; ++i) {
        // Each step is a console LineFeed, but the loop ends at the bottom margin or the last row,
        // so this never scrolls. Every step is reported to the capture hook as control 10.
        if (l.CursorRow == l.BottomMargin || l.CursorRow >= Rows()) break;
        CaptureControl(10);
        console::LineFeed();
    }
    SkipProtectedWhenActive();
}

void LineFeedOp(TermOp, const TermOpParams& p) {
    // Past twice the rows every line feed only scrolls blank lines in.
    const int32_t n = std::min(Count(p), 2 * Rows());
    for (int32_t i = 0; i < n; ++i) {
        CaptureControl(10);
        console::LineFeed();
    }
    // In new line mode the control bytes LF, VT and FF return the carriage
    // too; the index sequence ESC D does not.
    if (EmulatorState.NewLineMode && H().SequenceText().size() == 1)
        console::WriteCharCtl(13);
    SkipProtectedWhenActive();
}

void CursorHomeOp(TermOp op, const TermOpParams&) {
    console::GotoRowCol(op == OpCursorHomeDown ? Rows() : 1, 1);
}

void CarriageReturnOp(TermOp, const TermOpParams&) {
    // The CR is reported to capture before any automatic LF, and the AfterCarriageReturn hook runs
    // last, once the cursor has reached its final place.
    console::WriteCharCtl(13);
    CaptureControl(13);
    if (commands::Settings.AutoLF != 0) console::LineFeed();
    SkipProtected(false);
    H().AfterCarriageReturn();
}

void NextLineOp(TermOp, const TermOpParams& p) {
    const int32_t n = std::min(Count(p), 2 * Rows());
    // Each step writes a CR LF pair; the count is capped at twice the row count, like LineFeedOp.
    for (int32_t i = 0; i < n; ++i) console::WriteString("\r\n");
    SkipProtected(false);
}

void SaveCursorOp(TermOp, const TermOpParams&) {
    const auto& l = ConsoleLayer;
    // A single record holds the position, attributes, character-set slots, wrap style and origin
    // mode, so each save overwrites the one before.
    auto& s = ScreenOperations.SavedCursor;
    s.Column = static_cast<uint32_t>(l.CursorCol);
    s.Row = static_cast<uint32_t>(l.CursorRow);
    s.AttrSelection = static_cast<uint8_t>(l.AttrSelection);
    s.DirectAttr = l.DirectAttr;
    s.GL = EmulatorState.GL;
    std::copy_n(EmulatorState.GSlots, 4, s.GSlots);
    std::copy_n(EmulatorState.NationalSlots, 4, s.NationalSlots);
    s.GlSlot = EmulatorState.NationalExtra;
    s.GRSlot = EmulatorState.GRSlot;
    s.WrapStyle = EmulatorState.WrapStyle;
    s.OriginMode = ScreenOperations.OriginMode ? 1 : 0;
}

void RestoreCursorOp(TermOp, const TermOpParams&) {
    auto& l = ConsoleLayer;
    const auto& s = ScreenOperations.SavedCursor;
    // Goto clamps the saved position to the current screen size. With no earlier save, the
    // record's defaults put the cursor home.
    Goto(s.Row, s.Column);
    l.AttrSelection = s.AttrSelection;
    l.DirectAttr = s.DirectAttr;
    EmulatorState.GL = s.GL;
    std::copy_n(s.GSlots, 4, EmulatorState.GSlots);
    std::copy_n(s.NationalSlots, 4, EmulatorState.NationalSlots);
    // Slot indexes are capped at 3 and the wrap style at kWrapDeferred, so a record holding
    // out-of-range values still restores state within range.
    EmulatorState.NationalExtra = std::min<uint32_t>(s.GlSlot, 3);
    EmulatorState.GRSlot = std::min<uint32_t>(s.GRSlot, 3);
    EmulatorState.WrapStyle = std::min<uint8_t>(s.WrapStyle, kWrapDeferred);
    ScreenOperations.OriginMode = s.OriginMode != 0;
}

void SetScrollRegionOp(TermOp, const TermOpParams& p) {
    auto& l = ConsoleLayer;
    // A zero parameter takes the default (row 1 for the top, the last row for the bottom). The
    // region must hold at least two rows and end on the screen: "10;5" and "3;3" are ignored.
    const int32_t top = p[0] < 1 ? 1 : p[0];
    const int32_t bottom = p[1] < 1 ? Rows() : p[1];
    if (!(top < bottom && bottom <= Rows())) return;
    l.TopMargin = top;
    l.BottomMargin = bottom;
    // A region that is set moves the cursor home: to the new top margin in origin mode, otherwise
    // to row 1.
    if (ScreenOperations.OriginMode) {
        console::GotoRowCol(l.TopMargin, 1);
    } else {
        console::GotoRowCol(1, 1);
    }
    // Both side margins stay within the screen, whatever the host sent.
    const int32_t width = std::max(l.ScreenWidth, 1);
    // A side parameter of 127 leaves that margin unchanged.
    if (p[2] != 127) l.LeftMargin = Clamp64(std::min(1, p[2]), 1, width);
    if (p[3] != 127) l.RightMargin = Clamp64(std::max(width, p[3]), 1, width);
}

void ScrollOp(TermOp op, const TermOpParams& p) {
    Scroll(op == OpScrollUp, Count(p));
}

void TabOp(TermOp op, const TermOpParams& p) {
    auto& l = ConsoleLayer;
    auto& stops = Stops();
    switch (op) {
        case OpHorizontalTab: {
            const std::string_view seq = H().SequenceText();
            // A lone HT byte is first offered to the capture hook; if the hook takes it, the
            // cursor does not move.
            if (seq == "\t" && H().CaptureTab()) return;
            // After as many steps as there are columns the cursor rests on the last stop.
            const int32_t n = std::min(Count(p), Cols() + 1);
            for (int32_t i = 0; i < n; ++i) {
                DoPendingWrap();
                Goto(l.CursorRow, NextStop(l.CursorCol));
            }
            break;
        }
        case OpBackTab: {
            const int32_t n = std::min(Count(p), Cols() + 1);
            for (int32_t i = 0; i < n; ++i) Goto(l.CursorRow, PreviousStop(l.CursorCol));
            break;
        }
        case OpClearAllTabs:
            stops.fill(0);
            break;
        case OpClearTabAtCursor: {
            // Removing a stop shifts the later stops left and zeroes the last slot, keeping the
            // array ascending with trailing zeros.
            auto it = std::find(stops.begin(), stops.end(), l.CursorCol);
            if (it != stops.end()) {
                std::copy(it + 1, stops.end(), it);
                stops.back() = 0;
            }
            break;
        }
        case OpSetTabAtCursor: {
            // The column is capped at 255 to fit a stop byte. The insert point is the first free
            // slot or the first stop not below the column: with {9, 17, 0, ...} and column 12, the
            // result is {9, 12, 17, 0, ...}. A full array or an existing stop leaves the array as
            // it is.
            const int32_t col = std::min(l.CursorCol, 255);
            auto it = std::find_if(stops.begin(), stops.end(),
                                   [col](uint8_t s) { return s == 0 || s >= col; });
            if (it == stops.end() || *it == col) break;
            std::copy_backward(it, stops.end() - 1, stops.end());
            *it = static_cast<uint8_t>(col);
            break;
        }
        case OpTabsEvery8:
            ResetTabStops(1, stops);
            break;
        default:
            break;
    }
}

void ReverseIndexOp(TermOp op, const TermOpParams& p) {
    auto& l = ConsoleLayer;
    const int32_t n = std::min(Count(p), 2 * Rows());
    switch (op) {
        case OpReverseIndex:
            for (int32_t i = 0; i < n; ++i) ReverseIndexStep();
            break;
        case OpReverseIndexReturn:
            // This form ignores the count: it moves to column 1 and takes a single reverse-index
            // step.
            console::GotoRowCol(l.CursorRow, 1);
            ReverseIndexStep();
            break;
        case OpReverseLineFeed:
            for (int32_t i = 0; i < n; ++i) {
                // Unlike ReverseIndex, this checks only row 1, not the top margin. At row 1 it
                // scrolls down one line when ScrollOn is set; otherwise the step does nothing.
                if (l.CursorRow > 1) {
                    console::GotoRowCol(l.CursorRow - 1, l.CursorCol);
                    SkipProtected(true);
                } else if (l.ScrollOn) {
                    Scroll(false, 1);
                }
            }
            break;
        default:
            break;
    }
}

void ColumnsOp(TermOp op, const TermOpParams&) {
    auto& l = ConsoleLayer;
    const int32_t want = op == OpColumns132 ? 132 : 80;
    const bool changed = l.ScreenWidth != want;
    // The geometry hook is asked only when the width actually changes, but the margins are reset
    // either way.
    if (changed) H().SetScreenGeometry(op == OpColumns132 ? "132" : "80");
    FullMargins();
    // The terminal family's ColumnChangeClear decides the clear: 0, or no family at all, always
    // clears; 2 clears only when the width changed; any other value never clears.
    const uint8_t rule =
        EmulatorState.CurrentTermFamily ? EmulatorState.CurrentTermFamily->ColumnChangeClear : 0;
    if (rule == 0 || (rule == 2 && changed)) console::ClrScr();
}

void RowsOp(TermOp op, const TermOpParams& p) {
    int32_t rows = 0;
    switch (op) {
        case OpRows24:
            rows = 24;
            break;
        case OpRows25:
            rows = 25;
            break;
        case OpRows42:
            rows = 42;
            break;
        case OpRows43:
            rows = 43;
            break;
        case OpCsiVerticalBar:
            // The CSI | form counts only with a '*' intermediate; its row count comes from p[0],
            // clamped to 1..kMaxScreenRows.
            if (Intermediate() != '*') return;
            rows = Clamp64(p[0], 1, console::kMaxScreenRows);
            break;
        default:
            return;
    }
    // The geometry text is width by rows, for example "80x43"; it is saved as the screen mode name
    // only when the hook applies it.
    const std::string text =
        std::to_string(std::max(ConsoleLayer.ScreenWidth, 1)) + "x" + std::to_string(rows);
    if (H().SetScreenGeometry(text)) {
        AssignZeroFilled(commands::Settings.ScreenModeName, text);
    }
    FullMargins();
    // The fixed row counts clear through scroll-back; the CSI | form keeps the screen.
    if (op != OpCsiVerticalBar) ClearWithScrollBack();
}

void InsertCharactersOp(TermOp op, const TermOpParams& p) {
    auto& l = ConsoleLayer;
    const int32_t cols = Cols();
    // Nothing happens while the cursor is in the pending-wrap column.
    if (l.CursorCol > cols) return;
    // The count is capped at the cells from the cursor to the end of the line: at column 75 of 80,
    // a count of 10 becomes 6.
    const int32_t n = op == OpInsertCharacter ? 1 : std::min(Count(p), cols - l.CursorCol + 1);
    const int32_t row = l.CursorRow;
    const int32_t col = l.CursorCol;
    // Cells are shifted right only when room remains after the cursor; otherwise the write below
    // covers the whole rest of the line.
    if (col + n <= cols) console::ShiftRowCells(row, col, cols - n, n);
    const uint8_t insert = commands::Settings.InsertMode;
    // Insert mode is switched off around the write so it overwrites the gap just opened instead of
    // inserting a second time; it is restored before the cursor goes back.
    commands::Settings.InsertMode = 0;
    if (op == OpInsertCharacter) {
        const auto b = static_cast<uint8_t>(p[0]);
        const char16_t c = H().ByteToUnicode(b);
        console::WriteScreenChar(c);
    } else {
        console::WriteScreenStr(std::string(static_cast<size_t>(n), ' '), 0);
    }
    commands::Settings.InsertMode = insert;
    console::GotoRowCol(row, col);
}

void DeleteCharactersOp(TermOp, const TermOpParams& p) {
    auto& l = ConsoleLayer;
    const int32_t cols = Cols();
    if (l.CursorCol > cols) return;
    // At column 75 of 80, a count of 3 moves cells 78 to 80 onto 75 to 77 and then erases 78 to
    // 80. A count of INT32_MAX deletes one cell.
    const int32_t n = std::min(CountMaxOne(p), cols - l.CursorCol + 1);
    const int32_t row = l.CursorRow;
    const int32_t col = l.CursorCol;
    if (col + n <= cols) console::ShiftRowCells(row, col + n, cols, -n);
    console::GotoRowCol(row, cols - n + 1);
    console::EraseChars(n);
    console::GotoRowCol(row, col);
}

void ColumnOp(TermOp op, const TermOpParams&) {
    if (op == OpInsertColumn) {
        console::InsertColumns(1);
    } else {
        console::DeleteColumns(1);
    }
}

void BoxOp(TermOp op, const TermOpParams& p) {
    auto& l = ConsoleLayer;
    const int32_t row = l.CursorRow;
    const int32_t cursorCol = l.CursorCol;
    const int32_t col = std::min(l.CursorCol, Cols());
    int64_t r2 = p[0];
    int64_t c2 = p[1];
    // The "To" forms take the far corner as p[0] row and p[1] column. The "Size" forms build it
    // from the cursor: width 10 and height 3 at row 5, column 20 give corner 7, 29.
    if (op == OpDrawBoxSize || op == OpDrawProtectedBoxSize) {
        // Width then height.
        r2 = static_cast<int64_t>(row) + p[1] - 1;
        c2 = static_cast<int64_t>(col) + p[0] - 1;
    }
    const int32_t rb = Clamp64(r2, 1, Rows());
    const int32_t cb = Clamp64(c2, 1, Cols());
    // Both corners are clamped to the screen and the rectangle is ordered by min and max, so a
    // corner above or left of the cursor works as well.
    const console::CellRect rect{std::min(col, cb), std::max(col, cb), std::min(row, rb),
                                 std::max(row, rb)};
    if (op == OpFillRectangleTo) {
        // The fill byte is p[2] plus 31 (p[2] = 2 gives byte 33), then it is mapped through the
        // current character set.
        const auto b = static_cast<uint8_t>(p[2] + 31);
        const char16_t c = H().ByteToUnicode(b);
        console::FillCellRect(rect, console::MakeCell(c, l.AttrColorMap[0]));
    } else {
        const uint8_t mode = l.ProtectMode;
        // The protected forms draw with ProtectMode set to 1 and restore the previous mode after
        // drawing.
        if (op == OpDrawProtectedBoxTo || op == OpDrawProtectedBoxSize) l.ProtectMode = 1;
        H().DrawFrameBox(rect);
        l.ProtectMode = mode;
    }
    // The unclamped column is restored, so a pending-wrap cursor keeps its place.
    console::GotoRowCol(row, cursorCol);
}

void EraseCharactersOp(TermOp, const TermOpParams& p) {
    console::EraseChars(std::min(Count(p), Cols()));
}

void RepeatCharacterOp(TermOp, const TermOpParams& p) {
    uint8_t ch;
    int32_t count;
    // In SCO ANSI the character comes in p[0] and the count in p[1]; elsewhere the last graphic
    // character is repeated p[0] times. A count below 1 is taken as 1.
    if (EmulatorState.EmulationFamily == kEmulationScoAnsi) {
        ch = static_cast<uint8_t>(p[0]);
        count = p[1];
    } else {
        ch = H().LastGraphicChar();
        count = p[0];
    }
    if (count < 1) count = 1;
    // Past a screenful plus a line the screen only scrolls more of the same
    // character in; keep the remainder so the cursor ends where it would.
    const int64_t cells = static_cast<int64_t>(Rows()) * Cols();
    WriteRepeated(ch, BoundedRepeat(count, cells + Cols(), Cols()));
}

void OriginModeOp(TermOp op, const TermOpParams&) {
    ScreenOperations.OriginMode = op == OpOriginModeOn;
    // Either way the cursor goes to column 1: of the clamped top margin when origin mode is turned
    // on, of row 1 when it is turned off.
    console::GotoRowCol(op == OpOriginModeOn ? Clamp64(ConsoleLayer.TopMargin, 1, Rows()) : 1, 1);
}

void ScreenAlignmentOp(TermOp, const TermOpParams&) {
    console::FillCellRect({1, Cols(), 1, Rows()},
                          console::MakeCell(u'E', ConsoleLayer.AttrColorMap[0]));
    console::GotoRowCol(1, 1);
}

void RectangleOp(TermOp op, const TermOpParams& p) {
    const uint8_t mid = Intermediate();
    // CSI X with a '*' intermediate only sets StreamExtent (true unless p[0] is 2). Every other
    // form needs a '$' intermediate.
    if (op == OpCsiX && mid == '*') {
        EmulatorState.StreamExtent = p[0] != 2;
        return;
    }
    if (mid != '$') return;
    const auto& l = ConsoleLayer;
    // edge turns 0 into the last row or column and clamps any other value to the screen.
    auto edge = [](int32_t v, int32_t whole) { return v == 0 ? whole : Clamp64(v, 1, whole); };
    // CSI X $ fills with p[0]'s character in the current attribute, taking p[1] to p[4] as top,
    // left, bottom and right. CSI Z $ blanks p[0] to p[3] in the same order with attribute-map
    // entry 0.
    if (op == OpCsiX) {
        const console::CellRect rect{edge(p[2], Cols()), edge(p[4], Cols()), edge(p[1], Rows()),
                                     edge(p[3], Rows())};
        const auto b = static_cast<uint8_t>(p[0]);
        const char16_t c = H().ByteToUnicode(b);
        console::FillCellRect(rect, console::MakeCell(c, console::CurrentAttr()));
    } else if (op == OpCsiZ) {
        const console::CellRect rect{edge(p[1], Cols()), edge(p[3], Cols()), edge(p[0], Rows()),
                                     edge(p[2], Rows())};
        console::FillCellRect(rect, console::MakeCell(u' ', l.AttrColorMap[0]));
    }
}

void ScoResetOp(TermOp, const TermOpParams&) {
    auto& l = ConsoleLayer;
    console::GotoRowCol(1, 1);
    FullMargins();
    // The SGR flags are cleared and the direct attribute goes back to map entry 0. The screen is
    // cleared unless graphics mode handles it, and the tab stops are reset last.
    EmulatorState.SgrReverse = EmulatorState.SgrBlink = EmulatorState.SgrBold = false;
    EmulatorState.SgrUnderline = EmulatorState.SgrDim = false;
    l.DirectAttr = l.AttrColorMap[0];
    if (!(H().GraphicsHandled(0))) ClearWithScrollBack();
    ResetTabStops(1, Stops());
}

void EraseInMarginsOp(TermOp, const TermOpParams& p) {
    const auto& l = ConsoleLayer;
    const int32_t row = l.CursorRow;
    const int32_t col = l.CursorCol;
    const int32_t top = Clamp64(l.TopMargin, 1, Rows());
    const int32_t bottom = Clamp64(l.BottomMargin, top, Rows());
    const int32_t left = Clamp64(l.LeftMargin, 1, Cols());
    const int32_t right = Clamp64(l.RightMargin, left, Cols());
    // Nothing happens when the cursor is outside the clamped margins. Mode 0 blanks from the
    // cursor to the right margin and the rows below, mode 1 the rows above and the left part up to
    // the cursor, mode 2 everything inside the margins.
    if (row < top || row > bottom || col < left || col > right) return;
    const uint32_t blank = console::BlankCell();
    switch (p[0]) {
        case 0:
            console::FillCellRect({col, right, row, row}, blank);
            if (row < bottom) console::FillCellRect({left, right, row + 1, bottom}, blank);
            break;
        case 1:
            if (row > top) console::FillCellRect({left, right, top, row - 1}, blank);
            console::FillCellRect({left, col, row, row}, blank);
            break;
        case 2:
            console::FillCellRect({left, right, top, bottom}, blank);
            break;
        default:
            break;
    }
    console::GotoRowCol(row, col);
}

void MarginsOp(TermOp op, const TermOpParams& p) {
    auto& l = ConsoleLayer;
    const int32_t width = std::max(l.ScreenWidth, 1);
    switch (op) {
        case OpMarginsRow:
            // The top margin moves to the cursor's row and the bottom margin to the last row.
            l.TopMargin = Clamp64(l.CursorRow, 1, Rows());
            l.BottomMargin = Rows();
            break;
        case OpMarginsFull:
        case OpScoMarginsFull:
            FullMargins();
            break;
        case OpSetOneMargin:
            // p[0] picks top, bottom, left or right, and p[1] is clamped to the screen; other
            // selectors change nothing.
            switch (p[0]) {
                case 0:
                    l.TopMargin = Clamp64(p[1], 1, Rows());
                    break;
                case 1:
                    l.BottomMargin = Clamp64(p[1], 1, Rows());
                    break;
                case 2:
                    l.LeftMargin = Clamp64(p[1], 1, width);
                    break;
                case 3:
                    l.RightMargin = Clamp64(p[1], 1, width);
                    break;
                default:
                    break;
            }
            break;
        case OpScoClearHome:
            ClearWithScrollBack();
            console::GotoRowCol(1, 1);
            break;
        default:
            break;
    }
}

namespace {

// Several codes share one handler, which then switches on the op it is given. Both reset codes use
// ScoResetOp.
constexpr TermOpBinding kBindings[] = {
    {OpClearScreen, ClearScreenOp},
    {OpClearUnprotected, ClearUnprotectedOp},
    {OpClearToChar, ClearToCharOp},
    {OpInsertLines, InsertLinesOp},
    {OpInsertLineHome, InsertLineHomeOp},
    {OpDeleteLines, DeleteLinesOp},
    {OpDeleteLineHome, DeleteLineHomeOp},
    {OpCursorPosition, CursorPositionOp},
    {OpCursorColumnRow, CursorColumnRowOp},
    {OpCursorRowAbsolute, CursorRowOp},
    {OpCursorRowIfSet, CursorRowOp},
    {OpCursorColumnAbsolute, CursorColumnOp},
    {OpCursorColumnIfSet, CursorColumnOp},
    {OpEraseToEndOfScreen, EraseScreenOp},
    {OpEraseToEndOfScreenUnprotected, EraseScreenOp},
    {OpEraseToEndOfLine, EraseLineOp},
    {OpEraseLine, EraseLineOp},
    {OpEraseToEndOfLineUnprotected, EraseLineOp},
    {OpEraseToEndOfField, EraseLineOp},
    {OpEraseToStartOfLine, EraseLineOp},
    {OpCursorRightWrap, CursorRightWrapOp},
    {OpCursorForward, CursorForwardOp},
    {OpForwardIndex, ForwardIndexOp},
    {OpBackspace, BackspaceOp},
    {OpCursorBackward, CursorBackwardOp},
    {OpBackIndex, BackIndexOp},
    {OpCursorUp, CursorUpOp},
    {OpCursorUpWrap, CursorUpWrapOp},
    {OpCursorDown, CursorDownOp},
    {OpLineFeed, LineFeedOp},
    {OpCursorHome, CursorHomeOp},
    {OpCursorHomeDown, CursorHomeOp},
    {OpCarriageReturn, CarriageReturnOp},
    {OpNextLine, NextLineOp},
    {OpCursorPrecedingLine, CursorUpOp},
    {OpSaveCursor, SaveCursorOp},
    {OpRestoreCursor, RestoreCursorOp},
    {OpSetScrollRegion, SetScrollRegionOp},
    {OpScrollUp, ScrollOp},
    {OpScrollDown, ScrollOp},
    {OpHorizontalTab, TabOp},
    {OpBackTab, TabOp},
    {OpClearAllTabs, TabOp},
    {OpClearTabAtCursor, TabOp},
    {OpSetTabAtCursor, TabOp},
    {OpTabsEvery8, TabOp},
    {OpReverseIndex, ReverseIndexOp},
    {OpReverseLineFeed, ReverseIndexOp},
    {OpColumns132, ColumnsOp},
    {OpColumns80, ColumnsOp},
    {OpInsertCharacters, InsertCharactersOp},
    {OpInsertColumn, ColumnOp},
    {OpDeleteCharacters, DeleteCharactersOp},
    {OpDeleteColumn, ColumnOp},
    {OpDrawBoxTo, BoxOp},
    {OpDrawProtectedBoxTo, BoxOp},
    {OpDrawBoxSize, BoxOp},
    {OpDrawProtectedBoxSize, BoxOp},
    {OpFillRectangleTo, BoxOp},
    {OpEraseCharacters, EraseCharactersOp},
    {OpRepeatCharacter, RepeatCharacterOp},
    {OpClearScreenKeepCursor, ClearScreenOp},
    {OpEraseToStartOfScreen, EraseScreenOp},
    {OpOriginModeOn, OriginModeOp},
    {OpOriginModeOff, OriginModeOp},
    {OpInsertCharacter, InsertCharactersOp},
    {OpRows24, RowsOp},
    {OpRows25, RowsOp},
    {OpRows42, RowsOp},
    {OpRows43, RowsOp},
    {OpScreenAlignment, ScreenAlignmentOp},
    {OpCsiX, RectangleOp},
    {OpCsiZ, RectangleOp},
    {OpScoReset, ScoResetOp},
    {OpEraseInMargins, EraseInMarginsOp},
    {OpReverseIndexReturn, ReverseIndexOp},
    {OpMarginsRow, MarginsOp},
    {OpMarginsFull, MarginsOp},
    {OpScoClearHome, MarginsOp},
    {OpSetOneMargin, MarginsOp},
    {OpScoMarginsFull, MarginsOp},
    {OpLinuxReset, ScoResetOp},
    {OpCsiVerticalBar, RowsOp},
};

}  // namespace

// The span covers the static table, so it stays valid for the program's lifetime.
std::span<const TermOpBinding> ScreenOperationBindings() {
    return kBindings;
}

}  // namespace emulation
