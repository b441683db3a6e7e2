/*
 * Implements the printing commands and registers them by command word in AddPrintCommands. Each
 * handler parses its words into settings fields, marks each changed field with TakeAsUsers, and
 * calls into PrintServices. PrintServices is a table of function pointers that starts as the
 * do-nothing stubs of NullPrintServices, which ResetPrintServices restores. Names that become a
 * printer or print-file target pass through ApplyDownloadLock, which lets empty and device names
 * through and otherwise needs transfer::PlaceInDownloadFolder to accept them. SettingsPathName
 * adds conversion to the system code page and a check of the field length.
 */
#include "commands/print_commands.h"

#include <algorithm>
#include <cctype>

#include "commands/command_file_names.h"
#include "commands/command_services.h"
#include "commands/command_support.h"
#include "commands/function_table.h"
#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "commands/variables.h"
#include "transfer/received_names.h"
#include "console/code_pages.h"
#include "console/console_primitives.h"
#include "console/file_names.h"

namespace commands {

// Each stub either does nothing or reports failure, so printing commands run against an empty
// table refuse instead of calling through a null pointer.
PrintServiceTable NullPrintServices() {
    PrintServiceTable t{};
    t.EndPrintJob = [](bool) {};
    t.ClosePrintJob = [](bool, bool) {};
    t.OpenPrinterOutput = [] {};
    t.OpenPrinterFile = [](std::string_view) { return false; };
    t.ClosePrinterFile = [] {};
    t.SetPrintFont = [](std::string_view, std::string_view) {};
    t.PrinterSetupDialog = [] { return false; };
    t.PrintGraphicsFile = [](std::string_view) {};
    t.JobInProgress = [] { return false; };
    t.ArmIdleFlush = [] {};
    t.PassthroughPrint = [] {};
    t.PrintScreenArea = [](const CellRectangle&, bool) { return false; };
    t.PrintFile = [](std::string_view, uint8_t) { return false; };
    return t;
}

PrintServiceTable PrintServices = NullPrintServices();
void ResetPrintServices() {
    PrintServices = NullPrintServices();
}

namespace {

constexpr uint16_t MessageCantOpenPrinter = 610;
constexpr uint16_t MessageOutputOnlyIn = 616;

std::string Upper(std::string text) {
    UpperCaseAscii(text);
    return text;
}

// Reads from the first non-blank to the end of the line and drops trailing spaces only, so "  HP
// Laser 4  " gives "HP Laser 4".
std::string TrimmedRest(FunctionCall& call) {
    call.SkipBlanks();
    std::string rest = call.RestOfLine(call.Line.size());
    while (!rest.empty() && rest.back() == ' ') rest.pop_back();
    return rest;
}

bool IsDeviceName(std::string_view name) {
    std::string upper = Upper(std::string(name));
    // Ports from COM10 up are only reached through the device namespace.
    const bool deviceSpace = upper.starts_with("\\\\.\\");
    // Only the namespace prefix is stripped; "\\.\COM12" goes on as "COM12".
    if (deviceSpace) upper.erase(0, 4);
    // Any slash or backslash left means a path, not a device.
    if (upper.find_first_of("\\/") != std::string::npos) return false;
    // One trailing colon is allowed, so "lpt1:" is tested as "LPT1"; a second colon anywhere
    // refuses the name.
    if (!upper.empty() && upper.back() == ':') upper.pop_back();
    // The reserved names are not accepted behind the device-namespace prefix. LPT and COM need a
    // first digit from 1 to 9 and at most three digits in all, so "COM10" passes and "COM0" and
    // "LPT1234" fail.
    if (upper.empty() || upper.find(':') != std::string::npos) return false;
    if (!deviceSpace && (upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "WPRN"))
        return true;
    return upper.size() >= 4 && upper.size() <= 6 &&
           (upper.starts_with("LPT") || upper.starts_with("COM")) && upper[3] >= '1' &&
           upper[3] <= '9' && upper.find_first_not_of("0123456789", 3) == std::string::npos;
}

// PRINT [first column [last column [first row [last row]]]].
void PrintAreaCommand(FunctionCall& call, bool lineEnds) {
    // The default rectangle is the whole screen. Each number given replaces the next field in the
    // order first column, last column, first row, last row, so "5 40" prints columns 5 to 40 of
    // every row. A word that is not a number fails the command before anything is printed.
    CellRectangle r;
    r.FirstColumn = 1;
    r.LastColumn = console::ConsoleLayer.ScreenWidth;
    r.FirstRow = 1;
    r.LastRow = console::ConsoleLayer.ScreenRows;
    int32_t* fields[] = {&r.FirstColumn, &r.LastColumn, &r.FirstRow, &r.LastRow};
    for (int32_t* field : fields) {
        const std::string word = call.NextToken();
        if (word.empty()) break;
        const NumberWord number = ParseNumberWord(word);
        if (!number.Ok) {
            call.Succeeded = false;
            return;
        }
        *field = number.Value;
    }
    if (!PrintServices.PrintScreenArea(r, lineEnds)) call.Succeeded = false;
}
void PrintCommand(FunctionCall& call) {
    PrintAreaCommand(call, true);
}
void PrintNoLineEndsCommand(FunctionCall& call) {
    PrintAreaCommand(call, false);
}

void PrinterCommand(FunctionCall& call) {
    // The open printer file is closed before the new name is read, so it stays closed even when
    // the new name is then refused. An empty setting or WPRN has no file to close.
    const std::string current = Upper(Settings.PrinterName.Str());
    if (current != "WPRN" && !current.empty()) PrintServices.ClosePrinterFile();
    // The setting holds ten characters of the user's name; the download folder goes in front of
    // the name only where the file is opened, so it is never cut.
    const std::string name = Upper(call.NextToken()).substr(0, 10);
    std::string path = name;
    // WPRN skips the download lock because it is not a file. Only path may gain the download
    // folder; the setting keeps name.
    if (name != "WPRN" && !ApplyDownloadLock(path)) {
        call.Succeeded = false;
        return;
    }
    AssignZeroFilled(Settings.PrinterName, name);
    TakeAsUsers(Settings.PrinterName);
    // A file that will not open is only reported: the setting already holds the new name and the
    // command still succeeds.
    if (name != "WPRN" && !PrintServices.OpenPrinterFile(path))
        ShowMessage(MessageCantOpenPrinter, Settings.PrinterName.Str());
}

void EjectCommand(FunctionCall& call) {
    // With WPRN the job is closed with forgetPrinter and eject both set, instead of a form feed
    // being written.
    if (Upper(Settings.PrinterName.Str()) == "WPRN") {
        PrintServices.ClosePrintJob(true, true);
        return;
    }
    // The form feed goes out through the output line. On failure the error key takes over, or else
    // Status is set to 0x30000003, and the command fails either way.
    if (!CommandServices.WriteOutputLine(true, "\f", 4)) {
        if (!call.DivertToErrorKey()) call.Status = 0x30000003;
        call.Succeeded = false;
    }
}

void FlushCommand(FunctionCall&) {
    PrintServices.OpenPrinterOutput();
}

void FlushTimerCommand(FunctionCall& call) {
    const std::string word = call.NextToken();
    const NumberWord number = ParseNumberWord(word);
    // The field holds a signed 16-bit number: one past it is refused, as cutting it to the
    // field would keep another time than the one asked for.
    if (word.empty() || !number.Ok || !FitsSmallInt(number.Value)) {
        call.Succeeded = false;
        return;
    }
    Settings.FlushTimer.SetSigned(static_cast<int16_t>(number.Value));
    TakeAsUsers(Settings.FlushTimer);
    // A zero timer is stored but arms nothing. A non-zero one re-arms the idle flush at once only
    // while a job is open, so the new time counts from now.
    if (number.Value != 0 && PrintServices.JobInProgress()) PrintServices.ArmIdleFlush();
}

void PrintFontCommand(FunctionCall& call) {
    const std::string first = call.NextToken();
    const std::string second = call.NextToken();
    PrintServices.SetPrintFont(first, second);
}

void PrintFontAltCommand(FunctionCall& call) {
    // The font list is converted from UTF-8 to the ANSI code page, and commas become '|', so
    // "Arial,Courier New" is stored as "Arial|Courier New".
    std::string list = platform::WideToBytes(platform::kAnsiCodePage, Utf8ToWide(call.NextToken()));
    std::replace(list.begin(), list.end(), ',', '|');
    AssignZeroFilled(Settings.PrintFontFallbackList, list);
    TakeAsUsers(Settings.PrintFontFallbackList);
}

void PrintFileCommand(FunctionCall& call) {
    // Encoding defaults to 1, the /O value. /I gives 0 and /U gives 3. Any other first word is put
    // back by restoring Position, so it is read as the start of the name.
    uint8_t encoding = 1;
    call.SkipBlanks();
    const std::size_t start = call.Position;
    const std::string word = Upper(call.NextToken());
    if (word == "/I")
        encoding = 0;
    else if (word == "/U")
        encoding = 3;
    else if (word == "/O")
        encoding = 1;
    else
        call.Position = start;
    call.SkipBlanks();
    // The name is read whole, a host's bytes in the system's code page as every file name is: a
    // cut name may be another file's.
    std::string name;
    if (!CommandFileName(call, call.RestOfLine(call.Line.size()), name)) return;
    // The extension is taken from the last dot and upper-cased, so "photo.jpeg" gives ".JPEG".
    // Picture files go to PrintGraphicsFile after conversion; every other file goes to PrintFile
    // with the chosen encoding.
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : Upper(name.substr(dot));
    if (extension == ".BMP" || extension == ".JPG" || extension == ".JPEG" || extension == ".GIF") {
        // The picture readers take their names in the system's code page.
        std::string system;
        if (SystemCodePageName(call, name, system)) PrintServices.PrintGraphicsFile(system);
        return;
    }
    if (!PrintServices.PrintFile(name, encoding)) call.Succeeded = false;
}

void PrintLowCommand(FunctionCall& call) {
    // An unknown word leaves PrintLevel unchanged and the command succeeding. SPOOLER is also
    // accepted in an abbreviated form through IsAbbreviation.
    const std::string word = call.NextToken();
    if (word == "ON")
        Settings.PrintLevel = 1;
    else if (word == "OFF")
        Settings.PrintLevel = 0;
    else if (word == "RAW")
        Settings.PrintLevel = 3;
    else if (IsAbbreviation(word, "SPOOLER"))
        Settings.PrintLevel = 2;
    else
        return;
    TakeAsUsers(Settings.PrintLevel);
}

void PrintLevelCommand(FunctionCall& call) {
    const std::string word = call.NextToken();
    // The current job is always ended and the wizard turned off first. Choosing a level therefore
    // leaves the wizard off, and WIZARD sets the wizard without changing PrintLevel.
    PrintServices.EndPrintJob(true);
    Settings.PrintWizard = 0;
    if (word == "RAW")
        Settings.PrintLevel = 3;
    else if (word == "LOW")
        Settings.PrintLevel = 1;
    else if (word == "HIGH")
        Settings.PrintLevel = 0;
    else if (IsAbbreviation(word, "SPOOLER"))
        Settings.PrintLevel = 2;
    else if (word == "WIZARD")
        Settings.PrintWizard = 1;
    else
        call.Succeeded = false;
    // PrintWizard is marked as the user's even when the word was refused, since it was already
    // reset to 0. PrintLevel is marked only on success.
    TakeAsUsers(Settings.PrintWizard);
    if (call.Succeeded) TakeAsUsers(Settings.PrintLevel);
}

void PrintToFileCommand(FunctionCall& call) {
    std::string word = call.NextToken(std::string::npos);
    // No word or ON turns printing to file on with an empty file name. An abbreviation of OFF
    // turns it off and keeps the name. Any other word is a file name held to the download folder,
    // and a refused name leaves both settings untouched.
    if (word.empty() || word == "ON") {
        Settings.PrintToFile = 1;
        AssignZeroFilled(Settings.PrintFileName, "");
        TakeAsUsers(Settings.PrintFileName);
    } else if (IsAbbreviation(word, "OFF")) {
        Settings.PrintToFile = 0;
    } else {
        // The settings keep the print file's name in the system's code page, where the lock
        // reads it too.
        std::string name;
        if (!SettingsPathName(call, word, name, true, Settings.PrintFileName.Capacity)) return;
        Settings.PrintToFile = 1;
        AssignZeroFilled(Settings.PrintFileName, name);
        TakeAsUsers(Settings.PrintFileName);
    }
    TakeAsUsers(Settings.PrintToFile);
}

void PrintInitCommand(FunctionCall& call) {
    std::string name;
    // The init file is converted and length-checked but not held to the download folder, since
    // lock is false. A refused name keeps the old setting.
    if (SettingsPathName(call, call.NextToken(std::string::npos), name, false,
                         Settings.PrintInitFile.Capacity)) {
        AssignZeroFilled(Settings.PrintInitFile, name);
        TakeAsUsers(Settings.PrintInitFile);
    }
}

void PassthruCommand(FunctionCall&) {
    // The saved cursor state is put back before passthrough printing, and the state after it is
    // saved again, in that order.
    console::RestoreCursorState();
    PrintServices.PassthroughPrint();
    console::SaveCursorState();
}

// A printer's name from the command line, spelt as the settings field keeps it
// (NameForSettingsField); refused, with the name as given, when no set reads the bytes exactly
// or the field cannot hold it whole: a cut name or a guess could be another printer's.
bool PrinterNameForField(FunctionCall& call, std::string_view given, std::string_view prefix,
                         size_t field, std::string& stored) {
    // An empty result from FileNameFromHost is taken as bytes that no set reads.
    const std::string name = console::FileNameFromHost(given);
    if (name.empty()) {
        ShowNameRefusal(call, MessageNameNotText, given);
        return false;
    }
    stored = console::NameForSettingsField(std::string(prefix) + name);
    // The limit applies to the spelt form including the prefix, so "WINSPOOL," counts toward
    // CHOOSEPRINTER's 99.
    if (stored.size() > field) {
        ShowNameRefusal(call, MessageNameTooLong, given);
        return false;
    }
    return true;
}

void SpoolerCommand(FunctionCall& call) {
    const std::string rest = TrimmedRest(call);
    std::string stored;
    // An empty line stores the empty stored string and clears the spooler printer. A refused name
    // keeps the old one.
    if (rest.empty() || PrinterNameForField(call, rest, "", 255, stored))
        AssignZeroFilled(Settings.SpoolerPrinter, stored);
}

void ChoosePrinterCommand(FunctionCall& call) {
    const std::string rest = TrimmedRest(call);
    // With no argument the setup dialog is only shown and its answer ignored. With an argument the
    // current job is ended before the printer changes.
    if (rest.empty()) {
        (void)PrintServices.PrinterSetupDialog();
        return;
    }
    PrintServices.EndPrintJob(true);
    // DEFAULT matches in any case and sets only PrinterIsDefault; PrinterDevice keeps its value.
    if (Upper(rest) == "DEFAULT") {
        Settings.PrinterIsDefault = 1;
        return;
    }
    std::string stored;
    if (!PrinterNameForField(call, rest, "WINSPOOL,", 99, stored)) return;
    Settings.PrinterIsDefault = 0;
    AssignZeroFilled(Settings.PrinterDevice, stored);
    // The saved device mode belongs to the former printer, so its first byte is zeroed.
    Settings.PrinterDevMode[0] = 0;
}

void PreviewCommand(FunctionCall& call) {
    call.ParseSwitch(Settings.PrintPreview);
}

}  // namespace

// Runs four steps in order: reading the UTF-8 name from the word, converting it to the system code
// page, applying the optional download lock, and checking the length on the converted bytes. The
// first failing step returns false.
bool SettingsPathName(FunctionCall& call, const std::string& word, std::string& name, bool lock,
                      std::size_t field) {
    std::string utf8;
    if (!CommandFileName(call, word, utf8, true, false)) return false;
    if (!SystemCodePageName(call, utf8, name)) return false;
    // ApplyDownloadLock only shows its message, so the command's failure is set here.
    if (lock && !ApplyDownloadLock(name)) {
        call.Succeeded = false;
        return false;
    }
    if (name.size() > field) {
        ShowNameRefusal(call, MessageNameTooLong, word);
        return false;
    }
    return true;
}

bool ApplyDownloadLock(std::string& name) {
    std::string why;
    // Empty and device names pass unchanged. Otherwise PlaceInDownloadFolder decides, and it may
    // rewrite name.
    if (name.empty() || IsDeviceName(name) || transfer::PlaceInDownloadFolder(name, &why))
        return true;
    // No reason given means the name lies outside the download folder, and the message names that
    // folder. A reason shows the loaded-place message with the name.
    if (why.empty())
        ShowMessage(MessageOutputOnlyIn, console::DownloadFolder(Settings.DownloadDir.View()));
    else
        ShowMessage(console::kMsgLoadedPlace, name);
    return false;
}

// Each command word is turned into its code by FunctionCodeOf, and the handler is stored in that
// slot of ByCode.
void AddPrintCommands(CommandHandlerTable& t) {
    t.ByCode[FunctionCodeOf("PRINT")] = PrintCommand;
    t.ByCode[FunctionCodeOf("PRINT/N")] = PrintNoLineEndsCommand;
    t.ByCode[FunctionCodeOf("PRINTER")] = PrinterCommand;
    t.ByCode[FunctionCodeOf("EJECT")] = EjectCommand;
    t.ByCode[FunctionCodeOf("FLUSH")] = FlushCommand;
    t.ByCode[FunctionCodeOf("FLUSHTIMER")] = FlushTimerCommand;
    t.ByCode[FunctionCodeOf("PRINTFONT")] = PrintFontCommand;
    t.ByCode[FunctionCodeOf("PRINTFONT-ALT")] = PrintFontAltCommand;
    t.ByCode[FunctionCodeOf("PRINTFILE")] = PrintFileCommand;
    t.ByCode[FunctionCodeOf("PRINTLOW")] = PrintLowCommand;
    t.ByCode[FunctionCodeOf("PRINTLEVEL")] = PrintLevelCommand;
    t.ByCode[FunctionCodeOf("PRINTTOFILE")] = PrintToFileCommand;
    t.ByCode[FunctionCodeOf("PRINTINIT")] = PrintInitCommand;
    t.ByCode[FunctionCodeOf("PASSTHRU")] = PassthruCommand;
    t.ByCode[FunctionCodeOf("SPOOLER")] = SpoolerCommand;
    t.ByCode[FunctionCodeOf("CHOOSEPRINTER")] = ChoosePrinterCommand;
    t.ByCode[FunctionCodeOf("PREVIEW")] = PreviewCommand;
}

}  // namespace commands
