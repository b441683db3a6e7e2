// PicLan under Wine through a PLAN32.DLL of the tests' own (tests/win32/
// plan_double) that carries the bytes over loopback TCP to a scripted host
// in this process. The library lives beside the test program, where the
// program looks for it, and loads once PicLan is the method in use.
#include "connections/win32/piclan_win32.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winsock2.h>

#include <string>
#include <thread>

#include "app/connection_wiring.h"
#include "commands/settings_record.h"
#include "connections/comm_interface.h"
#include "loopback_listener.h"

namespace {

// A host that answers "ping\r" with "pong\r\n", once per connection.
class ScriptedHost {
  public:
    // The worker thread serves one connection at a time and stops only when accept fails, which
    // happens once the destructor closes the listener.
    ScriptedHost() {
        listener_ = win32_test::ListenOnLoopback(port_);
        thread_ = std::thread([this] {
            for (;;) {
                SOCKET s = accept(listener_, nullptr, nullptr);
                if (s == INVALID_SOCKET) return;
                std::string got;
                char buffer[256];
                int n = 0;
                // The loop stops once "ping\r" is seen or once recv returns 0 or an error; only in
                // the first case is n still positive, so a peer that hangs up early gets no reply.
                while (got.find("ping\r") == std::string::npos &&
                       (n = recv(s, buffer, sizeof buffer, 0)) > 0)
                    got.append(buffer, size_t(n));
                if (n > 0) send(s, "pong\r\n", 6, 0);
                // The loop drains until the client hangs up, so the socket is not closed under the
                // reply before the client has read it.
                while (recv(s, buffer, sizeof buffer, 0) > 0) {
                }
                closesocket(s);
            }
        });
    }
    // Closing the listener first makes the blocked accept fail so the join can return; a client
    // still connected would hold the join until it closes.
    ~ScriptedHost() {
        closesocket(listener_);
        thread_.join();
    }
    int Port() const { return port_; }

  private:
    SOCKET listener_ = INVALID_SOCKET;
    uint16_t port_ = 0;
    std::thread thread_;
};

class PicLanWin32 : public ::testing::Test {
  protected:
    // One host serves the whole suite, so every test dials the same port.
    static void SetUpTestSuite() { host_ = new ScriptedHost; }
    static void TearDownTestSuite() { delete host_; }
    // The program's library is attached and the comm layer reset before PicLan is chosen, so each
    // test starts from a closed connection with the method in force.
    void SetUp() override {
        app::ComposeConnection();
        connections::AttachProgramPicLanLibrary(
            {.Present = connections::PicLanLibraryPresent, .Load = connections::LoadPicLanLibrary});
        connections::ResetCommLayer();
        commands::Settings.CommMethod = connections::CommMethodPicLan;
    }
    // Telnet is restored so that later suites do not inherit PicLan as the method.
    void TearDown() override {
        connections::CommClose();
        commands::Settings.CommMethod = connections::CommMethodTelnet;
    }
    static std::string Port() { return std::to_string(host_->Port()); }
    // The method polls for at most 5000 ms, taking one character per pass and sleeping 5 ms when
    // none is ready. `got` keeps whatever arrived, which the tests print on failure.
    static bool ReadUntil(std::string& got, const std::string& text) {
        const DWORD start = GetTickCount();
        // The unsigned DWORD subtraction still gives the right elapsed time if the tick count
        // wraps.
        while (got.find(text) == std::string::npos && GetTickCount() - start < 5000) {
            connections::CommPollReceive();
            if (connections::CommInputReady(0)) {
                got += char(connections::CommReadChar(false, false));
            } else {
                Sleep(5);
            }
        }
        return got.find(text) != std::string::npos;
    }
    static ScriptedHost* host_;
};
ScriptedHost* PicLanWin32::host_ = nullptr;

TEST_F(PicLanWin32, OfferedWhenTheLibraryLoads) {
    ASSERT_NE(connections::LoadPicLanLibrary(), nullptr);
    EXPECT_TRUE(connections::CommMethodAvailable(connections::CommMethodPicLan));
    EXPECT_TRUE(connections::CommMethodBuilt(connections::CommMethodPicLan));
}

TEST_F(PicLanWin32, BytesReachTheHostAfterARefusedFirstPort) {
    commands::Settings.HostName = "hosta:1:" + Port();
    ASSERT_EQ(connections::CommOpen(true), 0u);
    EXPECT_EQ(connections::CommConnectedHostName(), "HOSTA");
    auto attempts = reinterpret_cast<int (*)()>(
        GetProcAddress(GetModuleHandleA("PLAN32.DLL"), "PlanInitAttempts"));
    ASSERT_NE(attempts, nullptr);
    EXPECT_EQ(attempts(), 3) << "two busy answers, then the memory";
    ASSERT_TRUE(connections::CommSendString("ping\r"));
    std::string got;
    EXPECT_TRUE(ReadUntil(got, "pong\r\n")) << got;
}

TEST_F(PicLanWin32, AFailedOpenLeavesTheNextOneWorking) {
    // Each refused open must leave the layer closed, or the open of HostA that follows could not
    // succeed.
    for (const char* name : {"twin", "nowhere"}) {
        commands::Settings.HostName = std::string(name) + ":" + Port();
        EXPECT_EQ(connections::CommOpen(true), 8u) << name;
        EXPECT_FALSE(connections::CommIsOpen());
    }
    commands::Settings.HostName = "HostA:" + Port();
    ASSERT_EQ(connections::CommOpen(true), 0u);
    ASSERT_TRUE(connections::CommSendString("ping\r"));
    std::string got;
    EXPECT_TRUE(ReadUntil(got, "pong\r\n")) << got;
}

}  // namespace
