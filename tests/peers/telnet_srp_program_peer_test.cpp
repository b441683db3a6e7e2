// Telnet SRP and ENCRYPT through the composed program against the tests' own
// server (tests/peers/telnet_srp_server.py) playing a host in the middle that
// does not know the password: groups and values that give the password or the
// key away, a session asked back to clear text, a server with only 40-bit
// types, and the password dialog and the reply wait as the user meets them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../common/peer_required.h"
#include "../emulation/terminal_test_fixture.h"
#include "app/composition.h"
#include "commands/gset_code.h"
#include "commands/settings_record.h"
#include "connections/comm_debug_log.h"
#include "connections/comm_interface.h"
#include "connections/posix_transport.h"
#include "connections/ssh/os_random.h"
#include "connections/ssh/random_pool.h"
#include "emulation/input/keyboard.h"
#include "emulation/receive_loop.h"
#include "peer_support.h"
#include "ui/message_box.h"
#include "ui/text_prompts.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kUser[] = "srpuser";
constexpr char kPassword[] = "pass word";
constexpr char kUnsafeGroup[] =
    "SRP authentication failed: the host offered an SRP group that is not safe to use";
constexpr char kUnusableValue[] =
    "SRP authentication failed: the host sent an SRP value that cannot be used";

std::vector<std::string> boxes;

int RecordBox(std::string_view text) {
    boxes.emplace_back(text);
    return ui::MessageBoxOk;
}

// The password dialog as the user answers it.
class PasswordDialog : public platform::PromptDialogs {
  public:
    int result = ui::kPromptOk;
    int shown = 0;
    std::string password = kPassword;  // as typed: the ANSI code page's bytes
    int StringIn(bool) override {
        ++shown;
        if (result == ui::kPromptOk) ui::StringInAccept(password);
        return result;
    }
    int LoginPassword() override { return ui::kPromptCancel; }
    bool OwnMenuHoldsItem(uint16_t) override { return true; }
};

bool HavePython() {
    return peers::Executable("/usr/bin/python3") &&
           std::system("/usr/bin/python3 -c 'import Cryptodome' >/dev/null 2>&1") == 0;
}

class ProgramSrp : public emulation_test::TerminalTest {
  protected:
    void SetUp() override {
        if (!HavePython()) VZ_SKIP_WITHOUT_PEER("python3-pycryptodome is not installed");
        connections::ssh::InstallOsRandom(connections::ssh::PosixOsRandom);
        boxes.clear();
        previousBox_ = ui::SetMessageBoxFunction(RecordBox);
        platform::SetPromptDialogs(&dialog_);
        Start("VT220");
    }
    void BeforeType() override { app::ComposeProgram(); }
    void TearDown() override {
        connections::CommClose();
        server_.reset();
        ui::SetMessageBoxFunction(previousBox_);
        platform::SetPromptDialogs(nullptr);
        TerminalTest::TearDown();
    }

    // The server knows the user by serverUser and serverPassword (UTF-8 text, in the
    // encoding its options give); the program's user name setting is user (ANSI bytes).
    void Connect(const std::vector<std::string>& options, uint8_t authMode, uint8_t encryptMode,
                 const std::string& user = kUser, const std::string& serverUser = kUser,
                 const std::string& serverPassword = kPassword) {
        const uint16_t port = peers::FreePort();
        std::vector<std::string> argv = {
            "/usr/bin/python3", std::string(VZ_SOURCE_DIR) + "/tests/peers/telnet_srp_server.py",
            std::to_string(port), serverUser, serverPassword};
        argv.insert(argv.end(), options.begin(), options.end());
        // A banner left on the screen by the case before must not pass for this session's.
        Feed("\x1b[2J\x1b[H");
        server_ = std::make_unique<peers::PeerProcess>(argv, dir_.path() + "/server.log");
        for (int i = 0; i < 500 && !peers::Listening(port); ++i) ::usleep(20000);
        ASSERT_TRUE(peers::Listening(port)) << ServerLog();
        connections::AttachProgramConnection(&tcp_);
        connections::ResetCommLayer();
        commands::Settings.CommMethod = connections::CommMethodTelnet;
        commands::Settings.TelnetNegotiation = 1;
        commands::Settings.SrpAuthMode = authMode;
        commands::Settings.SrpEncryptMode = encryptMode;
        commands::Settings.UserName = user;
        commands::Settings.HostName = "127.0.0.1:" + std::to_string(port);
        ASSERT_EQ(connections::CommOpen(true), 0u) << ServerLog();
    }

    // Runs the session as the main loop does until done holds or the time
    // is up.
    bool RunUntil(const std::function<bool()>& done, double seconds = 15) {
        const auto end = Clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        while (Clock::now() < end) {
            if (done()) return true;
            emulation::ReceiveFromHost();
            ::usleep(2000);
        }
        return done();
    }
    std::string ServerLog() const {
        std::ifstream in(dir_.path() + "/server.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool ServerSaid(const std::string& line) const {
        const std::string log = "\n" + ServerLog();
        return log.find("\n" + line) != std::string::npos;
    }
    bool WaitServer(const std::string& line) {
        return RunUntil([&] { return ServerSaid(line); });
    }
    static bool Boxed(const std::string& text) {
        for (const auto& b : boxes)
            if (b == text) return true;
        return false;
    }
    static bool OnScreen(const std::string& text) {
        for (int row = 1; row <= 24; ++row)
            if (TrimmedRow(row).find(text) != std::string::npos) return true;
        return false;
    }
    static bool Type(const std::string& text) { return connections::CommSendString(text); }

    peers::TempDir dir_;
    connections::PosixTransport tcp_;
    std::unique_ptr<peers::PeerProcess> server_;
    PasswordDialog dialog_;
    ui::MessageBoxFunction previousBox_ = nullptr;
};

// With login and encryption required, a host in the middle gets neither the
// password nor the key: the group or the value is refused with a reason,
// nothing more of the exchange leaves, and no typed line reaches it.
TEST_F(ProgramSrp, AHostInTheMiddleGetsNeitherPasswordNorKey) {
    struct Case {
        const char* option;
        const char* box;
        bool expSent;
    } cases[] = {
        {"attack=gn", kUnsafeGroup, false},  // g = n, B = 1, forged proof
        {"group=smooth", kUnsafeGroup, false},
        {"B=0", kUnusableValue, true},
        {"B=1", kUnusableValue, true},
        {"B=n", kUnusableValue, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        boxes.clear();
        Connect({c.option}, 2, 2);
        ASSERT_TRUE(RunUntil([] { return !boxes.empty(); })) << ServerLog();
        EXPECT_EQ(boxes[0], c.box);
        // Time for anything further to leave.
        RunUntil([] { return false; }, 1);
        EXPECT_EQ(ServerSaid("IS 5 0 8 "), c.expSent) << ServerLog();
        EXPECT_FALSE(ServerSaid("IS 5 0 4 ")) << ServerLog();
        EXPECT_FALSE(Type("typed secret\r"));
        RunUntil([] { return false; }, 0.5);
        EXPECT_FALSE(ServerSaid("ACCEPT")) << ServerLog();
        EXPECT_FALSE(ServerSaid("LINE")) << ServerLog();
        connections::CommClose();
        server_.reset();
    }
}

// Required encryption holds for the whole session: a host (or a forger in the
// middle) that asks the program to stop encrypting, or stops encrypting its
// own output, ends the connection with the reason, and nothing typed leaves
// or shows in clear. A repeated IV acceptance leaves the running stream as
// it is.
TEST_F(ProgramSrp, RequiredEncryptionHoldsForTheWholeSession) {
    commands::Settings.CommDebug = 1;
    for (const char* then : {"request-end", "end", "ivok"}) {
        SCOPED_TRACE(then);
        boxes.clear();
        connections::ResetCommDebugLog();
        Connect({std::string("then=") + then}, 2, 2);
        ASSERT_TRUE(WaitServer("INPUT-ENCRYPTED 10")) << ServerLog();
        // The program's own side of the exchange is in the debug log as sent.
        const auto logged = [](const std::string& line) {
            return connections::CommDebugState.CommDebugText.find("[S:IAC SB ENCRYPT " + line) !=
                   std::string::npos;
        };
        EXPECT_TRUE(RunUntil(
            [&] {
                return logged("SUPPORT ") && logged("IS 10 1 ") && logged("REPLY 10 2 IAC SE]") &&
                       logged("ENC-KEYID 0 IAC SE]") && logged("START ");
            },
            3))
            << connections::CommDebugState.CommDebugText;
        ASSERT_TRUE(RunUntil([] { return OnScreen("secret banner"); })) << ServerLog();
        ASSERT_TRUE(Type("first line\r"));
        ASSERT_TRUE(WaitServer("LINE first line")) << ServerLog();
        if (std::string(then) == "ivok") {
            ASSERT_TRUE(WaitServer("SENT-IVOK")) << ServerLog();
            RunUntil([] { return false; }, 0.5);
            ASSERT_TRUE(Type("second line\r"));
            EXPECT_TRUE(WaitServer("LINE second line")) << ServerLog();
            EXPECT_TRUE(connections::CommIsOpen());
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_TRUE(RunUntil([] { return !connections::CommIsOpen(); })) << ServerLog();
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes.back(), "Encryption failed");
            EXPECT_FALSE(Type("second line\r"));
            RunUntil([] { return false; }, 0.5);
            EXPECT_FALSE(ServerSaid("CLIENT-END")) << ServerLog();
            EXPECT_FALSE(ServerSaid("LINE second line")) << ServerLog();
            EXPECT_FALSE(OnScreen("injected in clear"));
        }
        connections::CommClose();
        server_.reset();
    }
    commands::Settings.CommDebug = 0;
    connections::ResetCommDebugLog();
}

// A login the host has proved is over: its ACCEPT, CHALLENGE or PARAMS sent
// again fails nothing, asks for no password and sends no second proof, and
// with the login required the next typed line still goes out.
TEST_F(ProgramSrp, RepliesAfterAFinishedLoginChangeNothing) {
    const std::pair<const char*, const char*> cases[] = {
        {"reaccept", "SENT-REACCEPT"},
        {"rechallenge", "SENT-RECHALLENGE"},
        {"reparams", "SENT-REPARAMS"},
    };
    for (const auto& [then, sent] : cases) {
        SCOPED_TRACE(then);
        boxes.clear();
        dialog_.shown = 0;
        Connect({std::string("then=") + then}, 2, 2);
        ASSERT_TRUE(WaitServer("INPUT-ENCRYPTED 10")) << ServerLog();
        ASSERT_TRUE(RunUntil([] { return OnScreen("secret banner"); })) << ServerLog();
        ASSERT_TRUE(Type("first line\r")) << (boxes.empty() ? "" : boxes[0]) << " last "
                                           << int(connections::CommSrpLastReply()) << ServerLog();
        ASSERT_TRUE(WaitServer(sent)) << ServerLog();
        RunUntil([] { return false; }, 0.5);
        EXPECT_TRUE(Type("second line\r"));
        EXPECT_TRUE(WaitServer("LINE second line")) << ServerLog();
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        EXPECT_EQ(dialog_.shown, 1);
        EXPECT_EQ(connections::CommSrpLastReply(), 2);
        const std::string log = ServerLog();
        for (const char* step : {"\nIS 5 0 8 ", "\nIS 5 0 4 "}) {
            size_t count = 0;
            for (size_t at = log.find(step); at != std::string::npos; at = log.find(step, at + 1))
                ++count;
            EXPECT_EQ(count, 1u) << step << log;
        }
        connections::CommClose();
        server_.reset();
    }
}

// With encryption required only the 128-bit types are offered and taken: a
// server with nothing else gets no encrypted session, and nothing is sent.
TEST_F(ProgramSrp, RequiredEncryptionTakesNoFortyBitType) {
    Connect({"types=8,9"}, 2, 2);
    ASSERT_TRUE(WaitServer("ACCEPT")) << ServerLog();
    EXPECT_TRUE(ServerSaid("ENC 1 0a0b\n")) << ServerLog();
    RunUntil([] { return false; }, 1);
    EXPECT_FALSE(ServerSaid("INPUT-ENCRYPTED")) << ServerLog();
    EXPECT_FALSE(ServerSaid("OUTPUT-ENCRYPTED")) << ServerLog();
    EXPECT_FALSE(Type("typed secret\r"));
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Encryption failed");
}

// Cancel in the password dialog ends the login: no proof made from an empty
// password goes out.
TEST_F(ProgramSrp, CancelInThePasswordDialogEndsTheLogin) {
    dialog_.result = ui::kPromptCancel;
    Connect({}, 1, 1);
    ASSERT_TRUE(WaitServer("IS 5 0 8 ")) << ServerLog();
    RunUntil([] { return false; }, 1.5);
    EXPECT_EQ(dialog_.shown, 1);
    EXPECT_FALSE(ServerSaid("IS 5 0 4 ")) << ServerLog();
    EXPECT_FALSE(ServerSaid("REJECT")) << ServerLog();
    EXPECT_TRUE(boxes.empty());
}

// A password the host's set cannot spell is not sent as another one, and the box that says so
// never shows it: a code page 437 host has no euro sign.
TEST_F(ProgramSrp, APasswordTheHostsSetCannotSpellIsToldMasked) {
    commands::Settings.CharsetKind = commands::kGSetCodePage;
    commands::Settings.CodePage.Set(437);
    dialog_.password = "s\x80" "cret";  // "s€cret" in code page 1252
    Connect({}, 1, 1);
    RunUntil([] { return !boxes.empty(); }, 10);
    bool told = false;
    for (const std::string& box : boxes) {
        EXPECT_EQ(box.find("cret"), std::string::npos) << box;
        told = told || box.find("CANNOT SPELL: ******") != std::string::npos;
    }
    EXPECT_TRUE(told) << testing::PrintToString(boxes);
}

// A user name and password beyond ASCII reach the host in its character set, as typed text
// does: a UTF-8 host and a host of code page 1252 both log the user in.
TEST_F(ProgramSrp, ANameAndPasswordBeyondAsciiGoInTheHostsCharacterSet) {
    const std::pair<uint16_t, const char*> hosts[] = {{65001, "utf-8"}, {1252, "latin-1"}};
    for (const auto& [codePage, encoding] : hosts) {
        SCOPED_TRACE(encoding);
        boxes.clear();
        commands::Settings.CharsetKind = commands::kGSetCodePage;
        commands::Settings.CodePage.Set(codePage);
        dialog_.password = "p\xE4ssw\xF6rd";  // "pässwörd" in code page 1252
        Connect({std::string("encoding=") + encoding}, 1, 1, "jos\xE9", "jos\u00e9",
                "p\u00e4ssw\u00f6rd");
        EXPECT_TRUE(WaitServer("ACCEPT")) << ServerLog();
        EXPECT_FALSE(ServerSaid("REJECT")) << ServerLog();
        EXPECT_TRUE(boxes.empty());
        connections::CommClose();
        server_.reset();
    }
}

// A reply that stops half-way keeps the window answering, and Alt-A gives
// it up at once instead of after the five-second limit.
std::string stallLog;
bool altAGiven = false;
Clock::time_point altAAt;
TEST_F(ProgramSrp, AltAEndsTheWaitForAStalledReply) {
    stallLog = dir_.path() + "/server.log";
    altAGiven = false;
    const emulation::KeyboardHooks saved = emulation::Keyboard.Hooks;
    auto& hooks = emulation::Keyboard.Hooks;
    hooks.PumpWindowMessages = [] {};
    // The user presses Alt-A once the server has stopped half-way.
    hooks.KeyPressed = [] {
        std::ifstream in(stallLog);
        std::stringstream s;
        s << in.rdbuf();
        return !altAGiven && s.str().find("STALLED") != std::string::npos;
    };
    hooks.ReadKeyCode = [] {
        altAGiven = true;
        altAAt = Clock::now();
        return emulation::kKeyAltA;
    };
    Connect({"stall=8"}, 1, 1);
    const bool pressed = RunUntil([] { return altAGiven; }, 12);
    const auto ended = Clock::now();
    emulation::Keyboard.Hooks = saved;
    ASSERT_TRUE(pressed) << ServerLog();
    EXPECT_LT(ended - altAAt, std::chrono::seconds(1));
    EXPECT_TRUE(emulation::Keyboard.AbortRequested);
    EXPECT_EQ(dialog_.shown, 0);
    // The main loop would take the abort; the tests after this one must not
    // find it still set.
    emulation::Keyboard.AbortRequested = false;
}

}  // namespace

// Login required against a host that has no SRP (telnetd, which never takes
// up the offer): the first send is refused, the user is told once and the
// connection ends, instead of a box and a refusal for every later send.
TEST_F(ProgramSrp, RequiredLoginAgainstAHostWithoutItClosesOnceAndSaysWhy) {
    const std::string socat = peers::FindInPath("socat");
    if (socat.empty() || !peers::Executable("/usr/sbin/telnetd"))
        VZ_SKIP_WITHOUT_PEER("socat or /usr/sbin/telnetd is not installed");
    const uint16_t port = peers::FreePort();
    server_ = std::make_unique<peers::PeerProcess>(
        std::vector<std::string>{
            socat, "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
            "EXEC:/usr/sbin/telnetd -h -E /bin/sh,nofork"},
        dir_.path() + "/server.log");
    for (int i = 0; i < 250 && !peers::Listening(port); ++i) ::usleep(20000);
    ASSERT_TRUE(peers::Listening(port));
    connections::AttachProgramConnection(&tcp_);
    connections::ResetCommLayer();
    commands::Settings.CommMethod = connections::CommMethodTelnet;
    commands::Settings.TelnetNegotiation = 1;
    commands::Settings.SrpAuthMode = 2;
    commands::Settings.SrpEncryptMode = 0;
    commands::Settings.UserName = kUser;
    commands::Settings.HostName = "127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(connections::CommOpen(true), 0u);
    // The shell's prompt: the host has answered the offer by then.
    ASSERT_TRUE(RunUntil([] { return OnScreen("#") || OnScreen("$"); }, 10));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(Type("echo typed in clear\r"));
        RunUntil([] { return false; }, 0.3);
    }
    EXPECT_EQ(boxes, std::vector<std::string>{"SRP authentication failed"});
    EXPECT_FALSE(connections::CommIsOpen());
    EXPECT_FALSE(OnScreen("typed in clear"));
}
