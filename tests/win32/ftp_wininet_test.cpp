// FTP and URL transfers through the system's Internet library (Wine's
// WININET.DLL here) against the servers tests/win32/with_ftp_peers.sh starts:
// files both ways, passive and active, the listing, the progress window
// pictured mid-transfer and cancelled, and the settings file read from an
// http:// URL.

#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../common/file_contents.h"
#include "../common/peer_required.h"
#include "length_server.h"
#include "app/composition.h"
#include "app/ftp_wiring.h"
#include "commands/interpreter.h"
#include "commands/password_scramble.h"
#include "commands/settings_file.h"
#include "commands/settings_record.h"
#include "connections/comm_interface.h"
#include "console/file_names.h"
#include "console/key_input.h"
#include "console/key_queue.h"
#include "console/utility/utility_errors.h"
#include "console/win32/key_input_win32.h"
#include "console/win32/utility_resources_win32.h"
#include "emulation/channels/block_transfer.h"
#include "ftp/file_url_stream.h"
#include "console/win32/install_services.h"
#include "ftp/ftp_dialog_model.h"
#include "ftp/ftp_host.h"
#include "ftp/ftp_transfer.h"
#include "ftp/host_transfer.h"
#include "ftp/internet_library.h"
#include "ftp/win32/file_xfer_window.h"
#include "ftp/win32/ftp_dialog_ids.h"
#include "ftp/win32/wininet_library.h"
#include "terminal_window_fixture.h"
#include "ui/menus/menu_dispatcher.h"

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A Unix path of the peer script as Wine sees it.
std::string Wine(const std::string& unix) {
    std::string w = "Z:" + unix;
    for (char& c : w)
        if (c == '/') c = '\\';
    return w;
}

std::string Bytes(size_t size) {
    std::string s(size, '\0');
    uint32_t x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 23);
    }
    return s;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

// The FTP servers the wrapper started: pyftpdlib, and vsftpd when it could.
struct Server {
    std::string name;
    uint16_t port;
    std::string user, password, root;
};
std::vector<Server> Servers() {
    std::vector<Server> servers;
    if (!Env("VZ_FTP_ROOT").empty())
        servers.push_back({"pyftpdlib", uint16_t(std::atoi(Env("VZ_FTP_PORT").c_str())), "ftpu",
                           "pa ss", Env("VZ_FTP_ROOT")});
    if (!Env("VZ_VSFTPD_ROOT").empty())
        servers.push_back({"vsftpd", uint16_t(std::atoi(Env("VZ_VSFTPD_PORT").c_str())),
                           Env("VZ_VSFTPD_USER"), "vzpass1", Env("VZ_VSFTPD_ROOT")});
    return servers;
}

class FtpWinInet : public ::testing::Test {
  protected:
    void SetUp() override {
        ftp::SetInternetLibraryLoader(ftp::LoadWinInetLibrary);
        ftp::ResetFtpHost();
        ftp::FtpHost.OpenProgressWindow = ftp::OpenFileXferWindow;
        ftp::FtpHost.RefreshProgressWindow = ftp::RefreshFileXferWindow;
        ftp::FtpHost.CloseProgressWindow = ftp::CloseFileXferWindow;
        ftp::FtpHost.PollKeyboard = Pump;
        root = Env("VZ_FTP_ROOT");
    }
    void TearDown() override {
        ftp::ResetFtpHost();
        ftp::SetInternetLibraryLoader(nullptr);
    }
    bool HavePeers() const { return !root.empty(); }
    // The program's FTP wiring, as for a host's command on a Telnet
    // connection to 127.0.0.1.
    static void ComposeForHostCommands(void (*poll)()) {
        app::ConnectFtpToProgram();
        ftp::FtpHost.PollKeyboard = poll;
        ftp::FtpHost.ConnectedHostName = [] { return std::string("127.0.0.1"); };
        commands::ResetSettingsToDefaults();
        commands::Settings.CommMethod = connections::CommMethodTelnet;
    }

    std::string root;
};

TEST_F(FtpWinInet, TheLibraryHasEveryEntry) {
    EXPECT_TRUE(ftp::LoadWinInet());
    EXPECT_TRUE(ftp::InternetAvailable());
    // The utility tables are the program's resources.
    console::InstallWin32UtilityResources();
    EXPECT_EQ(console::LibraryMessages().Text(240), "Invalid folder");
    console::SetResourceLocator(nullptr);
}

TEST_F(FtpWinInet, FilesGoBothWaysPassiveAndActiveAndTheListingReadsBack) {
    if (!HavePeers()) VZ_SKIP_WITHOUT_PEER("no FTP peer (run through with_ftp_peers.sh)");
    for (const Server& server : Servers()) {
        SCOPED_TRACE(server.name);
        const uint16_t port = server.port;
        const std::string root = server.root;
        CreateDirectoryA(Wine(root + "/sub").c_str(), nullptr);
        for (bool passive : {true, false}) {
            const ftp::InetHandle c =
                ftp::InetFtpOpen("127.0.0.1", port, server.user, server.password, passive);
            ASSERT_NE(c, 0u) << passive << " " << ftp::InternetLibrary.InetLastError;
            const std::string data = Bytes(passive ? 70001 : 16384);
            const std::string name = passive ? "p.bin" : "a.bin";
            const std::string local = Wine(root + "/local-" + name);
            std::ofstream(local, std::ios::binary) << data;
            int32_t result = 99;
            EXPECT_TRUE(
                ftp::FtpPutWithProgress(c, name, local, result, ftp::kFtpTransferTypeBinary))
                << result;
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(ReadAll(Wine(root + "/" + name)) == data) << passive;
            const std::string back = Wine(root + "/back-" + name);
            EXPECT_TRUE(ftp::FtpGetWithProgress(c, name, back, result, ftp::kFtpTransferTypeBinary))
                << result;
            EXPECT_TRUE(ReadAll(back) == data) << passive;
            EXPECT_EQ(ftp::FileXferProgress.FileSize, data.size());  // the listing gave the size

            ftp::InetFindData found;
            const auto& f = ftp::InternetLibrary.Functions;
            ftp::InetHandle find = f.FtpFindFirstFile(c, "*", &found, 0, 0);
            ASSERT_NE(find, 0u);
            bool sawFolder = false, sawFile = false;
            do {
                if (found.Name == "sub")
                    sawFolder = (found.Attributes & ftp::kFileAttributeDirectory);
                if (found.Name == name) sawFile = found.Size == data.size();
            } while (f.InternetFindNextFile(find, &found));
            f.InternetCloseHandle(find);
            EXPECT_TRUE(sawFolder);
            EXPECT_TRUE(sawFile);
            char dir[260] = {};
            uint32_t length = sizeof dir;
            // The home is "/" where the server shows its root so, else the
            // user's folder; its text ends where the length says.
            ASSERT_TRUE(f.FtpGetCurrentDirectory(c, dir, &length));
            const std::string home(dir, length);
            EXPECT_EQ(home, server.name == "vsftpd" ? root : "/");
            EXPECT_TRUE(f.FtpSetCurrentDirectory(c, "sub"));
            length = sizeof dir;
            EXPECT_TRUE(f.FtpGetCurrentDirectory(c, dir, &length)) << f.LastError();
            EXPECT_EQ(std::string(dir, length), home + (home == "/" ? "" : "/") + "sub");
            EXPECT_TRUE(f.FtpSetCurrentDirectory(c, home.c_str()));
            EXPECT_TRUE(ftp::InetFtpClose(c));
        }
    }
}

// The window is pictured while a throttled download runs; a posted Cancel
// ends it with -1 and leaves the earlier file of its name as it was, with
// nothing beside it once the transfer has let go.
TEST_F(FtpWinInet, TheProgressWindowShowsTheTransferAndItsCancelStopsIt) {
    if (!HavePeers()) VZ_SKIP_WITHOUT_PEER("no FTP peer (run through with_ftp_peers.sh)");
    const uint16_t port = uint16_t(std::atoi(Env("VZ_FTP_SLOW_PORT").c_str()));
    const std::string data = Bytes(3000000);
    std::ofstream(Wine(root + "/slow.bin"), std::ios::binary) << data;
    static int refreshes = 0;
    refreshes = 0;
    ftp::FtpHost.RefreshProgressWindow = [] {
        ftp::RefreshFileXferWindow();
        if (++refreshes != 40) return;
        Pump();
        HWND w = ftp::FileXferWindow();
        char text[64] = {};
        GetDlgItemTextA(w, ftp::kXferPercent, text, sizeof text);
        EXPECT_STRNE(text, "");
        // The size the listing gave, not the 0 the window opened with.
        GetDlgItemTextA(w, ftp::kXferFileSize, text, sizeof text);
        EXPECT_STREQ(text, "3000000");
        window_test::TakeShot(w, true).Save("ftp_progress");
        PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
    };
    const ftp::InetHandle c = ftp::InetFtpOpen("127.0.0.1", port, "ftpu", "pa ss", true);
    ASSERT_NE(c, 0u);
    const std::string local = Wine(root + "/partial.bin");
    std::ofstream(local, std::ios::binary) << "earlier";
    int32_t result = 0;
    EXPECT_FALSE(
        ftp::FtpGetWithProgress(c, "slow.bin", local, result, ftp::kFtpTransferTypeBinary));
    EXPECT_EQ(result, ftp::kFtpCancelled);
    EXPECT_GE(refreshes, 40);
    EXPECT_EQ(ftp::FileXferWindow(), nullptr);
    EXPECT_EQ(ReadAll(local), "earlier");
    const std::string fresh = local + ".~0";
    for (int i = 0; i < 100 && GetFileAttributesA(fresh.c_str()) != INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(50);
    EXPECT_EQ(GetFileAttributesA(fresh.c_str()), INVALID_FILE_ATTRIBUTES);
    if (ftp::InetFtpIsOpen(c)) ftp::InetFtpClose(c);
}

// The FTP window runs where the program's main loop never goes idle: an Esc
// typed while one of its downloads runs stops that download alone, and the
// window's next listing and download run to their ends, on the program's own
// keyboard poll, the real progress window and the system's Internet library.
TEST_F(FtpWinInet, AnEscInTheFtpWindowStopsOnlyTheTransferItWasTypedIn) {
    if (!HavePeers()) VZ_SKIP_WITHOUT_PEER("no FTP peer (run through with_ftp_peers.sh)");
    commands::ResetSettingsToDefaults();
    app::ComposeProgram();
    // Keys as the terminal window queues them.
    console::InstallWindowKeySource();
    console::ResetKeyQueue();
    const uint16_t port = uint16_t(std::atoi(Env("VZ_FTP_SLOW_PORT").c_str()));
    std::ofstream(Wine(root + "/slow.bin"), std::ios::binary) << Bytes(3000000);
    std::ofstream(Wine(root + "/small.bin"), std::ios::binary) << "abc";
    const std::string local = Wine(root + "/esc-pc");
    CreateDirectoryA(local.c_str(), nullptr);
    ASSERT_TRUE(ftp::FtpDialogOpen("127.0.0.1", port, true, "ftpu", "pa ss", local));
    auto& p = ftp::FtpConnParams;
    console::PutKeyEntry(27);
    p.HostFile = "slow.bin";
    EXPECT_FALSE(ftp::FtpGetClicked());
    EXPECT_TRUE(console::KeyQueueEmpty());
    ftp::FtpListHostDir();
    EXPECT_NE(p.Connection, 0u) << "the listing after the stopped download was stopped too";
    p.HostFile = "small.bin";
    EXPECT_TRUE(ftp::FtpGetClicked()) << p.Status;
    EXPECT_EQ(ReadAll(local + "\\small.bin"), "abc");
    EXPECT_EQ(ftp::FileXferWindow(), nullptr);
    ftp::FtpDialogClose();
    console::ResetKeyQueue();
    commands::ResetSettingsToDefaults();
}

// The program's block transfer shows its progress in the same window, and
// its Cancel reaches the transfer.
TEST_F(FtpWinInet, TheBlockTransferShowsItsProgressInTheTransferWindow) {
    app::ConnectFtpToProgram();
    auto& progress = emulation::BlockProgress;
    progress.Open("C:\\UP.TXT", "", 1000);
    HWND w = ftp::FileXferWindow();
    ASSERT_NE(w, nullptr);
    char text[64] = {};
    GetDlgItemTextA(w, ftp::kXferFrom, text, sizeof text);
    EXPECT_STREQ(text, "C:\\UP.TXT");
    GetDlgItemTextA(w, ftp::kXferFileSize, text, sizeof text);
    EXPECT_STREQ(text, "1000");
    progress.Update(500);
    Pump();
    GetDlgItemTextA(w, ftp::kXferPercent, text, sizeof text);
    EXPECT_STREQ(text, "50");
    EXPECT_FALSE(progress.Cancelled());
    PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
    Pump();
    EXPECT_TRUE(progress.Cancelled());
    progress.Close();
    EXPECT_EQ(ftp::FileXferWindow(), nullptr);
    // A new transfer starts uncancelled. The host's names are UTF-8 and show as
    // themselves, those the ANSI code page cannot spell too.
    progress.Open("", "C:\\\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC.TXT", 0);
    EXPECT_FALSE(progress.Cancelled());
    wchar_t wide[64] = {};
    GetDlgItemTextW(ftp::FileXferWindow(), ftp::kXferTo, wide, 64);
    EXPECT_EQ(std::wstring(wide), L"C:\\\u00E9\u65E5\u672C.TXT");
    progress.Close();
    progress = emulation::NullBlockTransferProgress();
}

using Clock = std::chrono::steady_clock;

// Esc pressed in the real progress window once its time has come, and when
// the window was asked to close: the job has let go then. (Wine on a loaded
// Xvfb then takes about 2 s to destroy the dialog, after any job, one that
// ends well too; that is the display's, not the job's.)
struct EscInProgressWindow {
    static inline bool armed = false;
    static inline Clock::time_point at, pressed, closed;
    static void Install() {
        ftp::FtpHost.RefreshProgressWindow = Refresh;
        ftp::FtpHost.CloseProgressWindow = [] {
            closed = Clock::now();
            ftp::CloseFileXferWindow();
        };
    }
    static void Arm(int milliseconds) {
        armed = true;
        at = Clock::now() + std::chrono::milliseconds(milliseconds);
        pressed = closed = {};
    }
    static void Refresh() {
        ftp::RefreshFileXferWindow();
        if (!armed || Clock::now() < at) return;
        armed = false;
        pressed = Clock::now();
        HWND w = ftp::FileXferWindow();
        PostMessageA(w, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        PostMessageA(w, WM_KEYUP, VK_ESCAPE, 0xC0010001);
    }
    // Esc was pressed and the job let go within a second.
    static void ExpectAnswered() {
        EXPECT_NE(pressed, Clock::time_point{}) << "no window to press Esc in";
        EXPECT_LT(std::chrono::duration<double>(closed - pressed).count(), 1.0);
    }
};

std::string HostilePort(const std::string& mode) {
    return Env(("VZ_FTP_HOSTILE_" + mode + "_PORT").c_str());
}

// Servers that break RFC 959 (tests/peers/hostile_ftp_server.py, started by
// with_ftp_peers.sh) against the system's Internet library and the real
// progress window, its keys read by the program's own pump: a 5,000-byte
// reply and a download cut with 426 fail at once; no greeting, a greeting
// that never ends and a download that stops after its first byte fail
// within a second of Esc pressed in the window. The user's file of the
// download's name is as it was each time, with nothing beside it.
TEST_F(FtpWinInet, AHostileServerLeavesTheProgramAnsweringAndTheFileAsItWas) {
    if (Env("VZ_FTP_HOSTILE_SILENT_PORT").empty())
        VZ_SKIP_WITHOUT_PEER("no hostile FTP servers (run through with_ftp_peers.sh)");
    ComposeForHostCommands(console::PumpKeyInputMessages);
    EscInProgressWindow::Install();
    const struct {
        const char* mode;
        bool esc;
    } cases[] = {{"LONG227", false}, {"CUT426", false}, {"SILENT", true}, {"ENDLESS", true},
                 {"STALL", true}};
    const std::string local = Wine(root + "/keep.bin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        std::ofstream(local, std::ios::binary) << "precious";
        // A reply the program cannot use fails the job by itself: the Esc kept
        // for a job that waits on regardless is never needed, however loaded
        // the machine.
        EscInProgressWindow::Arm(c.esc ? 500 : 15000);
        const std::string address = "u:p@127.0.0.1:" + HostilePort(c.mode) + "/dir/keep.bin";
        EXPECT_EQ(ftp::HostUrlTransfer(ftp::kFtpGetReplyCode, address, local, true, true), "01");
        if (c.esc) {
            EscInProgressWindow::ExpectAnswered();
        } else {
            EXPECT_EQ(EscInProgressWindow::pressed, Clock::time_point{}) << "it waited for the Esc";
            EscInProgressWindow::armed = false;
        }
        EXPECT_EQ(ftp::FileXferWindow(), nullptr);
        EXPECT_EQ(ReadAll(local), "precious");
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((local + ".~*").c_str(), &found);
        EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "left beside it: " << found.cFileName;
        if (find != INVALID_HANDLE_VALUE) FindClose(find);
    }
    commands::ResetSettingsToDefaults();
}

// A server that takes an upload's data and then refuses the file (552):
// FTPPUT/S and the FTP window's ">>" both say the file was not sent.
TEST_F(FtpWinInet, AnUploadTheServerRefusesIsNoSuccess) {
    if (HostilePort("STOR552").empty())
        VZ_SKIP_WITHOUT_PEER("no hostile FTP servers (run through with_ftp_peers.sh)");
    ComposeForHostCommands(Pump);
    const std::string local = Wine(root + "/refused.bin");
    std::ofstream(local, std::ios::binary) << Bytes(5000);
    const std::string port = HostilePort("STOR552");
    EXPECT_EQ(ftp::HostUrlTransfer(ftp::kFtpPutReplyCode, "u:p@127.0.0.1:" + port + "/refused.bin",
                                   local, true, true),
              "01");
    ASSERT_TRUE(
        ftp::FtpDialogOpen("127.0.0.1", uint16_t(std::atoi(port.c_str())), true, "u", "p", root));
    ftp::FtpConnParams.PcFile = local;
    EXPECT_FALSE(ftp::FtpPutClicked());
    EXPECT_EQ(ftp::FtpConnParams.Status, "Send of file " + local + " failed!");
    ftp::FtpDialogClose();
    ftp::ResetFtpConnParams();
    commands::ResetSettingsToDefaults();
}

// Servers that would hold the FTP window: a directory change never
// answered, or answered without end, a listing that never ends and one of
// 100,000 files (the system's library here takes minutes over it) run
// beside the window and end within a second of Esc in the progress window,
// taking the connection with them.
TEST_F(FtpWinInet, TheFtpWindowsFolderCommandsAnswerEscWhateverTheServerDoes) {
    if (HostilePort("CWDSILENT").empty())
        VZ_SKIP_WITHOUT_PEER("no hostile FTP servers (run through with_ftp_peers.sh)");
    app::ConnectFtpToProgram();
    ftp::FtpHost.PollKeyboard = console::PumpKeyInputMessages;
    commands::ResetSettingsToDefaults();
    EscInProgressWindow::Install();
    enum class Esc { InListing, InChange };
    const struct {
        const char* mode;
        Esc esc;
    } cases[] = {{"CWDSILENT", Esc::InChange},
                 {"CWDENDLESS", Esc::InChange},
                 {"LISTENDLESS", Esc::InListing},
                 {"LIST100K", Esc::InListing}};
    auto& p = ftp::FtpConnParams;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // A listing that held the window would be stopped at last.
        EscInProgressWindow::Arm(c.esc == Esc::InListing ? 500 : 30000);
        const uint16_t port = uint16_t(std::atoi(HostilePort(c.mode).c_str()));
        ASSERT_TRUE(ftp::FtpDialogOpen("127.0.0.1", port, true, "u", "p", root));
        if (c.esc == Esc::InListing) {
            EscInProgressWindow::ExpectAnswered();
            EXPECT_EQ(p.Connection, 0u);
            EXPECT_EQ(p.HostList.size(), 2u);
        } else {
            EXPECT_EQ(EscInProgressWindow::pressed, Clock::time_point{});
            EXPECT_EQ(p.HostList.size(), 2u);
        }
        if (c.esc == Esc::InChange) {
            EscInProgressWindow::Arm(500);
            p.HostFile = "sub";
            ftp::FtpChangeDirectoryClicked();
            EscInProgressWindow::ExpectAnswered();
            EXPECT_EQ(p.Status, "SetCurrentDirectory failed");
            EXPECT_EQ(p.Connection, 0u);
        }
        EXPECT_FALSE(ftp::FtpTransferRunning());
        EXPECT_EQ(ftp::FileXferWindow(), nullptr);
        ftp::FtpDialogClose();
    }
    EscInProgressWindow::armed = false;
    ftp::ResetFtpConnParams();
}

// A host's FTPGET naming another host than the connection's gets no stored
// password through the system's Internet library: the second server logs
// every login it is given.
TEST_F(FtpWinInet, AnotherHostNeverGetsTheStoredPassword) {
    if (Env("VZ_FTP_OTHER_LOG").empty())
        VZ_SKIP_WITHOUT_PEER("no FTP peer (run through with_ftp_peers.sh)");
    ComposeForHostCommands(Pump);
    commands::Settings.UserName = "alice";
    const std::string secret = "stored secret";
    commands::Settings.Password = commands::ScramblePassword(secret);
    std::ofstream(Wine(root + "/other.bin"), std::ios::binary) << "other";
    const std::string other = "127.0.0.2:" + Env("VZ_FTP_OTHER_PORT");
    const std::string local = Wine(root + "/got-other.bin");
    for (const char* user : {"alice", ""})
        EXPECT_EQ(
            ftp::HostUrlTransfer(ftp::kFtpGetReplyCode,
                                 std::string(user) + "@" + other + "/other.bin", local, true, true),
            "01")
            << user;
    EXPECT_EQ(ftp::HostUrlTransfer(ftp::kFtpGetReplyCode,
                                   "alice:alices%20own@" + other + "/other.bin", local, true, true),
              "00");
    EXPECT_EQ(ReadAll(local), "other");
    const std::string logins = ReadAll(Env("VZ_FTP_OTHER_LOG"));
    EXPECT_EQ(logins.find(secret), std::string::npos) << logins;
    EXPECT_NE(logins.find("alice\talices own\n"), std::string::npos) << logins;
    commands::ResetSettingsToDefaults();
}

// FTPGET/S and FTPPUT/S with local names beyond ASCII, within the ANSI code page and beyond it, as
// a typed line gives them (UTF-8): the download arrives under its own name and stays there, the
// upload sends the file of that name. The remote names are as far beyond it: pyftpdlib announces
// UTF8, and each name reaches it as itself and comes back from it, never as a short alias.
TEST_F(FtpWinInet, FtpgetAndFtpputTakeLocalNamesBeyondAscii) {
    if (!HavePeers()) VZ_SKIP_WITHOUT_PEER("no FTP peer (run through with_ftp_peers.sh)");
    ComposeForHostCommands(Pump);
    const std::string address = "ftpu:pa%20ss@127.0.0.1:" + Env("VZ_FTP_PORT");
    const std::string data = Bytes(3000);
    std::ofstream(Wine(root + "/names.bin"), std::ios::binary) << data;
    int index = 0;
    for (const char* name : {"café", "Ωmega", "日本", "😀"}) {
        SCOPED_TRACE(name);
        const std::string local = Wine(root + "/got " + name + ".bin");
        commands::Interpreter.FunctionReply = "";
        commands::ExecuteFunction("FTPGET/S " + address + "/names.bin \"" + local + "\"");
        EXPECT_EQ(std::string(commands::Interpreter.FunctionReply.View()), "00");
        EXPECT_TRUE(test_files::ReadFile(console::FilePath(local)) == data);
        const std::string sent = "sent" + std::to_string(++index) + ".bin";
        commands::Interpreter.FunctionReply = "";
        commands::ExecuteFunction("FTPPUT/S " + address + "/" + sent + " \"" + local + "\"");
        EXPECT_EQ(std::string(commands::Interpreter.FunctionReply.View()), "00");
        EXPECT_TRUE(ReadAll(Wine(root + "/" + sent)) == data);
        const std::string remote = "remote-" + std::string(name) + ".bin";
        commands::Interpreter.FunctionReply = "";
        commands::ExecuteFunction("FTPPUT/S " + address + "/" + remote + " \"" + local + "\"");
        EXPECT_EQ(std::string(commands::Interpreter.FunctionReply.View()), "00");
        EXPECT_TRUE(test_files::ReadFile(console::FilePath(Wine(root + "/" + remote))) == data);
        DeleteFileW(console::WideFileName(local).c_str());
        commands::Interpreter.FunctionReply = "";
        commands::ExecuteFunction("FTPGET/S " + address + "/" + remote + " \"" + local + "\"");
        EXPECT_EQ(std::string(commands::Interpreter.FunctionReply.View()), "00");
        EXPECT_TRUE(test_files::ReadFile(console::FilePath(local)) == data);
        DeleteFileW(console::WideFileName(local).c_str());
        DeleteFileW(console::WideFileName(Wine(root + "/" + remote)).c_str());
        DeleteFileA(Wine(root + "/" + sent).c_str());
    }
    commands::ResetSettingsToDefaults();
}

TEST_F(FtpWinInet, TheSettingsFileLoadsFromAnHttpUrl) {
    if (!HavePeers()) VZ_SKIP_WITHOUT_PEER("no HTTP peer (run through with_ftp_peers.sh)");
    commands::ResetSettingsToDefaults();
    commands::SettingsRecord record = commands::Settings;
    record.UserName = "url-user";
    std::ofstream(Wine(root + "/web.def"), std::ios::binary)
        .write(reinterpret_cast<const char*>(&record), sizeof record);
    commands::ResetSettingsFileState();
    commands::SettingsFile.SettingsFileName =
        "http://127.0.0.1:" + Env("VZ_HTTP_PORT") + "/web.def";
    commands::LoadSettingsFile();
    EXPECT_TRUE(commands::SettingsFile.SettingsLoaded);
    EXPECT_EQ(commands::Settings.UserName.View(), "url-user");
    commands::ResetSettingsToDefaults();
    commands::ResetSettingsFileState();
}

using win32_test::LengthServer;

// The library gives a server's early close as an ordinary end of data; the
// stated length tells the two apart, so a cut body is a failed read.
TEST_F(FtpWinInet, AnHttpBodyCutShortOfItsStatedLengthIsAFailedRead) {
    LengthServer server;
    std::vector<uint8_t> out;
    EXPECT_TRUE(ftp::ReadWholeStream(server.Url("/whole"), out, 1 << 20));
    EXPECT_EQ(out.size(), LengthServer::kLength);
    EXPECT_FALSE(ftp::ReadWholeStream(server.Url("/cut"), out, 1 << 20));
    EXPECT_LT(out.size(), LengthServer::kLength);
    ftp::UnloadWinInet();
}

// Transfer jobs read through the library while the program's thread reads
// a URL: every body, read on several threads at once, is held against its
// own stated length.
TEST_F(FtpWinInet, UrlsReadOnSeveralThreadsAtOnceEachReadWhole) {
    LengthServer server;
    ASSERT_TRUE(ftp::LoadWinInet());
    const ftp::InternetFunctions& f = ftp::InternetLibrary.Functions;
    const ftp::InetHandle session = f.InternetOpen("test", 0, nullptr, nullptr, 0);
    ASSERT_NE(session, 0u);
    const std::string url = server.Url("/whole");
    std::atomic<int> whole{0};
    constexpr int kThreads = 4, kEach = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                const ftp::InetHandle h =
                    f.InternetOpenUrl(session, url.c_str(), nullptr, 0, 0x84000000u, 0);
                if (h == 0) continue;
                char buffer[4096];
                size_t total = 0;
                uint32_t got = 0;
                bool ok = true;
                while ((ok = f.InternetReadFile(h, buffer, sizeof buffer, &got)) && got > 0)
                    total += got;
                f.InternetCloseHandle(h);
                whole += ok && total == LengthServer::kLength;
            }
        });
    for (auto& t : threads) t.join();
    f.InternetCloseHandle(session);
    EXPECT_EQ(whole, kThreads * kEach);
    ftp::UnloadWinInet();
}

}  // namespace

namespace {

HWND FindFtpDialog(const char* caption) {
    return FindWindowA("#32770", caption);
}

std::string ItemText(HWND dialog, int id) {
    char text[1024] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

int ListIndex(HWND list, const char* text) {
    return int(SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text)));
}

void Click(HWND dialog, int id) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void Choose(HWND dialog, int index) {
    HWND list = GetDlgItem(dialog, VZ_FTP_HOST_LIST);
    SendMessageA(list, LB_SETCURSEL, WPARAM(index), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(VZ_FTP_HOST_LIST, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

void Settle(HWND dialog) {
    RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_INVALIDATE);
    Pump();
}

struct DialogRun {
    std::string port, local, chosen, outside, user, password, server;
    bool formSeen = false, mainSeen = false;
    std::vector<std::string> hostDirs;
    std::string statusAfterGet, statusAfterPut, statusAfterSub, statusDuringGet;
    bool listedAfterPut = false, upAndSubListed = false;
    std::string pcDirAfterNotice;
    bool noticeShown = false;
    std::string pcDirAfterFileGet, statusAfterFileGet;
    bool fileGetShown = false;
    int fileNodeChildren = -1;
    // The chosen folder's parent renamed by path and back again.
    std::string pcDirAfterRename, selectedAfterRename, pcDirAfterRenameBack, selectedAfterRenameBack;
    bool landedInRenamed = false;
    // Only the window's first look is wanted (its PC folder), then Done.
    bool onlyLook = false;
    std::string pcDirFirst;
    // Names typed beyond the ANSI code page, each with its best fit's decoy beside it.
    bool decoyFetched = false;
    std::wstring typedFolder;  // where the typed PC file and its decoy lie
    std::string statusAfterTypedPut;
} run;

// The node whose text is text, anywhere in the tree.
HTREEITEM TreeNode(HWND tree, const std::string& text, HTREEITEM from = TVI_ROOT) {
    for (auto n = reinterpret_cast<HTREEITEM>(
             SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(from)));
         n; n = reinterpret_cast<HTREEITEM>(
                SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(n)))) {
        char buffer[MAX_PATH] = {};
        TVITEMA item{};
        item.mask = TVIF_TEXT;
        item.hItem = n;
        item.pszText = buffer;
        item.cchTextMax = sizeof buffer;
        SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        if (text == buffer) return n;
        if (HTREEITEM inside = TreeNode(tree, text, n)) return inside;
    }
    return nullptr;
}

// The status line as the progress window first repaints during "<<".
HWND statusWindow = nullptr;
void RecordStatusDuringTransfer() {
    if (run.statusDuringGet.empty()) run.statusDuringGet = ItemText(statusWindow, VZ_FTP_STATUS);
    ftp::RefreshFileXferWindow();
}

// Acts on the new-connection form, then on the FTP window, as a user would.
void CALLBACK DriveFtpDialogs(HWND, UINT, UINT_PTR timer, DWORD) {
    // A modal dialog shows itself once its queue is first empty.
    if (HWND form = FindFtpDialog("FTP New Connection");
        form && IsWindowVisible(form) && !run.formSeen) {
        run.formSeen = true;
        SetDlgItemTextA(form, VZ_FTPNC_HOST, "127.0.0.1");
        SetDlgItemTextA(form, VZ_FTPNC_PORT, run.port.c_str());
        SetDlgItemTextA(form, VZ_FTPNC_USER, run.user.c_str());
        SetDlgItemTextA(form, VZ_FTPNC_PASSWORD, run.password.c_str());
        CheckDlgButton(form, VZ_FTPNC_PASSIVE, BST_CHECKED);
        Settle(form);
        window_test::TakeShot(form, true).Save("ftp_new_connection_" + run.server);
        PostMessageA(form, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return;
    }
    HWND main = FindFtpDialog("FTP Dialog");
    if (!main || !IsWindowVisible(main) || run.mainSeen) return;
    KillTimer(nullptr, timer);
    run.mainSeen = true;
    run.pcDirFirst = ItemText(main, VZ_FTP_PC_DIR);
    if (run.onlyLook) {
        PostMessageA(main, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return;
    }
    Settle(main);
    window_test::TakeShot(main, true).Save("ftp_window_" + run.server);
    HWND list = GetDlgItem(main, VZ_FTP_HOST_LIST);
    run.upAndSubListed = ListIndex(list, "UP <DIR>") == 1 && ListIndex(list, "sub <DIR>") >= 0;
    run.hostDirs.push_back(ItemText(main, VZ_FTP_HOST_DIR));
    Choose(main, ListIndex(list, "sub <DIR>"));
    run.hostDirs.push_back(ItemText(main, VZ_FTP_HOST_DIR));
    run.statusAfterSub = ItemText(main, VZ_FTP_STATUS);
    Choose(main, 1);  // UP
    run.hostDirs.push_back(ItemText(main, VZ_FTP_HOST_DIR));
    Choose(main, ListIndex(list, "sub <DIR>"));
    Choose(main, 0);  // HOME
    run.hostDirs.push_back(ItemText(main, VZ_FTP_HOST_DIR));

    // A file made next to the chosen folder's parent, as the Explorer tells
    // the shell: the chosen folder stays the PC folder.
    HWND tree = GetDlgItem(main, VZ_FTP_TREE);
    const std::string noticed = run.outside + "\\next-" + run.server + ".txt";
    std::ofstream(noticed) << "next";
    SHChangeNotify(SHCNE_CREATE, SHCNF_PATHA, noticed.c_str(), nullptr);
    for (int i = 0; i < 50 && !TreeNode(tree, "next-" + run.server + ".txt"); ++i) {
        Sleep(10);
        Pump();
    }
    run.noticeShown = TreeNode(tree, "next-" + run.server + ".txt") != nullptr;
    run.pcDirAfterNotice = ItemText(main, VZ_FTP_PC_DIR);

    // The chosen folder's parent renamed, as the shell reports a rename on
    // the disk, by path: the PC folder follows the chosen folder, which the
    // tree still shows selected, and "<<" lands in it; renamed back, the same.
    const auto selectedText = [tree] {
        char text[MAX_PATH] = {};
        TVITEMA item{};
        item.mask = TVIF_TEXT;
        item.hItem = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        return std::string(text);
    };
    const auto renameByPath = [main](const std::string& from, const std::string& to) {
        MoveFileA(from.c_str(), to.c_str());
        SHChangeNotify(SHCNE_RENAMEFOLDER, SHCNF_PATHA, from.c_str(), to.c_str());
        for (int i = 0; i < 100 && ItemText(main, VZ_FTP_PC_DIR) != to + "\\chosen"; ++i) {
            Sleep(10);
            Pump();
        }
    };
    const std::string moved = run.outside + "\\pc-moved";
    renameByPath(run.local, moved);
    run.pcDirAfterRename = ItemText(main, VZ_FTP_PC_DIR);
    run.selectedAfterRename = selectedText();
    Choose(main, ListIndex(list, "get2.bin"));
    Click(main, VZ_FTP_GET);
    run.landedInRenamed = ReadAll(moved + "\\chosen\\get2.bin").size() == 999;
    DeleteFileA((moved + "\\chosen\\get2.bin").c_str());
    renameByPath(moved, run.local);
    run.pcDirAfterRenameBack = ItemText(main, VZ_FTP_PC_DIR);
    run.selectedAfterRenameBack = selectedText();

    statusWindow = main;
    ftp::FtpHost.RefreshProgressWindow = RecordStatusDuringTransfer;
    Choose(main, ListIndex(list, "get.bin"));
    Click(main, VZ_FTP_GET);
    run.statusAfterGet = ItemText(main, VZ_FTP_STATUS);
    ftp::FtpHost.RefreshProgressWindow = ftp::RefreshFileXferWindow;

    // With the received file selected, "<<" reads the file's folder again:
    // the next file shows beside it and the file gets no expand mark.
    if (HTREEITEM file = TreeNode(tree, "get.bin")) {
        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(file));
        Choose(main, ListIndex(list, "get2.bin"));
        Click(main, VZ_FTP_GET);
        run.statusAfterFileGet = ItemText(main, VZ_FTP_STATUS);
        run.pcDirAfterFileGet = ItemText(main, VZ_FTP_PC_DIR);
        run.fileGetShown = TreeNode(tree, "get2.bin") != nullptr;
        TVITEMA item{};
        item.mask = TVIF_CHILDREN;
        item.hItem = TreeNode(tree, "get.bin");
        if (item.hItem) SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        run.fileNodeChildren = item.hItem ? item.cChildren : -1;
    }
    SetDlgItemTextA(main, VZ_FTP_PC_FILE, (run.local + "\\put.bin").c_str());
    Click(main, VZ_FTP_PUT);
    run.statusAfterPut = ItemText(main, VZ_FTP_STATUS);
    run.listedAfterPut = ListIndex(list, "put.bin") >= 0;
    // A host file the ANSI code page cannot spell is refused, never fetched as its best fit; a
    // PC file so named goes as itself (by its short form), never as the decoy beside it.
    SetDlgItemTextW(main, VZ_FTP_HOST_FILE, L"\x03A9mega.bin");
    Click(main, VZ_FTP_GET);
    run.decoyFetched = std::ifstream(run.chosen + "\\Omega.bin").good();
    SetDlgItemTextW(main, VZ_FTP_PC_FILE, (run.typedFolder + L"\\\x03A9put.bin").c_str());
    Click(main, VZ_FTP_PUT);
    run.statusAfterTypedPut = ItemText(main, VZ_FTP_STATUS);
    Settle(main);
    window_test::TakeShot(main, true).Save("ftp_window_after_" + run.server);
    PostMessageA(main, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// "FTP (different host)" from the menu: the form with the test's port, then the window:
// the server's home listed, UP and HOME, a file each way, the list after.
TEST_F(FtpWinInet, TheFtpWindowBrowsesAndMovesFilesEachWay) {
    if (!HavePeers()) VZ_SKIP_WITHOUT_PEER("no FTP peer (run through with_ftp_peers.sh)");
    // The system as the program has it, which spells a path by its short form.
    platform::InstallWin32Services();
    app::ConnectFtpToProgram();
    ftp::FtpHost.PollKeyboard = Pump;
    for (const Server& server : Servers()) {
        SCOPED_TRACE(server.name);
        const std::string root = server.root;
        CreateDirectoryA(Wine(root + "/sub").c_str(), nullptr);
        // The PC side: <area>\pc\chosen is the folder chosen for downloads.
        const std::string area = Wine(this->root + "/pc-" + server.name);
        const std::string local = area + "\\pc";
        CreateDirectoryA(area.c_str(), nullptr);
        CreateDirectoryA(local.c_str(), nullptr);
        const std::string chosen = local + "\\chosen";
        CreateDirectoryA(chosen.c_str(), nullptr);
        const std::string data = Bytes(30000);
        std::ofstream(Wine(root + "/get.bin"), std::ios::binary) << data;
        std::ofstream(Wine(root + "/get2.bin"), std::ios::binary) << data.substr(0, 999);
        std::ofstream(local + "\\put.bin", std::ios::binary) << data.substr(0, 777);
        std::ofstream(Wine(root + "/Omega.bin")) << "decoy";
        // On a drive that keeps short names, by which the ANSI code page spells the typed name.
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        const std::filesystem::path typed =
            std::filesystem::path(temp) / ("vz-ftp-typed-" + server.name);
        std::filesystem::create_directories(typed);
        std::ofstream(typed / L"\x03A9put.bin") << "mine";
        std::ofstream(typed / L"Oput.bin") << "decoy";
        run = DialogRun{};
        run.port = std::to_string(server.port);
        run.local = local;
        run.chosen = chosen;
        run.outside = area;
        run.user = server.user;
        run.password = server.password;
        run.server = server.name;
        run.typedFolder = typed.wstring();
        commands::ResetSettingsToDefaults();
        commands::Settings.DownloadDir = run.chosen;
        SetTimer(nullptr, 0, 100, DriveFtpDialogs);
        // "FTP (different host)" from the menu: its command runs in the main loop.
        ui::ResetMenuDispatch();
        ui::HandleMenuCommand(642);
        const std::string command = ui::MenuDispatch.PendingCommand;
        ui::MenuDispatch.PendingCommand.clear();
        EXPECT_EQ(command, "FTP NEW");
        EXPECT_EQ(commands::ExecuteFunction(command), 0u);
        EXPECT_TRUE(run.formSeen);
        ASSERT_TRUE(run.mainSeen);
        EXPECT_TRUE(run.upAndSubListed);
        const std::string home = server.name == "vsftpd" ? root : "/";
        const std::string sub = home + (home == "/" ? "" : "/") + "sub";
        EXPECT_EQ(run.hostDirs, (std::vector<std::string>{home, sub, home, home}))
            << run.statusAfterSub;
        EXPECT_TRUE(run.noticeShown);
        EXPECT_EQ(run.pcDirAfterNotice, chosen);
        EXPECT_EQ(run.pcDirAfterRename, area + "\\pc-moved\\chosen");
        EXPECT_EQ(run.selectedAfterRename, "chosen");
        EXPECT_TRUE(run.landedInRenamed);
        EXPECT_EQ(run.pcDirAfterRenameBack, chosen);
        EXPECT_EQ(run.selectedAfterRenameBack, "chosen");
        EXPECT_EQ(run.statusDuringGet, "Receiving file " + chosen + "\\get.bin from 127.0.0.1 ...");
        EXPECT_EQ(run.statusAfterGet, "File receive completed");
        EXPECT_TRUE(ReadAll(chosen + "\\get.bin") == data);
        EXPECT_FALSE(std::ifstream(area + "\\get.bin").good());
        EXPECT_EQ(run.statusAfterFileGet, "File receive completed");
        EXPECT_EQ(run.pcDirAfterFileGet, chosen);
        EXPECT_EQ(ReadAll(chosen + "\\get2.bin"), data.substr(0, 999));
        EXPECT_TRUE(run.fileGetShown);
        EXPECT_EQ(run.fileNodeChildren, 0);
        EXPECT_EQ(run.statusAfterPut, "File send complete");
        EXPECT_EQ(ReadAll(Wine(root + "/put.bin")), data.substr(0, 777));
        EXPECT_TRUE(run.listedAfterPut);
        EXPECT_FALSE(run.decoyFetched);
        EXPECT_FALSE(std::ifstream(Wine(root + "/Oput.bin")).good()) << "the decoy went up";
        // The typed name reaches pyftpdlib, which announces UTF8, as itself and never by the
        // short form the window read it in; vsftpd does not announce UTF8, and the ANSI code page
        // cannot spell it: nothing goes, and the status says why.
        std::vector<std::filesystem::path> mine;
        for (const auto& entry : std::filesystem::directory_iterator(Wine(root)))
            if (entry.is_regular_file() && test_files::ReadFile(entry.path()) == "mine")
                mine.push_back(entry.path().filename());
        if (server.name == "vsftpd") {
            EXPECT_TRUE(mine.empty()) << run.statusAfterTypedPut;
            EXPECT_NE(run.statusAfterTypedPut.find("CANNOT SPELL"), std::string::npos)
                << run.statusAfterTypedPut;
        } else {
            EXPECT_EQ(mine, std::vector<std::filesystem::path>{L"\x03A9put.bin"})
                << run.statusAfterTypedPut;
        }
        std::filesystem::remove_all(typed);
    }
    commands::ResetSettingsToDefaults();
}

// A download folder the tree cannot show: "Invalid folder" is said, and the
// PC folder stays the one the settings name (nothing moves it to the
// Desktop, where "<<" would write).
TEST_F(FtpWinInet, AStartFolderTheTreeCannotShowStaysThePcFolder) {
    if (!HavePeers()) VZ_SKIP_WITHOUT_PEER("no FTP peer (run through with_ftp_peers.sh)");
    app::ConnectFtpToProgram();
    ftp::FtpHost.PollKeyboard = Pump;
    static std::vector<std::string> said;
    said.clear();
    ftp::FtpHost.ShowMessageBox = [](std::string_view text) { said.emplace_back(text); };
    const Server server = Servers().front();
    const std::string missing = Wine(root + "/no-such-folder");
    run = DialogRun{};
    run.onlyLook = true;
    run.port = std::to_string(server.port);
    run.user = server.user;
    run.password = server.password;
    commands::ResetSettingsToDefaults();
    commands::Settings.DownloadDir = missing;
    SetTimer(nullptr, 0, 100, DriveFtpDialogs);
    EXPECT_EQ(commands::ExecuteFunction("FTP NEW"), 0u);
    ASSERT_TRUE(run.mainSeen);
    EXPECT_EQ(said, (std::vector<std::string>{"Invalid folder"}));
    EXPECT_EQ(run.pcDirFirst, missing);
    commands::ResetSettingsToDefaults();
}

}  // namespace
