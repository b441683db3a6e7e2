#pragma once
// The printer's message boxes, their caption and the Printer Debug trace.

#include <cstdint>
#include <string>
#include <string_view>

namespace printing {

// Own printer error codes (bit 29 set).
inline constexpr uint32_t kPrintErrorOpen = 0x20005001;  // spooler or raw device not opened
inline constexpr uint32_t kPrintErrorNoDC = 0x20005002;  // no device context
inline constexpr uint32_t kPrintErrorNoPassthrough = 0x20005003;
inline constexpr uint32_t kPrintErrorScreenPiece = 0x20005006;  // a screen print's text refused
inline constexpr uint32_t kPrintErrorTimeouts = 0x20005007;     // serial time-outs refused

inline constexpr uint16_t kMsgInsufficientMemory = 601;
inline constexpr uint16_t kMsgCantOpenPrinter = 610;
inline constexpr uint16_t kMsgPrinterError = 701;
inline constexpr uint16_t kMsgPrinterDialogError = 702;
inline constexpr uint16_t kMsgPrinterBusy = 703;
inline constexpr uint16_t kMsgCantOpenDevice = 704;
inline constexpr uint16_t kMsgNoDefaultPrinter = 705;
inline constexpr uint16_t kMsgNoPrinters = 706;
inline constexpr uint16_t kMsgOutputError = 1004;
inline constexpr uint16_t kMsgPrinterFiles = 375;
inline constexpr uint16_t kMsgPrintToFile = 376;

// The program banner the printer's boxes carry.
std::string BannerCaption();
// The texts of the two boxes, apart so that they can be checked.
std::string PrinterErrorText(uint32_t code);
std::string PrinterDialogErrorText(uint32_t code);
void PrinterErrorBox(uint32_t code);
// Whether the one notice of a missing printer has been shown for the prints under way (the
// printer device layer keeps it): the boxes that only follow from it are not shown then.
bool PrinterMissingTold();
void PrinterDialogErrorBox(uint32_t code);
// Appends a line to the Printer Debug window; callers test DebugPrinting.
void PrinterDebugLog(std::string_view line);
// The same when DebugPrinting is on.
void DebugLine(std::string_view line);
// A message text by id.
std::string PrintMessage(uint16_t id);

}  // namespace printing
