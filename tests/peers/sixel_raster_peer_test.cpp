// Pictures made by real sixel encoders, drawn through the whole terminal, match
// their source pixel for pixel, allowing for the percentages a colour
// register is written in.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../emulation/terminal_test_fixture.h"
#include "app/emulator_wiring.h"
#include "emulation/graphics/sixel_graphics.h"
#include "peer_support.h"

namespace {

using console::ColorRef;

constexpr int kWidth = 50;
// 20 rows make three full six-pixel bands and two rows of a fourth.
constexpr int kHeight = 20;  // not a whole number of six-pixel bands

// Sixteen colours, several of which fall between two percentages.
constexpr std::array<ColorRef, 16> kColours = {{{0, 0, 0},
                                                {255, 255, 255},
                                                {255, 0, 0},
                                                {0, 255, 0},
                                                {0, 0, 255},
                                                {128, 128, 128},
                                                {200, 100, 50},
                                                {17, 34, 51},
                                                {250, 128, 114},
                                                {64, 224, 208},
                                                {128, 0, 128},
                                                {255, 215, 0},
                                                {30, 144, 255},
                                                {139, 69, 19},
                                                {0, 100, 0},
                                                {220, 20, 60}}};

ColorRef SourcePixel(int x, int y) {
    // Colour columns are three pixels wide and colour rows two tall, and the index steps by three
    // per row pair: x=7, y=5 gives 2 + 2*3 = 8, {250,128,114}.
    return kColours[((x / 3) + (y / 2) * 3) % 16];
}

std::string RunCapture(const std::string& command) {
    std::string out;
    // Collects all of the command's standard output; if popen fails the string stays empty, which
    // the size check later rejects.
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

struct Encoder {
    const char* name;
    const char* program;
    const char* command;  // %s: the source picture
    // What the encoder keeps of a channel before choosing its palette.
    uint8_t channelMask;
};

class SixelRasterPeer : public emulation_test::TerminalTest {
  protected:
    void BeforeType() override {
        emulation::ResetSixelGraphics();
        app::WireEmulator();
    }
    void TearDown() override {
        emulation::ResetSixelGraphics();
        TerminalTest::TearDown();
    }

    static std::string WriteSource() {
        // The directory is named by process id, so parallel runs never share a source file.
        const std::string dir = std::filesystem::temp_directory_path() /
                                ("vz_sixel_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::string path = dir + "/source.ppm";
        std::ofstream f(path, std::ios::binary);
        // A binary PPM: the P6 header with width, height and 255 as the largest sample, then three
        // bytes per pixel, rows from top to bottom.
        f << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const ColorRef c = SourcePixel(x, y);
                f.put(static_cast<char>(c.Red)).put(static_cast<char>(c.Green)).put(static_cast<char>(c.Blue));
            }
        return path;
    }
};

TEST_F(SixelRasterPeer, EncodedPicturesMatchTheirSource) {
    // Both encoders read the same source file; the 0xF8 mask drops the low three bits, so 250 is
    // expected as 248.
    const Encoder encoders[] = {
        {"ImageMagick", "convert", "convert %s sixel:-", 0xFF},
        // libsixel keeps five bits of each channel.
        {"img2sixel", "img2sixel", "img2sixel -p 16 -d none %s", 0xF8},
    };
    const std::string source = WriteSource();
    for (const Encoder& e : encoders) {
        SCOPED_TRACE(e.name);
        // A missing encoder fails this test rather than skipping it.
        ASSERT_FALSE(peers::FindInPath(e.program).empty()) << e.program << " is not installed";
        char command[512];
        std::snprintf(command, sizeof command, e.command, source.c_str());
        const std::string sixel = RunCapture(command);
        ASSERT_GT(sixel.size(), 100u);
        // Start brings up a fresh terminal for each encoder, so the second picture is not drawn
        // over the first.
        Start("VT220");
        Feed("\x1b[?38h");
        Feed(sixel);
        ASSERT_TRUE(emulation::GraphicsActive());
        int wrong = 0;
        // The scan runs six pixels past the right and bottom edges, where want stays black, so a
        // picture drawn too large also counts as wrong.
        for (int y = 0; y < kHeight + 6; ++y)
            for (int x = 0; x < kWidth + 6; ++x) {
                ColorRef want{};
                if (x < kWidth && y < kHeight) {
                    const ColorRef s = SourcePixel(x, y);
                    want = {static_cast<uint8_t>(s.Red & e.channelMask),
                            static_cast<uint8_t>(s.Green & e.channelMask),
                            static_cast<uint8_t>(s.Blue & e.channelMask)};
                }
                const ColorRef got = emulation::GraphicsPixel(x, y);
                // A percentage is 2.55 steps wide, and the register takes its floor.
                const auto near = [](int a, int b) { return a - b <= 2 && b - a <= 4; };
                if (!(near(got.Red, want.Red) && near(got.Green, want.Green) &&
                      near(got.Blue, want.Blue)) &&
                    ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(got.Red) << ","
                                  << int(got.Green) << "," << int(got.Blue) << " for "
                                  << int(want.Red) << "," << int(want.Green) << ","
                                  << int(want.Blue);
            }
        EXPECT_EQ(wrong, 0);
        // The terminator gives the text back.
        Feed("ok");
        EXPECT_FALSE(emulation::GraphicsActive());
        EXPECT_EQ(TrimmedRow(1), "ok");
    }
    std::filesystem::remove_all(std::filesystem::path(source).parent_path());
}

}  // namespace
