/*
 * Drives one serial port through a platform SerialDevice: opening, configuring, reads, writes,
 * line-error checks, break and close. SerialOpen opens the port by name through OpenPortFile,
 * reads the driver's block, overlays the settings with FillDeviceControl, applies it and reads it
 * back. A rate the driver changed is stored back in coded form and reported as a bad baud.
 * SerialRead and SerialLineCheck keep an error already in lastError, while SerialWrite replaces
 * it.
 */
#include "connections/serial_line.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "connections/connection_host.h"

namespace connections {

namespace {

// This replaces the driver's whole bit-field word: binary, parity check, DTR on, input XON/XOFF
// and RTS handshake. Output XON/XOFF (kDcbOutX) is not set.
constexpr uint32_t kOpenerFlags = platform::kDcbBinary | platform::kDcbParityCheck |
                                  platform::kDcbDtrOn | platform::kDcbInX |
                                  platform::kDcbRtsHandshake;
constexpr uint16_t kFlowLimit = 512;
constexpr uint8_t kXon = 17;
constexpr uint8_t kXoff = 19;
constexpr auto kBreakLength = std::chrono::milliseconds(300);

}  // namespace

// Only the three coded values are multiplied out (1152 gives 115200); any other stored value is
// already the rate, so 19200 stays 19200.
uint32_t ExpandBaud(uint16_t stored) {
    switch (stored) {
        case 1152:
            return 115200;
        case 1280:
            return 128000;
        case 2560:
            return 256000;
        default:
            return stored;
    }
}

// For example, 115200 is above 0xFFFF and becomes 1152, while 9600 stays 9600; anything above
// 6553500 is capped at 0xFFFF.
uint16_t CodedBaud(uint32_t rate) {
    // A rate that does not fit the 16-bit field is kept in hundreds, as the
    // coded rates are.
    if (rate > 0xFFFF) return uint16_t(std::min<uint32_t>(rate / 100, 0xFFFF));
    return uint16_t(rate);
}

platform::DeviceControl FillDeviceControl(const SerialSettings& s,
                                          const platform::DeviceControl& reported) {
    platform::DeviceControl c = reported;
    c.BaudRate = ExpandBaud(s.SerialBaud);
    // Only the low byte of the data-bit setting reaches ByteSize.
    c.ByteSize = uint8_t(s.SerialDataBits & 0xFF);
    switch (s.SerialParity) {
        case 'E':
        case 'e':
            c.Parity = 2;
            break;
        case 'O':
        case 'o':
            c.Parity = 1;
            break;
        default:
            c.Parity = 0;
            break;
    }
    // Setting 3 means one and a half stop bits (device code 1); any value other than 1, 2 or 3
    // keeps the driver's reported code.
    switch (s.SerialStopBits) {
        case 1:
            c.StopBits = 0;
            break;
        case 2:
            c.StopBits = 2;
            break;
        case 3:
            c.StopBits = 1;
            break;
        default:
            break;
    }
    c.Flags = kOpenerFlags;
    c.XonLim = kFlowLimit;
    c.XoffLim = kFlowLimit;
    c.XonChar = kXon;
    c.XoffChar = kXoff;
    return c;
}

// Access denied maps to unavailable, file not found to a bad port, and every other code to a bad
// parameter.
uint8_t SerialOpenError(uint32_t systemCode) {
    switch (systemCode) {
        case platform::kSysAccessDenied:
            return kCommPortUnavailable;
        case platform::kSysFileNotFound:
            return kCommBadPort;
        default:
            return kCommBadParameter;
    }
}

bool SerialLine::OpenPortFile(std::string_view name, ConnectionHost& host) {
    auto attempt = [&](std::string_view tried, const char* errorWord) {
        const bool ok = device_->Open(tried);
        const uint32_t code = ok ? 0 : device_->LastError();
        host.CommDebugLog("CreateFile(" + std::string(tried) + "): " +
                          std::to_string(device_->Handle()) + errorWord + std::to_string(code));
        return ok;
    };
    if (attempt(name, "; getlasterror: ")) return true;
    // A retry in the device namespace with upper-cased letters, so "com12" becomes "\\.\COM12";
    // each attempt logs its handle and error code.
    std::string prefixed = "\\\\.\\";
    for (char ch : name) prefixed += char(std::toupper(static_cast<unsigned char>(ch)));
    return attempt(prefixed, "; getlsterror: ");
}

uint8_t SerialLine::SerialOpen(bool flag, SerialSettings& settings, uint32_t& lastError,
                               ConnectionHost& host) {
    if (device_ == nullptr) return kCommBadParameter;
    // Reopening closes an open port first; with flag clear, the port already open is reconfigured
    // instead.
    if (flag && device_->IsOpen()) Close();
    lastError = 0;
    if (flag) {
        const std::string name = "com" + std::to_string(settings.SerialPort);
        if (!OpenPortFile(name, host)) {
            const uint32_t code = device_->LastError();
            device_->Close();
            return SerialOpenError(code);
        }
    }
    platform::DeviceControl current;
    platform::DeviceControl applied;
    const bool isOpen = device_->IsOpen();
    // Each step runs only if the previous one succeeded, and a closed device reports invalid
    // handle instead of the device's last error.
    bool ok = isOpen && device_->GetState(current);
    const platform::DeviceControl wanted = FillDeviceControl(settings, current);
    ok = ok && device_->SetState(wanted) && device_->GetState(applied);
    if (!ok) {
        lastError = isOpen ? device_->LastError() : platform::kSysInvalidHandle;
        host.CommErrorBox("SetCommState: " + std::to_string(lastError), 0);
        // A port that cannot be set up is not left locked.
        Close();
        return kCommBadParameter;
    }
    // The read-back rate is compared, since a driver can accept a different one: wanted 115200 but
    // applied 57600 stores 57600, closes the port and returns kCommBadBaud.
    if (applied.BaudRate != wanted.BaudRate) {
        settings.SerialBaud = CodedBaud(applied.BaudRate);
        Close();
        return kCommBadBaud;
    }
    lastError = 0;
    return 0;
}

int32_t SerialLine::SerialRead(uint8_t* bytes, int32_t room, uint32_t& lastError) {
    int32_t waiting = 0;
    const uint32_t errors = device_->ClearErrors(waiting);
    // Pending line errors win over data: nothing is read while they wait, and only the first error
    // since lastError was cleared is kept.
    if (errors != 0) {
        if (lastError == 0) lastError = errors;
        return 0;
    }
    // Asks only for bytes the driver already holds, capped by room.
    const int32_t n = std::min(room, waiting);
    if (n <= 0) return 0;
    const int32_t got = device_->Read(bytes, n);
    if (got < 0) {
        if (lastError == 0) lastError = device_->LastError();
        return 0;
    }
    return got;
}

int32_t SerialLine::SerialWrite(const uint8_t* bytes, int32_t count, uint32_t& lastError) {
    const int32_t sent = device_->Write(bytes, count);
    // A failed write reports 0 bytes moved, and its code overwrites lastError.
    if (sent < 0) {
        lastError = device_->LastError();
        return 0;
    }
    return sent;
}

void SerialLine::SerialLineCheck(uint32_t& lastError) {
    int32_t waiting = 0;
    // Only the error bits matter here; the byte count is discarded.
    const uint32_t errors = device_->ClearErrors(waiting);
    if (lastError == 0 && errors != 0) lastError = errors;
}

void SerialLine::Close() {
    if (device_ == nullptr || !device_->IsOpen()) return;
    // DTR is dropped before the handle is closed.
    device_->SetDtr(false);
    device_->Close();
}

void SerialLine::SendBreak(ConnectionHost&) {
    if (device_ == nullptr || !device_->IsOpen()) return;
    device_->SetBreak(true);
    // The break is held for 300 ms, blocking the calling thread.
    std::this_thread::sleep_for(kBreakLength);
    device_->SetBreak(false);
}

void SerialLine::SetXon() {
    if (device_ != nullptr && device_->IsOpen()) device_->SetXon();
}

}  // namespace connections
