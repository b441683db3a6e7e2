#pragma once

#include <windows.h>

#include "connections/serial_line.h"

namespace connections {

// The serial seam over a Win32 communications handle: a port opened by name
// (plain I/O), or a handle given to it (overlapped I/O, as a modem line's).
class Win32SerialDevice : public platform::SerialDevice {
  public:
    ~Win32SerialDevice() override { Close(); }

    // Takes an open overlapped handle; the device closes it.
    void Adopt(HANDLE handle);

    bool Open(std::string_view name) override;
    void Close() override;
    bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }
    int64_t Handle() const override { return int64_t(intptr_t(handle_)); }
    uint32_t LastError() const override { return lastError_; }
    bool GetState(platform::DeviceControl& control) override;
    bool SetState(const platform::DeviceControl& control) override;
    uint32_t ClearErrors(int32_t& inputCount) override;
    int32_t Read(uint8_t* bytes, int32_t count) override;
    int32_t Write(const uint8_t* bytes, int32_t count) override;
    void SetDtr(bool on) override;
    void SetBreak(bool on) override;
    void SetXon() override;
    void WaitWritable(int32_t milliseconds) override;
    bool SetWriteTimeout(uint32_t milliseconds) override;

  private:
    int32_t Finish(BOOL ok, DWORD done, OVERLAPPED& record);
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool overlapped_ = false;
    // Each record's manual-reset event lives as long as the handle.
    OVERLAPPED readRecord_{};
    OVERLAPPED writeRecord_{};
    uint32_t lastError_ = 0;
};

}  // namespace connections
