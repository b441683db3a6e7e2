// The program's serial line over a socat pty pair: the far end is a scripted
// host (a login, a command's output), and every byte value crosses at 8N1
// both ways.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "../common/peer_required.h"
#include "app/connection_wiring.h"
#include "commands/settings_record.h"
#include "connections/comm_debug_log.h"
#include "connections/comm_interface.h"
#include "connections/posix_serial.h"
#include "peer_support.h"
#include "pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

using peers::PtyPair;

// Each test maps a program port name to the near end of a socat pty pair, opens it through the
// program's communication layer, and plays the host on the far end's descriptor.
class SerialPeer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (peers::FindInPath("socat").empty()) VZ_SKIP_WITHOUT_PEER("socat is not installed");
        dir_ = std::make_unique<peers::TempDir>();
        pty_ = std::make_unique<PtyPair>(dir_->path());
        ASSERT_GE(pty_->farFd, 0) << "no pty pair";
        app::ComposeConnection();
        // The program's serial code is pointed at device_, whose name map decides which file a
        // port name opens.
        connections::AttachProgramSerial(&device_);
        connections::ResetCommLayer();
        connections::ResetCommDebugLog();
        // With CommDebug on, the layer keeps the debug text that the first test searches.
        commands::Settings.CommDebug = 1;
        commands::Settings.CommMethod = connections::CommMethodSerial;
        commands::Settings.SerialParity = 'n';
        commands::Settings.SerialDataBits.Set(8);
        commands::Settings.SerialStopBits.Set(1);
        // 1152 is the rate in the settings' coded form, the value the rate test expects to get
        // back.
        commands::Settings.SerialBaud.Set(1152);
    }
    // Settings are program-wide, so debug logging and the method are put back for the tests that
    // follow; the port is closed before the pty pair goes away.
    void TearDown() override {
        connections::CommClose();
        connections::AttachProgramSerial(nullptr);
        commands::Settings.CommDebug = 0;
        commands::Settings.CommMethod = connections::CommMethodTelnet;
        pty_.reset();
        dir_.reset();
    }

    // Bytes the program received, read until done or the time is up.
    template <typename Done>
    bool ProgramReads(Bytes& got, Done done, int milliseconds = 5000) {
        const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
        // Reads one byte per CommReadChar while input is ready and sleeps 2 ms when none is; done
        // is checked once more on return, so input completed right at the deadline still counts.
        while (Clock::now() < end && !done()) {
            if (connections::CommInputReady(0)) {
                got.push_back(uint8_t(connections::CommReadChar(false, false)));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        return done();
    }
    // Bytes the far end received.
    bool HostReads(Bytes& got, size_t count, int milliseconds = 5000) {
        const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
        // Gathers what the far end can read, up to 512 bytes per read, until count bytes are in or
        // time is up; it can end holding more than count.
        while (got.size() < count && Clock::now() < end) {
            pollfd p{pty_->farFd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            uint8_t buf[512];
            const ssize_t n = ::read(pty_->farFd, buf, sizeof buf);
            if (n > 0) got.insert(got.end(), buf, buf + n);
        }
        return got.size() >= count;
    }
    void HostWrites(std::string_view text) {
        ASSERT_EQ(::write(pty_->farFd, text.data(), text.size()), ssize_t(text.size()));
    }
    static bool Has(const Bytes& b, std::string_view text) {
        return std::string(b.begin(), b.end()).find(text) != std::string::npos;
    }

    connections::PosixSerialDevice device_;
    std::unique_ptr<peers::TempDir> dir_;
    std::unique_ptr<PtyPair> pty_;
};

TEST_F(SerialPeer, LoginAndCommandThroughThePrefixedName) {
    // Like a port above 9, this one opens only by its device-namespace name.
    device_.MapName("\\\\.\\COM12", pty_->near);
    commands::Settings.SerialPort = 12;
    ASSERT_EQ(connections::CommOpen(true), 0u);
    const std::string& log = connections::CommDebugState.CommDebugText;
    // The debug log shows the plain "com12" tried first and failing with error 2, then the
    // prefixed name tried.
    EXPECT_NE(log.find("[CreateFile(com12): -1; getlasterror: 2]"), std::string::npos) << log;
    EXPECT_NE(log.find("[CreateFile(\\\\.\\COM12): "), std::string::npos) << log;
    EXPECT_NE(log.find("; getlsterror: 0]"), std::string::npos) << log;

    Bytes seen, sent;
    HostWrites("login: ");
    ASSERT_TRUE(ProgramReads(seen, [&] { return Has(seen, "login: "); }));
    ASSERT_TRUE(connections::CommSendString("guest\r"));
    // "guest\r" is six bytes; reading them before the host writes again keeps the exchange in
    // order.
    ASSERT_TRUE(HostReads(sent, 6));
    EXPECT_EQ(std::string(sent.begin(), sent.end()), "guest\r");
    HostWrites("$ ");
    sent.clear();
    ASSERT_TRUE(connections::CommSendString("uname\r"));
    ASSERT_TRUE(HostReads(sent, 6));
    // The host echoes the typed command, then prints its output and the next prompt.
    HostWrites("uname\r\nVZ-HOST 4.2\r\n$ ");
    ASSERT_TRUE(ProgramReads(seen, [&] { return Has(seen, "VZ-HOST 4.2\r\n$ "); }));
}

TEST_F(SerialPeer, EveryByteValueBothWays) {
    device_.MapName("com5", pty_->near);
    commands::Settings.SerialPort = 5;
    ASSERT_EQ(connections::CommOpen(true), 0u);
    EXPECT_EQ(commands::Settings.SerialBaud.Get(), 1152);
    // Every value from 0 to 255 appears, twice over in 512 bytes, so any byte changed, dropped or
    // added in either direction shows as a mismatch.
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
    Bytes twice = all;
    twice.insert(twice.end(), all.begin(), all.end());

    ASSERT_TRUE(connections::CommSendBlock(twice.data(), twice.size()));
    Bytes atHost;
    ASSERT_TRUE(HostReads(atHost, twice.size()));
    EXPECT_EQ(atHost, twice);

    ASSERT_EQ(::write(pty_->farFd, twice.data(), twice.size()), ssize_t(twice.size()));
    Bytes atProgram;
    // The result is not checked here; the comparison below shows a short read along with the
    // bytes.
    ProgramReads(atProgram, [&] { return atProgram.size() >= twice.size(); });
    EXPECT_EQ(atProgram, twice);
}

// A rate the driver lacks: it takes the nearest below, which the settings
// keep in their coded form, and the port is free for the next open.
TEST_F(SerialPeer, RateTheDriverLacksIsStoredBack) {
    device_.MapName("com5", pty_->near);
    commands::Settings.SerialPort = 5;
    commands::Settings.SerialBaud.Set(1280);
    // 1280 is refused with 3, the nearest lower rate the driver has, 1152, is written into the
    // settings, and the port is left closed.
    EXPECT_EQ(connections::CommOpen(true), 3u);
    EXPECT_EQ(commands::Settings.SerialBaud.Get(), 1152);
    EXPECT_FALSE(connections::CommIsOpen());
    // The second open uses the stored rate and succeeds, which shows the failed open released the
    // port.
    EXPECT_EQ(connections::CommOpen(true), 0u);
}

TEST_F(SerialPeer, PortHeldElsewhereIsUnavailable) {
    device_.MapName("com5", pty_->near);
    commands::Settings.SerialPort = 5;
    ASSERT_EQ(connections::CommOpen(true), 0u);
    // A second device with the same mapping stands for another program: its open fails with access
    // denied while the first one holds the port, and succeeds after CommClose.
    connections::PosixSerialDevice other;
    other.MapName("com5", pty_->near);
    EXPECT_FALSE(other.Open("com5"));
    EXPECT_EQ(other.LastError(), platform::kSysAccessDenied);
    connections::CommClose();
    EXPECT_TRUE(other.Open("com5"));
}

}  // namespace
