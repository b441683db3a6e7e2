#pragma once
// The one print job: its print mode, page state machine, page geometry and
// print position, and the operations that open, page, move and close it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "printing/engine/print_device.h"
#include "printing/engine/raw_print.h"

namespace printing {

enum PrintModeValue : uint8_t { ModeGdi = 0, ModePassthrough = 1, ModeSpooler = 2, ModeRaw = 3 };

struct PrintJobState {
    uint32_t LastPrintError = 0;
    bool HasDC = false;        // a device context exists (modes 0 and 1)
    bool DocOpen = false;      // StartDoc or StartDocPrinter succeeded and is not ended yet
    bool SpoolerOpen = false;  // the spooler printer is open
    bool Selected = false;     // Selection holds the chosen printer
    PrinterSelection Selection;
    uint8_t PageState = 0;  // 0 no job, 1 job open, 2 page started
    uint8_t PrintMode = 0;
    int32_t PclMacroPageCount = 0;
    int32_t PageNumber = 1;
    bool FontSizeIsCellHeight = false;
    double FontSize = 0;
    double CharWidth = 0;  // points per column; 0 proportional
    int32_t LeftMargin = 0, RightMargin = 0, BaseLeftMargin = 0, BaseRightMargin = 0;
    int32_t TopMargin = 0, PageBottom = 0, Gutter = 0, ColumnWidth = 0, ColumnGutter = 0;
    uint8_t FontCharset = 1;
    std::string FontFace;
    double LineHeight = 0;
    bool Bold = false, Underline = false, Italic = false;
    std::vector<uint8_t> PagePicture;  // packed device-independent bitmap drawn on each page
    uint32_t TextColor = 0, BackColor = 0xFFFFFF;
    int32_t Rotation = 0;
    bool PrintRightToLeft = false;
    int32_t MaxLinesPerPage = -1;
    int32_t LongestLine = -1, PageLines = -1;
    double AverageCharWidth = 0;
    int32_t OffsetX = 0, OffsetY = 0;
    int32_t DpiX = 0, DpiY = 0;
    int32_t PageHeight = 0, PageWidth = 0;
    uint32_t PrintCharset = 0, PrintCodePage = 0;
    int32_t PrintX = 0;
    double PrintY = 0;
    int32_t PrintColumn = 1, PrintLine = 1;
    int32_t SavedX = 0, SavedColumn = 1, SavedLine = 1;
    double SavedY = 0;
    char16_t LastPrintedChar = u' ';
    bool FontSelected = false;
    FontMetrics Metrics;
    RawPrintFile Raw;
    bool PumpWhileBusy = true;
    bool KeyboardPolling = false;
    bool BrokeByLength = false;  // the last page ended at its line count or bottom  // the composer
                                 // polls the keyboard between pieces
    // The print wizard: 0 no buffer, 1 buffering, 2 analysed and emitted.
    uint8_t WizardState = 0;
    uint8_t WizardMode = 0;
};

extern PrintJobState PrintJob;
void ResetPrintJob();

inline constexpr std::string_view kDocumentName = "VOVUZIVA doc";

[[nodiscard]] bool OpenPrintJob();
[[nodiscard]] bool EnsurePrintPage();
[[nodiscard]] bool StartPrintPage();
[[nodiscard]] bool EndPrintPage();
[[nodiscard]] bool NextColumnOrPage();
[[nodiscard]] bool PrintNewLine();
void ResetPrintColumn();
void ResetPageState();
void BackspacePrintPosition();
void ClosePrintJob(bool forgetPrinter, bool eject);
void EndPrintJob(bool forgetPrinter);
// Drops the job and everything it opened; logIt writes "Canceled print job".
void CancelPrintJob(bool logIt);
void SetPrintFont(std::string_view first, std::string_view second);
size_t PrintOverstrikeChar(std::string_view text, size_t index);
uint32_t CharsetCodePage(uint8_t charset);
// The preview's hook at each page end; false holds the page back.
extern bool (*PreviewPageHook)();
bool NoPreviewHook();

}  // namespace printing
