// Automatic ZMODEM receive in the composed program: a host behind a Telnet
// connection prints a line, runs lrzsz's sz and prints another; the byte
// path notices the ZMODEM start, the file arrives in the download folder,
// and the session shows the host's next line.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../common/peer_required.h"
#include "../common/transfer_fixtures.h"
#include "../emulation/terminal_test_fixture.h"
#include "app/composition.h"
#include "commands/interpreter.h"
#include "commands/settings_file.h"
#include "console/console_primitives.h"
#include "connections/posix_transport.h"
#include "transfer/transfer_front_end.h"
#include "transfer/transfer_interface.h"

namespace {

class ZmodemAutoReceive : public emulation_test::TerminalTest {
  protected:
    void BeforeType() override { app::ComposeProgram(); }
    void TearDown() override {
        loopback.Stop();
        connections::CommClose();
        std::filesystem::remove_all(folder);
        emulation::ScreenOperations.Hooks = {};
        emulation::SetTermTypeConsole(nullptr);
        TerminalTest::TearDown();
    }

    // The program connects over Telnet to a host that runs the command.
    void Connect(const std::string& command) {
        ASSERT_TRUE(loopback.ConnectProgram(tcp));
        ASSERT_TRUE(loopback.Run(folder, {"sh", "-c", command}));
    }

    std::string folder = [] {
        char pattern[] = "/tmp/vz-zauto-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    connections::PosixTransport tcp;
    transfer_test::LoopbackTelnetHost loopback;
};

TEST_F(ZmodemAutoReceive, TheHostsSzLandsInTheDownloadFolderAndTheSessionGoesOn) {
    if (::access("/usr/bin/sz", X_OK) != 0) VZ_SKIP_WITHOUT_PEER("lrzsz is not installed");
    Start("VT220");
    std::filesystem::create_directory(folder + "/downloads");
    std::filesystem::create_directory(folder + "/host");
    commands::Settings.ZmodemAutoReceive = 1;
    commands::Settings.DownloadDir = folder + "/downloads/";
    std::string data(300000, '\0');
    std::mt19937 rng(5);
    for (char& c : data) c = char(rng());
    std::ofstream(folder + "/host/report.bin", std::ios::binary) << data;
    Connect("printf 'before\\r\\n'; cd host && sz -q report.bin; printf 'after\\r\\n'; sleep 5");

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end &&
           TrimmedRow(2).find("after") == std::string::npos) {
        emulation::ReceiveFromHost();
        ::usleep(1000);
    }
    std::ifstream in(folder + "/downloads/report.bin", std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(got == data) << got.size() << " bytes of " << data.size();
    EXPECT_EQ(TrimmedRow(1), "before");
    // "rz" CR and the two pads before the ZMODEM start are plain text on the
    // row; nothing of the transfer itself is shown, and the cursor comes
    // back where the start left it for the host's next line.
    EXPECT_EQ(TrimmedRow(2), "**after");
    EXPECT_EQ(transfer::Transfer.LastReceivedFile, folder + "/downloads/report.bin");
}

// Started from the menu while the host's sz waits: the sender's closing
// bytes belong to the transfer, and the host's next line follows on the
// screen with nothing of them in front of it.
TEST_F(ZmodemAutoReceive, AMenuStartedReceiveTakesTheSendersClosingBytes) {
    if (::access("/usr/bin/sz", X_OK) != 0) VZ_SKIP_WITHOUT_PEER("lrzsz is not installed");
    Start("VT220");
    std::filesystem::create_directory(folder + "/downloads");
    std::filesystem::create_directory(folder + "/host");
    commands::Settings.ZmodemAutoReceive = 0;
    commands::Settings.DownloadDir = folder + "/downloads/";
    const std::string data(5000, 'z');
    std::ofstream(folder + "/host/menu.txt", std::ios::binary) << data;
    Connect("cd host && sz -q menu.txt; printf 'after\\r\\n'; sleep 5");
    // The start arrives as text while nothing receives it.
    const auto seen = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < seen && TrimmedRow(1).find("**") == std::string::npos) {
        emulation::ReceiveFromHost();
        ::usleep(1000);
    }
    ASSERT_NE(TrimmedRow(1).find("**"), std::string::npos) << TrimmedRow(1);
    console::GotoRowCol(2, 1);
    // The main loop saves the cursor before it runs a menu's command; the
    // transfer puts it back there.
    console::SaveCursorState();
    ASSERT_EQ(commands::ExecuteFunction("ZRECEIVE"), 0u);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end &&
           TrimmedRow(2).find("after") == std::string::npos) {
        emulation::ReceiveFromHost();
        ::usleep(1000);
    }
    std::ifstream in(folder + "/downloads/menu.txt", std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(got == data) << got.size() << " bytes of " << data.size();
    EXPECT_EQ(TrimmedRow(2), "after");
}

// What a host sends never becomes a file the program loads by itself, on any
// download folder: the program's library, a settings file and a keys file
// sent with sz -y (replace) and sb. With no folder in the settings they go
// into the program's own folder in the user's profile, apart from the current folder
// that holds the user's settings; with the folder pointed at the settings'
// folder, only the plain file arrives there and the user's files stay.
TEST_F(ZmodemAutoReceive, NothingAHostSendsReplacesWhatTheProgramLoads) {
    if (::access("/usr/bin/sz", X_OK) != 0 || ::access("/usr/bin/sb", X_OK) != 0)
        VZ_SKIP_WITHOUT_PEER("lrzsz is not installed");
    Start("VT220");
    const std::string home = folder + "/home", settings = folder + "/settings";
    for (const std::string& f : {home, settings, folder + "/host"})
        std::filesystem::create_directory(f);
    const std::vector<std::string> planted = {"PLAN32.DLL", "VERSION.dll", "wendrosta.def",
                                              "EVIL.KYS", "MINE.KYS"};
    for (const std::string& name : planted) std::ofstream(folder + "/host/" + name) << "host's";
    std::ofstream(folder + "/host/note.txt") << "plain";
    for (const char* name : {"wendrosta.def", "MINE.KYS"})
        std::ofstream(settings + "/" + name) << "user's";
    // The program runs from the folder of the user's settings, which name a keys file.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(settings);
    const char* oldProfile = std::getenv("USERPROFILE");
    const std::string savedProfile = oldProfile ? oldProfile : "";
    ::setenv("USERPROFILE", home.c_str(), 1);
    commands::SettingsFile.SettingsFileName = settings + "/wendrosta.def";
    commands::Settings.KeyFileName = "MINE.KYS";
    commands::Settings.ZmodemAutoReceive = 1;
    commands::Settings.DownloadDir = "";
    // The host waits for the test's word before each transfer.
    Connect("cd host; for step in 1 2 3; do while [ ! -e ../go$step ]; do sleep 0.05; done; "
            "if [ $step = 3 ]; then sb -q wendrosta.def; else sz -q -y * ; fi; "
            "printf 'done'$step'\r\n'; done; sleep 5");
    auto serveUntil = [&](const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() < end) {
            emulation::ReceiveFromHost();
            for (int row = 1; row <= 24 && !seen; ++row)
                seen = TrimmedRow(row).find(text) != std::string::npos;
            ::usleep(1000);
        }
        return seen;
    };
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    auto userFilesKept = [&] {
        for (const char* name : {"wendrosta.def", "MINE.KYS"})
            EXPECT_EQ(read(settings + "/" + name), "user's") << name;
        for (const char* name : {"PLAN32.DLL", "VERSION.dll", "EVIL.KYS", "note.txt",
                                 "wendrosta.def$", "MINE.KYS$"})
            EXPECT_FALSE(std::filesystem::exists(settings + "/" + name)) << name;
    };

    // No folder in the settings: the program's own, in the profile.
    std::ofstream(folder + "/go1");
    EXPECT_TRUE(serveUntil("done1"));
    const std::string own = home + "/Downloads/Wendrosta/";
    for (const std::string& name : planted) EXPECT_EQ(read(own + name), "host's") << name;
    EXPECT_EQ(read(own + "note.txt"), "plain");
    userFilesKept();

    // The settings' folder (the current one) as the download folder is never
    // used: the profile's folder takes the files.
    std::filesystem::remove_all(own);
    commands::Settings.DownloadDir = settings + "/";
    std::ofstream(folder + "/go2");
    EXPECT_TRUE(serveUntil("done2"));
    EXPECT_EQ(read(own + "note.txt"), "plain");
    for (const std::string& name : planted) EXPECT_EQ(read(own + name), "host's") << name;
    userFilesKept();

    // YMODEM, started by the user while the host's sb waits: no rename of the user's file.
    std::filesystem::remove_all(own);
    std::ofstream(folder + "/go3");
    commands::ExecuteFunction("YRECEIVE");
    EXPECT_EQ(read(own + "wendrosta.def"), "host's");
    userFilesKept();

    std::filesystem::current_path(previous);
    if (oldProfile) ::setenv("USERPROFILE", savedProfile.c_str(), 1);
    commands::ResetSettingsFileState();
}

}  // namespace
