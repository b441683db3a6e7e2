#pragma once
// The AUX relay: a second serial device on the PC (a scanner, a receipt
// printer) joined to the host through the terminal. In two-way mode the
// host's bytes go to the device and the device's to the host; in input mode
// only the device's bytes go to the host. A debug log shows the traffic.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "connections/serial_line.h"
#include "emulation/operations/screen_operations.h"

namespace commands {
struct PortParams;
}

namespace emulation {

// The text before the first ":" (or the whole name) is COM1 to COM9, in any case.
bool IsComPortName(std::string_view name);

// The states of the AUX device.
inline constexpr uint8_t kAuxClosed = 0;
inline constexpr uint8_t kAuxInvalid = 1;  // the open failed or the name is no COM port
inline constexpr uint8_t kAuxRelaying = 2;
inline constexpr uint8_t kAuxPaused = 3;  // open, its input not relayed

// The log keeps at most this many characters, dropping whole lines from its
// start, so a device that talks for hours neither eats memory nor overflows
// the window's text control.
inline constexpr size_t kAuxDebugLogLimit = 30000;

// What the relay asks of units it does not own.
struct AuxRelayHooks {
    // The connection is gone: the host can end no two-way run now.
    bool (*ConnectionLost)();
    // The log changed: the debug window (made when none is open) shows it.
    void (*DebugLogChanged)();
    // The system's configuration dialog for a port opened without stored
    // settings, pre-set from and confirmed into params; false when cancelled.
    bool (*ConfigurePort)(std::string_view port, commands::PortParams& params);
};
AuxRelayHooks NullAuxRelayHooks();

struct AuxRelayState {
    AuxRelayHooks Hooks = NullAuxRelayHooks();
    platform::SerialDevice* Device = nullptr;  // the program's AUX port; none: every open fails
    platform::SerialDevice* InputDevice = nullptr;  // a COM port opened as the input file
    uint8_t State = kAuxClosed;
    int32_t IoResult = 0;  // minus the line-error bits, or the system code, of the last failure
    std::string DebugLog;  // lines ended by CR LF, controls shown as [hh]
    bool TwoWay = false;   // RunAuxMode is running
};
extern AuxRelayState AuxRelay;
// Closes the device and starts afresh, keeping the device and the hooks.
void ResetAuxRelay();
void AttachAuxDevice(platform::SerialDevice* device);

// Opens the device the name's text before ":" names; the line settings are
// the mode text after the ":" when there is one, else the record (a rate of
// 0 keeps the port's own settings).
bool AuxOpen(std::string_view name, const commands::PortParams& params);
// The input file's form of the device (OPENI COM2:9600,n,8,1): opened with
// the mode text after the name, or the port dialog without one; reads give
// the bytes waiting (false on a line or read error).
bool AuxOpenInput(std::string_view name);
bool AuxReadInput(std::string& bytes);
void AuxCloseInput();
void AttachAuxInputDevice(platform::SerialDevice* device);
// Closes the device; the state becomes "not open".
void AuxClose();
// Bytes the device holds; 0 on a line error, which is logged.
int32_t AuxBytesWaiting();
// At most maximum of the waiting bytes; none waiting gives the empty text.
std::string AuxRead(size_t maximum);
// Writes the whole text; false (logged) on a line error or a short write.
bool AuxWrite(std::string_view text);
// Appends a line to the log when the settings' AUX debugging is on.
void AuxDebugLog(std::string_view text);
// Empties the log (the window was closed).
void ClearAuxDebugLog();

// Two-way mode until the family's pause sequence, the abort key or the end
// of the connection.
void RunAuxMode();
// The keyboard processor's turn: opens the device when the relay is wanted
// and sends the device's waiting bytes to the host; true when it sent any.
bool ServeAuxInput();

std::span<const TermOpBinding> AuxRelayOperationBindings();
void RegisterAuxRelayOperations();

}  // namespace emulation
