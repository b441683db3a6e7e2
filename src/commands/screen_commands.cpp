/*
 * Registers the screen, window, colour and picture commands in the handler table and implements
 * them. Each handler reads its words from the FunctionCall (NextToken, ParseIntAt,
 * ParseCoordinates), then either changes a Settings field or asks CommandServices or the console
 * layer to act. A handler reports failure only by clearing call.Succeeded. Commands that draw
 * first end direct console output, and host rectangles are clamped near the screen before use. The
 * picture commands share helpers that store a rectangle only when every value fits in 16 bits, and
 * they put earlier settings back when a command is refused.
 */
#include "commands/screen_commands.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "commands/command_services.h"
#include "commands/command_file_names.h"
#include "commands/command_support.h"
#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "commands/variables.h"
#include "console/code_pages.h"
#include "console/console_primitives.h"
#include "console/local_screen.h"
#include "console/messages.h"
#include "console/screen_buffer.h"
#include "console/status_line.h"
#include "console/system_services.h"
#include "console/text/utf8.h"
#include "ftp/file_url_stream.h"

namespace commands {

namespace {

// The attribute selection used while the menu bar's notice is written on the status row.
constexpr int32_t kNormalSelection = 4;
// Passed to CommandSystemText as the title's length limit.
constexpr size_t kMaxTitle = 80;
// The stored screen mode name is cut to this many characters.
constexpr size_t kMaxModeName = 10;

// What every command that draws on the screen does first, so that it draws
// into the screen ring.
void EndDirectOutput() {
    if (console::ConsoleLayer.DirectWrite) console::EndDirectWrite();
}

// Handlers write "return Fail(call);" because this returns void.
void Fail(FunctionCall& call) {
    call.Succeeded = false;
}

// The four values of a picture rectangle: the word in hand (what was read before a bad
// character when it is not a number), then the next three numbers.
std::array<int32_t, 4> ReadPictureRect(FunctionCall& call, const std::string& first) {
    std::array<int32_t, 4> values{};
    values[0] = ParseNumberWord(first).Value;
    for (size_t k = 1; k < 4; ++k) values[k] = call.ParseIntAt();
    return values;
}

// A picture rectangle's fields are signed 16-bit numbers: the rectangle is stored only when
// each value fits, so that one refused leaves the rectangle as it was.
bool StorePictureRect(const std::array<int32_t, 4>& values, std::array<Le16, 4>& rect) {
    if (!std::all_of(values.begin(), values.end(), [](int32_t v) { return FitsSmallInt(v); }))
        return false;
    for (size_t k = 0; k < 4; ++k) rect[k].SetSigned(static_cast<int16_t>(values[k]));
    return true;
}

// The word in hand may name the picture mode (CELL or WATERMARK); then the
// next word is the first value.
std::string ReadPictureMode(FunctionCall& call, std::string word) {
    UpperCaseAscii(word);
    // The mode is reset before the word is looked at, so a command without CELL or WATERMARK sets
    // mode 0, whatever the mode was before.
    Settings.BmpMode = 0;
    if (IsAbbreviation(word, "CELL")) {
        Settings.BmpMode = 1;
        word = call.NextToken();
    } else if (IsAbbreviation(word, "WATERMARK")) {
        Settings.BmpMode = 2;
        word = call.NextToken();
    }
    return word;
}

// Each adjustment that is not 0 is stored; both are refused when either is past its signed
// 16-bit field.
bool StoreAdjustments(int32_t x, int32_t y) {
    if (!FitsSmallInt(x) || !FitsSmallInt(y)) return false;
    // A 0 leaves the stored adjustment as it was; for example, "0 5" changes only Y.
    if (x != 0) Settings.BmpAdjustX.SetSigned(static_cast<int16_t>(x));
    if (y != 0) Settings.BmpAdjustY.SetSigned(static_cast<int16_t>(y));
    return true;
}

// A command line's text in the system's ANSI code page: UTF-8 converted without a best fit (a
// character the page lacks becomes "?"), bytes that are no UTF-8 (what the ANSI dialogs and a
// host's command strings may give) taken as already in that page, as a host's names are.
std::string AnsiText(std::string_view text) {
    if (!console::IsValidUtf8(text)) return std::string(text);
    return console::AnsiFromWide(console::Utf8ToWide(text));
}

void StatusCommand(FunctionCall& call) {
    std::string word = call.NextToken();
    if (IsAbbreviation(word, "LINE")) word = call.NextToken();
    // The optional word LINE is skipped first, so "STATUS LINE OFF" and "STATUS OFF" act the same.
    if (word.empty() || word == "ON")
        Settings.StatusLine = 1;
    else if (IsAbbreviation(word, "OFF"))
        Settings.StatusLine = 0;
    else
        Fail(call);
    // The status line is redrawn even when the word was refused, showing the unchanged setting.
    CommandServices.UpdateStatusLine();
}

void GaugeCommand(FunctionCall& call) {
    call.ParseSwitch(Settings.Gauge);
    CommandServices.UpdateStatusLine();
}

void CursorCommand(FunctionCall& call) {
    std::string word = call.NextToken();
    // An optional leading BLINK is skipped. The blink words change the attribute cursor mode, and
    // BLOCK and UNDERLINE set the cursor shape setting.
    if (IsAbbreviation(word, "BLINK")) word = call.NextToken();
    if (word.empty() || word == "ON")
        console::SetAttrCursorMode(false);
    else if (IsAbbreviation(word, "OFF"))
        console::SetAttrCursorMode(true);
    else if (IsAbbreviation(word, "BLOCK"))
        Settings.BlockCursor = 1;
    else if (IsAbbreviation(word, "UNDERLINE"))
        Settings.BlockCursor = 0;
    else
        Fail(call);
}

void WidthCommand(FunctionCall& call) {
    const std::string word = call.NextToken();
    // Only the exact words "80" and "132" are taken; any other width fails.
    if (word == "80")
        CommandServices.SetScreenColumns(80);
    else if (word == "132")
        CommandServices.SetScreenColumns(132);
    else
        Fail(call);
}

void Mode132Command(FunctionCall& call) {
    const std::string word = call.NextToken();
    uint8_t value = 0;
    // Exactly two hex digits are needed: "0F" stores 15, while "F" or "00F" fails.
    if (word.size() != 2 || !HexByte(word, value)) return Fail(call);
    Settings.Mode132 = value;
}

void ScreenModeCommand(FunctionCall& call) {
    const std::string word = call.NextToken();
    // An empty word is accepted even when the geometry call refuses it, and it clears the stored
    // name.
    if (!CommandServices.SetScreenGeometry(word) && !word.empty()) return Fail(call);
    AssignZeroFilled(Settings.ScreenModeName, std::string_view(word).substr(0, kMaxModeName));
}

void ScreenModeReplyCommand(FunctionCall& call) {
    // The reply is built by ScreenModeReply.
    call.SetReply(ScreenModeReply());
}

void ScreenSizeCommand(FunctionCall& call) {
    struct Metric {
        const char* Word;
        WindowMetric Which;
    };
    static constexpr Metric kMetrics[] = {
        {"WINDOW.X", WindowMetric::WindowX}, {"WINDOW.Y", WindowMetric::WindowY},
        {"CLIENT.X", WindowMetric::ClientX}, {"CLIENT.Y", WindowMetric::ClientY},
        {"MAX.X", WindowMetric::MaxX},       {"MAX.Y", WindowMetric::MaxY}};
    // The words must match exactly, in upper case; an unknown word or a metric that cannot be read
    // fails.
    const std::string word = call.NextToken();
    for (const Metric& m : kMetrics) {
        if (word != m.Word) continue;
        int32_t value = 0;
        if (!CommandServices.GetWindowMetric(m.Which, value)) return Fail(call);
        call.SetReply(std::to_string(value));
        return;
    }
    Fail(call);
}

void PanCommand(FunctionCall& call) {
    EndDirectOutput();
    const std::string word = call.NextToken();
    // The shown part never starts left of column 1 nor right of the last
    // place where a window's width still fits the screen.
    const int32_t last = std::max(0, console::Columns() - console::ConsoleLayer.ScreenWidth);
    int32_t column = 0;
    if (IsAbbreviation(word, "RIGHT")) {
        column = last;
    } else if (IsAbbreviation(word, "LEFT")) {
        column = 0;
    } else {
        const NumberWord n = ParseNumberWord(word);
        if (!n.Ok) return Fail(call);
        column = std::clamp(n.Value, 0, last);
    }
    if (!CommandServices.SetViewLeftColumn(column)) Fail(call);
}

void ReviewCommand(FunctionCall&) {
    EndDirectOutput();
    CommandServices.ReviewScreen();
}

void TitleCommand(FunctionCall& call) {
    // The text starts one character after the current position, past the separator that follows
    // the command word, and is cut to MaxTokenLength.
    const std::string rest = call.Position + 1 < call.Line.size()
                                 ? call.Line.substr(call.Position + 1, MaxTokenLength)
                                 : std::string();
    // The settings keep the title in the ANSI code page, as the variables' values are.
    std::string title;
    // When the conversion refuses the text, nothing is stored and the title stays as it was.
    if (!CommandSystemText(call, rest, kMaxTitle, title, true)) return;
    AssignZeroFilled(Settings.WindowTitle, title);
    CommandServices.UpdateWindowTitle();
}

void TrackWindowCommand(FunctionCall& call) {
    call.ParseSwitch(Settings.TrackWindow);
}

// A host chooses these numbers: each is held to one place beyond the screen,
// which keeps "past the edge" (no frame side drawn there) while no drawing or
// saved area grows with the number. Below the screen's start is no place (0).
void ClampToScreen(CellRectangle& r) {
    const auto& l = console::ConsoleLayer;
    // For example, with 132 columns the limit is 133, so a host column of 500 becomes 133 and -3
    // becomes 0.
    const int32_t columns = std::max({console::Columns(), l.ScreenWidth, 1}) + 1;
    const int32_t rows = std::max({l.ScreenRows, l.LastRow, 1}) + 1;
    r.FirstColumn = std::clamp(r.FirstColumn, 0, columns);
    r.LastColumn = std::clamp(r.LastColumn, 0, columns);
    r.FirstRow = std::clamp(r.FirstRow, 0, rows);
    r.LastRow = std::clamp(r.LastRow, 0, rows);
}

bool ParseScreenRect(FunctionCall& call, CellRectangle& r) {
    // The result is false only when the coordinates do not parse; clamping never fails.
    if (!call.ParseCoordinates(r)) return false;
    ClampToScreen(r);
    return true;
}

void WindowCommand(FunctionCall& call) {
    EndDirectOutput();
    // The position is saved so that when the first word is not a window request, it is read again
    // as the first coordinate.
    const size_t start = call.Position;
    const std::string word = call.NextToken();
    if (IsAbbreviation(word, "ZOOM")) return CommandServices.RequestWindow(WindowRequest::Maximize);
    if (IsAbbreviation(word, "RESTORE"))
        return CommandServices.RequestWindow(WindowRequest::Restore);
    if (IsAbbreviation(word, "MINIMIZE"))
        return CommandServices.RequestWindow(WindowRequest::Minimize);
    call.Position = start;
    CellRectangle r;
    if (!ParseScreenRect(call, r)) return Fail(call);
    const std::string first = call.NextToken();
    // Up to two style words follow the rectangle; OpenTextWindow reads them in either order.
    const std::string second = call.NextToken();
    call.Succeeded = CommandServices.OpenTextWindow(r, first, second);
}

void WindowCloseCommand(FunctionCall&) {
    EndDirectOutput();
    // Puts back the screen under the most recently pushed rectangle.
    CommandServices.PopScreenRect();
}

void FillCommand(FunctionCall& call) {
    EndDirectOutput();
    CellRectangle r;
    if (!ParseScreenRect(call, r)) return Fail(call);
    call.Succeeded = CommandServices.FillWindowArea(r, call.NextToken());
}

void BoxCommand(FunctionCall& call) {
    EndDirectOutput();
    CellRectangle r;
    if (!ParseScreenRect(call, r)) return Fail(call);
    call.Succeeded = CommandServices.DrawFrameBox(r, call.NextToken());
}

void MenuBarCommandLine(FunctionCall& call) {
    EndDirectOutput();
    // The cursor state is restored before the menu and saved again after it, around the menu's own
    // cursor moves.
    console::RestoreCursorState();
    CellRectangle r;
    // Five numbers follow the coordinates. The reply is limited to 255 characters, and it is set
    // only when the coordinates parsed.
    call.Succeeded = call.ParseCoordinates(r);
    if (call.Succeeded) {
        const int32_t a = call.ParseIntAt();
        const int32_t b = call.ParseIntAt();
        const int32_t c = call.ParseIntAt();
        const int32_t d = call.ParseIntAt();
        const int32_t e = call.ParseIntAt();
        std::string reply;
        call.Succeeded = MenuBarCommand(r, a, b, c, d, e, reply, 255);
        call.SetReply(reply);
    }
    console::SaveCursorState();
}

void FontAltCommand(FunctionCall& call) {
    call.SkipBlanks();
    // Faces hold blanks: the list is the rest of the line, or the quoted word
    // without its quotes.
    const bool quoted = !call.AtEnd() && call.Line[call.Position] == '"';
    // The list is cut to 255 bytes after conversion to the ANSI page.
    std::string list = AnsiText(quoted ? call.NextToken() : call.RestOfLine()).substr(0, 255);
    // Commas become '|', so "Arial, Courier New" is stored as "Arial| Courier New".
    std::replace(list.begin(), list.end(), ',', '|');
    AssignZeroFilled(Settings.FontFallbackList, list);
    CommandServices.RebuildFontFallbackList();
    CommandServices.RepaintWindow();
}

void PaletteCommand(FunctionCall& call) {
    static constexpr const char* kModes[] = {"ULBRIGHT", "ULDIM", "BLBRIGHT",
                                             "BLDIM",    "BG",    "FULL"};
    const std::string word = call.NextToken();
    for (uint8_t mode = 0; mode < 6; ++mode) {
        // The word must match exactly, and its place in the list is the mode passed on; "BG", for
        // example, gives 4.
        if (word != kModes[mode]) continue;
        console::SetAttributeMode(mode);
        CommandServices.RepaintWindow();
        return;
    }
    Fail(call);
}

void ColorCommand(FunctionCall&) {
    CommandServices.ShowConsoleScreen(ConsoleScreen::Colors);
}

void ColorEditCommand(FunctionCall&) {
    CommandServices.EditColors();
    // The status row's three colours (its text, the recording notice and its
    // blanks) follow the edited map at once.
    console::RefreshStatusAttrs();
    CommandServices.RepaintWindow();
}

void SetColorCommandLine(FunctionCall& call) {
    call.Succeeded = SetColorCommand(call.NextToken());
}

void BlockTypeCommand(FunctionCall& call) {
    const std::string word = call.NextToken();
    // COLUMN stores 0, STREAM stores 1 and WRAP stores 2.
    if (IsAbbreviation(word, "COLUMN"))
        Settings.BlockType = 0;
    else if (IsAbbreviation(word, "STREAM"))
        Settings.BlockType = 1;
    else if (IsAbbreviation(word, "WRAP"))
        Settings.BlockType = 2;
    else
        Fail(call);
}

void BmpCommand(FunctionCall& call) {
    // Takes the form BMP name [CELL|WATERMARK] four cell numbers [four view numbers, X, Y]. Each
    // group is read only while text remains.
    EndDirectOutput();
    // The settings keep the picture's name in the system's code page.
    std::string name;
    // When the name cannot be converted, the handler returns without changing the picture
    // settings.
    if (!CommandSystemFileName(call, call.NextToken(std::string::npos), name)) return;
    // What the command sets, put back when the picture's URL read is stopped.
    struct PictureSettings {
        PString<255> FileName;
        std::array<Le16, 4> CellRect, ViewRect;
        Le16 AdjustX, AdjustY;
        uint8_t Mode;
    };
    // The snapshot is taken before the new name is stored, so putBack can undo the name as well.
    const PictureSettings before{Settings.BmpFileName, Settings.BmpCellRect, Settings.BmpViewRect,
                                 Settings.BmpAdjustX,  Settings.BmpAdjustY,  Settings.BmpMode};
    const auto putBack = [&before] {
        Settings.BmpFileName = before.FileName;
        Settings.BmpCellRect = before.CellRect;
        Settings.BmpViewRect = before.ViewRect;
        Settings.BmpAdjustX = before.AdjustX;
        Settings.BmpAdjustY = before.AdjustY;
        Settings.BmpMode = before.Mode;
    };
    AssignZeroFilled(Settings.BmpFileName, name);
    bool fits = true;
    call.SkipBlanks();
    if (!call.AtEnd()) {
        const std::string first = ReadPictureMode(call, call.NextToken());
        fits = StorePictureRect(ReadPictureRect(call, first), Settings.BmpCellRect);
        call.SkipBlanks();
        // The view rectangle and adjustments are read only after the cell rectangle has been
        // stored.
        if (fits && !call.AtEnd()) {
            std::array<int32_t, 4> view{};
            for (int32_t& v : view) v = call.ParseIntAt();
            const int32_t x = call.ParseIntAt();
            const int32_t y = call.ParseIntAt();
            // X and Y are checked before the view rectangle is stored, so a refused adjustment
            // leaves the view rectangle as it was.
            fits = FitsSmallInt(x) && FitsSmallInt(y) &&
                   StorePictureRect(view, Settings.BmpViewRect);
            // Cannot fail here, since both values have already been checked.
            if (fits) StoreAdjustments(x, y);
        }
    }
    // A number past its field refuses the whole command: the picture shown stays as it was.
    if (!fits) {
        putBack();
        Fail(call);
        return;
    }
    CommandServices.LoadBackgroundPicture();
    // After the load, when the name is a URL and its read was stopped, every picture setting
    // returns to what it was before the command; the command still counts as succeeded.
    if (ftp::IsUrlName(name) && ftp::LastUrlReadStopped()) putBack();
}

void BmpAdjustCommand(FunctionCall& call) {
    const int32_t x = call.ParseIntAt();
    const int32_t y = call.ParseIntAt();
    if (!StoreAdjustments(x, y)) return Fail(call);
    CommandServices.AdjustPicture();
    CommandServices.RepaintWindow();
}

void BmpCloseCommand(FunctionCall&) {
    // The empty name is stored before the reload, so the load finds no picture name.
    AssignZeroFilled(Settings.BmpFileName, "");
    CommandServices.LoadBackgroundPicture();
}

void BmpViewCommand(FunctionCall& call) {
    EndDirectOutput();
    // Unlike BMP-WINDOW, this takes no mode word; the first word is the first number.
    std::string first = call.NextToken();
    UpperCaseAscii(first);
    if (!StorePictureRect(ReadPictureRect(call, first), Settings.BmpViewRect)) return Fail(call);
    CommandServices.RepaintWindow();
}

void BmpWindowCommand(FunctionCall& call) {
    EndDirectOutput();
    // The mode is saved because ReadPictureMode resets it to 0 before it looks at the word; a
    // refused rectangle puts it back.
    const uint8_t mode = Settings.BmpMode;
    const std::string first = ReadPictureMode(call, call.NextToken());
    if (!StorePictureRect(ReadPictureRect(call, first), Settings.BmpCellRect)) {
        Settings.BmpMode = mode;
        return Fail(call);
    }
    CommandServices.RepaintWindow();
}

void ClipCommand(FunctionCall& call) {
    call.SkipBlanks();
    // A quoted word is copied as text; anything else is read as a rectangle.
    if (!call.AtEnd() && call.Line[call.Position] == '"') {
        CommandServices.CopyTextToClipboard(Utf8ToWide(call.NextToken()));
        return;
    }
    CellRectangle r;
    if (!ParseScreenRect(call, r)) {
        // When no rectangle parses, the copy covers the shown width (ScreenWidth, not the full
        // column count) and every screen row.
        r.FirstColumn = 1;
        r.LastColumn = console::ConsoleLayer.ScreenWidth;
        r.FirstRow = 1;
        r.LastRow = console::ConsoleLayer.ScreenRows;
    }
    CommandServices.CopyScreenToClipboard(r);
}

void PasteCommand(FunctionCall&) {
    CommandServices.PasteFromClipboard();
}

// A number right-aligned in three characters, a leading blank made "0".
std::string ThreeCharacters(int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%3d", value);
    std::string s(text);
    // For example, 25 is formatted as " 25" and returned as "025", and 132 stays "132".
    if (!s.empty() && s[0] == ' ') s[0] = '0';
    return s;
}

bool ValidWindowRect(const CellRectangle& r) {
    // Zero marks a coordinate that ClampToScreen put below the screen, so any 0 or any reversed
    // pair makes the rectangle invalid.
    return r.FirstColumn != 0 && r.LastColumn != 0 && r.FirstRow != 0 && r.LastRow != 0 &&
           r.FirstColumn <= r.LastColumn && r.FirstRow <= r.LastRow;
}

console::CellRect ToConsoleRect(const CellRectangle& r) {
    console::CellRect c;
    c.Left = r.FirstColumn;
    c.Right = r.LastColumn;
    c.Top = r.FirstRow;
    c.Bottom = r.LastRow;
    return c;
}

}  // namespace

std::string ScreenModeReply() {
    const auto& l = console::ConsoleLayer;
    // For example, a last row of 24, a width of 80 and 132 columns give "C00024080132" followed by
    // the stored mode name.
    return "C00" + ThreeCharacters(l.LastRow) + ThreeCharacters(l.ScreenWidth) +
           ThreeCharacters(Settings.ScreenColumns) + Settings.ScreenModeName.Str();
}

bool SetColorCommand(std::string_view text) {
    auto& l = console::ConsoleLayer;
    // NORMAL selects 0 when FamilyAttrMode is 1, and otherwise inherits. Both the current and the
    // saved selection are set, so later restores of the saved selection keep the choice.
    if (text.empty() || text == "NORMAL") {
        const int32_t selection =
            CommandServices.FamilyAttrMode() == 1 ? 0 : console::kSelectionInherit;
        l.AttrSelection = selection;
        l.SavedAttrSelection = selection;
        return true;
    }
    int64_t value = 0;
    if (text.back() == 'H' || text.back() == 'h') {
        // The hex form needs at least one digit pair plus the H, and only the first two characters
        // are used: "1FH" gives 31.
        if (text.size() < 3) return false;
        value = HexDigitValue(text[0]) * 16 + HexDigitValue(text[1]);
    } else {
        const NumberWord n = ParseNumberWord(text);
        // The console's colours are one byte.
        if (!n.Ok || n.Value < 0 || n.Value > 255) return false;
        value = n.Value;
    }
    l.DirectAttr = static_cast<console::CellAttribute>(value);
    // The saved selection matters because FillWindowArea draws with it.
    l.AttrSelection = console::kSelectionDirect;
    l.SavedAttrSelection = console::kSelectionDirect;
    return true;
}

bool MenuBarCommand(CellRectangle r, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                    std::string& reply, int32_t maxLength) {
    reply.clear();
    // While the terminal flags the keyboard as locked, the loop keeps receiving and yielding; an
    // abort request ends the command with false and an empty reply.
    while (CommandServices.GetTerminalFlag(TerminalFlag::KeyboardLocked)) {
        CommandServices.ReceiveOnce();
        CommandServices.WaitTurn();
        if (CommandServices.AbortRequested()) return false;
    }
    CommandServices.SoundDeferredBell();
    auto& l = console::ConsoleLayer;
    // The cursor place is kept here and put back at the end, whatever the outcome.
    const int32_t row = l.CursorRow;
    const int32_t column = l.CursorCol;
    CommandServices.MarkStatusLineDirty();

    // A host's rectangle never reaches past the screen.
    r.FirstColumn = std::max(r.FirstColumn, 1);
    r.LastColumn = std::min(r.LastColumn, l.ScreenWidth);
    r.FirstRow = std::max(r.FirstRow, 1);
    r.LastRow = std::min(r.LastRow, l.ScreenRows);
    // After clipping, an empty rectangle, or a greater than b, fails before anything is drawn.
    if (r.FirstColumn > r.LastColumn || r.FirstRow > r.LastRow || a > b) return false;

    int64_t columns = e;
    // e is used as the column count. It is forced to 1 when a or b is 0 or a lies left of the
    // rectangle; otherwise a value below 1 becomes 2.
    if (a == 0 || b == 0 || a < r.FirstColumn)
        columns = 1;
    else if (columns < 1)
        columns = 2;
    // A d of 0 is derived from the width: for columns 1 to 40 and c of 5, d is 40 - 1 - 5 + 1 =
    // 35.
    if (d == 0) d = r.LastColumn - r.FirstColumn - c + 1;
    const int64_t right = std::max<int64_t>(
        b, (columns - 1) * (int64_t{r.LastColumn} - r.FirstColumn) + r.FirstColumn);
    if (l.ScreenWidth < right) return false;

    const int32_t selection = l.AttrSelection;
    console::GotoRowCol(l.StatusRow, 1);
    // The notice is written with the normal selection and in status mode; both are put back at
    // once so the menu draws with the caller's attribute.
    l.AttrSelection = kNormalSelection;
    const bool statusMode = l.StatusMode;
    l.StatusMode = true;
    console::WriteString(console::GetMessageText(MessageMenuBar, true));
    console::ClrEol();
    l.StatusMode = statusMode;
    l.AttrSelection = selection;

    // The menu unit's own refusal (or its absence) is this command's failure.
    bool shown = true;
    console::CellRect saved = ToConsoleRect(r);
    // The saved area reaches to right, so the screen under every menu column can be put back
    // afterwards.
    saved.Right = static_cast<int32_t>(right);
    // When the area cannot be saved, the menu is not shown, the memory message is given, and the
    // result stays true.
    if (!console::PushScreenRect(saved)) {
        ShowMessage(MessageInsufficientMemory);
    } else {
        shown = CommandServices.ScreenMenuSelect(r, a, b, maxLength, reply,
                                                 static_cast<int32_t>(columns), d, c);
        // An Escape reply is returned as an empty string.
        if (reply == "\x1B") reply.clear();
        console::PopScreenRect();
    }
    console::GotoRowCol(row, column);
    return shown;
}

bool FillWindowArea(const CellRectangle& r, std::string_view text) {
    auto& l = console::ConsoleLayer;
    const int32_t selection = l.AttrSelection;
    // The fill is drawn with the saved selection, and the caller's selection is put back
    // afterwards.
    l.AttrSelection = l.SavedAttrSelection;
    const bool valid = ValidWindowRect(r);
    if (valid) {
        console::CellRect area = ToConsoleRect(r);
        // The fill is clipped to the screen; the result still reports only whether the rectangle
        // was valid, even when nothing is left to fill.
        area.Right = std::min(area.Right, console::Columns());
        area.Bottom = std::min(area.Bottom, l.ScreenRows);
        // The command's text is UTF-8: the fill is its first character, which
        // takes the cells the host's text would give it: a double-width one
        // two, as itself and its filler or as the halves of its pair.
        const std::u16string wide = Utf8ToWide(text);
        size_t i = 0;
        const char32_t c = wide.empty() ? U' ' : console::NextCodePoint(wide, i);
        char16_t first = static_cast<char16_t>(c);
        char16_t second = 0;
        // For example, when WideOutsideBmp holds for U+1F600, 0x1F600 - 0x10000 = 0xF600 gives the
        // halves D83D and DE00. A code point outside the BMP that is not wide, or a lone
        // surrogate, becomes U+FFFD.
        if (c > 0xFFFF && console::WideOutsideBmp(c)) {
            first = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            second = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else if (c > 0xFFFF || console::IsSurrogate(first)) {
            first = 0xFFFD;
        } else if (console::NeedsFillerCell(first)) {
            second = console::kFillerChar;
        }
        const console::CellAttribute attr = console::CurrentAttr();
        if (area.Left <= area.Right && area.Top <= area.Bottom) {
            if (second == 0) {
                console::FillCellRect(area, console::MakeCell(first, attr));
            } else {
                // Column by column in pairs; a last column with room for one
                // half only is a blank.
                for (int32_t column = area.Left; column <= area.Right; ++column) {
                    // Pairs start at the area's left edge. For columns 1 to 5, columns 1 and 3 get
                    // the first half, columns 2 and 4 the second, and column 5, having no room for
                    // a pair, gets a blank.
                    const bool left = (column - area.Left) % 2 == 0;
                    const char16_t ch = !left ? second : column < area.Right ? first : u' ';
                    console::CellRect one = area;
                    one.Left = one.Right = column;
                    console::FillCellRect(one, console::MakeCell(ch, attr));
                }
            }
        }
    }
    l.AttrSelection = selection;
    return valid;
}

bool OpenTextWindow(const CellRectangle& r, std::string_view first, std::string_view second) {
    if (!ValidWindowRect(r)) return false;
    // The area under the window is pushed before anything is drawn, so WINDOWCLOSE can put it
    // back.
    if (!console::PushScreenRect(ToConsoleRect(r))) {
        ShowMessage(MessageInsufficientMemory);
        return false;
    }
    auto either = [&](std::string_view word) { return first == word || second == word; };
    // The fill comes before any frame, so a frame is drawn over the filled area. When SINGLE and
    // DOUBLE are both given, the double frame is drawn last, over the single one.
    if (either("FILL")) FillWindowArea(r, " ");
    if (either("BOX") || either("SINGLE")) CommandServices.DrawFrameBox(r, "SINGLE");
    if (either("DOUBLE")) CommandServices.DrawFrameBox(r, "DOUBLE");
    return true;
}

void AddScreenCommands(CommandHandlerTable& t) {
    // Each handler is stored at the slot for its command word's function code; assigning a slot
    // again replaces whatever handler was there.
    t.ByCode[FunctionCodeOf("STATUS")] = StatusCommand;
    t.ByCode[FunctionCodeOf("GAUGE")] = GaugeCommand;
    t.ByCode[FunctionCodeOf("CURSOR")] = CursorCommand;
    t.ByCode[FunctionCodeOf("WIDTH")] = WidthCommand;
    t.ByCode[FunctionCodeOf("MODE-132")] = Mode132Command;
    t.ByCode[FunctionCodeOf("SCREENMODE")] = ScreenModeCommand;
    t.ByCode[FunctionCodeOf("SCREENMODE/S")] = ScreenModeReplyCommand;
    t.ByCode[FunctionCodeOf("SCREENSIZE/S")] = ScreenSizeCommand;
    t.ByCode[FunctionCodeOf("PAN")] = PanCommand;
    t.ByCode[FunctionCodeOf("REVIEW")] = ReviewCommand;
    t.ByCode[FunctionCodeOf("TITLE")] = TitleCommand;
    t.ByCode[FunctionCodeOf("TRACK-WINDOW")] = TrackWindowCommand;
    t.ByCode[FunctionCodeOf("WINDOW")] = WindowCommand;
    t.ByCode[FunctionCodeOf("WINDOWCLOSE")] = WindowCloseCommand;
    t.ByCode[FunctionCodeOf("FILL")] = FillCommand;
    t.ByCode[FunctionCodeOf("BOX")] = BoxCommand;
    t.ByCode[FunctionCodeOf("MENUBAR")] = MenuBarCommandLine;
    t.ByCode[FunctionCodeOf("FONT-ALT")] = FontAltCommand;
    t.ByCode[FunctionCodeOf("PALETTE")] = PaletteCommand;
    t.ByCode[FunctionCodeOf("COLOR")] = ColorCommand;
    t.ByCode[FunctionCodeOf("COLOREDIT")] = ColorEditCommand;
    t.ByCode[FunctionCodeOf("SETCOLOR")] = SetColorCommandLine;
    t.ByCode[FunctionCodeOf("BLOCKTYPE")] = BlockTypeCommand;
    t.ByCode[FunctionCodeOf("BMP")] = BmpCommand;
    t.ByCode[FunctionCodeOf("BMP-ADJUST")] = BmpAdjustCommand;
    t.ByCode[FunctionCodeOf("BMP-CLOSE")] = BmpCloseCommand;
    t.ByCode[FunctionCodeOf("BMP-VIEW")] = BmpViewCommand;
    t.ByCode[FunctionCodeOf("BMP-WINDOW")] = BmpWindowCommand;
    t.ByCode[FunctionCodeOf("CLIP")] = ClipCommand;
    t.ByCode[FunctionCodeOf("PASTE")] = PasteCommand;
}

}  // namespace commands
