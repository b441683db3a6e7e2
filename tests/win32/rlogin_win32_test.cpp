// Rlogin over Winsock against a real rlogind on loopback
// (tests/win32/with_rlogin_peer.sh starts it, makes a user and names both in
// VZ_RLOGIN_PORT, VZ_RLOGIN_USER and VZ_RLOGIN_PASSWORD): the login, a
// command's output, and the window size the daemon asks for with urgent
// data, which reaches the program only through the socket's urgent notice.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../common/peer_required.h"
#include "app/connection_wiring.h"
#include "commands/settings_record.h"
#include "connections/comm_debug_log.h"
#include "connections/comm_interface.h"
#include "connections/win32/socket_notify.h"
#include "connections/win32/winsock_transport.h"
#include "console/screen_buffer.h"
#include "emulation/main_routine.h"

namespace connections {
namespace {

LRESULT CALLBACK RloginNoticeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (HandleSocketNotify(message, wParam, lParam)) return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

class WinsockRlogin : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* port = std::getenv("VZ_RLOGIN_PORT");
        if (port == nullptr || *port == 0) VZ_SKIP_WITHOUT_PEER("VZ_RLOGIN_PORT is not set");
        commands::ResetSettingsToDefaults();
        emulation::ResetMainRoutine();
        console::ResetConsoleScreen();
        app::ComposeConnection();
        AttachProgramConnection(&sockets_);
        ResetCommLayer();
        ResetCommDebugLog();
        WNDCLASSW wc{};
        wc.lpfnWndProc = RloginNoticeProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VzRloginNoticeTest";
        RegisterClassW(&wc);
        window_ = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                wc.hInstance, nullptr);
        sockets_.SetNotifyWindow(window_);
        commands::Settings.CommMethod = CommMethodRlogin;
        commands::Settings.HostName = std::string("127.0.0.1:") + port;
        commands::Settings.UserName = std::getenv("VZ_RLOGIN_USER");
        commands::Settings.SendWindowSize = 1;
        commands::Settings.TerminalType = "VT220";
        commands::Settings.CommDebug = 1;
    }
    void TearDown() override {
        if (window_ == nullptr) return;
        CommClose();
        CommShutdown();
        sockets_.SetNotifyWindow(nullptr);
        DestroyWindow(window_);
        AttachProgramConnection(nullptr);
        SetProgramConnectionHost(nullptr);
        ResetCommLayer();
        ResetCommDebugLog();
    }
    // Pumps messages and reads until the text holds needle.
    bool ReadUntil(const std::string& needle, DWORD milliseconds = 10000) {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < milliseconds) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            CommPoll();
            while (CommInputReady(0)) {
                const int b = CommReadChar(false, false);
                if (b == CommNothingReceived) break;
                text_ += char(b);
            }
            if (text_.find(needle) != std::string::npos) return true;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        return false;
    }

    WinsockTransport sockets_;
    HWND window_ = nullptr;
    std::string text_;
};

TEST_F(WinsockRlogin, LoginCommandAndWindowSize) {
    ASSERT_EQ(CommOpen(true), 0u);
    ASSERT_TRUE(ReadUntil("assword:")) << text_;
    ASSERT_TRUE(CommSendString(std::string(std::getenv("VZ_RLOGIN_PASSWORD")) + "\r"));
    ASSERT_TRUE(CommSendString("echo rl-$((6*7))\r"));
    ASSERT_TRUE(ReadUntil("rl-42")) << text_;
    ASSERT_TRUE(CommSendString("stty size\r"));
    ASSERT_TRUE(ReadUntil("24 80")) << text_ << CommDebugState.CommDebugText;
    EXPECT_NE(CommDebugState.CommDebugText.find("[OOB data: recv = 1 data = 128]"),
              std::string::npos);
    TelnetSendWindowSize(100, 30);
    ASSERT_TRUE(CommSendString("stty size\r"));
    ASSERT_TRUE(ReadUntil("30 100")) << text_;
}

}  // namespace
}  // namespace connections
