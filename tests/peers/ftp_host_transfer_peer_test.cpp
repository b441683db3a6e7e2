// FTPGET and FTPPUT as the composed program runs them: the host sends the
// command strings over the program's Telnet connection, the program moves
// the file with a real FTP server on loopback (pyftpdlib, and vsftpd under a
// user of the test's own), and the /S reply comes back to the host as a
// typed line.
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "../common/transfer_fixtures.h"
#include "../console/fake_system.h"
#include "../emulation/terminal_test_fixture.h"
#include "app/composition.h"
#include "commands/interpreter.h"
#include "commands/password_scramble.h"
#include "commands/settings_record.h"
#include "connections/comm_interface.h"
#include "connections/posix_transport.h"
#include "console/key_input.h"
#include "console/key_queue.h"
#include "emulation/input/keyboard.h"
#include "emulation/input/macros.h"
#include "ftp/ftp_dialog_model.h"
#include "ftp/ftp_host.h"
#include "ftp/ftp_transfer.h"
#include "ftp/internet_library.h"
#include "ftp_peers.h"
#include "transfer/transfer_interface.h"
#include "ui/message_box.h"

namespace {

using namespace ftp_peers;
using Clock = std::chrono::steady_clock;

std::vector<std::string> messages;
int RecordMessage(std::string_view text) {
    messages.emplace_back(text);
    return ui::MessageBoxOk;
}

class FtpHostCommands : public emulation_test::TerminalTest {
  protected:
    void BeforeType() override { app::ComposeProgram(); }

    void SetUp() override {
        if (!HavePyftpdlib()) VZ_SKIP_WITHOUT_PEER("python3-pyftpdlib is not installed");
        messages.clear();
        root = TempFolder("vz-ftproot");
        local = TempFolder("vz-ftplocal");
        Start("VT220");
        console::ResetKeyQueue();
        console::InstallWindowKeySource();
        emulation::ResetMacros();
        ui::SetMessageBoxFunction(RecordMessage);
        ASSERT_TRUE(loopback.ConnectProgram(socket));
        host = loopback.Socket();
        commands::Settings.RemoteCmd11 = 1;
        commands::Settings.DownloadLock = 0;
        // What a host fetches lands in the download folder, whatever the lock.
        commands::Settings.DownloadDir = local;
    }
    void TearDown() override {
        ui::SetMessageBoxFunction(nullptr);
        connections::CommClose();
        connections::AttachProgramConnection(nullptr);
        connections::ResetCommLayer();
        emulation::ResetKeyboard();
        emulation::ResetMacros();
        console::ResetKeyQueue();
        TerminalTest::TearDown();
        server.Stop();
        std::filesystem::remove_all(root);
        std::filesystem::remove_all(local);
    }

    void StartServer(int rate = 0) {
        ASSERT_TRUE(StartPyftpdlib(server, root, "ftpu", "pa ss", rate));
        port = server.Port();
    }

    // The host sends one command string; the program's loop runs until the
    // host has the reply line (what the program typed up to its CR).
    std::string HostCommand(const std::string& command, int milliseconds = 20000) {
        const std::string wire = "\x11" + command + "\x1f";
        EXPECT_EQ(::write(host, wire.data(), wire.size()), ssize_t(wire.size()));
        std::string got;
        const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
        while (Clock::now() < end) {
            if (connections::CommInputReady(0)) emulation::ReceiveFromHost();
            emulation::ProcessKeyboard();
            pollfd p{host, POLLIN, 0};
            if (::poll(&p, 1, 5) > 0) {
                char buffer[256];
                const ssize_t n = ::read(host, buffer, sizeof buffer);
                if (n <= 0) break;
                got.append(buffer, size_t(n));
                const size_t cr = got.find('\r');
                if (cr != std::string::npos) return got.substr(0, cr);
            }
        }
        return "(no reply: " + got + ")";
    }
    std::string Address(const std::string& path) const {
        return "ftpu:pa%20ss@127.0.0.1:" + std::to_string(port) + "/" + path;
    }

    // vsftpd logs in a system user; the test makes one of its own, with its folder as the FTP
    // root, removed after. Without vsftpd or root the test is skipped and user stays empty.
    void StartVsftpd() {
        if (::access("/usr/sbin/vsftpd", X_OK) != 0 || ::geteuid() != 0)
            VZ_SKIP_WITHOUT_PEER("vsftpd is not installed or the test is not root");
        const std::string name = "vzftp" + std::to_string(::getpid() % 100000);
        ASSERT_EQ(std::system(("useradd -M -d " + root + " -s /bin/sh " + name + " && echo " +
                               name + ":vzpass1 | chpasswd")
                                  .c_str()),
                  0);
        removeUser.name = name;
        ASSERT_EQ(std::system(("chown " + name + " " + root).c_str()), 0);
        std::filesystem::create_directories("/var/run/vsftpd/empty");
        port = peers::FreePort();
        const uint16_t pasv = peers::FreePort();
        const std::string conf = local + "/vsftpd.conf";
        WriteFile(conf, "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" + std::to_string(port) +
                            "\nbackground=NO\nanonymous_enable=NO\nlocal_enable=YES\n"
                            "write_enable=YES\nlocal_root=" +
                            root + "\npasv_address=127.0.0.1\npasv_min_port=" +
                            std::to_string(pasv) + "\npasv_max_port=" + std::to_string(pasv) +
                            "\nconnect_from_port_20=NO\nseccomp_sandbox=NO\n"
                            "secure_chroot_dir=/var/run/vsftpd/empty\npam_service_name=vsftpd\n"
                            "xferlog_enable=NO\n");
        vsftpd = std::make_unique<peers::PeerProcess>(
            std::vector<std::string>{"/usr/sbin/vsftpd", conf}, local + "/vsftpd.log");
        for (int i = 0; i < 250 && !peers::Listening(port); ++i) ::usleep(20000);
        ASSERT_TRUE(peers::Listening(port)) << ReadFile(local + "/vsftpd.log");
        user = name;
    }
    std::string VsftpdAddress() const {
        return user + ":vzpass1@127.0.0.1:" + std::to_string(port) + "/";
    }

    connections::PosixTransport socket;
    transfer_test::LoopbackTelnetHost loopback;
    int host = -1;
    PortServer server;
    uint16_t port = 0;
    std::string root, local;
    struct RemoveUser {
        std::string name;
        ~RemoveUser() {
            if (!name.empty()) std::system(("userdel " + name + " 2>/dev/null").c_str());
        }
    } removeUser;
    std::unique_ptr<peers::PeerProcess> vsftpd;
    std::string user;
};

TEST_F(FtpHostCommands, FilesGoBothWaysByteExactInBothModes) {
    StartServer();
    struct Case {
        const char* options;
        size_t size;
    } cases[] = {
        {"", 0}, {"", 1}, {"", 16384}, {"", 300001}, {"PASSIVE", 16385}, {"PASSIVE", 200000}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string data = BinaryBytes(c.size);
        const std::string name = "f" + std::to_string(n++) + ".bin";
        WriteFile(local + "/" + name, data);
        EXPECT_EQ(HostCommand(std::string("FTPPUT/S ") + c.options + " " + Address("up-" + name) +
                              " " + local + "/" + name),
                  "00")
            << c.options << " " << c.size;
        EXPECT_TRUE(ReadFile(root + "/up-" + name) == data) << c.options << " " << c.size;

        WriteFile(root + "/down-" + name, data);
        EXPECT_EQ(HostCommand(std::string("FTPGET/S ") + c.options + " " + Address("down-" + name) +
                              " " + local + "/got-" + name),
                  "00")
            << c.options << " " << c.size;
        EXPECT_TRUE(ReadFile(local + "/got-" + name) == data) << c.options << " " << c.size;
        EXPECT_EQ(transfer::Transfer.LastReceivedFile, local + "/got-" + name);
    }
    // Text mode: the server keeps lines with LF and sends them with CR LF.
    WriteFile(local + "/t.txt", "one\r\ntwo\r\n");
    EXPECT_EQ(HostCommand("FTPPUT/S ASCII PASSIVE " + Address("t.txt") + " " + local + "/t.txt"),
              "00");
    EXPECT_EQ(ReadFile(root + "/t.txt"), "one\ntwo\n");
    WriteFile(root + "/u.txt", "a\nb\n");
    EXPECT_EQ(HostCommand("FTPGET/S PASSIVE ASCII " + Address("u.txt") + " " + local + "/u.txt"),
              "00");
    EXPECT_EQ(ReadFile(local + "/u.txt"), "a\r\nb\r\n");
    EXPECT_TRUE(messages.empty());
}

TEST_F(FtpHostCommands, NameDefaultsToTheRemoteFileInTheDownloadFolder) {
    StartServer();
    std::filesystem::create_directory(root + "/dir");
    WriteFile(root + "/dir/f.bin", "payload");
    commands::Settings.DownloadDir = local;
    commands::Settings.DownloadLock = 2;
    EXPECT_EQ(HostCommand("FTPGET/S " + Address("dir/f.bin")), "00");
    EXPECT_EQ(ReadFile(local + "/f.bin"), "payload");
    // The lock refuses another folder ("03"); a name that leaves the folder,
    // a host's name with a drive and an empty address are refused for
    // themselves ("01").
    const std::string other = TempFolder("vz-ftpother");
    EXPECT_EQ(HostCommand("FTPGET/S " + Address("dir/f.bin") + " " + other + "/f.bin"), "03");
    EXPECT_EQ(HostCommand("FTPGET/S " + Address("dir/f.bin") + " " + local + "/../f.bin"), "01");
    WriteFile(root + "/dir/C:evil.txt", "evil");
    for (uint8_t lock : {0, 1, 2}) {
        commands::Settings.DownloadLock = lock;
        EXPECT_EQ(HostCommand("FTPGET/S " + Address("dir/C:evil.txt")), "01") << int(lock);
    }
    EXPECT_EQ(HostCommand("FTPGET/S"), "01");
    EXPECT_FALSE(std::filesystem::exists(other + "/f.bin"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(local),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_TRUE(messages.empty());
    // The interactive form names the refused name, not the folder.
    commands::ExecuteFunction("FTPGET " + Address("dir/f.bin") + " " + local + "/../g.bin");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "FILE NAME NOT ALLOWED: " + local + "/../g.bin");
    std::filesystem::remove_all(other);
}

// A port is the number its digits make on every road that reads one from a
// text: leading zeros change nothing, and a number past 65535 never comes
// round to a port in use.
TEST_F(FtpHostCommands, APortTextMeansItsNumberOnEveryRoad) {
    ASSERT_TRUE(StartPyftpdlib(server, root, "ftpu", "pass1", 0));
    port = server.Port();
    WriteFile(root + "/f.bin", "payload");
    const std::string p = std::to_string(port);
    const struct Case {
        std::string text;
        bool ok;
    } cases[] = {{p, true},
                 {"0" + p, true},
                 {"0000000" + p, true},
                 {std::to_string(port + 65536), false},
                 {std::to_string(port + 4294967296ULL), false},
                 {p + "x", false},
                 {"-" + p, false},
                 {"0", false},
                 {"", false}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string at = "ftpu:pass1@127.0.0.1:" + c.text + "/f.bin ";
        const std::string got = local + "/g" + std::to_string(n) + ".bin";
        const std::string copied = local + "/c" + std::to_string(n++) + ".bin";
        const char* reply = c.ok ? "00" : "01";
        EXPECT_EQ(HostCommand("FTPGET/S " + at + got), reply) << c.text;
        EXPECT_EQ(HostCommand("COPY/S ftp://" + at + copied), reply) << c.text;
        EXPECT_EQ(ReadFile(got) == "payload", c.ok) << c.text;
        EXPECT_EQ(ReadFile(copied) == "payload", c.ok) << c.text;
        uint16_t field = 0;
        EXPECT_EQ(ftp::FtpParsePortField(c.text, field), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(field, port) << c.text;
    }
}

TEST_F(FtpHostCommands, FailuresReplyOneAndNeverTouchTheConnection) {
    StartServer();
    WriteFile(root + "/f.bin", "x");
    const std::string badPassword = "ftpu:wrong@127.0.0.1:" + std::to_string(port) + "/f.bin";
    const std::string cases[] = {
        "FTPGET/S " + Address("missing.bin") + " " + local + "/m.bin",
        "FTPGET/S " + badPassword + " " + local + "/b.bin",
        "FTPPUT/S " + Address("p.bin") + " " + local + "/no-such-file",
        "FTPGET/S ftpu@127.0.0.1:" + std::to_string(port) + " " + local + "/x",  // no "/"
        "FTPGET/S ftpu@127.0.0.1:70000/f.bin " + local + "/x",
        "FTPGET/S ftpu@127.0.0.1:2x/f.bin " + local + "/x",
    };
    for (const std::string& c : cases) EXPECT_EQ(HostCommand(c), "01") << c;
    // The local disk is full.
    commands::Settings.DownloadDir = "/dev";
    EXPECT_EQ(HostCommand("FTPGET/S " + Address("f.bin") + " /dev/full"), "01");
    commands::Settings.DownloadDir = local;
    // A file the host does not have leaves the local file of that name whole.
    WriteFile(local + "/keep.bin", "precious");
    EXPECT_EQ(HostCommand("FTPGET/S " + Address("missing.bin") + " " + local + "/keep.bin"), "01");
    EXPECT_EQ(ReadFile(local + "/keep.bin"), "precious");
    // The connection still carries commands.
    EXPECT_EQ(HostCommand("FTPGET/S " + Address("f.bin") + " " + local + "/ok.bin"), "00");

    // On an SSH connection the transfer is not attempted.
    commands::Settings.CommMethod = connections::CommMethodSsh;
    EXPECT_EQ(HostCommand("FTPGET/S " + Address("f.bin") + " " + local + "/s.bin"), "01");
    EXPECT_FALSE(std::filesystem::exists(local + "/s.bin"));
    commands::Settings.CommMethod = connections::CommMethodTelnet;

    // A name of a device fails as itself, not as a download refused by the
    // folder rules, a file to send and a download to a device written with
    // a superscript digit alike; nothing is written.
    EXPECT_EQ(HostCommand("FTPPUT/S " + Address("p.bin") + " " + local + "/COM1"), "01");
    EXPECT_EQ(HostCommand("FTPGET/S " + Address("f.bin") + " " + local + "/COM\xB9"), "01");
    EXPECT_EQ(HostCommand("FTPGET/S " + Address("f.bin") + " " + local + "/lpt\xC2\xB2.txt"),
              "01");
    EXPECT_FALSE(std::filesystem::exists(local + "/COM\xB9"));
    EXPECT_FALSE(std::filesystem::exists(local + "/lpt\xC2\xB2.txt"));
    EXPECT_TRUE(messages.empty());
    commands::ExecuteFunction("FTPPUT " + Address("p.bin") + " NUL");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "FILE NAME NOT ALLOWED: NUL");
    messages.clear();

    // Without the Internet library: "02".
    ftp::SetInternetLibraryLoader(nullptr);
    EXPECT_EQ(HostCommand("FTPPUT/S " + Address("f.bin") + " " + local + "/ok.bin"), "02");
    EXPECT_TRUE(messages.empty());
}

// The stored password belongs to the host the terminal is connected to
// (127.0.0.1 here): a second server on 127.0.0.2, which logs every login it
// is given, never sees it, whatever user the address names.
TEST_F(FtpHostCommands, TheStoredPasswordGoesOnlyToTheConnectionsHost) {
    const std::string secret = "stored secret";
    ASSERT_TRUE(StartPyftpdlib(server, root, "ftpu", secret));
    port = server.Port();
    const std::string logins = local + "/other-logins.txt";
    PortServer other;
    ASSERT_TRUE(StartPyftpdlib(other, root, "alice", "alices own", 0,
                               {"--bind=127.0.0.2", "--pass-log=" + logins}));
    const std::string otherHost = "127.0.0.2:" + std::to_string(other.Port());
    WriteFile(root + "/f.bin", "payload");
    commands::Settings.Password = commands::ScramblePassword(secret);

    // The connection's own host gets the stored password.
    EXPECT_EQ(HostCommand("FTPGET/S ftpu@127.0.0.1:" + std::to_string(port) + "/f.bin " + local +
                          "/same.bin"),
              "00");
    EXPECT_EQ(ReadFile(local + "/same.bin"), "payload");
    // Another host named without a password gets none.
    for (const std::string& user : {"alice", "ftpu", ""})
        EXPECT_EQ(HostCommand("FTPGET/S " + user + "@" + otherHost + "/f.bin " + local + "/o.bin"),
                  "01")
            << user;
    // A password the address gives goes where the address says.
    EXPECT_EQ(HostCommand("FTPGET/S alice:alices%20own@" + otherHost + "/f.bin " + local +
                          "/given.bin"),
              "00");
    EXPECT_EQ(ReadFile(local + "/given.bin"), "payload");
    other.Stop();
    const std::string seen = ReadFile(logins);
    EXPECT_EQ(seen.find(secret), std::string::npos) << seen;
    EXPECT_NE(seen.find("alice\t\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("alice\talices own\n"), std::string::npos) << seen;
    commands::Settings.Password = "";
}

TEST_F(FtpHostCommands, InteractiveFailureShowsTheServersWordsAsText) {
    StartServer();
    commands::ExecuteFunction("FTPGET " + Address("%s%n.bin") + " " + local + "/x");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("WININET error: \r\n550", 0), 0u) << messages[0];
}

// A download the user cancels ends at once, shows no message, and leaves
// the earlier file of its name as it was; the part of the new one beside it
// is gone once the transfer, left waiting for the throttled server, ends.
TEST_F(FtpHostCommands, CancelEndsTheTransferWithoutAMessage) {
    StartServer(65536);
    const std::string data = BinaryBytes(2000000);
    WriteFile(root + "/slow.bin", data);
    static int refreshes = 0;
    refreshes = 0;
    ftp::FtpHost.RefreshProgressWindow = [] {
        if (++refreshes == 3) ftp::FileXferProgress.Cancel = true;
    };
    WriteFile(local + "/slow.bin", "earlier");
    const auto start = Clock::now();
    commands::ExecuteFunction("FTPGET " + Address("slow.bin") + " " + local + "/slow.bin");
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 10.0);
    EXPECT_TRUE(messages.empty());
    EXPECT_GE(refreshes, 3);
    EXPECT_EQ(ReadFile(local + "/slow.bin"), "earlier");
    const auto files = [this] {
        return std::distance(std::filesystem::directory_iterator(local),
                             std::filesystem::directory_iterator());
    };
    for (int i = 0; i < 100 && files() > 1; ++i) ::usleep(50000);
    EXPECT_EQ(files(), 1);
    // The next transfer on a fresh connection works.
    ftp::FtpHost.RefreshProgressWindow = [] {};
    WriteFile(root + "/small.bin", "abc");
    EXPECT_EQ(HostCommand("FTPGET/S " + Address("small.bin") + " " + local + "/small.bin"), "00");
}

// The FTP window runs in a dialog of its own, where the main loop never goes
// idle: an Esc typed during one of its transfers stops that transfer alone,
// and the window's next listing and download run to their ends.
TEST_F(FtpHostCommands, AnEscInTheFtpWindowStopsOnlyTheTransferItWasTypedIn) {
    StartServer(65536);
    WriteFile(root + "/slow.bin", BinaryBytes(2000000));
    WriteFile(root + "/small.bin", "abc");
    ASSERT_TRUE(ftp::FtpDialogOpen("127.0.0.1", port, true, "ftpu", "pa ss", local));
    auto& p = ftp::FtpConnParams;
    console::PutKeyEntry(27);
    p.HostFile = "slow.bin";
    EXPECT_FALSE(ftp::FtpGetClicked());
    EXPECT_FALSE(std::filesystem::exists(local + "/slow.bin"));
    ftp::FtpListHostDir();
    EXPECT_NE(p.Connection, 0u) << "the listing after the stopped download was stopped too";
    ASSERT_GE(p.HostList.size(), 4u);
    p.HostFile = "small.bin";
    EXPECT_TRUE(ftp::FtpGetClicked()) << p.Status;
    EXPECT_EQ(ReadFile(local + "/small.bin"), "abc");
    ftp::FtpDialogClose();
    EXPECT_TRUE(messages.empty());
}

// Servers that break RFC 959 (tests/peers/hostile_ftp_server.py): a reply
// far longer than any buffer, no greeting at all, a greeting that never
// ends, a download cut with 426, one that stops after its first byte. The program answers "01" at once, or is
// back within a second of the user's Esc or Alt-A (the abort keys drop the
// reply, as they drop every reply that waits), and the user's file of the
// download's name is as it was, with nothing left beside it.
TEST_F(FtpHostCommands, HostileServersLeaveTheProgramAnsweringAndTheFileAsItWas) {
    struct Case {
        const char* mode;
        uint16_t key;  // pressed half a second into the transfer; 0 = none
    } cases[] = {{"long227", 0}, {"cut426", 0}, {"silent", 27}, {"endless", 0x1E00 /* Alt-A */},
                   {"stall", 27}};
    static uint16_t key = 0;
    static Clock::time_point pressAt, pressed, closed;
    ftp::FtpHost.RefreshProgressWindow = [] {
        if (key != 0 && Clock::now() >= pressAt) {
            console::PutKeyEntry(key);
            key = 0;
            pressed = Clock::now();
        }
    };
    ftp::FtpHost.CloseProgressWindow = [] { closed = Clock::now(); };
    for (const Case& c : cases) {
        PortServer hostile;
        ASSERT_TRUE(hostile.Start(
            {"/usr/bin/python3", VZ_SOURCE_DIR "/tests/peers/hostile_ftp_server.py", c.mode}, local));
        WriteFile(local + "/keep.bin", "precious");
        emulation::Keyboard.AbortRequested = false;
        key = c.key;
        pressAt = Clock::now() + std::chrono::milliseconds(500);
        pressed = closed = {};
        const auto start = Clock::now();
        const std::string reply =
            HostCommand("FTPGET/S PASSIVE u:p@127.0.0.1:" + std::to_string(hostile.Port()) +
                            "/dir/keep.bin " + local + "/keep.bin",
                        c.key != 0 ? 3000 : 15000);
        if (c.key != 0) {
            EXPECT_NE(pressed, Clock::time_point{}) << c.mode << ": no window to press a key in";
            EXPECT_NE(closed, Clock::time_point{}) << c.mode << ": the transfer never ended";
            EXPECT_LT(std::chrono::duration<double>(closed - pressed).count(), 1.0) << c.mode;
        } else {
            EXPECT_EQ(reply, "01") << c.mode;
            EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 5.0) << c.mode;
        }
        EXPECT_EQ(ReadFile(local + "/keep.bin"), "precious") << c.mode;
        size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(local))
            files += e.path().filename().string()[0] != '.';
        EXPECT_EQ(files, 1u) << c.mode << ": a file was left beside the download";
    }
    emulation::Keyboard.AbortRequested = false;
    ftp::FtpHost.RefreshProgressWindow = [] {};
    ftp::FtpHost.CloseProgressWindow = [] {};
    // The program goes on: a sound server's file arrives.
    StartServer();
    WriteFile(root + "/small.bin", "abc");
    EXPECT_EQ(HostCommand("FTPGET/S " + Address("small.bin") + " " + local + "/small.bin"), "00");
    EXPECT_EQ(ReadFile(local + "/small.bin"), "abc");
}

TEST_F(FtpHostCommands, VsftpdTakesAndGivesFilesPassiveAndActive) {
    StartVsftpd();
    if (user.empty()) return;
    const std::string address = VsftpdAddress();
    int n = 0;
    for (const char* mode : {"PASSIVE", ""}) {
        const std::string data = BinaryBytes(100000 + n);
        const std::string name = "v" + std::to_string(n++) + ".bin";
        WriteFile(local + "/" + name, data);
        EXPECT_EQ(HostCommand(std::string("FTPPUT/S ") + mode + " " + address + name + " " + local +
                              "/" + name),
                  "00")
            << mode;
        EXPECT_TRUE(ReadFile(root + "/" + name) == data) << mode;
        EXPECT_EQ(HostCommand(std::string("FTPGET/S ") + mode + " " + address + name + " " + local +
                              "/got-" + name),
                  "00")
            << mode;
        EXPECT_TRUE(ReadFile(local + "/got-" + name) == data) << mode;
    }
    // A wrong password is refused by the server.
    EXPECT_EQ(HostCommand("FTPGET/S " + user + ":nope@127.0.0.1:" + std::to_string(port) +
                          "/v0.bin " + local + "/w.bin"),
              "01");
}

// Names the code page cannot spell, on a system whose page is Latin-1: pyftpdlib announces UTF8
// and takes them as they are; vsftpd (without its UTF-8 setting) does not, and gets the page's
// spelling of a name the page has, and nothing of one it lacks.
const std::string kCafe = "caf\xC3\xA9.txt", kOmega = "\xCE\xA9.txt",
                  kNihon = "\xE6\x97\xA5\xE6\x9C\xAC.txt", kSmile = "\xF0\x9F\x98\x80.txt";

TEST_F(FtpHostCommands, NamesBeyondTheCodePageGoAsUtf8ToAServerThatAnnouncesIt) {
    testing_support::Latin1System<> latin1;
    StartServer();
    for (const std::string& name : {kCafe, kOmega, kNihon, kSmile}) {
        WriteFile(local + "/" + name, "up " + name);
        EXPECT_EQ(HostCommand("FTPPUT/S " + Address(name) + " " + local + "/" + name), "00") << name;
        EXPECT_EQ(ReadFile(root + "/" + name), "up " + name);
        WriteFile(root + "/down-" + name, "down " + name);
        EXPECT_EQ(HostCommand("FTPGET/S " + Address("down-" + name)), "00") << name;
        EXPECT_EQ(ReadFile(local + "/down-" + name), "down " + name);
    }
}

TEST_F(FtpHostCommands, AServerWithoutUtf8GetsTheCodePagesNamesOrNone) {
    testing_support::Latin1System<> latin1;
    StartVsftpd();
    if (user.empty()) return;
    WriteFile(local + "/" + kCafe, "cafe");
    EXPECT_EQ(HostCommand("FTPPUT/S " + VsftpdAddress() + kCafe + " " + local + "/" + kCafe), "00");
    EXPECT_EQ(ReadFile(root + "/caf\xE9.txt"), "cafe");
    EXPECT_FALSE(std::filesystem::exists(root + "/" + kCafe));
    // Back by the same name, from the page's bytes on the server.
    EXPECT_EQ(HostCommand("FTPGET/S " + VsftpdAddress() + kCafe), "00");
    EXPECT_EQ(ReadFile(local + "/" + kCafe), "cafe");

    for (const std::string& name : {kOmega, kNihon, kSmile}) {
        WriteFile(local + "/" + name, "beyond");
        EXPECT_EQ(HostCommand("FTPPUT/S " + VsftpdAddress() + name + " " + local + "/" + name),
                  "01")
            << name;
    }
    // The interactive form says why, and no file of any spelling reached the server.
    messages.clear();
    HostCommand("FTPPUT " + VsftpdAddress() + kOmega + " " + local + "/" + kOmega, 5000);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("CANNOT SPELL THE FILE NAME"), std::string::npos) << messages[0];
    std::vector<std::string> onServer;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        onServer.push_back(entry.path().filename().string());
    EXPECT_EQ(onServer, std::vector<std::string>{"caf\xE9.txt"});
}

}  // namespace
