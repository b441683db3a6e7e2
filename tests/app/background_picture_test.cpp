// The background picture through the composed program: the picture commands
// and the menu reach the picture unit, which loads the file the settings name,
// shows it behind the cells and passes adjustments to the window's platform.
#include "printing/pictures/background_picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_test_fixture.h"
#include "commands/settings_record.h"
#include "console/window_paint.h"
#include "emulation/input/mouse_actions.h"
#include "emulation/receive_loop.h"
#include "ui/menus/menu_services.h"

namespace {

// The port hooks installed below capture nothing, so they report into this namespace-scope record
// rather than into the fixture.
struct PlatformCalls {
    int changes = 0;
    bool lastHadPicture = false;
    std::vector<std::pair<int16_t, int16_t>> adjustments;  // contrast, brightness
};
PlatformCalls calls;

class BackgroundPictureProgram : public command_test::ComposedCommands {
  protected:
    void SetUp() override {
        ComposedCommands::SetUp();
        // The record outlives each test, so it is cleared before the hooks are set to count from
        // zero.
        calls = {};
        printing::BackgroundPicturePort.PictureChanged = [](const printing::PackedDib* dib) {
            ++calls.changes;
            calls.lastHadPicture = dib != nullptr;
        };
        printing::BackgroundPicturePort.Adjust = [](int16_t contrast, int16_t brightness) {
            calls.adjustments.emplace_back(contrast, brightness);
        };
        // A 2 x 1 picture, 24 bits, packed without a file header.
        std::vector<uint8_t> bmp(40 + 8, 0);
        // The bytes form a 40-byte info header: width 2 at offset 4, height 1 at 8, one plane at
        // 12 and 24 bits at 14. Two 3-byte pixels fill 6 bytes, and the row is padded to 8, a
        // multiple of 4.
        bmp[0] = 40, bmp[4] = 2, bmp[8] = 1, bmp[12] = 1, bmp[14] = 24;
        bmp[40 + 2] = 255;
        // The process id keeps test processes running side by side from writing the same file.
        path = "/tmp/vz_background_" + std::to_string(::getpid()) + ".bmp";
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bmp.data(), 1, bmp.size(), f);
        std::fclose(f);
    }
    void TearDown() override {
        std::remove(path.c_str());
        // The picture and the port are reset so neither the loaded picture nor these hooks reach
        // the next test.
        printing::ResetBackgroundPicture();
        printing::ResetBackgroundPicturePort();
        ComposedCommands::TearDown();
        // The terminal fixture's fixed tick is not the program's.
        emulation::ReceiveLoop.Hooks = emulation::NullReceiveLoopHooks();
    }
    std::string path;
};

TEST_F(BackgroundPictureProgram, CommandsAndMenuShowAdjustAndRemoveThePicture) {
    ASSERT_EQ(commands::ExecuteFunction("BMP " + path), 0u);
    EXPECT_TRUE(printing::BackgroundPictureLoaded());
    EXPECT_TRUE(ui::MenuServices.BackgroundPictureLoaded());
    EXPECT_TRUE(console::WindowPaint.PictureShown);
    EXPECT_TRUE(calls.lastHadPicture);
    EXPECT_TRUE(calls.adjustments.empty()) << "1000 and 1000 need no adjustment";
    EXPECT_EQ(printing::BackgroundPicture.PictureDib->Header().Width, 2);

    ASSERT_EQ(commands::ExecuteFunction("BMP-ADJUST 2000 500"), 0u);
    ASSERT_EQ(calls.adjustments.size(), 1u);
    // The command's first number, 2000, arrives second, as brightness, and 500 arrives first, as
    // contrast.
    EXPECT_EQ(calls.adjustments[0], (std::pair<int16_t, int16_t>{500, 2000}));

    // Loading again applies the stored adjustment at once.
    ui::MenuServices.LoadBackgroundPicture();
    // The stored 2000 and 500 differ from the 1000 and 1000 that need nothing, so the reload makes
    // a second call.
    EXPECT_EQ(calls.adjustments.size(), 2u);

    ASSERT_EQ(commands::ExecuteFunction("BMP-CLOSE"), 0u);
    EXPECT_FALSE(printing::BackgroundPictureLoaded());
    EXPECT_FALSE(ui::MenuServices.BackgroundPictureLoaded());
    EXPECT_FALSE(console::WindowPaint.PictureShown);
    EXPECT_FALSE(calls.lastHadPicture);
    // The adjustment is kept in the settings, so they go back to defaults before the next test.
    commands::ResetSettingsToDefaults();
}

TEST_F(BackgroundPictureProgram, TheMouseActionAdjustsByThePointsPlaceInTheWindow) {
    ASSERT_EQ(commands::ExecuteFunction("BMP " + path), 0u);
    auto& paint = console::WindowPaint;
    // The mouse action scales by the client area, so the real size is saved here and restored
    // after the fixed 800 by 600 is used.
    const int32_t width = paint.ClientWidth, height = paint.ClientHeight;
    paint.ClientWidth = 800;
    paint.ClientHeight = 600;
    // A quarter across, a quarter down: contrast 250, brightness 1500.
    emulation::RunMouseAction(4, 0, 200, 150, 1, 1);
    paint.ClientWidth = width;
    paint.ClientHeight = height;
    ASSERT_EQ(calls.adjustments.size(), 1u);
    EXPECT_EQ(calls.adjustments[0], (std::pair<int16_t, int16_t>{250, 1500}));
    // The across position gives contrast, stored in BmpAdjustY. The down position gives
    // brightness, stored in BmpAdjustX.
    EXPECT_EQ(commands::Settings.BmpAdjustY.Get(), 250);
    EXPECT_EQ(commands::Settings.BmpAdjustX.Get(), 1500);
    commands::ResetSettingsToDefaults();
}

TEST_F(BackgroundPictureProgram, TheJpegLibrarysMessagesReachTheScreen) {
    const std::string empty = path + ".jpg";
    // Opening for writing and closing at once leaves a zero-byte file, which the JPEG library
    // reports as empty input.
    std::fclose(std::fopen(empty.c_str(), "wb"));
    // The command still returns 0. The failure shows only as no picture loaded and a message on
    // the screen.
    ASSERT_EQ(commands::ExecuteFunction("BMP " + empty), 0u);
    std::remove(empty.c_str());
    EXPECT_FALSE(printing::BackgroundPictureLoaded());
    std::string screen;
    // Each trimmed row ends with a newline, so the search below matches the message only where it
    // ends a row.
    for (int32_t row = 1; row <= 25; ++row) screen += TrimmedRow(row) + "\n";
    EXPECT_NE(screen.find("Empty input file\n"), std::string::npos) << screen;
    commands::ResetSettingsToDefaults();
}

}  // namespace
