// Printing in the program as it is composed: passthrough print started by
// the host's sequences and ended by them, its raw form, DC2 passthrough, the
// host's print screen and the printing commands, on the recording printer
// with the raw road writing real files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../common/installed_clock.h"
#include "../emulation/terminal_test_fixture.h"
#include "app/composition.h"
#include "commands/interpreter.h"
#include "emulation/input/keyboard.h"
#include "emulation/input/macros.h"
#include "emulation/operations/attribute_operations.h"
#include "emulation/operations/passthrough_print.h"
#include "emulation/operations/screen_operations.h"
#include "emulation/types/term_types.h"
#include "commands/command_services.h"
#include "console/key_codes.h"
#include "console/key_input.h"
#include "console/key_queue.h"
#include "console/screen_buffer.h"
#include "console/glyphs/line_graphics_bitmaps.h"
#include "console/window_paint.h"
#include "console/window_paint.h"
#include "emulation/input/mouse_actions.h"
#include "printing/engine/recording_device.h"
#include "printing/pictures/background_picture.h"
#include "printing/preview/print_preview.h"
#include "printing/print_interface.h"
#include "ui/menus/menu_services.h"
#include "transfer/transfer_files.h"
#include "ui/message_box.h"
#include "../common/file_contents.h"
#include "../console/fake_system.h"

namespace {

#define ESC "\x1b"

using commands::Settings;

using test_files::ReadFile;

class ProgramPrinting : public emulation_test::TerminalTest {
  protected:
    void BeforeType() override { app::ComposeProgram(); }
    void SetUp() override {
        Start("VT220");
        printing::ResetRecordingDevice();
        printing::ResetPrintEngine();
        ui::SetMessageBoxFunction([](std::string_view) { return int{ui::MessageBoxOk}; });
        path = (std::filesystem::temp_directory_path() /
                ("vz_print_app_" + std::to_string(::getpid())))
                   .string();
        Settings.PrintWizard = 0;
        Settings.PrintInitFile = "";
    }
    void TearDown() override {
        printing::ResetPrintEngine();
        printing::ResetRecordingDevice();
        ui::SetMessageBoxFunction(nullptr);
        emulation::ScreenOperations.Hooks = {};
        emulation::AttributeOperations.Hooks = {};
        emulation::SetTermTypeConsole(nullptr);
        emulation::ResetKeyboard();
        emulation::ResetPassthrough();
        std::filesystem::remove(path);
        TerminalTest::TearDown();
    }
    // Printing to the Windows printer in raw mode: the job's bytes land in the file.
    void RawJobToFile() {
        Settings.PrintLevel = printing::ModeRaw;
        Settings.RawPortName = path;
    }
    std::string Printed() {
        printing::ClosePrintJob(false, false);
        return ReadFile(path);
    }
    std::string path;
};

TEST_F(ProgramPrinting, PassthroughSendsTheTextBetweenItsSequencesToThePrinter) {
    const struct {
        const char* Name;
        std::string Stream;
        std::string Printed;
        std::string Row1;
    } cases[] = {
        {"printer controller", "before" ESC "[5iprinted text\r\n" ESC "[4iafter",
         "printed text\r\n", "beforeafter"},
        {"a sequence that is not the end", ESC "[5i" ESC "[4x" ESC "[4i", ESC "[4x", ""},
        {"a second ESC restarts the match", ESC "[5i" ESC "[" ESC "[4i!", ESC "[", "!"},
        {"auto print", ESC "[?5ia\x01z" ESC "[?4i", "a\x01z", ""},
        {"DC2 to DC4",
         "\x12"
         "dc2 text\x14"
         "shown",
         "dc2 text", "shown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Start("VT220");
        Settings.PrintWizard = 0;
        Settings.PrintInitFile = "";
        printing::ResetPrintEngine();
        RawJobToFile();
        Feed(c.Stream);
        EXPECT_EQ(Printed(), c.Printed);
        EXPECT_EQ(TrimmedRow(1), c.Row1);
    }
}

TEST_F(ProgramPrinting, ConnectionEndingInsidePassthroughEndsItOnce) {
    RawJobToFile();
    Feed(ESC "[5ino end follows");
    EXPECT_EQ(Printed(), "no end follows");
    EXPECT_EQ(TrimmedRow(1), "ERROR ON RECEIVE");
}

// On an RMCOS host a host command string may come inside the print: what the
// run held is printed before the command runs, not dropped.
TEST_F(ProgramPrinting, HostCommandInsidePassthroughKeepsWhatCameBefore) {
    RawJobToFile();
    Settings.HostType = 6;
    Settings.RemoteCmd11 = 1;
    Feed(ESC
         "[5iprinted before\x11"
         "FLUSHTIMER 9\x13"
         "and after" ESC "[4i");
    EXPECT_EQ(Settings.FlushTimer.GetSigned(), 9);
    EXPECT_EQ(Printed(), "printed beforeand after");
}

// With a print macro key, the bytes 1 to 6 start the macros of that key and
// the five after it and end the print; the rest is shown.
TEST_F(ProgramPrinting, PrintMacroByteStartsItsMacroAndEndsThePrint) {
    RawJobToFile();
    emulation::ResetMacros();
    Settings.PrintMacroKey.Set(315);
    ASSERT_TRUE(emulation::DefineMacro(316, "x", 0, 0));
    Feed(ESC "[5iprinted\x02shown");
    EXPECT_EQ(Printed(), "printed");
    EXPECT_EQ(TrimmedRow(1), "shown");
    emulation::ResetMacros();
}

TEST_F(ProgramPrinting, RawPassthroughCopiesBytesExactly) {
    Settings.RawPortName = path;
    const std::string bytes(
        "\x1b"
        "E\x00\x7f\xc3\xa9 raw",
        9);
    Feed(ESC "[7i" + bytes + ESC "[6ishown");
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_EQ(TrimmedRow(1), "shown");
}

TEST_F(ProgramPrinting, HostPrintScreenPrintsTheScreenRows) {
    Settings.PrintScreenAsPage = 0;
    RawJobToFile();
    Feed("first row\r\n  second" ESC "[2i");
    // The whole screen is a block: each row whole, trailing blanks included.
    std::vector<std::string> rows;
    std::istringstream in(Printed());
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[0], "first row" + std::string(71, ' ') + "\r");
    EXPECT_EQ(rows[1].substr(0, 8), "  second");
}

TEST_F(ProgramPrinting, HostPrintScreenAsPageKeepsColumns) {
    Settings.PrintScreenAsPage = 1;
    Feed("A   B\r\n    C" ESC "[2i");
    printing::ClosePrintJob(false, false);
    ASSERT_EQ(printing::Recorder.Pages.size(), 1u);
    const auto& texts = printing::Recorder.Pages[0].Texts;
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0].Text.substr(0, 5), u"A   B");
    EXPECT_EQ(texts[1].Text.substr(0, 5), u"    C");
}

// The Print Screen key prints through the program's own roads: as text on a
// byte printer, as a page image when the GDI level asks for a page.
TEST_F(ProgramPrinting, PrintScreenKeyPrintsTheScreen) {
    // Every reading of the clock is a second later, so the idle flush comes at once.
    struct SteppingClock : testclock::InstalledClock {
        uint32_t Now = 0;
        uint32_t Milliseconds() override { return Now += 1000; }
        void Sleep(uint32_t ms) override { Now += ms; }
    } clock;
    emulation::ResetMacros();
    Settings.PrintScreenKey = 1;
    Feed("key row");
    for (bool raw : {true, false}) {
        SCOPED_TRACE(raw ? "raw level, text" : "the defaults: the wizard, a page");
        printing::ResetPrintEngine();
        printing::ResetRecordingDevice();
        Settings.PrintLevel = printing::ModeGdi;
        Settings.PrintWizard = raw ? 0 : 1;
        Settings.PrintScreenAsPage = raw ? 0 : 1;
        Settings.PrinterName = "WPRN";
        if (raw) RawJobToFile();
        (void)console::KeyboardHook(console::vk::Snapshot, true, true);
        if (raw) {
            EXPECT_EQ(Printed().substr(0, 9), "key row  ");
            continue;
        }
        // The idle flush sends the page out.
        for (int i = 0; i < 20; ++i) printing::PrinterIdleCheck();
        const auto& events = printing::Recorder.Events;
        EXPECT_NE(std::find(events.begin(), events.end(), "EndDoc"), events.end());
        ASSERT_FALSE(printing::Recorder.Pages.empty());
        EXPECT_EQ(printing::Recorder.Pages[0].Texts.at(0).Text.substr(0, 7), u"key row");
    }
}

// The host's print screen on a spooler or raw printer prints the screen as
// text even where pages are asked for, in the printer's own code page.
TEST_F(ProgramPrinting, HostPrintScreenOnByteLevelsPrintsOemText) {
    Settings.PrintScreenAsPage = 1;
    Feed("caf\xe9 \xa3");
    const std::string oem = "caf\x82 \x9c";
    for (uint8_t level : {printing::ModeSpooler, printing::ModeRaw}) {
        SCOPED_TRACE(int{level});
        printing::ResetPrintEngine();
        printing::ResetRecordingDevice();
        RawJobToFile();
        Settings.PrintLevel = level;
        Feed(ESC "[2i");
        const std::string bytes = level == printing::ModeRaw ? Printed() : printing::Recorder.Spooled;
        EXPECT_EQ(bytes.substr(0, oem.size()), oem);
        EXPECT_TRUE(printing::Recorder.Pages.empty());
    }
}

// A printer that stays busy asks Retry or Cancel; Retry writes the rest.
TEST_F(ProgramPrinting, BusyRawPrinterAsksRetryOrCancel) {
    static std::vector<std::string> asked;
    asked.clear();
    auto question = ui::SetQuestionBoxFunction([](std::string_view, std::string_view, bool) {
        asked.push_back("yes/no");
        return int{ui::MessageBoxNo};
    });
    auto retry = ui::SetRetryBoxFunction([](std::string_view text, std::string_view) {
        asked.push_back("retry/cancel " + std::string(text));
        return int{ui::MessageBoxRetry};
    });
    // Every reading of the clock is a tenth of a second later, so the wait runs out at once.
    struct SteppingClock : testclock::InstalledClock {
        uint32_t Now = 0;
        uint32_t Milliseconds() override { return Now += 100; }
        void Sleep(uint32_t ms) override { Now += ms; }
    } clock;
    RawJobToFile();
    Settings.RawPrintValue.Set(0);
    printing::Recorder.RawScript = {{0, 5}, {100, 0}};
    Feed(ESC "[5ibusy line\r\n" ESC "[4i");
    EXPECT_EQ(Printed(), "busy line\r\n");
    EXPECT_EQ(asked, std::vector<std::string>{"retry/cancel Printer is busy"});
    ui::SetQuestionBoxFunction(question);
    ui::SetRetryBoxFunction(retry);
    Settings.RawPrintValue.Set(10);
}

// Ports above COM9 and LPT9 exist only in the device namespace.
TEST_F(ProgramPrinting, RawPortsAboveNineOpenInTheDeviceNamespace) {
    const struct {
        const char* Port;
        const char* Opened;
    } cases[] = {
        {"COM10", "\\\\.\\COM10"},
        {"lpt12:", "\\\\.\\lpt12"},
        {"COM1", "COM1"},
        {"COMMENTS.TXT", "COMMENTS.TXT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Port);
        printing::ResetPrintEngine();
        printing::ResetRecordingDevice();
        printing::Recorder.FailRawOpen = true;
        Settings.RawPortName = c.Port;
        Feed(ESC "[7iraw" ESC "[6i");
        EXPECT_NE(std::find(printing::Recorder.Events.begin(), printing::Recorder.Events.end(),
                            std::string("RawOpen ") + c.Opened),
                  printing::Recorder.Events.end());
    }
}

// Without a raw set-up the raw road takes the printer's port only when it is a device; any other
// port is the spooler's. Nothing the host prints becomes a file named after the port in the current
// folder, by its raw print or by a print job at the raw level.
TEST_F(ProgramPrinting, WithoutARawSetUpTheRawRoadIsADeviceOrTheSpooler) {
    const std::filesystem::path here =
        std::filesystem::temp_directory_path() / ("vz_raw_here_" + std::to_string(::getpid()));
    std::filesystem::create_directory(here);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(here);
    const uint8_t level = Settings.PrintLevel;
    const struct {
        const char* Port;
        const char* Opened;  // the device opened; none when spooled
    } cases[] = {
        {"USB001", nullptr},
        {"IP_10.0.0.5", nullptr},
        {"PORTPROMPT:", nullptr},
        {"LPT1:", "RawOpen LPT1"},
        {"\\\\.\\COM12", "RawOpen \\\\.\\COM12"},
    };
    for (const auto& c : cases) {
        for (const bool job : {false, true}) {
            SCOPED_TRACE(std::string(c.Port) + (job ? " by a print job" : " by the raw print"));
            printing::ResetPrintEngine();
            printing::ResetRecordingDevice();
            printing::Recorder.Port = c.Port;
            // A device is not made a file here either.
            printing::Recorder.FailRawOpen = c.Opened != nullptr;
            Settings.RawPortName = "";
            Settings.PrintLevel = printing::ModeRaw;
            if (job) {
                Feed(ESC "[5ihost bytes" ESC "[4i");
                printing::ClosePrintJob(false, false);
            } else {
                Feed(ESC "[7ihost bytes" ESC "[6i");
            }
            const auto& events = printing::Recorder.Events;
            if (c.Opened != nullptr) {
                EXPECT_NE(std::find(events.begin(), events.end(), c.Opened), events.end());
            } else {
                EXPECT_EQ(printing::Recorder.Spooled, "host bytes");
                EXPECT_EQ(std::count(events.begin(), events.end(), "SpoolClose"), 1);
            }
            EXPECT_EQ(std::filesystem::directory_iterator(here), std::filesystem::directory_iterator());
        }
    }
    Settings.PrintLevel = level;
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(here);
}

// In the page image line graphics are stretched from their cell bitmaps, and
// what the print font lacks goes to the glyph drawer, each in its own column.
TEST_F(ProgramPrinting, PrintedScreenPageDrawsLineGraphicsAndMissingCharacters) {
    console::CreateCellBitmaps();
    Settings.PrintScreenAsPage = 1;
    // DEC graphics: three frame pieces, a diamond and a shade (no cell bitmaps), then text.
    Feed(ESC "(0lqk`a" ESC "(BAB");
    Feed(ESC "[2i");
    printing::ClosePrintJob(false, false);
    console::FreeGlyphBitmaps();
    ASSERT_FALSE(printing::Recorder.Pages.empty());
    const auto& page = printing::Recorder.Pages[0];
    // Each cell starts where the one before it ends.
    std::vector<printing::PixelRect> cells = page.PictureRects;
    ASSERT_EQ(cells.size(), 3u);
    ASSERT_EQ(page.Glyphs.size(), 2u);
    EXPECT_EQ(page.Glyphs[0].Chars, u"\u2666");
    EXPECT_EQ(page.Glyphs[1].Chars, u"\u2591");
    for (const auto& g : page.Glyphs) cells.push_back(g.Cell);
    EXPECT_GT(cells[0].Width, 0);
    for (size_t i = 1; i < cells.size(); ++i) EXPECT_EQ(cells[i].X, cells[i - 1].X + cells[i - 1].Width);
    bool textAfterThem = false;
    for (const auto& t : page.Texts) {
        EXPECT_EQ(t.Text.find(u'\xBF'), std::u16string::npos);
        if (t.Text.starts_with(u"AB")) textAfterThem = t.X == cells[4].X + cells[4].Width;
    }
    EXPECT_TRUE(textAfterThem);
}

// The page image has no reverse video: a reverse cell is overstruck by "_" in its own column.
TEST_F(ProgramPrinting, PrintedScreenPageUnderlinesReverseCells) {
    Settings.PrintScreenAsPage = 1;
    Feed("a" ESC "[7mRV" ESC "[0mz" ESC "[2i");
    printing::ClosePrintJob(false, false);
    ASSERT_FALSE(printing::Recorder.Pages.empty());
    // Where each character went: a column is 30 dots (80 columns at 10 an inch, 300 dpi).
    std::vector<std::pair<int32_t, char16_t>> cells;
    for (const auto& t : printing::Recorder.Pages[0].Texts) {
        if (t.Y != printing::Recorder.Pages[0].Texts[0].Y) break;
        for (size_t k = 0; k < t.Text.size() && t.Text[k] != u' '; ++k)
            cells.emplace_back(t.X + static_cast<int32_t>(k) * 30, t.Text[k]);
    }
    ASSERT_EQ(cells.size(), 6u);
    std::sort(cells.begin(), cells.end());
    const int32_t column = cells[1].first - cells[0].first;
    EXPECT_GT(column, 0);
    // "a", then "R" and "_" in the second column, "V" and "_" in the third, "z" in the fourth.
    EXPECT_EQ(cells[0].second, u'a');
    EXPECT_EQ(cells[1].first, cells[2].first);
    EXPECT_EQ(cells[3].first, cells[4].first);
    EXPECT_EQ(std::u16string({cells[1].second, cells[2].second, cells[3].second, cells[4].second}),
              u"R_V_");
    EXPECT_EQ(cells[5].second, u'z');
    EXPECT_EQ(cells[5].first, cells[3].first + column);
}

// Without the wizard the page image keeps the job's font (10 an inch: 30 dots a column at 300
// dpi, on a line 2400 dots wide); a screen too wide for the line in it is narrowed to fit, so
// every column lands on the sheet, and the job's pitch comes back after the screen.
TEST_F(ProgramPrinting, PrintedScreenPageWithoutTheWizardKeepsEveryColumnOnTheSheet) {
    struct Case {
        bool wide;
        int32_t columns, cell;
    };
    for (const Case c : {Case{false, 80, 30}, Case{true, 132, 2400 / 132}}) {
        SCOPED_TRACE(c.columns);
        printing::ResetPrintEngine();
        printing::ResetRecordingDevice();
        Settings.PrintScreenAsPage = 1;
        Feed(c.wide ? ESC "[?3h" : ESC "[?3l");
        // Rows 1 and 2 full: each column's digit, then the row's letter at the far end.
        std::string row;
        for (int32_t k = 1; k < c.columns; ++k) row += static_cast<char>('0' + k % 10);
        Feed(ESC "[1;1H" + row + "A" ESC "[2;1H" + row + "B" ESC "[2i");
        // The job's own text after the screen prints at its own pitch again.
        ASSERT_TRUE(printing::PrintString("xy\r\n", printing::kTextUtf8, 0, true));
        printing::ClosePrintJob(false, false);
        ASSERT_EQ(printing::Recorder.Pages.size(), 1u);
        const auto& texts = printing::Recorder.Pages[0].Texts;
        for (const char16_t last : {u'A', u'B'}) {
            const int32_t y = texts.at(last == u'A' ? 0 : 1).Y;
            std::u16string line;
            int32_t x = 0, right = 0;
            for (const auto& t : texts) {
                if (t.Y != y) continue;
                if (line.empty()) x = t.X;
                line += t.Text;
                right = t.X + t.Width;
            }
            ASSERT_EQ(line.size(), static_cast<size_t>(c.columns));
            EXPECT_EQ(line, std::u16string(row.begin(), row.end()) + last);
            EXPECT_EQ(right - x, c.columns * c.cell);
            EXPECT_LE(right, 2400);
        }
        const auto after = std::find_if(texts.begin(), texts.end(),
                                        [](const auto& t) { return t.Text == u"xy"; });
        ASSERT_NE(after, texts.end());
        EXPECT_EQ(after->Width, 60);
    }
    Feed(ESC "[?3l");
}

// The wizard sets the page up for the screen: 10 characters an inch when the columns fit the line,
// else the widest cell that keeps them all on it, however narrow (a stream of rows counts the
// screen's whole width). A screen below another on the page keeps the page's pitch while it fits,
// else it is narrowed as well. The sheet's printable width is 2400 dots.
TEST_F(ProgramPrinting, PrintedScreenPageWithTheWizardKeepsEveryColumnOnTheSheet) {
    struct Case {
        int32_t columns;
        bool stream;  // rows 1 (whole) and 2 (columns 1 to 10) selected as a stream
        bool below;   // printed below an 80-column screen on the same page
    };
    const auto fill = [&](int32_t columns) {
        EXPECT_EQ(commands::ExecuteFunction("SCREENMODE " + std::to_string(columns) + "X24"), 0u);
        EXPECT_EQ(Settings.ScreenColumns, columns);
        // Rows 1 and 2 full: each column's digit, then the row's letter at the far end.
        std::string row;
        for (int32_t k = 1; k < columns; ++k) row += static_cast<char>('0' + k % 10);
        Feed(ESC "[1;1H" + row + "A" ESC "[2;1H" + row + "B");
        return std::u16string(row.begin(), row.end()) + u'A';
    };
    for (const Case c : {Case{80, false, false}, Case{132, false, false}, Case{200, false, false},
                         Case{255, false, false}, Case{132, true, false}, Case{200, false, true}}) {
        SCOPED_TRACE(std::to_string(c.columns) + (c.stream ? " stream" : "") + (c.below ? " below" : ""));
        printing::ResetPrintEngine();
        printing::ResetRecordingDevice();
        Settings.PrintWizard = 1;
        Settings.PrintScreenAsPage = 1;
        if (c.below) {
            fill(80);
            Feed(ESC "[2i");
        }
        const std::u16string first = fill(c.columns);
        Settings.BlockType = c.stream ? 1 : 0;
        if (c.stream) emulation::MouseSelection = {1, 1, 10, 2, true, false};
        Feed(ESC "[2i");
        emulation::ResetMouseSelection();
        printing::ClosePrintJob(false, false);
        ASSERT_EQ(printing::Recorder.Pages.size(), 1u);
        // The last line on the page that reads as the screen's first row.
        std::map<int32_t, std::tuple<std::u16string, int32_t, int32_t>> lines;
        for (const auto& t : printing::Recorder.Pages[0].Texts) {
            auto& [text, x, right] = lines[t.Y];
            if (text.empty()) x = t.X;
            text += t.Text;
            right = t.X + t.Width;
        }
        const auto found = std::find_if(lines.rbegin(), lines.rend(),
                                        [&](const auto& l) { return std::get<0>(l.second) == first; });
        ASSERT_NE(found, lines.rend());
        const auto [text, x, right] = found->second;
        const int32_t cell = c.columns == 80 ? 30 : (2400 - x) / c.columns;
        EXPECT_EQ(right - x, c.columns * cell);
        EXPECT_LE(right, 2400);
    }
    Settings.BlockType = 0;
    EXPECT_EQ(commands::ExecuteFunction("SCREENMODE 80X24"), 0u);
}

// A right-to-left job lays each line out from the right margin towards the
// left one, wrapping where it reaches the left margin.
TEST_F(ProgramPrinting, RightToLeftLinesRunFromTheRightMargin) {
    Settings.PrintLevel = printing::ModeGdi;
    Settings.PrintOption6861 = 1;
    Feed(ESC "[5ishort\r\n" + std::string(200, 'x') + "\r\n" ESC "[4i");
    const printing::PrintJobState job = printing::PrintJob;
    printing::ClosePrintJob(false, false);
    Settings.PrintOption6861 = 0;
    ASSERT_FALSE(printing::Recorder.Pages.empty());
    const auto& texts = printing::Recorder.Pages[0].Texts;
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0].Text, u"short");
    int32_t wrapped = 0;
    for (const auto& t : texts) {
        SCOPED_TRACE(std::string(t.Text.begin(), t.Text.end()));
        EXPECT_GE(t.X, job.LeftMargin);
        EXPECT_LT(t.X, job.RightMargin);
        if (t.Text[0] == u'x') ++wrapped;
    }
    EXPECT_GE(wrapped, 2);
    // The long line's first piece fills the line from the right margin to the left one.
    EXPECT_LT(texts[1].X - job.LeftMargin, (job.RightMargin - job.LeftMargin) / 20);
}

TEST_F(ProgramPrinting, PrintingCommands) {
    const struct {
        std::string Line;
        bool Succeeds;
        std::function<bool()> Check;
    } cases[] = {
        {"PRINTLOW MAYBE", true, [] { return Settings.PrintLevel == 0; }},
        {"PRINTLOW SPO", true, [] { return Settings.PrintLevel == 2; }},
        {"PRINTLEVEL MAYBE", false, [] { return Settings.PrintWizard == 0; }},
        {"PRINTLEVEL WIZARD", true, [] { return Settings.PrintWizard == 1; }},
        {"PRINTLEVEL RAW", true,
         [] { return Settings.PrintLevel == 3 && Settings.PrintWizard == 0; }},
        {"PRINTTOFILE", true,
         [] { return Settings.PrintToFile == 1 && Settings.PrintFileName.Empty(); }},
        {"PRINTTOFILE O", true, [] { return Settings.PrintToFile == 0; }},
        {"PRINTTOFILE JOB.PRN", true, [] { return Settings.PrintFileName.Str() == "JOB.PRN"; }},
        {"SPOOLER Laser One   ", true, [] { return Settings.SpoolerPrinter.Str() == "LASER ONE"; }},
        {"CHOOSEPRINTER default", true, [] { return Settings.PrinterIsDefault == 1; }},
        {"CHOOSEPRINTER PDF Queue", true,
         [] {
             return Settings.PrinterIsDefault == 0 &&
                    Settings.PrinterDevice.Str() == "WINSPOOL,PDF QUEUE";
         }},
        // A printer's name beyond ASCII is kept whole; one the field cannot hold whole is
        // refused and the printer kept before stays: cut, it would be another printer's.
        {"SPOOLER \xCE\xA9 Druck \xE6\x89\x93", true,
         [] { return Settings.SpoolerPrinter.Str() == "\xCE\xA9 DRUCK \xE6\x89\x93"; }},
        {"CHOOSEPRINTER \xCE\xA9 Druck \xF0\x9F\x98\x80", true,
         [] { return Settings.PrinterDevice.Str() == "WINSPOOL,\xCE\xA9 DRUCK \xF0\x9F\x98\x80"; }},
        {"SPOOLER LONG" + std::string(252, 'P'), false,
         [] { return Settings.SpoolerPrinter.Str() == "\xCE\xA9 DRUCK \xE6\x89\x93"; }},
        {"CHOOSEPRINTER LONG" + std::string(87, 'P'), false,
         [] { return Settings.PrinterDevice.Str() == "WINSPOOL,\xCE\xA9 DRUCK \xF0\x9F\x98\x80"; }},
        {"FLUSHTIMER 7", true, [] { return Settings.FlushTimer.GetSigned() == 7; }},
        {"FLUSHTIMER soon", false, [] { return true; }},
        {"PRINTFONT 10X6", true, [] { return Settings.PrintFontWidth.ToDouble() == 6; }},
        {"PRINTFONT-ALT Arial,Lucida", true,
         [] { return Settings.PrintFontFallbackList.Str() == "Arial|Lucida"; }},
        {"PREVIEW ON", true, [] { return Settings.PrintPreview == 1; }},
        {"PRINTINIT INIT.TXT", true, [] { return Settings.PrintInitFile.Str() == "INIT.TXT"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        (void)commands::ExecuteFunction(c.Line);
        EXPECT_EQ(commands::Interpreter.FunctionSucceeded, c.Succeeds);
        EXPECT_TRUE(c.Check());
    }
}

TEST_F(ProgramPrinting, PrintCommandsReachThePrinter) {
    RawJobToFile();
    Feed("screen text");
    (void)commands::ExecuteFunction("PRINT 1 6 1 1");
    (void)commands::ExecuteFunction("PRINTLINE hello");
    (void)commands::ExecuteFunction("PRINTLINE by ${OZM_PROGRAM}");
    { std::ofstream(path + ".txt", std::ios::binary) << "file\r\n"; }
    (void)commands::ExecuteFunction("PRINTFILE /I " + path + ".txt");
    EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);
    (void)commands::ExecuteFunction("EJECT");
    EXPECT_EQ(ReadFile(path), "screen\r\nhello\r\nby VOVUZIVA\r\nfile\r\n\f");
    std::filesystem::remove(path + ".txt");
}

// PRINTLINE's text around a DLE escape keeps its characters whole; the escaped byte goes as it is.
TEST_F(ProgramPrinting, PrintLineEscapesKeepCharactersWhole) {
    RawJobToFile();
    (void)commands::ExecuteFunction("PRINTLINE \xC3\xA9\x10" "1B\xC3\xA9");
    (void)commands::ExecuteFunction("EJECT");
    EXPECT_EQ(ReadFile(path), "\x82\x1B\x82\r\n\f");
}

std::u16string PrinterSetupRow;

// PRINTER-SETUP alone takes a typed character beyond ASCII (its UTF-8 bytes, one key each) whole:
// the prompt shows it and the printer gets it in its own set; one it lacks goes as one "?", as
// PRINTLINE's does. A control still goes as its byte and shows in hex.
TEST_F(ProgramPrinting, PrinterSetupTypesCharactersInThePrintersSet) {
    RawJobToFile();
    console::ResetKeyQueue();
    console::InstallWindowKeySource();
    void (*const savedWait)() = console::keyInputHooks.WaitForMessage;
    for (const char c : std::string("a\xC3\xA9\x02\xE2\x82\xAC"))
        console::PutKeyEntry(static_cast<uint8_t>(c));
    // Once the typed keys are taken, the row is read and F1 ends the prompt.
    PrinterSetupRow.clear();
    console::keyInputHooks.WaitForMessage = [] {
        if (PrinterSetupRow.empty())
            PrinterSetupRow = console::ReadWindowTextW(console::ConsoleLayer.StatusRow, 1,
                                                       console::Columns(), false);
        console::PutKeyEntry(0x3B00);
    };
    (void)commands::ExecuteFunction("PRINTER-SETUP");
    console::keyInputHooks.WaitForMessage = savedWait;
    console::ResetKeyQueue();
    (void)commands::ExecuteFunction("PRINTLINE \xE2\x82\xAC");
    (void)commands::ExecuteFunction("EJECT");
    const std::string printed = ReadFile(path);
    EXPECT_EQ(printed.substr(0, 4), "a\x82\x02?") << printed;
    EXPECT_EQ(printed.substr(4), "?\r\n\f");
    EXPECT_NE(PrinterSetupRow.find(u"a\u00E902\u20AC"), std::u16string::npos)
        << std::string(PrinterSetupRow.begin(), PrinterSetupRow.end());
}

// A character outside the BMP that the printer's set lacks is one "?", as one inside it is: its
// two UTF-16 units are not two characters.
TEST_F(ProgramPrinting, ACharacterOutsideTheBmpPrintsAsOneQuestionMark) {
    RawJobToFile();
    (void)commands::ExecuteFunction("PRINTLINE a\xF0\x9F\x98\x80" "b");
    (void)commands::ExecuteFunction("PRINTER-SETUP |\xF0\x9F\x98\x80\xE6\x97\xA5|");
    EXPECT_EQ(Printed(), "a?b\r\n|??|");
}

// PRINTFILE finds the file named, whether its letters beyond ASCII were typed or came from a
// variable in the system's code page.
TEST_F(ProgramPrinting, PrintFileFindsANameBeyondAscii) {
    testing_support::Latin1System<> system;
    const std::filesystem::path folder = std::filesystem::u8path(path + " José");
    std::filesystem::create_directory(folder);
    std::ofstream(folder / std::filesystem::u8path("café.txt"), std::ios::binary) << "café\r\n";
    system.environment["VZ_DIR"] = path + " Jos\xE9";
    RawJobToFile();
    (void)commands::ExecuteFunction("PRINTFILE /I ${VZ_DIR}/café.txt");
    EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);
    EXPECT_EQ(Printed(), "café\r\n");
    std::filesystem::remove_all(folder);
}

// PRINTFILE reads the file named, whole: a host's name in its code page finds its file, and a
// name longer than a file name may be is refused, never cut to the name of another file.
TEST_F(ProgramPrinting, PrintFileTakesTheNameWhole) {
    testing_support::Latin1System<> system;
    const std::string folder = path + "-files";
    std::filesystem::create_directory(folder);
    std::ofstream(std::filesystem::u8path(folder + "/café.txt"), std::ios::binary) << "accented\r\n";
    const std::string cut(255 - folder.size() - 1, 'L');
    std::ofstream(folder + "/" + cut, std::ios::binary) << "another file\r\n";
    const struct {
        std::string Line;
        bool Succeeds;
        std::string Printed;
    } cases[] = {
        {"PRINTFILE /I " + folder + "/caf\xE9.txt", true, "accented\r\n"},
        {"PRINTFILE /I " + folder + "/caf\xC3\xA9.txt", true, "accented\r\n"},
        {"PRINTFILE /I " + folder + "/" + cut + "LONGER.TXT", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line.substr(0, 60));
        printing::ResetPrintEngine();
        RawJobToFile();
        (void)commands::ExecuteFunction(c.Line);
        EXPECT_EQ(commands::Interpreter.FunctionSucceeded, c.Succeeds);
        EXPECT_EQ(Printed(), c.Printed);
        std::filesystem::remove(path);
    }
    std::filesystem::remove_all(folder);
}

// The terminal Kermit's "LPT:" writes to the file the printer name names:
// "WPRN" is the Windows printer, not a disk file.
TEST_F(ProgramPrinting, ReceivedFileForTheWindowsPrinterGoesToTheEngine) {
    RawJobToFile();
    const std::string disk = path + ".disk";
    for (const std::string& name : {std::string("WPRN"), disk}) {
        std::unique_ptr<transfer::TransferFile> file;
        ASSERT_EQ(transfer::TransferFiles().Create(name, file), transfer::kIoOk);
        size_t written = 0;
        const std::string bytes = "kermit " + name.substr(0, 4) + "\n";
        EXPECT_EQ(
            file->Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), written),
            transfer::kIoOk);
        EXPECT_EQ(written, bytes.size());
        EXPECT_EQ(file->Close(), transfer::kIoOk);
    }
    EXPECT_EQ(Printed(), "kermit WPRN\n");
    EXPECT_FALSE(std::filesystem::exists("WPRN"));
    EXPECT_EQ(ReadFile(disk), "kermit " + disk.substr(0, 4) + "\n");
    std::filesystem::remove(disk);
}

TEST_F(ProgramPrinting, PrinterCommandOpensTheDeviceOrSaysItCannot) {
    static std::vector<std::string> boxes;
    boxes.clear();
    ui::SetMessageBoxFunction([](std::string_view text) {
        boxes.emplace_back(text);
        return int{ui::MessageBoxOk};
    });
    const std::string folder = std::filesystem::temp_directory_path().string();
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    (void)commands::ExecuteFunction("PRINTER vzprn.out");
    EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);
    (void)commands::ExecuteFunction("PRINTLINE to the device");
    (void)commands::ExecuteFunction("PRINTER NO/SUCH");
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);
    EXPECT_EQ(Settings.PrinterName.Str(), "NO/SUCH");
    EXPECT_EQ(boxes, (std::vector<std::string>{"CAN'T OPEN PRINTER NAMED: NO/SUCH"}));
    EXPECT_EQ(ReadFile(folder + "/VZPRN.OUT"), "to the device\r\n");
    std::filesystem::remove(folder + "/VZPRN.OUT");
}

// The print file's and the print initialisation file's names: kept to the download folder where
// the lock says, a host's bytes in the system's code page read as that page spells them, and a
// name the setting cannot hold whole refused, never cut to another file's name.
TEST_F(ProgramPrinting, PrinterNamesFollowTheDownloadLock) {
    testing_support::Latin1System<> system;
    Settings.DownloadLock = 2;
    Settings.DownloadDir = "/tmp/dl/";
    const std::string longName(250, 'L');
    const struct {
        std::string Line;
        bool Succeeds;
        std::string PrintFile, InitFile;
    } cases[] = {
        {"PRINTTOFILE /etc/passwd", false, "OLD.PRN", "OLD.TXT"},
        {"PRINTTOFILE /tmp/dl/../x", false, "OLD.PRN", "OLD.TXT"},
        {"PRINTTOFILE JOB.PRN", true, "/tmp/dl/JOB.PRN", "OLD.TXT"},
        {"PRINTTOFILE /tmp/dl/OK.PRN", true, "/TMP/DL/OK.PRN", "OLD.TXT"},
        {"PRINTTOFILE LPT1:", true, "LPT1:", "OLD.TXT"},
        {"PRINTTOFILE CAF\xE9.PRN", true, "/tmp/dl/CAF\xE9.PRN", "OLD.TXT"},
        {"PRINTTOFILE caf\xC3\xA9.prn", true, "/tmp/dl/CAF\xE9.PRN", "OLD.TXT"},
        // 250 letters fit the setting alone, not behind the download folder.
        {"PRINTTOFILE " + longName, false, "OLD.PRN", "OLD.TXT"},
        {"PRINTTOFILE " + longName + ".PRN", false, "OLD.PRN", "OLD.TXT"},
        {"PRINTINIT INIT\xE9.TXT", true, "OLD.PRN", "INIT\xE9.TXT"},
        {"PRINTINIT " + longName, true, "OLD.PRN", longName},
        {"PRINTINIT " + longName + longName, false, "OLD.PRN", "OLD.TXT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        commands::AssignZeroFilled(Settings.PrintFileName, "OLD.PRN");
        commands::AssignZeroFilled(Settings.PrintInitFile, "OLD.TXT");
        (void)commands::ExecuteFunction(c.Line);
        EXPECT_EQ(commands::Interpreter.FunctionSucceeded, c.Succeeds);
        EXPECT_EQ(Settings.PrintFileName.Str(), c.PrintFile);
        EXPECT_EQ(Settings.PrintInitFile.Str(), c.InitFile);
    }
}

}  // namespace

namespace {

// What the window's "PREVIEW" dialog saw and did, in the program's composition.
struct PreviewVisit {
    int Answer = 1;
    std::string Name;
    printing::RecordedPage Window;  // the page window's drawing
    size_t PageEndsBefore = 0, PageEndsDuring = 0;
    std::string LeftEdit;  // typed into "Left" when not empty
    std::vector<std::pair<int32_t, std::string>> Edits;  // typed into these fields, in turn
};
PreviewVisit visit;

size_t PageEnds() {
    const auto& e = printing::Recorder.Events;
    return static_cast<size_t>(std::count(e.begin(), e.end(), "EndPage"));
}

// The dialog paints its page window once (into a page of its own, the
// printer's recording kept aside) and may edit the left margin.
int FakePreviewDialog(std::string_view name) {
    visit.Name = name;
    printing::PreviewFrame frame;
    if (printing::PreviewFrameFor(172, 222, frame)) {
        const printing::RecordingDevice printer = printing::Recorder;
        // The printer's page starts only with its first mark: the window is a page of its own.
        printing::Recorder.Pages.assign(1, {});
        printing::Recorder.PageOpen = true;
        printing::PaintPreviewPage(frame);
        visit.Window = printing::Recorder.Pages.back();
        visit.PageEndsDuring = PageEnds() - visit.PageEndsBefore;
        printing::Recorder = printer;
    }
    if (!visit.LeftEdit.empty()) printing::ApplyPreviewEdit(printing::PreviewLeft, visit.LeftEdit);
    for (const auto& [field, text] : visit.Edits) printing::ApplyPreviewEdit(field, text);
    return visit.Answer;
}

bool HasText(const printing::RecordedPage& page, std::u16string_view text) {
    return std::any_of(page.Texts.begin(), page.Texts.end(),
                       [&](const printing::DrawnText& t) { return t.Text.find(text) != std::u16string::npos; });
}

size_t RectsOf(const printing::RecordedPage& page, uint32_t colour) {
    return static_cast<size_t>(std::count_if(page.Rects.begin(), page.Rects.end(),
                                             [&](const auto& r) { return r.Fill == colour; }));
}

class ProgramPreview : public ProgramPrinting {
  protected:
    void SetUp() override {
        ProgramPrinting::SetUp();
        visit = {};
        ui::MenuServices.RunDialog = FakePreviewDialog;
        Settings.PrintWizard = 1;
        Settings.PrintPreview = 1;
        Settings.PrintLevel = printing::ModeGdi;
    }
    // A wizard job of numbered lines, closed: the preview runs at its close.
    void PrintLines(int count) {
        std::string text;
        for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
        ASSERT_TRUE(commands::CommandServices.WriteOutputLine(true, text, printing::kTextAnsi));
        visit.PageEndsBefore = PageEnds();
        printing::ClosePrintJob(false, false);
    }
};

TEST_F(ProgramPreview, TheDialogShowsTheFirstPageAndItsAnswerDecidesTheJob) {
    const struct {
        int Answer;
        const char* LeftEdit;
        bool Printed;
        int32_t FirstX;  // where "line 1" starts on the printed page
    } cases[] = {
        {1, "1.000", true, 300 - 75},  // an inch from the paper's edge, in printable dots
        {0, "", false, 0},
        {-1, "", true, -1},  // no dialog to show: the job prints as analysed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Answer);
        printing::ResetRecordingDevice();
        visit = {};
        visit.Answer = c.Answer;
        visit.LeftEdit = c.LeftEdit;
        PrintLines(80);
        EXPECT_EQ(visit.Name, "PREVIEW");
        // The window shows the first page only, on white paper with grey
        // unprintable strips and the text area in red; no page was ended meanwhile.
        EXPECT_TRUE(HasText(visit.Window, u"line 1"));
        EXPECT_FALSE(HasText(visit.Window, u"line 80"));
        EXPECT_EQ(visit.PageEndsDuring, 0u);
        EXPECT_EQ(RectsOf(visit.Window, 0xFFFFFF), 1u);
        EXPECT_EQ(RectsOf(visit.Window, 0xE0E0E0), 4u);
        EXPECT_GE(RectsOf(visit.Window, 0x0000FF), 4u);
        // Scaled: the window's text is smaller than the printer's.
        ASSERT_FALSE(visit.Window.Texts.empty());
        EXPECT_LT(visit.Window.Texts[0].FontHeight, 20);
        const auto& events = printing::Recorder.Events;
        const bool ended = std::find(events.begin(), events.end(), "EndDoc") != events.end();
        EXPECT_EQ(ended, c.Printed);
        if (!c.Printed) {
            EXPECT_NE(std::find(events.begin(), events.end(), "AbortDoc"), events.end());
            continue;
        }
        ASSERT_GE(printing::Recorder.Pages.size(), 2u);
        const auto& first = printing::Recorder.Pages[0];
        EXPECT_TRUE(HasText(first, u"line 1"));
        EXPECT_TRUE(HasText(printing::Recorder.Pages.back(), u"line 80"));
        ASSERT_FALSE(first.Texts.empty());
        if (c.FirstX >= 0) {
            EXPECT_EQ(first.Texts[0].X, c.FirstX);
        }
        // The preview's drawing never reached the printer.
        EXPECT_EQ(RectsOf(first, 0xE0E0E0), 0u);
    }
}

// Whatever layout is typed into the preview, every sheet of the job carries text on the paper:
// no edge typed past another leaves the lines no room, a character a sheet off the paper's edge.
TEST_F(ProgramPreview, NoTypedLayoutPrintsSheetsWithoutText) {
    using namespace printing;
    const struct {
        const char* Name;
        std::vector<std::pair<int32_t, std::string>> Edits;
    } cases[] = {
        {"every edit far out",
         {{PreviewLeft, "1e300"}, {PreviewTop, "-1"}, {PreviewRight, "2147483648"},
          {PreviewBottom, "18446744073709551616"}, {PreviewLinesPerInch, "1e-300"},
          {PreviewCharsPerInch, "1e300"}, {PreviewGutter, "9223372036854775808"},
          {PreviewColumnOffset, "0.001"}, {PreviewColumnGutter, "5"}, {PreviewLinesPerPage, "2147483647"}}},
        {"the left edge past the right", {{PreviewLeft, "1e300"}}},
        {"the left edge past the right, a line a sheet", {{PreviewLeft, "1e300"}, {PreviewLinesPerInch, "1e-300"}}},
        {"the right edge at the left", {{PreviewRight, "0"}}},
        {"the top past the bottom", {{PreviewTop, "1e300"}}},
        {"the bottom above the top", {{PreviewTop, "2"}, {PreviewBottom, "1"}}},
        {"a gutter wider than the page", {{PreviewGutter, "1e300"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetRecordingDevice();
        visit = {};
        visit.Edits = c.Edits;
        PrintLines(10);
        const auto& pages = Recorder.Pages;
        ASSERT_GE(pages.size(), 1u);
        EXPECT_LE(pages.size(), 10u) << "more sheets than lines";
        const int32_t width = Recorder.Caps.HorzRes, height = Recorder.Caps.VertRes;
        std::u16string printed;
        for (size_t p = 0; p < pages.size(); ++p) {
            bool onPaper = false;
            for (const auto& t : pages[p].Texts) {
                printed += t.Text;
                onPaper |= t.Text.find_first_not_of(u' ') != std::u16string::npos && t.X >= 0 &&
                           t.X + t.Width <= width && t.Y >= 0 && t.Y < height;
            }
            EXPECT_TRUE(onPaper) << "sheet " << p + 1 << " of " << pages.size() << " has no text on the paper";
        }
        EXPECT_NE(printed.find(u"line 10"), std::u16string::npos);
    }
}

TEST_F(ProgramPreview, ThePrintedScreenFollowsTheSelectionWithThePictureUnderItsCells) {
    Settings.PrintPreview = 0;
    // An 8 x 4 picture fitted to the text area keeps its shape: 640 x 320
    // pixels over rows 1 to 20 of 8 x 16 cells.
    printing::DibHeader header;
    header.Width = 8, header.Height = 4, header.BitCount = 24;
    printing::BackgroundPicture.PictureDib = printing::MakePackedDib(header, nullptr, 0, 4 * 24);
    console::WindowPaint.CellWidth = 8, console::WindowPaint.CellHeight = 16;
    Settings.BmpMode = 1;
    const int16_t cellRect[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        Settings.BmpCellRect[i].Set(static_cast<uint16_t>(cellRect[i]));
        Settings.BmpViewRect[i].Set(0);
    }
    Feed("row one\r\nrow two\r\nrow three\r\nrow four");
    Settings.BlockType = 0;
    emulation::MouseSelection = {1, 2, 80, 3, true, false};
    for (uint8_t asPage : {0, 1}) {
        SCOPED_TRACE(int{asPage});
        printing::ResetRecordingDevice();
        Settings.PrintScreenAsPage = asPage;
        Feed(ESC "[2i");
        const printing::PrintJobState job = printing::PrintJob;
        printing::ClosePrintJob(false, false);
        ASSERT_FALSE(printing::Recorder.Pages.empty());
        printing::RecordedPage all;
        for (const auto& p : printing::Recorder.Pages)
            all.Texts.insert(all.Texts.end(), p.Texts.begin(), p.Texts.end());
        EXPECT_TRUE(HasText(all, u"row two"));
        EXPECT_TRUE(HasText(all, u"row three"));
        EXPECT_FALSE(HasText(all, u"row one"));
        EXPECT_FALSE(HasText(all, u"row four"));
        const auto& page = printing::Recorder.Pages[0];
        // The picture covers the two printed rows' 80 columns, from the text area's corner.
        ASSERT_EQ(page.PictureRects.size(), 1u);
        const printing::PixelRect r = page.PictureRects[0];
        EXPECT_EQ(r.X, job.LeftMargin);
        EXPECT_EQ(r.Y, job.TopMargin);
        EXPECT_NEAR(r.Height, 2 * job.LineHeight, 1);
        EXPECT_NEAR(r.Width, 80 * job.CharWidth * job.DpiX / 72, 2);
        // As a page image the printed cells keep the screen's 8 x 16 shape over the picture.
        if (asPage) EXPECT_NEAR(job.LineHeight, 2 * job.CharWidth * job.DpiX / 72, 1);
    }
    emulation::ResetMouseSelection();
    printing::ResetBackgroundPicture();
}

}  // namespace
