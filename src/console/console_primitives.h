#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/console_settings.h"
#include "console/screen_buffer.h"

// The console layer: everything that puts text on the terminal screen goes through
// these primitives, which keep the terminal screen ring and the window's display
// buffer in step. Coordinates are 1-based (row 1 the top text row).
namespace console {

// A screen cell: the character in the low half, its attribute word in the high half.
constexpr uint32_t MakeCell(char16_t ch, CellAttribute attr) {
    return static_cast<uint32_t>(ch) | (static_cast<uint32_t>(attr) << 16);
}
constexpr char16_t CellChar(uint32_t cell) {
    return static_cast<char16_t>(cell & 0xFFFF);
}
constexpr CellAttribute CellAttr(uint32_t cell) {
    return static_cast<CellAttribute>(cell >> 16);
}

// Bits of the flags byte kept beside every ring cell.
constexpr uint8_t kCellProtected = 0x01;
constexpr uint8_t kCellFieldStart = 0x02;

constexpr int32_t kSelectionInherit = 254;
constexpr int32_t kSelectionDirect = 255;

// The ring of lines of cells whose lines before TopLine are the scroll-back.
struct TermScreenRingState {
    std::vector<uint32_t> Cells;
    std::vector<uint8_t> Flags;
    int32_t BufferBytes = 0;
    // Cells per line as the storage was laid out; equals the ScreenColumns setting
    // except while direct write or a re-flow changes the setting.
    int32_t Width = 80;
    int32_t LineCount = 0;
    int32_t TopLine = 0;
    int32_t ViewLeftColumn = 0;
    // A ring column c is shown when ViewLeftColumn < c < ViewRightLimit.
    int32_t ViewRightLimit = 81;
    // While Turned, screen row r (1..TurnRows) shows the ring line of row position RowPos[r],
    // counted from TopLine as rows are. Scrolls inside a region and line inserts and deletes
    // turn these positions over instead of copying each line.
    bool Turned = false;
    int32_t TurnRows = 0;
    std::array<uint8_t, 256> RowPos{};
    // LineCount while no rows are turned, 0 while some are: below it a line is found
    // the short way.
    int32_t DirectLines = 0;
};

extern TermScreenRingState TermScreenRing;

struct CellRect {
    int32_t Left = 0;
    int32_t Right = 0;
    int32_t Top = 0;
    int32_t Bottom = 0;
};

// Calls into units that the console layer reads but does not own.
// The do-nothing answers the slots below start with: no input waits, and
// there is nothing to flush or leave.
bool NoCommInputReady(int32_t count);
void NoConsoleLayerWork();
void NoCaptureCells(const char16_t* units, int32_t count);

// Every slot is filled from the start, so callers never test one for null.
struct ConsoleLayerHooks {
    // More than count received bytes are waiting.
    bool (*CommInputReady)(int32_t count) = NoCommInputReady;
    // The capture file's pending line is written out.
    void (*FlushCaptureLine)() = NoConsoleLayerWork;
    // Graphics mode is left when it is active.
    void (*GraphicsLeave)() = NoConsoleLayerWork;
    // Characters about to be written at the cursor, while Capturing is set.
    void (*CaptureCells)(const char16_t* units, int32_t count) = NoCaptureCells;
};

struct MouseReportEvents {
    bool LeftPress = false;
    bool LeftRelease = false;
    bool RightPress = false;
    bool RightRelease = false;
    bool MiddlePress = false;
    bool MiddleRelease = false;
};

struct ConsoleLayerState {
    // Screen geometry, shared with the window buffer and the screen pages.
    int32_t ScreenRows = 24;
    int32_t StatusRow = 25;
    int32_t ScreenWidth = 80;
    int32_t LastRow = 25;

    int32_t CursorRow = 1;
    int32_t CursorCol = 1;  // may be Columns + 1, the pending-wrap position
    // Capture is on: terminal text written goes to Hooks.CaptureCells too.
    bool Capturing = false;
    bool CursorVisible = true;
    int32_t AttrSelection = 0;
    std::array<CellAttribute, 16> AttrColorMap = {15, 7, 143, 135, 120, 1,   248, 240,
                                                  9,  1, 137, 129, 121, 113, 249, 241};
    CellAttribute DirectAttr = 15;
    uint8_t ProtectMode = 0;
    uint8_t ProtectAttrIndex = 0;
    // Protected fields: 0 off, 1 active, 2 active of the TV965 kind.
    uint8_t ProtectedFields = 0;
    bool EraseInCurrentAttr = false;
    uint8_t StatusAttr = 120;  // status line attribute byte (low byte of entry 4)
    bool StatusMode = false;
    // The host has taken the status line over.
    bool HostStatusActive = false;
    bool DirectWrite = false;
    bool CaretPending = false;
    int32_t CaretHold = 0;
    int32_t PendingScrollLines = 0;
    // While scroll lines are pending, the rows whose window cells may lag the ring: rows
    // PendingRowsTop..PendingRowsBottom while the lines all scrolled inside one region and
    // no window rows moved since, every text row when PendingRowsTop is 0.
    int32_t PendingRowsTop = 0;
    int32_t PendingRowsBottom = 0;
    bool AttrCursorShown = false;
    int32_t AttrCursorRow = 0;  // window cell of the reverse-video cursor, 0-based
    int32_t AttrCursorCol = 0;
    CellAttribute AttrCursorSaved = 0;

    // The emulator's scrolling region and scrolling flags, read here.
    int32_t TopMargin = 1;
    int32_t BottomMargin = 24;
    int32_t LeftMargin = 1;
    int32_t RightMargin = 80;
    bool ScrollOn = true;
    bool ScrollBackOff = false;

    // Graphics mode is on: its raster is shown, and the next change to the
    // screen leaves it first.
    bool GraphicsActive = false;

    // Mouse reports the host asked for: 0 off, 1 short reports, 2 button reports.
    uint8_t MouseReporting = 0;

    // What direct write saved.
    int32_t SavedViewLeftColumn = 0;
    uint8_t SavedScreenColumns = 80;
    std::array<int32_t, 4> SavedMargins{};

    // The one saved cursor state.
    int32_t SavedCursorRow = 1;
    int32_t SavedCursorCol = 1;
    int32_t SavedAttrSelection = 0;
    bool SavedCursorVisible = true;

    // The events short mouse reports cover, and the cell of the last report.
    MouseReportEvents MouseEvents;
    uint8_t MouseLastCol = 0;
    uint8_t MouseLastRow = 0;

    ConsoleLayerHooks Hooks;
};

extern ConsoleLayerState ConsoleLayer;

// Back to the start-up state (the ring is freed).
void ResetConsoleLayer();

// Lays out a blank ring of at least bytes for lines of width cells, with room for
// at least every screen row; false when memory runs out (the old ring stays).
bool AllocTermScreenRing(int32_t bytes, int32_t width);
// Puts turned screen rows back on the ring lines their positions give: done before
// anything reads or moves ring lines by position from TopLine rather than by row.
void SettleTurnedRowsNow();
inline void SettleTurnedRows() {
    if (TermScreenRing.Turned) SettleTurnedRowsNow();
}
// The ring is laid out consistently and can be addressed.
inline bool TermScreenRingUsable() {
    const auto& r = TermScreenRing;
    if (r.Width < 1 || r.LineCount < 1) return false;
    auto cells = static_cast<size_t>(r.Width) * static_cast<size_t>(r.LineCount);
    return r.Cells.size() >= cells && r.Flags.size() >= cells;
}
// 0-based index of cell (row, column); rows and columns are brought into the ring.
int32_t CellIndex(int32_t row, int32_t column);
// The ring column count that cursor moves and wraps use (the ScreenColumns setting).
inline int32_t Columns() {
    return ScreenColumnsSetting() < 1 ? 1 : ScreenColumnsSetting();
}

void WriteString(std::string_view text);
void WriteCharCtl(uint8_t byte);
void WriteScreenStr(std::string_view bytes, uint32_t codePage);
// WriteScreenStr for text with sixteen bytes readable from its start whatever
// its length (received text, in the receive ring or a run buffer), which lets
// a short run be read in one piece.
void WriteReceivedText(std::string_view bytes, uint32_t codePage);
// What WriteReceivedText asks of the window, the colour and the code page
// for each run of received printable ASCII, asked once for a burst of runs
// with only cursor moves between them. A lane holds while nothing but the
// cursor and the cells those runs write changes; it is prepared again after
// anything else.
struct ReceivedTextLane {
    bool Ready = false;
    CellAttribute Attr = 0;
    // The byte table of code page 1252.
    const char16_t* Table = nullptr;
    int32_t RingCols = 0;
    // Box-drawing characters have line-graphics glyphs of their own.
    bool LineGlyphs = false;
};
void PrepareReceivedTextLane(ReceivedTextLane& lane);
// PrepareReceivedTextLane for a ready lane after what changes no more than
// the layer's colour and modes (renditions, set designations, cells written
// in the lane): the ring, the window and the byte table are as it found them.
void RefreshReceivedTextLane(ReceivedTextLane& lane);
// WriteReceivedText(bytes, 1252) of n (1..256) printable ASCII bytes with
// sixteen readable, through a ready lane; false, with nothing done, where
// the run needs WriteReceivedText itself (a row or window edge, a filler).
bool WriteReceivedTextInLane(const ReceivedTextLane& lane, const uint8_t* bytes, int32_t n);
// WriteSetTextRun of n (1..256) characters of a set in GL, converted, through
// a ready lane; false, with nothing done, where WriteSetTextRun is needed.
// singleChar: WriteScreenChar of text[0] instead.
bool WriteSetUnitsInLane(const ReceivedTextLane& lane, const char16_t* text, int32_t n,
                         bool singleChar = false);
void WriteScreenChar(char16_t ch);
// Characters already converted, one cell each, as WriteScreenChar would write
// them one by one outside the inherited colour selection (254), at once.
void WriteScreenUnits(std::u16string_view text);
// The same for a run of a set in GL (line drawing, mostly) that is mostly
// short and stays on its line: stored in ring and window cells in one pass
// where it can be.
void WriteSetTextRun(std::u16string_view text);
void WriteWideAttr(std::u16string_view text, uint8_t attr);
void WriteWideCharAttr(char16_t ch, uint8_t attr);
void GotoRowCol(int32_t row, int32_t column);
void ClampCursor();
void PlaceCaret();
void LineFeed();
void WrapIfPastEnd();
void ScrollScreenUp();
int32_t AdvanceScreenRing();
void RedrawScreen();
// RedrawScreen for text rows top..bottom alone.
void RedrawRows(int32_t top, int32_t bottom);
void ScrollWindowUp();
uint32_t BlankCell();
CellAttribute CurrentAttr();
void ClrEol();
void ClrEolKeepCursor();
void ClrBol();
void EraseChars(int32_t n);
void ClrScr();
void ClrEos();
void ClrBos();
void FillCellRect(const CellRect& rect, uint32_t cell);
void InsertLines(int32_t n);
void DeleteLines(int32_t n);
void InsertLinesUnprotected(int32_t n);
void DeleteLinesUnprotected(int32_t n);
void InsertColumns(int32_t n);
void DeleteColumns(int32_t n);
// Moves ring cells c1..c2 of a row by n columns (the uncovered cells are the caller's).
void ShiftRowCells(int32_t row, int32_t c1, int32_t c2, int32_t n);
// Copies up to count cells of a row from column on; returns how many were copied
// (the rest of dest is filled with blank cells).
int32_t ReadCells(int32_t row, int32_t column, int32_t count, uint32_t* dest);
int32_t WriteCells(int32_t row, int32_t column, int32_t count, const uint32_t* source);
void BeginDirectWrite();
void EndDirectWrite();
void SaveCursorState();
void RestoreCursorState();
// Keeps the saved cursor state of the caller (the local command line saves the
// cursor's place on the screen there) across a prompt or a screen of its own
// that saves and restores the cursor in between.
class KeepSavedCursorState {
  public:
    KeepSavedCursorState();
    ~KeepSavedCursorState();
    KeepSavedCursorState(const KeepSavedCursorState&) = delete;
    KeepSavedCursorState& operator=(const KeepSavedCursorState&) = delete;

  private:
    int32_t row_, col_, selection_;
    bool visible_;
};
void SetAttrCursorMode(bool on);
void ShowAttrCursor(int32_t row, int32_t windowCol);
void HideAttrCursor();
void NextCellPos(int32_t& row, int32_t& column);
void BeepTone(uint32_t value);
// The next field mark in reading order from (row, column) to the end of the screen.
bool FindFieldMark(int32_t row, int32_t column, int32_t& foundRow, int32_t& foundColumn);
// A filler cell follows this character (double width by the settings).
bool NeedsFillerCell(char16_t ch);
// A character outside the BMP takes two cells (its two halves), not one.
bool WideOutsideBmp(char32_t ch);
// The program's own text (a macro's keys, a setting, a file name) where a local screen
// lists it, each character in the cells the host screen gives it: a BMP character and
// its filler when it is double width, one outside the BMP as its high and low surrogate
// in two cells when it is wide and as U+FFFD in one when it is narrow.
// ShownCharCells: the cells the character takes (1 or 2).
int32_t ShownCharCells(char32_t ch);
// The character at the cursor; the caller keeps a wide one off the last column.
void WriteShownChar(char32_t ch);
// Text at the cursor, at most maxCells cells: a character that would not fit whole is
// left out with all after it. The cells written.
int32_t WriteShownText(std::u16string_view text, int32_t maxCells);

}  // namespace console
