#include "emulation/receive_loop.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../common/allocation_counter.h"
#include "../console/fake_console_window.h"
#include "app/host_input_wiring.h"
#include "commands/interpreter.h"
#include "commands/password_scramble.h"
#include "commands/settings_record.h"
#include "connections/comm_interface.h"
#include "connections/connection_layer.h"
#include "connections/receive_ring.h"
#include "console/console_settings.h"
#include "console/idle_refresh.h"
#include "console/screen_buffer.h"
#include "emulation/operations/operation_catalogue.h"
#include "emulation/operations/screen_operations.h"
#include "emulation/operations/screen_pages.h"
#include "emulation/operations/term_executor.h"
#include "emulation/parser/recogniser.h"
#include "emulation/text/host_char_display.h"
#include "emulation/types/term_types.h"

namespace emulation {
namespace {

using console::ConsoleLayer;
using console_test::RingRow;

int32_t FixedTick() {
    return 1;
}

class ReceiveLoopTest : public ::testing::Test {
  public:
    void SetUp() override { Start("VT220"); }
    void TearDown() override {
        SetRecogniserSource(nullptr);
        ResetTermOpHandlers();
        console::SetScreenWindow(nullptr);
    }

    void Start(const char* type) {
        commands::ResetSettingsToDefaults();
        commands::ResetInterpreter();
        console_test::ResetConsoleForTest(window);
        connections::ResetCommLayer();
        // A line that carries every byte as data (on Telnet 0xFF is IAC).
        connections::connectionLayer.settings.CommMethod = connections::CommMethodSerial;
        ResetEmulatorState();
        ResetScreenOperations();
        ResetScreenPages();
        ResetRecogniser();
        ResetTermExecutor();
        ResetReceiveLoop();
        InstallTermOperations();
        UseHostRecogniserSource();
        app::ConnectEmulatorToHost();
        ASSERT_TRUE(SetTerminalType(type, false));
        ReceiveLoop.Hooks.Ticks = FixedTick;
    }

    // Feeds the bytes and runs passes until the ring is empty.
    static void Feed(std::string_view bytes, bool fast = true) {
        app::ReceiveHostBytes(bytes, fast);
    }

    static std::u16string Cells(int32_t row, int32_t from, int32_t count) {
        std::u16string s;
        for (int32_t c = from; c < from + count; ++c)
            s.push_back(
                console::CellChar(console::TermScreenRing.Cells[console::CellIndex(row, c)]));
        return s;
    }

    console_test::FakeConsoleWindow window;
    static inline int telnetSeed = 0;
};

// A random stream of the things hosts send: text runs, controls, cursor
// addressing, erasures, shifts and designations, upper-half bytes.
std::string RandomStream(std::mt19937& rng, size_t pieces) {
    std::string s;
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (size_t i = 0; i < pieces; ++i) {
        switch (pick(14)) {
            case 0:
            case 1:
            case 2: {
                const int n = 1 + pick(120);
                for (int k = 0; k < n; ++k) s.push_back(static_cast<char>(0x20 + pick(95)));
                break;
            }
            case 3:
                s += "\r\n";
                break;
            case 4:
                s += "\x1B[" + std::to_string(pick(30)) + ";" + std::to_string(pick(90)) + "H";
                break;
            case 5:
                s += pick(2) ? "\x1B[K" : "\x1B[1K";
                break;
            case 6:
                s += pick(2) ? "\x0E" : "\x0F";
                break;
            case 7:
                s += std::string("\x1B(") + "0BA<>"[pick(5)];
                break;
            case 8:
                s += std::string("\x1B)") + "0B"[pick(2)];
                break;
            case 9:
                s += pick(2) ? "\x1BN" : "\x1BO";
                break;
            case 10: {
                const int n = 1 + pick(20);
                for (int k = 0; k < n; ++k) s.push_back(static_cast<char>(0xA0 + pick(96)));
                break;
            }
            case 11:
                s.append(static_cast<size_t>(1 + pick(5)), "qxa"[pick(3)]);
                break;
            case 12:
                s += std::string("\x1B~\x1B}\x1B|").substr(static_cast<size_t>(pick(3)) * 2, 2);
                break;
            default:
                s += "\x1B[" + std::to_string(pick(5)) + "C\b\t";
                break;
        }
    }
    return s;
}

TEST_F(ReceiveLoopTest, RunGatheringAndThePlainPathGiveTheSameScreen) {
    for (const char* type : {"VT220", "LINUX", "WYSE60", "N7900", "TV965"}) {
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            std::mt19937 rng(seed);
            const std::string stream = RandomStream(rng, 200);
            Start(type);
            Feed(stream, true);
            const auto fastCells = console::TermScreenRing.Cells;
            const int32_t fastRow = ConsoleLayer.CursorRow;
            const int32_t fastCol = ConsoleLayer.CursorCol;
            Start(type);
            Feed(stream, false);
            const auto& slowCells = console::TermScreenRing.Cells;
            ASSERT_EQ(fastCells.size(), slowCells.size());
            for (size_t i = 0; i < fastCells.size(); ++i)
                ASSERT_EQ(fastCells[i], slowCells[i]) << type << " seed " << seed << " cell " << i;
            ASSERT_EQ(fastRow, ConsoleLayer.CursorRow) << type << " seed " << seed;
            ASSERT_EQ(fastCol, ConsoleLayer.CursorCol) << type << " seed " << seed;
        }
    }
}

// Streams of one kind each, for the parts of the path with their own shortcuts:
// colour changes, cursor addressing, and UTF-8 text.
std::string SgrStream(std::mt19937& rng, size_t pieces) {
    std::string s;
    for (size_t i = 0; i < pieces; ++i) {
        s += "\x1B[" + std::to_string(rng() % 50) + ";" + std::to_string(30 + rng() % 20) +
             (rng() % 4 == 0 ? ";1;4;7m" : "m");
        s.append(1 + rng() % 12, static_cast<char>('a' + rng() % 26));
        if (rng() % 6 == 0) s += "\x1B[m\r\n";
        if (rng() % 9 == 0) s += "\x1B[;;5m";
    }
    return s;
}

std::string CursorStream(std::mt19937& rng, size_t pieces) {
    std::string s;
    for (size_t i = 0; i < pieces; ++i) {
        switch (rng() % 4) {
            case 0:
                s += "\x1B[" + std::to_string(rng() % 30) + ";" + std::to_string(rng() % 90) + "H";
                break;
            case 1:
                s += "\x1B[" + std::to_string(rng() % 30) + "f";
                break;
            case 2:
                s += "\x1B=" + std::string(1, static_cast<char>(0x20 + rng() % 26)) +
                     std::string(1, static_cast<char>(0x20 + rng() % 82));
                break;
            default:
                s += "\x1BY" + std::string(1, static_cast<char>(0x20 + rng() % 26)) +
                     std::string(1, static_cast<char>(0x20 + rng() % 82));
                break;
        }
        s.append(1 + rng() % 10, static_cast<char>('A' + rng() % 26));
    }
    return s;
}

// What full-screen programs send to redraw: cursor positions, mostly with
// a run of text after each, some past the last row or column, the runs now
// and then of the window's width; after them, often, an erase in the line
// or of the screen (from a pending wrap, too), and now and then a colour,
// an insert mode change or a line end.
std::string CursorWritesStream(std::mt19937& rng, size_t pieces) {
    static const char* const erases[] = {
        "\x1B[K",  "\x1B[0K", "\x1B[1K", "\x1B[2K", "\x1B[X",  "\x1B[1X", "\x1B[5X", "\x1B[17X",
        "\x1B[80X", "\x1B[0X", "\x1B[J",  "\x1B[0J", "\x1B[1J", "\x1B[K\x1B[K"};
    std::string s;
    for (size_t i = 0; i < pieces; ++i) {
        s += "\x1B[" + std::to_string(1 + rng() % 26) + ";" + std::to_string(1 + rng() % 84) + "H";
        const size_t n = rng() % 8 == 0 ? rng() % 90 : rng() % 12;
        for (size_t k = 0; k < n; ++k) s.push_back(static_cast<char>(0x20 + rng() % 95));
        if (rng() % 3 != 0) s += erases[rng() % std::size(erases)];
        switch (rng() % 24) {
            case 0:
                s += "\x1B[3" + std::to_string(rng() % 8) + "m";
                break;
            case 1:
                s += "\x1B[4h";
                break;
            case 2:
                s += "\x1B[4l";
                break;
            case 3:
                s += "\r\n";
                break;
            case 4:
                s += "\x1B[H";
                break;
            case 5:
                s += "\x1B[4" + std::to_string(rng() % 8) + "m";
                break;
            default:
                break;
        }
    }
    return s;
}

std::string Utf8Stream(std::mt19937& rng, size_t pieces) {
    static const char* const words[] = {
        "caf\xC3\xA9", "\xCE\xB1\xCE\xB2", "\xE2\x94\x80\xE2\x94\x82", "\xF0\x9F\x98\x80", "plain",
        "\xC3", "\xE2\x94", "\x80\xBF", "\r\n", "\x1B[2;5H", "\xEF\xBB\xBF",
        // wide, U+FFFF, a line's worth, shifts, insert mode
        "\xE4\xB8\xAD\xE6\x96\x87", "\xEF\xBF\xBF",
        "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
        "abcdefghijabcdefghijabcdefghij\xCE\xB1\xCE\xB1\xCE\xB1",
        "\x0E", "\x0F", "\x1B[4h", "\x1B[4l", "\x1B[7m", "\t",
        // a surrogate, overlong forms, a lead before ASCII
        "\xED\xA0\x80", "\xE0\x80\xAF", "\xC0\xAF", "\xE2\x94x"};
    std::string s;
    for (size_t i = 0; i < pieces; ++i) {
        s += words[rng() % std::size(words)];
        if (rng() % 3 == 0) s += ' ';
    }
    return s;
}

// Control sequences of decimal parameters in the forms hosts write them,
// among short runs: each form comes again and again, so that most of them
// are read through the entry remembered for their final byte.
std::string ParameterFormStream(std::mt19937& rng, size_t pieces) {
    static const char* const forms[] = {"",
                                        "5",
                                        ";7",
                                        "5;",
                                        ";",
                                        ";;",
                                        "3;4;5",
                                        "0;0",
                                        "007;012",
                                        "1;31",
                                        "99999999999;2",
                                        "0;;1",
                                        ";44",
                                        "1;;4",
                                        "31;;5;",
                                        ";;5",
                                        "1;2;3;4;5;6;7;8;9;10;11;12;13",
                                        "0000000000042",
                                        "4294967297",
                                        "999999999;2147483648",
                                        "127;31",
                                        "31;127",
                                        "1;127;44"};
    static const char finals[] = {'H', 'f', 'm', 'J', 'K', 'A', 'd', 'G', 'C'};
    std::string s;
    for (size_t i = 0; i < pieces; ++i) {
        s += "\x1B[";
        s += forms[rng() % std::size(forms)];
        s += finals[rng() % std::size(finals)];
        const size_t n = rng() % 7;
        for (size_t k = 0; k < n; ++k) s.push_back(static_cast<char>('a' + rng() % 26));
    }
    return s;
}

// What a full-screen file manager draws: cursor positions (the last column
// and past it among them), bare and short renditions and character set
// switches between short runs of text and line-drawing characters.
std::string FileManagerStream(std::mt19937& rng, size_t pieces) {
    static const char* const sequences[] = {
        "\x1B(B", "\x1B(0", "\x1B)0", "\x1B[m", "\x1B[0m", "\x1B[1m", "\x1B[7m",
        "\x1B[30;46m", "\x1B[K", "\x1B[4C", "\x0E", "\x0F", "\x1B(A", "\x1BN", "\x1B[4h",
        "\x1B[4l", "\x1B)B", "\x1B*0", "\x1B~", "\x1B(B\x1B(B", "\x1B(0\x1B(0"};
    std::string s;
    for (size_t i = 0; i < pieces; ++i) {
        if (rng() % 3 == 0)
            s += "\x1B[" + std::to_string(1 + rng() % 25) + ";" + std::to_string(76 + rng() % 6) +
                 "H";
        else if (rng() % 2 == 0)
            s += "\x1B[" + std::to_string(1 + rng() % 25) + ";" + std::to_string(1 + rng() % 80) +
                 "H";
        const size_t count = rng() % 4;
        for (size_t k = 0; k < count; ++k) s += sequences[rng() % std::size(sequences)];
        const size_t n = rng() % 8;
        for (size_t k = 0; k < n; ++k) s.push_back("qxlkmj .aZ9"[rng() % 11]);
        // A box's edge, long enough to reach the last column from most places.
        if (rng() % 16 == 0) s += "m" + std::string(20 + rng() % 70, 'q') + "j";
    }
    return s;
}

using StreamMaker = std::string (*)(std::mt19937&, size_t);

void ExpectSameScreen(const char* type, StreamMaker make, bool utf8, void (*start)(const char*),
                      void (*feed)(std::string_view, bool)) {
    for (uint32_t seed = 1; seed <= 25; ++seed) {
        std::mt19937 rng(seed);
        const std::string stream = make(rng, 300);
        auto run = [&](bool fast) {
            start(type);
            if (utf8) {
                commands::Settings.CodePage.Set(0x40000);
                EmulatorState.GR = 14;
            }
            feed(stream, fast);
            // Lines scrolled in a jump are shown from the ring once the output stops.
            console::StatusIdleUpdate();
        };
        run(true);
        const auto fastCells = console::TermScreenRing.Cells;
        const auto fastFlags = console::TermScreenRing.Flags;
        const auto fastChars = console::ConsoleScreen.Chars;
        const auto fastAttrs = console::ConsoleScreen.Attrs;
        const int32_t fastRow = ConsoleLayer.CursorRow;
        const int32_t fastCol = ConsoleLayer.CursorCol;
        const auto fastAttr = ConsoleLayer.DirectAttr;
        run(false);
        const auto& slowCells = console::TermScreenRing.Cells;
        ASSERT_EQ(fastCells.size(), slowCells.size());
        for (size_t i = 0; i < fastCells.size(); ++i)
            ASSERT_EQ(fastCells[i], slowCells[i]) << type << " seed " << seed << " cell " << i;
        ASSERT_TRUE(fastFlags == console::TermScreenRing.Flags) << type << " seed " << seed;
        ASSERT_TRUE(fastChars == console::ConsoleScreen.Chars) << type << " seed " << seed;
        ASSERT_TRUE(fastAttrs == console::ConsoleScreen.Attrs) << type << " seed " << seed;
        ASSERT_EQ(fastRow, ConsoleLayer.CursorRow) << type << " seed " << seed;
        ASSERT_EQ(fastCol, ConsoleLayer.CursorCol) << type << " seed " << seed;
        ASSERT_EQ(fastAttr, ConsoleLayer.DirectAttr) << type << " seed " << seed;
    }
}

ReceiveLoopTest* current = nullptr;

// The fixture's own start, for ExpectSameScreen.
void StartCurrent(const char* type) {
    current->Start(type);
}

TEST_F(ReceiveLoopTest, ColourCursorAndUtf8StreamsGiveTheSameScreenOnBothPaths) {
    current = this;
    auto* start = &StartCurrent;
    auto* feed = &Feed;
    // A UTF-8 host's ASCII takes the lanes an 8-bit host's does.
    for (const bool utf8 : {false, true}) {
        for (const char* type : {"VT220", "LINUX", "SCOANSI", "TV965"}) {
            SCOPED_TRACE(testing::Message() << type << (utf8 ? " UTF-8" : ""));
            ExpectSameScreen(type, SgrStream, utf8, start, feed);
        }
    }
    for (const char* type : {"VT220", "LINUX", "WYSE60", "TV965", "N7900"}) {
        SCOPED_TRACE(type);
        ExpectSameScreen(type, CursorStream, false, start, feed);
    }
    for (const bool utf8 : {false, true}) {
        for (const char* type : {"VT220", "LINUX", "SCOANSI"}) {
            SCOPED_TRACE(testing::Message() << type << (utf8 ? " UTF-8" : ""));
            ExpectSameScreen(type, ParameterFormStream, utf8, start, feed);
            ExpectSameScreen(type, CursorStream, utf8, start, feed);
        }
    }
    // N7900 reads seven bits: no byte there starts a multibyte character.
    for (const char* type : {"LINUX", "VT220", "SCOANSI", "VOVUZIVA", "N7900"}) {
        SCOPED_TRACE(type);
        ExpectSameScreen(type, Utf8Stream, true, start, feed);
    }
}

TEST_F(ReceiveLoopTest, FileManagerOutputGivesTheSameScreenOnBothPaths) {
    current = this;
    for (const bool utf8 : {false, true}) {
        for (const char* type : {"LINUX", "VT220", "SCOANSI", "WYSE60"}) {
            SCOPED_TRACE(testing::Message() << type << (utf8 ? " UTF-8" : ""));
            ExpectSameScreen(type, FileManagerStream, utf8, StartCurrent, Feed);
        }
    }
}

// UTF-8 text after a colour, on a line of its own or after a sequence among
// text, that ends exactly where the ring's storage ends: the next bytes wait
// at its start, and both paths go on with them.
TEST_F(ReceiveLoopTest, Utf8TextEndingAtTheRingsEndGoesOnAtItsStart) {
    using connections::ReceiveRing;
    for (const char* before : {"ab\x1B[0m", "ab\r\n\x1B[0m", "ab\r\n"}) {
        const std::string text = std::string(before) + "\xC3\xA9" + "aaaaaaa";
        std::string lines;
        while (lines.size() + 20 < ReceiveRing::kSize - text.size()) lines += "xxxxxxx\r\n";
        lines.append(ReceiveRing::kSize - text.size() - lines.size() - 2, 'y');
        lines += "\r\n";
        std::u16string screens[2];
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(testing::Message() << testing::PrintToString(std::string(before))
                                            << (fast ? " fast" : " plain"));
            Start("VT220");
            commands::Settings.CodePage.Set(0x40000);
            EmulatorState.GR = commands::kGSetCodePage;
            Feed(lines, fast);
            ASSERT_EQ(connections::CommReceiveRing().read, static_cast<int32_t>(lines.size()));
            Feed(text + "tail\r\n", fast);
            EXPECT_EQ(connections::CommReceiveRing().Count(), 0);
            for (int32_t row = 1; row <= ConsoleLayer.ScreenRows; ++row)
                screens[fast] += Cells(row, 1, 80);
        }
        EXPECT_EQ(screens[1], screens[0]);
        EXPECT_NE(screens[0].find(u"\u00E9aaaaaaatail"), std::u16string::npos);
    }
}

// Coloured lines with their line ends (CR LF, a lone CR, a lone LF) taken in
// the same run as the words around them, under the settings that change what
// a line end does: the screen is the plain path's, and a handler put in place
// of the line feed's runs as often.
std::string ColouredLinesStream(std::mt19937& rng, size_t pieces) {
    static const char* const ends[] = {"\r\n", "\r\n", "\r", "\n", "\r\n\r\n"};
    std::string s;
    for (size_t i = 0; i < pieces; ++i) {
        s += "\x1B[" + std::to_string(30 + rng() % 8) + ";" + std::to_string(40 + rng() % 8) + "m";
        s.append(1 + rng() % 9, static_cast<char>('a' + rng() % 26));
        s += "\x1B[0m ";
        if (rng() % 4 == 0) s += ends[rng() % 5];
        if (rng() % 11 == 0) s += "\x1B[" + std::to_string(1 + rng() % 24) + ";1H";
    }
    return s;
}

TEST_F(ReceiveLoopTest, LineEndsBetweenColouredLinesGiveTheSameScreenOnBothPaths) {
    current = this;
    static int setting = 0;
    static int lineFeeds[2] = {};
    static bool fastFeed = false;
    auto start = [](const char* type) {
        current->Start(type);
        switch (setting) {
            case 1:
                commands::Settings.AutoLF = 1;
                break;
            case 2:
                EmulatorState.NewLineMode = true;
                break;
            case 3:
                ReceiveLoop.NcrMode = true;
                break;
            case 4:
                RegisterTermOp(OpLineFeed,
                               [](TermOp, const TermOpParams&) { ++lineFeeds[fastFeed]; });
                break;
            default:
                break;
        }
    };
    for (setting = 0; setting <= 4; ++setting) {
        for (const char* type : {"VT220", "LINUX", "SCOANSI"}) {
            SCOPED_TRACE(testing::Message() << type << " setting " << setting);
            lineFeeds[0] = lineFeeds[1] = 0;
            ExpectSameScreen(type, ColouredLinesStream, false, start,
                             [](std::string_view bytes, bool fast) {
                                 fastFeed = fast;
                                 Feed(bytes, fast);
                             });
            EXPECT_EQ(lineFeeds[1], lineFeeds[0]);
            if (setting == 4) EXPECT_GT(lineFeeds[0], 0);
        }
        ResetTermOpHandlers();
        commands::Settings.AutoLF = 0;
        ReceiveLoop.NcrMode = false;
    }
}

// Boxes drawn in line drawing as a full-screen program draws them: edges on
// and near the last column, runs that reach it or wrap past it, with the wrap
// turned off and on, in insert mode, in protected fields and between
// renditions.
std::string BoxEdgeStream(std::mt19937& rng, size_t pieces) {
    static const char* const sequences[] = {
        "\x1B(B",  "\x1B[m",   "\x1B[7m",     "\x1B[1;33;44m", "\x1B[4h", "\x1B[4l",
        "\x1B[?7l", "\x1B[?7h", "\x1B[1\"q", "\x1B[0\"q",     "\x0E",    "\x0F",
        "\x1B[3C",  "\x1B[K"};
    static const char kBox[] = "qxlkjmtuvwn";
    std::string s;
    for (size_t i = 0; i < pieces; ++i) {
        const uint32_t column = rng() % 2 ? 70 + rng() % 12 : 1 + rng() % 80;
        s += "\x1B[" + std::to_string(1 + rng() % 25) + ";" + std::to_string(column) + "H";
        for (size_t k = rng() % 3; k > 0; --k) s += sequences[rng() % std::size(sequences)];
        s += "\x1B(0";
        const size_t n = 1 + rng() % (rng() % 4 == 0 ? 24 : 4);
        const char edge = kBox[rng() % (std::size(kBox) - 1)];
        for (size_t k = 0; k < n; ++k)
            s.push_back(rng() % 3 ? edge : kBox[rng() % (std::size(kBox) - 1)]);
        if (rng() % 2) s += "\x1B(B";
        if (rng() % 4 == 0) s += "ab";
        if (rng() % 10 == 0) s += "\r\n";
    }
    return s;
}

// The fixture's start with bitmaps for the box-drawing characters, which
// then take the glyphs' own characters.
void StartCurrentWithGlyphs(const char* type) {
    current->Start(type);
    for (int32_t n = 0; n < console::kLineGraphicsSlots; ++n) console::SetLineGraphicsGlyph(n, true);
}

TEST_F(ReceiveLoopTest, BoxEdgesInLineDrawingGiveTheSameScreenOnBothPaths) {
    current = this;
    for (const bool glyphs : {false, true}) {
        for (const bool utf8 : {false, true}) {
            for (const char* type : {"VT220", "LINUX", "SCOANSI", "WYSE60"}) {
                SCOPED_TRACE(testing::Message()
                             << type << (utf8 ? " UTF-8" : "") << (glyphs ? " glyphs" : ""));
                ExpectSameScreen(type, BoxEdgeStream, utf8,
                                 glyphs ? StartCurrentWithGlyphs : StartCurrent, Feed);
            }
        }
    }
    for (int32_t n = 0; n < console::kLineGraphicsSlots; ++n) console::SetLineGraphicsGlyph(n, false);
}

// Designations and rendition lists the whole path met before are carried out
// again from what it kept; what they mean may change between two passes (the
// set "<" names, the rendition handler, the terminal type), and the next one
// must then be read afresh, as the plain path reads it.
TEST_F(ReceiveLoopTest, RepeatedDesignationsAndRenditionsFollowWhatTheyMeanNow) {
    auto kindRow = [this](bool fast) {
        Start("VT220");
        commands::Settings.CharsetKind = commands::kGSetAscii;
        Feed("\x1B(<q\x1B(Bq\x1B(<q\x1B(Bq", fast);
        commands::Settings.CharsetKind = commands::kGSetLineDrawing;
        Feed("\x1B(<q\x1B(Bq\x1B(<q", fast);
        return Cells(1, 1, 7);
    };
    EXPECT_EQ(kindRow(false), u"qqqq\u2500q\u2500");
    EXPECT_EQ(kindRow(true), kindRow(false));

    static int renditions = 0;
    renditions = 0;
    Feed("\x1B[7mA\x1B[mB\x1B[7mC\x1B[mD");
    RegisterTermOp(OpSelectGraphicRendition, [](TermOp, const TermOpParams&) { ++renditions; });
    Feed("\x1B[7mE\x1B[mF\x1B[7mG");
    EXPECT_EQ(renditions, 3);
    ResetTermOpHandlers();

    // Long rows of one designation again and again, more than a pass takes
    // between its checks, between short runs.
    current = this;
    auto designations = [](std::mt19937& rng, size_t pieces) {
        std::string s;
        for (size_t i = 0; i < pieces / 10; ++i) {
            s += rng() % 2 ? "ab" : "\x1B[5;7Hqq";
            const char* designation = rng() % 2 ? "\x1B(0" : "\x1B(B";
            for (size_t k = 1 + rng() % 150; k > 0; --k) s += designation;
            s += "xq";
        }
        return s;
    };
    ExpectSameScreen("VT220", designations, false, StartCurrent, Feed);

    // The file manager's output, its second half under another type.
    current = this;
    auto switchHalfway = [](std::string_view bytes, bool fast) {
        const size_t half = bytes.size() / 2;
        Feed(bytes.substr(0, half), fast);
        ASSERT_TRUE(SetTerminalType("SCOANSI", false));
        Feed(bytes.substr(half), fast);
    };
    ExpectSameScreen("VT220", FileManagerStream, false, StartCurrent, switchHalfway);
}

// Private modes, other marked sequences and two-byte escapes (ESC M, ESC 7)
// as full-screen programs send them, again and again between runs and cursor
// positions: the whole path reads each one from what the recogniser made of
// the same bytes before, and what they do to what follows (wrap, origin,
// insert, cursor, scrolling) must be what the plain path gets; halfway the
// type changes, and with it what they mean.
TEST_F(ReceiveLoopTest, PrivateModesAndShortEscapesGiveTheSameScreenOnBothPaths) {
    current = this;
    auto privateModes = [](std::mt19937& rng, size_t pieces) {
        static const char* const sequences[] = {
            "\x1B[?25l", "\x1B[?25h", "\x1B[?7l",  "\x1B[?7h",   "\x1B[?6h", "\x1B[?6l",
            "\x1B[?1h",  "\x1B[?1l",  "\x1B[?12l", "\x1B[?9999h", "\x1B[?;h", "\x1B[?25;7l",
            "\x1B[=5h",  "\x1B[=5l",  "\x1B[>4;1m", "\x1B[<1h",   "\x1B[?5W", "\x1B[4h",
            "\x1B[4l",   "\x1B[5;20r", "\x1B[r",   "\x1B[?0007l", "\x1B[?7;25h",
            "\x1BM",     "\x1B" "7",  "\x1B" "8",  "\x1B" "D",   "\x1B" "E", "\x1B=",
            "\x1B>",     "\x1BH",     "\x1B" "c",  "\x1B" "0",   "\x1B~",    "\x1BN"};
        std::string s;
        for (size_t i = 0; i < pieces; ++i) {
            if (rng() % 3 == 0)
                s += "\x1B[" + std::to_string(1 + rng() % 25) + ";" +
                     std::to_string(70 + rng() % 12) + "H";
            const size_t count = 1 + rng() % 3;
            for (size_t k = 0; k < count; ++k) s += sequences[rng() % std::size(sequences)];
            const size_t n = rng() % 14;
            for (size_t k = 0; k < n; ++k) s.push_back(static_cast<char>('a' + rng() % 26));
            if (rng() % 8 == 0) s += "\r\n";
        }
        return s;
    };
    auto switchHalfway = [](std::string_view bytes, bool fast) {
        const size_t half = bytes.size() / 2;
        Feed(bytes.substr(0, half), fast);
        ASSERT_TRUE(SetTerminalType("SCOANSI", false));
        Feed(bytes.substr(half), fast);
    };
    for (const bool utf8 : {false, true}) {
        for (const char* type : {"VT220", "LINUX", "SCOANSI", "WYSE60"}) {
            SCOPED_TRACE(testing::Message() << type << (utf8 ? " UTF-8" : ""));
            ExpectSameScreen(type, privateModes, utf8, StartCurrent, Feed);
        }
        ExpectSameScreen("VT220", privateModes, utf8, StartCurrent, switchHalfway);
    }
}

// Cursor forward moves between the runs of a line go straight to the screen
// unit's move, and to a handler registered in its place when there is one.
TEST_F(ReceiveLoopTest, CursorForwardMovesBetweenRunsReachARegisteredHandler) {
    Feed("\x1B[2;1Hab\x1B[3Ccd\x1B[12Cef");
    EXPECT_EQ(Cells(2, 1, 21), u"ab   cd            ef");
    // This one also changes the set "<" names, which the designation after
    // it must see.
    static int moves = 0;
    moves = 0;
    RegisterTermOp(OpCursorForward, [](TermOp, const TermOpParams& p) {
        moves += p[0];
        commands::Settings.CharsetKind = commands::kGSetLineDrawing;
    });
    commands::Settings.CharsetKind = commands::kGSetAscii;
    Feed("\x1B[3;1Hab\x1B(<q\x1B(Bq\x1B(<q\x1B[3Ccd\x1B(<q\x1B(B\x1B[12Cef");
    EXPECT_EQ(moves, 15);
    EXPECT_EQ(Cells(3, 1, 10), u"abqqqcd\u2500ef");
    ResetTermOpHandlers();
}

TEST_F(ReceiveLoopTest, CursorWritesGiveTheSameScreenOnBothPaths) {
    current = this;
    for (const char* type : {"LINUX", "VT220", "SCOANSI", "WYSE60"}) {
        SCOPED_TRACE(type);
        ExpectSameScreen(type, CursorWritesStream, false, StartCurrent, Feed);
    }
    for (const char* type : {"LINUX", "VT220"}) {
        SCOPED_TRACE(testing::Message() << type << " UTF-8");
        ExpectSameScreen(type, CursorWritesStream, true, StartCurrent, Feed);
    }
}

// Output that arrives a few bytes at a time splits runs and control
// sequences between passes, and the program's waiting-output hook makes the
// console defer the caret; the screen is still the plain path's, and once the
// output has ended the caret stands on the cursor.
TEST_F(ReceiveLoopTest, StreamsArrivingInPiecesGiveTheSameScreenAndPlaceTheCaret) {
    current = this;
    auto start = [](const char* type) {
        current->Start(type);
        ConsoleLayer.Hooks.CommInputReady = [](int32_t count) {
            return count >= 0 && connections::CommInputReady(static_cast<uint32_t>(count));
        };
    };
    auto feed = [](std::string_view bytes, bool fast) {
        std::mt19937 sizes(7);
        size_t at = 0;
        while (at < bytes.size() || connections::CommInputReady(0)) {
            const size_t n = std::min<size_t>(1 + sizes() % 9, bytes.size() - at);
            connections::StoreReceivedBytes(reinterpret_cast<const uint8_t*>(bytes.data()) + at, n);
            at += n;
            if (fast)
                ReceiveFromHost();
            else
                ReferenceReceiveFromHost();
        }
        EXPECT_FALSE(ConsoleLayer.CaretPending);
        EXPECT_EQ(console::ConsoleScreen.WindowCursorRow, ConsoleLayer.CursorRow - 1);
    };
    for (const char* type : {"VT220", "LINUX", "SCOANSI"}) {
        SCOPED_TRACE(type);
        ExpectSameScreen(type, SgrStream, false, start, feed);
        ExpectSameScreen(type, CursorStream, false, start, feed);
        ExpectSameScreen(type, Utf8Stream, true, start, feed);
    }
}

// Upper-half text with C1 bytes among it: a C1 byte is a control whether it
// comes alone or right after upper-half text (0x9F, APC, included).
std::string UpperHalfStream(std::mt19937& rng, size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) {
        const int n = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < n; ++k) s.push_back(static_cast<char>(0xA0 + rng() % 96));
        if (rng() % 2) s.push_back(static_cast<char>(0x80 + rng() % 32));
        if (rng() % 3 == 0) s += "text\x1B\\";
        if (rng() % 5 == 0) s += "\r\n";
    }
    return s;
}

TEST_F(ReceiveLoopTest, UpperHalfTextAndC1BytesGiveTheSameScreenOnBothPaths) {
    current = this;
    auto start = [](const char* type) { current->Start(type); };
    auto feed = [](std::string_view bytes, bool fast) { Feed(bytes, fast); };
    for (const char* type : {"LINUX", "VT220", "VT420", "SCOANSI"}) {
        SCOPED_TRACE(type);
        ExpectSameScreen(type, UpperHalfStream, false, start, feed);
    }
}

// An upper-half byte that the set in GR maps to nothing (NUL of the
// line-drawing set) shows nothing, so in insert mode it makes no room: the
// row stays as it was, on either pass, alone or repeated.
TEST_F(ReceiveLoopTest, InsertModeMakesNoRoomForAByteThatShowsNothing) {
    for (const char* type : {"VT220", "VT320"}) {
        for (const std::string_view tail :
             {std::string_view("\x80"), std::string_view("\x80\x80\x80")}) {
            for (bool fast : {true, false}) {
                SCOPED_TRACE(testing::Message() << type << " " << tail.size() << " fast=" << fast);
                Start(type);
                Feed("AB\r\x1B)0\x1B~\x1B[4h", fast);
                ASSERT_TRUE(ReceiveLoop.InsertMode);
                Feed(tail, fast);
                EXPECT_EQ(RingRow(1).substr(0, 4), "AB  ");
                EXPECT_EQ(ConsoleLayer.CursorCol, 1);
                // The next character still makes its room.
                Feed("x", fast);
                EXPECT_EQ(RingRow(1).substr(0, 4), "xAB ");
            }
        }
    }
}

// Embedded field attributes: text after one takes the colour of the field it
// lands in, cell by cell, over cells of other colours.
std::string FieldStream(std::mt19937& rng, size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) {
        switch (rng() % 4) {
            case 0:
                s += std::string("\x1BG") + "0124468<"[rng() % 8];
                break;
            case 1:
                s += "\x1B=" + std::string(1, static_cast<char>(0x20 + rng() % 4)) +
                     std::string(1, static_cast<char>(0x20 + rng() % 30));
                break;
            case 2:
                s += "\r\n";
                break;
            default:
                s.append(1 + rng() % 15, static_cast<char>('a' + rng() % 26));
                break;
        }
    }
    return s;
}

TEST_F(ReceiveLoopTest, FieldColouredTextGivesTheSameScreenOnBothPaths) {
    current = this;
    auto start = [](const char* type) {
        current->Start(type);
        // A screen of many colours for the fields to be found in.
        auto& cells = console::TermScreenRing.Cells;
        for (size_t i = 0; i < cells.size(); ++i)
            cells[i] = console::MakeCell(u'.', ConsoleLayer.AttrColorMap[(i * 7 / 3) % 16]);
    };
    auto feed = [](std::string_view bytes, bool fast) { Feed(bytes, fast); };
    for (const char* type : {"VIEWPOINT", "N7901", "WYSE60", "TV965"}) {
        SCOPED_TRACE(type);
        ExpectSameScreen(type, FieldStream, false, start, feed);
    }
}

// On Telnet, commands, doubled 255s and CR NUL sit between the data bytes;
// the fast path takes plain data straight from the ring and must leave every
// one of them to the byte reader.
std::string TelnetStream(std::mt19937& rng, size_t count) {
    static const char* const inserts[] = {"\r\0",         "\r\n", "\xFF\xFF", "\xFF\xF1",
                                          "\xFF\xFB\x01", "\0",   "\r"};
    std::string s;
    std::string text = (rng() % 2 == 0) ? RandomStream(rng, count) : SgrStream(rng, count);
    for (char c : text) {
        s.push_back(c);
        if (rng() % 11 == 0)
            s += std::string(inserts[rng() % std::size(inserts)], rng() % 7 == 0 ? 2 : 1);
    }
    return s;
}

TEST_F(ReceiveLoopTest, TelnetStreamsGiveTheSameScreenOnBothPaths) {
    current = this;
    auto start = [](const char* type) {
        current->Start(type);
        connections::connectionLayer.settings.CommMethod = connections::CommMethodTelnet;
        commands::Settings.IgnoreNul = (current->telnetSeed % 2) ? 1 : 0;
    };
    auto feed = [](std::string_view bytes, bool fast) { Feed(bytes, fast); };
    for (const char* type : {"VT220", "LINUX", "WYSE60"}) {
        for (telnetSeed = 0; telnetSeed < 2; ++telnetSeed) {
            SCOPED_TRACE(type);
            ExpectSameScreen(type, TelnetStream, false, start, feed);
        }
    }
}

// What editors, pagers and file managers send to scroll: scroll regions set and reset, reverse
// index and index at the margins and inside them, line inserts and deletes of one or many lines,
// scrolls up and down, line feeds at the bottom margin, in colours so that blanked lines show the
// attribute they were blanked in.
std::string ScrollingOpsStream(std::mt19937& rng, size_t pieces) {
    static const char* const ops[] = {"\x1BM", "\x1B" "D", "\x1B" "E", "\n", "\x1B[L", "\x1B[M",
                                      "\x1B[3L", "\x1B[5M", "\x1B[30L", "\x1B[2S", "\x1B[T",
                                      "\x1B[H\x1BM", "\x1B[24H\n", "\x1B[r", "\x1B[2J"};
    std::string s;
    for (size_t i = 0; i < pieces; ++i) {
        switch (rng() % 8) {
            case 0: {
                const unsigned top = 1 + rng() % 12;
                s += "\x1B[" + std::to_string(top) + ";" + std::to_string(top + 1 + rng() % 12) +
                     "r";
                break;
            }
            case 1:
                s += "\x1B[" + std::to_string(1 + rng() % 24) + "H";
                break;
            case 2:
                s += "\x1B[4" + std::to_string(rng() % 8) + "m";
                break;
            default:
                s += ops[rng() % std::size(ops)];
                break;
        }
        s.append(rng() % 20, static_cast<char>('a' + rng() % 26));
    }
    return s;
}

// Jump scroll turns ring lines over and repaints the window once a jump is due: whenever no lines
// are pending the window shows the ring's rows, and what it shows in the end, once the idle
// refresh has painted the lines still pending, is what the plain path shows with jump scroll off,
// every line drawn on the window as it comes.
TEST_F(ReceiveLoopTest, JumpScrollingOperationsShowWhatThePlainPathShows) {
    struct Case {
        uint16_t jump;
        bool burst;  // output waiting all along
        bool due;    // a paint would show at once
    };
    const Case cases[] = {{100, true, true},  {100, true, false}, {100, false, true},
                          {50, true, true},   {50, false, true}};
    for (const char* type : {"VT220", "LINUX", "SCOANSI"}) {
        for (const Case& c : cases) {
            for (uint32_t seed = 1; seed <= 12; ++seed) {
                SCOPED_TRACE(testing::Message() << type << " jump " << c.jump << " burst "
                                                << c.burst << " due " << c.due << " seed " << seed);
                std::mt19937 rng(seed);
                const std::string stream = ScrollingOpsStream(rng, 300);
                Start(type);
                console::SetJumpScrollSetting(c.jump);
                window.Due = c.due;
                if (c.burst) ConsoleLayer.Hooks.CommInputReady = [](int32_t) { return true; };
                for (size_t at = 0; at < stream.size(); at += 40) {
                    Feed(std::string_view(stream).substr(at, 40), true);
                    if (ConsoleLayer.PendingScrollLines != 0) continue;
                    const auto shown = console_test::WindowCells();
                    std::vector<uint32_t> row(static_cast<size_t>(console::ConsoleScreen.Cols));
                    for (int32_t r = 1; r <= ConsoleLayer.ScreenRows; ++r) {
                        console::ReadCells(r, 1, console::ConsoleScreen.Cols, row.data());
                        ASSERT_TRUE(std::equal(
                            row.begin(), row.end(),
                            shown.begin() + static_cast<ptrdiff_t>(r - 1) * console::ConsoleScreen.Cols))
                            << "row " << r << " at byte " << at;
                    }
                }
                ConsoleLayer.Hooks.CommInputReady = [](int32_t) { return false; };
                console::StatusIdleUpdate();
                ASSERT_EQ(ConsoleLayer.PendingScrollLines, 0);
                console::SettleTurnedRows();
                const auto jumpCells = console::TermScreenRing.Cells;
                const auto jumpFlags = console::TermScreenRing.Flags;
                const auto jumpWindow = console_test::WindowCells();
                const int32_t jumpRow = ConsoleLayer.CursorRow;
                const int32_t jumpCol = ConsoleLayer.CursorCol;
                Start(type);
                console::SetJumpScrollSetting(0);
                Feed(stream, false);
                console::StatusIdleUpdate();
                ASSERT_TRUE(jumpCells == console::TermScreenRing.Cells);
                ASSERT_TRUE(jumpFlags == console::TermScreenRing.Flags);
                ASSERT_TRUE(jumpWindow == console_test::WindowCells());
                ASSERT_EQ(jumpRow, ConsoleLayer.CursorRow);
                ASSERT_EQ(jumpCol, ConsoleLayer.CursorCol);
            }
        }
    }
}

TEST_F(ReceiveLoopTest, NoHeapAllocationPerSequenceOnTheWholePath) {
    struct Case {
        const char* type;
        StreamMaker make;
        bool utf8;
    };
    const Case cases[] = {{"LINUX", SgrStream, false},     {"VT220", CursorStream, false},
                          {"WYSE60", CursorStream, false}, {"TV965", SgrStream, false},
                          {"LINUX", Utf8Stream, true},     {"VT220", RandomStream, false}};
    for (const Case& c : cases) {
        std::mt19937 rng(7);
        const std::string stream = c.make(rng, 400);
        Start(c.type);
        if (c.utf8) {
            commands::Settings.CodePage.Set(0x40000);
            EmulatorState.GR = 14;
        }
        Feed(stream.substr(0, 200));  // first use may size buffers once
        // The fake window records what it is told; give its logs room up front.
        for (auto* log : {&window.Invalidated, &window.DrawnNow})
            log->reserve(log->size() + 200000);
        window.Scrolls.reserve(window.Scrolls.size() + 200000);
        window.Beeps.reserve(window.Beeps.size() + 200000);
        const size_t before = test_support::HeapAllocations();
        Feed(stream);
        EXPECT_EQ(test_support::HeapAllocations() - before, 0u) << c.type;
    }
}

TEST_F(ReceiveLoopTest, ByteFfReachesTheScreenAndEndsThePass) {
    commands::Settings.CodePage.Set(1252);
    connections::StoreReceivedBytes(reinterpret_cast<const uint8_t*>("a\xFF"
                                                                     "b"),
                                    3);
    ReceiveFromHost();
    EXPECT_EQ(connections::CommReceiveRing().Count(), 1);  // b waits for the next pass
    ReceiveFromHost();
    const std::u16string row = Cells(1, 1, 3);
    EXPECT_EQ(row[0], u'a');
    EXPECT_NE(row[1], u' ');  // the 0xFF was shown, not taken for "nothing received"
    EXPECT_EQ(row[2], u'b');
}

TEST_F(ReceiveLoopTest, ByteFfInsideASequenceReachesTheExecutor) {
    // ESC [ 0xFF is no sequence: it is discarded, and the text after it shows.
    Feed("\x1B[\xFFxy");
    EXPECT_TRUE(SeqBuffer.empty());
    EXPECT_EQ(RingRow(1).substr(0, 2), "xy");
}

TEST_F(ReceiveLoopTest, IgnoredNulsLeaveOneRun) {
    commands::Settings.IgnoreNul = 1;
    Feed(std::string("AB\0CD", 5));
    EXPECT_EQ(RingRow(1).substr(0, 5), "ABCD ");
}

TEST_F(ReceiveLoopTest, RunLongerThanTheLineWrapsThroughTheSinglePath) {
    Feed(std::string(85, 'x'));
    EXPECT_EQ(RingRow(1), std::string(80, 'x'));
    EXPECT_EQ(RingRow(2).substr(0, 6), "xxxxx ");
}

TEST_F(ReceiveLoopTest, WrapStyleOneKeepsOverwritingTheLastColumn) {
    EmulatorState.WrapStyle = 1;
    Feed(std::string(79, '.') + "abc");
    EXPECT_EQ(RingRow(1).substr(78), ".c");
    EXPECT_EQ(ConsoleLayer.CursorRow, 1);
}

TEST_F(ReceiveLoopTest, AutoLoginAnswersTheLoginAndPasswordPrompts) {
    commands::Settings.UserName.Assign("joe");
    commands::Settings.Password.Assign(commands::ScramblePassword("pw"));
    commands::Settings.LoginWizard = 1;
    commands::Settings.CommMethod = connections::CommMethodTelnet;
    commands::Settings.LoginPrompts.Assign("login:|logon:");
    commands::Settings.PromptSeparator = '|';
    commands::Settings.PasswordPrompts.Assign("password:");
    StartAutoLogin();
    ASSERT_EQ(ReceiveLoop.AutoLoginState, 1);
    Feed("Welcome\r\nLogin:");
    EXPECT_EQ(commands::Interpreter.PendingSendText, u"joe\r");
    EXPECT_EQ(ReceiveLoop.AutoLoginState, 2);
    Feed(" PassWord:");
    EXPECT_EQ(commands::Interpreter.PendingSendText, u"pw\r");
    EXPECT_EQ(ReceiveLoop.AutoLoginState, 0);
}

TEST_F(ReceiveLoopTest, WaitForTextIsFoundAcrossTwoPasses) {
    ReceiveLoop.WaitForText.Assign("READY>");
    Feed("...rea");
    EXPECT_FALSE(ReceiveLoop.WaitForText.Empty());
    Feed("dy>");
    EXPECT_TRUE(ReceiveLoop.WaitForText.Empty());
    EXPECT_TRUE(ReceiveLoop.StatusLineDirty);
}

TEST_F(ReceiveLoopTest, MonitorModeShowsControlsAsHex) {
    ReceiveLoop.MonitorMode = true;
    Feed("A\x1B");
    EXPECT_EQ(RingRow(1).substr(0, 5), "A1B  ");
}

TEST_F(ReceiveLoopTest, QuietLineHidesTextUntilItsLineEnds) {
    TermExecutor.QuietLine = true;
    Feed("secret\r\n\r\nshown");
    EXPECT_EQ(RingRow(1).substr(0, 6), "shown ");
}

// --- The executor ---

TEST_F(ReceiveLoopTest, OverlongSequenceIsDroppedWithTheNextByte) {
    std::string s = "\x1BP";  // a device control string collects until its end
    s.append(138, '1');
    ExecuteTermOp(0x1B);
    for (size_t i = 1; i < s.size(); ++i) ExecuteTermOp(static_cast<uint8_t>(s[i]));
    ASSERT_EQ(SeqBuffer.size(), 140u);
    ExecuteTermOp('2');
    EXPECT_TRUE(SeqBuffer.empty());
    Feed("ok");
    EXPECT_EQ(RingRow(1).substr(0, 2), "ok");
}

TEST_F(ReceiveLoopTest, InterruptingEscStartsTheNextSequence) {
    Feed("\x1B[10;10H\x1B[5\x1B[A");
    EXPECT_EQ(ConsoleLayer.CursorRow, 9);
    EXPECT_EQ(ConsoleLayer.CursorCol, 10);
}

TEST_F(ReceiveLoopTest, FormFeedByFamily) {
    Feed("ab\x0C");
    EXPECT_EQ(RingRow(1).substr(0, 2), "ab");
    EXPECT_EQ(ConsoleLayer.CursorRow, 2);
    Start("SCOANSI");
    Feed("ab\x0C");
    EXPECT_EQ(RingRow(1).substr(0, 2), "  ");
    EXPECT_EQ(ConsoleLayer.CursorRow, 1);
}

TEST_F(ReceiveLoopTest, HugeCountsAreClamped) {
    Feed("\x1B[99999999999;99999999999H");
    EXPECT_EQ(ConsoleLayer.CursorRow, ConsoleLayer.ScreenRows);
    EXPECT_EQ(ConsoleLayer.CursorCol, 80);
    Feed("\x1B[2147483647A\x1B[2147483647L\x1B[2147483647D");
    EXPECT_EQ(ConsoleLayer.CursorRow, 1);
    EXPECT_EQ(ConsoleLayer.CursorCol, 1);
}

TEST_F(ReceiveLoopTest, RegisteredHandlerReplacesTheBuiltInOne) {
    static int calls = 0;
    calls = 0;
    RegisterTermOp(OpCursorUp, [](TermOp op, const TermOpParams& p) {
        EXPECT_EQ(op, OpCursorUp);
        EXPECT_EQ(p[0], 3);
        ++calls;
    });
    Feed("\x1B[3A");
    EXPECT_EQ(calls, 1);
    ResetTermOpHandlers();
    EXPECT_EQ(TermOpHandlerFor(OpCursorUp), BuiltInTermOpHandler(OpCursorUp));
    EXPECT_EQ(TermOpHandlerFor(325), nullptr);
    EXPECT_STREQ(TermOpName(OpHostStatusLineEnd), "HostStatusLineEnd");
}

TEST_F(ReceiveLoopTest, StatusReportIsAnsweredToTheHost) {
    std::string sent;
    // The stand-in connection records nothing; check the reply before it goes.
    static std::string* out = nullptr;
    out = &sent;
    RegisterTermOp(OpStatusReport, [](TermOp op, const TermOpParams& p) {
        BuiltInTermOpHandler(op)(op, p);
        out->assign(reinterpret_cast<const char*>(TermExecutor.Reply.data()),
                    TermExecutor.Reply.size());
    });
    Feed("\x1B[5n");
    EXPECT_EQ(sent, "\x1B[0n");
    EXPECT_TRUE(TermExecutor.Reply.empty());
}

TEST_F(ReceiveLoopTest, ExactSequencesReachTheirOwnEntries) {
    // ESC [ = 2 8 l is "ENQ reply on", not a line insertion.
    Start("TV965");
    Feed("top\r\nnext\x1B[H\x1B[=28l");
    EXPECT_EQ(RingRow(1).substr(0, 3), "top");
    EXPECT_EQ(RingRow(2).substr(0, 4), "next");
    // ESC c P is taken whole; the text after it is not collected into it.
    Start("WYSE60");
    Feed(
        "\x1B"
        "cPhello world");
    EXPECT_TRUE(SeqBuffer.empty());
    EXPECT_EQ(RingRow(1).substr(0, 11), "hello world");
}

// --- The G sets ---

struct GSetCase {
    const char* Name;
    const char* Stream;
    std::u16string Expected;
};

TEST_F(ReceiveLoopTest, DesignationsAndShifts) {
    const GSetCase cases[] = {
        {"G0 line drawing at once", "\x1B(0qop", u"\u2500\u2594\uE8B6"},
        {"G1 waits for SO", "\x1B)0q\x0Eq\x0Fq", u"q\u2500q"},
        {"SS2 covers one character", "\x1B*0\x1BNqq", u"\u2500q"},
        {"SS3 from G1 returns to G0", "\x1B+0\x1B)0\x0E\x1BOqq", u"\u2500q"},
        {"SS2 with repeated bytes", "\x1B*0\x0E\x1BNqqq", u"\u2500qq"},
        {"locking shift G2", "\x1B*0\x1Bnqq\x1B(Bq", u"\u2500\u2500\u2500"},
        {"G0 reset by B", "\x1B(0\x1B(Bq", u"q"},
        {"supplemental by %5", "\x1B(%5\xE8", u"\u00E8"},
        {"GR to G2 line drawing", "\x1B*0\x1B}\xF1", u"\u2500"},
        {"SS2 into a plain set still covers one character", "\x1B(0\x1B*B\x1BNqq", u"q\u2500"},
        {"GR to G1 96-set multinational", "\x1B-A\x1B~\xE9", u"\u00E9"},
    };
    for (const auto& c : cases) {
        Start("VT220");
        Feed(c.Stream);
        EXPECT_EQ(Cells(1, 1, static_cast<int32_t>(c.Expected.size())), c.Expected) << c.Name;
    }
}

TEST_F(ReceiveLoopTest, NationalDesignationsSetTheCharsetMode) {
    const std::pair<const char*, uint8_t> cases[] = {{"\x1B(A", 1}, {"\x1B(K", 5},  {"\x1B(R", 3},
                                                     {"\x1B(Q", 4}, {"\x1B(z", 11}, {"\x1B(B", 0}};
    for (const auto& [seq, national] : cases) {
        Start("VT220");
        Feed(seq);
        EXPECT_EQ(commands::Settings.CharsetMode, national) << seq + 1;
        EXPECT_EQ(EmulatorState.NationalSlots[0], national);
    }
    // A national set designated into G1 takes effect only when G1 is invoked.
    Start("VT220");
    Feed("\x1B)K");
    EXPECT_EQ(commands::Settings.CharsetMode, 0);
    Feed("\x0E");
    EXPECT_EQ(commands::Settings.CharsetMode, 5);
}

TEST_F(ReceiveLoopTest, SetMappings) {
    EXPECT_EQ(ByteToUnicode(0x45, 1), u'\u2510');
    EXPECT_EQ(ConsoleLayer.AttrSelection, 1);
    EXPECT_EQ(ByteToUnicode(0x71, 2), u'\u2500');
    EXPECT_EQ(ByteToUnicode(0x41, 4), u'\u2401');
    EXPECT_EQ(ByteToUnicode(0x25, 12), u'\u2514');
    EXPECT_EQ(ByteToUnicode(0x2B, 12), u'\u2500');  // from 11 the entries start over
    EXPECT_EQ(ByteToUnicode(0x41, 13), u'\u2570');
    EXPECT_EQ(ByteToUnicode(0x7F, 17), u'\uFFFF');
    EXPECT_EQ(ByteToUnicode(0x30, 18), u'\u2070');
    EXPECT_EQ(ByteToUnicode(0x40, 19), u'\u250C');
    EXPECT_EQ(ByteToUnicode(0x41, 19), u' ');
}

}  // namespace
}  // namespace emulation
