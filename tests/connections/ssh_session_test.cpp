// The SSH engine after the key exchange, against a server half that speaks
// the encrypted protocol (under the fixed-key hook): the length check of
// encrypted packets, the login's banner and method list, the session
// channel's data and windows, and requests made during a key re-exchange.
// Also the bounds the engine puts on what a server sends before any key.
#include <gtest/gtest.h>

#include <algorithm>

#include "connections/ssh/secure_bytes.h"
#include "connections/ssh/ssh_engine.h"
#include "ssh_engine_fakes.h"
#include "ssh_test_server.h"

namespace connections::ssh {
namespace {

using test::ClearPacket1;
using test::FixedKeys;
using test::RecordingServices;
using test::Ssh2TestServer;

std::string Text(const std::vector<uint8_t>& p, size_t from = 0) {
    return std::string(p.begin() + ptrdiff_t(std::min(from, p.size())), p.end());
}

// The client's channel requests of one name, in order, as their fields.
std::vector<std::string> Requests(const std::vector<std::vector<uint8_t>>& packets,
                                  const std::string& name) {
    std::vector<std::string> found;
    for (const auto& p : packets) {
        if (p.empty() || p[0] != 98) continue;
        WireReader r(p.data() + 1, p.size() - 1);
        uint32_t channel = 0;
        std::string n;
        bool reply = false;
        if (r.Uint32(channel) && r.String(n) && r.Bool(reply) && n == name)
            found.emplace_back(reinterpret_cast<const char*>(r.Here()), r.Remaining());
    }
    return found;
}

// The client's channel data and window adjusts.
struct ChannelTraffic {
    std::string data;
    std::vector<uint32_t> adjusts;
};
ChannelTraffic Traffic(const std::vector<std::vector<uint8_t>>& packets) {
    ChannelTraffic t;
    for (const auto& p : packets) {
        if (p.empty()) continue;
        WireReader r(p.data() + 1, p.size() - 1);
        uint32_t channel = 0, value = 0;
        std::string text;
        if (p[0] == 94 && r.Uint32(channel) && r.String(text)) t.data += text;
        if (p[0] == 93 && r.Uint32(channel) && r.Uint32(value)) t.adjusts.push_back(value);
    }
    return t;
}

struct Keyed : ::testing::Test {
    FixedKeys hook;
    RecordingServices services;
    SshEngine engine{services, {}};
    Ssh2TestServer server{engine};
    std::vector<std::vector<uint8_t>> Sent() { return server.ClientPackets(services.written); }
};

TEST_F(Keyed, TheHarnessReachesTheSession) {
    server.Handshake();
    ASSERT_TRUE(engine.KeysInForce()) << engine.FatalMessage();
    server.Login();
    ASSERT_EQ(engine.State(), kSshSessionStarted) << engine.FatalMessage();
    server.ChannelData("hello");
    EXPECT_EQ(services.output, "hello");
}

// A length that fails the checks under encryption is not answered at once:
// the client reads on for a random count first, so the moment it fails says
// nothing of the decrypted length. In clear it fails at once.
TEST(SshSession, ABadEncryptedLengthIsReadPastBeforeTheConnectionEnds) {
    FixedKeys hook;
    // How many bytes after a bad first block the client takes before it
    // fails, for a given start of its random bytes.
    const auto readPast = [](uint8_t randomStart) {
        RecordingServices s;
        s.next = randomStart;
        SshEngine engine(s, {});
        Ssh2TestServer server(engine);
        server.Handshake();
        server.Login();
        EXPECT_EQ(engine.State(), kSshSessionStarted);
        server.Feed(std::string(8, '\x5a'));  // decrypts to a length that fails
        size_t fed = 0;
        while (engine.State() != kSshClosed && fed <= kMaxPacketLength) {
            server.Feed(std::string(1, '\0'));
            ++fed;
        }
        EXPECT_EQ(engine.FatalMessage().rfind("Bad packet length", 0), 0u)
            << engine.FatalMessage();
        return fed;
    };
    const size_t a = readPast(1), b = readPast(77);
    EXPECT_GT(a, 0u);
    EXPECT_LE(a, kMaxPacketLength);
    EXPECT_LE(b, kMaxPacketLength);
    EXPECT_NE(a, b);
}

TEST_F(Keyed, TheBannerIsShownAndIsNoFailedLogin) {
    server.Handshake();
    std::vector<uint8_t> accept{6};
    WireWriter(accept).String("ssh-userauth");
    server.Send(accept);
    std::vector<uint8_t> banner{53};
    WireWriter w(banner);
    w.String("Authorised use only\nline two\x1b[2J\x07\x9b" "5H\x91\x7f\xa0\tend\n");
    w.String("");
    server.Send(banner);
    EXPECT_EQ(services.output, "Authorised use only\r\nline two[2J5H\xa0\tend\r\n");
    server.Send({52});
    EXPECT_EQ(services.passwordAsks, 1);
    EXPECT_EQ(services.output.find("Access denied"), std::string::npos);
    EXPECT_FALSE(services.Logged("Authentication refused"));
    EXPECT_NE(engine.State(), kSshClosed);
}

TEST_F(Keyed, TheFailureMessagesMethodListIsRead) {
    struct Case {
        const char* methods;
        bool asksAgain;
    } cases[] = {
        {"publickey,password", true},
        {"publickey,keyboard-interactive", false},
        {"", false},
    };
    for (const Case& c : cases) {
        RecordingServices s;
        SshEngine e(s, {});
        Ssh2TestServer server(e);
        server.Handshake();
        std::vector<uint8_t> accept{6};
        WireWriter(accept).String("ssh-userauth");
        server.Send(accept);
        std::vector<uint8_t> failure{51};
        WireWriter w(failure);
        w.String(c.methods);
        w.Bool(false);
        server.Send(failure);
        EXPECT_EQ(s.passwordAsks, c.asksAgain ? 2 : 1) << c.methods;
        EXPECT_EQ(e.State() == kSshClosed, !c.asksAgain) << c.methods;
        if (!c.asksAgain) {
            EXPECT_EQ(e.FatalMessage().rfind("The server does not accept a password", 0), 0u)
                << e.FatalMessage();
            EXPECT_FALSE(e.CancelledByUser());
        }
    }
}

// Extended data of every type reaches the screen and its window is given
// back; data for another channel is not shown.
TEST_F(Keyed, ExtendedDataOfAnyTypeIsShownAndItsWindowAdjusted) {
    server.Handshake();
    server.Login();
    server.ChannelData("out,");
    server.ChannelData("err,", 1);
    server.ChannelData("other-type", 7);
    EXPECT_EQ(services.output, "out,err,other-type");
    EXPECT_EQ(Traffic(Sent()).adjusts, (std::vector<uint32_t>{4, 4, 10}));
}

// A server that states a maximum packet of 0 still gets the keystrokes.
TEST_F(Keyed, AMaximumPacketOfZeroDoesNotHoldKeystrokes) {
    server.Handshake();
    server.Login(1 << 20, 0);
    const std::string typed = "ls -l\r";
    engine.SendData(reinterpret_cast<const uint8_t*>(typed.data()), typed.size());
    EXPECT_EQ(engine.HeldBytes(), 0u);
    EXPECT_EQ(Traffic(Sent()).data, typed);
}

// Window changes and environment requests made while the server re-keys are
// held with the keystrokes and sent, in order, once the new keys are in
// force; of several window changes only the last is sent.
TEST_F(Keyed, RequestsDuringAReexchangeAreHeldAndSentAfterIt) {
    server.Handshake();
    server.Login();
    server.Send(server.KexInit());
    ASSERT_FALSE(engine.KeysInForce());
    engine.WindowSize(100, 30);
    engine.SendEnv("VZ_A", "1");
    engine.WindowSize(120, 40);
    const std::string typed = "x";
    engine.SendData(reinterpret_cast<const uint8_t*>(typed.data()), 1);
    EXPECT_TRUE(Requests(Sent(), "window-change").empty());
    EXPECT_TRUE(Requests(Sent(), "env").empty());
    server.SendKexPackets(false);
    ASSERT_TRUE(engine.KeysInForce()) << engine.FatalMessage();
    const auto sent = Sent();
    const auto sizes = Requests(sent, "window-change");
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], std::string("\0\0\0\x78\0\0\0\x28\0\0\0\0\0\0\0\0", 16));
    const auto env = Requests(sent, "env");
    ASSERT_EQ(env.size(), 1u);
    EXPECT_EQ(env[0], std::string("\0\0\0\4VZ_A\0\0\0\0011", 13));
    EXPECT_EQ(Traffic(sent).data, "x");
    // After the exchange they go out at once.
    engine.WindowSize(80, 24);
    EXPECT_EQ(Requests(Sent(), "window-change").size(), 2u);
}

// Compressed, with each MAC: the server's data arrives and the client's
// packets decode with the keys of their direction.
TEST(SshSession, EachAlgorithmCarriesTheSession) {
    FixedKeys hook;
    for (const char* cipher : {"3des-cbc", "blowfish-cbc"}) {
        for (const char* mac : {"hmac-sha1", "hmac-md5", "none"}) {
            for (const char* compression : {"none", "zlib"}) {
                RecordingServices s;
                SshConfig config;
                config.cipher = std::string(cipher) == "blowfish-cbc" ? 1 : 3;
                config.compression = std::string(compression) == "zlib";
                SshEngine e(s, config);
                Ssh2TestServer server(e, {cipher, mac, compression});
                server.Handshake();
                server.Login();
                const std::string name = std::string(cipher) + "/" + mac + "/" + compression;
                ASSERT_EQ(e.State(), kSshSessionStarted) << name << " " << e.FatalMessage();
                server.ChannelData(std::string(3000, 'z'));
                EXPECT_EQ(s.output, std::string(3000, 'z')) << name;
                e.SendData(reinterpret_cast<const uint8_t*>("typed"), 5);
                EXPECT_EQ(Traffic(server.ClientPackets(s.written)).data, "typed") << name;
            }
        }
    }
}

TEST(SshSession, TheSsh1HarnessReachesTheSession) {
    FixedKeys hook;
    for (uint8_t cipher : {1, 2, 3}) {
        RecordingServices s;
        SshConfig config;
        config.cipher = cipher;
        SshEngine e(s, config);
        test::Ssh1TestServer server(e, cipher);
        server.Handshake();
        server.Login();
        ASSERT_EQ(e.State(), kSshSessionStarted) << int(cipher) << " " << e.FatalMessage();
        std::vector<uint8_t> out{17};
        WireWriter(out).String("ssh1 output");
        server.Send(out);
        EXPECT_EQ(s.output, "ssh1 output") << int(cipher);
    }
}

TEST(SshEngineBounds, LinesBeforeTheIdentificationAreBounded) {
    RecordingServices s;
    SshEngine engine(s, {});
    const std::string line = "Welcome, this is not SSH yet\r\n";
    std::string junk;
    while (junk.size() + line.size() < kMaxBeforeIdentification - 20) junk += line;
    const auto* bytes = reinterpret_cast<const uint8_t*>(junk.data());
    EXPECT_TRUE(engine.Feed(bytes, junk.size()));
    const std::string id = "SSH-2.0-late\r\n";
    EXPECT_TRUE(engine.Feed(reinterpret_cast<const uint8_t*>(id.data()), id.size()));
    EXPECT_EQ(engine.ProtocolVersion(), 2);

    RecordingServices t;
    SshEngine endless(t, {});
    size_t fed = 0;
    while (endless.State() != kSshClosed && fed < 1024 * 1024) {
        endless.Feed(reinterpret_cast<const uint8_t*>(line.data()), line.size());
        fed += line.size();
    }
    EXPECT_EQ(endless.State(), kSshClosed);
    EXPECT_LE(fed, kMaxBeforeIdentification + line.size());
    EXPECT_NE(endless.FatalMessage().find("no identification"), std::string::npos);
    EXPECT_TRUE(t.written.empty());
}

// The SSH-1 server and host keys are bounded before any arithmetic.
TEST(SshEngineBounds, Ssh1KeySizes) {
    const auto number = [](int bits) {
        Bn n = NewBn();
        BN_set_bit(n.get(), bits - 1);
        BN_add_word(n.get(), 1);
        return n;
    };
    struct Case {
        int modulusBits, exponentBits;
        bool taken;
    } cases[] = {{4096, 17, true}, {4097, 17, false}, {4096, 64, true}, {4096, 65, false},
                 {60000, 17, false}};
    for (const Case& k : cases) {
        std::vector<uint8_t> p{2};
        WireWriter w(p);
        p.resize(p.size() + 8, 1);  // cookie
        w.Uint32(768);              // server key: small and fine
        w.Ssh1BigNumber(number(17).get());
        w.Ssh1BigNumber(number(768).get());
        w.Uint32(uint32_t(k.modulusBits));
        w.Ssh1BigNumber(number(k.exponentBits).get());
        w.Ssh1BigNumber(number(k.modulusBits).get());
        w.Uint32(0);
        w.Uint32(1 << 3);
        w.Uint32(1 << 3);
        struct Asked : RecordingServices {
            bool asked = false;
            bool VerifyHostKey(std::string_view, std::string_view, std::string_view) override {
                asked = true;
                return false;
            }
        } s;
        SshEngine engine(s, {});
        const std::string bytes = "SSH-1.5-x\n" + ClearPacket1(p);
        engine.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(s.asked, k.taken) << k.modulusBits << "/" << k.exponentBits;
        if (!k.taken) {
            EXPECT_EQ(engine.FatalMessage().rfind("Server's RSA keys are too large", 0), 0u)
                << engine.FatalMessage();
        }
    }
}

TEST(SecureBytes, WipingLeavesNothingBehind) {
    SecureBytes bytes{'s', 'e', 'c', 'r', 'e', 't'};
    const uint8_t* at = bytes.data();
    WipeFront(bytes, 2);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "cret");
    EXPECT_TRUE(std::all_of(at + 4, at + 6, [](uint8_t b) { return b == 0; }));
    Wipe(bytes);
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(std::all_of(at, at + 6, [](uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace connections::ssh
