/*
 * Shows the background picture on the Windows screen. One file-scope struct holds the device
 * bitmap, the fixed palette and an adjusted copy of that palette; PictureChanged builds all three,
 * and FreePictureObjects deletes them together. On displays of 9 or more bits, Adjust makes a new
 * bitmap from an adjusted copy of the picture. On palette displays it instead rewrites the
 * adjusted palette, starting from the fixed one. DrawBackground fills the painted area around the
 * picture with the normal background colour, then blits or stretches the bitmap. PaletteMessage
 * realises the adjusted palette when palette messages arrive. InstallBackgroundPictureWin32 hooks
 * these into the picture port and the window handlers.
 */
#include "printing/pictures/win32/background_picture_win32.h"

#include <windows.h>

#include <vector>

#include "console/screen_buffer.h"
#include "console/terminal_window.h"
#include "console/win32/terminal_window_win32.h"
#include "console/window_paint.h"
#include "printing/pictures/background_picture.h"
#include "printing/pictures/win32/dib_win32.h"

namespace printing {

namespace {

// PictureBitmap is what gets painted, PicturePalette is the fixed palette it was made with, and
// AdjustedPalette is the copy that Adjust edits and that the paint code selects.
struct PictureGdi {
    HBITMAP PictureBitmap = nullptr;
    HPALETTE PicturePalette = nullptr;
    HPALETTE AdjustedPalette = nullptr;
};
PictureGdi gdi;

int32_t DisplayBits() {
    HDC dc = GetDC(nullptr);
    // Bits per pixel times planes. With no screen DC, 24 is assumed, which takes Adjust down its
    // full-colour path.
    const int bits = dc ? GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) : 24;
    if (dc) ReleaseDC(nullptr, dc);
    return bits;
}

void FreePictureObjects() {
    // Each handle is deleted only when set and is always nulled, so a second call does nothing.
    for (HGDIOBJ* object : {reinterpret_cast<HGDIOBJ*>(&gdi.PictureBitmap),
                            reinterpret_cast<HGDIOBJ*>(&gdi.PicturePalette),
                            reinterpret_cast<HGDIOBJ*>(&gdi.AdjustedPalette)}) {
        if (*object) DeleteObject(*object);
        *object = nullptr;
    }
}

void InvalidateWindow() {
    if (HWND window = console::TerminalWindowHandle()) InvalidateRect(window, nullptr, TRUE);
}

void PictureChanged(const PackedDib* dib) {
    FreePictureObjects();
    if (!dib) return;
    // The palette is made first because DibToBitmap realises it in the screen DC during the
    // conversion.
    gdi.PicturePalette = CreateFixedPalette();
    gdi.PictureBitmap = DibToBitmap(dib, gdi.PicturePalette);
    // The adjusted palette starts out as a copy of the fixed one.
    gdi.AdjustedPalette = DuplicatePalette(gdi.PicturePalette);
}

void Adjust(int16_t contrast, int16_t brightness) {
    const PackedDib* dib = BackgroundPicture.PictureDib.get();
    if (!dib) return;
    // From 9 bits up (16, 24, 32) the display has no palette, so the pixels themselves are
    // adjusted.
    if (DisplayBits() >= 9) {
        // Adjust receives contrast first and passes brightness first here; AdjustPaletteChannel
        // below takes contrast first.
        HBITMAP adjusted = DibToAdjustedBitmap(dib, brightness, contrast);
        if (!adjusted) return;
        // A bitmap that cannot be let go is kept, and the adjusted one given up.
        if (gdi.PictureBitmap && !DeleteObject(gdi.PictureBitmap)) {
            DeleteObject(adjusted);
            return;
        }
        gdi.PictureBitmap = adjusted;
        InvalidateWindow();
        return;
    }
    // On a palette display every adjustment starts again from the picture's own palette.
    if (!gdi.PicturePalette) return;
    if (gdi.AdjustedPalette) DeleteObject(gdi.AdjustedPalette);
    gdi.AdjustedPalette = DuplicatePalette(gdi.PicturePalette);
    if (!gdi.AdjustedPalette) return;
    WORD count = 0;
    // GetObjectW on a palette writes its entry count as a WORD.
    GetObjectW(gdi.AdjustedPalette, sizeof count, &count);
    std::vector<PALETTEENTRY> entries(count);
    GetPaletteEntries(gdi.AdjustedPalette, 0, count, entries.data());
    for (PALETTEENTRY& e : entries) {
        e.peRed = AdjustPaletteChannel(e.peRed, contrast, brightness);
        e.peGreen = AdjustPaletteChannel(e.peGreen, contrast, brightness);
        e.peBlue = AdjustPaletteChannel(e.peBlue, contrast, brightness);
    }
    SetPaletteEntries(gdi.AdjustedPalette, 0, count, entries.data());
    if (HWND window = console::TerminalWindowHandle()) {
        HDC dc = GetDC(window);
        // Realising the palette in the window's DC makes the system take the adjusted colours
        // before the repaint; the old palette is selected back.
        HPALETTE old = SelectPalette(dc, gdi.AdjustedPalette, FALSE);
        RealizePalette(dc);
        SelectPalette(dc, old, FALSE);
        ReleaseDC(window, dc);
    }
    InvalidateWindow();
}

// The picture in its place, the rest of the painted area in the normal background.
bool DrawBackground(HDC dc, const RECT& paint) {
    // Returning false leaves the background to the window's usual painting.
    if (!console::WindowPaint.PictureShown || !gdi.PictureBitmap) return false;
    const PicturePlacement place =
        PlaceBackgroundPicture(PictureRect{paint.left, paint.top, paint.right - 1, paint.bottom - 1});
    const auto& palette = console::ConsoleScreen.ScreenPalette;
    // The background index of the normal attribute's low byte, masked to the 16 screen palette
    // entries.
    const console::ColorRef fill =
        palette[console::PaletteBackground(console::NormalAttribute() & 0xFF) & 15];
    HBRUSH brush = CreateSolidBrush(RGB(fill.Red, fill.Green, fill.Blue));
    // SaveDC and RestoreDC undo the clip exclusion, so the later blit of the picture is not
    // clipped out.
    const int saved = SaveDC(dc);
    if (place.Draw) {
        const PictureRect& d = place.Destination;
        // ExcludeClipRect takes exclusive right and bottom edges, hence the +1 on the inclusive
        // PictureRect.
        ExcludeClipRect(dc, d.Left, d.Top, d.Right + 1, d.Bottom + 1);
    }
    FillRect(dc, &paint, brush);
    RestoreDC(dc, saved);
    DeleteObject(brush);
    if (!place.Draw) return true;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, gdi.PictureBitmap);
    HPALETTE oldPalette = nullptr;
    if (gdi.AdjustedPalette) {
        oldPalette = SelectPalette(dc, gdi.AdjustedPalette, FALSE);
        RealizePalette(dc);
    }
    const PictureRect& d = place.Destination;
    const PictureRect& s = place.Source;
    // Equal sizes are copied as they are; otherwise COLORONCOLOR drops rows and columns instead of
    // blending them.
    if (d.Width() == s.Width() && d.Height() == s.Height()) {
        BitBlt(dc, d.Left, d.Top, d.Width(), d.Height(), memory, s.Left, s.Top, SRCCOPY);
    } else {
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, d.Left, d.Top, d.Width(), d.Height(), memory, s.Left, s.Top, s.Width(),
                   s.Height(), SRCCOPY);
    }
    if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
    SelectObject(memory, old);
    DeleteDC(memory);
    return true;
}

bool PaletteMessage(HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    if (!gdi.AdjustedPalette) return false;
    // A palette change caused by this window itself is left alone.
    if (message == WM_PALETTECHANGED && reinterpret_cast<HWND>(wParam) == window) return false;
    HDC dc = GetDC(window);
    HPALETTE old = SelectPalette(dc, gdi.AdjustedPalette, FALSE);
    const UINT changed = RealizePalette(dc);
    SelectPalette(dc, old, FALSE);
    // When the window gains focus it repaints only if entries changed, and answers 1; after
    // another window's palette change, UpdateColors remaps the pixels already shown.
    if (message == WM_QUERYNEWPALETTE) {
        if (changed) InvalidateRect(window, nullptr, TRUE);
        result = 1;
    } else {
        UpdateColors(dc);
        result = 0;
    }
    ReleaseDC(window, dc);
    return true;
}

}  // namespace

void InstallBackgroundPictureWin32() {
    BackgroundPicturePort.DisplayBits = DisplayBits;
    BackgroundPicturePort.PictureChanged = PictureChanged;
    BackgroundPicturePort.Adjust = Adjust;
    console::WindowHandlers.DrawBackground = DrawBackground;
    console::WindowHandlers.Palette = PaletteMessage;
    // Hands out a duplicate of the adjusted palette, or a null handle when there is none.
    console::WindowHandlers.CopyPalette = [] {
        return gdi.AdjustedPalette ? DuplicatePalette(gdi.AdjustedPalette) : HPALETTE{};
    };
    console::WindowHandlers.FreeBackground = [] {
        // The GDI objects go first, then the picture's own state is reset.
        FreePictureObjects();
        ResetBackgroundPicture();
    };
}

}  // namespace printing
