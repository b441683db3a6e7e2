// The modem method under Wine: the tests' telephony library (two data modems
// and a voice line) dials the Hayes modem simulator on COM7, its replies and
// call states reach the program through the message loop, and a connected
// call's line carries the session (tests/win32/with_modem.sh). Without the
// modem the tests skip.
#include <gtest/gtest.h>
#include <windows.h>
#include <tapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/composition.h"
#include "app/connection_wiring.h"
#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "connections/comm_debug_log.h"
#include "connections/comm_interface.h"
#include "connections/win32/serial_device_win32.h"
#include "connections/win32/tapi_win32.h"
#include "emulation/main_routine.h"
#include "ui/menus/menu_services.h"
#include "ui/message_box.h"

namespace {

class ModemWin32 : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("VZ_MODEM") == nullptr) GTEST_SKIP() << "no modem simulator";
        // The program takes the telephony library from the system folder; the tests' own,
        // beside the test program, is loaded first by its full path, and a load by the name
        // finds it loaded.
        static const HMODULE tapiDouble = [] {
            wchar_t self[MAX_PATH] = {};
            GetModuleFileNameW(nullptr, self, MAX_PATH);
            std::wstring path(self);
            path = path.substr(0, path.find_last_of(L'\\') + 1) + L"tapi32.dll";
            return LoadLibraryW(path.c_str());
        }();
        ASSERT_NE(tapiDouble, nullptr);
        app::ComposeConnection();
        connections::AttachProgramSerial(&device_);
        connections::AttachProgramModem(connections::Win32TapiFunctions(&device_));
        connections::ResetCommLayer();
        connections::ResetCommDebugLog();
        commands::Settings.CommDebug = 1;
        commands::Settings.CommMethod = connections::CommMethodModem;
        commands::Settings.ReconnectMode = 2;
        commands::Settings.ModemName = "";
        commands::Settings.PhoneNumber = "";
        std::memset(&commands::Settings.TapiBlock, 0, sizeof commands::Settings.TapiBlock);
        emulation::MainRoutine.ExitCode = 0;
    }
    void TearDown() override {
        HoldDropEnd(FALSE);
        connections::CommClose();
        connections::CommShutdown();
        connections::AttachProgramModem(nullptr);
        connections::AttachProgramSerial(nullptr);
        connections::TapiWaitCreated = nullptr;
        commands::Settings.CommDebug = 0;
        commands::Settings.CommMethod = connections::CommMethodTelnet;
        commands::Settings.ReconnectMode = 0;
        emulation::MainRoutine.ExitCode = 0;
    }
    static void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    // The received bytes until text has arrived or the time is up.
    static bool ReadUntil(std::string& got, const std::string& text, DWORD ms = 8000) {
        const DWORD start = GetTickCount();
        while (got.find(text) == std::string::npos && GetTickCount() - start < ms) {
            if (connections::CommInputReady(0)) {
                got += char(connections::CommReadChar(false, false));
            } else {
                Pump();
                Sleep(5);
            }
        }
        return got.find(text) != std::string::npos;
    }
    static bool Logged(const std::string& line) {
        return connections::CommDebugState.CommDebugText.find(line) != std::string::npos;
    }
    static std::string Log() { return connections::CommDebugState.CommDebugText; }
    // A shell command's answer over the connected call.
    static void Echo(const std::string& word) {
        ASSERT_TRUE(connections::CommSendString("echo " + word + "$((6*7))\r"));
        std::string got;
        EXPECT_TRUE(ReadUntil(got, word + "42")) << got;
    }
    static FARPROC Double(const char* name) {
        return GetProcAddress(GetModuleHandleA("tapi32.dll"), name);
    }
    static void HoldDropEnd(BOOL hold) {
        if (FARPROC f = Double("VzTapiHoldDropEnd")) reinterpret_cast<void(WINAPI*)(BOOL)>(f)(hold);
    }

    connections::Win32SerialDevice device_;
};

TEST_F(ModemWin32, SetupListsTheDataModemsOnly) {
    // As the program's Setup dialog asks for them.
    app::ComposeProgram();
    connections::AttachProgramModem(connections::Win32TapiFunctions(&device_));
    const std::vector<std::string> names = ui::MenuServices.ModemDevices();
    EXPECT_EQ(names, (std::vector<std::string>{"Test Modem A", "Test Modem B"}));
    ui::MenuServices.ModemSetup("Test Modem A");
    EXPECT_EQ(commands::Settings.TapiBlock.TapiValue.Get(), 19200u);
    EXPECT_TRUE(connections::CommMethodAvailable(connections::CommMethodModem));
    EXPECT_TRUE(connections::CommMethodBuilt(connections::CommMethodModem));
}

TEST_F(ModemWin32, FailedCallsGiveTheirErrors) {
    struct Case {
        const char* Number;
        const char* Modem;
        uint32_t Error;
    } cases[] = {
        {"", "", 18},                        // no number: no telephony call at all
        {"5550101", "", 28},                 // BUSY
        {"5550103", "test modem b", 29},     // NO ANSWER, the name matched ignoring case
        {"5550104", "", 30},                 // NO DIALTONE
        {"5550100", "Office Phone", 21},     // a voice line does not open for data
        {"5550100", "No Such Modem", 20},
    };
    // The end of each failed dial (its drop's reply and idle state) is told only as the next
    // call is placed: the state of the call dropped before is not the new call's end.
    HoldDropEnd(TRUE);
    for (const Case& c : cases) {
        commands::Settings.PhoneNumber = c.Number;
        commands::Settings.ModemName = c.Modem;
        EXPECT_EQ(connections::CommOpen(true), c.Error) << c.Number << "\n" << Log();
        EXPECT_FALSE(connections::CommIsOpen());
    }
    HoldDropEnd(FALSE);
    EXPECT_TRUE(Logged("Tapi_dial failed with error 19011, result 4000")) << Log();
}

TEST_F(ModemWin32, ACallCarriesTheSessionAndHangsUp) {
    commands::Settings.PhoneNumber = "5550100";
    ASSERT_EQ(connections::CommOpen(true), 0u) << Log();
    EXPECT_TRUE(Logged("OpenTapi, modem = \"\", number = \"5550100\"")) << Log();
    EXPECT_TRUE(Logged("Using modem named \"Test Modem A\""));
    EXPECT_TRUE(Logged("Tapi_dial succeeded, baud rate = 9600"));
    EXPECT_TRUE(Logged("Callback. Device: "));
    Echo("first");
    // New line settings with the flag clear keep the call.
    ASSERT_EQ(connections::CommOpen(false), 0u);
    EXPECT_TRUE(connections::CommIsOpen());
    Echo("again");
    EXPECT_FALSE(Logged("Doing lineDrop"));

    connections::CommClose();
    EXPECT_FALSE(connections::CommIsOpen());
    EXPECT_TRUE(Logged("Doing lineDrop"));
    EXPECT_TRUE(Logged("Doing lineDeallocateCall"));
    EXPECT_TRUE(Logged("Doing lineClose"));
    // The modem is back in command mode: the next call is answered.
    commands::Settings.PhoneNumber = "5550101";
    EXPECT_EQ(connections::CommOpen(true), 28u) << Log();
}

TEST_F(ModemWin32, CancelInTheWaitWindowClosesTheLine) {
    connections::TapiWaitCreated = [](void* dialog) {
        PostMessageW(static_cast<HWND>(dialog), WM_COMMAND, IDCANCEL, 0);
    };
    commands::Settings.PhoneNumber = "5550107";  // the modem stays silent
    EXPECT_EQ(connections::CommOpen(true), 13u) << Log();
    EXPECT_TRUE(Logged("Doing lineClose")) << Log();
    connections::TapiWaitCreated = nullptr;
    commands::Settings.PhoneNumber = "5550103";
    EXPECT_EQ(connections::CommOpen(true), 29u) << Log();
}

TEST_F(ModemWin32, TheHostHangingUpEndsTheProgramWithoutReconnect) {
    commands::Settings.ReconnectMode = 0;
    commands::Settings.PhoneNumber = "5550100";
    ASSERT_EQ(connections::CommOpen(true), 0u) << Log();
    ASSERT_TRUE(connections::CommSendString("exit\r"));
    std::string got;
    ASSERT_TRUE(ReadUntil(got, "NO CARRIER")) << got;
    reinterpret_cast<void(WINAPI*)()>(Double("VzTapiCarrierLost"))();
    const DWORD start = GetTickCount();
    while (emulation::MainRoutine.ExitCode == 0 && GetTickCount() - start < 5000) {
        Pump();
        Sleep(5);
    }
    EXPECT_EQ(emulation::MainRoutine.ExitCode, 4);
    EXPECT_FALSE(connections::CommIsOpen());
    EXPECT_FALSE(device_.IsOpen());
}

TEST_F(ModemWin32, TheStoredConfigurationRulesTheCallOnly) {
    // The configuration dialog stores the user's choice; the device keeps its own.
    using GetConfig = LONG(WINAPI*)(DWORD, VARSTRING*, const char*);
    auto deviceConfig = [&](DWORD device) {
        std::vector<uint8_t> bytes(256);
        auto* v = reinterpret_cast<VARSTRING*>(bytes.data());
        v->dwTotalSize = DWORD(bytes.size());
        reinterpret_cast<GetConfig>(Double("lineGetDevConfig"))(device, v, "comm/datamodem");
        return std::vector<uint8_t>(bytes.begin() + v->dwStringOffset,
                                    bytes.begin() + v->dwStringOffset + v->dwStringSize);
    };
    ASSERT_FALSE(connections::ModemDeviceNames().empty());
    const std::vector<uint8_t> before = deviceConfig(2);
    ASSERT_EQ(connections::ModemSetupDialog("Test Modem B"), 0);
    const auto* block = reinterpret_cast<const uint8_t*>(&commands::Settings.TapiBlock);
    EXPECT_EQ(block[0], 40);
    EXPECT_EQ(commands::Settings.TapiBlock.TapiValue.Get(), 19200u);
    EXPECT_EQ(deviceConfig(2), before);

    // A call applies it and passes its rate, then the device's own returns.
    commands::Settings.ModemName = "Test Modem B";
    commands::Settings.PhoneNumber = "5550101";
    EXPECT_EQ(connections::CommOpen(true), 28u) << Log();
    EXPECT_EQ(reinterpret_cast<DWORD(WINAPI*)()>(Double("VzTapiLastMaxRate"))(), 19200u);
    uint8_t atCall[64] = {};
    const DWORD n =
        reinterpret_cast<DWORD(WINAPI*)(uint8_t*, DWORD)>(Double("VzTapiConfigAtCall"))(atCall, 64);
    EXPECT_EQ(std::vector<uint8_t>(atCall, atCall + n), std::vector<uint8_t>(block, block + 40));
    EXPECT_EQ(deviceConfig(2), before);
}

std::vector<std::string> boxes;

// DIAL and HANGUP typed as commands of the composed program, on a serial line
// to the same modem (COM7, free between calls).
TEST(ModemWin32Commands, DialAndHangUpOnASerialLine) {
    if (std::getenv("VZ_MODEM") == nullptr) GTEST_SKIP() << "no modem simulator";
    app::ComposeProgram();
    connections::Win32SerialDevice device;
    connections::AttachProgramSerial(&device);
    connections::ResetCommLayer();
    boxes.clear();
    ui::SetMessageBoxFunction([](std::string_view text) {
        boxes.emplace_back(text);
        return 1;
    });
    commands::Settings.CommMethod = connections::CommMethodSerial;
    commands::Settings.SerialPort = 7;
    commands::Settings.SerialParity = 'n';
    commands::Settings.SerialDataBits.Set(8);
    commands::Settings.SerialStopBits.Set(1);
    commands::Settings.SerialBaud.Set(9600);
    ASSERT_EQ(connections::CommOpen(true), 0u);
    commands::ExecuteFunction("DIAL 5550101 0 0");
    EXPECT_EQ(boxes, std::vector<std::string>{"BAD MODEM STATUS: BUSY"});
    boxes.clear();
    commands::ExecuteFunction("DIAL 5550100 0 0");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    Sleep(1100);
    commands::ExecuteFunction("HANGUP");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    // Back in command mode: the modem answers the next dial.
    commands::ExecuteFunction("DIAL 5550103 0 0");
    EXPECT_EQ(boxes, std::vector<std::string>{"BAD MODEM STATUS: NO ANSWER"});
    ui::SetMessageBoxFunction(nullptr);
    connections::CommClose();
    connections::AttachProgramSerial(nullptr);
    commands::Settings.CommMethod = connections::CommMethodTelnet;
}

}  // namespace
