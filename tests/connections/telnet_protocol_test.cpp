/*
 * Drives the telnet layer through a fake socket and host and checks the bytes it sends back. Rig
 * opens a connection and discards the opening offers; its Feed passes host bytes in, reads all the
 * data the layer lets through, and returns what this side sent during that feed. Table-driven
 * cases cover answers to WILL, WONT, DO and DONT, the answers to terminal-type, environment,
 * window-size and authentication subnegotiations, batching and failed sends, and the collector
 * that strips commands out of the data. Security objects are mostly attached before Open, so they
 * shape the opening offers.
 */
#include "connections/telnet_protocol.h"

#include <gtest/gtest.h>

#include "connection_fakes.h"

namespace connections {
namespace {

using testing::B;
using testing::Bytes;
using testing::LayerRig;
using testing::S;

// Telnet command bytes; options appear as plain numbers in the cases, as their names show: 0
// BINARY, 1 ECHO, 3 SGA, 24 TERMINAL-TYPE, 31 NAWS, 34 LINEMODE, 36 ENVIRON, 37 AUTHENTICATION, 38
// ENCRYPT, 39 NEW-ENVIRON.
constexpr int IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254;

// Joins the chunks in order into one byte string; an empty list gives an empty string.
Bytes Cat(std::initializer_list<Bytes> chunks) {
    Bytes out;
    for (const Bytes& p : chunks) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Telnet security that can be carried out (its steps do nothing here).
struct CapableSecurity : TelnetSecurity {
    bool Available() override { return true; }
};

struct Rig : LayerRig {
    // A given security replaces the layer's attachment, on the same socket and host, before Open;
    // TakeSent then discards the opening offers so that each Feed returns only answers.
    explicit Rig(TelnetSecurity* security = nullptr) {
        if (security != nullptr) layer->Attach(&socket, &host, security);
        EXPECT_EQ(Open(), kCommOk);
        socket.TakeSent();
    }
    // Host bytes in; data out; what this side answered.
    Bytes Feed(const Bytes& bytes, Bytes* data = nullptr) {
        socket.Arrive(bytes);
        Bytes got = ReadAll();
        if (data != nullptr) *data = got;
        // The sent bytes are taken after reading, so the result holds every answer this feed
        // produced and nothing from earlier.
        return socket.TakeSent();
    }
    TelnetSettings& ts() { return layer->settings.telnet; }
};

TEST(TelnetNegotiation, RepliesFollowTheOptionTables) {
    // Repeated requests show the kept state: a second WILL SGA or DO TTYPE gets nothing because
    // the option is already on, while DONT or WONT for an option that is off is answered with
    // nothing.
    struct Case {
        const char* what;
        void (*setup)(TelnetSettings&);
        Bytes in;
        Bytes out;
        // Attaches CapableSecurity so AUTHENTICATION can be agreed; the other cases run without
        // security.
        bool secure = false;
    } cases[] = {
        {"WILL SGA once", nullptr, B({IAC, WILL, 3, IAC, WILL, 3}), B({IAC, DO, 3})},
        {"WILL BINARY", nullptr, B({IAC, WILL, 0, IAC, WILL, 0}), B({IAC, DO, 0})},
        // A host leaving binary keeps sending in binary until it has the DONT;
        // offered again later, binary is agreed afresh.
        {"WONT BINARY after WILL", nullptr, B({IAC, WILL, 0, IAC, WONT, 0, IAC, WILL, 0}),
         B({IAC, DO, 0, IAC, DONT, 0, IAC, DO, 0})},
        {"WONT BINARY refusing the offer", [](TelnetSettings& s) { s.TelnetBinary = true; },
         B({IAC, WONT, 0, IAC, WONT, 0}), B({})},
        {"WILL unknown", nullptr, B({IAC, WILL, 5}), B({IAC, DONT, 5})},
        {"WILL ENCRYPT refused", [](TelnetSettings& s) { s.SrpEncryptMode = 0; },
         B({IAC, WILL, 38}), B({IAC, DONT, 38})},
        {"DO LINEMODE", nullptr, B({IAC, DO, 34}), B({IAC, WONT, 34})},
        {"DO BINARY without binary", nullptr, B({IAC, DO, 0}), B({IAC, WONT, 0})},
        // With binary asked for, this side sends in binary when the host asks it to, and
        // stops when the host says so.
        {"DO BINARY with binary", [](TelnetSettings& s) { s.TelnetBinary = true; },
         B({IAC, DO, 0, IAC, DO, 0, IAC, DONT, 0, IAC, DONT, 0}),
         B({IAC, WILL, 0, IAC, WONT, 0})},
        {"DO NAWS not allowed", [](TelnetSettings& s) { s.SendWindowSize = false; },
         B({IAC, DO, 31}), B({IAC, WONT, 31})},
        {"DO NAWS", nullptr, B({IAC, DO, 31, IAC, DO, 31}),
         B({IAC, WILL, 31, IAC, SB, 31, 0, 80, 0, 24, IAC, SE})},
        {"DO TTYPE once", nullptr, B({IAC, DO, 24, IAC, DO, 24}), B({IAC, WILL, 24})},
        {"DO ENCRYPT refused", [](TelnetSettings& s) { s.SrpEncryptMode = 0; }, B({IAC, DO, 38}),
         B({IAC, WONT, 38})},
        {"DO AUTHENTICATION", nullptr, B({IAC, DO, 37, IAC, DO, 37}), B({IAC, WILL, 37}), true},
        {"DO AUTHENTICATION without security", nullptr, B({IAC, DO, 37}), B({IAC, WONT, 37})},
        {"DO ENCRYPT without security", nullptr, B({IAC, DO, 38}), B({IAC, WONT, 38})},
        {"WILL ENCRYPT without security", nullptr, B({IAC, WILL, 38}), B({IAC, DONT, 38})},
        {"DO ENVIRON", nullptr, B({IAC, DO, 36}), B({IAC, WILL, 36})},
        {"DO NEW-ENVIRON then DONT", nullptr, B({IAC, DO, 39, IAC, DONT, 39}),
         B({IAC, WILL, 39, IAC, WONT, 39, IAC, WILL, 36})},
        {"DO ENVIRON after NEW-ENVIRON", nullptr, B({IAC, DO, 39, IAC, DO, 36}),
         B({IAC, WILL, 39, IAC, WONT, 36})},
        {"DONT TTYPE when on", nullptr, B({IAC, DO, 24, IAC, DONT, 24, IAC, DONT, 24}),
         B({IAC, WILL, 24, IAC, WONT, 24})},
        {"DONT unknown", nullptr, B({IAC, DONT, 5}), B({})},
        {"WONT unknown", nullptr, B({IAC, WONT, 5}), B({})},
        {"IAC 6 x", nullptr, B({IAC, 6, 1}), B({})},
    };
    // Each case has its own rig and security, so no agreement carries over; setup changes settings
    // after Open, so it alters answers but not the opening offers, and since every input is
    // commands, no data may come out.
    for (const Case& c : cases) {
        CapableSecurity security;
        Rig rig(c.secure ? &security : nullptr);
        if (c.setup != nullptr) c.setup(rig.ts());
        Bytes data;
        EXPECT_EQ(rig.Feed(c.in, &data), c.out) << c.what;
        EXPECT_TRUE(data.empty()) << c.what;
    }
}

// The host's WILL ECHO sets fullDuplex to 1 and WONT sets it to 0. Duplex is reset by hand before
// the repeated WILL to show it is set again although no second DO goes out. Log lines mark
// received bytes with R and sent bytes with S.
TEST(TelnetNegotiation, EchoDecidesDuplex) {
    Rig rig;
    EXPECT_EQ(rig.Feed(B({IAC, WILL, 1})), B({IAC, DO, 1}));
    EXPECT_EQ(rig.host.fullDuplex, 1);
    rig.host.fullDuplex = 0;
    EXPECT_EQ(rig.Feed(B({IAC, WILL, 1})), B({}));  // no second reply
    EXPECT_EQ(rig.host.fullDuplex, 1);              // but duplex again
    EXPECT_EQ(rig.Feed(B({IAC, WONT, 1})), B({IAC, DONT, 1}));
    EXPECT_EQ(rig.host.fullDuplex, 0);
    EXPECT_TRUE(rig.host.Logged("[R:IAC WILLTEL ECHO]"));
    EXPECT_TRUE(rig.host.Logged("[S:IAC DOTEL ECHO]"));
}

TEST(TelnetNegotiation, AFailedReplyIsRecorded) {
    Rig rig;
    // Every send now fails, so the DONT answering WILL 5 cannot go out and the layer records
    // kReplyNotSent.
    rig.socket.sendError = platform::kSockConnectionReset;
    rig.Feed(B({IAC, WILL, 5}));
    EXPECT_EQ(rig.layer->CommLastError, kReplyNotSent);
}

// A host that negotiates in a loop is answered with one send per receive
// pass, in order, not one send per request.
TEST(TelnetNegotiation, AnswersOfOnePassGoOutTogether) {
    Rig rig;
    // Agree TERMINAL-TYPE first, so the later SEND for it is answered.
    rig.Feed(B({IAC, DO, 24}));
    Bytes storm, answers;
    // 500 DO and 500 WILL requests for option 99, each refused with WONT or DONT; the trailing x
    // still arrives as data, and sendSizes ends with a single entry, so all 1000 answers leave in
    // one send.
    for (int i = 0; i < 500; ++i) {
        storm.insert(storm.end(), {IAC, DO, 99, IAC, WILL, 99});
        answers.insert(answers.end(), {IAC, WONT, 99, IAC, DONT, 99});
    }
    storm.push_back('x');
    rig.socket.sendSizes.clear();
    Bytes data;
    EXPECT_EQ(rig.Feed(storm, &data), answers);
    EXPECT_EQ(data, S("x"));
    EXPECT_EQ(rig.socket.sendSizes.size(), 1u);

    // Bytes of a command still to come do not hold back what was answered.
    EXPECT_EQ(rig.Feed(B({IAC, DO, 5, IAC, SB, 24})), B({IAC, WONT, 5}));
    // The subnegotiation begun in the previous feed completes with 1, IAC, SE: a TERMINAL-TYPE
    // SEND, answered with the default VT220.
    EXPECT_EQ(rig.Feed(B({1, IAC, SE})), Cat({B({IAC, SB, 24, 0}), S("VT220"), B({IAC, SE})}));
}

TEST(TelnetNegotiation, AFailedBatchIsRecordedWhenItHeldAnAnswerThatMustGoOut) {
    const struct {
        const char* what;
        Bytes in;
        bool recorded;
    } cases[] = {
        {"answers to DO only", B({IAC, DO, 5, IAC, DO, 6}), false},
        {"an answer to WILL among them", B({IAC, DO, 5, IAC, WILL, 6, IAC, DO, 7}), true},
    };
    // With sends failing, a batch holding only WONT answers to DO leaves CommLastError alone,
    // while a batch that also holds a DONT answering WILL records kReplyNotSent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.socket.sendError = platform::kSockConnectionReset;
        rig.Feed(c.in);
        EXPECT_EQ(rig.layer->CommLastError == kReplyNotSent, c.recorded);
    }
}

TEST(TelnetNegotiation, TerminalTypeWalksTheListAndMarksItsEnd) {
    // Each TERMINAL-TYPE SEND answers with the next name of the list; the last name goes twice to
    // mark the end, then the walk starts again: VT220, VT100, VT100, VT220. The log names the
    // option TERMTYP.
    Rig rig;
    rig.ts().TermNameList = "VT220;VT100";
    EXPECT_EQ(rig.Feed(B({IAC, DO, 24})), B({IAC, WILL, 24}));
    const Bytes send = B({IAC, SB, 24, 1, IAC, SE});
    auto answer = [](const char* name) {
        return Cat({B({IAC, SB, 24, 0}), S(name), B({IAC, SE})});
    };
    EXPECT_EQ(rig.Feed(send), answer("VT220"));
    EXPECT_EQ(rig.Feed(send), answer("VT100"));
    EXPECT_EQ(rig.Feed(send), answer("VT100"));
    EXPECT_EQ(rig.Feed(send), answer("VT220"));
    EXPECT_TRUE(rig.host.Logged("[S:IAC SB TERMTYP 0 VT220 IAC SE]"));
    EXPECT_TRUE(rig.host.Logged("[R:IAC SB TERMTYP 1 IAC SE]"));
}

// Empty entries of the list name nothing: no empty name is ever answered.
TEST(TelnetNegotiation, TerminalTypeSkipsEmptyEntries) {
    const struct {
        const char* list;
        std::vector<std::string> answers;
    } cases[] = {
        {"A;", {"A", "A", "A"}},
        {";A;;B;", {"A", "B", "B", "A"}},
        {";;", {"VT220", "VT220"}},
    };
    // 'A;' has one name, so A repeats; ';A;;B;' walks A, B, B, A as a two-name list does; ';;'
    // names nothing and falls back to VT220.
    for (const auto& c : cases) {
        Rig rig;
        rig.ts().TermNameList = c.list;
        rig.Feed(B({IAC, DO, 24}));
        for (const std::string& name : c.answers) {
            EXPECT_EQ(rig.Feed(B({IAC, SB, 24, 1, IAC, SE})),
                      Cat({B({IAC, SB, 24, 0}), S(name), B({IAC, SE})}))
                << c.list << " " << name;
        }
    }
}

TEST(TelnetNegotiation, TerminalTypeFromTheTypeName) {
    struct Case {
        const char* type;
        bool oldSco;
        std::vector<std::string> answers;
    } cases[] = {
        {"VT220", false, {"VT220", "VT220", "VT220"}},
        {"SCOANSI", false, {"SCOANSI", "ANSI", "ANSI", "SCOANSI"}},
        {"SCOANSI", true, {"ANSI", "ANSI"}},
    };
    // With no list the type name is used: VT220 repeats alone; SCOANSI walks SCOANSI, then ANSI
    // twice as the end mark, then starts again; with OldScoAnsi set, only ANSI is sent.
    for (const Case& c : cases) {
        Rig rig;
        rig.ts().TerminalType = c.type;
        rig.ts().OldScoAnsi = c.oldSco;
        rig.Feed(B({IAC, DO, 24}));
        for (const std::string& name : c.answers) {
            EXPECT_EQ(rig.Feed(B({IAC, SB, 24, 1, IAC, SE})),
                      Cat({B({IAC, SB, 24, 0}), S(name), B({IAC, SE})}))
                << c.type << " " << name;
        }
    }
}

TEST(TelnetNegotiation, EnvironmentAnswers) {
    Rig rig;
    rig.ts().EnvironmentText = "A=1;B";
    // Refused NEW-ENVIRON falls back to the old option.
    EXPECT_EQ(rig.Feed(B({IAC, DONT, 39})), B({IAC, WILL, 36}));
    // The old option has VAR 1 and VALUE 0; the item without "=" is skipped.
    EXPECT_EQ(rig.Feed(B({IAC, SB, 36, 1, IAC, SE})), B({IAC, SB, 36, 0, 1, 'A', 0, '1', IAC, SE}));
    // The ${OZM_PROGRAM} reference is expanded before sending, here to C:\VZ.EXE; NEW-ENVIRON
    // marks the name with VAR 0 and the value with VALUE 1, the reverse of the old option.
    rig.ts().EnvironmentText = "OZMEL=${OZM_PROGRAM}";
    EXPECT_EQ(rig.Feed(B({IAC, DO, 39})), B({IAC, WILL, 39}));
    EXPECT_EQ(rig.Feed(B({IAC, SB, 39, 1, IAC, SE})),
              Cat({B({IAC, SB, 39, 0, 0}), S("OZMEL"), B({1}), S("C:\\VZ.EXE"), B({IAC, SE})}));
    EXPECT_TRUE(rig.host.Logged("[S: 0 OZMEL 1 C:\\VZ.EXE]"));
}

// TERMINAL-TYPE, ENVIRON, NEW-ENVIRON and AUTHENTICATION are answered only
// when the host asks (SEND), and only while this side is willing: a host's
// own IS or INFO, or a SEND for an option refused or never agreed, is
// answered by nothing.
struct CountingSecurity : CapableSecurity {
    // Counts dispatches of AUTHENTICATION subnegotiations and reports failure, so a test sees
    // whether one reached the security at all.
    int authSends = 0;
    bool SrpAuthSend(const TelnetCollector&) override {
        ++authSends;
        return false;
    }
};

TEST(TelnetNegotiation, SubnegotiationsAreAnsweredOnlyWhenAskedForAnAgreedOption) {
    // Expected answers built from EnvironmentText A=1: NEW-ENVIRON IS with VAR 0 and VALUE 1,
    // ENVIRON IS with VAR 1 and VALUE 0, and the default terminal type.
    const Bytes newEnv = B({IAC, SB, 39, 0, 0, 'A', 1, '1', IAC, SE});
    const Bytes oldEnv = B({IAC, SB, 36, 0, 1, 'A', 0, '1', IAC, SE});
    const Bytes ttype = Cat({B({IAC, SB, 24, 0}), S("VT220"), B({IAC, SE})});
    struct Case {
        const char* what;
        Bytes agreed;    // negotiation first, its answers not checked
        Bytes sub;       // then the subnegotiation
        Bytes answer;    // what this side sends for it
        int authSends = 0;
    } cases[] = {
        {"NEW-ENVIRON SEND", B({IAC, DO, 39}), B({IAC, SB, 39, 1, IAC, SE}), newEnv},
        {"NEW-ENVIRON IS", B({IAC, DO, 39}), B({IAC, SB, 39, 0, 0, 'X', 1, 'y', IAC, SE}), {}},
        {"NEW-ENVIRON INFO", B({IAC, DO, 39}), B({IAC, SB, 39, 2, IAC, SE}), {}},
        {"NEW-ENVIRON SEND never agreed", {}, B({IAC, SB, 39, 1, IAC, SE}), {}},
        {"NEW-ENVIRON SEND after DONT", B({IAC, DO, 39, IAC, DONT, 39}),
         B({IAC, SB, 39, 1, IAC, SE}), {}},
        {"ENVIRON SEND after DO ENVIRON was refused", B({IAC, DO, 39, IAC, DO, 36}),
         B({IAC, SB, 36, 1, IAC, SE}), {}},
        {"ENVIRON SEND after the fallback from NEW-ENVIRON", B({IAC, DO, 39, IAC, DONT, 39}),
         B({IAC, SB, 36, 1, IAC, SE}), oldEnv},
        {"ENVIRON SEND", B({IAC, DO, 36}), B({IAC, SB, 36, 1, IAC, SE}), oldEnv},
        {"ENVIRON IS", B({IAC, DO, 36}), B({IAC, SB, 36, 0, 1, 'X', IAC, SE}), {}},
        {"ENVIRON SEND after DONT", B({IAC, DO, 36, IAC, DONT, 36}),
         B({IAC, SB, 36, 1, IAC, SE}), {}},
        {"TERMINAL-TYPE SEND", B({IAC, DO, 24}), B({IAC, SB, 24, 1, IAC, SE}), ttype},
        {"TERMINAL-TYPE IS", B({IAC, DO, 24}), Cat({B({IAC, SB, 24, 0}), S("VT100"), B({IAC, SE})}),
         {}},
        {"TERMINAL-TYPE SEND never agreed", {}, B({IAC, SB, 24, 1, IAC, SE}), {}},
        {"TERMINAL-TYPE SEND after DONT", B({IAC, DO, 24, IAC, DONT, 24}),
         B({IAC, SB, 24, 1, IAC, SE}), {}},
        {"AUTHENTICATION SEND", B({IAC, DO, 37}), B({IAC, SB, 37, 1, 5, 0, IAC, SE}), {}, 1},
        {"AUTHENTICATION SEND never agreed", {}, B({IAC, SB, 37, 1, 5, 0, IAC, SE}), {}, 0},
        {"AUTHENTICATION SEND after DONT", B({IAC, DO, 37, IAC, DONT, 37}),
         B({IAC, SB, 37, 1, 5, 0, IAC, SE}), {}, 0},
    };
    // Every case attaches CountingSecurity so AUTHENTICATION can be agreed; the first Feed's
    // answers are discarded, so only the subnegotiation's answer is compared, and only an agreed
    // AUTHENTICATION SEND reaches SrpAuthSend.
    for (const Case& c : cases) {
        CountingSecurity security;
        Rig rig(&security);
        rig.ts().EnvironmentText = "A=1";
        rig.Feed(c.agreed);
        Bytes data;
        EXPECT_EQ(rig.Feed(c.sub, &data), c.answer) << c.what;
        EXPECT_TRUE(data.empty()) << c.what;
        EXPECT_EQ(security.authSends, c.authSends) << c.what;
    }
}

TEST(TelnetNegotiation, SubnegotiationPayloadsDoubleIac) {
    Rig rig;
    // Agree TERMINAL-TYPE and NEW-ENVIRON first; a 255 byte in any payload then goes out doubled
    // so the host does not read it as IAC.
    rig.Feed(B({IAC, DO, 24, IAC, DO, 39}));
    rig.ts().TermNameList = "A\xFF";
    EXPECT_EQ(rig.Feed(B({IAC, SB, 24, 1, IAC, SE})), B({IAC, SB, 24, 0, 'A', IAC, IAC, IAC, SE}));
    rig.ts().EnvironmentText = "\xFF=\xFF";
    EXPECT_EQ(rig.Feed(B({IAC, SB, 39, 1, IAC, SE})),
              B({IAC, SB, 39, 0, 0, IAC, IAC, 1, IAC, IAC, IAC, SE}));
    // NEW-ENVIRON's own codes (VAR 0, VALUE 1, ESC 2, USERVAR 3) inside a name or value go after
    // an ESC, so that the host reads them as text; the old option has no ESC.
    rig.ts().EnvironmentText = "A\x01=\x02\x03" "b";
    // The name A\x01 becomes A, ESC, 1; the value \x02\x03b becomes ESC 2, ESC 3, b.
    EXPECT_EQ(rig.Feed(B({IAC, SB, 39, 1, IAC, SE})),
              B({IAC, SB, 39, 0, 0, 'A', 2, 1, 1, 2, 2, 2, 3, 'b', IAC, SE}));
    // A window 255 columns wide.
    rig.host.columns = 255;
    rig.Feed(B({IAC, DO, 31}));
    // Width 255 and height 511 go as 16-bit values, high byte first: 0, 255 and 1, 255, with each
    // 255 doubled.
    rig.layer->TelnetSendWindowSize(255, 511);
    EXPECT_EQ(rig.socket.TakeSent(), B({IAC, SB, 31, 0, IAC, IAC, 1, IAC, IAC, IAC, SE}));
}

TEST(TelnetNegotiation, WindowSizeOnResizeOnlyWhenAgreed) {
    // A size goes out only while NAWS is agreed: nothing before DO NAWS, 132 by 43 as 0, 132, 0,
    // 43 after it, and nothing after DONT NAWS, which itself gets no reply.
    Rig rig;
    rig.layer->TelnetSendWindowSize(132, 43);
    EXPECT_EQ(rig.socket.TakeSent(), B({}));
    rig.Feed(B({IAC, DO, 31}));
    rig.layer->TelnetSendWindowSize(132, 43);
    EXPECT_EQ(rig.socket.TakeSent(), B({IAC, SB, 31, 0, 132, 0, 43, IAC, SE}));
    EXPECT_TRUE(rig.host.Logged("[S:IAC SB NAWS 0 132 0 43 IAC SE]"));
    rig.Feed(B({IAC, DONT, 31}));
    EXPECT_EQ(rig.socket.TakeSent(), B({}));
    rig.layer->TelnetSendWindowSize(80, 24);
    EXPECT_EQ(rig.socket.TakeSent(), B({}));
}

TEST(TelnetNegotiation, InitialOffers) {
    CapableSecurity security;
    LayerRig rig(true);
    rig.layer->Attach(&rig.socket, &rig.host, &security);
    ASSERT_EQ(rig.Open(), kCommOk);
    // Opening offers: DO ECHO, WILL TERMINAL-TYPE, WILL NAWS and WILL NEW-ENVIRON, then, with
    // security, WILL ENCRYPT, DO ENCRYPT and WILL AUTHENTICATION.
    EXPECT_EQ(rig.socket.TakeSent(), B({IAC, DO,  1,    IAC, WILL, 24, IAC, WILL, 31,   IAC, WILL,
                                        39,  IAC, WILL, 38,  IAC,  DO, 38,  IAC,  WILL, 37}));
    // Without security behind them, AUTHENTICATION and ENCRYPT are not offered.
    LayerRig plain(true);
    ASSERT_EQ(plain.Open(), kCommOk);
    EXPECT_EQ(plain.socket.TakeSent(),
              B({IAC, DO, 1, IAC, WILL, 24, IAC, WILL, 31, IAC, WILL, 39}));
    LayerRig other(true);
    auto& ts = other.layer->settings.telnet;
    // Binary on, window size and both security modes off: the NAWS offer is left out and DO BINARY
    // goes last.
    ts.TelnetBinary = true;
    ts.SendWindowSize = false;
    ts.SrpAuthMode = ts.SrpEncryptMode = 0;
    ASSERT_EQ(other.Open(), kCommOk);
    EXPECT_EQ(other.socket.TakeSent(), B({IAC, DO, 1, IAC, WILL, 24, IAC, WILL, 39, IAC, DO, 0}));
    // DO ECHO was an offer, so the host's WILL ECHO is still answered.
    other.socket.Arrive(B({IAC, WILL, 1, IAC, WILL, 0}));
    other.ReadAll();
    EXPECT_EQ(other.socket.TakeSent(), B({IAC, DO, 1, IAC, DO, 0}));
}

// The host agreeing to what this side offered at the start is not answered
// again (that would start a loop of agreements); a host refusing an offer
// gets no answer either.
TEST(TelnetNegotiation, AgreementsToTheOffersAreNotAnsweredAgain) {
    struct SupportCounter : CapableSecurity {
        // Counts TelnetEncryptSendSupport calls; only the host's WILL ENCRYPT, agreeing to the
        // offered DO ENCRYPT, makes one.
        int supports = 0;
        void TelnetEncryptSendSupport() override { ++supports; }
    };
    const struct {
        const char* what;
        Bytes in;
        Bytes out;
        int supports = 0;
    } cases[] = {
        {"DO NAWS offered", B({IAC, DO, 31}), B({IAC, SB, 31, 0, 80, 0, 24, IAC, SE})},
        {"DO TERMINAL-TYPE offered", B({IAC, DO, 24}), B({})},
        {"DO NEW-ENVIRON offered", B({IAC, DO, 39}), B({})},
        {"DO AUTHENTICATION offered", B({IAC, DO, 37}), B({})},
        {"DO ENCRYPT offered", B({IAC, DO, 38}), B({})},
        {"WILL ENCRYPT asked for", B({IAC, WILL, 38}), B({}), 1},
        {"DONT NAWS offered", B({IAC, DONT, 31, IAC, DO, 31}),
         B({IAC, WILL, 31, IAC, SB, 31, 0, 80, 0, 24, IAC, SE})},
        {"DONT AUTHENTICATION offered", B({IAC, DONT, 37, IAC, DO, 37}), B({IAC, WILL, 37})},
        {"DONT ENCRYPT offered", B({IAC, DONT, 38, IAC, DO, 38}), B({IAC, WILL, 38})},
    };
    // Each case opens afresh with security, so every offer is out; the host's agreement gets no
    // repeated WILL or DO, though DO NAWS still brings the 80 by 24 size. A DONT followed by a DO
    // is a new request and is answered in full.
    for (const auto& c : cases) {
        SupportCounter security;
        LayerRig rig(true);
        rig.layer->Attach(&rig.socket, &rig.host, &security);
        ASSERT_EQ(rig.Open(), kCommOk);
        rig.socket.TakeSent();
        rig.socket.Arrive(c.in);
        rig.ReadAll();
        EXPECT_EQ(rig.socket.TakeSent(), c.out) << c.what;
        EXPECT_EQ(security.supports, c.supports) << c.what;
    }
}

TEST(TelnetCollector, OnlyDataReachesTheReader) {
    // Each case gives the bytes in, the data that must come out, and a log line expected, if any.
    struct Case {
        const char* what;
        Bytes in;
        Bytes data;
        // Traces: 75 payload bytes after IAC SB 99 fit while 76 overflow and are dropped up to the
        // closing IAC SE; in the huge case IAC IAC SE is escaped data, so the next IAC SE ends it;
        // IAC followed by a command other than SE abandons the subnegotiation and that command is
        // taken instead.
        const char* logged;
    } cases[] = {
        {"doubled IAC", Cat({S("A"), B({IAC, IAC}), S("B")}), Cat({S("A"), B({255}), S("B")}),
         nullptr},
        {"NOP and an unknown command", Cat({B({IAC, 241, IAC, 200}), S("x")}), S("x"),
         "[R:IAC 200]"},
        {"240 inside a subnegotiation is data",
         Cat({S("x"), B({IAC, SB, 99, 1, SE, 2, IAC, SE}), S("z")}), S("xz"),
         "[R:IAC SB 99 1 240 2 IAC SE]"},
        {"doubled IAC inside a subnegotiation",
         Cat({B({IAC, SB, 99, 1, IAC, IAC, 2, IAC, SE}), S("z")}), S("z"),
         "[R:IAC SB 99 1 255 2 IAC SE]"},
        {"75 data bytes fit", Cat({B({IAC, SB, 99}), Bytes(75, 'q'), B({IAC, SE}), S("z")}), S("z"),
         nullptr},
        {"76 data bytes overflow and are skipped, not shown",
         Cat({B({IAC, SB, 99}), Bytes(76, 'q'), B({IAC, SE}), S("z")}), S("z"),
         "[R:iac-string overflow]"},
        {"a huge subnegotiation is bounded",
         Cat({B({IAC, SB, 99}), Bytes(20000, 'q'), B({IAC, IAC, SE, IAC, SE}), S("z")}), S("z"),
         "[R:iac-string overflow]"},
        {"abandoned subnegotiation", Cat({B({IAC, SB, 99, 1, IAC, 241}), S("ok")}), S("ok"),
         "[R:IAC NOP]"},
        {"split across receives",
         Cat({S("a"), B({IAC}), B({SB, 24}), B({1, IAC}), B({SE}), S("b")}), S("ab"), nullptr},
        {"a run of commands that are only logged",
         Cat({S("a"), B({IAC, 241, IAC, 242, IAC, 249, IAC, 240, IAC, 241}), S("b")}), S("ab"),
         "[R:IAC GA]"},
        {"an AUTHENTICATION REPLY among long data",
         Cat({B({IAC, SB, 37, 2}), Bytes(100, 'q'), B({IAC, SE}), S("z")}), S("z"),
         "[R:iac-string overflow]"},
    };
    // In small pieces the processor sees the bytes one by one; in one piece
    // it takes runs of commands that need no answer at once.
    for (const int chunk : {3, 65536}) {
        // A fresh rig per case and chunk size, the socket handing out at most chunk bytes per
        // receive.
        for (const Case& c : cases) {
            Rig rig;
            rig.socket.maxChunk = chunk;
            Bytes data;
            rig.Feed(c.in, &data);
            EXPECT_EQ(data, c.data) << c.what << " " << chunk;
            // Every input ends outside a command, so no partial command may be left collecting.
            EXPECT_FALSE(rig.layer->telnet.Collecting()) << c.what << " " << chunk;
            if (c.logged != nullptr) {
                EXPECT_TRUE(rig.host.Logged(c.logged)) << c.what << " " << chunk;
            }
        }
    }
}

TEST(TelnetCollector, AbandonedSubnegotiationStartsTheNextCommand) {
    Rig rig;
    Bytes data;
    // IAC WILL inside a subnegotiation abandons it and is answered as a new command with DO ECHO;
    // the data after it still arrives.
    EXPECT_EQ(rig.Feed(Cat({B({IAC, SB, 99, 1, IAC, WILL, 1}), S("ok")}), &data), B({IAC, DO, 1}));
    EXPECT_EQ(data, S("ok"));
}

TEST(TelnetCollector, DispatchedSubnegotiationHoldsItsData) {
    struct Recorder : TelnetSecurity {
        TelnetCollector seen;
        bool Available() override { return true; }
        bool SrpAuthSend(const TelnetCollector& c) override {
            // Keeps a copy of the collector as it was dispatched for the AUTHENTICATION SEND.
            seen = c;
            return true;
        }
    } security;
    Rig rig;
    rig.layer->Attach(&rig.socket, &rig.host, &security);
    rig.Feed(B({IAC, DO, 37}));
    rig.Feed(B({IAC, SB, 37, 1, 5, IAC, IAC, SE, IAC, SE}));
    // The ten bytes in become nine: the doubled IAC is stored once, while the 240 after it stays
    // as data; the test also expects the host's auto-login to have been stopped once.
    ASSERT_EQ(security.seen.count, 9);
    EXPECT_EQ(Bytes(security.seen.bytes, security.seen.bytes + 9),
              B({IAC, SB, 37, 1, 5, 255, SE, IAC, SE}));
    EXPECT_EQ(rig.host.autoLoginStops, 1);
    EXPECT_TRUE(rig.host.Logged("[R:IAC SB AUTH SEND 5 255 240 IAC SE]"));
}

}  // namespace
}  // namespace connections
