/*
 * Builds the texts of the printer error box and the printer dialog error box from message ids and
 * codes, and shows them through the print host under the banner caption. It also appends trace
 * lines to the Printer Debug window, either always or only when DebugPrinting is on.
 */
#include "printing/engine/print_messages.h"

#include <cstdio>

#include "commands/settings_record.h"
#include "console/messages.h"
#include "printing/engine/print_host.h"

namespace printing {

std::string BannerCaption() {
    return "VovuzIva  ";
}

std::string PrintMessage(uint16_t id) {
    return console::GetMessageText(id, true);
}

std::string PrinterErrorText(uint32_t code) {
    // A nonzero code without bit 29 is a system error: printed in decimal, with the host's text
    // for it.
    if (code != 0 && (code & 0x20000000u) == 0)
        return PrintMessage(kMsgPrinterError) + " " + std::to_string(code) + ": " +
               PrintHostPort.SystemErrorText(code);
    const std::string detail = code == kPrintErrorNoDC ? PrintMessage(kMsgCantOpenDevice) : "";
    char digits[8];
    // Own codes and zero show only their low 16 bits as four hex digits: kPrintErrorNoDC,
    // 0x20005002, gives "5002".
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(code & 0xFFFFu));
    return PrintMessage(kMsgPrinterError) + " " + digits + ": " + detail;
}

std::string PrinterDialogErrorText(uint32_t code) {
    std::string detail;
    // Only 0x1007 and 0x1008 get a detail text; any other code ends after the colon.
    if (code == 0x1007) detail = PrintMessage(kMsgNoPrinters);
    if (code == 0x1008) detail = PrintMessage(kMsgNoDefaultPrinter);
    return PrintMessage(kMsgPrinterDialogError) + std::to_string(code) + ": " + detail;
}

void PrinterErrorBox(uint32_t code) {
    // Without a printer no job opens and no device context is made: the box that said the
    // printer is missing was the one notice of it.
    if (PrinterMissingTold() && (code == kPrintErrorNoDC || code == kPrintErrorOpen)) return;
    PrintHostPort.MessageBox(PrinterErrorText(code), BannerCaption());
}

void PrinterDialogErrorBox(uint32_t code) {
    PrintHostPort.MessageBox(PrinterDialogErrorText(code), BannerCaption());
}

void PrinterDebugLog(std::string_view line) {
    std::string text(line.substr(0, 255));
    // The 255-byte cut comes first, so a line cut short still gets its CRLF.
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) text += "\r\n";
    PrintHostPort.DebugWindowAppend(text);
}

void DebugLine(std::string_view line) {
    if (commands::Settings.DebugPrinting) PrinterDebugLog(line);
}

}  // namespace printing
