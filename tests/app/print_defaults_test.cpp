// Printing in the program as it is composed, as a new user meets it: a host's transparent print
// on default settings (its characters, the paper, the face), the names a host may give the
// printer and the raw port under the download lock, a printer that is a disk file across
// flushes, the print initialisation file, stopping a long page from the keyboard, a printer
// chosen by name and a font size beyond any page.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "../console/fake_system.h"
#include "../emulation/terminal_test_fixture.h"
#include "app/composition.h"
#include "console/glyphs/line_graphics_bitmaps.h"
#include "console/window_paint.h"
#include "commands/command_services.h"
#include "commands/interpreter.h"
#include "console/code_pages.h"
#include "console/console_primitives.h"
#include "console/console_neighbours.h"
#include "console/key_codes.h"
#include "console/key_input.h"
#include "console/key_queue.h"
#include "connections/comm_interface.h"
#include "connections/connection_layer.h"
#include "emulation/input/keyboard.h"
#include "emulation/main_routine.h"
#include "emulation/receive_loop.h"
#include "emulation/operations/attribute_operations.h"
#include "emulation/operations/passthrough_print.h"
#include "emulation/operations/screen_operations.h"
#include "emulation/types/term_types.h"
#include "printing/engine/print_engine_units.h"
#include "printing/engine/recording_device.h"
#include "printing/print_interface.h"
#include "ui/message_box.h"
#include "../common/file_contents.h"

namespace {

#define ESC "\x1b"

namespace fs = std::filesystem;
using commands::Settings;

using test_files::ReadFile;

class DefaultPrinting : public emulation_test::TerminalTest {
  protected:
    void BeforeType() override { app::ComposeProgram(); }
    void SetUp() override {
        home = fs::temp_directory_path() / ("vz_print_defaults_" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home / "work");
        fs::create_directories(home / "downloads");
        cwd = fs::current_path();
        fs::current_path(home / "work");
        StartAfresh("VT220");
    }
    void StartAfresh(const char* type, emulation_test::Line line = emulation_test::Line::Serial) {
        // The engine is reset before the program is composed, which wires its markup scanner.
        printing::ResetRecordingDevice();
        printing::ResetPrintEngine();
        Start(type, line);
        ui::SetMessageBoxFunction([](std::string_view) { return int{ui::MessageBoxOk}; });
        Settings.PrintInitFile = "";
    }
    void TearDown() override {
        printing::ResetPrintEngine();
        printing::ResetRecordingDevice();
        platform::ResetCodePages();
        ui::SetMessageBoxFunction(nullptr);
        ui::SetCaptionedBoxFunction(nullptr);
        emulation::ScreenOperations.Hooks = {};
        emulation::AttributeOperations.Hooks = {};
        emulation::SetTermTypeConsole(nullptr);
        emulation::ResetKeyboard();
        emulation::ResetPassthrough();
        fs::current_path(cwd);
        fs::remove_all(home);
        TerminalTest::TearDown();
    }
    static bool Run(const std::string& line) {
        (void)commands::ExecuteFunction(line);
        return commands::Interpreter.FunctionSucceeded;
    }
    // Every text drawn on the pages of the job, closed first.
    static std::u16string Printed() {
        printing::ClosePrintJob(false, false);
        // Text the print font drew and cells the glyph drawer drew, in their places on the page.
        std::u16string all;
        for (const auto& page : printing::Recorder.Pages) {
            std::vector<std::tuple<int32_t, int32_t, std::u16string>> pieces;
            for (const auto& t : page.Texts) pieces.emplace_back(t.Y, t.X, t.Text);
            for (const auto& g : page.Glyphs) pieces.emplace_back(g.Cell.Y, g.Cell.X, g.Chars);
            std::stable_sort(pieces.begin(), pieces.end());
            for (const auto& p : pieces) all += std::get<2>(p) + u"|";
        }
        return all;
    }
    std::string Downloads() const { return (home / "downloads").string() + "/"; }
    // A red picture of 24 bits, w x h.
    static void WriteBmp(const std::string& path, uint32_t w, uint32_t h) {
        const uint32_t row = (w * 3 + 3) / 4 * 4;
        std::string bmp = "BM";
        const auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) bmp += static_cast<char>(v >> 8 * i);
        };
        put32(54 + row * h), put32(0), put32(54), put32(40), put32(w), put32(h);
        bmp += std::string("\x01\x00\x18\x00", 4);
        for (int i = 0; i < 6; ++i) put32(0);
        std::string line;
        for (uint32_t x = 0; x < w; ++x) line += std::string("\x00\x00\xff", 3);
        line.resize(row, '\0');
        for (uint32_t y = 0; y < h; ++y) bmp += line;
        std::ofstream(path, std::ios::binary) << bmp;
    }

    fs::path home, cwd;
};

// What a new user meets: a VT220 host prints Latin-1 text with the print wizard, mini-pages and
// "Courier New" as they come, on a printer that lacks that face and whose paper comes from its
// automatic source.
TEST_F(DefaultPrinting, TransparentPrintOnDefaultsKeepsTheTextThePaperAndAFixedFace) {
    auto& r = printing::Recorder;
    r.InstalledFaces = {"Liberation Sans", "Liberation Mono"};
    r.SubstituteFace = "Liberation Sans";
    r.ProportionalFaces = {"Liberation Sans"};
    r.FixedFaces = {"Liberation Mono"};
    Feed(ESC "[5iASCII line\r\ncaf\xe9 \xa3 \xfc\r\n" ESC "[4ishown");
    EXPECT_EQ(Printed(), u"ASCII line|caf\u00e9 \u00a3 \u00fc|");
    EXPECT_EQ(TrimmedRow(1), "shown");
    // The printer's own paper: no custom size for a short job on a sheet feeder.
    ASSERT_GE(r.DevMode.size(), printing::devmode::FixedPart);
    EXPECT_EQ(printing::devmode::Get16(r.DevMode, printing::devmode::PaperSize), 1);
    EXPECT_FALSE(printing::LastAnalysis.MiniPage);
    // The columns are a fixed grid: the face drawn in is of fixed pitch.
    EXPECT_EQ(r.Font.Face, "Liberation Mono");
    EXPECT_EQ(r.Font.PitchAndFamily & 1, 0);
}

// In a text job what the print font lacks and a character with marks go to the glyph drawer
// with the printer's fall-back faces, each in its own column, and box drawing is stretched from
// its cell bitmap; the text between them stays in the print font's runs.
TEST_F(DefaultPrinting, CharactersThePrintFontLacksGoToTheGlyphDrawer) {
    console::CreateCellBitmaps();
    Settings.PrintFontFallbackList = "Greek Face|AUTO";
    Settings.PassthroughCodePage.Set(65001);
    Feed(ESC "[5iab\xe2\x94\x80\xce\xa9q\xcc\xa3z\r\n" ESC "[4i");
    const std::u16string printed = Printed();
    console::FreeGlyphBitmaps();
    EXPECT_EQ(printed, u"ab|\u03a9|q\u0323|z|");
    ASSERT_FALSE(printing::Recorder.Pages.empty());
    const auto& page = printing::Recorder.Pages[0];
    ASSERT_EQ(page.PictureRects.size(), 1u);
    ASSERT_EQ(page.Glyphs.size(), 2u);
    // Column by column: the box after "ab", then the two glyph cells, then "z".
    const int32_t column = page.PictureRects[0].Width;
    EXPECT_GT(column, 0);
    EXPECT_EQ(page.Glyphs[0].Cell.X, page.PictureRects[0].X + column);
    EXPECT_NEAR(page.Glyphs[1].Cell.X, page.Glyphs[0].Cell.X + column, 1);
    EXPECT_EQ(page.Glyphs[0].Faces, (std::vector<std::string>{"Greek Face", "AUTO"}));
}

// The text form follows the terminal type's host text, with the national set of the settings,
// to the Windows printer and to a printer that is a file.
TEST_F(DefaultPrinting, TransparentPrintReadsTheHostsCodePageAndNationalSet) {
    const struct {
        const char* Type;
        uint8_t NationalSet;
        std::string Sent;
        std::u16string Drawn;
        std::string FileBytes;  // the printer file holds ANSI; a national set is the printer's own
    } cases[] = {
        {"VT220", 0, "caf\xe9 \xa3 \xfc", u"caf\u00e9 \u00a3 \u00fc", "caf\xe9 \xa3 \xfc"},
        {"WYSE60", 0, "caf\x82 \x9c \x81", u"caf\u00e9 \u00a3 \u00fc", "caf\xe9 \xa3 \xfc"},
        {"VT220", 5, "{|}", u"\u00e4\u00f6\u00fc", "{|}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Type) + " " + c.Sent);
        for (bool toFile : {false, true}) {
            StartAfresh(c.Type);
            Settings.PrintWizard = 0;
            Settings.CharsetMode = c.NationalSet;
            if (toFile) ASSERT_TRUE(Run("PRINTER prn.txt"));
            const std::string start = c.Type == std::string("VT220") ? ESC "[5i" : ESC "d#";
            const std::string end = c.Type == std::string("VT220") ? ESC "[4i" : "\x14";
            Feed(start + c.Sent + end);
            if (toFile)
                EXPECT_EQ(ReadFile("PRN.TXT"), c.FileBytes);
            else
                EXPECT_EQ(Printed(), c.Drawn + u"|");
        }
    }
}

// A code page whose characters take two bytes: 0x82 leads, 0x82 0xA0 is HIRAGANA A.
class TwoByteCodePage final : public platform::CodePages {
  public:
    platform::CodePages& base = platform::BuiltinCodePagesInstance();
    uint32_t AnsiCodePage() override { return base.AnsiCodePage(); }
    uint32_t OemCodePage() override { return base.OemCodePage(); }
    bool IsValidCodePage(uint32_t page) override {
        return page == 932 || base.IsValidCodePage(page);
    }
    int MaxCharSize(uint32_t page) override { return page == 932 ? 2 : base.MaxCharSize(page); }
    bool IsLeadByte(uint32_t page, uint8_t byte) override { return page == 932 && byte == 0x82; }
    const char16_t* ByteTable(uint32_t page, bool glyphs) override {
        return page == 932 ? nullptr : base.ByteTable(page, glyphs);
    }
    size_t ToWide(uint32_t page, const uint8_t* bytes, size_t n, uint32_t flags, char16_t* out,
                  size_t capacity) override {
        if (page != 932) return base.ToWide(page, bytes, n, flags, out, capacity);
        size_t written = 0;
        for (size_t i = 0; i < n && written < capacity; ++i) {
            if (bytes[i] < 0x80) {
                out[written++] = bytes[i];
            } else if (bytes[i] == 0x82 && i + 1 < n && bytes[i + 1] == 0xA0) {
                out[written++] = u'\u3042';
                ++i;
            } else {
                return 0;
            }
        }
        return written;
    }
    size_t FromWide(uint32_t page, const char16_t* text, size_t n, uint8_t* out, size_t capacity,
                    bool* usedDefault) override {
        return base.FromWide(page, text, n, out, capacity, usedDefault);
    }
    std::optional<std::string> SystemName(uint32_t) override { return std::nullopt; }
    std::vector<uint32_t> InstalledCodePages() override { return base.InstalledCodePages(); }
};

TEST_F(DefaultPrinting, ATwoByteCodePageIsReadACharacterAtATime) {
    TwoByteCodePage pages;
    platform::SetCodePages(&pages);
    Settings.PassthroughCodePage.Set(932);
    Feed(ESC
         "[5ia\x82\xa0"
         "b\x82\xa0\r\n" ESC "[4i");
    std::u16string printed = Printed();
    std::erase(printed, u'|');
    EXPECT_EQ(printed, u"a\u3042b\u3042");
}

TEST_F(DefaultPrinting, HostNamesForPrinterFilesFollowTheDownloadLock) {
    testing_support::Latin1System<> system;
    Settings.DownloadLock = 2;
    Settings.DownloadDir = Downloads();
    const struct {
        std::string Line;
        bool Succeeds;
        std::string RawPort;
    } cases[] = {
        {"RAW-SETUP RAW.BIN", true, Downloads() + "RAW.BIN"},
        {"RAW-SETUP ../ESCAPED.BIN", false, Downloads() + "RAW.BIN"},
        {"RAW-SETUP /tmp/ESCAPED.BIN", false, Downloads() + "RAW.BIN"},
        {"RAW-SETUP " + Downloads() + "../ESCAPED.BIN", false, Downloads() + "RAW.BIN"},
        {"RAW-SETUP COM5 9600", true, "COM5"},
        {"RAW-SETUP \\\\.\\COM12", true, "\\\\.\\COM12"},
        {"RAW-SETUP LPT1:", true, "LPT1:"},
        // The port is opened by its name in the system's code page, whether the host wrote it in
        // UTF-8 or in that page; a name the setting cannot hold whole is refused, not cut.
        {"RAW-SETUP caf\xC3\xA9.bin", true, Downloads() + "CAF\xE9.BIN"},
        {"RAW-SETUP CAF\xE9.BIN", true, Downloads() + "CAF\xE9.BIN"},
        {"RAW-SETUP " + std::string(250, 'L'), false, Downloads() + "CAF\xE9.BIN"},
        {"RAW-SETUP " + Downloads() + std::string(260 - Downloads().size(), 'L'), false,
         Downloads() + "CAF\xE9.BIN"},
        {"RAW-SETUP RAW.BIN", true, Downloads() + "RAW.BIN"},
        {"RAW-SETUP ../ESCAPED.BIN", false, Downloads() + "RAW.BIN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(Run(c.Line), c.Succeeds);
        EXPECT_EQ(Settings.RawPortName.Str(), c.RawPort);
    }
    // The host's bytes reach the file in the download folder and nothing outside it.
    Feed(ESC "[7ihost bytes" ESC "[6i");
    EXPECT_EQ(ReadFile(Downloads() + "RAW.BIN"), "host bytes");
    EXPECT_FALSE(fs::exists(home / "ESCAPED.BIN"));
    EXPECT_FALSE(fs::exists("/tmp/ESCAPED.BIN"));
}

// The printer name keeps ten characters of what the user gave; the download folder goes in front
// of them whole, and every later flush reopens that same file.
TEST_F(DefaultPrinting, APrinterNameUnderTheLockIsCutNotItsFolder) {
    Settings.DownloadLock = 1;
    Settings.DownloadDir = Downloads();
    ASSERT_TRUE(Run("PRINTER LONGNAME.PRN"));
    EXPECT_EQ(Settings.PrinterName.Str(), "LONGNAME.P");
    ASSERT_TRUE(Run("PRINTLINE first"));
    ASSERT_TRUE(Run("FLUSH"));
    ASSERT_TRUE(Run("PRINTLINE second"));
    EXPECT_EQ(ReadFile(Downloads() + "LONGNAME.P"), "first\r\nsecond\r\n");
    EXPECT_EQ(fs::directory_iterator(home / "work"), fs::directory_iterator());
    Settings.DownloadLock = 2;
    ASSERT_TRUE(Run("PRINTER LONGDIRNAME/"));
    EXPECT_EQ(Settings.PrinterName.Str(), "LONGDIRNAM");
    EXPECT_TRUE(fs::exists(Downloads() + "LONGDIRNAM"));
    EXPECT_FALSE(Run("PRINTER ../OUT"));
}

// A printer that is a disk file keeps what each burst printed across the flushes of a run; a new
// run starts it afresh.
TEST_F(DefaultPrinting, APrinterFileKeepsWhatEachFlushWrote) {
    ASSERT_TRUE(Run("PRINTER out.prn"));
    Feed(ESC "[5ifirst burst\r\n" ESC "[4i");
    ASSERT_TRUE(Run("FLUSH"));
    Feed(ESC "[5isecond burst\r\n" ESC "[4i");
    printing::OpenPrinterOutput();  // what the idle flush does
    Feed(ESC "[5ithird burst\r\n" ESC "[4i");
    EXPECT_EQ(ReadFile("OUT.PRN"), "first burst\r\nsecond burst\r\nthird burst\r\n");
    printing::ResetPrintEngine();
    ASSERT_TRUE(Run("PRINTER out.prn"));
    ASSERT_TRUE(Run("PRINTLINE next run"));
    EXPECT_EQ(ReadFile("OUT.PRN"), "next run\r\n");
}

// Only a plain file is read as the print initialisation file: a pipe would hold the terminal
// until something wrote to it, a folder reads as nothing. A plain file goes first, in pieces.
TEST_F(DefaultPrinting, ThePrintInitFileIsReadOnlyWhenItIsAPlainFile) {
    Settings.PrintWizard = 0;
    const std::string pipe = (home / "init.fifo").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Should the pipe be opened, a writer comes after a while, so that the fault shows as text
    // printed from the pipe instead of a test that never ends.
    std::thread writer([&] {
        for (int i = 0; i < 20; ++i) {
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                (void)!::write(fd, "FROM THE PIPE", 13);
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    Settings.PrintInitFile = pipe;
    Feed(ESC "[5iafter a pipe\r\n" ESC "[4i");
    writer.join();
    EXPECT_EQ(Printed(), u"after a pipe|");

    printing::ResetRecordingDevice();
    Settings.PrintInitFile = home.string();
    Feed(ESC "[5iafter a folder\r\n" ESC "[4i");
    EXPECT_EQ(Printed(), u"after a folder|");

    printing::ResetRecordingDevice();
    const std::string init = (home / "init.txt").string();
    const std::string body(600, 'i');
    { std::ofstream(init, std::ios::binary) << body << "\r\n"; }
    Settings.PrintInitFile = init;
    Feed(ESC "[5i\r\nafter the file\r\n" ESC "[4i");
    std::u16string printed = Printed();
    std::erase(printed, u'|');
    EXPECT_EQ(printed, std::u16string(600, u'i') + u"after the file");
}

// The print initialisation file named without a folder (as new settings name it) is read from
// the program's folder, never from the current folder, where a host's file may have been received.
TEST_F(DefaultPrinting, ThePrintInitFileIsReadFromTheProgramsFolder) {
    Settings.PrintWizard = 0;
    fs::create_directories(home / "prog");
    testing_support::FakeSystem system;
    const std::string program = (home / "prog" / "VOVUZIVA.EXE").string();
    system.moduleFileName = std::u16string(program.begin(), program.end());
    { std::ofstream(home / "work" / "_prtinit.txt", std::ios::binary) << "the host's\r\n"; }
    Settings.PrintInitFile = "_prtinit.txt";
    Feed(ESC "[5ialone\r\n" ESC "[4i");
    EXPECT_EQ(Printed(), u"alone|");

    printing::ResetRecordingDevice();
    { std::ofstream(home / "prog" / "_prtinit.txt", std::ios::binary) << "the user's\r\n"; }
    Feed(ESC "[5iafter\r\n" ESC "[4i");
    EXPECT_EQ(Printed(), u"the user'safter|");
}

// Alt-A while a long page is composed stops it: the rest of the text is not drawn.
TEST_F(DefaultPrinting, AltAStopsALongPage) {
    Settings.PrintWizard = 0;
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\r\n";
    console::ResetKeyQueue();
    console::InstallWindowKeySource();
    ASSERT_TRUE(console::PutKeyEntry(0x1E00));  // Alt-A
    (void)commands::CommandServices.WriteOutputLine(true, text, printing::kTextAnsi);
    EXPECT_TRUE(emulation::Keyboard.AbortRequested);
    size_t lines = 0;
    printing::ClosePrintJob(false, false);
    for (const auto& page : printing::Recorder.Pages) lines += page.Texts.size();
    EXPECT_LE(lines, 1u);
    emulation::Keyboard.AbortRequested = false;
    console::ResetKeyQueue();
}

// Alt-A pressed while the first of a host's pictures prints stops the job there, also when no
// text stands between the pictures (each may take long to draw).
printing::PrintDevice recordingDevice;
TEST_F(DefaultPrinting, AltAStopsAJobOfPicturesAlone) {
    Settings.DownloadDir = Downloads();
    WriteBmp(Downloads() + "p.bmp", 4, 2);
    console::ResetKeyQueue();
    console::InstallWindowKeySource();
    recordingDevice = printing::RecordingPrintDevice();
    printing::PrintDevice device = recordingDevice;
    device.StretchDib = [](std::span<const uint8_t> dib, printing::PixelRect dst,
                           printing::PixelRect src) {
        (void)console::PutKeyEntry(0x1E00);  // Alt-A
        return recordingDevice.StretchDib(dib, dst, src);
    };
    printing::SetPrintDevice(device);
    const struct {
        const char* Name;
        std::string Between;
    } cases[] = {{"pictures alone", ""}, {"text between", "x"}, {"a tag between", "<B>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        printing::ResetRecordingDevice();
        printing::SetPrintDevice(device);
        std::string pictures;
        for (int i = 0; i < 6; ++i) pictures += "<IMG SRC=p.bmp>" + c.Between;
        Feed(ESC "[5i<HTML><BODY><PRE>\r\n" + pictures + "\r\n</PRE></BODY></HTML>\r\n" ESC "[4i");
        (void)Printed();
        size_t drawn = 0;
        for (const auto& page : printing::Recorder.Pages) drawn += page.PictureRects.size();
        EXPECT_EQ(drawn, 1u);
        emulation::Keyboard.AbortRequested = false;
        console::ResetKeyQueue();
    }
    printing::ResetRecordingDevice();
}

// A printer chosen by name is set up as the printer's own set-up, so that a turn to landscape
// reaches it.
TEST_F(DefaultPrinting, APrinterChosenByNameGetsItsSetUp) {
    Settings.PrintAutoOrientation = 1;
    ASSERT_TRUE(Run("CHOOSEPRINTER Laser One"));
    Feed(ESC "[5i" + std::string(132, 'w') + "\r\n" ESC "[4i");
    printing::ClosePrintJob(false, false);
    const auto& dm = printing::Recorder.DevMode;
    ASSERT_GE(dm.size(), printing::devmode::FixedPart);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dm.data())), "LASER ONE");
    EXPECT_EQ(printing::devmode::Get16(dm, printing::devmode::Orientation), 2);
}

// PRINTFONT-ALT gives the next job its fall-back faces; the print font's coverage is read with
// the font, and a new print font gives back the fonts made for the fall-back faces.
TEST_F(DefaultPrinting, TheFallBackFacesAndTheFontsCoverage) {
    Settings.PrintWizard = 0;
    ASSERT_TRUE(Run("PRINTFONT-ALT \"Lucida Console,-Symbol,Auto\""));
    ASSERT_TRUE(Run("PRINTLINE first"));
    auto& j = printing::PrintJob;
    ASSERT_EQ(j.PrinterFontList.Items.size(), 3u);
    EXPECT_EQ(j.PrinterFontList.Items[0].Name, "Lucida Console");
    EXPECT_FALSE(j.PrinterFontList.Items[0].Disabled);
    EXPECT_EQ(j.PrinterFontList.Items[1].Name, "Symbol");
    EXPECT_TRUE(j.PrinterFontList.Items[1].Disabled);
    EXPECT_TRUE(console::IsAutoItem(j.PrinterFontList.Items[2]));
    EXPECT_TRUE(console::RangeTableContains(u'\u00e9', &j.PrintFontRanges));
    j.PrinterFontList.Items[0].Font = 77;  // as the glyph drawing makes it
    ASSERT_TRUE(Run("PRINTFONT 10 Lucida"));
    EXPECT_EQ(j.PrinterFontList.Items[0].Font, 0u);
    EXPECT_EQ(printing::Recorder.DeletedFonts, std::vector<uintptr_t>{77});
    printing::ClosePrintJob(false, false);
    EXPECT_TRUE(j.PrinterFontList.Items.empty());
}

// A font size beyond any page is held to what the printable area takes: each character, too
// wide to share a line, goes below the one before or onto the next page, never two on one spot,
// each whole on its sheet, and no sheet comes out empty.
TEST_F(DefaultPrinting, AHugeFontSizeStillAdvancesTheLines) {
    Settings.PrintWizard = 0;
    ASSERT_TRUE(Run("PRINTFONT 1E30"));
    EXPECT_LE(Settings.PrintFontSize.ToDouble(), 1440);
    ASSERT_TRUE(Run("PRINTLINE one"));
    ASSERT_TRUE(Run("PRINTLINE two"));
    printing::ClosePrintJob(false, false);
    std::vector<std::pair<size_t, int32_t>> where;
    const auto& pages = printing::Recorder.Pages;
    const auto& caps = printing::Recorder.Caps;
    std::u16string printed;
    for (size_t p = 0; p < pages.size(); ++p) {
        EXPECT_FALSE(pages[p].Texts.empty()) << "sheet " << p << " is empty";
        for (const auto& t : pages[p].Texts) {
            where.emplace_back(p, t.Y);
            printed += t.Text;
            EXPECT_GE(t.Y, 0);
            EXPECT_GT(t.FontHeight, 0);
            EXPECT_LE(t.Y + t.FontHeight, caps.VertRes) << "a character runs off the sheet's foot";
            EXPECT_LE(t.X + printing::Recorder.Font.AveCharWidth * static_cast<int32_t>(t.Text.size()),
                      caps.HorzRes)
                << "a character runs off the sheet's side";
        }
    }
    EXPECT_EQ(printed, u"onetwo");
    ASSERT_EQ(where.size(), 6u);
    std::sort(where.begin(), where.end());
    EXPECT_EQ(std::adjacent_find(where.begin(), where.end()), where.end());
}

// The markup's sizes are held the same way: a huge font prints its character whole and the line
// after it; a huge picture fits the printable area and the text after it stays on the sheet.
TEST_F(DefaultPrinting, HugeMarkupSizesStayOnTheSheet) {
    const std::string picture = "red.bmp";  // in the download folder
    WriteBmp(Downloads() + picture, 4, 2);
    const auto& caps = printing::Recorder.Caps;
    const struct {
        std::string Body;
        std::u16string Printed;
    } cases[] = {
        {"<FONT POINTSIZE=99999999999>P</FONT>\r\nAFTER THE BIG ONE\r\n", u"PAFTER THE BIG ONE"},
        {"BEFORE\r\n<IMG SRC=" + picture + " HEIGHT=2147483647>\r\nAFTER THE PICTURE\r\n",
         u"BEFOREAFTER THE PICTURE"},
        {"<IMG SRC=" + picture + " WIDTH=2147483647>\r\nAFTER THE PICTURE\r\n", u"AFTER THE PICTURE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Body);
        StartAfresh("VT220");
        Settings.DownloadDir = Downloads();
        Feed(ESC "[5i<HTML><BODY><PRE>\r\n" + c.Body + "</PRE></BODY></HTML>\r\n" ESC "[4i");
        printing::ClosePrintJob(false, false);
        std::u16string printed;
        const auto& pages = printing::Recorder.Pages;
        for (size_t p = 0; p < pages.size(); ++p) {
            EXPECT_TRUE(!pages[p].Texts.empty() || !pages[p].PictureRects.empty())
                << "sheet " << p << " is empty";
            for (const auto& t : pages[p].Texts) {
                printed += t.Text;
                EXPECT_GE(t.Y, 0);
                EXPECT_LE(t.Y + t.FontHeight, caps.VertRes);
            }
            for (const auto& r : pages[p].PictureRects) {
                EXPECT_GE(r.X, 0);
                EXPECT_GE(r.Y, 0);
                EXPECT_LE(r.X + r.Width, caps.HorzRes);
                EXPECT_LE(r.Y + r.Height, caps.VertRes);
            }
        }
        std::erase(printed, u' ');
        std::u16string want = c.Printed;
        std::erase(want, u' ');
        EXPECT_EQ(printed, want);
    }
}

// A host's markup names only plain files that are there in the download folder: a URL is not
// fetched, and a path outside the folder, a network share, a folder and a device are not read;
// each is shown in its picture's place. The user's own file print keeps its pictures beside it.
TEST_F(DefaultPrinting, AHostsMarkupReadsOnlyPlainFilesInTheDownloadFolder) {
    // A web server on loopback that answers every request with "not found" and notes it.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    std::atomic<int> requests{0};
    std::atomic<bool> stop{false};
    std::thread server([&] {
        while (!stop) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0) continue;
            ++requests;
            char request[512];
            (void)::recv(client, request, sizeof request, 0);
            const char reply[] = "HTTP/1.0 404 Not Found\r\n\r\n";
            (void)::send(client, reply, sizeof reply - 1, MSG_NOSIGNAL);
            ::close(client);
        }
    });

    Settings.DownloadDir = Downloads();
    WriteBmp(Downloads() + "inside.bmp", 4, 2);
    WriteBmp((home / "work" / "outside.bmp").string(), 4, 2);
    fs::create_directories(Downloads() + "folder.bmp");
    const std::vector<std::string> refused = {
        "http://127.0.0.1:" + port + "/leak-from-host-print.bmp",
        (home / "work" / "outside.bmp").string(),
        "../work/outside.bmp",
        "\\\\127.0.0.1\\share\\leak.bmp",
        "folder.bmp",
        "COM1.bmp",
        "missing.bmp",
    };
    std::string body = "<IMG SRC=inside.bmp>\r\n<IMG SRC=" + Downloads() + "inside.bmp>\r\n";
    for (const std::string& name : refused) body += "<IMG SRC=\"" + name + "\">\r\n";
    Feed(ESC "[5i<HTML><HEAD><PAGESIZE OVERLAY=\"" + (home / "work" / "outside.bmp").string() +
         "\"></HEAD><BODY><PRE>\r\n" + body + "</PRE></BODY></HTML>\r\n" ESC "[4i");
    const std::u16string printed = Printed();
    size_t pictures = 0;
    for (const auto& page : printing::Recorder.Pages) pictures += page.PictureRects.size();
    EXPECT_EQ(pictures, 2u) << "only the picture inside the folder is drawn";
    for (const std::string& name : refused)
        EXPECT_NE(printed.find(std::u16string(name.begin(), name.end())), std::u16string::npos)
            << name << " is not shown in its picture's place";

    // The user's own file, printed with its pictures beside it, is not held to the folder.
    const std::string page = (home / "work" / "page.htm").string();
    std::ofstream(page, std::ios::binary)
        << "<HTML><BODY><PRE>\r\nUSER PAGE\r\n<IMG SRC=outside.bmp>\r\n</PRE></BODY></HTML>\r\n";
    printing::ResetRecordingDevice();
    ASSERT_TRUE(Run("PRINTFILE " + page));
    (void)Printed();
    pictures = 0;
    for (const auto& p : printing::Recorder.Pages) pictures += p.PictureRects.size();
    EXPECT_EQ(pictures, 1u);

    stop = true;
    server.join();
    ::close(listener);
    EXPECT_EQ(requests, 0) << "the host's markup fetched a URL";
}

// A screen printed as a page and a transparent print held by the wizard each get a page of their
// own, whichever comes first and whether the host or the Print Screen key asks for the screen;
// a second screen goes below the first.
TEST_F(DefaultPrinting, AScreenPageAndAHeldTextJobGetPagesOfTheirOwn) {
    const std::string text = ESC "[5iMIX TEXT LINE\r\n" ESC "[4i";
    const auto screen = [](bool key) {
        if (key)
            (void)console::KeyboardHook(console::vk::Snapshot, true, true);
        else
            Feed(ESC "[2i");
    };
    for (bool key : {false, true}) {
        for (bool textFirst : {true, false}) {
            SCOPED_TRACE(std::string(key ? "the Print Screen key" : "ESC [2i") +
                         (textFirst ? ", the text first" : ", the screen first"));
            StartAfresh("VT220");
            Feed(ESC "[2J" ESC "[HSCREEN MIX");
            if (!textFirst) screen(key);
            Feed(text);
            if (textFirst) screen(key);
            printing::ClosePrintJob(false, false);
            std::vector<std::u16string> pages;
            for (const auto& page : printing::Recorder.Pages) {
                std::u16string all;
                for (const auto& t : page.Texts) all += t.Text;
                pages.push_back(all);
            }
            ASSERT_EQ(pages.size(), 2u);
            EXPECT_EQ(pages[textFirst ? 0 : 1], u"MIX TEXT LINE");
            EXPECT_NE(pages[textFirst ? 1 : 0].find(u"SCREEN MIX"), std::u16string::npos);
            EXPECT_EQ(pages[textFirst ? 1 : 0].find(u"MIX TEXT"), std::u16string::npos);
        }
    }
    // Two screens share a page, the second below the first.
    StartAfresh("VT220");
    Feed(ESC "[2J" ESC "[HSCREEN ONE" ESC "[2i" ESC "[2J" ESC "[HSCREEN TWO" ESC "[2i");
    printing::ClosePrintJob(false, false);
    ASSERT_EQ(printing::Recorder.Pages.size(), 1u);
    const auto& texts = printing::Recorder.Pages[0].Texts;
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].Text.substr(0, 10), u"SCREEN ONE");
    EXPECT_EQ(texts[1].Text.substr(0, 10), u"SCREEN TWO");
    EXPECT_GT(texts[1].Y, texts[0].Y);
}

// A printed screen holds every character whole: a pair at the 80th column, and a row of
// many-byte characters longer than the pieces the text goes to the printer in.
TEST_F(DefaultPrinting, APrintedScreenKeepsEveryCharacterWhole) {
    Settings.CharsetKind = commands::kGSetCodePage;
    Settings.CodePage.Set(0x40000);
    emulation::EmulatorState.GR = commands::kGSetCodePage;
    Feed(ESC "[?3h" ESC "[2J" ESC "[H");
    std::string row = std::string(79, 'a') + "\xF0\x9F\x98\x80";
    std::u16string expected = std::u16string(79, u'a') + u"\U0001F600";
    for (int i = 0; i < 40; ++i) row += "\xE6\x97\xA5", expected += u"\u65E5";
    Feed(row + ESC "[2i");
    const std::u16string printed = Printed();
    std::u16string joined;
    for (char16_t c : printed)
        if (c != u'|') joined += c;
    EXPECT_NE(joined.find(expected), std::u16string::npos);
    EXPECT_EQ(joined.find(u'\uFFFD'), std::u16string::npos);
}

// A double-width character takes its two columns in the screen's page image, as on the screen:
// what follows it keeps its column, also after a run of them and across the 80th column.
TEST_F(DefaultPrinting, ADoubleWidthCharacterTakesTwoColumnsOnThePrintedScreen) {
    Settings.CharsetKind = commands::kGSetCodePage;
    Settings.CodePage.Set(0x40000);
    emulation::EmulatorState.GR = commands::kGSetCodePage;
    Feed(ESC "[?3h" ESC "[2J" ESC "[H");
    std::string rows = "A" + std::string(131, '0') + "\r\n" + std::string(79, 'B') + "\xE6\x97\xA5X\r\n";
    for (int i = 0; i < 40; ++i) rows += "\xE6\x97\xA5";
    // A reverse one prints struck through with "_" over both its columns.
    rows += "Y\r\n" ESC "[7m\xE6\x97\xA5" ESC "[0mZ";
    Feed(rows);
    auto& marked = console::ConsoleLayer.AttrColorMap[4];
    const auto before = marked;
    uint32_t reverse = 0;
    ASSERT_EQ(console::ReadCells(4, 1, 1, &reverse), 1);
    marked = console::CellAttr(reverse);
    Feed(ESC "[2i");
    marked = before;
    printing::ClosePrintJob(false, false);
    ASSERT_EQ(printing::Recorder.Pages.size(), 1u);
    const auto& page = printing::Recorder.Pages[0];
    // Where the first row's run starts, and how wide its 132 columns are.
    int32_t left = -1, width = 0;
    for (const auto& t : page.Texts)
        if (t.Text.substr(0, 2) == u"A0") left = t.X, width = t.Width;
    ASSERT_GE(left, 0);
    const double column = width / 132.0;
    const auto columnOf = [&](int32_t x) { return static_cast<int>(std::lround((x - left) / column)) + 1; };
    std::vector<int> wide;
    for (const auto& g : page.Glyphs) {
        ASSERT_EQ(g.Chars, u"\u65E5");
        EXPECT_EQ(static_cast<int>(std::lround(g.Cell.Width / column)), 2);
        wide.push_back(columnOf(g.Cell.X));
    }
    ASSERT_EQ(wide.size(), 42u);
    EXPECT_EQ(wide[41], 1);
    EXPECT_EQ(wide[0], 80);
    EXPECT_EQ(wide[1], 1);
    EXPECT_EQ(wide[40], 79);
    for (const auto& t : page.Texts) {
        if (t.Text.substr(0, 1) == u"X") EXPECT_EQ(columnOf(t.X), 82) << "after the character at 80";
        if (t.Text.substr(0, 1) == u"Y") EXPECT_EQ(columnOf(t.X), 81) << "after forty of them";
    }
    // The mark and the rest of the row after it go as one run from the first column, ending where
    // the first row ends: "_" took both columns and "Z" the third.
    const auto struck = std::find_if(page.Texts.begin(), page.Texts.end(),
                                     [](const auto& t) { return t.Text.substr(0, 2) == u"_Z"; });
    ASSERT_NE(struck, page.Texts.end());
    EXPECT_EQ(columnOf(struck->X), 1);
    EXPECT_EQ(static_cast<int>(std::lround(struck->Width / column)), 132);
}

// PRINTFILE gives each picture a sheet of its own: one wider than the page turns its own sheet
// before it starts, a second picture does not cover the first, and the text after them prints on
// the page as it was.
TEST_F(DefaultPrinting, EachPictureFileHasASheetOfItsOwn) {
    const std::string wide = (home / "wide.bmp").string();
    WriteBmp(wide, 60, 30);
    ASSERT_TRUE(Run("PRINTLINE TEXT BEFORE"));
    ASSERT_TRUE(Run("PRINTFILE " + wide));
    ASSERT_TRUE(Run("PRINTFILE " + wide));
    ASSERT_TRUE(Run("PRINTLINE TEXT AFTER"));
    const std::u16string printed = Printed();
    const auto& pages = printing::Recorder.Pages;
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(printed, u"TEXT BEFORE|TEXT AFTER|");
    EXPECT_TRUE(pages[0].PictureRects.empty());
    for (size_t p : {1, 2}) {
        ASSERT_EQ(pages[p].PictureRects.size(), 1u) << "sheet " << p;
        EXPECT_TRUE(pages[p].Texts.empty()) << "sheet " << p;
    }
    EXPECT_EQ(pages[3].Texts.size(), 1u);
    EXPECT_TRUE(pages[3].PictureRects.empty());
    // Each picture's page was turned before it started, and turned back after it.
    const auto orientation = [](const std::vector<uint8_t>& dm) {
        return dm.size() >= printing::devmode::FixedPart
                   ? printing::devmode::Get16(dm, printing::devmode::Orientation)
                   : uint16_t{0};
    };
    std::vector<uint16_t> turns;
    for (const auto& dm : printing::Recorder.ResetDevModes) turns.push_back(orientation(dm));
    EXPECT_EQ(turns, (std::vector<uint16_t>{2, 1, 2, 1}));
    EXPECT_EQ(orientation(printing::Recorder.DevMode), 1);
    // The text after them runs across the sheet as the text before them did.
    ASSERT_EQ(pages[0].Texts.size(), 1u);
    EXPECT_EQ(pages[3].Texts[0].X, pages[0].Texts[0].X);
    EXPECT_EQ(pages[3].Texts[0].Y, pages[0].Texts[0].Y);
}

// A barcode turned a quarter round runs upward from its position: it moves down into its own
// line's space and the line after it follows below it, covering nothing.
TEST_F(DefaultPrinting, ATurnedBarcodeCoversNoOtherLine) {
    for (int rotation : {90, 180, 270}) {
        SCOPED_TRACE(rotation);
        StartAfresh("VT220");
        Feed(ESC "[5i<HTML><BODY><PRE>\r\nLINE ABOVE\r\n<BARCODE STYLE=CODE128B SRC=TURNED ROTATION=" +
             std::to_string(rotation) + ">\r\nLINE BELOW\r\n</PRE></BODY></HTML>\r\n" ESC "[4i");
        printing::ClosePrintJob(false, false);
        ASSERT_EQ(printing::Recorder.Pages.size(), 1u);
        const auto& page = printing::Recorder.Pages[0];
        const printing::DrawnText* above = nullptr;
        const printing::DrawnText* below = nullptr;
        for (const auto& t : page.Texts) {
            if (t.Text == u"LINE ABOVE") above = &t;
            if (t.Text == u"LINE BELOW") below = &t;
        }
        ASSERT_NE(above, nullptr);
        ASSERT_NE(below, nullptr);
        ASSERT_FALSE(page.Rects.empty());
        int32_t top = INT32_MAX, bottom = INT32_MIN;
        for (const auto& r : page.Rects) {
            top = std::min(top, r.Rect.Y);
            bottom = std::max(bottom, r.Rect.Y + r.Rect.Height);
        }
        EXPECT_GE(top, above->Y + above->FontHeight) << "the barcode covers the line above it";
        EXPECT_GE(below->Y, bottom) << "the line below runs into the barcode";
    }
}

// With no printer installed a host's print fails with one notice, and its requests after that
// fail without a word; once the system has a printer again, the next request prints.
TEST_F(DefaultPrinting, WithNoPrinterTheHostsPrintsFailWithOneNotice) {
    static std::vector<std::string> boxes;
    boxes.clear();
    ui::SetCaptionedBoxFunction([](std::string_view text, std::string_view) {
        boxes.emplace_back(text);
        return int{ui::MessageBoxOk};
    });
    printing::Recorder.NoDefaultPrinter = true;
    Feed("screen text\r\n" ESC "[2i");
    printing::ClosePrintJob(false, false);
    EXPECT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
    const char* const requests[] = {
        ESC "[2i", ESC "[i", ESC "[1i", ESC "[5iprinted\r\n" ESC "[4i", ESC "[?5iauto\r\n" ESC "[?4i",
    };
    for (int round = 0; round < 4; ++round) {
        for (const char* request : requests) {
            SCOPED_TRACE(request + 1);
            Feed(request);
            printing::ClosePrintJob(false, false);
        }
    }
    EXPECT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
    EXPECT_TRUE(printing::Recorder.Pages.empty());
    printing::Recorder.NoDefaultPrinter = false;
    Feed(ESC "[5iprinted\r\n" ESC "[4i");
    EXPECT_EQ(Printed(), u"printed|");
    EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace

namespace {

// Every sheet of the job carries something: text that is not only blanks, a glyph cell, a
// picture or a fill.
std::vector<std::string> EmptySheets() {
    std::vector<std::string> empty;
    const auto& pages = printing::Recorder.Pages;
    for (size_t p = 0; p < pages.size(); ++p) {
        bool inked = !pages[p].Glyphs.empty() || !pages[p].PictureRects.empty() || !pages[p].Rects.empty();
        for (const auto& t : pages[p].Texts) inked |= t.Text.find_first_not_of(u' ') != std::u16string::npos;
        if (!inked) empty.push_back("sheet " + std::to_string(p + 1) + " of " + std::to_string(pages.size()));
    }
    return empty;
}

// The ink of a page inside the printable area: texts (by the width of their characters), fills
// and pictures.
void ExpectOnTheSheet(const printing::RecordedPage& page) {
    const auto& caps = printing::Recorder.Caps;
    for (const auto& t : page.Texts) {
        if (t.Escapement % 3600 != 0) {
            // Turned text: the box its run and its glyphs cover, turned anticlockwise about the
            // point it is drawn from on a page whose y runs down.
            const double a = t.Escapement / 10.0 * 3.14159265358979 / 180, c = std::cos(a),
                         s = std::sin(a);
            double left = 0, top = 0, right = 0, bottom = 0;
            for (const auto& [u, v] : {std::pair<double, double>{t.Width, 0},
                                       {0, t.FontHeight},
                                       {t.Width, t.FontHeight}}) {
                left = std::min(left, u * c + v * s), right = std::max(right, u * c + v * s);
                top = std::min(top, v * c - u * s), bottom = std::max(bottom, v * c - u * s);
            }
            const std::string what = std::string(t.Text.begin(), t.Text.end()) + " turned " +
                                     std::to_string(t.Escapement / 10);
            EXPECT_GE(t.X + left, -1) << what << " runs off the sheet's left side";
            EXPECT_GE(t.Y + top, -1) << what << " runs off the sheet's top";
            EXPECT_LE(t.X + right, caps.HorzRes + 1) << what << " runs off the sheet's right side";
            EXPECT_LE(t.Y + bottom, caps.VertRes + 1) << what << " runs off the sheet's foot";
            continue;
        }
        EXPECT_GE(t.X, 0);
        EXPECT_GE(t.Y, 0);
        EXPECT_LE(t.Y + t.FontHeight, caps.VertRes) << "text runs off the sheet's foot";
        EXPECT_LE(t.X, caps.HorzRes);
    }
    for (const auto& r : page.Rects) {
        EXPECT_GE(r.Rect.X, 0);
        EXPECT_GE(r.Rect.Y, 0);
        EXPECT_LE(r.Rect.X + r.Rect.Width, caps.HorzRes + 1) << "a bar runs off the sheet's side";
        EXPECT_LE(r.Rect.Y + r.Rect.Height, caps.VertRes + 1) << "a bar runs off the sheet's foot";
    }
    for (const auto& r : page.PictureRects) {
        EXPECT_GE(r.X, 0);
        EXPECT_GE(r.Y, 0);
        EXPECT_LE(r.X + r.Width, caps.HorzRes);
        EXPECT_LE(r.Y + r.Height, caps.VertRes);
    }
}

}  // namespace

namespace {

// The box on the sheet that a drawn text covers: its run and its glyphs, turned anticlockwise
// by its font's turn about the point it is drawn from, on a page whose y runs down.
struct InkBox {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};
InkBox BoxOf(const printing::DrawnText& t) {
    const double a = t.Escapement / 10.0 * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
    InkBox box;
    for (const auto& [u, v] :
         {std::pair<double, double>{t.Width, 0}, {0, t.FontHeight}, {t.Width, t.FontHeight}}) {
        box.Left = std::min(box.Left, u * c + v * s), box.Right = std::max(box.Right, u * c + v * s);
        box.Top = std::min(box.Top, v * c - u * s), box.Bottom = std::max(box.Bottom, v * c - u * s);
    }
    box.Left += t.X, box.Right += t.X, box.Top += t.Y, box.Bottom += t.Y;
    return box;
}

}  // namespace

// Lines in a font turned a quarter round follow one another across the sheet as on a turned page:
// turned anticlockwise each lies right of the one before, clockwise left of it, each along the
// sheet's height; none covers another, and lines that do not fit across the sheet go on to the
// next one.
TEST_F(DefaultPrinting, LinesOfAQuarterTurnedFontFollowOneAnotherAcrossTheSheet) {
    std::string lines;
    for (int i = 0; i < 60; ++i) lines += "TURNED-LINE-" + std::to_string(i) + "\r\n";
    for (const int rotation : {90, 270, -90}) {
        SCOPED_TRACE(rotation);
        StartAfresh("VT220");
        Feed(ESC "[5i<HTML><BODY><PRE>\r\n<FONT ROTATION=" + std::to_string(rotation) + ">" + lines +
             "</PRE></BODY></HTML>\r\n" ESC "[4i");
        printing::ClosePrintJob(false, false);
        const bool rightward = rotation == 90;
        size_t count = 0;
        for (const auto& page : printing::Recorder.Pages) {
            ExpectOnTheSheet(page);
            std::vector<InkBox> boxes;
            for (const auto& t : page.Texts)
                if (t.Text.find(u"TURNED-LINE-") != std::u16string::npos) boxes.push_back(BoxOf(t));
            count += boxes.size();
            // Lines are a line apart; a fixed cell's font may be a pixel taller than that, as
            // unturned lines' are.
            for (size_t i = 0; i < boxes.size(); ++i) {
                EXPECT_GT(boxes[i].Bottom - boxes[i].Top, boxes[i].Right - boxes[i].Left)
                    << "line " << i << " does not run along the sheet's height";
                if (i == 0) continue;
                if (rightward)
                    EXPECT_GE(boxes[i].Left, boxes[i - 1].Right - 2) << "line " << i << " is not right of the one before";
                else
                    EXPECT_LE(boxes[i].Right, boxes[i - 1].Left + 2) << "line " << i << " is not left of the one before";
            }
        }
        EXPECT_EQ(count, 60u);
        EXPECT_EQ(printing::Recorder.Pages.size(), 2u) << "sixty lines fit no sheet across";
    }
}

// The paper a markup asks for is one a sheet can be: a size smaller than any sheet is the
// smallest (half an inch), one larger than the printer's set-up holds is the largest it holds,
// and a size of nothing or less is none, so the one given before it stays.
TEST_F(DefaultPrinting, AMarkupsPaperSizeIsOneASheetCanHave) {
    const struct {
        std::string Head;
        uint16_t Width, Length;  // tenths of a millimetre
    } cases[] = {
        {"<PAGESIZE X=1 Y=1>", 127, 127},
        {"<PAGESIZE X=0.1in Y=0.2in>", 127, 127},
        {"<PAGESIZE X=8in Y=5in><PAGESIZE X=0 Y=-5in>", 2032, 1270},
        {"<PAGESIZE X=8in Y=5in><PAGESIZE X=-1in Y=-99999999>", 1778, 1270},
        {"<PAGESIZE X=200in Y=99999>", 32767, 32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Head);
        StartAfresh("VT220");
        Feed(ESC "[5i<HTML>" + c.Head + "<BODY><PRE>\r\nPAPER LINE\r\n</PRE></BODY></HTML>\r\n" ESC "[4i");
        EXPECT_NE(Printed().find(u"PAPER LINE"), std::u16string::npos);
        const std::vector<uint8_t>& dm = printing::Recorder.DevMode;
        ASSERT_GE(dm.size(), printing::devmode::FixedPart);
        EXPECT_EQ(printing::devmode::Get16(dm, printing::devmode::PaperSize), 256);
        EXPECT_EQ(printing::devmode::Get16(dm, printing::devmode::PaperWidth), c.Width);
        EXPECT_EQ(printing::devmode::Get16(dm, printing::devmode::PaperLength), c.Length);
    }
}

// A markup's newspaper columns: each column starts a column offset right of the one before and
// its lines end a gutter short of the next; a column that is full goes on in the next one on the
// same sheet.
TEST_F(DefaultPrinting, AMarkupsColumnsPlaceTheText) {
    std::string lines;
    for (int i = 0; i < 100; ++i) lines += "ROW" + std::to_string(100 + i) + "\r\n";
    lines += std::string(60, 'W') + "\r\n";
    StartAfresh("VT220");
    Feed(ESC "[5i<HTML><BODY LEFTMARGIN=1in COLUMNOFFSET=3in COLUMNGUTTER=0.5in><PRE>\r\n" + lines +
         "</PRE></BODY></HTML>\r\n" ESC "[4i");
    printing::ClosePrintJob(false, false);
    ASSERT_EQ(printing::Recorder.Pages.size(), 1u) << "the second column went to a sheet of its own";
    const auto& page = printing::Recorder.Pages[0];
    // At 300 dots per inch with the printable area 75 dots in from the paper's edge.
    const int32_t first = 300 - 75, second = first + 900, textWidth = 900 - 150;
    std::vector<int32_t> starts;
    for (const auto& t : page.Texts) {
        if (t.Text.find(u"ROW1") == 0) starts.push_back(t.X);
        const int32_t column = t.X >= second ? second : first;
        EXPECT_LE(t.X + t.Width, column + textWidth + 1) << "a line runs into the gutter";
    }
    ASSERT_EQ(starts.size(), 100u);
    EXPECT_EQ(starts.front(), first);
    EXPECT_EQ(starts.back(), second);
    EXPECT_EQ(std::count(starts.begin(), starts.end(), first) + std::count(starts.begin(), starts.end(), second), 100);
}

// A host that closes the connection inside a transparent print ends the run: what it sent prints
// when the job is flushed, and the program is back to the terminal.
TEST_F(DefaultPrinting, AHostThatClosesInsideATransparentPrintStillHasItPrinted) {
    StartAfresh("VT220", emulation_test::Line::RecordedRlogin);
    // A run that waited for ever for its end sequence is stopped as Alt-A would stop it.
    static int idleTurns;
    idleTurns = 0;
    emulation::Keyboard.Hooks.WaitForMessage = [] {
        if (++idleTurns > 500) emulation::Keyboard.AbortRequested = true;
    };
    const std::string sent = ESC "[5iCUT BEFORE DISCONNECT\r\nSECOND CUT LINE\r\n";
    socket.Arrive(connections::testing::Bytes(sent.begin(), sent.end()));
    socket.hostClosed = true;
    connections::connectionLayer.ReceiveMode = 0;
    emulation::ReceiveFromHost();
    const bool aborted = emulation::Keyboard.AbortRequested;
    emulation::Keyboard.AbortRequested = false;
    EXPECT_FALSE(aborted) << "the run went on after the host had gone";
    EXPECT_FALSE(emulation::Passthrough.Active);
    // The idle flush closes the job, with the wizard holding it until then.
    EXPECT_NE(printing::PrintJob.WizardState, 0);
    EXPECT_EQ(Printed(), u"CUT BEFORE DISCONNECT|SECOND CUT LINE|");
}

// The window closed inside a transparent print the host never ends: the run ends as at a
// hang-up, with what the host sent printed, and the main loop is left to end the program.
TEST_F(DefaultPrinting, ClosingTheWindowInsideATransparentPrintEndsItWithItsTextPrinted) {
    StartAfresh("VT220", emulation_test::Line::RecordedRlogin);
    static int idleTurns;
    idleTurns = 0;
    emulation::Keyboard.Hooks.WaitForMessage = [] {
        // The close, as the window's close box gives it once the save question let it.
        if (++idleTurns == 20) console::Neighbours.EndSession();
        if (idleTurns > 500) emulation::Keyboard.AbortRequested = true;
    };
    const std::string sent = ESC "[5iOPEN ENDED PRINT\r\n";
    socket.Arrive(connections::testing::Bytes(sent.begin(), sent.end()));
    connections::connectionLayer.ReceiveMode = 0;
    emulation::ReceiveFromHost();
    const bool aborted = emulation::Keyboard.AbortRequested;
    emulation::Keyboard.AbortRequested = false;
    const uint8_t exitCode = emulation::MainRoutine.ExitCode;
    emulation::MainRoutine.ExitCode = emulation::ExitRun;
    EXPECT_FALSE(aborted) << "the print went on after the window was closed";
    EXPECT_FALSE(emulation::Passthrough.Active);
    EXPECT_NE(exitCode, emulation::ExitRun) << "the close was lost";
    EXPECT_EQ(Printed(), u"OPEN ENDED PRINT|");
}

// A host line goes on after what is drawn in a cell of its own: a no-break space, a character the
// print font lacks, a box-drawing character.
TEST_F(DefaultPrinting, APrintedLineGoesOnAfterACellOfItsOwn) {
    console::CreateCellBitmaps();
    const struct {
        const char* Type;
        std::string Sent;
    } cases[] = {
        {"VT220", "NBSP\xa0INSIDE THIS LINE"},
        {"VT220", "EURO \x80 INSIDE THIS LINE"},
        {"WYSE60", "BOX \xc4 INSIDE THIS LINE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sent);
        StartAfresh(c.Type);
        const std::string start = c.Type == std::string("VT220") ? ESC "[5i" : ESC "d#";
        const std::string end = c.Type == std::string("VT220") ? ESC "[4i" : "\x14";
        Feed(start + c.Sent + "\r\nNEXT LINE\r\n" + end);
        printing::ClosePrintJob(false, false);
        ASSERT_EQ(printing::Recorder.Pages.size(), 1u);
        const auto& page = printing::Recorder.Pages[0];
        std::vector<int32_t> rows;
        int32_t insideX = -1, nextY = -1;
        for (const auto& t : page.Texts) {
            if (t.Text.find(u"NEXT LINE") != std::u16string::npos) nextY = t.Y;
            else rows.push_back(t.Y);
            if (t.Text.find(u"INSIDE") != std::u16string::npos) insideX = t.X;
        }
        for (const auto& g : page.Glyphs) rows.push_back(g.Cell.Y);
        for (const auto& r : page.PictureRects) rows.push_back(r.Y);
        ASSERT_FALSE(rows.empty());
        for (int32_t y : rows) EXPECT_EQ(y, rows[0]) << "the line breaks";
        EXPECT_GT(insideX, page.Texts[0].X);
        EXPECT_GT(nextY, rows[0]);
    }
    console::FreeGlyphBitmaps();
}

// On a right-to-left line a barcode and a picture go left of the print position, on the sheet,
// and the text after them goes on to their left.
TEST_F(DefaultPrinting, RightToLeftBarcodesAndPicturesGoLeftOfThePosition) {
    WriteBmp(Downloads() + "red.bmp", 40, 20);  // the host names it in the download folder
    const std::string objects[] = {"<BARCODE STYLE=CODE128B SRC=RTL-128 POINTSIZE=24>",
                                   "<IMG SRC=red.bmp>"};
    for (const std::string& object : objects) {
        SCOPED_TRACE(object);
        StartAfresh("VT220");
        Settings.DownloadDir = Downloads();
        Feed(ESC "[5i<HTML><BODY DIR=RTL><PRE>\r\nFIRST" + object + "LAST\r\n</PRE></BODY></HTML>\r\n" ESC "[4i");
        printing::ClosePrintJob(false, false);
        ASSERT_EQ(printing::Recorder.Pages.size(), 1u);
        const auto& page = printing::Recorder.Pages[0];
        ExpectOnTheSheet(page);
        int32_t left = INT32_MAX, right = INT32_MIN;
        for (const auto& r : page.Rects) left = std::min(left, r.Rect.X), right = std::max(right, r.Rect.X + r.Rect.Width);
        for (const auto& r : page.PictureRects) left = std::min(left, r.X), right = std::max(right, r.X + r.Width);
        ASSERT_LT(left, right) << "nothing drawn";
        const printing::DrawnText* first = nullptr;
        const printing::DrawnText* last = nullptr;
        for (const auto& t : page.Texts) {
            if (t.Text == u"FIRST") first = &t;
            if (t.Text == u"LAST") last = &t;
        }
        ASSERT_NE(first, nullptr);
        ASSERT_NE(last, nullptr);
        EXPECT_LE(right, first->X) << "drawn over the text before it";
        EXPECT_LT(last->X, left) << "the text after it is not left of it";
    }
}

// A POSTNET code prints when it is written as a ZIP code of 5, 9 or 11 digits and nothing else:
// a code with a hyphen, or one whose digits are ten, is an illegal barcode.
TEST_F(DefaultPrinting, APostnetCodeIsAZipCodeAsWritten) {
    const struct {
        const char* code;
        bool bars;
    } cases[] = {{"123456789", true}, {"12345-6789", false}, {"\"12345 67890\"", false}, {"12345", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        StartAfresh("VT220");
        Feed(ESC "[5i<HTML><BODY><PRE>\r\n<BARCODE STYLE=POSTNET SRC=" + std::string(c.code) +
             ">\r\n</PRE></BODY></HTML>\r\n" ESC "[4i");
        const std::u16string printed = Printed();
        ASSERT_EQ(printing::Recorder.Pages.size(), 1u);
        EXPECT_EQ(printing::Recorder.Pages[0].Rects.empty(), !c.bars);
        EXPECT_EQ(printed.find(u"Illegal barcode") == std::u16string::npos, c.bars);
    }
}

// No sheet comes out that carries nothing: a blank at a wrap in a font that fills the page, a form
// feed after a screen print, a job of only a form feed or only blank lines, a barcode taller than
// the page, a place below the paper.
TEST_F(DefaultPrinting, NoSheetComesOutEmpty) {
    const struct {
        const char* Name;
        std::vector<std::string> Commands;
        std::string Sent;
        size_t Sheets;
    } cases[] = {
        {"a blank at a wrap", {"PRINTLEVEL HIGH", "PRINTFONT 500"}, ESC "[5iONE TWO\r\n" ESC "[4i", 6},
        {"a form feed after a screen print", {}, ESC "[2J" ESC "[HSCREEN" ESC "[2i" ESC "[5i\f" ESC "[4i", 1},
        {"only a form feed", {}, ESC "[5i\f" ESC "[4i", 0},
        {"only blank lines", {}, ESC "[5i\r\n\r\n  \r\n" ESC "[4i", 0},
        {"a barcode taller than the page", {},
         ESC "[5i<HTML><BODY><PRE>\r\n<BARCODE STYLE=CODE128B SRC=TALL POINTSIZE=99999999>\r\n</PRE></BODY></HTML>\r\n" ESC "[4i",
         1},
        {"a place below the paper", {},
         ESC "[5i<HTML><BODY><PRE>\r\n<GOTO Y=99999999>BELOW\r\n</PRE></BODY></HTML>\r\n" ESC "[4i", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        StartAfresh("VT220");
        for (const std::string& command : c.Commands) ASSERT_TRUE(Run(command));
        Feed(c.Sent);
        printing::ClosePrintJob(false, false);
        EXPECT_EQ(EmptySheets(), std::vector<std::string>{});
        EXPECT_EQ(printing::Recorder.Pages.size(), c.Sheets);
        for (const auto& page : printing::Recorder.Pages) ExpectOnTheSheet(page);
        // A document without a sheet is dropped, not sent to the printer.
        if (c.Sheets == 0) EXPECT_FALSE(std::count(printing::Recorder.Events.begin(), printing::Recorder.Events.end(), "EndDoc"));
    }
}

// Places and spacings far outside the page are held to its printable area: the text stays on
// the sheet, each line in a place of its own.
TEST_F(DefaultPrinting, TextHeldToThePrintableArea) {
    const struct {
        const char* Name;
        std::string Body;
        size_t Lines;
    } cases[] = {
        {"a line spacing of nothing",
         "<PAGESIZE LINESPACING=1e-300>\r\nLINE ONE\r\nLINE TWO\r\nLINE THREE\r\n", 3},
        {"a place far above and left of the page",
         "<GOTO X=-99999999 Y=-99999999>LINE ONE\r\nLINE TWO\r\nLINE THREE\r\n", 3},
        {"a font's line spacing of nothing",
         "<FONT LINESPACING=1e-300>LINE ONE\r\nLINE TWO\r\nLINE THREE\r\n", 3},
        {"a font's line spacing of nothing, then a bigger font",
         "<FONT LINESPACING=1e-300>LINE ONE\r\n<BIG>LINE TWO\r\nLINE THREE\r\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        StartAfresh("VT220");
        Feed(ESC "[5i<HTML><BODY><PRE>\r\n" + c.Body + "</PRE></BODY></HTML>\r\n" ESC "[4i");
        printing::ClosePrintJob(false, false);
        ASSERT_EQ(printing::Recorder.Pages.size(), 1u);
        const auto& page = printing::Recorder.Pages[0];
        ExpectOnTheSheet(page);
        std::vector<int32_t> rows;
        for (const auto& t : page.Texts) {
            EXPECT_GT(t.FontHeight, 0);
            if (t.Text.find(u"LINE") != std::u16string::npos) rows.push_back(t.Y);
        }
        ASSERT_EQ(rows.size(), c.Lines);
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(std::adjacent_find(rows.begin(), rows.end()), rows.end()) << "two lines on one spot";
        // No line prints into the one above it: lines are at least their font's height apart.
        for (const auto& t : page.Texts)
            for (const auto& above : page.Texts)
                if (above.Y < t.Y)
                    EXPECT_GE(t.Y - above.Y, above.FontHeight - 1) << "lines overlap";
    }
}

namespace {

std::string Repeated(std::string_view text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

}  // namespace

// Every place and size a tag gives is held to the sheet: what the tag draws lies on the printable
// area, and the text around it stays on the sheet in its order; so do the places and sizes that
// nested superscripts and subscripts give, and text in a font turned any way, whole.
TEST_F(DefaultPrinting, EveryPlaceAndSizeOfTheMarkupIsHeldToTheSheet) {
    WriteBmp("red.bmp", 40, 20);
    const std::string far = "99999999", back = "-99999999";
    const std::string barcode = "<BARCODE STYLE=CODE128B SRC=HELD-128 POINTSIZE=24 ";
    const std::string tags[] = {
        barcode + "Y=" + back + ">",
        barcode + "Y=" + far + ">",
        barcode + "X=" + far + ">",
        barcode + "X=" + back + ">",
        barcode + "BARWIDTH=1in>",
        "<HR X=" + far + " WIDTH=2in>",
        "<HR Y=" + far + ">",
        "<HR WIDTH=" + far + ">",
        "<HR SIZE=" + far + ">",
        "<HR X=" + back + " Y=" + back + ">",
        "<IMG SRC=red.bmp X=" + far + " Y=" + far + ">",
        "<IMG SRC=red.bmp X=" + back + " Y=" + back + ">",
        "<IMG SRC=red.bmp BORDER=" + far + ">",
        "<IMG SRC=red.bmp HSPACE=" + far + ">",
        "<IMG SRC=red.bmp WIDTH=" + back + ">",
        "<IMG SRC=red.bmp HEIGHT=" + back + ">",
        "<BODY LEFTMARGIN=" + far + ">",
        "<BODY RIGHTMARGIN=" + far + ">",
        "<BODY RIGHTMARGIN=" + back + ">",
        "<BODY TOPMARGIN=" + far + ">",
        "<BODY BOTTOMMARGIN=" + far + ">",
        "<BODY BOTTOMMARGIN=" + back + ">",
        "<BODY GUTTER=" + far + ">",
        "<GOTO X=" + far + " Y=" + far + ">",
        "<FONT POINTSIZE=" + far + " PITCH=" + far + ">",
        barcode.substr(0, barcode.find("SRC=") + 4) + "HELD-" + std::string(100, 'W') + ">",
        Repeated("<SUP>", 60) + "UP" + Repeated("</SUP>", 60),
        Repeated("<SUB>", 60) + "DOWN" + Repeated("</SUB>", 60),
        Repeated("<SUB>", 60),
        Repeated("</SUP>", 60) + Repeated("</SUB>", 60),
        "<FONT ROTATION=90>",
        "<FONT ROTATION=180>",
        "<FONT ROTATION=270>",
        "<FONT ROTATION=-90>",
        "<FONT ROTATION=45>",
        "<FONT ROTATION=99999999999>",
        "<FONT ROTATION=90 POINTSIZE=" + far + ">",
        "<GOTO X=" + far + " Y=" + far + "><FONT ROTATION=270>",
        "<GOTO X=" + far + " Y=" + far + "><FONT ROTATION=90>",
        "<FONT ROTATION=90>" + std::string(70, 'W') + "<U>" + std::string(10, ' ') + "</U>",
    };
    const auto& caps = printing::Recorder.Caps;
    for (const std::string& tag : tags) {
        SCOPED_TRACE(tag);
        StartAfresh("VT220");
        Feed(ESC "[5i<HTML><BODY><PRE>\r\nFIRST LINE\r\n" + tag +
             "AFTER\r\nLAST LINE\r\n</PRE></BODY></HTML>\r\n" ESC "[4i");
        std::u16string printed = Printed();
        EXPECT_EQ(EmptySheets(), std::vector<std::string>{});
        for (const auto& page : printing::Recorder.Pages) {
            ExpectOnTheSheet(page);
            for (const auto& t : page.Texts) {
                // Turned text is drawn from a corner of its turned box: a quarter clockwise from its
                // right edge.
                if (t.Escapement % 3600 != 0)
                    EXPECT_LE(BoxOf(t).Right, caps.HorzRes + 1) << "a character runs off the side";
                else
                    EXPECT_LE(t.X + printing::Recorder.Font.AveCharWidth, caps.HorzRes)
                        << "a character runs off the side";
            }
        }
        std::erase(printed, u' ');
        std::erase(printed, u'|');
        for (const std::u16string& text : {u"FIRSTLINE", u"AFTER", u"LASTLINE"})
            EXPECT_NE(printed.find(text), std::u16string::npos)
                << "lost: " << std::string(text.begin(), text.end());
        EXPECT_LT(printed.find(u"FIRSTLINE"), printed.find(u"LASTLINE"));
    }
}

// Every place and size attribute of every tag, at values far beyond the page either way, of
// nothing, below a dot, and with letters after its digits: the job ends, its lines print in their
// order on sheets that each carry something, and everything drawn lies on the printable area.
TEST_F(DefaultPrinting, EveryPlaceAndSizeAttributeAtAnyValueKeepsTheJobOnTheSheet) {
    Settings.DownloadDir = Downloads();
    WriteBmp(Downloads() + "red.bmp", 40, 20);
    enum Where { Head, Body, Line };
    const struct {
        Where Place;
        std::string Tag;  // the tag's name and the attributes it needs besides
        std::vector<std::string> Attributes;
    } tags[] = {
        {Head,
         "PAGESIZE",
         {"LENGTH", "LINESPACING", "ROTATEWIDTH", "ROTATEPITCH", "X", "Y", "DOTSPERINCH",
          "IMGDOTSPERINCH", "WIDTH"}},
        {Body,
         "BODY",
         {"LEFTMARGIN", "RIGHTMARGIN", "TOPMARGIN", "BOTTOMMARGIN", "COLUMNOFFSET", "COLUMNGUTTER",
          "GUTTER", "DOTSPERINCH", "IMGDOTSPERINCH", "WIDTH"}},
        {Line, "GOTO", {"X", "Y"}},
        {Line, "GOTO ALIGN=BOTTOM", {"Y"}},
        {Line, "HR", {"SIZE", "WIDTH", "OUTLINE", "X", "Y"}},
        {Line, "FONT", {"SIZE", "POINTSIZE", "PITCH", "LINESPACING", "ROTATION", "WIDTH"}},
        {Line, "IMG SRC=red.bmp", {"WIDTH", "HEIGHT", "X", "Y", "BORDER", "HSPACE", "VSPACE"}},
        {Line,
         "BARCODE STYLE=CODE128B SRC=SWEEP-128",
         {"POINTSIZE", "SIZE", "X", "Y", "BARWIDTH", "ROTATION"}},
    };
    const std::string values[] = {"99999999999",   "-99999999999", "0",    "1e-300",
                                  "1e300",         "7abc",         "\"\"", "+99999999999",
                                  "-99999999999%", "99999999999%"};
    for (const auto& tag : tags) {
        for (const std::string& attribute : tag.Attributes) {
            for (const std::string& value : values) {
                const std::string set = "<" + tag.Tag + " " + attribute + "=" + value + ">";
                SCOPED_TRACE(set);
                StartAfresh("VT220");
                Settings.DownloadDir = Downloads();
                Feed(ESC "[5i<HTML>" +
                     std::string(tag.Place == Head ? "<HEAD>" + set + "</HEAD>" : "") +
                     (tag.Place == Body ? set : std::string("<BODY>")) + "<PRE>\r\nFIRST LINE\r\n" +
                     (tag.Place == Line ? set : std::string()) +
                     "AFTER\r\nLAST LINE\r\n</PRE></BODY></HTML>\r\n" ESC "[4i");
                std::u16string printed = Printed();
                EXPECT_EQ(EmptySheets(), std::vector<std::string>{});
                for (const auto& page : printing::Recorder.Pages) ExpectOnTheSheet(page);
                std::erase(printed, u' ');
                std::erase(printed, u'|');
                const size_t first = printed.find(u"FIRSTLINE"), after = printed.find(u"AFTER"),
                             last = printed.find(u"LASTLINE");
                EXPECT_NE(first, std::u16string::npos) << "lost: FIRST LINE";
                EXPECT_NE(after, std::u16string::npos) << "lost: AFTER";
                EXPECT_NE(last, std::u16string::npos) << "lost: LAST LINE";
                EXPECT_LT(first, last) << "out of order";
            }
        }
    }
}

// A barcode or a picture that does not fit the rest of its line starts the next one, and text
// keeps a barcode's quiet zone clear on both sides, in either direction.
TEST_F(DefaultPrinting, ABarcodeOrPictureThatDoesNotFitItsLineStartsTheNext) {
    WriteBmp(Downloads() + "red.bmp", 300, 20);  // 2.5 inches at 120 picture dots an inch, where the host may name it
    const std::string longText(60, 'W');
    const struct {
        std::string Object;
        bool Barcode;
    } cases[] = {{"<BARCODE STYLE=CODE128B SRC=FITS-THE-LINE-128 POINTSIZE=24>", true},
                 {"<IMG SRC=red.bmp>", false}};
    for (const auto& c : cases) {
        for (const bool rightToLeft : {false, true}) {
            for (const std::string& before : {std::string("AB"), longText}) {
                SCOPED_TRACE(c.Object + (rightToLeft ? ", right to left" : "") + ", after " +
                             std::to_string(before.size()) + " characters");
                StartAfresh("VT220");
                Settings.DownloadDir = Downloads();
                Feed(ESC "[5i<HTML><BODY" + std::string(rightToLeft ? " DIR=RTL" : "") +
                     "><PRE>\r\n" + before + c.Object + "CD\r\n</PRE></BODY></HTML>\r\n" ESC "[4i");
                printing::ClosePrintJob(false, false);
                ASSERT_EQ(printing::Recorder.Pages.size(), 1u);
                const auto& page = printing::Recorder.Pages[0];
                ExpectOnTheSheet(page);
                int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
                const auto take = [&](const printing::PixelRect& r) {
                    left = std::min(left, r.X), right = std::max(right, r.X + r.Width);
                    top = std::min(top, r.Y), bottom = std::max(bottom, r.Y + r.Height);
                };
                for (const auto& r : page.Rects) take(r.Rect);
                for (const auto& r : page.PictureRects) take(r);
                ASSERT_LT(left, right) << "nothing drawn";
                // Inside the line's margins, and clear of every text on its rows.
                const int32_t quiet = c.Barcode ? 10 * 12 * 300 / 1000 : 0;  // ten bars of 12 mils
                const int32_t column = printing::Recorder.Font.AveCharWidth;
                for (const auto& t : page.Texts) {
                    if (t.Text.find_first_not_of(u"ABCDW") != std::u16string::npos)
                        continue;                                   // the caption
                    const int32_t middle = t.Y + t.FontHeight / 2;  // a text on the drawing's rows
                    if (middle < top || middle >= bottom) continue;
                    const int32_t textRight = t.X + column * static_cast<int32_t>(t.Text.size());
                    EXPECT_TRUE(textRight + quiet <= left || t.X >= right + quiet)
                        << std::string(t.Text.begin(), t.Text.end()) << " at " << t.X << ".."
                        << textRight << " beside the drawing at " << left << ".." << right;
                }
            }
        }
    }
}

// Underlined blanks are a rule the host asked for: drawn wherever they stand, and a sheet that
// holds only them is a sheet.
TEST_F(DefaultPrinting, UnderlinedBlanksAreDrawn) {
    const struct {
        const char* Name;
        std::string Body;
        size_t Sheets;
    } cases[] = {
        {"a signature rule alone", "<U>                    </U>\r\n", 1},
        {"a signature rule before the name", "<U>                    </U>\r\nSIGNED\r\n", 1},
        {"underlined no-break spaces", "<U>&nbsp;&nbsp;&nbsp;&nbsp;</U>\r\n", 1},
        {"underlined blanks after a field separator", "<U>\x1c        </U>\r\n", 1},
        {"blanks without an underline", "                    \r\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        StartAfresh("VT220");
        Feed(ESC "[5i<HTML><BODY><PRE>\r\n" + c.Body + "</PRE></BODY></HTML>\r\n" ESC "[4i");
        printing::ClosePrintJob(false, false);
        ASSERT_EQ(printing::Recorder.Pages.size(), c.Sheets);
        if (c.Sheets == 0) continue;
        int32_t rule = 0;
        for (const auto& t : printing::Recorder.Pages[0].Texts)
            if (t.Underline && t.Text.find_first_not_of(u" \u00a0") == std::u16string::npos)
                rule += static_cast<int32_t>(t.Text.size());
        EXPECT_GE(rule, 4) << "the underlined blanks are not drawn";
    }
}

// Text underlined across a tab is underlined across the columns the tab skips: the rule runs
// unbroken from the first underlined character to the last, on the line, in either direction.
TEST_F(DefaultPrinting, AnUnderlinedTabIsUnderlinedAcrossItsColumns) {
    const struct {
        const char* Name;
        std::string Line;
        bool RightToLeft;
        int32_t Columns;  // underlined, from the first underlined character to the last
    } cases[] = {
        {"a tab between words", "<U>AB\tCD</U>", false, 10},
        {"a tab at the line's start", "<U>\tCD</U>", false, 10},
        {"two tabs", "NAME <U>\t\tX</U>", false, 12},
        {"a tab between words, right to left", "<U>AB\tCD</U>", true, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        StartAfresh("VT220");
        Feed(ESC "[5i<HTML><BODY" + std::string(c.RightToLeft ? " DIR=RTL" : "") + "><PRE>\r\n" +
             c.Line + "\r\n</PRE></BODY></HTML>\r\n" ESC "[4i");
        printing::ClosePrintJob(false, false);
        ASSERT_EQ(printing::Recorder.Pages.size(), 1u);
        const int32_t column = printing::Recorder.Font.AveCharWidth;
        ASSERT_GT(column, 0);
        std::vector<std::pair<int32_t, int32_t>> spans;  // each underlined text, left and right
        for (const auto& t : printing::Recorder.Pages[0].Texts)
            if (t.Underline)
                spans.emplace_back(t.X, t.X + column * static_cast<int32_t>(t.Text.size()));
        ASSERT_FALSE(spans.empty());
        std::sort(spans.begin(), spans.end());
        for (size_t k = 1; k < spans.size(); ++k)
            EXPECT_EQ(spans[k].first, spans[k - 1].second) << "the underline breaks at " << spans[k - 1].second;
        EXPECT_EQ(spans.back().second - spans.front().first, c.Columns * column);
    }
}

// A picture taller than its line makes the line grow: it covers nothing of the line above, the
// line after it starts below it, at a line's start it keeps its alignment with the text after it,
// and after text on its line it hangs from the line's top beside that text.
TEST_F(DefaultPrinting, APictureTallerThanItsLineMakesTheLineGrow) {
    WriteBmp(Downloads() + "tall.bmp", 20, 60);  // 50 by 150 dots, three lines high
    const struct {
        const char* Name;
        std::string Line;
        char Align;  // at the line's start: 'B' its foot on the baseline, 'M' centred on it
    } cases[] = {
        {"standing on the baseline", "<IMG SRC=tall.bmp>AFTER", 'B'},
        {"centred on the line", "<IMG SRC=tall.bmp ALIGN=MIDDLE>AFTER", 'M'},
        {"framed", "<IMG SRC=tall.bmp BORDER=8>AFTER", 0},
        {"after text", "BEFORE <IMG SRC=tall.bmp>AFTER", 0},
        {"framed and centred after text", "BEFORE <IMG SRC=tall.bmp BORDER=8 ALIGN=MIDDLE>AFTER", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        StartAfresh("VT220");
        Settings.DownloadDir = Downloads();
        // Lines down the page, so that the picture has room above it on the sheet.
        Feed(ESC "[5i<HTML><BODY><PRE>\r\n\r\n\r\n\r\n\r\nFIRST LINE\r\n" + c.Line +
             "\r\nNEXT LINE\r\n</PRE></BODY></HTML>\r\n" ESC "[4i");
        printing::ClosePrintJob(false, false);
        ASSERT_EQ(printing::Recorder.Pages.size(), 1u);
        const auto& page = printing::Recorder.Pages[0];
        ExpectOnTheSheet(page);
        ASSERT_EQ(page.PictureRects.size(), 1u);
        const printing::PixelRect picture = page.PictureRects[0];
        int32_t top = picture.Y, bottom = picture.Y + picture.Height;  // with its frame
        for (const auto& r : page.Rects) top = std::min(top, r.Rect.Y), bottom = std::max(bottom, r.Rect.Y + r.Rect.Height);
        const printing::DrawnText* first = nullptr;
        const printing::DrawnText* before = nullptr;
        const printing::DrawnText* after = nullptr;
        const printing::DrawnText* next = nullptr;
        for (const auto& t : page.Texts) {
            if (t.Text == u"FIRST LINE") first = &t;
            if (t.Text.starts_with(u"BEFORE")) before = &t;
            if (t.Text == u"AFTER") after = &t;
            if (t.Text == u"NEXT LINE") next = &t;
        }
        ASSERT_TRUE(first && after && next);
        EXPECT_GE(top, first->Y + first->FontHeight) << "the picture covers the line above";
        EXPECT_GE(next->Y, bottom) << "the next line starts inside the picture";
        const int32_t baseline = after->Y + after->FontHeight * 4 / 5;
        if (c.Align == 'B') EXPECT_NEAR(baseline, picture.Y + picture.Height - 1, 1);
        if (c.Align == 'M') EXPECT_NEAR(baseline, picture.Y + picture.Height / 2, 1);
        if (before != nullptr) {
            EXPECT_EQ(after->Y, before->Y) << "the text on the picture's line moved";
            EXPECT_GE(top, before->Y) << "the picture rises above its line";
        }
    }
}

// A face chosen by the markup brings its own coverage: what it has prints in it, not in glyph
// cells of the fall-back faces.
TEST_F(DefaultPrinting, AMarkupFaceBringsItsOwnCoverage) {
    printing::Recorder.FaceCoverage["GreekFace"] = {{0x20, 0x7E}, {0x391, 0x3C9}};
    Settings.PassthroughCodePage.Set(65001);
    Feed(ESC "[5i<HTML><BODY><PRE>\r\n<FONT FACE=GreekFace>OMEGA \xce\xa9</FONT>\r\n</PRE></BODY></HTML>\r\n" ESC "[4i");
    printing::ClosePrintJob(false, false);
    ASSERT_EQ(printing::Recorder.Pages.size(), 1u);
    const auto& page = printing::Recorder.Pages[0];
    EXPECT_TRUE(page.Glyphs.empty()) << "the face's own character went to the fall-back faces";
    std::u16string printed;
    for (const auto& t : page.Texts) printed += t.Text;
    EXPECT_NE(printed.find(u'\u03a9'), std::u16string::npos);
}

// A character struck over itself prints bold as the character the host sent, in the job's code
// page, as it does plain.
TEST_F(DefaultPrinting, AnOverstruckCharacterIsTheHostsCharacter) {
    Settings.PrintWizard = 0;
    Feed(ESC "[5i\x80 \x80\b\x80 \xe9\b\xe9\r\n" ESC "[4i");
    printing::ClosePrintJob(false, false);
    ASSERT_EQ(printing::Recorder.Pages.size(), 1u);
    std::u16string plain, bold;
    for (const auto& t : printing::Recorder.Pages[0].Texts) (t.Bold ? bold : plain) += t.Text;
    for (const auto& g : printing::Recorder.Pages[0].Glyphs) plain += g.Chars;
    EXPECT_NE(plain.find(u'\u20ac'), std::u16string::npos);
    EXPECT_EQ(bold, u"\u20ac\u00e9");
}

// A screen printed as a page writes the page it got and the layout it chose to the printer's
// debug log.
TEST_F(DefaultPrinting, AScreenPageLogsItsPageAndLayout) {
    Settings.DebugPrinting = 1;
    static std::vector<std::string> logged;
    logged.clear();
    printing::PrintHostPort.DebugWindowAppend = [](std::string_view line) { logged.emplace_back(line); };
    Feed(ESC "[2J" ESC "[HSCREEN LOG" ESC "[2i");
    printing::ClosePrintJob(false, false);
    std::string all;
    for (const std::string& line : logged) all += line;
    for (const char* expected : {"Printable page height = 3150 dots at 300 dots per inch",
                                 "   top offset = 75 dots", "Printable page width = 2400 dots",
                                 "   left offset = 75 dots", "Character width = ", "Left margin (from edge of paper)",
                                 "Font height = ", "   Top margin (from edge of paper)", "Line spacing = "})
        EXPECT_NE(all.find(expected), std::string::npos) << expected << " in\n" << all;
}

// A document's line spacing sizes its print font too: a spacing whose font the page cannot hold
// (taller than the page, or wider than a line) is none, or each character would fill a line of
// its own and each line a sheet. One that fits is kept.
TEST_F(DefaultPrinting, ALineSpacingTallerThanThePageLeavesEachLineWhole) {
    const struct {
        const char* Head;
        int32_t Distance;  // from the first line to the second, in dots of the 300 dpi sheet; 0: any
    } cases[] = {
        {"<PAGESIZE LINESPACING=65535>", 0},
        {"<PAGESIZE LINESPACING=12in>", 0},
        {"<FONT LINESPACING=99999999>", 0},
        {"<PAGESIZE LINESPACING=1in>", 300},
        // Around the printable page's height of 3150 dots: a font that tall is wider than a line.
        {"<PAGESIZE DOTSPERINCH=300 LINESPACING=3149>", 0},
        {"<PAGESIZE DOTSPERINCH=300 LINESPACING=3150>", 0},
        {"<PAGESIZE DOTSPERINCH=300 LINESPACING=3151>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Head);
        StartAfresh("VT220");
        Feed(ESC "[5i<HTML>" + std::string(c.Head) + "<BODY><PRE>\r\nLINE ONE\r\nLINE TWO\r\n</PRE></BODY></HTML>\r\n" ESC "[4i");
        printing::ClosePrintJob(false, false);
        EXPECT_EQ(EmptySheets(), std::vector<std::string>{});
        EXPECT_LE(printing::Recorder.Pages.size(), 2u);
        std::vector<std::pair<size_t, int32_t>> lines;
        for (size_t p = 0; p < printing::Recorder.Pages.size(); ++p) {
            ExpectOnTheSheet(printing::Recorder.Pages[p]);
            for (const auto& t : printing::Recorder.Pages[p].Texts)
                if (t.Text == u"LINE ONE" || t.Text == u"LINE TWO") lines.emplace_back(p, t.Y);
        }
        ASSERT_EQ(lines.size(), 2u) << "each line drawn whole";
        if (c.Distance > 0) {
            EXPECT_EQ(lines[1].first, lines[0].first);
            EXPECT_EQ(lines[1].second - lines[0].second, c.Distance);
        }
    }
}

// A LISTING or XMP block ends at its end tag however the host spaces or cases it, and the markup after
// it works again: the tags behind the end print nothing and change the font as they should.
TEST_F(DefaultPrinting, EveryEndTagOfAListingGivesTheMarkupBack) {
    const struct {
        const char* Block;
        const char* End;
    } cases[] = {
        {"LISTING", "</LISTING>"},  {"LISTING", "</listing>"},  {"LISTING", "< / listing >"},
        {"LISTING", "</ LISTING>"}, {"LISTING", "</LISTING >"}, {"LISTING", "< /LISTING>"},
        {"XMP", "</XMP>"},          {"XMP", "< / xmp >"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.End);
        StartAfresh("VT220");
        Feed(ESC "[5i<HTML><BODY><" + std::string(c.Block) + ">L1 <B>\r\n" + c.End +
             "AFTER<B>BOLD</B>\r\n</BODY></HTML>\r\n" ESC "[4i");
        printing::ClosePrintJob(false, false);
        std::u16string all;
        bool bold = false;
        for (const auto& page : printing::Recorder.Pages)
            for (const auto& t : page.Texts) {
                all += t.Text;
                if (t.Text == u"BOLD") bold = t.Bold;
            }
        // Inside the block a tag is text; behind it, none is, and B makes its text bold.
        EXPECT_EQ(std::string(all.begin(), all.end()), "L1 <B>AFTERBOLD");
        EXPECT_TRUE(bold);
    }
}
