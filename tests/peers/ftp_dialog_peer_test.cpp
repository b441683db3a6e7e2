// The FTP window's working part against pyftpdlib: the host list with HOME
// and UP, directory changes, files each way, the PC folder labels and the
// status texts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/settings_record.h"
#include "ftp/ftp_dialog_model.h"
#include "ftp/ftp_host.h"
#include "ftp/ftp_transfer.h"
#include "ftp/internet_library.h"
#include "ftp/posix_internet.h"
#include "ftp_peers.h"
#include "../console/fake_system.h"

namespace {

using namespace ftp_peers;
using ftp::FtpConnParams;
using ftp::HostEntry;

std::vector<std::string> shown;

class FtpDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HavePyftpdlib()) VZ_SKIP_WITHOUT_PEER("python3-pyftpdlib is not installed");
        commands::ResetSettingsToDefaults();
        ftp::SetInternetLibraryLoader(ftp::LoadPosixInternet);
        ftp::ResetFtpHost();
        shown.clear();
        ftp::FtpHost.ShowMessageBox = [](std::string_view text) { shown.emplace_back(text); };
        root = TempFolder("vz-dlgroot");
        local = TempFolder("vz-dlglocal");
        std::filesystem::create_directory(root + "/sub");
        WriteFile(root + "/sub/inner.txt", "inner");
        WriteFile(root + "/a.bin", BinaryBytes(40000));
        // Host files named like the window's own lines.
        WriteFile(root + "/HOME <DIR>", "home-named file");
        WriteFile(root + "/x <DIR>", "x-named file");
        ASSERT_TRUE(StartPyftpdlib(server, root, "u", "p"));
    }
    void TearDown() override {
        ftp::FtpDialogClose();
        ftp::ResetFtpConnParams();
        ftp::ResetFtpHost();
        ftp::SetInternetLibraryLoader(nullptr);
        server.Stop();
        std::filesystem::remove_all(root);
        std::filesystem::remove_all(local);
        commands::ResetSettingsToDefaults();
    }
    bool Open() { return ftp::FtpDialogOpen("127.0.0.1", server.Port(), true, "u", "p", local); }
    size_t IndexOf(const std::string& text) const {
        for (size_t i = 0; i < FtpConnParams.HostList.size(); ++i)
            if (FtpConnParams.HostList[i].Text == text) return i;
        return SIZE_MAX;
    }

    PortServer server;
    std::string root, local;
};

TEST_F(FtpDialog, ListsTheHomeAndKeepsEntriesForWhatTheyAre) {
    ASSERT_TRUE(Open());
    const auto& p = FtpConnParams;
    EXPECT_EQ(p.Status, "Connected to 127.0.0.1");
    EXPECT_EQ(p.HostDir, "/");
    ASSERT_GE(p.HostList.size(), 2u);
    EXPECT_EQ(p.HostList[0].Text, "HOME <DIR>");
    EXPECT_EQ(p.HostList[0].What, HostEntry::Kind::Home);
    EXPECT_EQ(p.HostList[1].Text, "UP <DIR>");
    EXPECT_NE(IndexOf("sub <DIR>"), SIZE_MAX);
    EXPECT_NE(IndexOf("a.bin"), SIZE_MAX);

    // The host's file called "HOME <DIR>" is a file to fetch, not the way home.
    size_t homeNamed = SIZE_MAX;
    for (size_t i = 2; i < p.HostList.size(); ++i)
        if (p.HostList[i].Name == "HOME <DIR>") homeNamed = i;
    ASSERT_NE(homeNamed, SIZE_MAX);
    EXPECT_EQ(p.HostList[homeNamed].What, HostEntry::Kind::File);
    ftp::FtpHostEntryClicked(homeNamed);
    EXPECT_EQ(p.HostFile, "HOME <DIR>");
    EXPECT_EQ(p.HostDir, "/");
    ASSERT_TRUE(ftp::FtpGetClicked());
    EXPECT_EQ(ReadFile(local + "/HOME <DIR>"), "home-named file");
    EXPECT_EQ(p.Status, "File receive completed");
}

TEST_F(FtpDialog, FoldersUpHomeAndChangeDirectory) {
    ASSERT_TRUE(Open());
    auto& p = FtpConnParams;
    ftp::FtpHostEntryClicked(IndexOf("sub <DIR>"));
    EXPECT_EQ(p.HostDir, "/sub");
    EXPECT_NE(IndexOf("inner.txt"), SIZE_MAX);
    ftp::FtpHostEntryClicked(1);  // UP
    EXPECT_EQ(p.HostDir, "/");
    ftp::FtpHostEntryClicked(IndexOf("sub <DIR>"));
    ftp::FtpHostEntryClicked(0);  // HOME: the first directory listed
    EXPECT_EQ(p.HostDir, "/");

    p.HostFile = "/sub";
    ftp::FtpChangeDirectoryClicked();
    EXPECT_EQ(p.HostDir, "/sub");
    p.HostFile = "no-such-folder";
    ftp::FtpChangeDirectoryClicked();
    EXPECT_EQ(p.Status, "SetCurrentDirectory failed");
    EXPECT_EQ(p.HostDir, "/sub");  // the listing stays
}

TEST_F(FtpDialog, FilesGoEachWayAndTheListFollows) {
    ASSERT_TRUE(Open());
    auto& p = FtpConnParams;
    ftp::FtpHostEntryClicked(IndexOf("a.bin"));
    ASSERT_TRUE(ftp::FtpGetClicked());
    EXPECT_TRUE(ReadFile(local + "/a.bin") == BinaryBytes(40000));

    const std::string data = BinaryBytes(12345);
    WriteFile(local + "/up.bin", data);
    ftp::FtpLocalItemSelected(local + "/up.bin", true, false);
    EXPECT_EQ(p.PcFile, local + "/up.bin");
    EXPECT_EQ(p.PcDir, local);
    ASSERT_TRUE(ftp::FtpPutClicked());
    EXPECT_EQ(p.Status, "File send complete");
    EXPECT_TRUE(ReadFile(root + "/up.bin") == data);
    EXPECT_NE(IndexOf("up.bin"), SIZE_MAX);

    p.HostFile.clear();
    EXPECT_FALSE(ftp::FtpGetClicked());
    EXPECT_EQ(p.Status, "Please select a file to receive from the host");
    p.PcFile.clear();
    EXPECT_FALSE(ftp::FtpPutClicked());
    EXPECT_EQ(p.Status, "Please select a file to send to the host");
    p.HostFile = "missing.bin";
    EXPECT_FALSE(ftp::FtpGetClicked());
    EXPECT_EQ(p.Status, "Receive of file missing.bin failed!");
    EXPECT_TRUE(shown.empty());
}

// On a system whose code page is Latin-1, a UTF-8 server's names are listed and fetched as
// themselves, and a file the tree gives by its short alias goes to the server by its own name.
TEST_F(FtpDialog, AUtf8ServersNamesAreListedAndFetchedAsThemselves) {
    testing_support::Latin1System<> latin1;
    const std::string cafe = "caf\xC3\xA9.txt", nihon = "\xE6\x97\xA5\xE6\x9C\xAC.txt";
    WriteFile(root + "/" + cafe, "cafe");
    WriteFile(root + "/" + nihon, "nihon");
    ASSERT_TRUE(Open());
    auto& p = FtpConnParams;
    for (const std::string& name : {cafe, nihon}) {
        ASSERT_NE(IndexOf(name), SIZE_MAX) << name;
        ftp::FtpHostEntryClicked(IndexOf(name));
        EXPECT_EQ(p.HostFile, name);
        ASSERT_TRUE(ftp::FtpGetClicked()) << p.Status;
        EXPECT_EQ(ReadFile(local + "/" + name), ReadFile(root + "/" + name));
    }
    EXPECT_EQ(p.Status, "File receive completed");

    const std::string omega = "\xCE\xA9.txt";
    WriteFile(local + "/OA~1.TXT", "omega");
    ftp::FtpHost.LongFileName = [](const std::string& path) {
        return path.ends_with("/OA~1.TXT") ? path.substr(0, path.size() - 8) + "\xCE\xA9.txt"
                                           : path;
    };
    ftp::FtpLocalItemSelected(local + "/OA~1.TXT", true, false);
    ASSERT_TRUE(ftp::FtpPutClicked()) << p.Status;
    EXPECT_EQ(ReadFile(root + "/" + omega), "omega");
    EXPECT_FALSE(std::filesystem::exists(root + "/OA~1.TXT"));
    EXPECT_NE(IndexOf(omega), SIZE_MAX);
}

// A download cancelled part-way leaves the window's connection in step: the
// next listing and transfer read their own replies. The file is small
// enough for the server to have sent it all, and said so, before it reads
// the abort, which it then answers as well. The cancel comes as the window
// opens: the transfer runs beside the window and would otherwise be done.
TEST_F(FtpDialog, ACancelledDownloadLeavesTheConnectionUsable) {
    WriteFile(root + "/big.bin", BinaryBytes(200000));
    ASSERT_TRUE(Open());
    auto& p = FtpConnParams;
    static int refreshes = 0;
    refreshes = 0;
    ftp::FtpHost.RefreshProgressWindow = [] {
        if (++refreshes == 1) ftp::FileXferProgress.Cancel = true;
    };
    p.HostFile = "big.bin";
    EXPECT_FALSE(ftp::FtpGetClicked());
    ftp::FtpHost.RefreshProgressWindow = [] {};
    ftp::FtpListHostDir();
    EXPECT_EQ(p.HostDir, "/");
    EXPECT_NE(IndexOf("a.bin"), SIZE_MAX);
    p.HostFile = "a.bin";
    ASSERT_TRUE(ftp::FtpGetClicked()) << p.Status;
    EXPECT_TRUE(ReadFile(local + "/a.bin") == BinaryBytes(40000));
}

// While a file moves, the window stays alive: "<<", ">>", the host list and
// "Change Directory" pressed meanwhile do nothing, and the transfer ends as
// it would have.
TEST_F(FtpDialog, ButtonsPressedDuringATransferWaitForItsEnd) {
    ASSERT_TRUE(Open());
    auto& p = FtpConnParams;
    WriteFile(local + "/up.bin", "up");
    static int opened = 0;
    static bool pressed = false;
    opened = 0;
    pressed = false;
    ftp::FtpHost.OpenProgressWindow = [] { ++opened; };
    ftp::FtpHost.RefreshProgressWindow = [] {
        if (pressed) return;
        pressed = true;
        auto& p = FtpConnParams;
        EXPECT_TRUE(ftp::FtpTransferRunning());
        const std::string status = p.Status;
        p.PcFile = p.LocalFolder + "/up.bin";
        EXPECT_FALSE(ftp::FtpPutClicked());
        EXPECT_FALSE(ftp::FtpGetClicked());
        for (size_t i = 0; i < p.HostList.size(); ++i)
            if (p.HostList[i].Text == "sub <DIR>") ftp::FtpHostEntryClicked(i);
        p.HostFile = "sub";
        ftp::FtpChangeDirectoryClicked();
        EXPECT_EQ(p.Status, status);
        EXPECT_EQ(p.HostDir, "/");
    };
    p.HostFile = "a.bin";
    ASSERT_TRUE(ftp::FtpGetClicked()) << p.Status;
    EXPECT_TRUE(pressed);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(ftp::FtpTransferRunning());
    EXPECT_TRUE(ReadFile(local + "/a.bin") == BinaryBytes(40000));
    EXPECT_FALSE(std::filesystem::exists(root + "/up.bin"));
}

// Servers that would hold the window (tests/peers/hostile_ftp_server.py): a
// directory change never answered, or answered without end, runs beside the
// window and ends within a second of its Cancel, without the connection; a
// listing without end, or of 100,000 files, opens the window with as many
// entries as it keeps.
TEST_F(FtpDialog, HostileServersNeverHoldTheWindow) {
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* mode;
        bool changeDirectory;  // cancelled half a second into a CWD
    } cases[] = {{"cwdsilent", true}, {"cwdendless", true}, {"listendless", false},
                 {"list100k", false}};
    static Clock::time_point cancelAt, cancelled, closed;
    ftp::FtpHost.RefreshProgressWindow = [] {
        if (Clock::now() < cancelAt || ftp::FileXferProgress.Cancel) return;
        ftp::FileXferProgress.Cancel = true;
        cancelled = Clock::now();
    };
    ftp::FtpHost.CloseProgressWindow = [] { closed = Clock::now(); };
    auto& p = FtpConnParams;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        PortServer hostile;
        ASSERT_TRUE(hostile.Start(
            {"/usr/bin/python3", VZ_SOURCE_DIR "/tests/peers/hostile_ftp_server.py", c.mode}, local));
        // A listing that held the window would be cancelled at last.
        cancelAt = Clock::now() + std::chrono::seconds(60);
        cancelled = {};
        ASSERT_TRUE(ftp::FtpDialogOpen("127.0.0.1", hostile.Port(), true, "u", "p", local));
        EXPECT_EQ(cancelled, Clock::time_point{});
        if (!c.changeDirectory) {
            EXPECT_EQ(p.HostList.size(), 2 + ftp::kMaxListedEntries);
            EXPECT_NE(p.Connection, 0u);
            ftp::FtpDialogClose();
            continue;
        }
        cancelAt = Clock::now() + std::chrono::milliseconds(500);
        closed = {};
        p.HostFile = "sub";
        ftp::FtpChangeDirectoryClicked();
        ASSERT_NE(cancelled, Clock::time_point{}) << "no progress window to cancel";
        EXPECT_LT(std::chrono::duration<double>(closed - cancelled).count(), 1.0);
        EXPECT_EQ(p.Status, "SetCurrentDirectory failed");
        EXPECT_EQ(p.Connection, 0u);
        EXPECT_FALSE(ftp::FtpTransferRunning());
        ftp::FtpDialogClose();
    }
}

// A download stopped while the server holds it (one byte, then nothing)
// takes the connection with it; the window's next job logs in again instead
// of leaving the window without a connection.
TEST_F(FtpDialog, AJobTheServerHeldLeavesTheWindowConnected) {
    PortServer stall;
    ASSERT_TRUE(stall.Start(
        {"/usr/bin/python3", VZ_SOURCE_DIR "/tests/peers/hostile_ftp_server.py", "stall"}, local));
    ASSERT_TRUE(ftp::FtpDialogOpen("127.0.0.1", stall.Port(), true, "u", "p", local));
    auto& p = FtpConnParams;
    ftp::FtpHost.RefreshProgressWindow = [] {
        if (ftp::FileXferProgress.BytesTransferred > 0) ftp::FileXferProgress.Cancel = true;
    };
    p.HostFile = "keep.bin";
    EXPECT_FALSE(ftp::FtpGetClicked());
    EXPECT_EQ(p.Connection, 0u) << "the stop was not left to the server";
    ftp::FtpHost.RefreshProgressWindow = [] {};
    ftp::FtpListHostDir();
    EXPECT_NE(p.Connection, 0u);
    EXPECT_EQ(p.HostList.size(), 2u);
    EXPECT_FALSE(ftp::FtpTransferRunning());
    ftp::FtpDialogClose();
}

TEST_F(FtpDialog, TheLockedDownloadFolderIsShownAndUsed) {
    const std::string dl = TempFolder("vz-dlgdl");
    commands::Settings.DownloadDir = dl;
    commands::Settings.DownloadLock = 2;
    ASSERT_TRUE(Open());
    auto& p = FtpConnParams;
    EXPECT_EQ(p.PcDownLabel, "Download Directory");
    EXPECT_EQ(p.PcDownDir, dl + " LOCKED");
    ftp::FtpLocalItemSelected(local, false, true);  // another folder chosen in the tree
    ftp::FtpHostEntryClicked(IndexOf("a.bin"));
    ASSERT_TRUE(ftp::FtpGetClicked());
    EXPECT_TRUE(std::filesystem::exists(dl + "/a.bin"));
    EXPECT_FALSE(std::filesystem::exists(local + "/a.bin"));
    std::filesystem::remove_all(dl);
}

TEST_F(FtpDialog, AFailedConnectionSaysSoAndPortsAreChecked) {
    EXPECT_FALSE(ftp::FtpDialogOpen("127.0.0.1", 1, false, "u", "p", local));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Unable to establish FTP connection with 127.0.0.1");

    struct Case {
        const char* text;
        bool ok;
    } ports[] = {{"21", true}, {"2121", true}, {"65535", true}, {"65536", false},
                 {"0", false}, {"", false},    {"21x", false},  {"-1", false}};
    for (const Case& c : ports) {
        uint16_t port = 0;
        EXPECT_EQ(ftp::FtpParsePortField(c.text, port), c.ok) << c.text;
    }
    EXPECT_TRUE(ftp::FtpOptionsArePassive("PASSIVE"));
    EXPECT_FALSE(ftp::FtpOptionsArePassive("passive"));
    EXPECT_FALSE(ftp::FtpOptionsArePassive("PASSIVE X"));
}

}  // namespace
