// Every road of the user's text to the host gives the same bytes for the same text, through the
// composed program: typed characters, an input method's result, a dead-key composition, a paste,
// SEND, a key macro, the answerback, a double-clicked word and a dragged selection pasted, each
// on a UTF-8 host and on a code-page host.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "command_test_fixture.h"
#include "commands/gset_code.h"
#include "console/console_primitives.h"
#include "console/key_input.h"
#include "console/screen_buffer.h"
#include "console/text/utf8.h"
#include "console/window_paint.h"
#include "emulation/types/emulator_state.h"
#include "emulation/input/macros.h"
#include "emulation/input/mouse_actions.h"
#include "ui/clipboard/clipboard.h"

namespace {

using commands::Settings;

// The system clipboard: what a copy sets is what a paste gets.
class LoopClipboard final : public platform::SystemClipboard {
  public:
    std::optional<std::u16string> text;
    bool Open() override { return true; }
    void Close() override {}
    void Empty() override { text.reset(); }
    bool SetAnsi(std::string_view) override { return true; }
    bool SetOem(std::string_view) override { return true; }
    bool SetUnicode(std::u16string_view t) override { return text = std::u16string(t), true; }
    void SetCellPicture(const ui::ScreenCellRect&, bool) override {}
    bool HasText() override { return text.has_value(); }
    std::optional<std::u16string> GetUnicode() override { return text; }
    std::optional<std::u16string> GetAnsi() override { return text; }
    void HideCaret(bool) override {}
};

std::string Hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x ", c);
        out += hex;
    }
    return out;
}

class TextRoads : public command_test::ComposedCommands {
  protected:
    void SetUp() override {
        ComposedCommands::SetUp();
        platform::SetSystemClipboard(&clipboard);
    }
    void TearDown() override {
        platform::SetSystemClipboard(nullptr);
        ui::ResetClipboard();
        emulation::ResetMouseSelection();
        console::ResetKeyInput();
        ComposedCommands::TearDown();
    }

    // A fresh terminal whose host reads the code page (65001 is UTF-8).
    void StartHost(uint32_t codePage) {
        Start("VT220", emulation_test::Line::RecordedRlogin);
        console::ResetKeyQueue();
        console::ResetKeyInput();
        emulation::ResetMacros();
        ui::ResetClipboard();
        emulation::ResetMouseSelection();
        Settings.CharsetKind = commands::kGSetCodePage;
        Settings.CodePage.Set(codePage);
        Settings.PasteUnicode = 1;
    }

    // Runs the keyboard processor until it has nothing more to send; what was sent.
    std::string Drain() {
        for (int i = 0; i < 40; ++i) emulation::ProcessKeyboard();
        return Sent();
    }

    // The text on row 1 from column 1, a double-width character followed by its filler (a
    // pair is its two halves, one a cell).
    static int32_t ShowOnRow1(std::u16string_view text) {
        int32_t col = 0;
        for (char16_t ch : text) {
            console::PutCellChar(ch, 7, col++, 0);
            if (console::NeedsFillerCell(ch)) console::PutCellChar(console::kFillerChar, 7, col++, 0);
        }
        return col;
    }

    // A host that sends UTF-8, whose characters reach past the BMP.
    void StartUtf8Host(uint32_t set = 0x40000) {
        StartHost(set);
        emulation::EmulatorState.GR = commands::kGSetCodePage;
    }

    // The characters of count cells of a row from column 1.
    static std::u16string RowCells(int32_t row, int32_t count) {
        std::u16string s;
        for (int32_t c = 1; c <= count; ++c)
            s.push_back(
                console::CellChar(console::TermScreenRing.Cells[console::CellIndex(row, c)]));
        return s;
    }

  public:
    LoopClipboard clipboard;
};

struct Road {
    const char* Name;
    // Sends the text by the road; false when the road cannot carry it.
    std::function<bool(TextRoads&, std::u16string_view)> Send;
};

TEST_F(TextRoads, EveryRoadSendsTheSameBytesForTheSameText) {
    struct Text {
        const char* Name;
        std::u16string Wide;
        std::string Utf8Host;      // the bytes a UTF-8 host gets
        std::string CodePageHost;  // and a host of code page 1252
    };
    const Text texts[] = {
        {"e acute", u"\u00E9", "\xC3\xA9", "\xE9"},
        {"Omega", u"\u03A9", "\xCE\xA9", "?"},
        {"Nihon", u"\u65E5\u672C", "\xE6\x97\xA5\xE6\x9C\xAC", "??"},
        {"grinning face", u"\U0001F600", "\xF0\x9F\x98\x80", "?"},
    };
    const Road roads[] = {
        {"typed (one character message per UTF-16 unit)",
         [](TextRoads&, std::u16string_view text) {
             for (char16_t unit : text) console::CharHandler({.Code = unit}, true);
             return true;
         }},
        {"input method result",
         [](TextRoads&, std::u16string_view text) {
             console::ImeResultString(text);
             return true;
         }},
        {"dead key composition",
         [](TextRoads&, std::u16string_view text) {
             if (text != u"\u00E9") return false;
             console::keyInput.DeadKeyPending = 2;  // the acute accent, then e
             console::CharHandler({.Code = u'e'}, true);
             return true;
         }},
        {"COMPOSE/S",
         [](TextRoads&, std::u16string_view text) {
             if (text != u"\u00E9") return false;
             commands::ExecuteFunction("COMPOSE/S 'e");
             return true;
         }},
        {"UNICODE/S, a character at a time",
         [](TextRoads&, std::u16string_view text) {
             const std::string utf8 = console::WideToUtf8(text);
             for (size_t i = 0; i < utf8.size();) {
                 const console::Utf8Step step = console::DecodeUtf8(
                     reinterpret_cast<const uint8_t*>(utf8.data()) + i, utf8.size() - i);
                 char hex[16];
                 std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(step.codePoint));
                 commands::ExecuteFunction(std::string("UNICODE/S ") + hex);
                 emulation::ProcessKeyboard();
                 i += step.length;
             }
             return true;
         }},
        {"paste",
         [](TextRoads& t, std::u16string_view text) {
             t.clipboard.text = std::u16string(text);
             ui::PasteFromClipboard();
             return true;
         }},
        {"SEND/N",
         [](TextRoads&, std::u16string_view text) {
             commands::ExecuteFunction("SEND/N \"" + console::WideToUtf8(text) + "\"");
             return true;
         }},
        {"key macro",
         [](TextRoads&, std::u16string_view text) {
             constexpr uint16_t kF2 = 316;
             emulation::DefineMacro(kF2, console::WideToUtf8(text), 1, 0);
             emulation::StartMacro(kF2, false);
             return true;
         }},
        {"answerback",
         [](TextRoads&, std::u16string_view text) {
             commands::ExecuteFunction("ANSWERBACK " + console::WideToUtf8(text));
             TextRoads::Feed("\x05");
             return true;
         }},
        {"double-clicked word",
         [](TextRoads&, std::u16string_view text) {
             TextRoads::ShowOnRow1(text);
             emulation::RunMouseAction(2, 0, 0, 0, 1, 1);
             return true;
         }},
        {"dragged selection pasted",
         [](TextRoads&, std::u16string_view text) {
             const int32_t cells = TextRoads::ShowOnRow1(text);
             emulation::MouseSelection = {1, 1, cells, 1, true, false};
             Settings.BlockType = 1;
             emulation::RunMouseAction(12, 0, 0, 0, 1, 1);
             return true;
         }},
    };
    for (const uint32_t page : {65001u, 1252u}) {
        for (const Road& road : roads) {
            for (const Text& text : texts) {
                SCOPED_TRACE(std::string(road.Name) + ", " + text.Name + ", code page " +
                             std::to_string(page));
                StartHost(page);
                if (!road.Send(*this, text.Wide)) continue;
                const std::string& want = page == 65001 ? text.Utf8Host : text.CodePageHost;
                EXPECT_EQ(Hex(Drain()), Hex(want));
            }
        }
    }
}

// A UTF-8 host's character beyond the BMP, in one read, byte by byte, by either pass: a
// double-width one lands as its two halves over two cells and every road that reads the screen
// gives it back whole; a narrow one shows as U+FFFD in the one cell the host counts on.
TEST_F(TextRoads, ACharacterBeyondTheBmpFromAUtf8HostLandsWholeAndReadsBackWhole) {
    const struct {
        const char* Name;
        std::string Bytes;
        std::u16string Cells;  // its cells between "a " and " b"
    } cases[] = {
        {"grinning face", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"CJK extension B", "\xF0\xA0\xAE\xB7", u"\U00020BB7"},
        {"mathematical bold A", "\xF0\x9D\x90\x80", u"\uFFFD"},
    };
    // The UTF-8 set, and code page 65001, which is UTF-8 by another name.
    for (const uint32_t set : {0x40000u, 65001u}) {
        for (const auto& c : cases) {
            for (const char* how : {"whole, run pass", "whole, plain pass", "byte by byte"}) {
                SCOPED_TRACE(std::string(c.Name) + ", " + how + ", set " + std::to_string(set));
                StartUtf8Host(set);
                const std::string input = "a " + c.Bytes + " b";
                if (how[0] == 'b') {
                    for (const char& b : input) Feed(std::string_view(&b, 1), false);
                } else {
                    Feed(input, how[7] == 'r');
                }
                const auto width = static_cast<int32_t>(c.Cells.size());
                EXPECT_EQ(RowCells(1, width + 4), u"a " + c.Cells + u" b");
                EXPECT_EQ(console::ConsoleLayer.CursorCol, width + 5);

                ui::CopyScreenToClipboard({1, 1, width + 4, 1}, 0, false);
                EXPECT_EQ(clipboard.text, u"a " + c.Cells + u" b");
                if (width == 1) continue;
                // A double click on either half sends the character.
                for (const int32_t col : {3, 4}) {
                    emulation::RunMouseAction(2, 0, 0, 0, col, 1);
                    EXPECT_EQ(Hex(Drain()), Hex(c.Bytes)) << "column " << col;
                }
            }
        }
    }
}

// A double-width character beyond the BMP that has one cell left on the line goes whole to the
// next line; either half written over leaves the other one a blank, read and measured as one.
TEST_F(TextRoads, APairNeverPartsAndHalfOfOneLeftAloneIsABlank) {
    const std::string face = "\xF0\x9F\x98\x80";
    const std::u16string pair = u"\U0001F600";
    StartUtf8Host();
    Feed("\x1B[1;80H" + face);
    EXPECT_EQ(RowCells(1, 80).back(), u' ');
    EXPECT_EQ(RowCells(2, 3), pair + u" ");
    EXPECT_EQ(console::ConsoleLayer.CursorRow, 2);
    EXPECT_EQ(console::ConsoleLayer.CursorCol, 3);

    console::WindowPaint.CellWidth = 8;
    int32_t widths[console::kMaxScreenCols];
    console::MeasureColumnWidths(1, widths);
    EXPECT_EQ(widths[0], 16);
    EXPECT_EQ(widths[1], 0);

    const struct {
        const char* Over;
        std::u16string Read;
    } overwrites[] = {{"\x1B[2;1Hx", u"x "}, {"\x1B[2;2Hy", u" y"}};
    for (const auto& o : overwrites) {
        SCOPED_TRACE(o.Over + 1);
        Feed("\x1B[2;1H" + face + o.Over);
        console::MeasureColumnWidths(1, widths);
        EXPECT_EQ(widths[0], 8);
        EXPECT_EQ(widths[1], 8);
        ui::CopyScreenToClipboard({1, 2, 2, 2}, 0, false);
        EXPECT_EQ(clipboard.text, o.Read);
        emulation::RunMouseAction(2, 0, 0, 0, 1, 2);
        emulation::RunMouseAction(2, 0, 0, 0, 2, 2);
        const std::string sent = Drain();
        EXPECT_EQ(sent.find('?'), std::string::npos) << Hex(sent);
        EXPECT_EQ(sent.find('\xEF'), std::string::npos) << Hex(sent);
    }
}

// A selection that ends on either cell of a double-width character beyond the BMP, or starts on
// its second, copies the character whole in every shape: a click on its second cell lands on its
// first, so a drag that covers it ends there.
TEST_F(TextRoads, ASelectionThatCutsAPairCopiesItWhole) {
    const std::u16string face = u"\U0001F600";
    StartUtf8Host();
    Feed(std::string("A\xF0\x9F\x98\x80") + "B");
    const struct {
        ui::ScreenCellRect Cells;
        std::u16string Copied;
    } cases[] = {
        {{1, 1, 2, 1}, u"A" + face},
        {{3, 1, 4, 1}, face + u"B"},
        {{2, 1, 2, 1}, face},
        {{3, 1, 3, 1}, face},
    };
    for (const uint8_t shape : {0, 1, 2}) {
        for (const auto& c : cases) {
            SCOPED_TRACE("shape " + std::to_string(shape) + ", columns " +
                         std::to_string(c.Cells.Left) + "-" + std::to_string(c.Cells.Right));
            ui::CopyScreenToClipboard(c.Cells, shape, true);
            EXPECT_EQ(clipboard.text, c.Copied);
        }
    }
}

}  // namespace
