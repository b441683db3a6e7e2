/*
 * Returns the whole print engine to its start, dropping any open job without logging it.
 */
#include "printing/print_interface.h"

namespace printing {

void ResetPrintEngine() {
    CancelPrintJob(false);
    ResetPrinterOutput();
    ResetPrintJob();
    ResetComposer();
    FreeWizardBuffer();
    PrinterBusy = false;
}

}  // namespace printing
