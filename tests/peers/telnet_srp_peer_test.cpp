// Telnet with SRP login and CAST encryption against the test server
// (tests/peers/telnet_srp_server.py), and the SRP values and feedback streams
// against independent computations in Python.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "commands/settings_record.h"
#include "connections/ssh/os_random.h"
#include "connections/ssh/random_pool.h"
#include "connections/telnet_security/cast_feedback.h"
#include "connections/telnet_security/program_security.h"
#include "connections/telnet_security/srp_client.h"
#include "../common/peer_required.h"
#include "peer_support.h"

namespace peers {
namespace {

// Passed to the server as the user it knows and set as the program's user name in SetUp. The two
// must match for the login to be accepted.
constexpr char kUser[] = "srpuser";
// The server always gets this password. SrpHost answers the prompt with its own copy, so a case
// that passes another password to Connect gets a failed login.
constexpr char kPassword[] = "pass word";

// Plays the program's side towards the layer. It answers the password prompt from password, keeps
// every message box's text in order, and counts StopAutoLogin calls. The tests read boxes[0] or
// boxes.back() and expect autoLoginStops to be 1 after an SRP login and 0 without one.
struct SrpHost : PeerHost {
    std::string password = kPassword;
    std::vector<std::string> boxes;
    int autoLoginStops = 0;
    // Always reports that a password was entered, even when it is the wrong one.
    bool TelnetPasswordPrompt(std::string& p) override {
        p = password;
        return true;
    }
    void LangMessageBoxShort(std::string_view text) override { boxes.emplace_back(text); }
    void StopAutoLogin() override { ++autoLoginStops; }
};

using SrpClient = BasicPeerClient<SrpHost>;

int Shell(const std::string& command) {
    return std::system(command.c_str());
}

// Runs a script with its stdout and stderr sent to one file and returns that text. On a nonzero
// exit it returns "FAILED", which holds no name-value pair, so a caller's count check fails and
// prints it.
std::string Python(const std::string& script) {
    TempDir dir;
    const std::string file = dir.path() + "/check.py";
    std::ofstream(file) << script;
    const std::string out = dir.path() + "/out.txt";
    if (Shell("/usr/bin/python3 " + file + " >" + out + " 2>&1") != 0) return "FAILED";
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Two lowercase hex digits per byte, high nibble first. For example, bytes 0x0A 0xF3 give "0af3",
// the same form as Python's bytes.hex(), so results compare as plain strings.
std::string HexOf(const uint8_t* bytes, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) out += {d[bytes[i] >> 4], d[bytes[i] & 15]};
    return out;
}

// Needs both the interpreter and the Cryptodome module. The SRP test server and the CAST checks
// import it.
bool HavePython() {
    return Executable("/usr/bin/python3") &&
           Shell("/usr/bin/python3 -c 'import Cryptodome' >/dev/null 2>&1") == 0;
}

class TelnetSrpPeer : public ::testing::Test {
  protected:
    // Random bytes come from the OS before any SRP exponent is made. The user name is a global
    // setting, so TearDown empties it again for later tests.
    void SetUp() override {
        if (!HavePython()) VZ_SKIP_WITHOUT_PEER("python3-pycryptodome is not installed");
        connections::ssh::InstallOsRandom(connections::ssh::PosixOsRandom);
        commands::Settings.UserName = kUser;
    }
    void TearDown() override {
        // client_ is null when the last case already reset it.
        if (client_) client_->layer->CommClose();
        commands::Settings.UserName = "";
    }

    // Starts a new server on a new port for each call. Options follow the port, user and password.
    // The client is attached to its socket, host and security_, and security_ is bound to that
    // layer, all before CommOpen. A case must reset client_ before calling Connect again.
    SrpClient& Connect(const std::vector<std::string>& options, uint8_t authMode = 1,
                       uint8_t encryptMode = 1, const std::string& password = kPassword) {
        port_ = FreePort();
        std::vector<std::string> argv = {"/usr/bin/python3",
                                         std::string(VZ_SOURCE_DIR) +
                                             "/tests/peers/telnet_srp_server.py",
                                         std::to_string(port_), kUser, kPassword};
        argv.insert(argv.end(), options.begin(), options.end());
        server_ = std::make_unique<PeerProcess>(argv, dir_.path() + "/server.log");
        // Waits up to 500 × 20 ms = 10 s. There is no assertion here; a server that never listens
        // shows up as the CommOpen failure below.
        for (int i = 0; i < 500 && !Listening(port_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        client_ = std::make_unique<SrpClient>("127.0.0.1:" + std::to_string(port_));
        client_->layer->Attach(&client_->socket, &client_->host, &security_);
        security_.Bind(client_->layer.get(), &client_->host);
        auto& s = client_->layer->settings;
        s.CommMethod = connections::kMethodTelnet;
        s.telnet.TelnetNegotiation = true;
        s.telnet.SrpAuthMode = authMode;
        s.telnet.SrpEncryptMode = encryptMode;
        client_->host.password = password;
        EXPECT_EQ(client_->layer->CommOpen(1), connections::kCommOk) << ServerLog();
        return *client_;
    }
    std::string ServerLog() const {
        std::ifstream in(dir_.path() + "/server.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Needs the newline right after the text, so "INPUT-ENCRYPTED 1" does not match a logged
    // "INPUT-ENCRYPTED 10".
    bool ServerSaid(const std::string& line) const {
        return ServerLog().find(line + "\n") != std::string::npos;
    }
    // Returns the layer's answer. The refusal cases expect false and no new bytes on the socket.
    bool Type(const std::string& text) {
        return client_->layer->CommSendBlock(reinterpret_cast<const uint8_t*>(text.data()),
                                             int32_t(text.size()));
    }
    // Searches the raw socket bytes for the plain text. Its absence shows that the direction was
    // encrypted.
    static bool OnWire(const Bytes& wire, const std::string& text) {
        return SrpClient::Contains(wire, Bytes(text.begin(), text.end()));
    }

    TempDir dir_;
    uint16_t port_ = 0;
    std::unique_ptr<PeerProcess> server_;
    std::unique_ptr<SrpClient> client_;
    // One instance is bound to each new client's layer in Connect.
    connections::SrpTelnetSecurity security_;
};

// Each type, picked by the order of the server's SUPPORT list, encrypts both
// directions after the login; a reply sent a byte at a time is read whole.
TEST_F(TelnetSrpPeer, EachTypeEncryptsBothWays) {
    // types sets the order of the server's SUPPORT list and type is the one expected in use. In
    // every row the server's first listed type is the one taken, e.g. "9,8" gives 9.
    struct Case {
        std::string types;
        std::string split;
        int type;
    } cases[] = {{"10,11,8,9", "0", 10},
                 {"11,10", "0", 11},
                 {"8,9", "0", 8},
                 {"9,8", "1", 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.types);
        SrpClient& cl = Connect({"types=" + c.types, "split=" + c.split});
        ASSERT_TRUE(cl.ReadUntil("secret banner")) << cl.host.Log() << ServerLog();
        EXPECT_EQ(cl.host.autoLoginStops, 1);
        // 2 after a proved login. The wrong-password case expects 1.
        EXPECT_EQ(security_.SrpLastReply(), 2);
        // Typing only after the server's input is encrypted, so the line cannot go out before
        // encryption starts.
        ASSERT_TRUE(cl.ReadUntilTrue([&] { return ServerSaid("INPUT-ENCRYPTED " + std::to_string(c.type)); }))
            << ServerLog();
        ASSERT_TRUE(Type("echo over the wire\r"));
        ASSERT_TRUE(cl.ReadUntil("got: echo over the wire")) << cl.host.Log() << ServerLog();
        EXPECT_TRUE(ServerSaid("OUTPUT-ENCRYPTED " + std::to_string(c.type))) << ServerLog();
        EXPECT_FALSE(OnWire(cl.socket.received, "secret banner"));
        EXPECT_FALSE(OnWire(cl.socket.sent, "echo over"));
        // Closes and drops this client before the next case makes a new one.
        cl.layer->CommClose();
        client_.reset();
    }
}

TEST_F(TelnetSrpPeer, RefusalsAndFallbacks) {
    {
        SCOPED_TRACE("wrong password");
        SrpClient& cl = Connect({}, 1, 1, "not it");
        ASSERT_TRUE(cl.ReadUntilTrue([&] { return !cl.host.boxes.empty(); })) << ServerLog();
        EXPECT_EQ(cl.host.boxes[0], "SRP authentication failed\nThe host says: bad password");
        EXPECT_EQ(security_.SrpLastReply(), 1);
        EXPECT_TRUE(cl.host.Logged("[SRP authentication rejected: bad password]")) << cl.host.Log();
        client_.reset();
    }
    {
        SCOPED_TRACE("server offers only another type");
        // The server offers only another authentication type and no encryption. No SRP login
        // happens, so auto-login is never stopped and text goes in clear.
        SrpClient& cl = Connect({"auth=6,0", "encrypt=0"});
        ASSERT_TRUE(cl.ReadUntilTrue([&] { return ServerSaid("NULL-IS"); })) << ServerLog();
        EXPECT_EQ(cl.host.autoLoginStops, 0);
        ASSERT_TRUE(Type("plain\r"));
        ASSERT_TRUE(cl.ReadUntil("got: plain"));
        client_.reset();
    }
    {
        SCOPED_TRACE("encryption refused, clear text allowed");
        SrpClient& cl = Connect({"encrypt=0"});
        ASSERT_TRUE(cl.ReadUntilTrue([&] { return ServerSaid("ACCEPT"); })) << ServerLog();
        ASSERT_TRUE(Type("in clear\r"));
        ASSERT_TRUE(cl.ReadUntil("got: in clear"));
        EXPECT_TRUE(OnWire(cl.socket.sent, "in clear"));
        client_.reset();
    }
    {
        SCOPED_TRACE("encryption refused but required");
        // Encryption mode 2 with a server that refuses encryption: the send is refused whole,
        // which is why the sent size stays as it was.
        SrpClient& cl = Connect({"encrypt=0"}, 1, 2);
        ASSERT_TRUE(cl.ReadUntilTrue([&] { return ServerSaid("ACCEPT"); })) << ServerLog();
        const size_t before = cl.socket.sent.size();
        EXPECT_FALSE(Type("never\r"));
        EXPECT_EQ(cl.socket.sent.size(), before);
        ASSERT_FALSE(cl.host.boxes.empty());
        EXPECT_EQ(cl.host.boxes.back(), "Encryption failed");
        client_.reset();
    }
    {
        SCOPED_TRACE("login required, server never accepts");
        // Login mode 2 with a server that never answers the proof: sending is refused and the box
        // names the failed authentication.
        SrpClient& cl = Connect({"accept=0"}, 2, 1);
        ASSERT_TRUE(cl.ReadUntilTrue([&] { return ServerSaid("SILENT"); })) << ServerLog();
        const size_t before = cl.socket.sent.size();
        EXPECT_FALSE(Type("never\r"));
        EXPECT_EQ(cl.socket.sent.size(), before);
        EXPECT_EQ(cl.host.boxes.back(), "SRP authentication failed");
        client_.reset();
    }
    {
        SCOPED_TRACE("a 7-byte IV leaves the server's output in clear");
        // With the server's 7-byte IV, only the client's output is encrypted. The client's line
        // cannot be found in the sent bytes, while the server's echo is in clear.
        SrpClient& cl = Connect({"iv=7"});
        ASSERT_TRUE(cl.ReadUntilTrue([&] { return ServerSaid("IV-BAD"); })) << ServerLog();
        ASSERT_TRUE(cl.ReadUntilTrue([&] { return ServerSaid("INPUT-ENCRYPTED 10"); }))
            << ServerLog();
        ASSERT_TRUE(Type("half\r"));
        ASSERT_TRUE(cl.ReadUntil("got: half"));
        EXPECT_TRUE(OnWire(cl.socket.received, "got: half"));
        EXPECT_FALSE(OnWire(cl.socket.sent, "half"));
        client_.reset();
    }
}

// x, v, A, the key, M1 and M2 for fixed a, b, salt and password, against the
// same values computed in Python from the published formulas.
TEST(TelnetSrpValues, MatchAnIndependentComputation) {
    if (!HavePython()) VZ_SKIP_WITHOUT_PEER("python3 is not installed");
    // 256 hex digits, so the modulus is 128 bytes, as checked below.
    const std::string nHex =
        "E10ACB912B786476B235224C3C8673DDAE5FF309509913FF0255A3BDAAA8AF6D28A1EFD0AC664FB5FEDF86"
        "E8C90B6AD006AF968E7C78F38086530E8D0FE183F04B7FBDC2BFC7954CCBA9E217CE68ADFF3B9A489937B8"
        "8E6B17100E9F7599827A432E05616924E2D52861F9B6525ABBC9A14F555BA030BCBD01C4BE439EFEE9B9";
    // The script takes a and b as 32 bytes of 7 and of 9, and u as the first 4 bytes of H(B). K
    // splits S into alternate bytes counted from its last byte, hashes each half and interleaves
    // the two SHA-1 digests, giving 40 bytes.
    const std::string script = R"PY(
import hashlib
def H(*c):
    h = hashlib.sha1()
    for x in c: h.update(x)
    return h.digest()
def B(n): return n.to_bytes((n.bit_length() + 7) // 8, 'big')
N = int(')PY" + nHex + R"PY(', 16); g = 2
user, pw, salt = b'a user name longer than thirty-two characters', b'pw', bytes(range(10))
a = int.from_bytes(bytes([7]) * 32, 'big'); b = int.from_bytes(bytes([9]) * 32, 'big')
x = int.from_bytes(H(salt, H(user + b':' + pw)), 'big'); v = pow(g, x, N)
A = pow(g, a, N); Bv = (v + pow(g, b, N)) % N
u = int.from_bytes(H(B(Bv))[:4], 'big')
S = B(pow(A * pow(v, u, N), b, N))
k = len(S) // 2
E = bytes(S[len(S) - 2*i - 1] for i in range(k)); F = bytes(S[len(S) - 2*i - 2] for i in range(k))
K = bytes(y for p in zip(H(E), H(F)) for y in p)
M1 = H(bytes(p ^ q for p, q in zip(H(B(N)), H(B(g)))), H(user), salt, B(A), B(Bv), K)
M2 = H(B(A), M1, K)
for name, val in (('x', B(x)), ('v', B(v)), ('A', B(A)), ('B', B(Bv)), ('K', K), ('M1', M1), ('M2', M2)):
    print(name, val.hex())
)PY";
    const std::string out = Python(script);
    std::map<std::string, std::string> want;
    std::istringstream lines(out);
    // Reads name and hex pairs. On "FAILED" no pair is read and the size check fails.
    for (std::string k, v; lines >> k >> v;) want[k] = v;
    ASSERT_EQ(want.size(), 7u) << out;

    uint8_t n[128];
    ASSERT_EQ(connections::srp::SrpFromHex(nHex, n, sizeof n), 128u);
    const uint8_t g = 2;
    uint8_t salt[10];
    for (int i = 0; i < 10; ++i) salt[i] = uint8_t(i);
    // Every requested byte is 7, so the client's a equals the script's int of 32 bytes of 7.
    connections::srp::SetSrpRandomSource([](uint8_t* o, size_t len) {
        std::memset(o, 7, len);
        return true;
    });
    auto* c = connections::srp::SrpClientOpen("a user name longer than thirty-two characters", n,
                                               128, &g, 1, salt, 10);
    ASSERT_NE(c, nullptr);
    // The exponent and A come first; the password then gives x and v.
    ASSERT_TRUE(connections::srp::SrpClientGenExp(c));
    connections::srp::SrpClientPassword(c, "pw");
    EXPECT_EQ(HexOf(c->x, c->xLength), want["x"]);
    EXPECT_EQ(HexOf(c->v, c->vLength), want["v"]);
    EXPECT_EQ(HexOf(c->A, c->ALength), want["A"]);
    uint8_t b[256];
    const size_t bLength = connections::srp::SrpFromHex(want["B"], b, sizeof b);
    // The script's B stands in for the server's value. The key returned is 40 bytes, the K above.
    const uint8_t* key = connections::srp::SrpClientGetKey(c, b, bLength);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(HexOf(key, 40), want["K"]);
    // M1 is one SHA-1 digest, 20 bytes.
    EXPECT_EQ(HexOf(connections::srp::SrpClientResponse(c), 20), want["M1"]);
    uint8_t m2[20];
    connections::srp::SrpFromHex(want["M2"], m2, sizeof m2);
    // 0 means the server's proof M2 matched.
    EXPECT_EQ(connections::srp::SrpClientVerify(c, m2), 0);
    connections::srp::SrpClientFree(c);
    connections::srp::SetSrpRandomSource(nullptr);
}

// Our CFB64 is the library's CFB with 64-bit segments under the IV, and our
// OFB64 its OFB under a zero IV, whatever IV was exchanged.
TEST(TelnetSrpValues, StreamsMatchTheLibraryModes) {
    if (!HavePython()) VZ_SKIP_WITHOUT_PEER("python3-pycryptodome is not installed");
    const std::string out = Python(R"PY(
from Cryptodome.Cipher import CAST
key = bytes(range(1, 17)); iv = bytes(range(0xF0, 0xF8)); data = bytes((i * 37 + 1) & 255 for i in range(64))
print(CAST.new(key, CAST.MODE_CFB, iv=iv, segment_size=64).encrypt(data).hex())
print(CAST.new(key, CAST.MODE_OFB, iv=bytes(8)).encrypt(data).hex())
print(CAST.new(key[:5], CAST.MODE_CFB, iv=iv, segment_size=64).encrypt(data).hex())
)PY");
    std::istringstream lines(out);
    std::string cfb, ofb, cfb40;
    lines >> cfb >> ofb >> cfb40;
    // 64 bytes of data give 128 hex digits.
    ASSERT_EQ(cfb.size(), 128u) << out;
    uint8_t data[64], enc[64];
    for (int i = 0; i < 64; ++i) data[i] = uint8_t(i * 37 + 1);
    // Same key 1..16 and IV F0..F7 as the script.
    connections::telsec::CastStreamProbe p;
    for (int i = 0; i < 16; ++i) p.key[i] = uint8_t(i + 1);
    for (int i = 0; i < 8; ++i) p.iv[i] = uint8_t(0xF0 + i);
    connections::telsec::CastStreamRun(p, true, data, enc, 64);
    EXPECT_EQ(HexOf(enc, 64), cfb);
    // p.iv stays F0..F7 while the script's OFB uses a zero IV, so a match shows that OFB64 ignores
    // the exchanged IV.
    p.ofb = true;
    connections::telsec::CastStreamRun(p, true, data, enc, 64);
    EXPECT_EQ(HexOf(enc, 64), ofb);
    p.ofb = false;
    // A 5-byte key matches the library's CAST under key[:5], the 40-bit case.
    p.keyLength = 5;
    connections::telsec::CastStreamRun(p, true, data, enc, 64);
    EXPECT_EQ(HexOf(enc, 64), cfb40);
}

}  // namespace
}  // namespace peers
