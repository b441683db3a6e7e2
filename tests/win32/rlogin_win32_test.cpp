// Rlogin over Winsock against a real rlogind on loopback
// (tests/win32/with_rlogin_peer.sh starts it, makes a user and names both in
// VZ_RLOGIN_PORT, VZ_RLOGIN_USER and VZ_RLOGIN_PASSWORD): the login, a
// command's output, and the window size the daemon asks for with urgent
// data, which reaches the program only through the socket's urgent notice.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../common/peer_required.h"
#include "winsock_session.h"

namespace connections {
namespace {

class WinsockRlogin : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* port = std::getenv("VZ_RLOGIN_PORT");
        if (port == nullptr || *port == 0) VZ_SKIP_WITHOUT_PEER("VZ_RLOGIN_PORT is not set");
        window_ = OpenWinsockSession(sockets_);
        commands::Settings.CommMethod = CommMethodRlogin;
        commands::Settings.HostName = std::string("127.0.0.1:") + port;
        commands::Settings.UserName = std::getenv("VZ_RLOGIN_USER");
        commands::Settings.SendWindowSize = 1;
        commands::Settings.TerminalType = "VT220";
        commands::Settings.CommDebug = 1;
    }
    void TearDown() override {
        if (window_ != nullptr) CloseWinsockSession(sockets_, window_);
    }
    bool ReadUntil(const std::string& needle) { return ReadSessionUntil(text_, needle); }

    WinsockTransport sockets_;
    HWND window_ = nullptr;
    std::string text_;
};

TEST_F(WinsockRlogin, LoginCommandAndWindowSize) {
    ASSERT_EQ(CommOpen(true), 0u);
    ASSERT_TRUE(ReadUntil("assword:")) << text_;
    ASSERT_TRUE(CommSendString(std::string(std::getenv("VZ_RLOGIN_PASSWORD")) + "\r"));
    // The command waits for the shell's prompt: the login may flush what was typed ahead.
    ASSERT_TRUE(ReadUntil("$ ")) << text_;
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

// A host that flushes its output with the urgent byte 2: what it sent before
// the mark never reaches the screen, and everything after it does, each time.
TEST(WinsockRloginFlush, DropsExactlyWhatLiesBeforeTheMark) {
    const char* port = std::getenv("VZ_RLOGIN_FLUSH_PORT");
    if (port == nullptr || *port == 0) VZ_SKIP_WITHOUT_PEER("VZ_RLOGIN_FLUSH_PORT is not set");
    WinsockTransport sockets;
    HWND window = OpenWinsockSession(sockets);
    commands::Settings.CommMethod = CommMethodRlogin;
    commands::Settings.HostName = std::string("127.0.0.1:") + port;
    commands::Settings.UserName = "flush";
    commands::Settings.CommDebug = 1;
    ASSERT_EQ(CommOpen(true), 0u);
    std::string text;
    for (int round = 1; round <= 3; ++round) {
        const std::string n = std::to_string(round);
        ASSERT_TRUE(CommSendString("go " + n + "\r"));
        // The text, the urgent byte and the text after it all arrive before
        // anything is read.
        Sleep(300);
        ASSERT_TRUE(ReadSessionUntil(text, "after-mark-" + n + "$")) << text;
    }
    EXPECT_EQ(text.find("flushed"), std::string::npos) << text;
    EXPECT_NE(CommDebugState.CommDebugText.find("[OOB data: recv = 1 data = 2]"),
              std::string::npos)
        << CommDebugState.CommDebugText;
    CloseWinsockSession(sockets, window);
}

}  // namespace
}  // namespace connections
