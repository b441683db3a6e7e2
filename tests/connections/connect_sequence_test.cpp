/*
 * Tests how a connection target is parsed and reached: splitting host and port, reading dotted
 * IPv4 addresses, turning connect failures into comm error codes, and driving ConnectSequence
 * against the scripted socket and host from connection_fakes.h. The sequence is polled under a
 * fake clock that moves 10 ms a poll, so lookups, a direct connect or a SOCKS4 request and its
 * reply, time-outs and cancellation all run without a network. The last tests open the full layer
 * through a SOCKS host, and build and parse SOCKS4 bytes directly.
 */
#include "connections/connect_sequence.h"

#include <gtest/gtest.h>

#include "connection_fakes.h"
#include "connections/socks4.h"

namespace connections {
namespace {

using platform::Ipv4Address;
using platform::Progress;
using testing::B;
using testing::Bytes;
using testing::FakeHost;
using testing::FakeTransport;
using testing::LayerRig;

TEST(ConnectTarget, HostAndPortSplit) {
    // Each case gives the text, the port used when none is written, and the expected name, port
    // and validity. Validity defaults to true.
    struct Case {
        const char* text;
        uint16_t defaultPort;
        const char* name;
        uint16_t port;
        bool valid = true;
    } cases[] = {
        {"host:2323", 23, "host", 2323},  {"host", 23, "host", 23},
        {"host", 513, "host", 513},       {"host", 22, "host", 22},
        {"host:1", 23, "host", 1},        {"host:65535", 23, "host", 65535},
        {"host:023", 23, "host", 23},     {"host:2323 ", 23, "host", 2323},
        {"socks", 1080, "socks", 1080},   {"socks:1081", 1080, "socks", 1081},
        // A port that is none is not replaced by another.
        {"host:", 23, "host", 23, false}, {"host:0", 23, "host", 23, false},
        {"host:65536", 23, "host", 23, false}, {"host:99999", 23, "host", 23, false},
        {"host:4294967319", 23, "host", 23, false}, {"host:-1", 23, "host", 23, false},
        {"host:abc", 23, "host", 23, false}, {"host:23x", 23, "host", 23, false},
        {"host:8x", 23, "host", 23, false}, {"host:+23", 23, "host", 23, false},
        {"host: 23", 23, "host", 23, false}, {"host:2.5", 23, "host", 23, false},
    };
    // An invalid port still yields the default as port, so portValid alone tells them apart:
    // "host" and "host:" both give 23, and only the flag differs. A leading zero and a trailing
    // space are accepted.
    for (const Case& c : cases) {
        const HostAndPort hp = SplitHostPort(c.text, c.defaultPort);
        EXPECT_EQ(hp.name, c.name) << c.text;
        EXPECT_EQ(hp.port, c.port) << c.text;
        EXPECT_EQ(hp.portValid, c.valid) << c.text;
    }
}

TEST(ConnectTarget, DottedAddresses) {
    Ipv4Address a;
    EXPECT_TRUE(ParseDottedAddress("10.0.255.1", a));
    EXPECT_EQ(a, (Ipv4Address{{10, 0, 255, 1}}));
    EXPECT_EQ(FormatAddress(a), "10.0.255.1");
    // Each string is refused: too few or too many parts, a part over 255 or of four digits, an
    // empty part, letters, or a trailing space.
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "a.b.c.d", "1.2.3.4 ",
                            "1234.1.1.1", "example.com"}) {
        EXPECT_FALSE(ParseDottedAddress(bad, a)) << bad;
    }
}

// Each last error maps to one comm code. Only the cases given a winsock value report it back; the
// others leave zero. A code not in the table, such as 42, gives 8.
TEST(ConnectTarget, FailuresBecomeCommErrors) {
    struct Case {
        uint32_t lastError;
        uint8_t code;
        int32_t winsock;
    } cases[] = {
        {12007, 11, 0}, {10060, 11, 0},     {12008, 12, 0},     {12009, 13, 0},
        {12010, 14, 0}, {12011, 15, 0},     {10061, 16, 0},     {11001, 8, 0},
        {11004, 8, 0},  {10050, 17, 10050}, {10013, 17, 10013}, {42, 8, 0},
    };
    for (const Case& c : cases) {
        // This is reset before each call, so an expected zero holds whether the function wrote
        // zero or left the value alone.
        int32_t winsock = 0;
        EXPECT_EQ(ConnectErrorToCommError(c.lastError, winsock), c.code) << c.lastError;
        EXPECT_EQ(winsock, c.winsock) << c.lastError;
    }
}

// Names resolve through the fake socket's table. The socket's clock is the fake host, so each Send
// and Wait also moves time on.
struct SequenceRig {
    FakeHost host;
    FakeTransport socket;
    ConnectTarget target;

    SequenceRig() {
        socket.clock = &host;
        target.host = {"target.example", 23};
        socket.names["target.example"] = {{192, 0, 2, 7}};
        socket.names["proxy.example"] = {{198, 51, 100, 1}};
    }
    // Polls until the sequence leaves Pending or maxPolls runs out, adding 10 to the clock each
    // time. 5000 polls is 50000 ms of fake time, plus whatever Send and Wait add.
    Progress Run(ConnectSequence& seq, int maxPolls = 5000) {
        Progress r = Progress::Pending;
        for (int i = 0; i < maxPolls && r == Progress::Pending; ++i) {
            r = seq.Poll(host.now);
            host.now += 10;
        }
        return r;
    }
};

TEST(ConnectSequence, DirectConnectLooksUpNamesButNotAddresses) {
    SequenceRig rig;
    ConnectSequence seq(rig.socket, rig.host, rig.target);
    EXPECT_EQ(rig.Run(seq), Progress::Done);
    ASSERT_EQ(rig.socket.connects.size(), 1u);
    EXPECT_EQ(rig.socket.connects[0].first, (Ipv4Address{{192, 0, 2, 7}}));
    EXPECT_EQ(rig.socket.connects[0].second, 23);
    // The status names the host as written, not its address.
    EXPECT_EQ(seq.StatusText(), u"Connecting to target.example");

    SequenceRig dotted;
    dotted.target.host = {"10.9.8.7", 2323};
    ConnectSequence seq2(dotted.socket, dotted.host, dotted.target);
    EXPECT_EQ(dotted.Run(seq2), Progress::Done);
    // A dotted address is parsed in place, so no lookup is made.
    EXPECT_EQ(dotted.socket.lookups, 0);
    EXPECT_EQ(dotted.socket.connects[0].first, (Ipv4Address{{10, 9, 8, 7}}));
    EXPECT_EQ(dotted.socket.connects[0].second, 2323);
}

TEST(ConnectSequence, SocksRequestCarriesTheLocallyResolvedHost) {
    SequenceRig rig;
    rig.target.socks = {"proxy.example", 1080};
    // The reply is queued before the sequence starts, so it is there to read as soon as the
    // request goes out.
    rig.socket.Arrive(B({0, 90, 0, 0, 0, 0, 0, 0}));
    ConnectSequence seq(rig.socket, rig.host, rig.target);
    EXPECT_EQ(rig.Run(seq), Progress::Done);
    // Both names are looked up locally, target first, because a SOCKS4 request carries an address,
    // not a name.
    EXPECT_EQ(rig.socket.lookedUp, (std::vector<std::string>{"target.example", "proxy.example"}));
    ASSERT_EQ(rig.socket.connects.size(), 1u);
    EXPECT_EQ(rig.socket.connects[0].first, (Ipv4Address{{198, 51, 100, 1}}));
    EXPECT_EQ(rig.socket.connects[0].second, 1080);
    EXPECT_EQ(rig.socket.sent, B({4, 1, 0, 23, 192, 0, 2, 7, 0}));
    EXPECT_TRUE(rig.socket.inbound.empty());  // the reply was taken, not left as data
}

TEST(ConnectSequence, SocksReplies) {
    struct Case {
        const char* what;
        Bytes reply;
        bool closes;
        Progress result;
        uint32_t lastError;
        const char* logged;
        // This is handed to the fake's maxChunk, so the reply arrives in pieces of this size.
        int32_t chunk = 1 << 30;  // at most this many bytes arrive at a time
    } cases[] = {
        {"granted", B({0, 90, 0, 0, 0, 0, 0, 0}), false, Progress::Done, 0, nullptr},
        {"rejected", B({0, 91, 0, 0, 0, 0, 0, 0}), false, Progress::Failed, 12010,
         "[SOCKS server refused: 91]"},
        {"no identd", B({0, 92, 0, 0, 0, 0, 0, 0}), false, Progress::Failed, 12010,
         "[SOCKS server refused: 92]"},
        {"identd mismatch", B({0, 93, 0, 0, 0, 0, 0, 0}), false, Progress::Failed, 12010,
         "[SOCKS server refused: 93]"},
        {"short, then closed", B({0, 90, 0}), true, Progress::Failed, 12011, "[recv error: i=3]"},
        {"short, then silence", B({0, 90, 0}), false, Progress::Failed, 12007, "[\rSOCKS timeout]"},
        // TCP keeps no message boundaries: a reply may come a byte at a time.
        {"granted in pieces", B({0, 90, 0, 0, 0, 0, 0, 0}), false, Progress::Done, 0, nullptr, 1},
        {"refused in pieces", B({0, 91, 0, 0, 0, 0, 0, 0}), false, Progress::Failed, 12010,
         "[SOCKS server refused: 91]", 3},
        {"closed without a reply", B({}), true, Progress::Failed, 12011, "[recv error: i=0]"},
        {"silence", B({}), false, Progress::Failed, 12007, "[\rSOCKS timeout]"},
    };
    for (const Case& c : cases) {
        SequenceRig rig;
        rig.target.socks = {"proxy.example", 1080};
        rig.socket.Arrive(c.reply);
        rig.socket.hostClosed = c.closes;
        rig.socket.maxChunk = c.chunk;
        ConnectSequence seq(rig.socket, rig.host, rig.target);
        const uint32_t start = rig.host.now;
        // 20000 polls leave room for the SOCKS reply wait to run out in the silent cases.
        EXPECT_EQ(rig.Run(seq, 20000), c.result) << c.what;
        EXPECT_EQ(seq.LastError(), c.lastError) << c.what;
        if (c.logged != nullptr) {
            EXPECT_TRUE(rig.host.Logged(c.logged)) << c.what;
        }
        // The cases expected to end in 12007 are the ones that log a SOCKS timeout, and they must
        // have waited at least kSocksReplyWaitMs of fake time.
        if (c.lastError == 12007) {
            EXPECT_GE(rig.host.now - start, kSocksReplyWaitMs) << c.what;
        }
    }
}

TEST(ConnectSequence, CancelAndLookupFailures) {
    SequenceRig rig;
    rig.socket.asyncLookup = true;
    rig.socket.lookupHangs = true;
    ConnectSequence seq(rig.socket, rig.host, rig.target);
    // With asyncLookup and lookupHangs the lookup stays pending, so the first poll is still
    // resolving.
    EXPECT_EQ(seq.Poll(rig.host.now), Progress::Pending);
    EXPECT_EQ(seq.StatusText(), u"Resolving target.example");
    seq.Cancel();
    // Cancel takes effect at the next poll, which fails with kConnectCancelled and logs the
    // cancel.
    EXPECT_EQ(seq.Poll(rig.host.now), Progress::Failed);
    EXPECT_EQ(seq.LastError(), kConnectCancelled);
    EXPECT_TRUE(rig.host.Logged("[USER CANCEL]"));

    SequenceRig unknown;
    unknown.target.host = {"nowhere.example", 23};
    ConnectSequence seq2(unknown.socket, unknown.host, unknown.target);
    // A name missing from the fake's table fails the lookup with kSockHostNotFound, which becomes
    // the sequence's last error.
    EXPECT_EQ(unknown.Run(seq2), Progress::Failed);
    EXPECT_EQ(seq2.LastError(), uint32_t(platform::kSockHostNotFound));
}

TEST(SocketOpen, ThroughSocksAndItsRefusals) {
    // Each reply code goes through the full layer. With code 90 the layer opens on port 1080,
    // since no port was given. The refusals all give comm error 14, whose text comes from the
    // message table.
    for (uint8_t code : {90, 91, 92, 93}) {
        LayerRig rig;
        rig.layer->settings.SocksHost = "10.0.0.9";
        rig.socket.Arrive(B({0, code, 0, 0, 0, 0, 0, 0}));
        const uint8_t result = rig.Open();
        if (code == 90) {
            EXPECT_EQ(result, kCommOk);
            EXPECT_EQ(rig.socket.connects[0].second, 1080);
            EXPECT_TRUE(rig.layer->CommIsOpen());
        } else {
            EXPECT_EQ(result, 14) << int(code);
            EXPECT_EQ(rig.layer->CommErrorText(result), u"SOCKS server refused connection");
            EXPECT_FALSE(rig.layer->CommIsOpen());
        }
    }
}

TEST(Socks4, RequestAndReplyBytes) {
    // The port goes high byte first: 0x1234 becomes 0x12, 0x34.
    EXPECT_EQ(BuildSocks4Request(0x1234, {{1, 2, 3, 4}}),
              (std::array<uint8_t, 9>{4, 1, 0x12, 0x34, 1, 2, 3, 4, 0}));
    // Only the first two bytes are set; the rest are zero. A reply only seven bytes long is Short,
    // whatever it holds.
    const uint8_t granted[8] = {0, 90};
    EXPECT_EQ(ParseSocks4Reply(granted, 8).kind, SocksReplyKind::Granted);
    EXPECT_EQ(ParseSocks4Reply(granted, 7).kind, SocksReplyKind::Short);
    const uint8_t refused[8] = {0, 92};
    EXPECT_EQ(ParseSocks4Reply(refused, 8).kind, SocksReplyKind::Refused);
    EXPECT_EQ(ParseSocks4Reply(refused, 8).code, 92);
}

}  // namespace
}  // namespace connections
