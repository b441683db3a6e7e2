#pragma once
// The print preview: the dialog's fields from the job, an edited field back
// into the job, the page drawn to scale through the print device, and the
// preview's run around its dialog. The dialog and the page window themselves
// are the platform's.
#include <cstdint>
#include <string>
#include <string_view>

namespace printing {

enum PreviewField : int32_t {
    PreviewLeft = 102, PreviewTop = 103, PreviewRight = 104, PreviewBottom = 105,
    PreviewGutter = 106, PreviewColumns = 107, PreviewRows = 108, PreviewLinesPerPage = 109,
    PreviewColumnOffset = 110, PreviewColumnGutter = 111, PreviewLinesPerInch = 112,
    PreviewCharsPerInch = 113,
};

// The printer's page as the preview reads it when it opens.
struct PreviewPage {
    int32_t HorzRes = 0, VertRes = 0;
    int32_t PhysWidth = 0, PhysHeight = 0;
    double UnitFactor = 1.0;  // inches to the dialog's unit
};
extern PreviewPage Preview;

// Reads the printer's sizes into Preview.
void OpenPreviewPage();
// The text of a field ("%8.3f" numbers; counts as integers); empty when the
// field shows nothing (characters per inch of a proportional font).
std::string PreviewFieldText(int32_t field);
// An edit losing the focus: its text read as a number and applied to the job.
void ApplyPreviewEdit(int32_t field, std::string_view text);
// Window pixels per inch that fit the paper into a client area; 0 when
// either side has no size.
double PreviewScale(int32_t clientWidth, int32_t clientHeight);

// The paper in the page window: a white sheet at (1, 1) framed by one pixel,
// and the printable area's top left that drawing is measured from.
struct PreviewFrame {
    double Scale = 0;                         // window pixels per inch
    int32_t PaperWidth = 0, PaperHeight = 0;  // window pixels
    int32_t OriginX = 0, OriginY = 0;         // printable area's top left in the window
};
// False when the window or the job gives nothing to draw.
bool PreviewFrameFor(int32_t clientWidth, int32_t clientHeight, PreviewFrame& frame);
// Draws the job's first page through the print device, which the platform
// points at the page window meanwhile (origin at the frame's origin, clipped
// to the frame): paper, page picture, unprintable strips, the text area in
// red and the held lines. The job comes out of it as it went in.
void PaintPreviewPage(const PreviewFrame& frame);
// The preview around its dialog. The dialog answers 1 for Print, 0 for
// Cancel and -1 when it could not be shown (the job then prints as it is).
// Page ends are held back while it runs; after Print the job starts again
// at its first page with the layout edited. True: print the job.
bool RunPrintPreview(int (*dialog)());

}  // namespace printing
