// The program's serial line under Wine: COM5 opens by name, COM12 only by its
// device-namespace name, both mapped to a pty whose far end is a scripted
// host (tests/win32/with_serial_host.sh). Without that host the tests skip.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "app/connection_wiring.h"
#include "commands/settings_record.h"
#include "connections/comm_debug_log.h"
#include "connections/comm_interface.h"
#include "connections/win32/serial_device_win32.h"

namespace {

// The fixture drives the program's comm layer through a Win32SerialDevice it owns, and puts the
// shared global Settings back after each test.
class SerialWin32 : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("VZ_SERIAL_HOST") == nullptr) GTEST_SKIP() << "no scripted serial host";
        app::ComposeConnection();
        // The comm layer is pointed at device_, a member that lives as long as the test; TearDown
        // detaches it with nullptr before device_ goes.
        connections::AttachProgramSerial(&device_);
        connections::ResetCommLayer();
        connections::ResetCommDebugLog();
        // The debug log must be on, because the tests read CommDebugText to see which names
        // CreateFile was given and what GetLastError returned.
        commands::Settings.CommDebug = 1;
        // Serial method, no parity, 8 data bits, 1 stop bit, 9600 baud; a test may change the port
        // or the baud before CommOpen.
        commands::Settings.CommMethod = connections::CommMethodSerial;
        commands::Settings.SerialParity = 'n';
        commands::Settings.SerialDataBits.Set(8);
        commands::Settings.SerialStopBits.Set(1);
        commands::Settings.SerialBaud.Set(9600);
    }
    void TearDown() override {
        connections::CommClose();
        connections::AttachProgramSerial(nullptr);
        // Settings is global, so the debug flag and the method go back to off and telnet for
        // whatever test runs next.
        commands::Settings.CommDebug = 0;
        commands::Settings.CommMethod = connections::CommMethodTelnet;
    }
    // The received bytes until text has arrived or the time is up.
    static bool ReadUntil(std::string& got, const std::string& text, DWORD ms = 8000) {
        const DWORD start = GetTickCount();
        // Text already in got from an earlier call counts at once, and the unsigned difference of
        // tick counts stays right across a GetTickCount wrap.
        while (got.find(text) == std::string::npos && GetTickCount() - start < ms) {
            // A zero wait only asks whether a byte is ready; when none is, the loop sleeps 5 ms
            // instead of spinning.
            if (connections::CommInputReady(0)) {
                got += char(connections::CommReadChar(false, false));
            } else {
                Sleep(5);
            }
        }
        return got.find(text) != std::string::npos;
    }
    static bool Logged(const std::string& line) {
        return connections::CommDebugState.CommDebugText.find(line) != std::string::npos;
    }

    connections::Win32SerialDevice device_;
};

TEST_F(SerialWin32, Com5OpensByName) {
    commands::Settings.SerialPort = 5;
    ASSERT_EQ(connections::CommOpen(true), 0u) << connections::CommDebugState.CommDebugText;
    EXPECT_TRUE(Logged("[CreateFile(com5): ")) << connections::CommDebugState.CommDebugText;
    EXPECT_TRUE(Logged("; getlasterror: 0]"));
    EXPECT_FALSE(Logged("getlsterror"));
    ASSERT_TRUE(connections::CommSendString("ping\r"));
    std::string got;
    EXPECT_TRUE(ReadUntil(got, "pong\r\n")) << got;
}

TEST_F(SerialWin32, Com12OpensThroughTheDeviceNamespace) {
    commands::Settings.SerialPort = 12;
    commands::Settings.SerialBaud.Set(1152);
    ASSERT_EQ(connections::CommOpen(true), 0u) << connections::CommDebugState.CommDebugText;
    EXPECT_TRUE(Logged("[CreateFile(com12): -1; getlasterror: 2]"))
        << connections::CommDebugState.CommDebugText;
    EXPECT_TRUE(Logged("[CreateFile(\\\\.\\COM12): "));
    EXPECT_TRUE(Logged("; getlsterror: 0]"));

    std::string got;
    ASSERT_TRUE(connections::CommSendString("hello\r"));
    ASSERT_TRUE(ReadUntil(got, "login: ")) << got;
    ASSERT_TRUE(connections::CommSendString("guest\r"));
    ASSERT_TRUE(ReadUntil(got, "$ ")) << got;
    ASSERT_TRUE(connections::CommSendString("uname\r"));
    // got still holds the earlier "$ ", so only the longer text with the uname reply makes this
    // wait for new output.
    ASSERT_TRUE(ReadUntil(got, "VZ-HOST 4.2\r\n$ ")) << got;

    // Every byte value, each way; the host answers with its own 256 bytes
    // once it has all of ours.
    uint8_t all[256];
    for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
    ASSERT_TRUE(connections::CommSendBlock(all, sizeof all));
    std::string bytes;
    const DWORD start = GetTickCount();
    // Reading stops at exactly 256 bytes, so anything the host sends after them stays queued for
    // the ReadUntil below.
    while (bytes.size() < 256 && GetTickCount() - start < 8000) {
        if (connections::CommInputReady(0)) {
            bytes += char(connections::CommReadChar(false, false));
        } else {
            Sleep(5);
        }
    }
    ASSERT_EQ(bytes.size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(uint8_t(bytes[i]), i) << i;
    ASSERT_TRUE(ReadUntil(got, "ALL-OK")) << got;
}

}  // namespace
