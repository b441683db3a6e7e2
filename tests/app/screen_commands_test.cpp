// The screen, window, colour, picture and menu-bar commands, run through the
// interpreter as the program composes them: their argument forms, what they
// change on the screen and in the settings, their replies and failures.
#include "commands/screen_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "../common/allocation_counter.h"
#include "command_test_fixture.h"
#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/console_settings.h"
#include "console/local_screen.h"
#include "console/status_line.h"
#include "console/text/utf8.h"
#include "console/terminal_window.h"
#include "emulation/input/keyboard.h"
#include "emulation/text/charsets.h"
#include "emulation/text/mapping_files.h"
#include "printing/pictures/background_picture.h"
#include "ui/clipboard/clipboard.h"

namespace {

using command_test::CommandCase;
using command_test::Messages;
using commands::Interpreter;
using commands::Settings;
using console::ConsoleLayer;

// The system clipboard as far as the commands reach it: the text put on it.
class RecordingClipboard : public platform::SystemClipboard {
  public:
    // Holds the last Unicode text put on the clipboard. Empty clears it, and both the Unicode and
    // ANSI reads give it back, so a test can set Text directly to feed a paste.
    std::u16string Text;
    bool Open() override { return true; }
    void Close() override {}
    void Empty() override { Text.clear(); }
    bool SetAnsi(std::string_view) override { return true; }
    bool SetOem(std::string_view) override { return true; }
    bool SetUnicode(std::u16string_view text) override {
        Text = text;
        return true;
    }
    // Cell pictures and the caret have no effect on this clipboard.
    void SetCellPicture(const ui::ScreenCellRect&, bool) override {}
    bool HasText() override { return !Text.empty(); }
    std::optional<std::u16string> GetUnicode() override { return Text; }
    std::optional<std::u16string> GetAnsi() override { return Text; }
    void HideCaret(bool) override {}
};

// One instance is shared by all tests: SetUp installs it, TearDown removes it, and Reset clears
// its text between table cases.
RecordingClipboard Clipboard;

class ScreenCommands : public command_test::ComposedCommands {
  protected:
    void SetUp() override {
        ComposedCommands::SetUp();
        platform::SetSystemClipboard(&Clipboard);
    }
    void TearDown() override {
        platform::SetSystemClipboard(nullptr);
        console::ResetLocalScreen();
        ComposedCommands::TearDown();
    }
    // Runs before each table case, so every check sees only what its own command changed. The
    // picture rectangles start at 7 and the adjustments at 3, so a value a command leaves alone
    // can be told apart from one it set.
    void Reset() {
        ASSERT_TRUE(commands::ExecuteFunction("WIDTH 80") == 0);
        console::SetAttrCursorMode(false);
        Settings.StatusLine = 1;
        Settings.Gauge = 1;
        Settings.BlockCursor = 0;
        Settings.Mode132 = 0;
        Settings.BmpMode = 0;
        for (auto* rect : {&Settings.BmpCellRect, &Settings.BmpViewRect})
            for (auto& v : *rect) v.Set(7);
        Settings.BmpAdjustX.Set(3);
        Settings.BmpAdjustY.Set(3);
        // A refused SETCOLOR must leave DirectAttr at 15 and the selection at 0.
        ConsoleLayer.AttrSelection = 0;
        ConsoleLayer.SavedAttrSelection = 0;
        ConsoleLayer.DirectAttr = 15;
        Interpreter.FunctionReply = "";
        Clipboard.Text.clear();
        Messages.clear();
    }
    // True only when exactly one message was shown and it is the not-available text for that
    // command.
    static bool NotAvailable(std::string_view what) {
        return Messages.size() == 1 &&
               Messages[0] == "Not available in this version: " + std::string(what);
    }
};

TEST_F(ScreenCommands, ScreenWindowAndPictureTable) {
    // Each case gives a command line, whether it must succeed, and a check. Where a fifth function
    // is given, it runs before the command, as the STATUS case shows: it starts from 0 and expects
    // 1. Shortened words such as OF, BLO and W are accepted. A refused case checks that the
    // setting kept its Reset value.
    const std::vector<CommandCase> cases = {
        {"STATUS LINE OFF", true, 0, [] { EXPECT_EQ(Settings.StatusLine, 0); }},
        {"STATUS OF", true, 0, [] { EXPECT_EQ(Settings.StatusLine, 0); }},
        {"STATUS", true, 0, [] { EXPECT_EQ(Settings.StatusLine, 1); },
         [] { Settings.StatusLine = 0; }},
        {"STATUS X", false, 0, [] { EXPECT_EQ(Settings.StatusLine, 1); }},
        {"GAUGE OFF", true, 0, [] { EXPECT_EQ(Settings.Gauge, 0); }},
        {"GAUGE MAYBE", false, 0, [] { EXPECT_EQ(Settings.Gauge, 1); }},
        {"CURSOR BLINK OFF", true, 0, [] { EXPECT_TRUE(console::AttrCursorSetting()); }},
        {"CURSOR ON", true, 0, [] { EXPECT_FALSE(console::AttrCursorSetting()); },
         [] { console::SetAttrCursorMode(true); }},
        {"CURSOR BLO", true, 0, [] { EXPECT_EQ(Settings.BlockCursor, 1); }},
        {"CURSOR UNDERLINE", true, 0, [] { EXPECT_EQ(Settings.BlockCursor, 0); },
         [] { Settings.BlockCursor = 1; }},
        {"CURSOR SIDEWAYS", false, 0, [] {}},
        {"WIDTH 132", true, 0, [] { EXPECT_EQ(console::Columns(), 132); }},
        {"WIDTH 100", false, 0, [] { EXPECT_EQ(console::Columns(), 80); }},
        {"MODE-132 1F", true, 0, [] { EXPECT_EQ(Settings.Mode132, 0x1F); }},
        {"MODE-132 1", false, 0, [] { EXPECT_EQ(Settings.Mode132, 0); }},
        {"MODE-132 ZZ", false, 0, [] { EXPECT_EQ(Settings.Mode132, 0); }},
        {"SCREENMODE 100X30", true, 0,
         [] {
             // Along with the width and rows, the mode name is stored as typed.
             EXPECT_EQ(console::Columns(), 100);
             EXPECT_EQ(ConsoleLayer.ScreenRows, 30);
             EXPECT_EQ(Settings.ScreenModeName.View(), "100X30");
             // The answer carries the status row, the shown width, the
             // columns and the name.
             commands::ExecuteFunction("SCREENMODE/S");
             // The reply ends with the width twice in three digits and then the mode name:
             // "100100100X30" here, against "080080OLD" for the 80-column mode below.
             EXPECT_EQ(Interpreter.FunctionReply.View(), "C00031100100100X30");
             // The mode is set back to 80X24, because Reset only restores the width, not the rows.
             commands::ExecuteFunction("SCREENMODE 80X24");
         }},
        {"SCREENMODE 10X10", false, 0, [] { EXPECT_EQ(Settings.ScreenModeName.View(), "OLD"); },
         [] { Settings.ScreenModeName = "OLD"; }},
        {"SCREENMODE/S", true, 0,
         [] { EXPECT_EQ(Interpreter.FunctionReply.View(), "C00025080080OLD"); },
         [] { Settings.ScreenModeName = "OLD"; }},
        {"SCREENSIZE/S MAX.X", true, 0, [] { EXPECT_EQ(Interpreter.FunctionReply.View(), "1920"); },
         [] {
             // The window-metric service is replaced so that only MaxX gives a value, 1920, which
             // the reply must carry as text.
             commands::CommandServices.GetWindowMetric = [](commands::WindowMetric m, int32_t& v) {
                 v = m == commands::WindowMetric::MaxX ? 1920 : 0;
                 return true;
             };
         }},
        {"SCREENSIZE/S WINDOW", false, 0, [] { EXPECT_EQ(Interpreter.FunctionReply.View(), ""); }},
        // The shown part of a wide screen stays inside it.
        {"PAN 10", true, 0, [] { EXPECT_EQ(console::TermScreenRing.ViewLeftColumn, 10); },
         [] { commands::ExecuteFunction("WIDTH 132"); }},
        {"PAN 500", true, 0, [] { EXPECT_EQ(console::TermScreenRing.ViewLeftColumn, 52); },
         [] { commands::ExecuteFunction("WIDTH 132"); }},
        {"PAN -3", true, 0, [] { EXPECT_EQ(console::TermScreenRing.ViewLeftColumn, 0); },
         [] { commands::ExecuteFunction("WIDTH 132"); }},
        {"PAN R", true, 0,
         [] {
             // With 132 columns and 80 shown, the farthest left column is 132 − 80 = 52, which is
             // also where PAN 500 stops. The right limit reads 133, the width plus one.
             EXPECT_EQ(console::TermScreenRing.ViewLeftColumn, 52);
             EXPECT_EQ(console::TermScreenRing.ViewRightLimit, 133);
         },
         [] { commands::ExecuteFunction("WIDTH 132"); }},
        {"PAN LEFT", true, 0, [] { EXPECT_EQ(console::TermScreenRing.ViewLeftColumn, 0); }},
        {"PAN SOMEWHERE", false, 0, [] {}},
        {"TITLE  Two  Words", true, 0,
         [] { EXPECT_EQ(Settings.WindowTitle.View(), " Two  Words"); }},
        {"TITLE Caf\xC3\xA9 ${OZM_PROGRAM}", true, 0,
         [] { EXPECT_EQ(console::TerminalWindowUnit.CurrentWindowTitle, u"Caf\u00E9 VOVUZIVA"); }},
        {"TRACK-WINDOW ON", true, 0, [] { EXPECT_EQ(Settings.TrackWindow, 1); }},
        {"BLOCKTYPE STR", true, 0, [] { EXPECT_EQ(Settings.BlockType, 1); }},
        {"BLOCKTYPE W", true, 0, [] { EXPECT_EQ(Settings.BlockType, 2); }},
        {"BLOCKTYPE DIAGONAL", false, 0, [] { EXPECT_EQ(Settings.BlockType, 2); }},
        {"FONT-ALT Lucida Console,-Arial,AUTO", true, 0,
         [] { EXPECT_EQ(Settings.FontFallbackList.View(), "Lucida Console|-Arial|AUTO"); }},
        {"FONT-ALT \"Lucida Console,AUTO\"", true, 0,
         [] { EXPECT_EQ(Settings.FontFallbackList.View(), "Lucida Console|AUTO"); }},
        {"PALETTE FULL", true, 0, [] {}},
        {"PALETTE PASTEL", false, 0, [] {}},
        {"COLOR", true, 0, [] { EXPECT_TRUE(Messages.empty()); },
         [] { console::PutKeyEntry(13); }},
        // BMP alone changes only the file; a file that cannot be read shows no picture.
        {"BMP Pic.bmp", true, 0,
         [] {
             // BMP with only a name changes the file alone: the mode 5 from the preparation and
             // the rectangles at 7 stay. A file that cannot be read loads no picture and shows no
             // message.
             EXPECT_EQ(Settings.BmpFileName.View(), "Pic.bmp");
             EXPECT_EQ(Settings.BmpMode, 5);
             EXPECT_EQ(Settings.BmpCellRect[0].Get(), 7);
             EXPECT_TRUE(Messages.empty());
             EXPECT_FALSE(printing::BackgroundPictureLoaded());
         },
         [] { Settings.BmpMode = 5; }},
        {"BMP Pic.bmp cell 1 2 3 4 5 6 7 8 0 9", true, 0,
         [] {
             // The ten numbers fill the cell rectangle (1–4), the view rectangle (5–8) and the two
             // adjustments. A 0 for X leaves it at 3, while Y takes 9; the mode becomes 1.
             EXPECT_EQ(Settings.BmpMode, 1);
             EXPECT_EQ(Settings.BmpCellRect[3].Get(), 4);
             EXPECT_EQ(Settings.BmpViewRect[0].Get(), 5);
             EXPECT_EQ(Settings.BmpViewRect[3].Get(), 8);
             EXPECT_EQ(Settings.BmpAdjustX.Get(), 3);
             EXPECT_EQ(Settings.BmpAdjustY.Get(), 9);
         }},
        // Picture rectangles hold signed 16-bit values.
        {"BMP-WINDOW WATER 1 -2 3 4", true, 0,
         [] {
             // Stores −2 and reads it back signed, as the rectangle holds signed 16-bit values.
             EXPECT_EQ(Settings.BmpMode, 2);
             EXPECT_EQ(Settings.BmpCellRect[1].GetSigned(), -2);
             EXPECT_EQ(Settings.BmpCellRect[2].GetSigned(), 3);
         }},
        {"BMP-VIEW 9 8 7 6", true, 0,
         [] {
             // Only the view rectangle changes; the mode 4 from the preparation stays.
             EXPECT_EQ(Settings.BmpViewRect[0].Get(), 9);
             EXPECT_EQ(Settings.BmpMode, 4);
         },
         [] { Settings.BmpMode = 4; }},
        {"BMP-ADJUST 0 5", true, 0,
         [] {
             // A 0 leaves the X adjustment at its earlier 3, so 0 means "keep" here.
             EXPECT_EQ(Settings.BmpAdjustX.Get(), 3);
             EXPECT_EQ(Settings.BmpAdjustY.Get(), 5);
             EXPECT_TRUE(Messages.empty());
         }},
        {"BMP-CLOSE", true, 0, [] { EXPECT_EQ(Settings.BmpFileName.View(), ""); }},
        {"CLIP \"quoted text\"", true, 0, [] { EXPECT_EQ(Clipboard.Text, u"quoted text"); }},
        {"CLIP 1 2", true, 0,
         [] {
             // An incomplete rectangle copies the whole screen.
             EXPECT_EQ(Clipboard.Text.substr(0, 5), u"hello");
             // Two numbers are not a full rectangle, so the copy is the whole screen. It starts
             // with row 1's "hello" and also holds "bottom" from row 24.
             EXPECT_NE(Clipboard.Text.find(u"bottom"), std::u16string::npos);
         },
         [] {
             // Text is written at the top left and near the bottom, so a whole-screen copy can be
             // seen from its two ends.
             console::GotoRowCol(1, 1);
             console::WriteString("hello");
             console::GotoRowCol(24, 70);
             console::WriteString("bottom");
         }},
    };
    // Reset runs before each case.
    command_test::RunCases(cases, [this] { Reset(); });
}

TEST_F(ScreenCommands, ColourMenuBarAndPortTable) {
    // Both ports start at 9600 baud, 8 data bits and flag word 0x2315, so a refused command can be
    // seen to keep 9600.
    const auto freshPorts = [] {
        for (auto* p : {&Settings.AuxPortParams, &Settings.RawPortParams}) {
            p->BaudRate.Set(9600);
            p->ByteSize = 8;
            p->StopBits = 0;
            p->Parity = 0;
            p->Flags.Set(0x2315);
        }
    };
    // Flow-control bits of the port's flag word.
    constexpr uint32_t kInOutX = 0x300;
    constexpr uint32_t kCtsDsr = 0x0C;
    const std::vector<CommandCase> cases = {
        {"SETCOLOR 1FH", true, 0,
         [] {
             // "1FH" is read as hex and "31" as decimal, both giving 0x1F. The current and saved
             // selections both switch to the direct attribute.
             EXPECT_EQ(ConsoleLayer.DirectAttr, 0x1F);
             EXPECT_EQ(ConsoleLayer.AttrSelection, console::kSelectionDirect);
             EXPECT_EQ(ConsoleLayer.SavedAttrSelection, console::kSelectionDirect);
         }},
        {"SETCOLOR 31", true, 0, [] { EXPECT_EQ(ConsoleLayer.DirectAttr, 0x1F); }},
        // The VT220 family's attributes are a current selection.
        {"SETCOLOR NORMAL", true, 0, [] { EXPECT_EQ(ConsoleLayer.AttrSelection, 0); },
         [] { ConsoleLayer.AttrSelection = 255; }},
        {"SETCOLOR", true, 0, [] { EXPECT_EQ(ConsoleLayer.SavedAttrSelection, 0); },
         [] { ConsoleLayer.SavedAttrSelection = 255; }},
        {"SETCOLOR 3X", false, 0, [] { EXPECT_EQ(ConsoleLayer.DirectAttr, 15); }},
        {"SETCOLOR 256", false, 0,
         [] {
             // 256 does not fit one byte, so it is refused: the attribute stays 15 and the
             // selection stays 0.
             EXPECT_EQ(ConsoleLayer.DirectAttr, 15);
             EXPECT_EQ(ConsoleLayer.AttrSelection, 0);
         }},
        // A reversed rectangle shows nothing.
        {"MENUBAR 20 10 1 3 0 0 0 0 0", false, 0,
         [] {
             // Right column 10 before left column 20 is refused with no message and no saved area.
             EXPECT_TRUE(Messages.empty());
             EXPECT_EQ(console::SavedScreenRectCount(), 0u);
         }},
        {"MENUBAR 1 10 1", false, 0, [] { EXPECT_TRUE(Messages.empty()); }},
        // Columns laid out past the screen's width.
        {"MENUBAR 1 60 1 3 10 20 0 0 3", false, 0, [] { EXPECT_TRUE(Messages.empty()); }},
        // A host's rectangle past the screen is clipped to it; Esc ends the
        // menu with nothing picked.
        {"MENUBAR 70 500 20 900 0 0 0 0 0", true, 0,
         [] {
             // The rectangle is clipped to the screen. The Esc queued beforehand ends the menu
             // with an empty reply, and the covered area is given back, leaving no saved
             // rectangle.
             EXPECT_TRUE(Messages.empty());
             EXPECT_EQ(Interpreter.FunctionReply.View(), "");
             EXPECT_EQ(console::SavedScreenRectCount(), 0u);
         },
         [] { console::PutKeyEntry(27); }},
        // A bare number is only the baud rate.
        {"AUX-SETUP com2 19200", true, 0,
         [] {
             // The name is stored upper-cased. A bare number sets only the baud rate; data bits
             // and the flag word keep their fresh values.
             const auto& p = Settings.AuxPortParams;
             EXPECT_EQ(Settings.AuxPortName.View(), "COM2");
             EXPECT_EQ(p.BaudRate.Get(), 19200u);
             EXPECT_EQ(p.ByteSize, 8);
             EXPECT_EQ(p.Flags.Get(), 0x2315u);
         },
         freshPorts},
        {"AUX-SETUP COM3 2400,e,7,2", true, 0,
         [=] {
             const auto& p = Settings.AuxPortParams;
             // Parity "e" stores 2. Both the XON/XOFF and the CTS/DSR bits are cleared.
             EXPECT_EQ(p.BaudRate.Get(), 2400u);
             EXPECT_EQ(p.Parity, 2);
             EXPECT_EQ(p.ByteSize, 7);
             EXPECT_EQ(p.StopBits, 2);
             EXPECT_EQ(p.Flags.Get() & (kInOutX | kCtsDsr), 0u);
         },
         freshPorts},
        {"AUX-SETUP COM3 96,N,8,1.5,P", true, 0,
         [=] {
             const auto& p = Settings.AuxPortParams;
             // "96" is taken as 9600, and stop bits "1.5" store 1. "P" sets the CTS/DSR bits and
             // puts 2 in bits 4–5 of the flag word.
             EXPECT_EQ(p.BaudRate.Get(), 9600u);
             EXPECT_EQ(p.StopBits, 1);
             EXPECT_EQ(p.Flags.Get() & kCtsDsr, kCtsDsr);
             EXPECT_EQ((p.Flags.Get() >> 4) & 3, 2u);
         },
         freshPorts},
        {"AUX-SETUP COM4 baud=1200 parity=o data=5 stop=1 xon=on rts=tg", true, 0,
         [=] {
             const auto& p = Settings.AuxPortParams;
             // The key=value form: parity "o" stores 1, and "xon=on" sets both 0x300 bits.
             // "rts=tg" puts 3 in bits 12–13.
             EXPECT_EQ(p.BaudRate.Get(), 1200u);
             EXPECT_EQ(p.Parity, 1);
             EXPECT_EQ(p.ByteSize, 5);
             EXPECT_EQ(p.Flags.Get() & kInOutX, kInOutX);
             EXPECT_EQ((p.Flags.Get() >> 12) & 3, 3u);
         },
         freshPorts},
        // A text the mode reader refuses keeps the parameters, not the name.
        {"AUX-SETUP COM5 2400,Q,8,1", false, 0,
         [] {
             // The name is taken before the mode text is refused, so COM5 is kept while the baud
             // rate stays 9600.
             EXPECT_EQ(Settings.AuxPortName.View(), "COM5");
             EXPECT_EQ(Settings.AuxPortParams.BaudRate.Get(), 9600u);
         },
         freshPorts},
        {"AUX-SETUP COM5 BAUD=1200 SPEED=FAST", false, 0,
         [] { EXPECT_EQ(Settings.AuxPortParams.BaudRate.Get(), 9600u); }, freshPorts},
        {"RAW-SETUP LPT1 4800", true, 0,
         [] {
             EXPECT_EQ(Settings.RawPortName.View(), "LPT1");
             EXPECT_EQ(Settings.RawPortParams.BaudRate.Get(), 4800u);
         },
         freshPorts},
        {"RAW-SETUP DEFAULT", true, 0, [] { EXPECT_EQ(Settings.RawPortName.View(), ""); },
         [] { Settings.RawPortName = "LPT2"; }},
        // The port prompt without its dialog counts as cancelled: nothing changes.
        {"RAW-SETUP", true, 0,
         [] {
             // Without a port dialog the prompt counts as cancelled: the name set beforehand
             // stays, and no not-available message is shown.
             EXPECT_EQ(Settings.RawPortName.View(), "LPT2");
             EXPECT_FALSE(NotAvailable("RAW-SETUP, AUX-SETUP"));
         },
         [] { Settings.RawPortName = "LPT2"; }},
        {"AUX ON", true, 0, [] { EXPECT_EQ(Settings.AuxEnabled, 1); }},
        {"AUX-DEBUG MAYBE", false, 0, [] {}},
        // The edited colour map gives the status row all three of its colours at once.
        {"COLOREDIT", true, 0,
         [] {
             // The stub wrote map entries 0, 4 and 5. The status row's attribute follows entry 4,
             // the record attribute entry 5, and the blank attribute entry 0. The default map is
             // then put back and refreshed so later cases see the usual colours.
             EXPECT_EQ(ConsoleLayer.StatusAttr, 0x4E);
             EXPECT_EQ(console::StatusLine.RecordAttr, 0x5E);
             EXPECT_EQ(console::StatusLine.StatusBlankAttr, 0x1E);
             ConsoleLayer.AttrColorMap = console::ConsoleLayerState{}.AttrColorMap;
             console::RefreshStatusAttrs();
         },
         [] {
             // Replaces the colour dialog with a direct edit of three map entries.
             commands::CommandServices.EditColors = [] {
                 ConsoleLayer.AttrColorMap[0] = 0x1E;
                 ConsoleLayer.AttrColorMap[4] = 0x4E;
                 ConsoleLayer.AttrColorMap[5] = 0x5E;
             };
         }},
    };
    command_test::RunCases(cases, [this] { Reset(); });
}

TEST_F(ScreenCommands, MenuBarHandsThePickedItemToTheHost) {
    // Static so that the capture-less lambda below can store the rectangle it is given.
    static commands::CellRectangle seen;
    commands::CommandServices.ScreenMenuSelect = [](const commands::CellRectangle& r, int32_t,
                                                    int32_t, int32_t, std::string& reply, int32_t,
                                                    int32_t, int32_t) {
        seen = r;
        reply = "ITEM TWO";
        return true;
    };
    // The host draws two items on rows 5 and 6, under the menu's area.
    Feed("\x1b[5;1HITEM ONE\r\nITEM TWO");
    // Columns 1 to 200 are clipped to the 80-column screen, as seen.LastColumn shows.
    EXPECT_EQ(commands::ExecuteFunction("MENUBAR 1 200 5 6 0 0 0 0 0"), 0u);
    EXPECT_TRUE(Interpreter.FunctionSucceeded);
    EXPECT_EQ(Interpreter.FunctionReply.View(), "ITEM TWO");
    EXPECT_EQ(seen.LastColumn, 80);
    // The status row showed the menu's help while it ran; the cells under
    // the menu came back.
    EXPECT_EQ(console::SavedScreenRectCount(), 0u);
    EXPECT_EQ(TrimmedRow(5), "ITEM ONE");

    // Esc picks nothing.
    commands::CommandServices.ScreenMenuSelect = [](const commands::CellRectangle&, int32_t,
                                                    int32_t, int32_t, std::string& reply, int32_t,
                                                    int32_t, int32_t) {
        // A reply of ESC alone must leave the host an empty reply.
        reply = "\x1b";
        return true;
    };
    commands::ExecuteFunction("MENUBAR 1 20 5 6 0 0 0 0 0");
    EXPECT_EQ(Interpreter.FunctionReply.View(), "");
}

// A paste to a UTF-8 host: a character beyond the BMP goes as its one UTF-8
// form, also where the longest line would end between its two halves.
TEST_F(ScreenCommands, PasteSendsCharactersBeyondTheBmpWhole) {
    // With character set kind 14 and a UTF-8 code page, the paste goes out as UTF-8.
    Settings.CharsetKind = 14;  // the host's set is the CodePage's
    Settings.CodePage.Set(emulation::kCharsetUtf8);
    Settings.PasteUnicode = 1;
    const std::u16string grin = u"\U0001F600";
    const std::string grinUtf8 = "\xF0\x9F\x98\x80";
    // The second line is 253 "x" characters, then the two UTF-16 halves of the emoji, so a cut by
    // UTF-16 length would fall between them.
    Clipboard.Text = u"A" + grin + u"B\r\n" + std::u16string(253, u'x') + grin + u"y";
    ui::PasteFromClipboard();
    // The keyboard lock is cleared before each pass so every ProcessKeyboard call can move the
    // paste on; ten passes bound the loop if the paste never ends.
    for (int pass = 0; pass < 10 && ui::PastePending(); ++pass) {
        emulation::ReceiveLoop.KeyboardLocked = false;
        emulation::ProcessKeyboard();
    }
    EXPECT_FALSE(ui::PastePending());
    // The clipboard's CR LF goes out as a lone CR, and each emoji goes out as its one four-byte
    // UTF-8 form.
    EXPECT_EQ(Sent(), "A" + grinUtf8 + "B\r" + std::string(253, 'x') + grinUtf8 + "y");
}

// A character the T160E or USMARC host lacks goes as one "?", typed or pasted; a mark the set
// has keeps its code.
TEST_F(ScreenCommands, CharactersT160eAndUsmarcLackGoAsOneQuestionMark) {
    // A fresh temporary folder made by mkdtemp holds the mapping file for the cases that use it.
    const std::string folder = [] {
        char pattern[] = "/tmp/vz-usmarc-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    {
        // The file gives the set the combining acute accent at code E2, as the "[e\xE2]" case
        // shows.
        std::ofstream uni(folder + "/usmarc.uni");
        uni << "1\nE220 0301\n";  // E2 is the acute accent
    }
    const struct {
        uint32_t set;
        bool withFile;
        std::u16string text;
        std::string sent;
        // By default a paste must send what typing sends. The case for e with its mark differs: a
        // paste sends the pair as one character, and with the file it sends the mark before the e.
        std::string pasted = sent;  // a paste sends e and its mark as one character
    } cases[] = {
        {0x20000, false, u"[\u0436]", "[?]"},  // zhe: its low byte is "6"
        {0x20000, false, u"[\u03C9]", "[?]"},
        {0x20000, false, u"[\u65E5]", "[?]"},
        {0x20000, false, u"[\u20AC]", "[?]"},
        {0x20000, false, u"[\U0001F600]", "[?]"},
        {0x20000, false, u"[\u00AC]", "[\xA1]"},  // the set's own code
        {0x60000, false, u"[\u0436\u03C9\u65E5\u20AC\U0001F600]", "[?????]"},
        {0x60000, false, u"[e\u0301]", "[e?]", "[?]"},  // the mark's low byte is a control
        {0x60000, true, u"[e\u0301]", "[e\xE2]", "[\xE2" "e]"},
        {0x60000, true, u"[\u0436]", "[?]"},
    };
    Settings.CharsetKind = 14;  // the host's set is the CodePage's
    Settings.PasteUnicode = 1;
    // Each case runs twice, typed and pasted, against the same expected bytes apart from `pasted`.
    for (const auto& c : cases) {
        for (const bool typed : {true, false}) {
            SCOPED_TRACE(std::to_string(c.set) + (c.withFile ? " file " : " ") +
                         std::string(c.sent) + (typed ? " typed" : " pasted"));
            // The mapping files are reset and pointed either at the temporary folder or at a path
            // with no file, so cases without the file cannot find it.
            emulation::ResetMappingFiles();
            emulation::MappingFiles.Folder = c.withFile ? folder + "/" : "/nonexistent/";
            Settings.CodePage.Set(c.set);
            // Bytes from the pass before are read and dropped, so the check below sees only this
            // pass.
            Sent();
            if (typed) {
                // The window queues typed text as UTF-8.
                for (const char b : console::WideToUtf8(c.text))
                    ASSERT_TRUE(emulation::Keyboard.KeyRing.Put(static_cast<uint8_t>(b)));
                // At most 20 keys are handled, so a key the keyboard never takes cannot loop
                // forever.
                for (int key = 0; key < 20 && !emulation::Keyboard.KeyRing.Empty(); ++key)
                    emulation::ProcessKeyboard();
            } else {
                Clipboard.Text = c.text;
                ui::PasteFromClipboard();
                for (int pass = 0; pass < 10 && ui::PastePending(); ++pass) {
                    emulation::ReceiveLoop.KeyboardLocked = false;
                    emulation::ProcessKeyboard();
                }
            }
            EXPECT_EQ(Sent(), typed ? c.sent : c.pasted);
        }
    }
    emulation::ResetMappingFiles();
    std::filesystem::remove_all(folder);
}

// Paste one line sends the whole first line, also one longer than a piece,
// and nothing after it.
TEST_F(ScreenCommands, PasteOfOneLineSendsTheWholeFirstLine) {
    // The first line is 300 + 307 = 607 characters, longer than one piece of a paste. All of it
    // goes out with a CR, and nothing from "second" follows.
    Settings.PasteOneLine = 1;
    const std::string first = std::string(300, 'a') + std::string(307, 'b');
    Clipboard.Text = std::u16string(first.begin(), first.end()) + u"\r\nsecond\r\n";
    ui::PasteFromClipboard();
    for (int pass = 0; pass < 10 && ui::PastePending(); ++pass) {
        emulation::ReceiveLoop.KeyboardLocked = false;
        emulation::ProcessKeyboard();
    }
    EXPECT_FALSE(ui::PastePending());
    EXPECT_EQ(Sent(), first + "\r");
}

TEST_F(ScreenCommands, TextWindowsFillAndComeBack) {
    Feed("\x1b[2;1Habcdefghijklmnopqrstuvwxyz\x1b[3;1H0123456789");
    // FILL takes left and right columns, top and bottom rows, then an optional text. A missing row
    // and a column 0 are refused, and with no text the cells become blanks. The cases run without
    // a reset, so each one sees the screen the ones before it left.
    const std::vector<CommandCase> cases = {
        {"FILL 1 10 1", false, 0,
         [this] { EXPECT_EQ(TrimmedRow(2), "abcdefghijklmnopqrstuvwxyz"); }},
        {"FILL 0 3 2 2 Q", false, 0,
         [this] { EXPECT_EQ(TrimmedRow(2), "abcdefghijklmnopqrstuvwxyz"); }},
        {"FILL 1 3 2 2 XYZ", true, 0,
         [this] { EXPECT_EQ(TrimmedRow(2), "XXXdefghijklmnopqrstuvwxyz"); }},
        {"FILL 1 2 3 3", true, 0, [this] { EXPECT_EQ(TrimmedRow(3), "  23456789"); }},
        // The fill is the text's first character, not its first UTF-8 byte.
        {"FILL 1 2 4 4 \xC3\xA9", true, 0,
         [this] { EXPECT_EQ(Cells(4, 1, 3), u"\u00E9\u00E9 "); }},
        // A double-width character takes two cells, as the host's would: itself
        // and its filler, or the halves of its pair; an odd last cell is blank.
        {"FILL 1 5 8 8 \xE6\x97\xA5\xE6\x9C\xAC", true, 0,
         [this] { EXPECT_EQ(Cells(8, 1, 5), u"\u65E5\u200B\u65E5\u200B "); }},
        {"FILL 1 4 9 9 \xF0\x9F\x98\x80", true, 0,
         [this] { EXPECT_EQ(Cells(9, 1, 4), u"\xD83D\xDE00\xD83D\xDE00"); }},
        {"BOX 5 1 2 3", false, 0, [] {}},
        // The style word reaches the frame: double lines, single by default.
        {"BOX 10 12 5 7 DOUBLE", true, 0,
         [this] {
             EXPECT_EQ(Cells(5, 10, 3), u"\u2554\u2550\u2557");
             EXPECT_EQ(Cells(6, 10, 3), u"\u2551 \u2551");
             EXPECT_EQ(Cells(7, 10, 3), u"\u255A\u2550\u255D");
         }},
        {"BOX 20 22 5 7", true, 0, [this] { EXPECT_EQ(Cells(5, 20, 3), u"\u250C\u2500\u2510"); }},
        {"WINDOW 3 0 2 3 FILL", false, 0, [] { EXPECT_EQ(console::SavedScreenRectCount(), 0u); }},
    };
    command_test::RunCases(cases, [] {});

    // Two windows close in reverse order, each giving back what it covered.
    ASSERT_EQ(commands::ExecuteFunction("WINDOW 5 9 2 4 FILL BOX"), 0u);
    EXPECT_EQ(console::SavedScreenRectCount(), 1u);
    EXPECT_EQ(Cells(3, 5, 5), u"\u2502   \u2502");
    ASSERT_EQ(commands::ExecuteFunction("WINDOW 30 33 8 9 DOUBLE"), 0u);
    EXPECT_EQ(Cells(9, 30, 4), u"\u255A\u2550\u2550\u255D");
    commands::ExecuteFunction("WINDOWCLOSE");
    // This window covers columns 1–2 of row 2, hiding two of the X's written earlier. Closing it
    // brings back "XXXd", and the next close returns row 3 from under the first window.
    ASSERT_EQ(commands::ExecuteFunction("WINDOW 1 2 2 2 FILL"), 0u);
    EXPECT_EQ(TrimmedRow(2).substr(0, 4), "  Xd");
    commands::ExecuteFunction("WINDOWCLOSE");
    EXPECT_EQ(TrimmedRow(2).substr(0, 4), "XXXd");
    commands::ExecuteFunction("WINDOWCLOSE");
    EXPECT_EQ(TrimmedRow(3), "  23456789");
    EXPECT_EQ(console::SavedScreenRectCount(), 0u);
}

// Coordinates a host puts in a command: whatever their size, nothing is drawn
// or saved beyond the screen, and no allocation grows with them.
TEST_F(ScreenCommands, HostSizedRectanglesStayOnTheScreen) {
    Feed("\x1b[2;1Habcdefghijklmnopqrstuvwxyz");
    const std::vector<CommandCase> cases = {
        {"BOX 1 2000000000 1 3", true, 0,
         [this] {
             // The top runs to the screen's edge with no right corner.
             EXPECT_EQ(Cells(1, 79, 2), u"\u2500\u2500");
             // The top line is drawn as far as the screen's right edge, with no corner there; the
             // left side starts on row 2.
             EXPECT_EQ(Cells(2, 1, 1), u"\u2502");
         }},
        {"BOX 3 5 2000000000 2000000001", false, 0, [] {}},
        {"FILL 2 2147483647 2 99999999999 Z", true, 0,
         [this] { EXPECT_EQ(TrimmedRow(2).substr(1, 2), "ZZ"); }},
        {"WINDOW 1 2000000000 1 2000000000 FILL", true, 0,
         [] { EXPECT_EQ(console::SavedScreenRectCount(), 1u); }},
        {"CLIP 1 2000000000 1 2000000000", true, 0, [] {}},
        {"FILL -5 3 2 2 Q", false, 0, [] {}},
    };
    // Before each case, every saved area is popped and the largest-allocation counter is reset.
    command_test::RunCases(cases, [] {
        while (console::SavedScreenRectCount() > 0) console::PopScreenRect();
        test_support::ResetLargestAllocation();
    });
    // The largest allocation must stay under 1 << 20 bytes, that is 1 MiB.
    EXPECT_LT(test_support::LargestAllocation(), size_t{1} << 20);
}

// WINDOW without WINDOWCLOSE, over and over: past the stack's cap the command
// fails with the system's memory message instead of taking memory without end.
TEST_F(ScreenCommands, SavedAreasStopAtTheirCap) {
    // The stack is filled to its cap with full-screen windows, so that the next WINDOW must fail.
    // It fails with a memory message, and the count stays at the cap.
    for (size_t i = 0; i < console::kMaxSavedScreenRects; ++i)
        ASSERT_EQ(commands::ExecuteFunction("WINDOW 1 80 1 24"), 0u) << i;
    Messages.clear();
    commands::ExecuteFunction("WINDOW 1 80 1 24");
    EXPECT_FALSE(Interpreter.FunctionSucceeded);
    EXPECT_EQ(console::SavedScreenRectCount(), console::kMaxSavedScreenRects);
    ASSERT_FALSE(Messages.empty());
    EXPECT_NE(Messages.front().find("NSUFFICIENT"), std::string::npos) << Messages.front();
    while (console::SavedScreenRectCount() > 0) commands::ExecuteFunction("WINDOWCLOSE");
}

}  // namespace
