/*
 * Checks the background picture's placement, mouse adjustment and page mapping against hand-worked
 * numbers. Each case starts from one shared layout, changes only the fields it concerns, and is
 * run in a loop where SCOPED_TRACE names a failing case. The mouse test writes the shared Settings
 * record and resets it to defaults at its end.
 */
#include "printing/pictures/background_picture.h"

#include <gtest/gtest.h>

#include "commands/settings_record.h"
#include "printing/pictures/printed_background.h"

namespace {

using printing::PicturePlacementInput;
using printing::PictureRect;

// 80 columns of 8 pixels and 25 rows of 16 fill the 640 x 400 client exactly. Rectangles are
// inclusive, so a 640-pixel span ends at 639. Only the picture's size varies between callers.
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

    // in is edited in place, so each case keeps every field set by the cases above it until in is
    // rebuilt from Layout.
    PicturePlacementInput in = Layout(100, 50);
    in.Mode = 1;
    in.CellRect = {1, 1, -1, -1};
    // A 640-pixel width keeps the 100 x 50 picture's 2:1 shape at 320 rows, so the destination
    // ends at row 319.
    add("cells to the text area's end keep the picture's shape", in, true, {0, 0, 639, 319},
        {0, 0, 99, 49});
    // Columns 11..20 become pixels (11-1)*8 = 80 to 20*8-1 = 159, and rows 2..5 become pixels 16
    // to 79. The view rectangle picks source pixels 10..59.
    in.CellRect = {11, 2, 20, 5};
    in.ViewRect = {10, 0, 59, 49};
    add("a part of the picture stretched over cells", in, true, {80, 16, 159, 79},
        {10, 0, 59, 49});

    in = Layout(1000, 1000);
    // Mode keeps its default here, so the 1000 x 1000 picture is drawn one to one and cut to the
    // client.
    add("window mode at its own size, cut to the client", in, true, {0, 0, 639, 399},
        {0, 0, 639, 399});
    in.ViewCol = 10;
    // 10 columns of 8 pixels shift the source by 80, giving 80..719.
    add("the view scrolled right by 10 columns moves the picture left", in, true,
        {0, 0, 639, 399}, {80, 0, 719, 399});
    in.LeftPad = 3;
    in.TopPad = 2;
    in.ViewCol = 0;
    // ViewCol goes back to 0 so only the pads act: the destination moves by (3, 2) and keeps its
    // 640 x 400 size.
    add("the margins move it", in, true, {3, 2, 642, 401}, {0, 0, 639, 399});

    in = Layout(300, 200);
    in.Mode = 2;
    in.ViewCol = 10;
    add("a watermark fills the client and ignores the view", in, true, {0, 0, 639, 399},
        {0, 0, 299, 199});
    // x 700 lies right of the 640-pixel client.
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
    // The expected result is 50 x 25 pixels, 0..49 by 0..24.
    add("no cell size divides by nothing", in, true, {0, 0, 49, 24}, {0, 0, 99, 49});
    in = Layout(100, 50);
    // A right edge of 5 left of column 10 inverts the destination.
    in.CellRect = {10, 10, 5, 20};
    in.ViewRect = {0, 0, 10, 10};
    add("an inverted destination", in, false);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const printing::PicturePlacement p = printing::PlaceBackgroundPicture(c.in);
        EXPECT_EQ(p.Draw, c.draw);
        // Refused cases leave their rectangles at zero in the table and are not compared.
        if (c.draw) {
            EXPECT_EQ(p.Destination, c.destination);
            EXPECT_EQ(p.Source, c.source);
        }
    }
}

// The expectations show contrast rising with x, 0 at the left edge and 1000 at the right.
// Brightness rises towards the top, 0 at the bottom and 2000 at the top. Values past the window
// clamp to the int16_t range.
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
        // Seeding 7 before each call makes a call that leaves brightness alone fail the check.
        commands::Settings.BmpAdjustX.Set(7);
        printing::AdjustPictureByMouse(c.x, c.y, c.width, c.height);
        EXPECT_EQ(static_cast<int16_t>(commands::Settings.BmpAdjustY.Get()), c.contrast);
        EXPECT_EQ(static_cast<int16_t>(commands::Settings.BmpAdjustX.Get()), c.brightness);
    }
    // No client area: nothing changes.
    printing::AdjustPictureByMouse(5, 5, 0, 0);
    // The last case left 2000; a zero-sized client must keep it.
    EXPECT_EQ(static_cast<int16_t>(commands::Settings.BmpAdjustX.Get()), 2000);
    // Resetting keeps these Settings changes out of later tests.
    commands::ResetSettingsToDefaults();
}

// Contrast 1000 and brightness 1000 leave a channel alone. Brightness 2000 adds 128 (100 to 228),
// and 0 subtracts 128 (200 to 72). Contrast 500 halves the channel (200 to 100). Results clamp to
// 0..255.
TEST(BackgroundPicture, PaletteChannelsOnAPaletteDisplay) {
    EXPECT_EQ(printing::AdjustPaletteChannel(100, 1000, 1000), 100);
    EXPECT_EQ(printing::AdjustPaletteChannel(100, 1000, 2000), 228);
    EXPECT_EQ(printing::AdjustPaletteChannel(200, 1000, 2000), 255);
    EXPECT_EQ(printing::AdjustPaletteChannel(100, 1000, 0), 0);
    EXPECT_EQ(printing::AdjustPaletteChannel(200, 1000, 0), 72);
    EXPECT_EQ(printing::AdjustPaletteChannel(200, 500, 1000), 100);
}

TEST(PrintedBackground, ThePartUnderThePrintedCellsGoesToTheirPlaceOnThePage) {
    // A 16 x 8 picture stretched over 160 x 80 window pixels (10 to 1), placed
    // at (0, 0) or (40, 16); cells of 8 x 16 become columns of 30 and lines of 50 dots.
    const auto placed = [](int16_t x, int16_t y) {
        // 160 x 80 window pixels span 20 columns and 5 lines.
        PicturePlacementInput in = Layout(16, 8);
        in.Mode = 0;
        in.CellRect = {x, y, int16_t(x + 159), int16_t(y + 79)};
        // Window scrolling and padding do not reach the page.
        in.ViewCol = 3, in.LeftPad = 7;
        return in;
    };
    const struct {
        const char* what;
        PicturePlacementInput in;
        int left, top, right, bottom;  // printed cells
        bool drawn;
        printing::PixelRect dst, src;  // src counted from the bitmap's last row
    } cases[] = {
        {"all of it", placed(0, 0), 1, 1, 80, 24, true, {100, 200, 600, 250}, {0, 0, 16, 8}},
        {"right part", placed(0, 0), 11, 3, 20, 5, true, {100, 200, 300, 150}, {8, 0, 8, 5}},
        {"top left", placed(0, 0), 1, 1, 10, 2, true, {100, 200, 300, 100}, {0, 5, 8, 3}},
        {"starts inside", placed(40, 16), 1, 1, 40, 10, true, {250, 250, 600, 250}, {0, 0, 16, 8}},
        {"none under them", placed(0, 0), 1, 10, 80, 12, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        printing::PixelRect dst, src;
        // 100 and 200 are the page place of the first printed cell; 30 and 50 are the dots per
        // column and per line.
        ASSERT_EQ(printing::ScreenPictureRects(c.in, c.left, c.top, c.right, c.bottom, 100, 200, 30,
                                               50, dst, src),
                  c.drawn);
        // The rectangles are filled only when something is drawn.
        if (!c.drawn) continue;
        EXPECT_EQ(std::tie(dst.X, dst.Y, dst.Width, dst.Height),
                  std::tie(c.dst.X, c.dst.Y, c.dst.Width, c.dst.Height));
        EXPECT_EQ(std::tie(src.X, src.Y, src.Width, src.Height),
                  std::tie(c.src.X, c.src.Y, c.src.Width, c.src.Height));
    }
}

}  // namespace
