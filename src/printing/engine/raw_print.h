#pragma once
// Bytes sent unchanged to a device, a port or a file, waiting out a busy printer.

#include <cstdint>
#include <string>
#include <string_view>

namespace printing {

struct RawPrintFile {
    intptr_t Handle = -1;
    std::string Name;
    // The bytes go to a printer through the spooler, not to a handle.
    bool Spooled = false;
    bool IsOpen() const { return Handle != -1 || Spooled; }
};

// The name a port is opened by: COM10 and above (and LPT10 and above) exist only
// in the device namespace, "\\.\COM10"; every other name is kept.
std::string RawPortOpenName(std::string_view name);
// Opens (creates or truncates) the device or file; false when it cannot be opened.
[[nodiscard]] bool rawprint_open(std::string_view name, RawPrintFile& file);
// A printer's port that names a device the bytes can be written to (PRN,
// COM and LPT ports, the device namespace), with or without its colon. Any
// other port (USB001, IP_10.0.0.5, PORTPROMPT:, FILE:, a share) is the
// spooler's to reach: opened as a file it would be a file of that name.
bool IsRawDevicePort(std::string_view port);
// Opens the printer through the spooler for bytes sent unchanged, as one
// document; false when the spooler refuses it.
[[nodiscard]] bool RawPrintSpool(std::string_view printer, RawPrintFile& file);
// Applies the settings' serial parameters when the file is a serial port.
void RawPrintSerialSetup(RawPrintFile& file, std::string_view name);
// Writes all the bytes, retrying while the printer is busy and asking the user
// every RawPrintValue seconds without progress; false on Cancel or a failure.
[[nodiscard]] bool RawPrintWrite(RawPrintFile& file, std::string_view text, bool pump);
// Closes the file; 0 when it closed cleanly.
int RawPrintClose(RawPrintFile& file);

// Set while a raw write waits for a busy printer (the menus grey printing then).
extern bool PrinterBusy;

}  // namespace printing
