// ZMODEM through the composed program's Telnet connection to a real telnet
// server on loopback (socat hands the TCP connection itself to telnetd, as
// inetd does, and telnetd runs lrzsz's sz or rz instead of a login), with the
// Telnet binary setting on and off: files full of the bytes Telnet treats
// specially arrive byte-exact both ways.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <random>
#include <string>
#include <thread>

#include "../common/peer_required.h"
#include "../emulation/terminal_test_fixture.h"
#include "app/composition.h"
#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "connections/comm_interface.h"
#include "connections/posix_transport.h"
#include "peer_support.h"
#include "transfer/transfer_interface.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs of the bytes Telnet gives a meaning to (NUL, CR, CR NUL, CR LF, IAC,
// IAC IAC) between random stretches, every byte value among them.
std::string TelnetHardBytes(size_t size) {
    static const std::string pieces[] = {
        std::string(1, '\0'),       "\r",       std::string("\r\0", 2),  "\r\n", "\xFF", "\xFF\xFF",
        std::string("\xFF\r\0", 3), "\r\r\n\n", std::string("\0\0\0", 3)};
    std::mt19937 rng(7);
    std::string data;
    while (data.size() < size) {
        data += pieces[rng() % std::size(pieces)];
        const size_t random = rng() % 40;
        for (size_t i = 0; i < random; ++i) data += char(rng());
    }
    data.resize(size);
    return data;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class ZmodemOverTelnet : public emulation_test::TerminalTest,
                         public ::testing::WithParamInterface<bool> {
  protected:
    void BeforeType() override { app::ComposeProgram(); }
    void TearDown() override {
        connections::CommClose();
        server_.reset();
        dir_.reset();
        emulation::ScreenOperations.Hooks = {};
        TerminalTest::TearDown();
    }

    // Starts telnetd behind socat with a host that runs command in the
    // test's folder, and connects the program to it.
    void Connect(const std::string& command) {
        const std::string socat = peers::FindInPath("socat");
        if (socat.empty() || !peers::Executable("/usr/sbin/telnetd") ||
            !peers::Executable("/usr/bin/sz")) {
            VZ_SKIP_WITHOUT_PEER("socat, /usr/sbin/telnetd or lrzsz is not installed");
        }
        const std::string script = Dir() + "/host.sh";
        std::ofstream(script) << "#!/bin/sh\ncd " << Dir() << "/host && " << command
                              << "\nprintf 'after\\r\\n'\nsleep 5\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const uint16_t port = peers::FreePort();
        // The server is stopped after a while: a transfer that keeps asking
        // for the same data again then ends with the connection, failing
        // the test instead of hanging it.
        server_ = std::make_unique<peers::PeerProcess>(
            std::vector<std::string>{
                "/usr/bin/timeout", "15", socat,
                "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                "EXEC:/usr/sbin/telnetd -h -E " + script + ",nofork"},
            Dir() + "/socat.log");
        for (int i = 0; i < 250 && !peers::Listening(port); ++i) ::usleep(20000);
        ASSERT_TRUE(peers::Listening(port)) << "socat did not start listening";

        connections::AttachProgramConnection(&tcp_);
        connections::ResetCommLayer();
        commands::Settings.CommMethod = connections::CommMethodTelnet;
        commands::Settings.TelnetNegotiation = 1;
        commands::Settings.TelnetBinary = GetParam() ? 1 : 0;
        commands::Settings.SrpAuthMode = 0;
        commands::Settings.SrpEncryptMode = 0;
        commands::Settings.HostName = "127.0.0.1:" + std::to_string(port);
        ASSERT_EQ(connections::CommOpen(true), 0u) << "the program did not connect";
    }

    // Runs the session until the host's line after the transfer shows.
    bool RunUntilAfter(int seconds) {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            for (int row = 1; row <= 24; ++row)
                if (TrimmedRow(row).find("after") != std::string::npos) return true;
            if (!connections::CommIsOpen()) return false;
            emulation::ReceiveFromHost();
            ::usleep(1000);
        }
        return false;
    }

    const std::string& Dir() {
        if (!dir_) {
            dir_ = std::make_unique<peers::TempDir>();
            std::filesystem::create_directory(dir_->path() + "/host");
            std::filesystem::create_directory(dir_->path() + "/downloads");
        }
        return dir_->path();
    }

    connections::PosixTransport tcp_;
    std::unique_ptr<peers::TempDir> dir_;
    std::unique_ptr<peers::PeerProcess> server_;
};

TEST_P(ZmodemOverTelnet, TheHostsSzArrivesByteExact) {
    Start("VT220");
    commands::Settings.ZmodemAutoReceive = 1;
    commands::Settings.DownloadDir = Dir() + "/downloads/";
    const std::string data = TelnetHardBytes(200000);
    std::ofstream(Dir() + "/host/down.bin", std::ios::binary) << data;
    Connect("sz -q down.bin");
    EXPECT_TRUE(RunUntilAfter(40));
    // The "rz" line's pads before the ZMODEM start stay as text; nothing of
    // the transfer, nor of the Synch telnetd sends as sz resets its terminal,
    // comes before the host's next line.
    EXPECT_EQ(TrimmedRow(1), "**after");
    const std::string got = ReadAll(Dir() + "/downloads/down.bin");
    EXPECT_TRUE(got == data) << got.size() << " bytes of " << data.size();
}

TEST_P(ZmodemOverTelnet, TheHostsRzReceivesByteExact) {
    Start("VT220");
    const std::string data = TelnetHardBytes(200000);
    std::ofstream(Dir() + "/up.bin", std::ios::binary) << data;
    Connect("rz -q -y");
    ASSERT_EQ(commands::ExecuteFunction("ZSEND/S \"" + Dir() + "/up.bin\""), 0u);
    EXPECT_EQ(std::string(commands::Interpreter.FunctionReply.View()), "00");
    EXPECT_TRUE(RunUntilAfter(20));
    const std::string got = ReadAll(Dir() + "/host/up.bin");
    EXPECT_TRUE(got == data) << got.size() << " bytes of " << data.size();
}

INSTANTIATE_TEST_SUITE_P(Binary, ZmodemOverTelnet, ::testing::Bool());

// The host goes away in the middle of a transfer (the server killed, the
// connection simply closed): the transfer ends within seconds as a send
// failure, rather than after its time-outs and retries.
class HostDropsMidTransfer : public ZmodemOverTelnet {
  protected:
    void BeforeType() override {
        ZmodemOverTelnet::BeforeType();
        commands::Settings.DownloadDir = Dir() + "/downloads/";
        commands::Settings.DownloadLock = 1;
        commands::Settings.XferDebug = 1;
    }
    void TearDown() override {
        stop_ = true;
        if (watcher_.joinable()) watcher_.join();
        ZmodemOverTelnet::TearDown();
    }

    // Kills the server once a file in folder has grown to bytes.
    void KillWhenGrown(const std::string& folder, uintmax_t bytes) {
        watcher_ = std::thread([this, folder, bytes] {
            const auto end = Clock::now() + std::chrono::seconds(30);
            while (!stop_ && Clock::now() < end) {
                std::error_code ec;
                for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
                    if (entry.file_size(ec) < bytes || ec) continue;
                    server_->KillGroup();
                    killedAt_ = Clock::now();
                    killed_ = true;
                    return;
                }
                ::usleep(2000);
            }
        });
    }

    // Waits for the transfer's watcher; how long the transfer ran on after
    // the kill, or a failure when the host was never killed.
    // The transfer log's line for the failure.
    std::string FailureLogged() {
        std::ifstream log(Dir() + "/downloads/xfer.log");
        for (std::string line; std::getline(log, line);)
            if (line.find("Transfer failed") != std::string::npos) return line;
        return "";
    }

    ::testing::AssertionResult EndedWithin(std::chrono::seconds limit) {
        const auto ended = Clock::now();
        stop_ = true;
        watcher_.join();
        if (!killed_) return ::testing::AssertionFailure() << "the transfer ended before the kill";
        const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(ended - killedAt_);
        if (ran > limit) return ::testing::AssertionFailure() << "ran on " << ran.count() << " ms";
        return ::testing::AssertionSuccess();
    }

    std::thread watcher_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> killed_{false};
    Clock::time_point killedAt_;
};

TEST_P(HostDropsMidTransfer, ADownloadEndsAsASendFailureKeepingWhatArrived) {
    // ZMODEM and YMODEM (which shares the XMODEM engine's steps).
    const struct {
        const char* host;
        const char* command;
    } cases[] = {{"sz -q down.bin", "ZRECEIVE/S"}, {"sb -q down.bin", "YRECEIVE/S"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        Start("VT220");
        commands::Settings.ZmodemAutoReceive = 0;
        const std::string data = TelnetHardBytes(16 << 20);
        std::ofstream(Dir() + "/host/down.bin", std::ios::binary) << data;
        Connect(c.host);
        // The host's sender starts (sz shows its start, sb nothing).
        const auto seen = Clock::now() + std::chrono::seconds(1);
        while (Clock::now() < seen && TrimmedRow(1).empty()) {
            emulation::ReceiveFromHost();
            ::usleep(1000);
        }
        KillWhenGrown(Dir() + "/downloads", 256 << 10);
        ASSERT_EQ(commands::ExecuteFunction(c.command), 0u);
        EXPECT_TRUE(EndedWithin(std::chrono::seconds(10)));
        EXPECT_EQ(std::string(commands::Interpreter.FunctionReply.View()), "07");
        EXPECT_NE(FailureLogged().find("2921"), std::string::npos) << FailureLogged();
        const std::string got = ReadAll(Dir() + "/downloads/down.bin");
        EXPECT_TRUE(data.compare(0, got.size(), got) == 0) << "the kept part differs";
        // The next case starts afresh.
        TearDown();
        stop_ = killed_ = false;
    }
}

TEST_P(HostDropsMidTransfer, AnUploadEndsAsASendFailure) {
    Start("VT220");
    const std::string data = TelnetHardBytes(16 << 20);
    std::ofstream(Dir() + "/up.bin", std::ios::binary) << data;
    Connect("rz -q -y");
    KillWhenGrown(Dir() + "/host", 256 << 10);
    ASSERT_EQ(commands::ExecuteFunction("ZSEND/S \"" + Dir() + "/up.bin\""), 0u);
    EXPECT_TRUE(EndedWithin(std::chrono::seconds(10)));
    EXPECT_EQ(std::string(commands::Interpreter.FunctionReply.View()), "07");
    EXPECT_NE(FailureLogged().find("2921"), std::string::npos) << FailureLogged();
}

INSTANTIATE_TEST_SUITE_P(Binary, HostDropsMidTransfer, ::testing::Values(true));

}  // namespace
