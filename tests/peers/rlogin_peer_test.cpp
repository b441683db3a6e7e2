// Rlogin against a small host of the test's own on loopback: the connection
// string with a user name asked for, the host's urgent control bytes, the
// output dropped up to the urgent mark, and the window-size message.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "../common/peer_required.h"
#include "connections/connection_layer.h"
#include "peer_support.h"

namespace {

using peers::Bytes;

// Stands in for the user: each time the client asks for a user name, asked counts the call and
// answer is handed back as the name, with true meaning a name was given.
class AskingHost : public peers::PeerHost {
  public:
    std::string answer = "joe";
    int asked = 0;
    bool TelnetUserNamePrompt(std::string& name) override {
        ++asked;
        name = answer;
        return true;
    }
};

class RloginHost : public ::testing::Test {
  protected:
    void SetUp() override {
        // The listener binds to port 0, so the kernel picks a free loopback port; getsockname then
        // reads back the port the client is pointed at.
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        ::listen(listener_, 1);
        client_ = std::make_unique<peers::BasicPeerClient<AskingHost>>(
            "127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
        auto& s = client_->layer->settings;
        s.CommMethod = connections::kMethodRlogin;
        s.telnet.TerminalType = "VT220";
        s.telnet.SendWindowSize = true;
    }
    void TearDown() override {
        client_->layer->CommClose();
        // peer_ stays -1 unless Open reached accept, so a test that never opened closes only the
        // listener.
        if (peer_ >= 0) ::close(peer_);
        ::close(listener_);
    }
    void Open() {
        // CommOpen returns before accept is called: with a backlog of one, the kernel completes
        // the connection, and accept then takes the queued socket as peer_.
        ASSERT_EQ(client_->layer->CommOpen(1), 0);
        peer_ = ::accept(listener_, nullptr, nullptr);
        ASSERT_GE(peer_, 0);
    }
    // What the host received within the time.
    Bytes HostReads(size_t count, int milliseconds = 3000) {
        Bytes got;
        // waited grows by 20 on every pass whatever poll did, so the loop makes at most
        // milliseconds/20 passes, 150 with the default. It stops once count bytes are in, and can
        // hold more than count because each recv takes up to 256 bytes.
        for (int waited = 0; got.size() < count && waited < milliseconds; waited += 20) {
            pollfd p{peer_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            uint8_t buf[256];
            const ssize_t n = ::recv(peer_, buf, sizeof buf, 0);
            // Zero from recv means the client closed; the bytes gathered so far are returned.
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }
    void HostSends(std::string_view text, int flags = 0) {
        // flags passes MSG_OOB through, which sends the text as TCP urgent data with its last byte
        // at the urgent mark.
        ASSERT_EQ(::send(peer_, text.data(), text.size(), flags), ssize_t(text.size()));
    }
    static Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

    int listener_ = -1;
    int peer_ = -1;
    std::unique_ptr<peers::BasicPeerClient<AskingHost>> client_;
};

// An empty user name is asked for; the local part stays as it was stored.
TEST_F(RloginHost, EmptyUserNameIsAskedFor) {
    Open();
    // The 17 bytes are a leading NUL, an empty local name and its NUL, "joe" from the prompt and
    // its NUL, then the terminal type lowered to "vt220" with "/9600" and a closing NUL:
    // 1+1+3+1+10+1.
    EXPECT_EQ(HostReads(17), B(std::string_view("\0\0joe\0vt220/9600\0", 17)));
    EXPECT_EQ(client_->host.asked, 1);
    // The prompted name is stored back into the settings.
    EXPECT_EQ(client_->layer->settings.UserName, "joe");
}

TEST_F(RloginHost, UrgentBytesAndTheWindowMessage) {
    client_->layer->settings.UserName = "ann";
    Open();
    // A name already set fills both name fields and the prompt is never used: 1+3+1+3+1+10+1 = 20
    // bytes.
    EXPECT_EQ(HostReads(20), B(std::string_view("\0ann\0ann\0vt220/9600\0", 20)));
    EXPECT_EQ(client_->host.asked, 0);
    // Before the host asks, a resize sends nothing.
    client_->layer->TelnetSendWindowSize(100, 30);

    // Output the host flushes with its urgent byte never reaches the screen.
    HostSends("flushed-output ");
    // Only this byte goes out of band; the text sent before it is output the client drops on
    // reaching the mark.
    HostSends("\x80", MSG_OOB);
    HostSends("after-mark\r\n");
    // Waiting for text sent after the mark means the earlier text has already passed through the
    // client, so its absence from the screen counts.
    ASSERT_TRUE(client_->ReadUntil("after-mark"));
    EXPECT_EQ(client_->Text().find("flushed"), std::string::npos) << client_->Text();
    const Bytes size = HostReads(12);
    // The size message is two 0xFF bytes and two 's', then rows, columns and two pixel sizes, each
    // 16 bits with the high byte first: rows 24 and columns 80 here, not the 100 by 30 passed
    // before the host asked.
    EXPECT_EQ(size, Bytes({0xFF, 0xFF, 's', 's', 0, 24, 0, 80, 0, 0, 0, 0}));
    // The log lists the eight size bytes that follow the two 's'.
    EXPECT_TRUE(client_->host.Logged("[NAWS 0 24 0 80 0 0 0 0]")) << client_->host.Log();

    struct Case {
        char byte;
        bool unknown;
    };
    // Each case pairs an urgent byte with whether the client should log it as unknown.
    for (const Case c : {Case{2, false}, Case{16, false}, Case{32, false}, Case{7, true}}) {
        HostSends(std::string(1, c.byte), MSG_OOB);
        HostSends("tick\r\n");
        // ReadUntilTrue keeps the client reading until its log shows that byte received, one byte
        // long.
        ASSERT_TRUE(client_->ReadUntilTrue([&] {
            return client_->host.Logged(
                "[OOB data: recv = 1 data = " + std::to_string(int(c.byte)) + "]");
        }));
        EXPECT_EQ(client_->host.Logged("[Unknown OOB data: " + std::to_string(int(c.byte)) + "]"),
                  c.unknown);
    }
    // A 200 ms read that finds nothing shows that none of these four bytes made the client send
    // anything, unlike the earlier byte that drew the size message.
    EXPECT_TRUE(HostReads(1, 200).empty());  // no reply to the other bytes

    // Asked once, every later size change is sent.
    client_->layer->TelnetSendWindowSize(132, 43);
    // Arguments are columns then rows: 132 and 43 go out as rows 0,43 and columns 0,132.
    EXPECT_EQ(HostReads(12), Bytes({0xFF, 0xFF, 's', 's', 0, 43, 0, 132, 0, 0, 0, 0}));
}

}  // namespace

namespace {

// A real rlogind behind socat on loopback, logging in a user the test makes
// (and removes); root is needed for that user and the privileged port.
class RloginDaemon : public ::testing::Test {
  protected:
    static constexpr const char* kUser = "vzrlt";
    static constexpr const char* kPassword = "rl-pass-31";

    void SetUp() override {
        const std::string socat = peers::FindInPath("socat");
        // Root, socat and the daemon are all checked before any user is touched.
        if (::geteuid() != 0 || socat.empty() || !peers::Executable("/usr/sbin/in.rlogind"))
            VZ_SKIP_WITHOUT_PEER("root, socat and /usr/sbin/in.rlogind are needed");
        // A user left over from an earlier run is removed first; the result is ignored because
        // usually there is none.
        Run(std::string("userdel -r ") + kUser + " >/dev/null 2>&1");
        ASSERT_EQ(Run(std::string("useradd -m -s /bin/sh ") + kUser), 0);
        ASSERT_EQ(Run(std::string("echo ") + kUser + ":" + kPassword + " | chpasswd"), 0);
        // made_ is set only once the user exists with its password, and TearDown removes the user
        // only when it is set.
        made_ = true;
        dir_ = std::make_unique<peers::TempDir>();
        const uint16_t port = peers::FreePort();
        // socat listens on loopback and, with fork, starts one in.rlogind per connection on that
        // connection's socket; its output goes to socat.log in the temporary directory.
        server_ = std::make_unique<peers::PeerProcess>(
            std::vector<std::string>{
                socat, "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                "EXEC:/usr/sbin/in.rlogind,nofork"},
            dir_->path() + "/socat.log");
        // Up to 250 waits of 20 ms, five seconds in all, for socat to start listening; the
        // assertion after it reports a port that never opened.
        for (int i = 0; i < 250 && !peers::Listening(port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(peers::Listening(port));
        client_ = std::make_unique<peers::PeerClient>("127.0.0.1:" + std::to_string(port));
        auto& s = client_->layer->settings;
        s.CommMethod = connections::kMethodRlogin;
        s.UserName = kUser;
        s.telnet.TerminalType = "VT220";
        s.telnet.SendWindowSize = true;
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped early, so client_ is checked; the client is closed
        // before the server and the directory go.
        if (client_) client_->layer->CommClose();
        client_.reset();
        server_.reset();
        dir_.reset();
        if (made_) Run(std::string("userdel -f -r ") + kUser + " >/dev/null 2>&1");
    }
    static int Run(const std::string& command) { return std::system(command.c_str()); }
    void Type(std::string_view text) { ASSERT_TRUE(client_->layer->CommSendString(text)); }

    bool made_ = false;
    std::unique_ptr<peers::TempDir> dir_;
    std::unique_ptr<peers::PeerProcess> server_;
    std::unique_ptr<peers::PeerClient> client_;
};

TEST_F(RloginDaemon, LoginCommandAndWindowSize) {
    ASSERT_EQ(client_->layer->CommOpen(1), 0);
    // "assword:" matches the prompt whatever the case of its first letter.
    ASSERT_TRUE(client_->ReadUntil("assword:")) << client_->Text();
    Type(std::string(kPassword) + "\r");
    // The shell works out $((6*7)), so "rl-42" appears only in the command's output, never in the
    // echo of the typed line.
    Type("echo rl-$((6*7))\r");
    ASSERT_TRUE(client_->ReadUntil("rl-42")) << client_->Text();
    // The daemon's urgent request was answered with the console's 80 x 24.
    Type("stty size\r");
    // stty size prints rows before columns.
    ASSERT_TRUE(client_->ReadUntil("24 80")) << client_->Text();
    client_->layer->TelnetSendWindowSize(100, 30);
    Type("stty size\r");
    ASSERT_TRUE(client_->ReadUntil("30 100")) << client_->Text();
}

}  // namespace
