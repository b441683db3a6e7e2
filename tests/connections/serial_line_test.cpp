// The serial line over a fake device: the device control block and error
// mapping, line errors, break, DTR, and the ports that fail to set up.
#include "connections/serial_line.h"

#include <gtest/gtest.h>

#include <deque>

#include "connection_fakes.h"
#include "connections/connection_layer.h"

namespace connections::testing {
namespace {

using platform::DeviceControl;

// A driver whose names, rates, line errors and failures the test chooses.
class FakeSerialDevice : public platform::SerialDevice {
  public:
    std::map<std::string, uint32_t> openErrors;  // name → code; absent opens
    uint32_t setStateError = 0;
    uint32_t forcedRate = 0;  // the driver takes this rate instead, when set
    uint32_t pendingErrors = 0;
    std::deque<uint8_t> inbound;
    Bytes written;
    std::vector<std::string> events;  // "dtr0", "brk1", "brk0", "xon", "close"
    // The block GetState returns until a SetState replaces it.
    DeviceControl state{9600, 0x4000, 2048, 512, 8, 0, 0, 1, 2};
    bool open = false;
    uint32_t lastError = 0;

    // A name listed in openErrors fails with its code; every other name opens.
    bool Open(std::string_view name) override {
        auto it = openErrors.find(std::string(name));
        open = it == openErrors.end();
        lastError = open ? 0 : it->second;
        return open;
    }
    void Close() override {
        if (open) events.push_back("close");
        open = false;
    }
    bool IsOpen() const override { return open; }
    int64_t Handle() const override { return open ? 44 : -1; }
    uint32_t LastError() const override { return lastError; }
    bool GetState(DeviceControl& c) override {
        // Querying a closed device fails with the invalid-handle code, which
        // FlagClearOnClosedPortFails expects in CommLastError.
        if (!open) return lastError = platform::kSysInvalidHandle, false;
        c = state;
        return true;
    }
    bool SetState(const DeviceControl& c) override {
        // A failing SetState leaves the stored block unchanged.
        if (setStateError != 0) return lastError = setStateError, false;
        state = c;
        // Models a driver that picks its own rate, so tests can see the layer read the rate back.
        if (forcedRate != 0) state.BaudRate = forcedRate;
        return true;
    }
    // Reports the queued byte count and hands out pending errors only once, clearing them.
    uint32_t ClearErrors(int32_t& count) override {
        count = int32_t(inbound.size());
        const uint32_t e = pendingErrors;
        pendingErrors = 0;
        return e;
    }
    int32_t Read(uint8_t* bytes, int32_t count) override {
        int32_t n = 0;
        for (; n < count && !inbound.empty(); ++n) {
            bytes[n] = inbound.front();
            inbound.pop_front();
        }
        return n;
    }
    int32_t Write(const uint8_t* bytes, int32_t count) override {
        written.insert(written.end(), bytes, bytes + count);
        return count;
    }
    void SetDtr(bool on) override { events.push_back(on ? "dtr1" : "dtr0"); }
    void SetBreak(bool on) override { events.push_back(on ? "brk1" : "brk0"); }
    void SetXon() override { events.push_back("xon"); }
    void WaitWritable(int32_t) override {}
};

TEST(SerialDeviceControl, SettingsBecomeTheDriverBlock) {
    const DeviceControl reported{2400, 0x4000, 2048, 100, 8, 0, 2, 1, 2};
    struct Case {
        uint8_t parity;
        uint16_t dataBits, stopBits, baud;
        uint32_t rate;
        uint8_t byteSize, wantParity, wantStop;
    };
    // Parity letters match in either case (e to 2, o to 1, n or unknown to 0). Stop bits map 1 to
    // 0, 2 to 2 and 3 to 1. Coded rates 1152, 1280 and 2560 expand, and data bits 0x0108 give 8,
    // the low byte.
    const Case cases[] = {
        {'e', 7, 1, 19200, 19200, 7, 2, 0}, {'E', 8, 2, 9600, 9600, 8, 2, 2},
        {'n', 8, 1, 1152, 115200, 8, 0, 0}, {'O', 8, 3, 1280, 128000, 8, 1, 1},
        {'o', 7, 1, 2560, 256000, 7, 1, 0}, {'x', 0x0108, 1, 300, 300, 8, 0, 0},
        {'N', 8, 7, 57600, 57600, 8, 0, 2},  // an unknown stop-bit count keeps the driver's
    };
    for (const Case& c : cases) {
        SerialSettings s;
        s.SerialParity = c.parity;
        s.SerialDataBits = c.dataBits;
        s.SerialStopBits = c.stopBits;
        s.SerialBaud = c.baud;
        const DeviceControl d = FillDeviceControl(s, reported);
        EXPECT_EQ(d.BaudRate, c.rate) << c.baud;
        EXPECT_EQ(d.ByteSize, c.byteSize) << c.baud;
        EXPECT_EQ(d.Parity, c.wantParity) << c.parity;
        EXPECT_EQ(d.StopBits, c.wantStop) << c.stopBits;
        // These fields are the same in every case, whatever the settings or the reported block
        // hold.
        EXPECT_EQ(d.Flags, 0x2213u);
        EXPECT_EQ(d.XonLim, 512);
        EXPECT_EQ(d.XoffLim, 512);
        EXPECT_EQ(d.XonChar, 17);
        EXPECT_EQ(d.XoffChar, 19);
    }
}

TEST(SerialDeviceControl, RatesCodedBothWays) {
    const std::pair<uint32_t, uint16_t> cases[] = {
        {115200, 1152}, {128000, 1280}, {256000, 2560}, {57600, 57600},
        {65535, 65535}, {230400, 2304}, {921600, 9216}, {300, 300},
    };
    // Rates above 65535 are divided by 100 to fit 16 bits; 57600, 65535 and 300 fit and stay as
    // they are.
    for (auto [rate, coded] : cases) EXPECT_EQ(CodedBaud(rate), coded) << rate;
    EXPECT_EQ(ExpandBaud(1152), 115200u);
    EXPECT_EQ(ExpandBaud(2304), 2304u);  // only the three historical codes expand
}

class SerialLayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        layer.Attach(nullptr, &host, nullptr);
        layer.AttachSerial(&device);
        layer.settings.CommMethod = kMethodSerial;
        // Port 5 gives the two device names the layer tries in turn, com5 and then \\.\COM5.
        layer.settings.serial.SerialPort = 5;
    }
    FakeHost host;
    FakeSerialDevice device;
    ConnectionLayer layer;
};

TEST_F(SerialLayerTest, OpenFailuresMapToConnectionErrors) {
    struct Case {
        uint32_t code;
        uint8_t result;
    };
    // Both names fail with the same code, so the result comes from that code: 5 gives 4, 2 gives
    // 1, and both 31 and 87 give 27.
    for (const Case& c : {Case{5, 4}, Case{2, 1}, Case{31, 27}, Case{87, 27}}) {
        device.openErrors = {{"com5", c.code}, {"\\\\.\\COM5", c.code}};
        EXPECT_EQ(layer.CommOpen(1), c.result) << c.code;
        EXPECT_FALSE(device.open);
        EXPECT_FALSE(layer.CommIsOpen());
    }
}

TEST_F(SerialLayerTest, SecondNameTriedAndBothLogged) {
    device.openErrors = {{"com5", 2}};
    ASSERT_EQ(layer.CommOpen(1), 0);
    // Each attempt is logged with its handle (-1 on failure, 44 from the fake) and the driver's
    // last error.
    EXPECT_TRUE(host.Logged("[CreateFile(com5): -1; getlasterror: 2]"));
    EXPECT_TRUE(host.Logged("[CreateFile(\\\\.\\COM5): 44; getlsterror: 0]"));
    EXPECT_EQ(layer.CommState[kMethodSerial], kStateOpen);
}

TEST_F(SerialLayerTest, FlagClearOnClosedPortFails) {
    // CommOpen(0) only reapplies settings to a port already open; on a closed port GetState fails,
    // so the open fails with the invalid-handle error.
    EXPECT_EQ(layer.CommOpen(0), 27);
    EXPECT_EQ(layer.CommLastError, platform::kSysInvalidHandle);
    EXPECT_FALSE(layer.CommIsOpen());
}

TEST_F(SerialLayerTest, FlagClearReappliesToTheOpenPort) {
    ASSERT_EQ(layer.CommOpen(1), 0);
    layer.settings.serial.SerialBaud = 1152;
    layer.settings.serial.SerialParity = 'n';
    // The new rate and parity reach the driver without closing or reopening the port.
    EXPECT_EQ(layer.CommOpen(0), 0);
    EXPECT_EQ(device.state.BaudRate, 115200u);
    EXPECT_EQ(device.state.Parity, 0);
    EXPECT_TRUE(layer.CommIsOpen());
    EXPECT_EQ(std::count(device.events.begin(), device.events.end(), "close"), 0);
}

// A port the driver will not set up is released, so the next open can have it.
TEST_F(SerialLayerTest, PortThatFailsSetUpIsClosed) {
    device.setStateError = 87;
    // The driver's code is kept in CommLastError, and the port is closed before CommOpen returns.
    EXPECT_EQ(layer.CommOpen(1), 27);
    EXPECT_FALSE(device.open);
    EXPECT_TRUE(host.Logged("BOX0 SetCommState: 87"));
    EXPECT_EQ(layer.CommLastError, 87u);
    device.setStateError = 0;
    EXPECT_EQ(layer.CommOpen(1), 0);
}

TEST_F(SerialLayerTest, DriverRateStoredBackCoded) {
    layer.settings.serial.SerialBaud = 2560;
    device.forcedRate = 230400;
    // The driver swapped 256000 for 230400, so the open fails with 3, the port is closed, and the
    // rate actually taken is stored back coded as 2304.
    EXPECT_EQ(layer.CommOpen(1), 3);
    EXPECT_EQ(layer.settings.serial.SerialBaud, 2304);
    EXPECT_FALSE(device.open);
    device.forcedRate = 9600;
    layer.settings.serial.SerialBaud = 19200;
    EXPECT_EQ(layer.CommOpen(1), 3);
    // A rate below 65536 is stored back uncoded.
    EXPECT_EQ(layer.settings.serial.SerialBaud, 9600);
}

TEST_F(SerialLayerTest, BytesBothWays) {
    ASSERT_EQ(layer.CommOpen(1), 0);
    device.inbound = {'o', 'k', 0, 13};
    EXPECT_TRUE(layer.CommInputReady(0));
    EXPECT_EQ(layer.CommReadChar(false, false), 'o');
    // With the second argument true, the NUL in the input is skipped.
    EXPECT_EQ(layer.CommReadChar(false, true), 'k');
    EXPECT_EQ(layer.CommReadChar(false, true), 13);  // the NUL is skipped, nothing else
    const uint8_t out[] = {13, 255, 0};
    EXPECT_TRUE(layer.CommSendBlock(out, 3));
    EXPECT_EQ(device.written, B({13, 255, 0}));  // no Telnet escaping on a serial line
}

// Errors are kept once until the poll shows them; the bytes wait meanwhile.
TEST_F(SerialLayerTest, LineErrorsHeldUntilPolled) {
    ASSERT_EQ(layer.CommOpen(1), 0);
    device.inbound = {'a'};
    // The first receive takes these errors and holds them, leaving 'a' in the device.
    device.pendingErrors = platform::kLineOverrun | platform::kLineFraming;
    layer.CommReceive(0);
    EXPECT_TRUE(layer.ring.Empty());
    device.pendingErrors = platform::kLineParity;
    layer.CommReceive(0);
    // A second receive still reads the device and updates CommLastError while the first errors are
    // held.
    EXPECT_EQ(layer.CommLastError, 10u);
    layer.CommPoll();
    ASSERT_EQ(host.lineErrors.size(), 1u);
    // The poll reports only the first receive's two errors, as one batch with one message box; the
    // parity error found meanwhile adds nothing.
    EXPECT_EQ(host.lineErrors[0], (std::vector<StatusWord>{{10, 404, ""}, {30, 406, ""}}));
    EXPECT_EQ(host.messageBoxes, std::vector<uint16_t>{409});
    // With the held errors reported, the next receive moves the waiting byte into the ring.
    layer.CommReceive(0);
    EXPECT_EQ(layer.CommReadChar(false, false), 'a');
}

TEST_F(SerialLayerTest, BreakXonAndCloseReachTheDevice) {
    ASSERT_EQ(layer.CommOpen(1), 0);
    device.events.clear();
    layer.CommSendBreak();
    layer.CommSetXon();
    layer.CommClose();
    // Break raises then drops the line; close lowers DTR before releasing the port.
    EXPECT_EQ(device.events, (std::vector<std::string>{"brk1", "brk0", "xon", "dtr0", "close"}));
    EXPECT_EQ(layer.CommState[kMethodSerial], kStateClosed);
    layer.CommSendBreak();  // closed: nothing more
    EXPECT_EQ(device.events.size(), 5u);
}

TEST(SerialLayerNoDevice, MethodUnavailable) {
    ConnectionLayer layer;
    layer.settings.CommMethod = kMethodSerial;
    // With no device attached, the serial method reports no library.
    EXPECT_EQ(layer.CommOpen(1), kCommNoLibrary);
}

}  // namespace
}  // namespace connections::testing
