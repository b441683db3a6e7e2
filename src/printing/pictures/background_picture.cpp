/*
 * Keeps the one loaded background picture in global state and drives the window's platform through
 * a port of three function pointers, which by default do nothing and report a 24-bit display.
 * Loading reads the settings' file name, replaces the picture, tells the port to free and then
 * make its bitmaps, applies any non-neutral brightness and contrast, and repaints the window.
 * Brightness and contrast are per thousand, with 1000 as neutral, and come from the settings or
 * from a mouse position that is written back to them. Placement turns the settings' rectangles,
 * the cell size, the view's scroll offset and the paint area into a destination rectangle in
 * client pixels and the part of the picture to draw there.
 */
#include "printing/pictures/background_picture.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/screen_buffer.h"
#include "console/window_paint.h"
#include "ftp/file_url_stream.h"
#include "printing/pictures/picture_loading.h"

namespace printing {

namespace {
// A 24-bit answer makes LoadBackgroundPicture ask for full colour rather than a palette.
int32_t NoDisplayBits() {
    return 24;
}
void NoPictureChange(const PackedDib*) {}
void NoAdjust(int16_t, int16_t) {}
}  // namespace

BackgroundPictureState BackgroundPicture;
BackgroundPicturePlatform BackgroundPicturePort{NoDisplayBits, NoPictureChange, NoAdjust};

namespace {

// Clamps before narrowing, so 70000 becomes 32767 rather than wrapping.
int16_t ToInt16(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// Clamping to a billion keeps the lround result inside int32_t; halves round away from zero, so
// 2.5 gives 3.
int32_t RoundNearest(double v) {
    return static_cast<int32_t>(std::lround(std::clamp(v, -1e9, 1e9)));
}

// One direction of the placement: across (columns) or down (rows).
struct Axis {
    // The four ends are references into the caller's rectangles, so PlaceAxis writes its clipped
    // result straight back into them.
    int32_t& dLow;
    int32_t& dHigh;
    int32_t& sLow;
    int32_t& sHigh;
    int32_t picture;   // picture pixels
    int32_t view;      // the view's offset in pixels
    int32_t textEnd;   // last pixel of the text area
    int32_t clientEnd; // last pixel of the client area
};

// False when nothing of the picture is left to draw in this direction.
bool PlaceAxis(Axis a, bool scaled) {
    // s is source pixels per destination pixel. Clipping takes the clipped destination pixels
    // times s off the source: dLow 0, view 100 and s 0.5 give dLow -100 after the shift, so sLow
    // moves on by 50.
    if (scaled) {
        // -1 is an open end reaching the text area's last pixel; a source end of 0 or past the
        // picture means its last pixel.
        if (a.dHigh == -1) a.dHigh = a.textEnd;
        if (a.sHigh == 0 || a.sHigh >= a.picture) a.sHigh = a.picture - 1;
        const int32_t dWidth = a.dHigh - a.dLow + 1;
        if (dWidth <= 0) return false;
        const double s = double(a.sHigh - a.sLow + 1) / dWidth;
        if (a.dHigh < a.view) return false;
        a.dLow -= a.view;
        a.dHigh -= a.view;
        if (a.dLow < 0) {
            a.sLow += RoundNearest(-a.dLow * s);
            a.dLow = 0;
        }
        if (a.dHigh > a.clientEnd) {
            a.sHigh -= RoundNearest((a.dHigh - a.clientEnd) * s);
            a.dHigh = a.clientEnd;
        }
        a.sHigh = std::min(a.sHigh, a.picture - 1);
        return true;
    }
    // Unscaled: one picture pixel per client pixel. An open end of 0 is already a client
    // coordinate, so the view is not subtracted from it.
    if (a.sHigh == 0) a.sHigh = a.picture - 1;
    if (a.dHigh == 0) {
        a.dHigh = a.clientEnd;
    } else if (a.dHigh < a.view) {
        return false;
    } else {
        a.dHigh -= a.view;
    }
    // Pixels scrolled off before the destination start are skipped in the source: dLow 20 and view
    // 50 start the source 30 pixels in.
    if (a.dLow < a.view) {
        a.sLow += a.view - a.dLow;
        a.dLow = 0;
    } else {
        a.dLow -= a.view;
    }
    // The shorter span decides both, so a 300-pixel source in an 800-pixel destination draws 300
    // pixels, unstretched.
    const int32_t width = std::min(a.dHigh - a.dLow + 1, a.sHigh - a.sLow + 1);
    a.dHigh = a.dLow + width - 1;
    a.sHigh = a.sLow + width - 1;
    return true;
}

}  // namespace

BackgroundPicturePlatform NullBackgroundPicturePort() {
    return {NoDisplayBits, NoPictureChange, NoAdjust};
}

void ResetBackgroundPicturePort() {
    BackgroundPicturePort = NullBackgroundPicturePort();
}

void ResetBackgroundPicture() {
    BackgroundPicture.PictureDib.reset();
    console::WindowPaint.PictureShown = false;
}

bool BackgroundPictureLoaded() {
    return BackgroundPicture.PictureDib != nullptr;
}

void LoadBackgroundPicture() {
    auto& s = commands::Settings;
    const std::string name(s.BmpFileName.View());
    PackedDibPtr picture;
    if (!name.empty()) {
        // Displays of 8 bits or fewer get the picture as a palette.
        const uint8_t mode = BackgroundPicturePort.DisplayBits() <= 8 ? kColourPalette : kColourFull;
        picture = LoadPicture(name, mode);
        // A URL read the user or its bound stopped leaves the picture there was.
        if (picture == nullptr && ftp::IsUrlName(name) && ftp::LastUrlReadStopped()) return;
    }
    // The port is called with null after the old picture is freed and before the new one is
    // stored.
    BackgroundPicture.PictureDib.reset();
    BackgroundPicturePort.PictureChanged(nullptr);
    BackgroundPicture.PictureDib = std::move(picture);
    const bool shown = BackgroundPicture.PictureDib != nullptr;
    console::WindowPaint.PictureShown = shown;
    if (shown) {
        BackgroundPicturePort.PictureChanged(BackgroundPicture.PictureDib.get());
        // X holds brightness and Y contrast; the port is only asked to adjust when either differs
        // from 1000.
        const auto brightness = static_cast<int16_t>(s.BmpAdjustX.Get());
        const auto contrast = static_cast<int16_t>(s.BmpAdjustY.Get());
        if (brightness != 1000 || contrast != 1000) BackgroundPicturePort.Adjust(contrast, brightness);
    }
    // Repainted in every case, so a removed picture disappears too.
    console::ScreenWindow().InvalidateWindow();
}

void AdjustPicture() {
    if (!BackgroundPicture.PictureDib) return;
    BackgroundPicturePort.Adjust(static_cast<int16_t>(commands::Settings.BmpAdjustY.Get()),
                                 static_cast<int16_t>(commands::Settings.BmpAdjustX.Get()));
}

void AdjustPictureByMouse(int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight) {
    // A zero-sized client would divide by zero.
    if (clientWidth <= 0 || clientHeight <= 0) return;
    // A drag past the window's edges gives values beyond the fields' range: they stop at its ends.
    const int16_t contrast = ToInt16(int64_t{x} * 1000 / clientWidth);
    // In an 800 by 600 client, (400, 150) gives contrast 500 and brightness 2000 - 500 = 1500.
    const int16_t brightness = ToInt16(2000 - int64_t{y} * 2000 / clientHeight);
    // The uint16_t cast keeps the bit pattern, so the int16_t casts on reading give negative
    // values back.
    commands::Settings.BmpAdjustX.Set(static_cast<uint16_t>(brightness));
    commands::Settings.BmpAdjustY.Set(static_cast<uint16_t>(contrast));
    if (BackgroundPicture.PictureDib) BackgroundPicturePort.Adjust(contrast, brightness);
}

uint8_t AdjustPaletteChannel(uint8_t value, int32_t contrast, int32_t brightness) {
    // Value 200, contrast 500 and brightness 1500 give 100 + 64 = 164; brightness shifts by at
    // most 128 either way.
    const int64_t v = int64_t{value} * contrast / 1000 + (int64_t{brightness} - 1000) * 256 / 2000;
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

PicturePlacement PlaceBackgroundPicture(const PicturePlacementInput& in) {
    PicturePlacement out;
    const int32_t pw = in.PictureWidth, ph = in.PictureHeight;
    // Without a picture PlacementFromSettings leaves the size 0, so nothing is drawn.
    if (pw <= 0 || ph <= 0 || in.ClientWidth <= 0 || in.ClientHeight <= 0) return out;
    const int32_t cw = std::max(in.CellWidth, 1), ch = std::max(in.CellHeight, 1);
    PictureRect d = in.CellRect;
    PictureRect s = in.ViewRect;
    const PictureRect whole{0, 0, pw - 1, ph - 1};
    if (in.Mode == 2) {
        d = {0, 0, in.ClientWidth - 1, in.ClientHeight - 1};
        s = whole;
    } else {
        if (in.Mode == 1) {
            // 1-based cells to pixels: columns 3 to 10 with 8-pixel cells give pixels 16 to 79.
            d.Left = (d.Left - 1) * cw;
            d.Top = (d.Top - 1) * ch;
            // An open end reaches the end of the text area.
            d.Right = d.Right == -1 ? in.Cols * cw - 1 : d.Right * cw - 1;
            d.Bottom = d.Bottom == -1 ? in.Rows * ch - 1 : d.Bottom * ch - 1;
        }
        // The whole picture is fitted by shortening one side: an 800 by 400 destination for a 400
        // by 400 picture gives rx 2 and ry 1, so Right becomes 399.
        if (d.Right > 0 && d.Bottom > 0 && s == PictureRect{}) {
            s = whole;
            const double rx = double(d.Width()) / pw, ry = double(d.Height()) / ph;
            if (rx > ry)
                d.Right = RoundNearest(ry * pw + d.Left) - 1;
            else
                d.Bottom = RoundNearest(rx * ph + d.Top) - 1;
        }
        // An axis is scaled when its end is open or both its source and destination ends are set;
        // otherwise it is one-for-one.
        const bool scaledX = d.Right == -1 || (s.Right != 0 && d.Right != 0);
        const bool scaledY = d.Bottom == -1 || (s.Bottom != 0 && d.Bottom != 0);
        if (!PlaceAxis({d.Left, d.Right, s.Left, s.Right, pw, in.ViewCol * cw, in.Cols * cw - 1,
                        in.ClientWidth - 1},
                       scaledX))
            return out;
        if (!PlaceAxis({d.Top, d.Bottom, s.Top, s.Bottom, ph, in.ViewRow * ch, in.Rows * ch - 1,
                        in.ClientHeight - 1},
                       scaledY))
            return out;
        d.Left += in.LeftPad;
        d.Right += in.LeftPad;
        d.Top += in.TopPad;
        d.Bottom += in.TopPad;
    }
    // A negative source start moves the destination on by the same count, one pixel for one even
    // on a scaled axis.
    if (s.Left < 0) {
        d.Left -= s.Left;
        s.Left = 0;
    }
    if (s.Top < 0) {
        d.Top -= s.Top;
        s.Top = 0;
    }
    if (d.Right < d.Left || d.Bottom < d.Top || s.Right < s.Left || s.Bottom < s.Top) return out;
    const PictureRect& p = in.Paint;
    if (d.Right < p.Left || d.Left > p.Right || d.Bottom < p.Top || d.Top > p.Bottom) return out;
    out.Draw = true;
    out.Destination = d;
    out.Source = s;
    return out;
}

PicturePlacement PlaceBackgroundPicture(const PictureRect& paint) {
    return PlaceBackgroundPicture(PlacementFromSettings(paint));
}

PicturePlacementInput PlacementFromSettings(const PictureRect& paint) {
    const auto& st = commands::Settings;
    const auto& p = console::WindowPaint;
    PicturePlacementInput in;
    in.Mode = st.BmpMode;
    // The int16_t cast turns a stored 0xFFFF back into the -1 that marks an open end.
    auto rect = [](const std::array<commands::Le16, 4>& r) {
        return PictureRect{static_cast<int16_t>(r[0].Get()), static_cast<int16_t>(r[1].Get()),
                           static_cast<int16_t>(r[2].Get()), static_cast<int16_t>(r[3].Get())};
    };
    in.CellRect = rect(st.BmpCellRect);
    in.ViewRect = rect(st.BmpViewRect);
    if (BackgroundPicture.PictureDib) {
        const DibHeader h = BackgroundPicture.PictureDib->Header();
        in.PictureWidth = h.Width;
        in.PictureHeight = h.Height;
    }
    in.CellWidth = p.CellWidth;
    in.CellHeight = p.CellHeight;
    in.Cols = console::ConsoleScreen.Cols;
    in.Rows = console::ConsoleScreen.Rows;
    in.ViewCol = console::ConsoleScreen.ViewCol;
    in.ViewRow = console::ConsoleScreen.ViewRow;
    in.LeftPad = p.LeftPad;
    in.TopPad = p.TopPad;
    in.ClientWidth = p.ClientWidth;
    in.ClientHeight = p.ClientHeight;
    in.Paint = paint;
    return in;
}

}  // namespace printing
