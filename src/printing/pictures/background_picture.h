#pragma once
// The picture behind the terminal's text: loaded from the settings' file name,
// adjusted in brightness and contrast (by settings or a right-button drag), and
// placed over the window, a rectangle of cells or the whole client area.
#include <cstdint>

#include "printing/pictures/packed_dib.h"

namespace printing {

struct BackgroundPictureState {
    PackedDibPtr PictureDib;
};
extern BackgroundPictureState BackgroundPicture;
void ResetBackgroundPicture();

// What the window's platform does with the picture: its bitmaps and palettes.
struct BackgroundPicturePlatform {
    // Bits per pixel of the display.
    int32_t (*DisplayBits)();
    // The picture was loaded or removed: make or free the bitmap and palettes.
    void (*PictureChanged)(const PackedDib* dib);
    // Brightness and contrast (per thousand) applied to what is shown.
    void (*Adjust)(int16_t contrast, int16_t brightness);
};
extern BackgroundPicturePlatform BackgroundPicturePort;
// No display: 24 bits, nothing made or adjusted.
BackgroundPicturePlatform NullBackgroundPicturePort();
void ResetBackgroundPicturePort();

// Frees the picture and loads the one the settings name (none when the name is
// empty or the file unreadable); the window shows it and is painted again.
void LoadBackgroundPicture();
// Applies the settings' brightness and contrast to the picture shown.
void AdjustPicture();
// A right-button drag at client pixel (x, y): contrast across, brightness up
// and down, both stored in the settings and applied.
void AdjustPictureByMouse(int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight);
bool BackgroundPictureLoaded();

// A palette entry's channel on a palette display.
uint8_t AdjustPaletteChannel(uint8_t value, int32_t contrast, int32_t brightness);

// Inclusive pixel rectangle.
struct PictureRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int32_t Width() const { return Right - Left + 1; }
    int32_t Height() const { return Bottom - Top + 1; }
    bool operator==(const PictureRect&) const = default;
};

struct PicturePlacementInput {
    uint8_t Mode = 0;  // 0 window, 1 cell, 2 watermark
    PictureRect CellRect;
    PictureRect ViewRect;
    int32_t PictureWidth = 0, PictureHeight = 0;
    int32_t CellWidth = 8, CellHeight = 16;
    int32_t Cols = 80, Rows = 25;
    int32_t ViewCol = 0, ViewRow = 0;
    int32_t LeftPad = 0, TopPad = 0;
    int32_t ClientWidth = 0, ClientHeight = 0;
    PictureRect Paint;  // the area being painted
};
struct PicturePlacement {
    bool Draw = false;
    PictureRect Destination;  // client pixels
    PictureRect Source;       // picture pixels
};
// Where the picture goes and which part of it, from the settings, the layout and the view.
PicturePlacement PlaceBackgroundPicture(const PicturePlacementInput& in);
// The same from the settings and the window's layout.
PicturePlacement PlaceBackgroundPicture(const PictureRect& paint);
// The placement's input from the settings and the window's layout.
PicturePlacementInput PlacementFromSettings(const PictureRect& paint);

}  // namespace printing
