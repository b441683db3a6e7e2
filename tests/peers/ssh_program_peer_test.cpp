// The program as app::ComposeProgram() puts it together, on an SSH
// connection to OpenSSH's sshd: the system random generator, the login
// dialog and the host-key question behind the ui seams, and a typed
// command's output on the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "../emulation/terminal_test_fixture.h"
#include "app/composition.h"
#include "commands/interpreter.h"
#include "connections/ssh/host_key_cache.h"
#include "emulation/input/macros.h"
#include "sshd_peer.h"
#include "ui/message_box.h"
#include "ui/text_prompts.h"

namespace {

std::string loginPassword;
int logins = 0;
std::vector<std::string> questions;

struct LoginDialog : platform::PromptDialogs {
    int StringIn(bool) override { return ui::kPromptCancel; }
    int LoginPassword() override {
        ++logins;
        ui::LoginPasswordAccept(peers::SshUser(), loginPassword);
        return ui::kPromptOk;
    }
    bool OwnMenuHoldsItem(uint16_t) override { return true; }
} loginDialog;

int AnswerYes(std::string_view text, std::string_view caption, bool) {
    questions.emplace_back(std::string(caption) + ": " + std::string(text));
    return ui::MessageBoxYes;
}

class ProgramSsh : public emulation_test::TerminalTest {
  protected:
    void BeforeType() override { app::ComposeProgram(); }
    // The composed program's connection, through sockets, set for a password
    // login to sshd with its host key accepted.
    void ConnectionTo(connections::PosixTransport& sockets, peers::SshdPeer& sshd) {
        connections::AttachProgramConnection(&sockets);
        connections::ResetCommLayer();
        loginPassword = sshd.Password();
        logins = 0;
        questions.clear();
        platform::SetPromptDialogs(&loginDialog);
        ui::SetQuestionBoxFunction(AnswerYes);
        commands::Settings.CommMethod = connections::CommMethodSsh;
        commands::Settings.HostName = "127.0.0.1:" + std::to_string(sshd.Port());
    }
    void TearDown() override {
        connections::CommClose();
        platform::SetPromptDialogs(nullptr);
        ui::SetQuestionBoxFunction(nullptr);
        TerminalTest::TearDown();
    }
};

TEST_F(ProgramSsh, LoginAndATypedCommandsOutputOnTheScreen) {
    peers::SshdPeer sshd;
    if (!sshd.Ready()) VZ_SKIP_WITHOUT_PEER("sshd could not be started (needs root)");
    Start("VT220");
    connections::PosixTransport sockets;
    ConnectionTo(sockets, sshd);
    ASSERT_EQ(connections::CommOpen(true), 0u);
    EXPECT_EQ(logins, 1);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("SSH Security Warning: Please verify SSH host key for 127.0.0.1 "
                                "port " +
                                std::to_string(sshd.Port()) + " is 1024 "),
              std::string::npos)
        << questions[0];
    ASSERT_TRUE(connections::CommSendString("echo screen-$((40+2))\r"));
    bool shown = false;
    for (int i = 0; i < 500 && !shown; ++i) {
        if (connections::CommInputReady(0)) emulation::ReceiveFromHost();
        for (int row = 1; row <= 24 && !shown; ++row)
            shown = TrimmedRow(row).ends_with(" screen-42") || TrimmedRow(row) == "screen-42";
        sockets.Wait(10);
    }
    std::string screen;
    for (int row = 1; row <= 24; ++row) screen += TrimmedRow(row) + "\n";
    EXPECT_TRUE(shown) << screen;
    connections::CommClose();  // while the sockets it uses still exist
    connections::ssh::SetHostKeyStore(nullptr);
}

// A password beyond ASCII, as the login dialog gives it (UTF-8), logs in to a server that holds it
// in UTF-8, as SSH-2 carries it.
TEST_F(ProgramSsh, APasswordBeyondAsciiGoesInUtf8) {
    peers::SshdPeer sshd;
    if (!sshd.Ready()) VZ_SKIP_WITHOUT_PEER("sshd could not be started (needs root)");
    // p, a with diaeresis, ss, the euro sign, 1.
    ASSERT_EQ(peers::Shell("printf '%s:p\\303\\244ss\\342\\202\\2541\\n' " + peers::SshUser() +
                           " | chpasswd"),
              0);
    Start("VT220");
    connections::PosixTransport sockets;
    ConnectionTo(sockets, sshd);
    loginPassword = "p\xC3\xA4ss\xE2\x82\xAC" "1";
    EXPECT_EQ(connections::CommOpen(true), 0u) << sshd.ServerLog();
    EXPECT_EQ(logins, 1);
    connections::CommClose();
    connections::ssh::SetHostKeyStore(nullptr);
}

std::vector<std::string> sshBoxes;

int RecordSshBox(std::string_view text, std::string_view caption) {
    sshBoxes.emplace_back(std::string(caption) + ": " + std::string(text));
    return ui::MessageBoxOk;
}

// A login banner reaches the screen and the login goes through with one
// password; a server that takes no password ends the login with its reason
// in the failure's message after one dialog.
TEST_F(ProgramSsh, BannerAndAServerThatTakesNoPassword) {
    peers::TempDir banner;
    std::ofstream(banner.path() + "/banner") << "Authorised use only\n";
    struct Case {
        std::string config;
        bool connects;
    } cases[] = {
        {"Banner " + banner.path() + "/banner", true},
        {"Match all\nPasswordAuthentication no\nKbdInteractiveAuthentication no", false},
    };
    Start("VT220");
    for (const Case& k : cases) {
        peers::SshdPeer sshd(k.config);
        if (!sshd.Ready()) VZ_SKIP_WITHOUT_PEER("sshd could not be started (needs root)");
        connections::PosixTransport sockets;
        ConnectionTo(sockets, sshd);
        sshBoxes.clear();
        const auto previous = ui::SetCaptionedBoxFunction(RecordSshBox);
        const uint8_t result = connections::CommOpen(true);
        EXPECT_EQ(logins, 1) << k.config;
        if (k.connects) {
            ASSERT_EQ(result, 0u) << k.config;
            EXPECT_TRUE(sshBoxes.empty());
            bool shown = false;
            for (int i = 0; i < 200 && !shown; ++i) {
                if (connections::CommInputReady(0)) emulation::ReceiveFromHost();
                for (int row = 1; row <= 24 && !shown; ++row)
                    shown = TrimmedRow(row) == "Authorised use only";
                sockets.Wait(10);
            }
            EXPECT_TRUE(shown);
            connections::CommClose();
        } else {
            EXPECT_NE(result, 0u);
            EXPECT_TRUE(sshBoxes.empty());
            const std::string why = connections::CommErrorText(uint8_t(result));
            EXPECT_EQ(why.rfind("SSH login failed: The server does not accept a password", 0), 0u)
                << why;
        }
        ui::SetCaptionedBoxFunction(previous);
        connections::ssh::SetHostKeyStore(nullptr);
    }
}

// A banner holding 8-bit controls shows them as nothing: CSI (0x9B) moves no
// cursor and PU1 (0x91) defines no key on VT220; the rest of it is text on
// one row.
TEST_F(ProgramSsh, TheBannersEightBitControlsDoNotActOnTheTerminal) {
    peers::TempDir banner;
    std::ofstream(banner.path() + "/banner", std::ios::binary)
        << "Authorised \x9b" "5;30Huse \x91" "0'kd' only\x9b" "2J\n";
    peers::SshdPeer sshd("Banner " + banner.path() + "/banner");
    if (!sshd.Ready()) VZ_SKIP_WITHOUT_PEER("sshd could not be started (needs root)");
    Start("VT220");
    connections::PosixTransport sockets;
    ConnectionTo(sockets, sshd);
    ASSERT_EQ(connections::CommOpen(true), 0u);
    const std::string expected = "Authorised 5;30Huse 0'kd' only2J";
    int bannerRow = 0;
    for (int i = 0; i < 200 && bannerRow == 0; ++i) {
        if (connections::CommInputReady(0)) emulation::ReceiveFromHost();
        for (int row = 1; row <= 24 && bannerRow == 0; ++row)
            if (TrimmedRow(row) == expected) bannerRow = row;
        sockets.Wait(10);
    }
    std::string screen;
    for (int row = 1; row <= 24; ++row) screen += TrimmedRow(row) + "\n";
    EXPECT_EQ(bannerRow, 1) << screen;
    EXPECT_FALSE(emulation::MacroExists(315));  // F1, the key "0" names
    connections::CommClose();
    connections::ssh::SetHostKeyStore(nullptr);
}

// The user name the settings keep in the ANSI code page, with what the user adds to it in the
// login dialog, and the typed password reach the server in UTF-8, as SSH takes them: a server
// whose user is "Jürgen😀" with the password "pä😀" lets the program in.
struct TypedLogin : platform::PromptDialogs {
    int StringIn(bool) override { return ui::kPromptCancel; }
    int LoginPassword() override {
        ++logins;
        ui::LoginPasswordAccept(ui::textPrompts.PromptText + "\xF0\x9F\x98\x80",
                                "p\xC3\xA4\xF0\x9F\x98\x80");
        return ui::kPromptOk;
    }
    bool OwnMenuHoldsItem(uint16_t) override { return true; }
} typedLogin;

TEST_F(ProgramSsh, TheUserNameAndPasswordGoInUtf8) {
    if (!peers::Executable("/usr/bin/python3") ||
        peers::Shell("/usr/bin/python3 -c 'import paramiko' >/dev/null 2>&1") != 0)
        VZ_SKIP_WITHOUT_PEER("python3-paramiko is not installed");
    Start("VT220");
    peers::TempDir dir;
    const uint16_t port = peers::FreePort();
    peers::PeerProcess server({"/usr/bin/python3", "-W", "ignore",
                               std::string(VZ_SOURCE_DIR) + "/tests/peers/legacy_ssh_server.py",
                               std::to_string(port), dir.path() + "/hk",
                               "J\xC3\xBCrgen\xF0\x9F\x98\x80", "p\xC3\xA4\xF0\x9F\x98\x80"},
                              dir.path() + "/server.log");
    for (int i = 0; i < 500 && !peers::Listening(port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(peers::Listening(port));
    connections::PosixTransport sockets;
    connections::AttachProgramConnection(&sockets);
    connections::ResetCommLayer();
    logins = 0;
    platform::SetPromptDialogs(&typedLogin);
    ui::SetQuestionBoxFunction(AnswerYes);
    commands::Settings.CommMethod = connections::CommMethodSsh;
    commands::Settings.HostName = "127.0.0.1:" + std::to_string(port);
    commands::Settings.UserName = "J\xFCrgen";  // in code page 1252
    const uint8_t result = connections::CommOpen(true);
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(result, 0u) << connections::CommErrorText(result);
    connections::CommClose();
    connections::ssh::SetHostKeyStore(nullptr);
}

// A server whose key exchange is refused (here a packet that claims a
// megabyte) is dropped before the user hears of it, and the user hears once,
// with the reason.
std::string chatterLog;
std::vector<std::string> failureBoxes;
bool closedBeforeEachBox = true;

bool ServerSawClose() {
    for (int i = 0; i < 100; ++i) {
        std::ifstream in(chatterLog);
        std::stringstream s;
        s << in.rdbuf();
        if (s.str().find("CLOSED") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int RecordFailureBox(std::string_view text) {
    failureBoxes.emplace_back(text);
    closedBeforeEachBox = closedBeforeEachBox && ServerSawClose();
    return ui::MessageBoxOk;
}

int RecordCaptionedFailureBox(std::string_view text, std::string_view caption) {
    return RecordFailureBox(std::string(caption) + ": " + std::string(text));
}

TEST_F(ProgramSsh, ARefusedKeyExchangeClosesFirstThenSaysWhyOnce) {
    if (!peers::Executable("/usr/bin/python3")) VZ_SKIP_WITHOUT_PEER("python3 is not installed");
    Start("VT220");
    peers::TempDir dir;
    chatterLog = dir.path() + "/server.log";
    const uint16_t port = peers::FreePort();
    peers::PeerProcess server({"/usr/bin/python3",
                               std::string(VZ_SOURCE_DIR) + "/tests/peers/ssh_chatter_server.py",
                               std::to_string(port), "lying"},
                              chatterLog);
    for (int i = 0; i < 250 && !peers::Listening(port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(peers::Listening(port));
    connections::PosixTransport sockets;
    connections::AttachProgramConnection(&sockets);
    connections::ResetCommLayer();
    failureBoxes.clear();
    closedBeforeEachBox = true;
    const auto previous = ui::SetMessageBoxFunction(RecordFailureBox);
    const auto previousCaptioned = ui::SetCaptionedBoxFunction(RecordCaptionedFailureBox);
    commands::Settings.CommMethod = connections::CommMethodSsh;
    commands::Settings.HostName = "127.0.0.1:" + std::to_string(port);
    commands::ExecuteFunction("CONNECT");
    ui::SetMessageBoxFunction(previous);
    ui::SetCaptionedBoxFunction(previousCaptioned);
    ASSERT_EQ(failureBoxes.size(), 1u) << (failureBoxes.empty() ? "" : failureBoxes[0]);
    EXPECT_EQ(failureBoxes[0].rfind("SSH login failed: Bad packet length", 0), 0u)
        << failureBoxes[0];
    EXPECT_TRUE(closedBeforeEachBox);
    EXPECT_FALSE(connections::CommIsOpen());
}

}  // namespace
