/*
 * Wraps a Windows comm handle in one of two ways: one opened here by name for plain blocking I/O,
 * or one adopted from elsewhere for overlapped I/O. The overlapped_ flag chooses which path Read
 * and Write take. GetState and SetState copy fields between a DCB and platform::DeviceControl,
 * moving the DCB's packed bit fields as one word at kFlagsOffset. Failures store GetLastError in
 * lastError_, which Open clears to 0 on success.
 */
#include "connections/win32/serial_device_win32.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace connections {

namespace {

// The bit-field word follows the rate in the driver's block.
constexpr size_t kFlagsOffset = offsetof(DCB, BaudRate) + sizeof(DWORD);

}  // namespace

// Closes any earlier handle first. Each record gets a manual-reset event, which Finish resets
// after every operation, and overlapped_ sends Read and Write through Finish.
void Win32SerialDevice::Adopt(HANDLE handle) {
    Close();
    handle_ = handle;
    overlapped_ = true;
    readRecord_ = OVERLAPPED{};
    writeRecord_ = OVERLAPPED{};
    readRecord_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    writeRecord_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

bool Win32SerialDevice::Open(std::string_view name) {
    Close();
    const std::string path(name);
    // Share mode 0 opens the port for exclusive use. The handle is opened without
    // FILE_FLAG_OVERLAPPED, which is why overlapped_ is set false below.
    handle_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    // The error is read at once, before any other call can change it.
    lastError_ = GetLastError();
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    overlapped_ = false;
    // Reads take what the driver holds and return at once.
    COMMTIMEOUTS timeouts{};
    // With every other field left at zero, writes have no timeout until SetWriteTimeout sets one.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    SetCommTimeouts(handle_, &timeouts);
    lastError_ = 0;
    return true;
}

// The current timeouts are read first, so the read settings made by Open are kept. A multiplier of
// 0 gives every write the same limit, whatever its length.
bool Win32SerialDevice::SetWriteTimeout(uint32_t milliseconds) {
    COMMTIMEOUTS timeouts{};
    if (!GetCommTimeouts(handle_, &timeouts)) return false;
    timeouts.WriteTotalTimeoutConstant = milliseconds;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    return SetCommTimeouts(handle_, &timeouts) != FALSE;
}

void Win32SerialDevice::Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    // The events are closed and the records zeroed, so a second Close, or Close called from Adopt
    // or Open, does not close them again.
    for (OVERLAPPED* r : {&readRecord_, &writeRecord_}) {
        if (r->hEvent != nullptr) CloseHandle(r->hEvent);
        *r = OVERLAPPED{};
    }
}

bool Win32SerialDevice::GetState(platform::DeviceControl& c) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_, &dcb)) {
        lastError_ = GetLastError();
        return false;
    }
    c.BaudRate = dcb.BaudRate;
    // The flag word is copied as raw bytes, because DeviceControl holds DCB's bit fields as a
    // single value.
    std::memcpy(&c.Flags, reinterpret_cast<const char*>(&dcb) + kFlagsOffset, sizeof c.Flags);
    c.XonLim = dcb.XonLim;
    c.XoffLim = dcb.XoffLim;
    c.ByteSize = dcb.ByteSize;
    c.Parity = dcb.Parity;
    c.StopBits = dcb.StopBits;
    c.XonChar = uint8_t(dcb.XonChar);
    c.XoffChar = uint8_t(dcb.XoffChar);
    return true;
}

bool Win32SerialDevice::SetState(const platform::DeviceControl& c) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // The current DCB is read first, so fields that DeviceControl does not carry keep the values
    // the driver already has.
    if (!GetCommState(handle_, &dcb)) {
        lastError_ = GetLastError();
        return false;
    }
    dcb.BaudRate = c.BaudRate;
    std::memcpy(reinterpret_cast<char*>(&dcb) + kFlagsOffset, &c.Flags, sizeof c.Flags);
    dcb.XonLim = c.XonLim;
    dcb.XoffLim = c.XoffLim;
    dcb.ByteSize = c.ByteSize;
    dcb.Parity = c.Parity;
    dcb.StopBits = c.StopBits;
    dcb.XonChar = char(c.XonChar);
    dcb.XoffChar = char(c.XoffChar);
    dcb.wReserved = 0;
    dcb.wReserved1 = 0;
    if (!SetCommState(handle_, &dcb)) {
        lastError_ = GetLastError();
        return false;
    }
    return true;
}

uint32_t Win32SerialDevice::ClearErrors(int32_t& inputCount) {
    DWORD errors = 0;
    COMSTAT status{};
    // On failure both the error bits and the input count come back as 0, and lastError_ is left
    // unchanged.
    if (!ClearCommError(handle_, &errors, &status)) {
        inputCount = 0;
        return 0;
    }
    inputCount = int32_t(status.cbInQue);
    return errors;
}

// When the operation is pending, GetOverlappedResult waits for it to finish, so overlapped reads
// and writes still block. The error is taken before ResetEvent, which could change it. The result
// is the number of bytes moved, or -1.
int32_t Win32SerialDevice::Finish(BOOL ok, DWORD done, OVERLAPPED& record) {
    if (!ok && GetLastError() == ERROR_IO_PENDING)
        ok = GetOverlappedResult(handle_, &record, &done, TRUE);
    const DWORD error = ok ? 0 : GetLastError();
    ResetEvent(record.hEvent);
    if (!ok) {
        lastError_ = error;
        return -1;
    }
    return int32_t(done);
}

int32_t Win32SerialDevice::Read(uint8_t* bytes, int32_t count) {
    DWORD done = 0;
    if (overlapped_) {
        // done holds a count only if ReadFile finished at once; otherwise Finish fills it from
        // GetOverlappedResult.
        const BOOL ok = ReadFile(handle_, bytes, DWORD(count), &done, &readRecord_);
        return Finish(ok, done, readRecord_);
    }
    if (!ReadFile(handle_, bytes, DWORD(count), &done, nullptr)) {
        lastError_ = GetLastError();
        return -1;
    }
    return int32_t(done);
}

int32_t Win32SerialDevice::Write(const uint8_t* bytes, int32_t count) {
    DWORD done = 0;
    if (overlapped_) {
        const BOOL ok = WriteFile(handle_, bytes, DWORD(count), &done, &writeRecord_);
        return Finish(ok, done, writeRecord_);
    }
    if (!WriteFile(handle_, bytes, DWORD(count), &done, nullptr)) {
        lastError_ = GetLastError();
        return -1;
    }
    return int32_t(done);
}

void Win32SerialDevice::SetDtr(bool on) {
    EscapeCommFunction(handle_, on ? SETDTR : CLRDTR);
}

void Win32SerialDevice::SetBreak(bool on) {
    if (on) {
        SetCommBreak(handle_);
    } else {
        ClearCommBreak(handle_);
    }
}

void Win32SerialDevice::SetXon() {
    EscapeCommFunction(handle_, SETXON);
}

// Any positive time sleeps only 1 ms, whatever its size, and zero or a negative time sleeps 0 ms.
void Win32SerialDevice::WaitWritable(int32_t milliseconds) {
    // Writes complete before they return, so there is nothing to wait for
    // but a pause that lets the line drain.
    Sleep(DWORD(milliseconds > 0 ? 1 : 0));
}

}  // namespace connections
