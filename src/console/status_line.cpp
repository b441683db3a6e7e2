/*
 * Draws the status row, which shows one of four things: the host's text, a column ruler (the
 * gauge), the title with indicators (page, Caps, Num, Aux, keyboard lock, hold), or blanks.
 * Platform state comes through the StatusLinePort hooks, which answer "off" until set.
 * UpdateStatusLine chooses what the row shows, and DrawStatusLine draws the indicators and records
 * the states it showed. StatusLineIdle compares those states on each call, redraws only on a
 * change, and writes the gauge's cursor figures when the cursor moves. Each drawing runs inside a
 * StatusRowFrame, which saves and restores the cursor, attribute selection and status mode.
 */
#include "console/status_line.h"

#include <algorithm>
#include <vector>

#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/globals.h"
#include "console/messages.h"
#include "console/terminal_window.h"

namespace console {

// Every hook answers "no" or 0, so the row can be drawn before a platform sets its own hooks.
StatusLineHooks NullStatusLineHooks() {
    StatusLineHooks h{};
    h.LockKeyToggles = []() -> uint8_t { return 0; };
    h.OutputHold = [] { return false; };
    h.AuxOpen = [] { return false; };
    h.KeyboardLocked = [] { return false; };
    h.LearnModeOn = [] { return false; };
    return h;
}

StatusLineHooks StatusLinePort = NullStatusLineHooks();
StatusLineState StatusLine;

namespace {

constexpr int32_t kStatusSelection = 4;
constexpr MessageId kMessagePage = 961;
constexpr MessageId kMessageCaps = 911;
constexpr MessageId kMessageNum = 910;
constexpr MessageId kMessageAux = 956;
constexpr MessageId kMessageLock = 912;
constexpr MessageId kMessageHold = 913;
constexpr MessageId kMessageRecording = 26203;
constexpr int32_t kLearnColumn = 40;
// Host text is cut to 255 units and each indicator message to 10.
constexpr size_t kMaxHostText = 255;
constexpr size_t kMaxIndicatorText = 10;

bool GaugeOn() {
    return commands::Settings.Gauge != 0;
}
bool StatusLineOn() {
    return commands::Settings.StatusLine != 0;
}

std::u16string Widen(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    // Each byte becomes the unit of the same value, with no code-page conversion.
    for (const char c : text) out.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
    return out;
}

std::u16string Message(MessageId id) {
    std::u16string text = GetMessageW(id, true);
    if (text.size() > kMaxIndicatorText) text.resize(kMaxIndicatorText);
    return text;
}

// Writes text at a status column, cut to the row's width.
void PutAt(int32_t column, std::u16string_view text, uint8_t attr) {
    // Columns from column to ScreenWidth inclusive: width 80 and column 76 leave 5.
    const int32_t room = ConsoleLayer.ScreenWidth - column + 1;
    if (room < 1 || text.empty()) return;
    if (static_cast<int32_t>(text.size()) > room) text = text.substr(0, static_cast<size_t>(room));
    GotoRowCol(ConsoleLayer.StatusRow, column);
    WriteWideAttr(text, attr);
}

// The ruler as the window shows it from a status column on.
std::u16string RulerPiece(int32_t column, int32_t width) {
    std::u16string text;
    const int32_t left = TermScreenRing.ViewLeftColumn;
    // Offset by the view's left column, so the ruler numbers the columns the window shows.
    for (int32_t i = 0; i < width; ++i) text.push_back(RulerChar(left + column + i));
    return text;
}

// One indicator: its text in the normal attribute when on, followed (or
// replaced when off) by the ruler or blanks of its width in the status attribute.
void DrawIndicator(int32_t column, int32_t width, bool on, std::u16string text) {
    const auto& s = StatusLine;
    const auto& l = ConsoleLayer;
    // An indicator that is off draws no text; its whole width gets the filler. Width 5 with "NUM"
    // on gives 3 text cells and 2 filler cells.
    if (!on) text.clear();
    if (static_cast<int32_t>(text.size()) > width) text.resize(static_cast<size_t>(width));
    const auto shown = static_cast<int32_t>(text.size());
    // Indicator text uses colour-map entry 0 and the filler the status attribute, so a lit
    // indicator stands out from the ruler or blank row.
    PutAt(column, text, s.StatusBlankAttr);
    const int32_t rest = width - shown;
    if (rest < 1) return;
    const std::u16string filler = GaugeOn() ? RulerPiece(column + shown, rest)
                                            : std::u16string(static_cast<size_t>(rest), u' ');
    PutAt(column + shown, filler, l.StatusAttr);
}

// The title is short enough that an indicator at this column is drawn.
bool IndicatorFits(int32_t column) {
    if (GaugeOn()) return true;
    const auto title = std::min(StatusLine.TitleText.size(),
                                static_cast<size_t>(std::max(ConsoleLayer.ScreenWidth, 0)));
    // Without the gauge, an indicator is drawn only if the title (cut to the screen width) ends
    // before its column. A 45-character title drops the page indicator at 41 and keeps those from
    // 51 on.
    return static_cast<int32_t>(title) < column;
}

uint8_t LockFlags() {
    // Bit 64 is Caps and bit 32 Num, as the flag readers below take them.
    return static_cast<uint8_t>(CapsLockFlag() | NumLockFlag());
}

bool SeparateStatusRow() {
    // A status row past the text rows is a row of its own; otherwise it is the last text row.
    return ConsoleLayer.StatusRow > ConsoleLayer.ScreenRows;
}

// Saves what drawing on the status row changes; the destructor puts it back.
class StatusRowFrame {
  public:
    StatusRowFrame()
        : row_(ConsoleLayer.CursorRow),
          col_(ConsoleLayer.CursorCol),
          selection_(ConsoleLayer.AttrSelection),
          statusMode_(ConsoleLayer.StatusMode) {
        auto& l = ConsoleLayer;
        // Frames nest, since DrawStatusLine opens one inside UpdateStatusLine's, so the caret hold
        // is a counter.
        ++l.CaretHold;
        l.StatusMode = true;
    }
    ~StatusRowFrame() {
        auto& l = ConsoleLayer;
        l.AttrSelection = selection_;
        l.StatusMode = statusMode_;
        l.CursorRow = row_;
        l.CursorCol = col_;
        --l.CaretHold;
        // The restored cursor is clamped, because the screen size may have changed while drawing.
        ClampCursor();
    }
    StatusRowFrame(const StatusRowFrame&) = delete;
    StatusRowFrame& operator=(const StatusRowFrame&) = delete;

  private:
    int32_t row_;
    int32_t col_;
    int32_t selection_;
    bool statusMode_;
};

std::u16string RightAligned(int32_t value) {
    std::u16string digits = Widen(std::to_string(value));
    // Keeps the last four digits, padded with spaces on the left: 7 gives "   7", 12345 gives
    // "2345".
    if (digits.size() > 4) digits = digits.substr(digits.size() - 4);
    return std::u16string(4 - digits.size(), u' ') + digits;
}

}  // namespace

void ResetStatusLine() {
    StatusLine = StatusLineState{};
    ConsoleLayer.HostStatusActive = false;
    // The attributes are taken from the colour map again, since the reset state holds none.
    RefreshStatusAttrs();
}

void RefreshStatusAttrs() {
    auto& l = ConsoleLayer;
    // Colour-map entries 4, 5 and 0 (low byte) give the status, record and indicator-text
    // attributes.
    l.StatusAttr = static_cast<uint8_t>(l.AttrColorMap[4] & 0xFF);
    StatusLine.RecordAttr = static_cast<uint8_t>(l.AttrColorMap[5] & 0xFF);
    StatusLine.StatusBlankAttr = static_cast<uint8_t>(l.AttrColorMap[0] & 0xFF);
}

void BuildTitleText() {
    std::string title;
    for (const char16_t ch : TerminalWindowUnit.TitleBanner)
        title.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
    while (!title.empty() && title.back() == ' ') title.pop_back();
    title += "   ";
    title += globals.VersionText;
    if (title.size() > 132) title.resize(132);
    StatusLine.TitleText = title;
}

void SetHostStatusText(std::u16string_view text) {
    StatusLine.HostTextSet = true;
    StatusLine.HostStatusText.assign(text.substr(0, std::min(text.size(), kMaxHostText)));
}

void ClearHostStatusText() {
    StatusLine.HostTextSet = false;
    StatusLine.HostStatusText.clear();
}

char16_t RulerChar(int32_t column) {
    // Every tenth column shows its tens digit, every fifth otherwise '|', the rest '.': 120 gives
    // '2', 35 gives '|'.
    if (column % 10 == 0) return static_cast<char16_t>(u'0' + (column / 10) % 10);
    if (column % 5 == 0) return u'|';
    return u'.';
}

uint8_t CapsLockFlag() {
    // Bit 64 of the hook's answer is Caps Lock, 32 Num Lock and 16 Scroll Lock.
    return StatusLinePort.LockKeyToggles() & 64;
}
uint8_t NumLockFlag() {
    return StatusLinePort.LockKeyToggles() & 32;
}
uint8_t ScrollLockFlag() {
    return StatusLinePort.LockKeyToggles() & 16;
}

bool HoldScreenOn() {
    // The screen counts as held by output hold, or by Scroll Lock when the ScrollLockKey setting
    // is on.
    return StatusLinePort.OutputHold() ||
           (ScrollLockFlag() != 0 && commands::Settings.ScrollLockKey != 0);
}

void UpdateStatusLine() {
    auto& l = ConsoleLayer;
    auto& s = StatusLine;
    // Nothing is drawn while graphics are active.
    if (l.GraphicsActive) return;
    StatusRowFrame frame;
    if (!SeparateStatusRow()) {
        // The status row is the last text row: the window shows the ring's
        // row there again, as far as the view reaches.
        l.StatusMode = false;
        const int32_t width = std::max(l.ScreenWidth, 1);
        std::vector<uint32_t> cells(static_cast<size_t>(width));
        ReadCells(l.StatusRow, TermScreenRing.ViewLeftColumn + 1, width, cells.data());
        l.StatusMode = true;
        WriteCells(l.StatusRow, 1, width, cells.data());
        return;
    }
    GotoRowCol(l.StatusRow, 1);
    if (l.HostStatusActive) {
        l.AttrSelection = kStatusSelection;
        if (!s.HostTextSet) {
            // Host status mode without text leaves the row cleared.
            ClrEol();
        } else {
            std::u16string_view text = s.HostStatusText;
            const auto cols = static_cast<size_t>(std::max(Columns(), 1));
            if (text.size() > cols) text = text.substr(0, cols);
            WriteWideAttr(text, l.StatusAttr);
            // The rest of the row is cleared only when the cursor has left column 1.
            if (l.CursorCol != 1) ClrEol();
        }
    } else if (GaugeOn()) {
        l.AttrSelection = kStatusSelection;
        WriteWideAttr(RulerPiece(1, l.ScreenWidth), l.StatusAttr);
        if (StatusLineOn()) DrawStatusLine();
        // Forgetting the last figures makes StatusLineIdle write the cursor position over the
        // fresh ruler.
        s.LastRulerRow = -1;
        s.LastRulerCol = -1;
    } else if (StatusLineOn()) {
        l.AttrSelection = kStatusSelection;
        // The title is built on first use.
        if (s.TitleText.empty()) BuildTitleText();
        std::u16string title = Widen(s.TitleText);
        if (static_cast<int32_t>(title.size()) > l.ScreenWidth)
            title.resize(static_cast<size_t>(std::max(l.ScreenWidth, 0)));
        WriteWideAttr(title, l.StatusAttr);
        if (l.CursorCol != 1 || title.empty()) ClrEol();
        DrawStatusLine();
        if (StatusLinePort.LearnModeOn())
            PutAt(kLearnColumn, GetMessageW(kMessageRecording, true), s.RecordAttr);
    } else {
        // With no gauge and no status line, the row is blank in the indicator-text attribute.
        FillCellRect(CellRect{1, l.ScreenWidth, l.StatusRow, l.StatusRow},
                     MakeCell(u' ', s.StatusBlankAttr));
    }
}

void DrawStatusLine() {
    auto& s = StatusLine;
    StatusRowFrame frame;
    // Records what is shown, for StatusLineIdle to compare against.
    s.ShownLockFlags = LockFlags();
    s.ShownHold = HoldScreenOn();
    s.ShownAux = StatusLinePort.AuxOpen();
    s.ShownKeyboardLock = StatusLinePort.KeyboardLocked();
    if (IndicatorFits(41)) {
        std::u16string page = Message(kMessagePage) + u' ' + Widen(std::to_string(s.CurrentPage));
        // The page indicator is the page message, a space and the page number, cut to 10 cells.
        DrawIndicator(41, 10, s.PageIndicatorOn, page);
    }
    if (IndicatorFits(61)) DrawIndicator(61, 5, NumLockFlag() != 0, Message(kMessageNum));
    if (IndicatorFits(51)) DrawIndicator(51, 10, CapsLockFlag() != 0, Message(kMessageCaps));
    if (IndicatorFits(71)) DrawIndicator(71, 5, s.ShownKeyboardLock, Message(kMessageLock));
    if (IndicatorFits(76)) DrawIndicator(76, 5, s.ShownHold, Message(kMessageHold));
    if (IndicatorFits(66)) DrawIndicator(66, 5, s.ShownAux, Message(kMessageAux));
}

void StatusLineIdle() {
    auto& l = ConsoleLayer;
    auto& s = StatusLine;
    // Idle work happens only with the status line on, no host status and a separate status row.
    if (!StatusLineOn() || l.HostStatusActive || !SeparateStatusRow()) return;
    if (s.ShownLockFlags != LockFlags() || s.ShownHold != HoldScreenOn() ||
        s.ShownAux != StatusLinePort.AuxOpen() ||
        s.ShownKeyboardLock != StatusLinePort.KeyboardLocked())
        DrawStatusLine();
    // The gauge figures are rewritten only when the cursor has moved since they were last drawn.
    if (!GaugeOn() || (s.LastRulerRow == l.CursorRow && s.LastRulerCol == l.CursorCol)) return;
    const int32_t row = l.CursorRow;
    const int32_t col = l.CursorCol;
    {
        StatusRowFrame frame;
        // Row at columns 1-4 and column at 6-9, over the start of the ruler.
        PutAt(1, RightAligned(row), l.StatusAttr);
        PutAt(6, RightAligned(col), l.StatusAttr);
    }
    s.LastRulerRow = row;
    s.LastRulerCol = col;
}

}  // namespace console
