#pragma once

#ifndef _WIN32

#include <map>
#include <string>

#include "connections/serial_line.h"

namespace connections {

// The serial seam over termios, for the native build's line tests: a device
// name opens only the path it was mapped to, as a name the system does not
// know fails there.
class PosixSerialDevice : public platform::SerialDevice {
  public:
    ~PosixSerialDevice() override { Close(); }

    void MapName(const std::string& name, const std::string& path) { paths_[name] = path; }

    bool Open(std::string_view name) override;
    void Close() override;
    bool IsOpen() const override { return fd_ >= 0; }
    int64_t Handle() const override { return fd_; }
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

  private:
    bool Fail();
    std::map<std::string, std::string> paths_;
    int fd_ = -1;
    uint32_t lastError_ = 0;
};

// The Win32 system code of an errno value.
uint32_t SystemErrorFromErrno(int error);

}  // namespace connections

#endif
