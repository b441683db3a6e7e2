// The AUX relay in the program as it is composed: the host's sequences switch
// it, a socat pty stands in for the device on the AUX port (the test holds
// its far end), and what the relay sends reaches the recorded connection.
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>

#include <chrono>
#include <memory>
#include <string>

#include "../common/peer_required.h"
#include "commands/host_files.h"
#include "command_test_fixture.h"
#include "connections/posix_serial.h"
#include "emulation/channels/aux_relay.h"
#include "emulation/session_services.h"
#include "peers/pty_pair.h"
#include "ui/text_prompts.h"

namespace {

#define ESC "\x1b"

using commands::Settings;
using emulation::AuxRelay;
using Clock = std::chrono::steady_clock;

class AuxRelayProgram : public command_test::ComposedCommands {
  public:
    void SetUp() override {
        ComposedCommands::SetUp();
        if (peers::FindInPath("socat").empty()) VZ_SKIP_WITHOUT_PEER("socat is not installed");
        dir_ = std::make_unique<peers::TempDir>();
        pty_ = std::make_unique<peers::PtyPair>(dir_->path());
        ASSERT_GE(pty_->farFd, 0) << "no pty pair";
        device_.MapName("COM2", pty_->near);
        device_.MapName("com2", pty_->near);
        emulation::AttachAuxDevice(&device_);
        emulation::ResetAuxRelay();
        Settings.AuxDebug = 1;
        Settings.AuxPortName = "COM2";
        current_ = this;
    }
    void TearDown() override {
        platform::SetPromptDialogs(nullptr);
        ui::PortPrompt = ui::NullPortPromptHooks();
        // Detached here, not in the test, so that a test that stopped early leaves no port behind.
        emulation::AttachAuxInputDevice(nullptr);
        emulation::ResetAuxRelay();
        emulation::AttachAuxDevice(nullptr);
        current_ = nullptr;
        pty_.reset();
        dir_.reset();
        ComposedCommands::TearDown();
    }

    // Bytes the device end has received within the time.
    std::string DeviceReads(size_t count, int milliseconds = 3000) {
        std::string got;
        const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
        while (got.size() < count && Clock::now() < end) {
            pollfd p{pty_->farFd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            char buf[256];
            const ssize_t n = ::read(pty_->farFd, buf, sizeof buf);
            if (n > 0) got.append(buf, size_t(n));
        }
        return got;
    }
    connections::testing::FakeTransport& Socket() { return socket; }
    // What waits at the device end, added to deviceGot_, without waiting.
    void DrainDevice() {
        char buf[256];
        for (ssize_t n; (n = ::read(pty_->farFd, buf, sizeof buf)) > 0;)
            deviceGot_.append(buf, size_t(n));
    }
    void DeviceWrites(std::string_view text) {
        ASSERT_EQ(::write(pty_->farFd, text.data(), text.size()), ssize_t(text.size()));
    }
    // Runs the keyboard processor until it sends something or the time is up.
    std::string KeyboardRelays(int milliseconds) {
        std::string sent;
        const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
        while (sent.empty() && Clock::now() < end) {
            emulation::ProcessKeyboard();
            sent = Sent();
            if (sent.empty()) ::poll(nullptr, 0, 5);
        }
        return sent;
    }
    static bool Logged(std::string_view line) {
        return AuxRelay.DebugLog.find(std::string(line) + "\r\n") != std::string::npos;
    }

    // The relay's idle wait drives the scripted far ends; a run still going
    // after five seconds is aborted and reported.
    static inline AuxRelayProgram* current_ = nullptr;
    static inline void (*script_)(AuxRelayProgram&) = nullptr;
    static inline bool aborted_ = false;
    static inline Clock::time_point started_;
    void RunWithScript(void (*script)(AuxRelayProgram&), std::string_view stream) {
        script_ = script;
        aborted_ = false;
        started_ = Clock::now();
        emulation::Keyboard.Hooks.WaitForMessage = [] {
            if (Clock::now() - started_ > std::chrono::seconds(5)) {
                aborted_ = true;
                emulation::Keyboard.AbortRequested = true;
                return;
            }
            ::poll(nullptr, 0, 2);
            script_(*current_);
        };
        Feed(stream);
    }

    connections::PosixSerialDevice device_;
    connections::PosixSerialDevice inputDevice_;  // a COM port opened as the input file
    std::unique_ptr<peers::TempDir> dir_;
    std::unique_ptr<peers::PtyPair> pty_;
    std::string deviceGot_;
    bool replied_ = false;
};

TEST(AuxPortNames, OnlyComOneToNineBeforeTheColon) {
    const struct {
        const char* Name;
        bool Com;
    } cases[] = {{"com3", true},          {"COM3:19200,e,7,1", true}, {"Com9", true},
                 {"COM10", false},        {"COM0", false},            {"LPT1", false},
                 {"", false},             {"COM", false},             {"COMX:9600", false},
                 {"COM1 :9600", false}};
    for (const auto& c : cases) EXPECT_EQ(emulation::IsComPortName(c.Name), c.Com) << c.Name;
}

TEST_F(AuxRelayProgram, TwoWayModeCarriesBothDirectionsUntilThePauseSequence) {
    RunWithScript(
        [](AuxRelayProgram& t) {
            t.DrainDevice();
            if (!t.replied_ && t.deviceGot_.size() >= 15) {
                t.DeviceWrites("OK\r");
                t.replied_ = true;
            }
            // The host ends two-way mode once the device's answer reached it.
            if (t.replied_ && t.Socket().sent.size() >= 3) t.Socket().Arrive({0x1B, '[', '2', '{', 'x'});
        },
        ESC "[1{PRINT\x01 LINE\r\n" ESC "[x");
    ASSERT_FALSE(aborted_) << AuxRelay.DebugLog;
    // Every byte between the sequences, controls and a lone ESC among them.
    EXPECT_EQ(deviceGot_, "PRINT\x01 LINE\r\n" ESC "[x");
    EXPECT_EQ(Sent(), "OK\r");
    EXPECT_EQ(TrimmedRow(1), "x");
    EXPECT_EQ(AuxRelay.State, emulation::kAuxPaused);
    EXPECT_EQ(emulation::Services.AuxState(), emulation::kAuxPaused);
    for (const char* line : {"Opening AUX on COM2", "Into 2-way AUX mode", "<<< OK[0D]",
                             "Out of AUX mode"})
        EXPECT_TRUE(Logged(line)) << line << "\n" << AuxRelay.DebugLog;
    EXPECT_TRUE(Logged(">>> PRINT[01] LINE[0D][0A][1B][x")) << AuxRelay.DebugLog;
}

TEST_F(AuxRelayProgram, PauseAndResumeSequencesSwitchTheInputRelay) {
    Settings.AuxEnabled = 1;
    EXPECT_EQ(KeyboardRelays(50), "");
    ASSERT_EQ(AuxRelay.State, emulation::kAuxRelaying) << AuxRelay.DebugLog;
    DeviceWrites("SCAN1\r");
    EXPECT_EQ(KeyboardRelays(3000), "SCAN1\r");

    Feed(ESC "[2{");
    EXPECT_EQ(AuxRelay.State, emulation::kAuxPaused);
    DeviceWrites("SCAN2\r");
    EXPECT_EQ(KeyboardRelays(300), "");

    Feed(ESC "[3{");
    EXPECT_EQ(AuxRelay.State, emulation::kAuxRelaying);
    EXPECT_EQ(KeyboardRelays(3000), "SCAN2\r");
    EXPECT_TRUE(Logged("Out of AUX mode"));
    EXPECT_TRUE(Logged("Into AUX input mode"));

    // The AUX command closes the port; the next turn opens it again.
    EXPECT_EQ(commands::ExecuteFunction("AUX ON"), 0u);
    EXPECT_EQ(AuxRelay.State, emulation::kAuxClosed);
    EXPECT_FALSE(device_.IsOpen());
    EXPECT_EQ(KeyboardRelays(50), "");
    EXPECT_TRUE(device_.IsOpen());
}

TEST_F(AuxRelayProgram, TwoWayModeEndsWhenTheConnectionDrops) {
    RunWithScript(
        [](AuxRelayProgram& t) {
            t.DrainDevice();
            if (t.deviceGot_ == "last words") connections::CommClose();
        },
        ESC "[1{last words");
    EXPECT_FALSE(aborted_) << "the relay waited on a closed connection";
    EXPECT_EQ(deviceGot_, "last words");
    EXPECT_TRUE(Logged("Out of AUX mode"));
}

// A host that hangs up inside two-way mode ends it too, though the connection stays open here
// until the program ends or connects again.
TEST_F(AuxRelayProgram, TwoWayModeEndsWhenTheHostHangsUp) {
    RunWithScript(
        [](AuxRelayProgram& t) {
            t.DrainDevice();
            if (t.deviceGot_ == "last words") t.Socket().hostClosed = true;
        },
        ESC "[1{last words");
    EXPECT_FALSE(aborted_) << "the relay outlived the host";
    EXPECT_EQ(deviceGot_, "last words");
    EXPECT_TRUE(Logged("Out of AUX mode"));
}

// The WYSE family has its own two sequences: ESC d % for two-way mode and
// ESC d $ to end it or to stop the input relay; it has none to resume.
TEST_F(AuxRelayProgram, WyseSequencesSwitchTwoWayModeAndTheInputRelay) {
    Start("WYSE60", emulation_test::Line::RecordedRlogin);
    Settings.AuxDebug = 1;
    Settings.AuxPortName = "COM2";
    Settings.AuxEnabled = 1;
    EXPECT_EQ(KeyboardRelays(50), "");
    ASSERT_EQ(AuxRelay.State, emulation::kAuxRelaying) << AuxRelay.DebugLog;
    Feed(ESC "d$");
    EXPECT_EQ(AuxRelay.State, emulation::kAuxPaused);
    DeviceWrites("SCAN\r");
    EXPECT_EQ(KeyboardRelays(300), "");

    // Two-way mode relays the device's waiting input too; an ESC d that is
    // not the end goes to the device as it came.
    RunWithScript(
        [](AuxRelayProgram& t) {
            t.DrainDevice();
            if (!t.replied_ && t.deviceGot_.size() >= 10 && t.Socket().sent.size() >= 5) {
                t.Socket().Arrive({0x1B, 'd', '$', 'y'});
                t.replied_ = true;
            }
        },
        ESC "d%TO" ESC "dDEVICE");
    ASSERT_FALSE(aborted_) << AuxRelay.DebugLog;
    EXPECT_EQ(deviceGot_, "TO" ESC "dDEVICE");
    EXPECT_EQ(Sent(), "SCAN\r");
    EXPECT_EQ(TrimmedRow(1), "y");
    EXPECT_EQ(AuxRelay.State, emulation::kAuxPaused);
    for (const char* line : {"Into 2-way AUX mode", "<<< SCAN[0D]", ">>> TO[1B]dDEVICE",
                             "Out of AUX mode"})
        EXPECT_TRUE(Logged(line)) << line << "\n" << AuxRelay.DebugLog;
}

TEST_F(AuxRelayProgram, AnInvalidPortSwallowsTheHostBytesAndTouchesNoDevice) {
    Settings.AuxPortName = "LPT1";
    RunWithScript([](AuxRelayProgram&) {}, ESC "[1{for nobody" ESC "[2{shown");
    ASSERT_FALSE(aborted_);
    EXPECT_EQ(TrimmedRow(1), "shown");
    EXPECT_EQ(DeviceReads(1, 200), "");
    EXPECT_TRUE(Logged("AUX device is invalid"));
    // The failed port is not polled for input afterwards.
    EXPECT_EQ(AuxRelay.State, emulation::kAuxInvalid);
    EXPECT_EQ(KeyboardRelays(50), "");
    EXPECT_EQ(AuxRelay.State, emulation::kAuxInvalid);
    // Naming a port that exists gives it its try at the next turn.
    EXPECT_EQ(commands::ExecuteFunction("AUX-SETUP COM2"), 0u);
    EXPECT_EQ(KeyboardRelays(50), "");
    EXPECT_EQ(AuxRelay.State, emulation::kAuxRelaying) << AuxRelay.DebugLog;
    EXPECT_TRUE(device_.IsOpen());
}

// The device is the user's to name: the host's port selection neither
// closes the user's port nor names another, and on settings that name no port
// the host's switches open nothing.
TEST_F(AuxRelayProgram, TheHostNeverChoosesThePort) {
    Settings.AuxEnabled = 1;
    (void)KeyboardRelays(50);
    ASSERT_TRUE(device_.IsOpen());
    Feed(ESC "[4;3;19200{");
    EXPECT_TRUE(device_.IsOpen());
    EXPECT_EQ(AuxRelay.State, emulation::kAuxRelaying);
    EXPECT_EQ(Settings.AuxPortName.View(), "COM2");
    EXPECT_EQ(Settings.AuxPortParams.BaudRate.Get(), 9600u);
    EXPECT_TRUE(Logged("AUX port COM3 asked by the host: the port stays COM2"));
    emulation::ResetAuxRelay();

    // The default settings: no AUX port. COM1 is there to be found.
    commands::ResetSettingsToDefaults();
    Settings.AuxDebug = 1;
    device_.MapName("COM1", pty_->near);
    Feed(ESC "[4;1;9600{" ESC "[3{");
    EXPECT_EQ(KeyboardRelays(50), "");
    EXPECT_FALSE(device_.IsOpen());
    EXPECT_EQ(AuxRelay.State, emulation::kAuxInvalid);
    EXPECT_FALSE(Logged("Opening AUX on COM1")) << AuxRelay.DebugLog;
    RunWithScript([](AuxRelayProgram&) {}, ESC "[1{for nobody" ESC "[2{shown");
    ASSERT_FALSE(aborted_);
    EXPECT_FALSE(device_.IsOpen());
    EXPECT_EQ(DeviceReads(1, 200), "");
}

TEST_F(AuxRelayProgram, LineSettingsComeFromTheNameOrTheStoredRecord) {
    platform::DeviceControl dcb;
    Settings.AuxPortParams.BaudRate.Set(2400);
    ASSERT_TRUE(emulation::AuxOpen("COM2", Settings.AuxPortParams));
    ASSERT_TRUE(device_.GetState(dcb));
    EXPECT_EQ(dcb.BaudRate, 2400u);
    emulation::AuxClose();
    ASSERT_TRUE(emulation::AuxOpen("com2:19200,n,8,1", Settings.AuxPortParams));
    ASSERT_TRUE(device_.GetState(dcb));
    EXPECT_EQ(dcb.BaudRate, 19200u);
    EXPECT_EQ(dcb.ByteSize, 8);
    emulation::AuxClose();
    // A port that does not exist fails, with the reason in the log.
    EXPECT_FALSE(emulation::AuxOpen("COM7", Settings.AuxPortParams));
    EXPECT_NE(AuxRelay.DebugLog.find("Open failed: "), std::string::npos);
    EXPECT_FALSE(emulation::AuxOpen("com2:9600,q,8,1", Settings.AuxPortParams));
    EXPECT_NE(AuxRelay.DebugLog.find("Open error "), std::string::npos);
    EXPECT_FALSE(device_.IsOpen());
}

TEST_F(AuxRelayProgram, DebugLogKeepsItsNewestLinesWithinTheCap) {
    const std::string line(97, 'a');
    for (int i = 0; i < 2000; ++i) emulation::AuxDebugLog(line + std::to_string(i % 10));
    const std::string& log = AuxRelay.DebugLog;
    EXPECT_LE(log.size(), emulation::kAuxDebugLogLimit);
    EXPECT_GT(log.size(), emulation::kAuxDebugLogLimit - 200);
    EXPECT_EQ(log.substr(0, 97), line) << "cut inside a line";
    EXPECT_EQ(log.substr(log.size() - 4), "a9\r\n");
    Settings.AuxDebug = 0;
    emulation::AuxDebugLog("hidden");
    EXPECT_EQ(log.find("hidden"), std::string::npos);
}

TEST_F(AuxRelayProgram, ComPortOpenedAsTheInputFileSendsWhatTheDeviceHolds) {
    connections::PosixSerialDevice& input = inputDevice_;
    input.MapName("COM4", pty_->near);
    emulation::AttachAuxInputDevice(&input);
    // Without settings after the name the port dialog decides, and there is none here.
    (void)commands::ExecuteFunction("OPENI COM4");
    EXPECT_FALSE(commands::Interpreter.FunctionSucceeded);
    EXPECT_FALSE(commands::InputFileOpen());
    EXPECT_FALSE(input.IsOpen());

    EXPECT_EQ(commands::ExecuteFunction("OPENI COM4:19200,n,8,1"), 0u);
    EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);
    ASSERT_TRUE(commands::InputFileOpen());
    ASSERT_TRUE(input.IsOpen());
    platform::DeviceControl dcb;
    ASSERT_TRUE(input.GetState(dcb));
    EXPECT_EQ(dcb.BaudRate, 19200u);
    commands::HostFiles.TransmitActive = true;
    // An idle device sends nothing (not a blank on every pass).
    EXPECT_EQ(KeyboardRelays(100), "");
    DeviceWrites("12345");
    EXPECT_EQ(KeyboardRelays(3000), "12345");
    EXPECT_TRUE(commands::HostFiles.TransmitActive) << "a port has no end";

    EXPECT_EQ(commands::ExecuteFunction("CLOSEI"), 0u);
    EXPECT_FALSE(commands::InputFileOpen());
    EXPECT_FALSE(input.IsOpen());
    emulation::AttachAuxInputDevice(nullptr);
}

// The port prompt answers with a typed text, or cancels.
class TypedPrompt final : public platform::PromptDialogs {
  public:
    int StringIn(bool) override {
        Captions.push_back(ui::textPrompts.PromptCaption + " [" + ui::textPrompts.PromptText + "]");
        if (Cancel) return ui::kPromptCancel;
        ui::StringInAccept(Typed);
        return ui::kPromptOk;
    }
    int LoginPassword() override { return ui::kPromptCancel; }
    bool OwnMenuHoldsItem(uint16_t) override { return true; }
    std::string Typed;
    bool Cancel = false;
    std::vector<std::string> Captions;
};

TEST_F(AuxRelayProgram, PortSetupWithoutAPortAsksForIt) {
    TypedPrompt prompt;
    platform::SetPromptDialogs(&prompt);
    static std::string configured;
    configured.clear();
    ui::PortPrompt.ConfigureSerialPort = [](std::string_view port, commands::PortParams& p) {
        configured = std::string(port);
        p.BaudRate.Set(4800);
        return true;
    };
    Settings.AuxPortName = "COM1";
    prompt.Typed = "com4:9600,n,8,1";
    EXPECT_EQ(commands::ExecuteFunction("AUX-SETUP"), 0u);
    EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);
    EXPECT_EQ(Settings.AuxPortName.View(), "com4:9600,n,8,1");
    EXPECT_EQ(configured, "com4:9600,n,8,1") << "the dialog opens for the name as typed";
    EXPECT_EQ(Settings.AuxPortParams.BaudRate.Get(), 4800u);

    // Cancel changes nothing and is no failure.
    prompt.Cancel = true;
    EXPECT_EQ(commands::ExecuteFunction("AUX-SETUP"), 0u);
    EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);
    EXPECT_EQ(Settings.AuxPortName.View(), "com4:9600,n,8,1");

    // A raw printer port: a file name is kept without the serial dialog.
    prompt.Cancel = false;
    prompt.Typed = "/tmp/raw.prn";
    configured.clear();
    EXPECT_EQ(commands::ExecuteFunction("RAW-SETUP"), 0u);
    EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);
    EXPECT_EQ(Settings.RawPortName.View(), "/tmp/raw.prn");
    EXPECT_EQ(configured, "");
    ASSERT_GE(prompt.Captions.size(), 3u);
    EXPECT_EQ(prompt.Captions[0], "AUX port name [COM1]");
    EXPECT_EQ(prompt.Captions[2], "Raw printer name []");
}

}  // namespace
