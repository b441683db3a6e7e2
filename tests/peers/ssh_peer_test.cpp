// The SSH client against OpenSSH's sshd on loopback: login, the session's
// output and input, window size and environment, a key re-exchange the
// server starts, wrong passwords, host keys new and changed, and the end of
// the session.
#include <gtest/gtest.h>

#include "connections/ssh/host_key_cache.h"
#include "connections/ssh/os_random.h"
#include "connections/ssh/random_pool.h"
#include "connections/ssh/ssh_engine.h"
#include "connections/ssh/ssh_glue.h"
#include "sshd_peer.h"

namespace peers {
namespace {

using connections::kCommOk;
using connections::kCommSshLoginFailed;

// The text the program shows for a failed login.
inline std::string FailureText(connections::ConnectionLayer& layer) {
    // Keeps only the low byte of each UTF-16 unit, so the find() checks on this text hold for
    // ASCII messages.
    std::string text;
    for (char16_t ch : layer.CommErrorText(kCommSshLoginFailed)) text += char(ch);
    return text;
}
using SshClient = BasicPeerClient<SshPeerHost>;

class SshPeer : public ::testing::Test {
  protected:
    // Each test starts with an sshd that has no extra configuration; tests that need other
    // settings call Start again, which replaces that server.
    void SetUp() override { Start(""); }
    void Start(const std::string& extra) {
        // Destroys the running server before the replacement is built, so the two never exist at
        // once.
        sshd_.reset();
        sshd_ = std::make_unique<SshdPeer>(extra);
        if (!sshd_->Ready()) VZ_SKIP_WITHOUT_PEER("sshd could not be started (needs root)");
        connections::ssh::InstallOsRandom(connections::ssh::PosixOsRandom);
        // Host keys go to keys_, which lives as long as the fixture, so a key accepted by one
        // connection is seen by later connections in the same test.
        connections::ssh::SetHostKeyStore(&keys_);
    }
    void TearDown() override {
        // Clears the store pointer before keys_ is destroyed with the fixture.
        connections::ssh::SetHostKeyStore(nullptr);
        sshd_.reset();
    }

    // Builds a client aimed at this sshd over loopback. With no passwords given, it answers with
    // the server's own password.
    std::unique_ptr<SshClient> Client(std::vector<std::string> passwords = {}) {
        auto c = std::make_unique<SshClient>("127.0.0.1:" + std::to_string(sshd_->Port()));
        c->layer->settings.CommMethod = connections::kMethodSsh;
        c->layer->settings.telnet.TerminalType = "VT220";
        c->host.passwords = passwords.empty() ? std::vector{sshd_->Password()} : passwords;
        return c;
    }
    std::unique_ptr<SshClient> LoggedIn() {
        auto c = Client();
        // EXPECT rather than ASSERT, so the client is returned even when the login fails, with
        // both logs attached to the failure.
        EXPECT_EQ(c->layer->CommOpen(1), kCommOk) << c->host.Log() << sshd_->ServerLog();
        return c;
    }
    // The ASSERT here leaves only this helper on failure; the calling test goes on.
    static void Type(SshClient& c, const std::string& text) {
        ASSERT_TRUE(c.layer->CommSendBlock(reinterpret_cast<const uint8_t*>(text.data()),
                                           int32_t(text.size())));
    }

    // Host-key store kept in a map by name. Read gives nullopt for an unknown name, and Write
    // replaces any earlier value.
    struct MemoryKeys : connections::ssh::HostKeyStore {
        std::map<std::string, std::string> values;
        std::optional<std::string> Read(std::string_view name) override {
            auto it = values.find(std::string(name));
            if (it == values.end()) return std::nullopt;
            return it->second;
        }
        void Write(std::string_view name, std::string_view text) override {
            values[std::string(name)] = std::string(text);
        }
    } keys_;
    std::unique_ptr<SshdPeer> sshd_;
};

TEST_F(SshPeer, PasswordLoginRunsTypedCommandsAndSizesTheTerminal) {
    auto c = Client();
    // The middle entry has no '=', and the expected output "E=1/two/" shows $NOEQUALS arrives
    // empty.
    c->layer->settings.telnet.EnvironmentText = "VZ_ONE=1;NOEQUALS;VZ_TWO=two";
    c->layer->settings.telnet.TermNameSeparator = ';';
    c->host.columns = 100;
    c->host.rows = 30;
    ASSERT_EQ(c->layer->CommOpen(1), kCommOk) << c->host.Log() << sshd_->ServerLog();
    EXPECT_TRUE(c->host.Logged("[Using SSH protocol version 2]"));
    EXPECT_TRUE(c->host.Logged("[Client-to-server MAC is hmac-sha1]")) << c->host.Log();
    // The test expects one host-key question, with false, for a key this store has never held.
    EXPECT_EQ(c->host.questions, std::vector<bool>{false});
    // The trailing \r acts as the Enter key.
    Type(*c, "echo T=$TERM; stty size; echo E=$VZ_ONE/$VZ_TWO/$NOEQUALS\r");
    EXPECT_TRUE(c->ReadUntil("E=1/two/")) << c->Text();
    EXPECT_NE(c->Text().find("T=vt220"), std::string::npos) << c->Text();
    // stty prints rows before columns, so the 100×30 host size reads "30 100".
    EXPECT_NE(c->Text().find("30 100"), std::string::npos) << c->Text();
    // The call passes columns then rows, so the size 90×40 reads back from stty as "40 90".
    c->layer->TelnetSendWindowSize(90, 40);
    Type(*c, "stty size\r");
    EXPECT_TRUE(c->ReadUntil("40 90")) << c->Text();
    // The key is remembered: the next connection asks nothing.
    auto again = LoggedIn();
    EXPECT_TRUE(again->host.questions.empty());
}

// A terminal-name list gives the pseudo-terminal its first name, not the whole list.
TEST_F(SshPeer, TheTerminalNameListsFirstNameNamesThePseudoTerminal) {
    // Both lists must give "xterm". The second list starts with an empty name, which the test
    // expects to be passed over. The '.' after $TERM fails the match if more of the list leaks
    // into the name.
    for (const char* list : {"xterm;vt100", ";xterm;"}) {
        auto c = Client();
        c->layer->settings.telnet.TermNameList = list;
        c->layer->settings.telnet.TermNameSeparator = ';';
        ASSERT_EQ(c->layer->CommOpen(1), kCommOk) << c->host.Log() << sshd_->ServerLog();
        Type(*c, "echo T=$TERM.\r");
        EXPECT_TRUE(c->ReadUntil("T=xterm.\r")) << list << ": " << c->Text();
    }
}

TEST_F(SshPeer, BulkOutputArrivesWholeAcrossServerKeyReexchanges) {
    // With a 32K rekey limit, sshd starts a new key exchange each time about 32 KB has passed. The
    // 8000 "lineN\r\n" lines total 48000 + 30890 = 78890 bytes, which crosses that limit at least
    // twice.
    Start("RekeyLimit 32K");
    auto c = LoggedIn();
    // $((6*7)) keeps "END-42" out of the echoed command line, so only the command's own output can
    // match.
    Type(*c, "i=0; while [ $i -lt 8000 ]; do echo line$i; i=$((i+1)); done; echo END-$((6*7))\r");
    ASSERT_TRUE(c->ReadUntil("END-42\r\n", 30000)) << c->Text().size();
    // Counts log entries that exactly equal the fingerprint line; the test needs at least two of
    // them.
    const auto rekeys = std::count(c->host.log.begin(), c->host.log.end(),
                                   std::string("[Host key fingerprint is:]"));
    EXPECT_GE(rekeys, 2) << c->host.Log();
    // Checks the first, a middle and the last line, so loss at either end or across a rekey shows.
    for (int i : {0, 1234, 7999}) {
        EXPECT_NE(c->Text().find("line" + std::to_string(i) + "\r\n"), std::string::npos) << i;
    }
    // Keys typed while a re-exchange runs are held and sent after it.
    Type(*c, "echo still-$((2+3))\r");
    EXPECT_TRUE(c->ReadUntil("still-5\r\n"));
}

TEST_F(SshPeer, WrongPasswordIsDeniedAndAskedAgain) {
    // The first password is refused and the second succeeds, which gives two login attempts.
    auto c = Client({"wrong", sshd_->Password()});
    ASSERT_EQ(c->layer->CommOpen(1), kCommOk) << c->host.Log();
    EXPECT_EQ(c->host.logins, 2);
    EXPECT_TRUE(c->host.Logged("[Authentication refused]"));
    EXPECT_TRUE(c->ReadUntil("Access denied\r\n"));
    // With only a wrong password to give, the login ends as failed.
    auto cancelled = Client({"wrong"});
    EXPECT_EQ(cancelled->layer->CommOpen(1), kCommSshLoginFailed);
}

TEST_F(SshPeer, HostKeyQuestions) {
    struct Case {
        int answer;
        bool connects;
        bool stored;
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    for (const Case& k : cases) {
        // Empties the store so that each case meets the key as new.
        keys_.values.clear();
        auto c = Client();
        c->host.hostKeyAnswer = k.answer;
        EXPECT_EQ(c->layer->CommOpen(1), k.connects ? kCommOk : kCommSshLoginFailed);
        EXPECT_EQ(c->host.questions, std::vector<bool>{false});
        EXPECT_EQ(keys_.values.size(), k.stored ? 1u : 0u) << k.answer;
        if (!k.connects) {
            EXPECT_TRUE(c->host.Logged("[SSH connection cancelled]"));
            EXPECT_EQ(c->host.logins, 0);  // no user name was sent
        }
    }
    // A changed key asks again, as a change.
    sshd_->NewHostKey();
    auto c = Client();
    c->host.hostKeyAnswer = 0;
    EXPECT_EQ(c->layer->CommOpen(1), kCommSshLoginFailed);
    EXPECT_EQ(c->host.questions, std::vector<bool>{true});
}

// A server with a login banner: the banner is on the screen, and the login
// goes through with the one password asked.
TEST_F(SshPeer, TheLoginBannerIsShownAndIsNoFailedLogin) {
    TempDir banner;
    std::ofstream(banner.path() + "/banner") << "Authorised use only\nsecond line\n";
    Start("Banner " + banner.path() + "/banner");
    auto c = LoggedIn();
    // The banner must not cost an extra password prompt.
    EXPECT_EQ(c->host.prompts, 1);
    EXPECT_FALSE(c->host.Logged("[Authentication refused]")) << c->host.Log();
    Type(*c, "echo ban-$((6*7))\r");
    ASSERT_TRUE(c->ReadUntil("ban-42")) << c->Text();
    // The banner's bare newlines reach the screen as \r\n.
    EXPECT_NE(c->Text().find("Authorised use only\r\nsecond line\r\n"), std::string::npos)
        << c->Text();
    EXPECT_EQ(c->Text().find("Access denied"), std::string::npos) << c->Text();
}

// Password authentication off: the login ends after the first answer, with
// a message that says why, instead of asking for the password again.
TEST_F(SshPeer, AServerThatTakesNoPasswordEndsTheLoginWithAReason) {
    // sshd takes the first value of an option: a Match block overrides.
    Start("Match all\nPasswordAuthentication no\nKbdInteractiveAuthentication no");
    // Three passwords are offered, but the test expects only one prompt before the login ends.
    auto c = Client({sshd_->Password(), sshd_->Password(), sshd_->Password()});
    EXPECT_EQ(c->layer->CommOpen(1), kCommSshLoginFailed);
    EXPECT_EQ(c->host.prompts, 1);
    // The reason goes into the error text and shows in no message box.
    EXPECT_TRUE(c->host.boxes.empty()) << c->host.Log();
    const std::string why = FailureText(*c->layer);
    EXPECT_NE(why.find(": The server does not accept a password for this user"), std::string::npos)
        << why;
    // The reason names publickey, taken from the methods the server still allows.
    EXPECT_NE(why.find("publickey"), std::string::npos) << why;
}

TEST_F(SshPeer, TheSessionEndingRunsTheDisconnectHandling) {
    auto c = LoggedIn();
    Type(*c, "exit\r");
    // Reads until the host records exit code 4.
    EXPECT_TRUE(c->ReadUntilTrue([&] { return c->host.exitCode == 4; })) << c->host.Log();
    EXPECT_TRUE(c->host.Logged("[All channels closed. Disconnecting]")) << c->host.Log();
    const uint8_t key = 'x';
    // Once the session has ended, a send reports failure.
    EXPECT_FALSE(c->layer->CommSendBlock(&key, 1));
}

}  // namespace
}  // namespace peers

namespace peers {
namespace {

// A server that sends without end and never completes the login: the login
// loop keeps the window answering while the bytes pour in, and drops the
// server with a reason, text without an identification at once and valid
// packets once the server's time is up. The clock runs fast once the login
// waits, so the minute passes in moments.
TEST(SshChatterPeer, AServerThatNeverCompletesTheLoginIsDropped) {
    if (!Executable("/usr/bin/python3")) VZ_SKIP_WITHOUT_PEER("python3 is not installed");
    // The clock stands still until the login first waits, then advances 250 ms on every read. That
    // makes 60 seconds pass after 240 reads.
    struct FastClockHost : SshPeerHost {
        uint32_t clock = 0;
        int waits = 0;
        bool fast = false;
        uint32_t Milliseconds() override { return fast ? clock += 250 : clock; }
        bool SshLoginWait() override {
            ++waits;
            fast = true;
            return true;
        }
    };
    struct Case {
        const char* mode;
        const char* reason;
    } cases[] = {
        {"text", "No SSH server here: no identification in the first 64 KB"},
        {"ignore", "The server did not complete the login within 60 seconds"},
    };
    connections::ssh::InstallOsRandom(connections::ssh::PosixOsRandom);
    for (const Case& k : cases) {
        TempDir dir;
        // The port is picked first and handed to the server script on its command line.
        const uint16_t port = FreePort();
        PeerProcess server({"/usr/bin/python3",
                            std::string(VZ_SOURCE_DIR) + "/tests/peers/ssh_chatter_server.py",
                            std::to_string(port), k.mode},
                           dir.path() + "/server.log");
        // Waits up to 250 × 20 ms, that is 5 seconds, for the server to listen.
        for (int i = 0; i < 250 && !Listening(port); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(Listening(port)) << k.mode;
        BasicPeerClient<FastClockHost> c("127.0.0.1:" + std::to_string(port));
        c.layer->settings.CommMethod = connections::kMethodSsh;
        EXPECT_EQ(c.layer->CommOpen(1), kCommSshLoginFailed) << k.mode;
        // More than one wait shows the login loop kept calling back while bytes arrived.
        EXPECT_GT(c.host.waits, 1) << k.mode;
        EXPECT_TRUE(c.host.boxes.empty()) << k.mode << c.host.Log();
        const std::string why = FailureText(*c.layer);
        EXPECT_NE(why.find(std::string(": ") + k.reason), std::string::npos) << why;
        // Neither server reaches a password prompt.
        EXPECT_EQ(c.host.prompts, 0) << k.mode;
    }
}

// Blowfish and "zlib" compression, which this sshd lacks, against a small
// server built on paramiko.
TEST(SshLegacyPeer, BlowfishAndZlib) {
    if (!Executable("/usr/bin/python3") ||
        Shell("/usr/bin/python3 -c 'import paramiko' >/dev/null 2>&1") != 0) {
        VZ_SKIP_WITHOUT_PEER("python3-paramiko is not installed");
    }
    connections::ssh::InstallOsRandom(connections::ssh::PosixOsRandom);
    TempDir dir;
    const uint16_t port = FreePort();
    // env hands the server script the cipher and compression lists it may agree to.
    PeerProcess server({"/usr/bin/env", "SSH_CIPHERS=blowfish-cbc,3des-cbc", "SSH_COMP=zlib,none",
                        "/usr/bin/python3", "-W", "ignore",
                        std::string(VZ_SOURCE_DIR) + "/tests/peers/legacy_ssh_server.py",
                        std::to_string(port), dir.path() + "/hk", "tuser", "secret1"},
                       dir.path() + "/server.log");
    // Waits up to 500 × 20 ms, that is 10 seconds, for the paramiko server to listen.
    for (int i = 0; i < 500 && !Listening(port); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(Listening(port));
    BasicPeerClient<SshPeerHost> c("127.0.0.1:" + std::to_string(port));
    c.layer->settings.CommMethod = connections::kMethodSsh;
    // The checks below expect these two settings to lead to blowfish-cbc and zlib being agreed.
    c.layer->settings.ssh.SshCipher = 1;
    c.layer->settings.ssh.SshCompression = 1;
    c.host.user = "tuser";
    c.host.passwords = {"secret1"};
    ASSERT_EQ(c.layer->CommOpen(1), kCommOk) << c.host.Log();
    EXPECT_TRUE(c.host.Logged("[Client-to-server compression is zlib]")) << c.host.Log();
    EXPECT_EQ(c.layer->Ssh().Engine()->CipherName(), "blowfish-cbc");
    // 2000 lines, enough output to pass through the cipher and compression many times. $((3*3))
    // keeps "Z-9" out of the echo.
    const std::string command =
        "i=0; while [ $i -lt 2000 ]; do echo zz$i; i=$((i+1)); done; echo Z-$((3*3))\r";
    ASSERT_TRUE(c.layer->CommSendBlock(reinterpret_cast<const uint8_t*>(command.data()),
                                       int32_t(command.size())));
    ASSERT_TRUE(c.ReadUntil("Z-9\r\n", 30000)) << c.Text().size();
    EXPECT_NE(c.Text().find("zz1999\r\n"), std::string::npos);
    // The server's own log confirms the agreed cipher, MAC and compression from its side.
    std::ifstream log(dir.path() + "/server.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("AGREED blowfish-cbc hmac-sha1 zlib"), std::string::npos)
        << text.str();
}

}  // namespace
}  // namespace peers
