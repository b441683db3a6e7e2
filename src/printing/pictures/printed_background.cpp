/*
 * Carries the background picture's on-screen placement over to the printed page.
 * ScreenPictureRects runs PlaceBackgroundPicture again, as if the window showed exactly the
 * printed cells with no scrolling or padding. It clips the destination to those cells and trims
 * the source in the same proportion. It then scales the cell pixels to page dots: columnDots per
 * cell width and lineDots per cell height. PrintBackgroundPicture takes these measures from the
 * print job and stretches the packed bitmap onto the device.
 */
#include "printing/pictures/printed_background.h"

#include <algorithm>
#include <cmath>

#include "console/window_paint.h"
#include "printing/engine/print_engine_units.h"

namespace printing {

namespace {

int32_t Round32(double value) {
    // NaN compares unequal to itself and gives 0; other values are clamped to ±1e9 so that the
    // int32 cast stays in range.
    if (!(value == value)) return 0;
    return static_cast<int32_t>(std::lround(std::clamp(value, -1e9, 1e9)));
}

}  // namespace

bool ScreenPictureRects(const PicturePlacementInput& placement, int32_t left, int32_t top,
                        int32_t right, int32_t bottom, int32_t pageLeft, int32_t pageTop,
                        double columnDots, double lineDots, PixelRect& dst, PixelRect& src) {
    const int32_t cw = std::max(1, placement.CellWidth), ch = std::max(1, placement.CellHeight);
    if (right < left || bottom < top || columnDots <= 0 || lineDots <= 0) return false;
    // The printed cells in screen pixels, with inclusive edges: with cw 8, columns 3 to 10 cover
    // pixels 16 to 79.
    const PictureRect cells{(left - 1) * cw, (top - 1) * ch, right * cw - 1, bottom * ch - 1};
    PicturePlacementInput in = placement;
    // The page knows nothing of the window's scrolling and padding.
    in.ViewCol = in.ViewRow = 0;
    in.LeftPad = in.TopPad = 0;
    in.ClientWidth = in.Cols * cw;
    in.ClientHeight = in.Rows * ch;
    in.Paint = cells;
    const PicturePlacement place = PlaceBackgroundPicture(in);
    if (!place.Draw) return false;
    const PictureRect& d = place.Destination;
    const PictureRect& s = place.Source;
    PictureRect cut{std::max(d.Left, cells.Left), std::max(d.Top, cells.Top),
                    std::min(d.Right, cells.Right), std::min(d.Bottom, cells.Bottom)};
    if (cut.Right < cut.Left || cut.Bottom < cut.Top) return false;
    // The source shrinks with the destination, in proportion.
    const double sx = static_cast<double>(s.Width()) / d.Width();
    const double sy = static_cast<double>(s.Height()) / d.Height();
    const int32_t srcLeft = s.Left + Round32((cut.Left - d.Left) * sx);
    const int32_t srcTop = s.Top + Round32((cut.Top - d.Top) * sy);
    const int32_t srcRight = s.Right - Round32((d.Right - cut.Right) * sx);
    const int32_t srcBottom = s.Bottom - Round32((d.Bottom - cut.Bottom) * sy);
    if (srcRight < srcLeft || srcBottom < srcTop) return false;
    // The source row is counted from the last row: with PictureHeight 100 and srcBottom 59, the
    // rectangle starts at row 40.
    src = {srcLeft, placement.PictureHeight - 1 - srcBottom, srcRight - srcLeft + 1,
           srcBottom - srcTop + 1};
    const double fx = columnDots / cw, fy = lineDots / ch;
    const int32_t x0 = Round32((cut.Left - cells.Left) * fx);
    const int32_t y0 = Round32((cut.Top - cells.Top) * fy);
    // Each size is the rounded far edge minus the rounded near edge, so neighbouring cells meet
    // with no gap. With fx 30/8 = 3.75, a cut from cell pixel 8 to 15 starts at dot 30 and is 60 -
    // 30 = 30 dots wide.
    dst = {pageLeft + x0, pageTop + y0, Round32((cut.Right - cells.Left + 1) * fx) - x0,
           Round32((cut.Bottom - cells.Top + 1) * fy) - y0};
    return dst.Width > 0 && dst.Height > 0;
}

void PrintBackgroundPicture(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const PackedDib* dib = BackgroundPicture.PictureDib.get();
    if (dib == nullptr || !EnsurePrintPage()) return;
    const PrintJobState& j = PrintJob;
    if (j.PrintMode != ModeGdi && j.PrintMode != ModePassthrough) return;
    const PicturePlacementInput in = PlacementFromSettings({});
    // CharWidth is in points, so times DpiX / 72 gives dots per column. When that is not positive,
    // the job's average character width is used, then the font metrics.
    double columnDots = j.CharWidth * j.DpiX / 72;
    if (columnDots <= 0) columnDots = j.AverageCharWidth > 0 ? j.AverageCharWidth : j.Metrics.AveCharWidth;
    PixelRect dst, src;
    if (!ScreenPictureRects(in, left, top, right, bottom, j.LeftMargin, j.TopMargin, columnDots,
                            j.LineHeight, dst, src))
        return;
    (void)Device().StretchDib(dib->Bytes, dst, src);
}

}  // namespace printing
