// Transfers the host starts from its output, in the composed program behind a
// Telnet line: C-Kermit's send is taken by the SOH sniff when automatic
// Kermit receive is on and shown as text when it is off; lrzsz's sz starts
// the ZMODEM receive through the CAN forms of the WYSE60 and VIEWPOINT types.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "../common/peer_required.h"
#include "../common/transfer_fixtures.h"
#include "../emulation/terminal_test_fixture.h"
#include "app/composition.h"
#include "commands/settings_file.h"
#include "connections/posix_transport.h"

namespace {

class HostStartedTransfers : public emulation_test::TerminalTest {
  protected:
    void BeforeType() override { app::ComposeProgram(); }
    void TearDown() override {
        loopback.Stop();
        connections::CommClose();
        std::filesystem::remove_all(folder);
        emulation::ScreenOperations.Hooks = {};
        emulation::ResetReceiveLoop();
        emulation::SetTermTypeConsole(nullptr);
        TerminalTest::TearDown();
    }

    // The host runs the command in its folder; data is the file it sends.
    void Host(const std::string& command) {
        std::filesystem::create_directory(folder + "/downloads");
        std::filesystem::create_directory(folder + "/host");
        commands::Settings.DownloadDir = folder + "/downloads/";
        std::mt19937 rng(9);
        for (char& c : data) c = static_cast<char>(rng());
        std::ofstream(folder + "/host/report.bin", std::ios::binary) << data;
        ASSERT_TRUE(loopback.ConnectProgram(tcp));
        ASSERT_TRUE(loopback.Run(folder, {"sh", "-c", "cd host && " + command}));
    }

    // Serves the host until the row shows the text.
    void ServeUntil(int32_t row, const std::string& text) {
        ServeWhile([&] { return TrimmedRow(row).find(text) == std::string::npos; });
    }
    void ServeWhile(const std::function<bool()>& going) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end && going()) {
            emulation::ReceiveFromHost();
            ::usleep(1000);
        }
    }

    std::string Received(const std::string& name = "report.bin") {
        std::ifstream in(folder + "/downloads/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    std::string data = std::string(20000, '\0');
    std::string folder = [] {
        char pattern[] = "/tmp/vz-hoststart-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    connections::PosixTransport tcp;
    transfer_test::LoopbackTelnetHost loopback;
};

const char* const kKermitSend =
    "socat - EXEC:'kermit -Y -B -q -i -s report.bin',pty,rawer,ctty,setsid";

TEST_F(HostStartedTransfers, KermitsSendStartsTheKermitReceive) {
    if (::access("/usr/bin/kermit", X_OK) != 0 || ::access("/usr/bin/socat", X_OK) != 0)
        VZ_SKIP_WITHOUT_PEER("C-Kermit or socat is not installed");
    Start("VT220");
    commands::Settings.KermitAutoReceive = 1;
    Host(std::string("printf 'before\\r\\n'; ") + kKermitSend + "; sleep 5");
    // C-Kermit sends the name in upper case unless told otherwise.
    ServeWhile([&] { return Received("REPORT.BIN").size() < data.size(); });
    EXPECT_TRUE(Received("REPORT.BIN") == data) << Received("REPORT.BIN").size() << " bytes";
    EXPECT_EQ(TrimmedRow(1), "before");
}

// A download folder that is the folder of the user's settings is never used:
// the host's settings file and the next file go into the profile's download
// folder, and the user's settings stay.
TEST_F(HostStartedTransfers, KermitNeverReplacesTheSettingsTheProgramLoads) {
    if (::access("/usr/bin/kermit", X_OK) != 0 || ::access("/usr/bin/socat", X_OK) != 0)
        VZ_SKIP_WITHOUT_PEER("C-Kermit or socat is not installed");
    Start("VT220");
    commands::Settings.KermitAutoReceive = 1;
    std::filesystem::create_directories(folder + "/downloads");
    std::filesystem::create_directories(folder + "/host");
    std::ofstream(folder + "/downloads/WENDROSTA.DEF") << "user's";
    std::ofstream(folder + "/host/WENDROSTA.DEF") << "host's";
    commands::SettingsFile.SettingsFileName = folder + "/downloads/WENDROSTA.DEF";
    const char* oldProfile = std::getenv("USERPROFILE");
    const std::string savedProfile = oldProfile ? oldProfile : "";
    ::setenv("USERPROFILE", (folder + "/home").c_str(), 1);
    Host("socat - EXEC:'kermit -Y -B -q -i -s WENDROSTA.DEF',pty,rawer,ctty,setsid; "
         "printf 'between\\r\\n'; " + std::string(kKermitSend) + "; sleep 5");
    const std::string own = folder + "/home/Downloads/Wendrosta/";
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    ServeWhile([&] { return read(own + "REPORT.BIN").size() < data.size(); });
    EXPECT_TRUE(read(own + "REPORT.BIN") == data) << read(own + "REPORT.BIN").size() << " bytes";
    EXPECT_EQ(read(own + "WENDROSTA.DEF"), "host's");
    EXPECT_EQ(Received("WENDROSTA.DEF"), "user's");
    EXPECT_FALSE(std::filesystem::exists(folder + "/downloads/REPORT.BIN"));
    if (oldProfile) ::setenv("USERPROFILE", savedProfile.c_str(), 1); else ::unsetenv("USERPROFILE");
    commands::ResetSettingsFileState();
}

TEST_F(HostStartedTransfers, WithAutoReceiveOffKermitsPacketIsText) {
    if (::access("/usr/bin/kermit", X_OK) != 0 || ::access("/usr/bin/socat", X_OK) != 0)
        VZ_SKIP_WITHOUT_PEER("C-Kermit or socat is not installed");
    Start("VT220");
    commands::Settings.KermitAutoReceive = 0;
    Host(std::string("printf 'before\\r\\n'; ") + kKermitSend);
    ServeUntil(2, " S~");
    EXPECT_NE(TrimmedRow(2).find(" S~"), std::string::npos) << TrimmedRow(2);
    EXPECT_FALSE(std::filesystem::exists(folder + "/downloads/report.bin"));
}

TEST_F(HostStartedTransfers, SzStartsZmodemThroughTheCanForms) {
    if (::access("/usr/bin/sz", X_OK) != 0) VZ_SKIP_WITHOUT_PEER("lrzsz is not installed");
    for (const char* type : {"WYSE60", "VIEWPOINT"}) {
        SCOPED_TRACE(type);
        Start(type);
        commands::Settings.ZmodemAutoReceive = 1;
        Host("printf 'before\\r\\n'; sz -q report.bin; printf 'after\\r\\n'; sleep 5");
        ServeUntil(2, "after");
        EXPECT_TRUE(Received() == data) << Received().size() << " bytes";
        loopback.Stop();
        connections::CommClose();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        loopback.~LoopbackTelnetHost();
        new (&loopback) transfer_test::LoopbackTelnetHost();
    }
}

}  // namespace
