#pragma once
// The printing commands: choosing the printer and the way of printing,
// starting and ending print jobs, printing screen areas and files, and
// passthrough printing by hand.

#include <string>
#include <string_view>

#include "commands/command_handlers.h"
#include "commands/host_command_origin.h"
#include "commands/interpreter.h"

namespace commands {

// What the printing commands ask of the print engine and the emulator.
struct PrintServiceTable {
    void (*EndPrintJob)(bool forgetPrinter);
    void (*ClosePrintJob)(bool forgetPrinter, bool eject);
    // Ends the Windows job or reopens the printer file; disarms the idle flush.
    void (*OpenPrinterOutput)();
    bool (*OpenPrinterFile)(std::string_view name);
    void (*ClosePrinterFile)();
    void (*SetPrintFont)(std::string_view first, std::string_view second);
    UsersWindow<bool()> PrinterSetupDialog;
    void (*PrintGraphicsFile)(std::string_view name);
    // A print job is open (or buffered by the wizard).
    bool (*JobInProgress)();
    // Re-arms the idle flush from now.
    void (*ArmIdleFlush)();
    // Passthrough printing until the terminal type's end sequence.
    void (*PassthroughPrint)();
    // The screen rows of the rectangle (1-based, inclusive) to the printer,
    // each followed by CR LF when lineEnds; false when the printer refused.
    bool (*PrintScreenArea)(const CellRectangle& rectangle, bool lineEnds);
    // Prints the bytes of the file of the UTF-8 name in the given encoding; false when it cannot
    // be read or printed.
    bool (*PrintFile)(std::string_view name, uint8_t encoding);
};
PrintServiceTable NullPrintServices();
extern PrintServiceTable PrintServices;
void ResetPrintServices();

// A file or device name that a command sets as a printer or print file, under
// the download lock of output files; false with the message shown when the
// lock refuses it. Device names (LPT1:, COM2, PRN) stay allowed.
bool ApplyDownloadLock(std::string& name);
// A file name for a settings field kept in the system's code page: read whole from the command's
// word (a host's bytes that are no UTF-8 read in that page, as every command's file name is), kept
// to the download folder when lock is set, and refused, with the refusal said, when the field
// cannot hold it whole: a cut name is another file's.
bool SettingsPathName(FunctionCall& call, const std::string& word, std::string& name, bool lock,
                      std::size_t field);

void AddPrintCommands(CommandHandlerTable& table);

}  // namespace commands
