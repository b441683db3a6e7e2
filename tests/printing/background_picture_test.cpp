#include "printing/pictures/background_picture.h"

#include <gtest/gtest.h>

#include "commands/settings_record.h"

namespace {

using printing::PicturePlacementInput;
using printing::PictureRect;

PicturePlacementInput Layout(int pw, int ph) {
    PicturePlacementInput in;
    in.PictureWidth = pw;
    in.PictureHeight = ph;
    in.CellWidth = 8;
    in.CellHeight = 16;
    in.Cols = 80;
    in.Rows = 25;
    in.ClientWidth = 640;
    in.ClientHeight = 400;
    in.Paint = {0, 0, 639, 399};
    return in;
}

TEST(BackgroundPicture, PlacesThePicture) {
    struct Case {
        const char* what;
        PicturePlacementInput in;
        bool draw;
        PictureRect destination, source;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, PicturePlacementInput in, bool draw, PictureRect d = {},
                   PictureRect s = {}) { cases.push_back({what, in, draw, d, s}); };

    PicturePlacementInput in = Layout(100, 50);
    in.Mode = 1;
    in.CellRect = {1, 1, -1, -1};
    add("cells to the text area's end keep the picture's shape", in, true, {0, 0, 639, 319},
        {0, 0, 99, 49});
    in.CellRect = {11, 2, 20, 5};
    in.ViewRect = {10, 0, 59, 49};
    add("a part of the picture stretched over cells", in, true, {80, 16, 159, 79},
        {10, 0, 59, 49});

    in = Layout(1000, 1000);
    add("window mode at its own size, cut to the client", in, true, {0, 0, 639, 399},
        {0, 0, 639, 399});
    in.ViewCol = 10;
    add("the view scrolled right by 10 columns moves the picture left", in, true,
        {0, 0, 639, 399}, {80, 0, 719, 399});
    in.LeftPad = 3;
    in.TopPad = 2;
    in.ViewCol = 0;
    add("the margins move it", in, true, {3, 2, 642, 401}, {0, 0, 639, 399});

    in = Layout(300, 200);
    in.Mode = 2;
    in.ViewCol = 10;
    add("a watermark fills the client and ignores the view", in, true, {0, 0, 639, 399},
        {0, 0, 299, 199});
    in.Paint = {700, 0, 800, 10};
    add("nothing when the paint misses it", in, false);

    add("no picture size", Layout(0, 50), false);
    in = Layout(100, 50);
    in.ClientWidth = 0;
    add("no client area", in, false);
    in = Layout(100, 50);
    in.Mode = 1;
    in.CellWidth = 0;
    in.CellHeight = 0;
    in.CellRect = {1, 1, -1, -1};
    add("no cell size divides by nothing", in, true, {0, 0, 49, 24}, {0, 0, 99, 49});
    in = Layout(100, 50);
    in.CellRect = {10, 10, 5, 20};
    in.ViewRect = {0, 0, 10, 10};
    add("an inverted destination", in, false);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const printing::PicturePlacement p = printing::PlaceBackgroundPicture(c.in);
        EXPECT_EQ(p.Draw, c.draw);
        if (c.draw) {
            EXPECT_EQ(p.Destination, c.destination);
            EXPECT_EQ(p.Source, c.source);
        }
    }
}

TEST(BackgroundPicture, AdjustsByTheMouseWithinItsFields) {
    struct Case {
        int32_t x, y, width, height;
        int16_t contrast, brightness;
    };
    const Case cases[] = {
        {640, 0, 640, 400, 1000, 2000},     // right edge, top
        {320, 200, 640, 400, 500, 1000},
        {0, 400, 640, 400, 0, 0},
        {640, -10000, 640, 1, 1000, 32767},  // far above the window
        {-100000, 0, 1, 400, -32768, 2000},
    };
    for (const Case& c : cases) {
        commands::Settings.BmpAdjustX.Set(7);
        printing::AdjustPictureByMouse(c.x, c.y, c.width, c.height);
        EXPECT_EQ(static_cast<int16_t>(commands::Settings.BmpAdjustY.Get()), c.contrast);
        EXPECT_EQ(static_cast<int16_t>(commands::Settings.BmpAdjustX.Get()), c.brightness);
    }
    // No client area: nothing changes.
    printing::AdjustPictureByMouse(5, 5, 0, 0);
    EXPECT_EQ(static_cast<int16_t>(commands::Settings.BmpAdjustX.Get()), 2000);
    commands::ResetSettingsToDefaults();
}

TEST(BackgroundPicture, PaletteChannelsOnAPaletteDisplay) {
    EXPECT_EQ(printing::AdjustPaletteChannel(100, 1000, 1000), 100);
    EXPECT_EQ(printing::AdjustPaletteChannel(100, 1000, 2000), 228);
    EXPECT_EQ(printing::AdjustPaletteChannel(200, 1000, 2000), 255);
    EXPECT_EQ(printing::AdjustPaletteChannel(100, 1000, 0), 0);
    EXPECT_EQ(printing::AdjustPaletteChannel(200, 1000, 0), 72);
    EXPECT_EQ(printing::AdjustPaletteChannel(200, 500, 1000), 100);
}

}  // namespace
