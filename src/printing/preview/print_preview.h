#pragma once
// The print preview's layout rules: the dialog's fields from the job, an
// edited field back into the job, and the scale of the page in its window.
// The dialog and the page window themselves are the platform's.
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

}  // namespace printing
