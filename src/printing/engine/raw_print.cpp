/*
 * Sends bytes unchanged to a printer through Device(), either through a handle on a port or file
 * or as one spooler document. A RawPrintFile is opened by rawprint_open (a handle) or
 * RawPrintSpool (the Spooled flag), both of which close an open file first. It may then get serial
 * settings from RawPrintSerialSetup, is written with RawPrintWrite and is ended with
 * RawPrintClose. IsRawDevicePort tells which ports can be opened by name, and RawPortOpenName
 * gives the name to open. On a handle, RawPrintWrite retries busy and time-out errors and partial
 * writes, polls the keyboard with PrinterBusy set, and asks the user once the RawPrintValue
 * deadline passes without progress.
 */
#include "printing/engine/raw_print.h"

#include "commands/settings_record.h"
#include "console/tick_clock.h"
#include "printing/engine/print_device.h"
#include "printing/engine/print_host.h"
#include "printing/engine/print_messages.h"

namespace printing {

// Only RawPrintWrite sets it, and only for the time of PollKeyboard, so code run from that poll
// sees a write in progress.
bool PrinterBusy = false;

namespace {

constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorCounterTimeout = 1121;

// The deadline is RawPrintValue times 18 ticks from now; RawPrintWrite renews it after each
// partial progress and each Retry.
int32_t BusyDeadline() {
    return console::DeadlineAfterTicks(int64_t{commands::Settings.RawPrintValue.Get()} * 18);
}

}  // namespace

// The colon is dropped only in the port case: "com10:" becomes "\\.\com10" with its case kept,
// while "COM1:" (a base of four characters) and "COM1X" come back unchanged, colon and all.
std::string RawPortOpenName(std::string_view name) {
    std::string_view base = name;
    if (!base.empty() && base.back() == ':') base.remove_suffix(1);
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    const bool port = base.size() >= 5 &&
                      ((upper(base[0]) == 'C' && upper(base[1]) == 'O' && upper(base[2]) == 'M') ||
                       (upper(base[0]) == 'L' && upper(base[1]) == 'P' && upper(base[2]) == 'T')) &&
                      base.find_first_not_of("0123456789", 3) == std::string_view::npos;
    if (!port) return std::string(name);
    return "\\\\.\\" + std::string(base);
}

// Unlike RawPortOpenName, four characters are enough here, so "lpt1:" and "PRN" count while "COM"
// and "COMA" do not; a name already in the device namespace counts at once.
bool IsRawDevicePort(std::string_view port) {
    if (port.starts_with("\\\\.\\")) return true;
    if (!port.empty() && port.back() == ':') port.remove_suffix(1);
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    std::string name;
    for (char c : port) name += upper(c);
    if (name == "PRN") return true;
    return name.size() >= 4 && (name.starts_with("COM") || name.starts_with("LPT")) &&
           name.find_first_not_of("0123456789", 3) == std::string::npos;
}

// The job is one document with one page, ended by RawPrintClose; Handle stays -1, and Spooled is
// set only after both starts succeed, so a failed open leaves IsOpen false.
bool RawPrintSpool(std::string_view printer, RawPrintFile& file) {
    if (file.IsOpen()) RawPrintClose(file);
    file.Name.assign(printer.substr(0, 255));
    uint32_t error = 0;
    if (printer.empty() || !Device().SpoolOpen(printer, error)) {
        DebugLine("Error on opening the spooler for " + file.Name + ": " + std::to_string(error));
        return false;
    }
    // A refused document is aborted and the spooler closed, so no half-started job stays open.
    if (!Device().SpoolStartDoc("Raw print") || !Device().SpoolStartPage()) {
        Device().SpoolAbort();
        Device().SpoolClose();
        DebugLine("The spooler refused a document for " + file.Name);
        return false;
    }
    file.Spooled = true;
    DebugLine("Opened raw print through the spooler: " + file.Name);
    return true;
}

// An empty name opens nothing, and a failure that reports no error code is logged as 2.
bool rawprint_open(std::string_view name, RawPrintFile& file) {
    if (file.IsOpen()) RawPrintClose(file);
    uint32_t error = 0;
    file.Name.assign(name.substr(0, 255));
    file.Handle = file.Name.empty() ? -1 : Device().RawOpen(RawPortOpenName(file.Name), error);
    if (file.IsOpen()) return true;
    if (error == 0) error = 2;
    DebugLine("Error on rawprint_open of " + file.Name + ": " + std::to_string(error));
    return false;
}

void RawPrintSerialSetup(RawPrintFile& file, std::string_view name) {
    // Closed files and spooled jobs have no port to configure.
    if (!file.IsOpen() || file.Spooled) return;
    const commands::PortParams& p = commands::Settings.RawPortParams;
    RawPortSettings settings{p.BaudRate.Get(), p.ByteSize, p.StopBits, p.Parity, p.Flags.Get()};
    const RawSerialReport report = Device().RawSerialSetup(file.Handle, settings);
    if (report.TimeoutsRefused) PrinterErrorBox(kPrintErrorTimeouts);
    const std::string opened = "Opened raw print file: " + std::string(name);
    switch (report.Result) {
        case RawSerialResult::NotSerial:
            DebugLine(opened);
            break;
        case RawSerialResult::StateRefused:
            DebugLine(opened + "\r\nCould NOT set baud rate");
            break;
        case RawSerialResult::Set:
            DebugLine(opened + "\r\nBaud rate set to " + std::to_string(settings.BaudRate) +
                      " (if applicable)");
            break;
    }
}

bool RawPrintWrite(RawPrintFile& file, std::string_view text, bool pump) {
    if (text.empty()) return true;
    if (!file.IsOpen()) return false;
    if (file.Spooled) {
        // The spooler takes the whole document and waits for the printer itself.
        uint32_t written = 0;
        return Device().SpoolWrite(text, written) && written == text.size();
    }
    // Worked case: a write that takes 3 of 10 bytes with no error drops those 3, renews the
    // deadline and is treated as busy, so the next pass writes the other 7; a pass that takes
    // nothing leaves the deadline running toward the retry question.
    int32_t deadline = BusyDeadline();
    uint32_t error = 0;
    do {
        uint32_t written = 0;
        error = 0;
        const bool called = Device().RawWrite(file.Handle, text, written, error);
        // A successful call clears any code the device left; a failed call that gave none counts
        // as 31, so it ends the loop as a failure.
        if (called)
            error = 0;
        else if (error == 0)
            error = 31;
        // A failure that is neither busy nor a time-out will not pass by waiting.
        const bool waitable =
            error == 0 || error == kErrorAccessDenied || error == kErrorCounterTimeout;
        if (!waitable) break;
        if (written < text.size()) {
            if (written > 0) {
                text.remove_prefix(written);
                deadline = BusyDeadline();
            }
            error = kErrorAccessDenied;
        }
        if (error == kErrorAccessDenied || error == kErrorCounterTimeout) {
            if (pump) {
                PrinterBusy = true;
                PrintHostPort.PollKeyboard();
                PrinterBusy = false;
            }
            if (console::DeadlinePassed(deadline)) {
                if (!PrintHostPort.AskRetry(PrintMessage(kMsgPrinterBusy), BannerCaption()))
                    return false;
                deadline = BusyDeadline();
            }
        }
    } while (error == kErrorAccessDenied || error == kErrorCounterTimeout);
    Device().RawFlush(file.Handle);
    return error == 0;
}

int RawPrintClose(RawPrintFile& file) {
    if (!file.IsOpen()) return 0;
    // Spooled is cleared before ending, so the file reads as closed even when the spooler refuses
    // the end; that case returns 1.
    if (file.Spooled) {
        file.Spooled = false;
        const bool ended = Device().SpoolEndPage() && Device().SpoolEndDoc();
        Device().SpoolClose();
        return ended ? 0 : 1;
    }
    // Handle is reset whatever RawClose returns, so the file reads as closed afterwards.
    const int result = Device().RawClose(file.Handle);
    file.Handle = -1;
    return result;
}

}  // namespace printing
