#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace connections {
class ConnectionHost;
}

namespace platform {

// System error codes of the serial seam are the Win32 numbers on every
// platform, so that the opener maps them the same way in both builds.
inline constexpr uint32_t kSysFileNotFound = 2;
inline constexpr uint32_t kSysAccessDenied = 5;
inline constexpr uint32_t kSysInvalidHandle = 6;
inline constexpr uint32_t kSysInvalidParameter = 87;
inline constexpr uint32_t kSysIoPending = 997;

// Line-error bits a device reports (as ClearCommError gives them).
inline constexpr uint32_t kLineReceiveOverflow = 1;
inline constexpr uint32_t kLineOverrun = 2;
inline constexpr uint32_t kLineParity = 4;
inline constexpr uint32_t kLineFraming = 8;
inline constexpr uint32_t kLineBreak = 16;

// The device control block fields the opener sets; a device keeps every
// other field of its driver's block as it reported it.
struct DeviceControl {
    uint32_t BaudRate = 0;
    uint32_t Flags = 0;  // the driver block's bit-field word
    uint16_t XonLim = 0;
    uint16_t XoffLim = 0;
    uint8_t ByteSize = 0;
    uint8_t Parity = 0;    // 0 none, 1 odd, 2 even
    uint8_t StopBits = 0;  // 0 one, 1 one and a half, 2 two
    uint8_t XonChar = 0;
    uint8_t XoffChar = 0;
    bool operator==(const DeviceControl&) const = default;
};

// Bits of DeviceControl::Flags.
inline constexpr uint32_t kDcbBinary = 0x0001;
inline constexpr uint32_t kDcbParityCheck = 0x0002;
inline constexpr uint32_t kDcbDtrOn = 0x0010;
inline constexpr uint32_t kDcbOutX = 0x0100;
inline constexpr uint32_t kDcbInX = 0x0200;
inline constexpr uint32_t kDcbRtsHandshake = 0x2000;

// One serial device (a port or a connected modem line). Failures leave a
// system code in LastError.
class SerialDevice {
  public:
    virtual ~SerialDevice() = default;
    // Opens the device by name; false when it cannot be opened.
    virtual bool Open(std::string_view name) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // The handle as a number for the debug log (-1 when closed).
    virtual int64_t Handle() const = 0;
    virtual uint32_t LastError() const = 0;
    virtual bool GetState(DeviceControl& control) = 0;
    virtual bool SetState(const DeviceControl& control) = 0;
    // Takes the driver's pending line-error bits; inputCount gets the bytes
    // it holds.
    virtual uint32_t ClearErrors(int32_t& inputCount) = 0;
    // Bytes moved, or -1.
    virtual int32_t Read(uint8_t* bytes, int32_t count) = 0;
    virtual int32_t Write(const uint8_t* bytes, int32_t count) = 0;
    virtual void SetDtr(bool on) = 0;
    virtual void SetBreak(bool on) = 0;
    // Resumes output as if XON had arrived.
    virtual void SetXon() = 0;
    // Blocks up to milliseconds until the device can take more bytes.
    virtual void WaitWritable(int32_t milliseconds) = 0;
    // Bounds how long one write may wait for the line (a device that holds
    // its flow-control line off); false when the driver refused. A device
    // whose writes never wait keeps the default.
    virtual bool SetWriteTimeout(uint32_t milliseconds) { return true; }
};

}  // namespace platform

namespace connections {

// The serial fields of the settings.
struct SerialSettings {
    uint8_t SerialParity = 'e';
    uint16_t SerialDataBits = 7;
    uint16_t SerialStopBits = 1;
    uint16_t SerialBaud = 19200;
    uint8_t SerialPort = 1;
};

// A stored rate (1152, 1280 and 2560 stand for the rates a 16-bit field
// cannot hold) as bits per second, and back.
uint32_t ExpandBaud(uint16_t stored);
uint16_t CodedBaud(uint32_t rate);
// The block the opener applies, over the one the driver reported.
platform::DeviceControl FillDeviceControl(const SerialSettings& s,
                                          const platform::DeviceControl& reported);
// The connection error code of a failed open by its system code.
uint8_t SerialOpenError(uint32_t systemCode);

inline constexpr uint8_t kCommBadPort = 1;
inline constexpr uint8_t kCommBadBaud = 3;
inline constexpr uint8_t kCommPortUnavailable = 4;
inline constexpr uint8_t kCommBadParameter = 27;

// A serial line over one device: opening and configuring, reads and writes,
// the line-error hook, break and close. The layer owns its state.
class SerialLine {
  public:
    void Attach(platform::SerialDevice* device) { device_ = device; }
    bool Attached() const { return device_ != nullptr; }
    platform::SerialDevice* Device() const { return device_; }

    // Opens (flag set) or re-applies the settings to the open port; a code
    // of 0 leaves the port open, any other leaves it closed. The driver's
    // rate is stored back into settings when it differs.
    uint8_t SerialOpen(bool flag, SerialSettings& settings, uint32_t& lastError,
                       ConnectionHost& host);
    // Tries name, then the device-namespace form of it; both logged.
    bool OpenPortFile(std::string_view name, ConnectionHost& host);
    // Bytes read (0 when none or line errors wait); errors go to lastError.
    int32_t SerialRead(uint8_t* bytes, int32_t room, uint32_t& lastError);
    int32_t SerialWrite(const uint8_t* bytes, int32_t count, uint32_t& lastError);
    void SerialLineCheck(uint32_t& lastError);
    // Clears DTR and closes.
    void Close();
    void SendBreak(ConnectionHost& host);
    void SetXon();

  private:
    platform::SerialDevice* device_ = nullptr;
};

}  // namespace connections
