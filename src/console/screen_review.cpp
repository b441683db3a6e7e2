/*
 * Lets the user page back through the ring of lines and shift the view sideways.
 * ReviewScreenPrompt writes a prompt on the status row, saves the ring's top line and view column,
 * and moves the view key by key until Enter or Escape; it then puts both back. The view position
 * is kept as Offset, a count of lines above the saved top line, which ShowOffset turns into
 * TopLine modulo LineCount before redrawing. SettleTurnedRows runs before every read or write of
 * TopLine.
 */
#include "console/screen_review.h"

#include <algorithm>

#include "console/console_primitives.h"
#include "console/key_codes.h"
#include "console/messages.h"

namespace console {

// Shared with the rest of the console: whether review is active, the offset, and the top line and
// left column to return to.
ScreenReviewState ScreenReview;

namespace {

constexpr MessageId kMessageReview = 917;
constexpr int32_t kPromptColumn = 35;
constexpr int32_t kPromptSelection = 5;

// The farthest the view may stand back: every ring line that is not on the
// live screen, less one so that the oldest line never meets the newest.
int32_t MostOffset() {
    // With 500 lines and 25 screen rows, the view stands back at most 474 lines.
    return std::max(TermScreenRing.LineCount - ConsoleLayer.ScreenRows - 1, 0);
}

// Shows the ring from the line that stands offset lines above the live screen.
void ShowOffset() {
    auto& r = TermScreenRing;
    auto& v = ScreenReview;
    if (r.LineCount < 1) return;
    SettleTurnedRows();
    // The outer modulo keeps a negative difference in range: saved 10, offset 30 and 500 lines
    // give -20, then 480.
    r.TopLine = ((v.SavedTopLine - v.Offset) % r.LineCount + r.LineCount) % r.LineCount;
    RedrawScreen();
}

}  // namespace

void SaveReviewPosition() {
    auto& v = ScreenReview;
    v.Offset = 0;
    SettleTurnedRows();
    v.SavedTopLine = TermScreenRing.TopLine;
    v.SavedViewLeftColumn = TermScreenRing.ViewLeftColumn;
}

void ReviewScrollBy(int32_t n) {
    auto& v = ScreenReview;
    // A positive n goes back into older lines. Offset 0 is the live screen, and nothing goes past
    // MostOffset.
    v.Offset = std::clamp(v.Offset + n, 0, MostOffset());
    ShowOffset();
}

void ReviewLineUp() {
    ReviewScrollBy(1);
}

void ReviewLineDown() {
    ReviewScrollBy(-1);
}

void RestoreReviewPosition() {
    auto& v = ScreenReview;
    v.Offset = 0;
    SettleTurnedRows();
    TermScreenRing.TopLine = v.SavedTopLine;
    SetViewLeftColumn(v.SavedViewLeftColumn);
    RedrawScreen();
}

bool SetViewLeftColumn(int32_t column) {
    auto& r = TermScreenRing;
    const int32_t width = ConsoleLayer.ScreenWidth;
    // An out-of-range column returns false with no redraw, so Left at column 0 or Right at the
    // last view does nothing.
    if (column < 0 || column > std::max(Columns() - width, 0)) return false;
    r.ViewLeftColumn = column;
    // With column 10 and width 80, the right limit is 91.
    r.ViewRightLimit = column + width + 1;
    RedrawScreen();
    return true;
}

void ReviewScreenPrompt(uint16_t (*readKey)(), void (*printScreen)()) {
    auto& l = ConsoleLayer;
    auto& v = ScreenReview;
    const KeepSavedCursorState keep;
    SaveCursorState();
    // Status mode is on just while the prompt is written at column 35 of the status row.
    l.StatusMode = true;
    GotoRowCol(l.StatusRow, kPromptColumn);
    l.AttrSelection = kPromptSelection;
    WriteString(GetMessageText(kMessageReview, true));
    l.StatusMode = false;
    v.Active = true;
    SaveReviewPosition();
    // Read once, so PgUp and PgDn move by the screen's height when the prompt began.
    const int32_t rows = l.ScreenRows;
    for (;;) {
        const uint16_t key = readKey();
        // 13 is Enter and 27 is Escape; both end the review.
        if (key == 13 || key == 27) break;
        switch (key) {
            case kKeyDown:
            case '2':
                ReviewLineDown();
                break;
            case kKeyUp:
            case '8':
                ReviewLineUp();
                break;
            case kKeyPgUp:
            case '9':
                ReviewScrollBy(rows);
                break;
            case kKeyPgDn:
            case '3':
                ReviewScrollBy(-rows);
                break;
            case kKeyRight:
            case '6':
                SetViewLeftColumn(TermScreenRing.ViewLeftColumn + 1);
                break;
            case kKeyLeft:
            case '4':
                SetViewLeftColumn(TermScreenRing.ViewLeftColumn - 1);
                break;
            case kKeyHome:
            case '7':
                SetViewLeftColumn(0);
                break;
            case kKeyEnd:
                SetViewLeftColumn(std::max(Columns() - l.ScreenWidth, 0));
                break;
            case 'p':
            case 'P':
                printScreen();
                break;
            default:
                break;
        }
    }
    // The view goes back before Active is cleared and the cursor restored.
    RestoreReviewPosition();
    v.Active = false;
    RestoreCursorState();
}

}  // namespace console
