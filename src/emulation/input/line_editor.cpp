#include "emulation/input/line_editor.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "commands/host_command_origin.h"
#include "commands/interpreter.h"
#include "commands/settings_file.h"
#include "commands/settings_record.h"
#include "commands/text_viewer.h"
#include "console/console_primitives.h"
#include "console/console_settings.h"
#include "console/key_names.h"
#include "console/messages.h"
#include "console/screen_review.h"
#include "emulation/input/macros.h"
#include "emulation/text/charsets.h"
#include "emulation/text/composition.h"
#include "console/text/utf8.h"
#include "ui/message_box.h"

namespace emulation {
namespace {

using commands::Settings;
using console::ConsoleLayer;

constexpr uint16_t kBackspaceChar = 8;
constexpr uint16_t kEnterChar = 13;
constexpr uint16_t kCtrlP = 16;
constexpr uint16_t kEscChar = 27;
constexpr uint16_t kKeyBackspace = 264;
constexpr uint16_t kKeyF1 = 315;
constexpr uint16_t kKeyF6 = 320;
constexpr uint16_t kKeyF7 = 321;
constexpr uint16_t kKeyHome = 327;
constexpr uint16_t kKeyUp = 328;
constexpr uint16_t kKeyPgUp = 329;
constexpr uint16_t kKeyLeft = 331;
constexpr uint16_t kKeyRight = 333;
constexpr uint16_t kKeyEnd = 335;
constexpr uint16_t kKeyDown = 336;
constexpr uint16_t kKeyPgDn = 337;
constexpr uint16_t kKeyIns = 338;
constexpr uint16_t kKeyDel = 339;
constexpr uint16_t kKeyAltH = 291;
constexpr uint16_t kMessageInvalidFunction = 607;
constexpr uint16_t kFromMacro = 0x8000;
constexpr std::string_view kDefinePrefix = "DEFINE ";
constexpr std::string_view kRectanglePrompt =
    "Use arrows to move corners, F7 to swap corners, ESC, or RETURN";
constexpr int32_t kRectanglePromptColumn = 11;
// Columns before the field's right edge that text never takes.
constexpr int32_t kRightReserve = 4;
// Command lines opened inside each other with F6; deeper, F6 is ignored, so
// a macro full of F6 keys cannot exhaust the stack.
constexpr int kMaxNestedLines = 8;
int nestedLines = 0;

// A key token of a code past what "0 and the low byte" holds: this byte
// (never part of UTF-8), then the code's high and low bytes.
constexpr uint8_t kWideKeyToken = 0xFE;

std::string KeyToken(uint16_t code) {
    if (code < 256) return std::string(1, static_cast<char>(code));
    if (code < 512) return std::string{'\0', static_cast<char>(code - 256)};
    return std::string{static_cast<char>(kWideKeyToken), static_cast<char>(code >> 8),
                       static_cast<char>(code & 0xFF)};
}

bool IsDefineLine(std::string_view text) {
    if (text.size() < kDefinePrefix.size()) return false;
    for (size_t i = 0; i < kDefinePrefix.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != kDefinePrefix[i]) return false;
    }
    return true;
}

// One thing the text holds at a byte position, as it is stepped over and shown.
struct Unit {
    enum class Kind : uint8_t { Token, Control, Ascii, Wide };
    Kind What = Kind::Ascii;
    size_t Length = 1;
    uint16_t Key = 0;  // Token and Control: the key code its name shows
    char16_t Ch = 0;   // Ascii and Wide: the character
    std::u16string Name() const {
        std::u16string name = console::KeyCodeToName(Key);
        return name.empty() ? std::u16string(u"?") : name;
    }
    int32_t Cells() const {
        switch (What) {
            case Kind::Token:
            case Kind::Control:
                return static_cast<int32_t>(Name().size());
            case Kind::Wide:
                return console::NeedsFillerCell(Ch) ? 2 : 1;
            case Kind::Ascii:
                break;
        }
        return 1;
    }
};

Unit UnitAt(std::string_view text, size_t i) {
    Unit u;
    const auto b = static_cast<uint8_t>(text[i]);
    if (b == 0 && i + 1 < text.size()) {
        u.What = Unit::Kind::Token;
        u.Length = 2;
        u.Key = static_cast<uint16_t>(256 + static_cast<uint8_t>(text[i + 1]));
    } else if (b == kWideKeyToken && i + 2 < text.size()) {
        u.What = Unit::Kind::Token;
        u.Length = 3;
        u.Key = static_cast<uint16_t>(static_cast<uint8_t>(text[i + 1]) << 8 |
                                      static_cast<uint8_t>(text[i + 2]));
    } else if (b < 32 || b == 127) {
        u.What = Unit::Kind::Control;
        u.Key = b;
    } else if (b < 128) {
        u.Ch = b;
    } else {
        const console::Utf8Step step =
            console::DecodeUtf8(reinterpret_cast<const uint8_t*>(text.data() + i), text.size() - i);
        u.What = Unit::Kind::Wide;
        u.Length = std::max<size_t>(1, step.length);
        u.Ch = step.status == console::Utf8Status::Char && step.codePoint <= 0xFFFF
                   ? static_cast<char16_t>(step.codePoint)
                   : char16_t{0xFFFD};
    }
    return u;
}

std::string Utf8Of(char32_t ch) {
    std::string out;
    console::AppendUtf8(ch, out);
    return out;
}

// Restores the setting that lets the window's accelerators take keys.
class AcceleratorsOff {
  public:
    AcceleratorsOff() : saved_(Settings.AllowAccelerators) { Settings.AllowAccelerators = 0; }
    ~AcceleratorsOff() { Settings.AllowAccelerators = saved_; }
    AcceleratorsOff(const AcceleratorsOff&) = delete;
    AcceleratorsOff& operator=(const AcceleratorsOff&) = delete;

  private:
    uint8_t saved_;
};

class Editor {
  public:
    Editor(bool useMacro, bool escapeReturns, int32_t rightColumn)
        : useMacro_(useMacro),
          escapeReturns_(escapeReturns),
          host_(commands::HostCommandOrigin.Running) {
        row_ = ConsoleLayer.CursorRow;
        start_ = std::max<int32_t>(1, ConsoleLayer.CursorCol);
        right_ = std::max(start_, std::min(rightColumn, ConsoleLayer.ScreenWidth));
        limit_ = std::max(right_ - kRightReserve, start_ + 1);
    }

    EditedLine Run() {
        Redraw();
        bool literal = false;
        for (;;) {
            const KeyChar k = GetKeyChar(useMacro_, false);
            // A key the host's macro typed makes the line the host's.
            const bool hostKey = k.FromMacro && Macros.LastKeyFromHost;
            host_ = host_ || hostKey;
            uint32_t code = k.Code;
            bool isChar = k.IsChar;
            if (!isChar && console::SameKeyAnyShift(kKeyF6, code) && text_.empty()) continue;
            if (!literal && isChar && code == kCtrlP) {
                literal = true;
                continue;
            }
            const bool wasLiteral = literal;
            literal = false;
            if (!wasLiteral && isChar && code == kEscChar && escapeReturns_)
                return {std::string(1, '\x1b'), 0, host_};
            if (!isChar) {
                code = static_cast<uint16_t>(console::NormalizeKeyCode(static_cast<uint16_t>(code)));
                if (code <= 0x7E && !TextIsDefinePrefix()) isChar = true;
            }
            // A single byte of a definition that is not UTF-8: a character
            // of the ANSI code page.
            if (!isChar && code >= 0x80 && code <= 0xFF) {
                const std::u16string wide = AnsiToWide(std::string(1, static_cast<char>(code)));
                code = wide.empty() ? u'?' : wide[0];
                isChar = true;
            }
            if (isChar && code >= 32) {
                TypeCharacter(static_cast<char32_t>(code));
            } else if (!wasLiteral && !isChar && console::SameKeyAnyShift(kKeyF6, code)) {
                // The host's F6 opens no line unless the user lets the host
                // run commands.
                if ((!hostKey || commands::HostCommandsAllowed()) && !RunNestedCommand()) return {};
            } else if (!wasLiteral && !isChar && code == kKeyAltH) {
                ShowHelpIndex();
            } else if (!wasLiteral && isChar && code == kEnterChar) {
                return {text_, DefineKey(), host_};
            } else if (wasLiteral || TextIsDefinePrefix() || !EditingKey(code, isChar)) {
                Put(isChar ? std::string(1, static_cast<char>(code)) : KeyToken(code));
            }
            Redraw();
        }
    }

  private:
    // The text is exactly "DEFINE ": the next key names the key to define,
    // so keys stay keys.
    bool TextIsDefinePrefix() const {
        return text_.size() == kDefinePrefix.size() && IsDefineLine(text_);
    }

    uint16_t DefineKey() const {
        if (!IsDefineLine(text_) || text_.size() <= kDefinePrefix.size()) return 0;
        const Unit u = UnitAt(text_, kDefinePrefix.size());
        switch (u.What) {
            case Unit::Kind::Token:
            case Unit::Kind::Control:
                return u.Key;
            case Unit::Kind::Ascii:
                return u.Ch;
            case Unit::Kind::Wide:
                break;
        }
        // A character beyond the single-byte keys is named by its lead byte,
        // as the definition command reads it.
        return u.Ch <= 0xFF ? u.Ch : static_cast<uint8_t>(text_[kDefinePrefix.size()]);
    }

    size_t Next(size_t i) const { return std::min(text_.size(), i + UnitAt(text_, i).Length); }
    size_t Previous(size_t i) const {
        size_t at = 0;
        for (size_t j = 0; j < i;) {
            at = j;
            j = Next(j);
        }
        return at;
    }

    // Inserts (insert mode, inside the text) or writes over the unit at the
    // edit position, and moves past it.
    void Put(const std::string& unit) {
        if (Settings.InsertMode == 0 && pos_ < text_.size()) text_.erase(pos_, Next(pos_) - pos_);
        text_.insert(pos_, unit);
        pos_ += unit.size();
    }

    void TypeCharacter(char32_t ch) {
        if (ch == u'?' && pos_ == text_.size() && IsDefineLine(text_) &&
            text_.size() > kDefinePrefix.size()) {
            const Unit named = UnitAt(text_, kDefinePrefix.size());
            if (named.What == Unit::Kind::Token &&
                kDefinePrefix.size() + named.Length == text_.size()) {
                // The key's definition on request, after the key.
                text_ += ' ';
                if (MacroExists(named.Key)) text_ += GetMacroText(named.Key);
                pos_ = text_.size();
                return;
            }
        }
        if (pos_ > 0 && ch <= 0xFFFF && IsCombiningMark(static_cast<char16_t>(ch))) {
            const size_t before = Previous(pos_);
            const Unit base = UnitAt(text_, before);
            if (base.What == Unit::Kind::Ascii || base.What == Unit::Kind::Wide) {
                const char16_t pair[2] = {base.Ch, static_cast<char16_t>(ch)};
                const char16_t composed = ComposeChars(std::u16string_view(pair, 2), false);
                if (composed != kNoComposition && composed != 0) {
                    const std::string bytes = Utf8Of(composed);
                    text_.replace(before, pos_ - before, bytes);
                    pos_ = before + bytes.size();
                    return;
                }
            }
        }
        Put(Utf8Of(ch));
    }

    // The editing keys; false for any other key.
    bool EditingKey(uint16_t code, bool isChar) {
        if ((isChar && code == kBackspaceChar) || (!isChar && code == kKeyBackspace)) {
            if (pos_ > 0) {
                const size_t before = Previous(pos_);
                text_.erase(before, pos_ - before);
                pos_ = before;
            }
            return true;
        }
        if (isChar) return false;
        switch (code) {
            case kKeyDel:
                if (pos_ < text_.size()) text_.erase(pos_, Next(pos_) - pos_);
                return true;
            case kKeyF1:
                text_.erase(pos_);
                return true;
            case kKeyHome:
                pos_ = 0;
                return true;
            case kKeyEnd:
                pos_ = text_.size();
                return true;
            case kKeyIns:
                Settings.InsertMode = Settings.InsertMode == 0 ? 1 : 0;
                return true;
            case kKeyRight:
                if (pos_ < text_.size()) pos_ = Next(pos_);
                return true;
            case kKeyLeft:
                if (pos_ > 0) pos_ = Previous(pos_);
                return true;
            case kKeyF7:
                PickRectangle();
                return true;
            default:
                return false;
        }
    }

    void PickRectangle() {
        console::GotoRowCol(row_, kRectanglePromptColumn);
        console::WriteWideAttr(console::Utf8ToWide(kRectanglePrompt), Attr(4));
        const std::string picked = SelectRectangleByKeys(useMacro_);
        console::GotoRowCol(row_, start_);
        if (picked.empty()) return;
        const bool blankBefore = pos_ == 0 || text_[Previous(pos_)] == ' ';
        const std::string insert = (blankBefore ? "" : " ") + picked;
        text_.insert(pos_, insert);
        pos_ += insert.size();
    }

    // Alt-H: the help file's index in the text viewer, outside the
    // interpreter, so the command being edited keeps its place there.
    void ShowHelpIndex() {
        commands::FunctionCall call("HELP INDEX");
        commands::ViewTextFile(call, commands::SettingsFile.HelpFileName, "INDEX", 1);
        console::GotoRowCol(row_, start_);
        console::ClrEol();
    }

    // F6: a command read and run in the line; its reply joins the text.
    // False when the error key's macro took over, which ends the edit.
    bool RunNestedCommand() {
        if (nestedLines >= kMaxNestedLines) return true;
        ++nestedLines;
        // A nested line of a host's line is the host's; so is the outer
        // line once the host's keys typed into the nested one.
        EditedLine nested;
        {
            const commands::HostOriginScope origin(host_);
            nested = EditLine(useMacro_, escapeReturns_, right_);
        }
        --nestedLines;
        host_ = host_ || nested.Host;
        const std::string line = nested.Text == "\x1b" ? std::string() : nested.Text;
        auto& in = commands::Interpreter;
        const commands::HostOriginScope origin(nested.Host);
        const commands::FunctionStatus status = commands::ExecuteFunction(line, nested.DefineKey);
        if (status == commands::FunctionErrorKeyStarted) return false;
        if (status == commands::FunctionRefused) {
        } else if (!in.FunctionSucceeded) {
            ui::LangMessageBoxShort(console::GetMessageText(kMessageInvalidFunction, true));
        } else {
            text_ += in.FunctionReply.View();
            text_ += console::WideToUtf8(in.PendingSendText);
            in.FunctionReply = "";
            in.PendingSendText.clear();
            pos_ = text_.size();
        }
        return true;
    }

    static uint8_t Attr(int entry) {
        return static_cast<uint8_t>(ConsoleLayer.AttrColorMap[static_cast<size_t>(entry)]);
    }

    int32_t WidthBetween(size_t from, size_t to) const {
        int32_t cells = 0;
        for (size_t i = from; i < to; i = Next(i)) cells += UnitAt(text_, i).Cells();
        return cells;
    }

    // Keeps the edit position inside the field: the shown part of the text
    // moves by five columns when the cursor would pass the field, and back
    // so that the cursor stands near the right when it nears the start with
    // text hidden before it.
    void KeepInField() {
        first_ = std::min(first_, pos_);
        while (start_ + WidthBetween(first_, pos_) > limit_ && first_ < pos_) {
            int32_t moved = 0;
            while (moved < 5 && first_ < pos_) {
                moved += UnitAt(text_, first_).Cells();
                first_ = Next(first_);
            }
        }
        if (first_ > 0 && WidthBetween(first_, pos_) < 5) {
            const int32_t target = std::max(right_ - 7, start_);
            while (first_ > 0 && start_ + WidthBetween(Previous(first_), pos_) <= target)
                first_ = Previous(first_);
        }
    }

    void Redraw() {
        KeepInField();
        // The caret moves once, to the edit position, not with every unit written.
        ++ConsoleLayer.CaretHold;
        const uint8_t plain = Attr(4);
        const uint8_t named = Attr(5);
        int32_t col = start_;
        for (size_t i = first_; i < text_.size();) {
            const Unit u = UnitAt(text_, i);
            const int32_t cells = u.Cells();
            if (col + cells > limit_) break;
            console::GotoRowCol(row_, col);
            switch (u.What) {
                case Unit::Kind::Token:
                case Unit::Kind::Control:
                    console::WriteWideAttr(u.Name(), named);
                    break;
                case Unit::Kind::Ascii:
                    console::WriteWideAttr(std::u16string(1, u.Ch), plain);
                    break;
                case Unit::Kind::Wide:
                    console::WriteWideCharAttr(u.Ch, plain);
                    break;
            }
            col += cells;
            i += u.Length;
        }
        const int32_t cursor = start_ + WidthBetween(first_, pos_);
        if (col <= right_) {
            console::GotoRowCol(row_, col);
            console::WriteWideAttr(std::u16string(static_cast<size_t>(right_ - col + 1), u' '),
                                   plain);
        }
        const int32_t width = ConsoleLayer.ScreenWidth;
        if (right_ >= width && width >= 3) {
            console::GotoRowCol(row_, width - 2);
            console::WriteWideAttr(Settings.InsertMode != 0 ? u"INS" : u"   ", plain);
        }
        --ConsoleLayer.CaretHold;
        console::GotoRowCol(row_, std::min(cursor, limit_));
    }

    bool useMacro_;
    bool escapeReturns_;
    // The host opened the line or typed into it.
    bool host_;
    int32_t row_ = 1;
    int32_t start_ = 1;
    int32_t right_ = 1;
    int32_t limit_ = 1;
    std::string text_;
    size_t pos_ = 0;    // the edit position, a byte index
    size_t first_ = 0;  // the first byte shown at the start column
};

// The picked rectangle shown in the window only: the ring keeps the cells,
// so a cell is put back from it.
struct Rect {
    int32_t Left = 0, Right = 0, Top = 0, Bottom = 0;
    bool Holds(int32_t row) const { return row >= Top && row <= Bottom; }
};

// Highlights or puts back the columns left..right (ring columns) of a row.
void ShowSpan(int32_t row, int32_t left, int32_t right, bool highlight) {
    const int32_t view = console::TermScreenRing.ViewLeftColumn;
    left = std::max(left, view + 1);
    right = std::min(right, view + ConsoleLayer.ScreenWidth);
    if (left > right) return;
    if (highlight) {
        const auto attr = static_cast<console::CellAttribute>(ConsoleLayer.AttrColorMap[4]);
        console::SetCellAttrs(row - 1, left - 1 - view, right - 1 - view, attr, false);
    } else {
        std::array<uint32_t, console::kMaxScreenCols + 1> cells{};
        const int32_t n = std::min<int32_t>(right - left + 1, console::kMaxScreenCols);
        console::ReadCells(row, left, n, cells.data());
        console::PutCells(cells.data(), left - 1 - view, row - 1, n);
    }
}

void ShowRows(const Rect& r, bool highlight) {
    for (int32_t row = r.Top; row <= r.Bottom; ++row) ShowSpan(row, r.Left, r.Right, highlight);
}

// The columns of span a that span b leaves out, on one row (a part left of
// b and a part right of it); an empty span is Left > Right.
void ShowDifference(int32_t row, int32_t aLeft, int32_t aRight, int32_t bLeft, int32_t bRight,
                    bool highlight) {
    if (aLeft > aRight) return;
    if (bLeft > bRight) {
        ShowSpan(row, aLeft, aRight, highlight);
        return;
    }
    ShowSpan(row, aLeft, std::min(aRight, bLeft - 1), highlight);
    ShowSpan(row, std::max(aLeft, bRight + 1), aRight, highlight);
}

// Moves the highlight from one rectangle to the next, touching only the
// cells that entered or left it.
void ShowChange(const Rect& was, const Rect& now) {
    for (int32_t row = std::min(was.Top, now.Top); row <= std::max(was.Bottom, now.Bottom); ++row) {
        const int32_t oldLeft = was.Holds(row) ? was.Left : 1,
                      oldRight = was.Holds(row) ? was.Right : 0;
        const int32_t newLeft = now.Holds(row) ? now.Left : 1,
                      newRight = now.Holds(row) ? now.Right : 0;
        ShowDifference(row, oldLeft, oldRight, newLeft, newRight, false);
        ShowDifference(row, newLeft, newRight, oldLeft, oldRight, true);
    }
}

// A key the picker would read next is already there.
bool KeyWaiting(bool useMacro) {
    if (useMacro && TopMacroFrame().Mode == MacroPlaying) return true;
    return !MacroServices.KeyRingEmpty() || console::KeyPressed();
}

}  // namespace

EditedLine EditLine(bool useMacro, bool escapeReturns, int32_t rightColumn) {
    AcceleratorsOff accelerators;
    return Editor(useMacro, escapeReturns, rightColumn).Run();
}

std::string SelectRectangleByKeys(bool useMacro) {
    auto& l = ConsoleLayer;
    auto& ring = console::TermScreenRing;
    const bool attrCursor = console::AttrCursorSetting();
    if (attrCursor) console::SetAttrCursorMode(false);
    const int32_t savedView = ring.ViewLeftColumn;
    const bool savedStatusMode = l.StatusMode;
    const int32_t savedRow = l.CursorRow;
    const int32_t savedCol = l.CursorCol;
    l.StatusMode = false;

    const int32_t columns = console::Columns();
    const int32_t rows = std::max(l.ScreenRows, 1);
    struct Corner {
        int32_t Col, Row;
    };
    const Corner centre{std::clamp(l.ScreenWidth / 2, 1, columns), std::clamp(rows / 2, 1, rows)};
    std::array<Corner, 2> corner{centre, centre};
    int active = 0;
    Rect shown{};
    bool showing = false;
    std::string result;
    for (bool done = false; !done;) {
        Corner& c = corner[static_cast<size_t>(active)];
        const Rect now{
            std::min(corner[0].Col, corner[1].Col), std::max(corner[0].Col, corner[1].Col),
            std::min(corner[0].Row, corner[1].Row), std::max(corner[0].Row, corner[1].Row)};
        // Keys typed ahead are taken before the window is brought up to date.
        if (!KeyWaiting(useMacro)) {
            // The view follows the active corner across a ring wider than the window;
            // a scrolled view shows other cells, so the highlight is drawn afresh.
            const int32_t view = ring.ViewLeftColumn;
            if (c.Col - 1 < view)
                console::SetViewLeftColumn(c.Col - 1);
            else if (c.Col > view + l.ScreenWidth)
                console::SetViewLeftColumn(c.Col - l.ScreenWidth);
            if (!showing || ring.ViewLeftColumn != view) {
                if (showing) ShowRows(shown, false);
                ShowRows(now, true);
            } else {
                ShowChange(shown, now);
            }
            shown = now;
            showing = true;
        }
        console::GotoRowCol(c.Row, c.Col);

        const auto key = static_cast<uint16_t>(GetKey(useMacro, false) & ~kFromMacro);
        switch (key) {
            case kKeyF7:
                active = 1 - active;
                break;
            case kKeyLeft:
                c.Col = std::max(c.Col - 1, 1);
                break;
            case kKeyRight:
                c.Col = std::min(c.Col + 1, columns);
                break;
            case kKeyUp:
                c.Row = std::max(c.Row - 1, 1);
                break;
            case kKeyDown:
                c.Row = std::min(c.Row + 1, rows);
                break;
            case kKeyHome:
                c.Col = 1;
                break;
            case kKeyEnd:
                c.Col = columns;
                break;
            case kKeyPgUp:
                c.Row = 1;
                break;
            case kKeyPgDn:
                c.Row = rows;
                break;
            case kEnterChar: {
                char text[80];
                std::snprintf(text, sizeof text, "%d %d %d %d", now.Left, now.Right, now.Top,
                              now.Bottom);
                result = text;
                done = true;
                break;
            }
            case kEscChar:
                done = true;
                break;
            default:
                break;
        }
    }
    if (showing) ShowRows(shown, false);
    if (ring.ViewLeftColumn != savedView) console::SetViewLeftColumn(savedView);
    l.StatusMode = savedStatusMode;
    console::GotoRowCol(savedRow, savedCol);
    if (attrCursor) console::SetAttrCursorMode(true);
    return result;
}

}  // namespace emulation
