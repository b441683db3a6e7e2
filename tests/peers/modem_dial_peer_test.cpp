// DIAL and HANGUP over the serial line to a modem simulator on the far end
// of a socat pty pair (tests/peers/modem_simulator.py, written from the AT
// command set): result words, retries, the abort key, the escape and ATH.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "../app/command_test_fixture.h"
#include "../common/peer_required.h"
#include "app/connection_wiring.h"
#include "commands/modem_dialler.h"
#include "commands/settings_record.h"
#include "connections/comm_interface.h"
#include "connections/posix_serial.h"
#include "console/tick_clock.h"
#include "emulation/receive_loop.h"
#include "peer_support.h"

namespace {

// The simulator opens its log once it holds its end of the line in raw mode:
// what is sent before that is lost on a loaded machine.
void WaitForModem(const std::string& log) {
    for (int i = 0; i < 1000 && ::access(log.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The program's serial line opened as COM2 on path, 9600 8N1.
uint32_t OpenCom2(connections::PosixSerialDevice& device, const std::string& path) {
    device.MapName("com2", path);
    connections::AttachProgramSerial(&device);
    commands::Settings.CommMethod = connections::CommMethodSerial;
    commands::Settings.SerialPort = 2;
    commands::Settings.SerialParity = 'n';
    commands::Settings.SerialDataBits.Set(8);
    commands::Settings.SerialBaud.Set(9600);
    return connections::CommOpen(true);
}

struct Recorded {
    std::vector<std::string> lines;
    std::vector<std::string> messages;  // "608 BUSY", "920 "
    bool abortOnRing = false;
    bool aborted = false;
};
Recorded recorded;

class ModemDialPeer : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string socat = peers::FindInPath("socat");
        const std::string python = peers::FindInPath("python3");
        if (socat.empty() || python.empty()) VZ_SKIP_WITHOUT_PEER("socat or python3 is missing");
        dir_ = std::make_unique<peers::TempDir>();
        near_ = dir_->path() + "/near";
        far_ = dir_->path() + "/far";
        log_ = dir_->path() + "/modem.log";
        pair_ = std::make_unique<peers::PeerProcess>(
            std::vector<std::string>{socat, "pty,raw,echo=0,link=" + near_,
                                     "pty,raw,echo=0,link=" + far_},
            dir_->path() + "/socat.log");
        for (int i = 0;
             i < 250 && (::access(near_.c_str(), F_OK) != 0 || ::access(far_.c_str(), F_OK) != 0);
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (WithModem()) {
            modem_ = std::make_unique<peers::PeerProcess>(
                std::vector<std::string>{python, VZ_SOURCE_DIR "/tests/peers/modem_simulator.py",
                                         far_, log_},
                dir_->path() + "/modem.err");
            WaitForModem(log_);
        }
        app::ComposeConnection();
        device_.MapName("com3", near_);
        connections::AttachProgramSerial(&device_);
        connections::ResetCommLayer();
        commands::Settings.CommMethod = connections::CommMethodSerial;
        commands::Settings.SerialPort = 3;
        commands::Settings.SerialParity = 'n';
        commands::Settings.SerialDataBits.Set(8);
        commands::Settings.SerialBaud.Set(9600);
        commands::Settings.ReceiveQuiet = 0;
        ASSERT_EQ(connections::CommOpen(true), 0u);
        recorded = Recorded{};
        commands::ModemDial = commands::ModemDialDefaults();
        auto& p = commands::ModemDial;
        p.Send = [](std::string_view text) { return connections::CommSendString(text); };
        p.WaitTurn = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
        p.AbortRequested = [] { return recorded.aborted; };
        p.ReceiveOnce = [] {
            while (connections::CommInputReady(0)) (void)connections::CommReadChar(false, false);
        };
        p.ShowLine = [](std::string_view line) {
            recorded.lines.emplace_back(line);
            if (recorded.abortOnRing && line == "RING") recorded.aborted = true;
        };
        p.ShowStatusMessage = [](uint16_t id, std::string_view after) {
            recorded.messages.push_back(std::to_string(id) + " " + std::string(after));
        };
    }
    void TearDown() override {
        commands::ModemDial = commands::ModemDialDefaults();
        connections::CommClose();
        connections::AttachProgramSerial(nullptr);
        commands::Settings.CommMethod = connections::CommMethodTelnet;
        modem_.reset();
        pair_.reset();
        dir_.reset();
    }
    virtual bool WithModem() const { return true; }

    // The commands the modem received.
    std::vector<std::string> ModemLog() const {
        std::ifstream in(log_);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    int Dials() const {
        int n = 0;
        for (const std::string& l : ModemLog()) n += l.rfind("ATD", 0) == 0;
        return n;
    }

    connections::PosixSerialDevice device_;
    std::unique_ptr<peers::TempDir> dir_;
    std::unique_ptr<peers::PeerProcess> pair_, modem_;
    std::string near_, far_, log_;
};

TEST_F(ModemDialPeer, ResultWordsAndRetries) {
    struct Case {
        const char* number;
        const char* retries;
        int dials;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"5550101", "2", 3, {"608 BUSY"}},       {"5550102", "0", 1, {"608 7"}},
        {"5550103", "1", 2, {"608 NO ANSWER"}},  {"5550104", "0", 1, {"608 NO DIALTONE"}},
        {"5550105", "0", 1, {"608 NO CARRIER"}},
    };
    int before = 0;
    for (const Case& c : cases) {
        recorded.messages.clear();
        ASSERT_TRUE(commands::DialModem(c.number, "1", c.retries));
        EXPECT_EQ(Dials() - before, c.dials) << c.number;
        EXPECT_EQ(recorded.messages, c.messages) << c.number;
        before = Dials();
    }
    EXPECT_EQ(commands::Settings.PhoneNumber.Str(), "5550105");
    EXPECT_EQ(commands::Settings.DialRetryWait.Get(), 1);
    EXPECT_EQ(ModemLog().front(), "ATV1E1");
}

TEST_F(ModemDialPeer, ConnectedCallsEndQuietly) {
    for (const char* number : {"5550108", "5550106"}) {
        recorded.messages.clear();
        ASSERT_TRUE(commands::DialModem(number, "0", "3"));
        EXPECT_TRUE(recorded.messages.empty()) << number;
        EXPECT_EQ(Dials(), 1) << number;
        // The call is up: after the guard time, the escape and ATH end it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        commands::HangUpModem();
        EXPECT_TRUE(recorded.messages.empty()) << number;
        EXPECT_EQ(ModemLog().back(), "ATH");
        modem_.reset();
        ::unlink(log_.c_str());
        modem_ = std::make_unique<peers::PeerProcess>(
            std::vector<std::string>{peers::FindInPath("python3"),
                                     VZ_SOURCE_DIR "/tests/peers/modem_simulator.py", far_, log_},
            dir_->path() + "/modem.err");
        WaitForModem(log_);
    }
    EXPECT_NE(std::find(recorded.lines.begin(), recorded.lines.end(), "RING"),
              recorded.lines.end());
}

TEST_F(ModemDialPeer, CallCarriesTheShellThenHangsUp) {
    ASSERT_TRUE(commands::DialModem("5550100", "0", "0"));
    ASSERT_TRUE(recorded.messages.empty());
    ASSERT_TRUE(connections::CommSendString("echo dial-$((6*7))\r"));
    std::string got;
    for (int i = 0; i < 500 && got.find("dial-42") == std::string::npos; ++i) {
        while (connections::CommInputReady(0)) got += char(connections::CommReadChar(false, false));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(got.find("dial-42"), std::string::npos) << got;
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the guard time
    commands::HangUpModem();
    EXPECT_TRUE(recorded.messages.empty());
    EXPECT_EQ(ModemLog().back(), "ATH");
}

TEST_F(ModemDialPeer, AbortWhileRingingIsSilent) {
    recorded.abortOnRing = true;
    ASSERT_TRUE(commands::DialModem("5550109", "0", "5"));
    EXPECT_TRUE(recorded.aborted);
    EXPECT_TRUE(recorded.messages.empty());
    EXPECT_EQ(Dials(), 1);
}

// Malformed arguments fail before anything reaches the modem.
TEST_F(ModemDialPeer, BadArgumentsSendNothing) {
    const std::array<std::array<const char*, 3>, 4> cases = {{
        {"5550100", "5x", "0"},
        {"5550100", "0", "-1"},
        {"555\r0100", "0", "0"},
        {"5550100\nATH", "0", "0"},
    }};
    for (const auto& c : cases) EXPECT_FALSE(commands::DialModem(c[0], c[1], c[2])) << c[1];
    EXPECT_EQ(recorded.messages, std::vector<std::string>(4, "607 "));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(ModemLog().empty());
}

class SilentModemPeer : public ModemDialPeer {
    bool WithModem() const override { return false; }
};

TEST_F(SilentModemPeer, NoAnswerIsModemNotResponding) {
    ASSERT_TRUE(commands::DialModem("5550100", "0", "0"));
    EXPECT_EQ(recorded.messages, std::vector<std::string>{"920 "});
}

// DIAL and HANGUP typed as commands of the composed program.
class ComposedDial : public command_test::ComposedCommands {
  protected:
    void SetUp() override {
        const std::string socat = peers::FindInPath("socat");
        const std::string python = peers::FindInPath("python3");
        if (socat.empty() || python.empty()) VZ_SKIP_WITHOUT_PEER("socat or python3 is missing");
        ComposedCommands::SetUp();
        dir_ = std::make_unique<peers::TempDir>();
        const std::string near = dir_->path() + "/near", far = dir_->path() + "/far";
        log_ = dir_->path() + "/modem.log";
        pair_ = std::make_unique<peers::PeerProcess>(
            std::vector<std::string>{socat, "pty,raw,echo=0,link=" + near,
                                     "pty,raw,echo=0,link=" + far},
            dir_->path() + "/socat.log");
        for (int i = 0;
             i < 250 && (::access(near.c_str(), F_OK) != 0 || ::access(far.c_str(), F_OK) != 0);
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        modem_ = std::make_unique<peers::PeerProcess>(
            std::vector<std::string>{python, VZ_SOURCE_DIR "/tests/peers/modem_simulator.py", far,
                                     log_},
            dir_->path() + "/modem.err");
        WaitForModem(log_);
        ASSERT_EQ(OpenCom2(device_, near), 0u);
    }
    void TearDown() override {
        connections::CommClose();
        connections::AttachProgramSerial(nullptr);
        commands::Settings.CommMethod = connections::CommMethodTelnet;
        modem_.reset();
        pair_.reset();
        dir_.reset();
        ComposedCommands::TearDown();
    }
    std::string LastModemCommand() const {
        std::ifstream in(log_);
        std::string last;
        for (std::string l; std::getline(in, l);) last = l;
        return last;
    }
    connections::PosixSerialDevice device_;
    std::unique_ptr<peers::TempDir> dir_;
    std::unique_ptr<peers::PeerProcess> pair_, modem_;
    std::string log_;
};

TEST_F(ComposedDial, DialAndHangUpCommands) {
    using command_test::Messages;
    commands::ExecuteFunction("DIAL 5550101 0 0");
    EXPECT_EQ(Messages, std::vector<std::string>{"BAD MODEM STATUS: BUSY"});
    Messages.clear();
    commands::ExecuteFunction("DIAL 5550100 0 0");
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(LastModemCommand(), "ATD5550100");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    commands::ExecuteFunction("HANGUP");
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(LastModemCommand(), "ATH");
    commands::ExecuteFunction("DIAL 5550100 5x");
    EXPECT_EQ(Messages, std::vector<std::string>{"INVALID FUNCTION"});
}

// A line that never stops sending (NULs, or lines of noise) does not hold DIAL or HANGUP past their
// time limits: "Modem not responding" comes in their seconds, not when the line falls quiet. The
// flood (from a pty the test holds, faster than the program reads) stops by itself after a while,
// so that a deadline checked only in quiet moments fails the test instead of hanging it.
class FloodedDial : public command_test::ComposedCommands {
  protected:
    void SetUp() override {
        ComposedCommands::SetUp();
        // The terminal fixture stops the receive pass's clock, so that a pass
        // reads all that waits; here the pass must end at the next tick as the
        // program's does, or DIAL's showing of the line would last the flood.
        emulation::ReceiveLoop.Hooks.Ticks = console::BiosTicks;
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        const std::string port = ::ptsname(master_);
        // Held open in raw mode, so that the bytes reach the program as they
        // come and the far end never sees the line hung up.
        slave_ = ::open(port.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        ASSERT_EQ(OpenCom2(device_, port), 0u);
    }
    void TearDown() override {
        StopFlood();
        connections::CommClose();
        connections::AttachProgramSerial(nullptr);
        commands::Settings.CommMethod = connections::CommMethodTelnet;
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
        ComposedCommands::TearDown();
    }
    // Writes the bytes again and again for the seconds, and drops what the
    // program sends.
    void Flood(const std::string& bytes, int seconds) {
        stop_ = false;
        flooder_ = std::thread([this, bytes, seconds] {
            std::string block;
            while (block.size() < 4096) block += bytes;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            char sink[256];
            while (!stop_ && std::chrono::steady_clock::now() < end) {
                while (::read(master_, sink, sizeof sink) > 0) {
                }
                if (::write(master_, block.data(), block.size()) <= 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    void StopFlood() {
        stop_ = true;
        if (flooder_.joinable()) flooder_.join();
    }
    int master_ = -1, slave_ = -1;
    std::atomic<bool> stop_{false};
    std::thread flooder_;
    connections::PosixSerialDevice device_;
};

TEST_F(FloodedDial, DeadlinesHoldWhileTheLineKeepsSending) {
    using command_test::Messages;
    // DIAL's second of showing the line and its 3-second answer wait;
    // HANGUP's escape and answer waits.
    struct Case {
        const char* command;
        std::string flood;
        double limit;  // seconds: the waits the command may spend
    } cases[] = {
        {"DIAL 5550100 0 0", std::string(16, '\0'), 1 + 3},
        {"HANGUP", std::string(16, '\0'), 2},
        {"HANGUP", "NOISE\r", 2 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.flood[0] == 0 ? " NULs" : " " + c.flood));
        Messages.clear();
        Flood(c.flood, 25);
        const auto start = std::chrono::steady_clock::now();
        commands::ExecuteFunction(c.command);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        StopFlood();
        EXPECT_EQ(Messages, std::vector<std::string>{"Modem not responding"});
        EXPECT_LT(spent.count(), c.limit + 1.5);
    }
}

}  // namespace
