// The AUX port under Wine, as the program composes it: the relay opens COM2
// on its Win32 serial device, the test plays the device on COM3 (the other
// end of the same pty pair, tests/win32/with_aux_ports.sh), and the "AUX
// Debug" window shows the traffic; OPENI opens COM2 as the input file; the
// host's sequences run two-way mode over the port. Without the mapped ports
// the tests skip.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "app/composition.h"
#include "app/host_input_wiring.h"
#include "commands/host_files.h"
#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "connections/win32/serial_device_win32.h"
#include "emulation/channels/aux_relay.h"
#include "emulation/channels/win32/aux_port_win32.h"
#include "emulation/input/keyboard.h"
#include "emulation/session_services.h"
#include "emulation/types/term_types.h"

namespace {

using commands::Settings;
using emulation::AuxRelay;

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

HWND NoOwner() {
    return nullptr;
}

class AuxPortWin32 : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("VZ_AUX_PORTS") == nullptr) GTEST_SKIP() << "no AUX ports mapped";
        commands::ResetSettingsToDefaults();
        app::ComposeProgram();
        emulation::InstallAuxPortWin32(NoOwner);
        emulation::ResetAuxRelay();
        Settings.AuxDebug = 1;
        Settings.AuxPortName = "COM2:9600,n,8,1";
        ASSERT_TRUE(device_.Open("COM3")) << device_.LastError();
        platform::DeviceControl dcb;
        ASSERT_TRUE(device_.GetState(dcb));
        dcb.BaudRate = 9600;
        dcb.ByteSize = 8;
        dcb.Parity = 0;
        dcb.StopBits = 0;
        ASSERT_TRUE(device_.SetState(dcb));
    }
    void TearDown() override {
        if (HWND w = emulation::AuxDebugWindow()) SendMessageW(w, WM_COMMAND, IDCANCEL, 0);
        emulation::ResetAuxRelay();
        emulation::AttachAuxDevice(nullptr);
        device_.Close();
        Settings.AuxDebug = 0;
    }
    // What the device end has received within the time.
    std::string DeviceReads(size_t count) {
        std::string got;
        for (DWORD start = GetTickCount(); got.size() < count && GetTickCount() - start < 5000;) {
            uint8_t buf[256];
            const int32_t n = device_.Read(buf, sizeof buf);
            if (n > 0)
                got.append(reinterpret_cast<const char*>(buf), size_t(n));
            else
                Sleep(5);
        }
        return got;
    }

    connections::Win32SerialDevice device_;
};

TEST_F(AuxPortWin32, RelayReachesTheDeviceBothWaysAndTheWindowShowsIt) {
    Settings.AuxEnabled = 1;
    // The keyboard's turn opens the port with the settings after its name.
    EXPECT_FALSE(emulation::ServeAuxInput());
    ASSERT_EQ(emulation::Services.AuxState(), emulation::kAuxRelaying) << AuxRelay.DebugLog;
    ASSERT_TRUE(emulation::AuxWrite("PRINT\r"));
    EXPECT_EQ(DeviceReads(6), "PRINT\r");

    const uint8_t reply[] = {'O', 'K', '\r'};
    ASSERT_EQ(device_.Write(reply, 3), 3);
    bool relayed = false;
    for (DWORD start = GetTickCount(); !relayed && GetTickCount() - start < 5000; Sleep(5))
        relayed = emulation::ServeAuxInput();
    EXPECT_TRUE(relayed);
    EXPECT_NE(AuxRelay.DebugLog.find("<<< OK[0D]\r\n"), std::string::npos) << AuxRelay.DebugLog;

    Pump();
    HWND window = emulation::AuxDebugWindow();
    ASSERT_NE(window, nullptr);
    wchar_t caption[64] = {};
    GetWindowTextW(window, caption, 64);
    EXPECT_STREQ(caption, L"AUX Debug");
    wchar_t text[4096] = {};
    GetDlgItemTextW(window, 101, text, 4096);
    EXPECT_NE(std::wstring(text).find(L"<<< OK[0D]"), std::wstring::npos);

    // Shutdown closes the port; the window's Turn-off button ends debugging.
    emulation::Services.AuxClose();
    EXPECT_EQ(emulation::Services.AuxState(), emulation::kAuxClosed);
    SendMessageW(window, WM_COMMAND, 102, 0);
    EXPECT_EQ(emulation::AuxDebugWindow(), nullptr);
    EXPECT_EQ(Settings.AuxDebug, 0);
    EXPECT_TRUE(AuxRelay.DebugLog.empty());
}

TEST_F(AuxPortWin32, ComPortOpensAsTheInputFile) {
    EXPECT_EQ(commands::ExecuteFunction("OPENI COM2:9600,n,8,1"), 0u);
    ASSERT_TRUE(commands::InputFileOpen()) << AuxRelay.DebugLog;
    const uint8_t scan[] = {'4', '2', '\r'};
    ASSERT_EQ(device_.Write(scan, 3), 3);
    std::string got;
    for (DWORD start = GetTickCount(); got.size() < 3 && GetTickCount() - start < 5000; Sleep(5)) {
        std::string more;
        ASSERT_TRUE(emulation::AuxReadInput(more));
        got += more;
    }
    EXPECT_EQ(got, "42\r");
    EXPECT_EQ(commands::ExecuteFunction("CLOSEI"), 0u);
    EXPECT_FALSE(commands::InputFileOpen());
}

// What the keyboard's road sends the host, kept.
std::string sentToHost;

// The host's own sequences switch two-way mode over the real port, in each
// family's form: the device's waiting input reaches the host, every host byte
// up to the end sequence reaches the device (an escape that does not end it
// among them), and nothing after it does.
TEST_F(AuxPortWin32, HostSequencesRunTwoWayModeOverThePort) {
    struct Case {
        const char* type;
        std::string on, off, notOff;
    };
    const Case cases[] = {{"VT220", "\x1b[1{", "\x1b[2{", "\x1b[x"},
                          {"WYSE60", "\x1b" "d%", "\x1b" "d$", "\x1b" "dX"}};
    const auto keptSend = emulation::Keyboard.Hooks.SendString;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_TRUE(emulation::SetTerminalType(c.type, false));
        sentToHost.clear();
        emulation::Keyboard.Hooks.SendString = [](std::string_view bytes) {
            sentToHost.append(bytes);
            return true;
        };
        // The keyboard's turn opens the port; the pause sequence stops its input relay.
        Settings.AuxEnabled = 1;
        EXPECT_FALSE(emulation::ServeAuxInput());
        ASSERT_EQ(emulation::Services.AuxState(), emulation::kAuxRelaying) << AuxRelay.DebugLog;
        app::ReceiveHostBytes(c.off, true);
        ASSERT_EQ(emulation::Services.AuxState(), emulation::kAuxPaused);

        // The device's answer waits on the port when the host starts the mode.
        const uint8_t reply[] = {'O', 'K', '\r'};
        ASSERT_EQ(device_.Write(reply, 3), 3);
        Sleep(300);
        const std::string toDevice = "PRINT\x01 LINE\r\n" + c.notOff + "END";
        app::ReceiveHostBytes(c.on + toDevice + c.off + "after", true);
        EXPECT_EQ(DeviceReads(toDevice.size()), toDevice);
        EXPECT_EQ(sentToHost, "OK\r");
        EXPECT_EQ(emulation::Services.AuxState(), emulation::kAuxPaused);
        EXPECT_EQ(DeviceReads(1), "");
        for (const char* line : {"Into 2-way AUX mode", "<<< OK[0D]", "Out of AUX mode"})
            EXPECT_NE(AuxRelay.DebugLog.find(std::string(line) + "\r\n"), std::string::npos)
                << line << "\n" << AuxRelay.DebugLog;
        emulation::Services.AuxClose();
        emulation::ResetAuxRelay();
    }
    emulation::Keyboard.Hooks.SendString = keptSend;
}

}  // namespace
