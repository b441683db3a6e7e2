// The Telnet security options on their own: CAST against its published
// vectors, the SRP client's arithmetic edges, and the ENCRYPT and
// AUTHENTICATION messages as bytes, over a recording link.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "connections/telnet_security/cast_feedback.h"
#include "connections/telnet_security/security_link.h"
#include "connections/telnet_security/srp_client.h"
#include "connections/telnet_security/telnet_auth.h"
#include "connections/telnet_security/telnet_encrypt.h"

namespace {

using namespace connections::telsec;
namespace srp = connections::srp;
using Bytes = std::vector<uint8_t>;

Bytes Hex(std::string_view text) {
    Bytes out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        if (text[i] == ' ') {
            --i;
            continue;
        }
        out.push_back(uint8_t(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

std::string S(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out += char(b);
    return out;
}

class RecordingLink : public SecurityLink {
  public:
    std::vector<std::string> sent;
    std::vector<std::string> log;
    std::vector<std::string> boxes;
    std::deque<uint8_t> input;
    InputHookFn inputHook = nullptr;
    OutputHookFn outputHook = nullptr;
    uint8_t authMode = 1;
    std::string user = "someone";
    std::string password = "secret";

    bool Send(const std::string& bytes) override {
        sent.push_back(bytes);
        return true;
    }
    void LogSent(std::string_view t) override { log.push_back("S:" + std::string(t)); }
    void LogReceived(std::string_view t) override { log.push_back("R:" + std::string(t)); }
    void DebugLog(std::string_view t) override { log.push_back(std::string(t)); }
    bool RandomBytes(uint8_t* out, size_t count) override {
        for (size_t i = 0; i < count; ++i) out[i] = uint8_t(0x40 + i);
        return true;
    }
    void SetInputHook(InputHookFn hook) override { inputHook = hook; }
    void SetOutputHook(OutputHookFn hook) override { outputHook = hook; }
    bool ReadByte(uint8_t& out, uint32_t) override {
        if (input.empty()) return false;
        out = input.front();
        input.pop_front();
        return true;
    }
    uint32_t Ticks() override { return 100; }
    bool DeadlinePassed(uint32_t) override { return input.empty(); }
    uint8_t SrpAuthMode() override { return authMode; }
    std::string UserName() override { return user; }
    void SetUserName(std::string_view name) override { user = std::string(name); }
    std::string ExpandVariables(std::string_view text) override { return std::string(text); }
    bool UserNamePrompt(std::string& name) override {
        name = "asked";
        return true;
    }
    bool PasswordPrompt(std::string& p) override {
        p = password;
        return true;
    }
    void MessageBox(std::string_view text) override { boxes.emplace_back(text); }
    std::string MessageText(uint16_t id) override {
        return id == 14002 ? "SRP authentication failed"
                           : id == 14003 ? "Encryption protocol error" : "";
    }
    bool Logged(std::string_view line) const {
        for (const auto& l : log)
            if (l == line) return true;
        return false;
    }
};

class TelnetSecurity : public ::testing::Test {
  protected:
    void SetUp() override {
        SetSecurityLink(&link);
        TelnetEncryptSupport("SRP", false);
        link.sent.clear();
        link.log.clear();
    }
    void TearDown() override {
        SrpClientClose();
        TelnetEncryptReset();
        SetSecurityLink(nullptr);
    }
    // A received ENCRYPT subnegotiation with the given body (IACs single).
    void Encrypt(const std::string& body) {
        std::string all = S({255, 250, 38}) + body + S({255, 240});
        TelnetEncryptDispatch(reinterpret_cast<const uint8_t*>(all.data()), int32_t(all.size()));
    }
    RecordingLink link;
};

TEST(Cast, PublishedVectorsAndMaintenanceTest) {
    const Bytes plain = Hex("0123456789ABCDEF");
    struct Case {
        const char* key;
        const char* cipher;
    } cases[] = {
        {"0123456712345678234567893456789A", "238B4FE5847E44B2"},
        {"01234567123456782345", "EB6A711A2C02271B"},
        {"0123456712", "7AC816D16E9B302E"},
    };
    for (const Case& c : cases) {
        const Bytes key = Hex(c.key);
        uint8_t out[8];
        CastEcbEncrypt(key.data(), int(key.size()), plain.data(), out);
        EXPECT_EQ(Bytes(out, out + 8), Hex(c.cipher)) << c.key;
    }
    Bytes a = Hex("0123456712345678234567893456789A"), b = a;
    for (int i = 0; i < 1000000; ++i) {
        CastEcbEncrypt(b.data(), 16, a.data(), a.data());
        CastEcbEncrypt(b.data(), 16, a.data() + 8, a.data() + 8);
        CastEcbEncrypt(a.data(), 16, b.data(), b.data());
        CastEcbEncrypt(a.data(), 16, b.data() + 8, b.data() + 8);
    }
    EXPECT_EQ(a, Hex("EEA9D0A249FD3BA6B3436FB89D6DCA92"));
    EXPECT_EQ(b, Hex("B2C95EB00C31AD7180AC05B8E83D696E"));
}

// Each stream gives its plaintext back one byte at a time, and OFB64 ignores
// the exchanged IV.
TEST(Cast, StreamsRoundTripByteByByte) {
    Bytes data(61);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 37 + 1);
    for (bool ofb : {false, true}) {
        CastStreamProbe p;
        p.ofb = ofb;
        for (int i = 0; i < 16; ++i) p.key[i] = uint8_t(i + 1);
        for (int i = 0; i < 8; ++i) p.iv[i] = uint8_t(0xF0 + i);
        Bytes enc(data.size()), dec(data.size());
        CastStreamRun(p, true, data.data(), enc.data(), data.size());
        CastStreamRun(p, false, enc.data(), dec.data(), enc.size());
        EXPECT_EQ(dec, data) << ofb;
        EXPECT_NE(enc, data);
        if (ofb) {
            Bytes other(data.size());
            p.iv[0] ^= 1;
            CastStreamRun(p, true, data.data(), other.data(), data.size());
            EXPECT_EQ(other, enc);
        }
    }
}

TEST(Srp, HexTextAndSessionKeyInterleave) {
    uint8_t out[4] = {};
    EXPECT_EQ(srp::SrpFromHex("abc", out, sizeof out), 2u);
    EXPECT_EQ(Bytes(out, out + 2), Hex("0ABC"));
    EXPECT_EQ(srp::SrpFromHex("0G", out, sizeof out), 1u);
    EXPECT_EQ(out[0], 0);
    const uint8_t lead[] = {0, 0, 0x0A, 0xFF};
    EXPECT_EQ(srp::SrpToHex(lead, 4), "0AFF");
    EXPECT_EQ(srp::SrpToHex(lead, 2), "");

    // Leading zeros are skipped; with an odd count the first significant
    // byte enters neither half.
    uint8_t k1[40], k2[40], k3[40];
    const uint8_t s1[] = {0x00, 0x01, 0x02, 0x03};
    const uint8_t s2[] = {0xEE, 0x02, 0x03};
    const uint8_t s3[] = {0x02, 0x03};
    srp::SrpSessionKey(k1, s1, sizeof s1);
    srp::SrpSessionKey(k2, s2, sizeof s2);
    srp::SrpSessionKey(k3, s3, sizeof s3);
    EXPECT_EQ(0, std::memcmp(k1, k2, 40));
    // Even halves hash the last byte, odd halves the one before it.
    EXPECT_EQ(0, std::memcmp(k1, k3, 40));
}

TEST(Srp, UnusableHostValuesAndExponentLengths) {
    srp::SetSrpRandomSource([](uint8_t* out, size_t n) {
        std::memset(out, 7, n);
        return true;
    });
    Bytes n(128, 0xC5);
    const uint8_t g = 2, salt[4] = {1, 2, 3, 4};
    srp::SrpClient* c = srp::SrpClientOpen("user", n.data(), n.size(), &g, 1, salt, 4);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(srp::SrpClientGenExp(c));
    EXPECT_EQ(c->aLength, 32u);
    srp::SrpClientPassword(c, "pw");
    const uint8_t zero = 0;
    EXPECT_EQ(srp::SrpClientGetKey(c, &zero, 1), nullptr);
    EXPECT_EQ(srp::SrpClientGetKey(c, n.data(), n.size()), nullptr);
    srp::SrpClientFree(c);

    const uint8_t tiny = 23;
    c = srp::SrpClientOpen("user", &tiny, 1, &g, 1, salt, 4);
    ASSERT_TRUE(srp::SrpClientGenExp(c));
    EXPECT_EQ(c->aLength, 1u);
    srp::SrpClientFree(c);

    // Numbers too long to hold are refused, and names are used whole.
    Bytes big(257, 1);
    EXPECT_EQ(srp::SrpClientOpen("u", big.data(), big.size(), &g, 1, salt, 4), nullptr);
    const std::string longA(40, 'a');
    const std::string longB = std::string(39, 'a') + "b";
    srp::SrpClient* a = srp::SrpClientOpen(longA, n.data(), n.size(), &g, 1, salt, 4);
    srp::SrpClient* b = srp::SrpClientOpen(longB, n.data(), n.size(), &g, 1, salt, 4);
    srp::SrpClientPassword(a, "pw");
    srp::SrpClientPassword(b, "pw");
    EXPECT_NE(0, std::memcmp(a->x, b->x, 20));
    srp::SrpClientFree(a);
    srp::SrpClientFree(b);
    srp::SetSrpRandomSource(nullptr);
}

TEST_F(TelnetSecurity, SupportListRequestStartAndCandidate) {
    TelnetEncryptSupport("SRP", false);
    TelnetEncryptSendSupport();
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(link.sent[0], S({255, 250, 38, 5, 255, 240}));
    EXPECT_EQ(link.sent[1], S({255, 250, 38, 1, 10, 11, 8, 9, 255, 240}));
    TelnetEncryptSendSupport();
    EXPECT_EQ(link.sent.size(), 2u);

    // The first listed type this side has is the one, not the table's first;
    // without a key yet it waits, and the key starts it.
    Encrypt(S({1, 9, 10}));
    EXPECT_EQ(TelnetEncrypt.outputType, 9);
    EXPECT_EQ(link.sent.size(), 2u);
    Bytes key(40);
    for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(i);
    TelnetEncryptSessionKey(key.data(), 40, false);
    ASSERT_EQ(link.sent.size(), 3u);
    const std::string& is = link.sent[2];
    EXPECT_EQ(is.substr(0, 6), S({255, 250, 38, 0, 9, 1}));

    // The host accepts the IV and agrees the key id: output is encrypted.
    Encrypt(S({2, 9, 2}));
    EXPECT_EQ(link.sent.back(), S({255, 250, 38, 7, 0, 255, 240}));
    Encrypt(S({8, 0}));
    EXPECT_EQ(link.sent.back(), S({255, 250, 38, 3, 0, 255, 240}));
    EXPECT_NE(link.outputHook, nullptr);
}

TEST_F(TelnetSecurity, MalformedAndUnknownEncryptMessages) {
    struct Case {
        std::string body;
        size_t sends;
        std::string logged;
    } cases[] = {
        {S({9}), 0, "Encryption protocol error"},
        {"", 0, "Encryption protocol error"},
        // An IV of 7 bytes is refused with IV_BAD.
        {S({0, 10, 1, 1, 2, 3, 4, 5, 6, 7}), 1, "FB64: initial vector failed on size"},
        {S({0, 3, 1}), 0, ">>>SRP: Can't find ttype UNKNOWN (3) for initial negotiation"},
        // START with no input type asks the host to stop.
        {S({3}), 1, "SRP: Warning, Cannot decrypt input stream!!!"},
    };
    for (const Case& c : cases) {
        TelnetEncryptSupport("SRP", false);
        link.sent.clear();
        link.log.clear();
        Encrypt(c.body);
        EXPECT_EQ(link.sent.size(), c.sends) << c.logged;
        EXPECT_TRUE(link.Logged(c.logged)) << c.logged;
    }
    TelnetEncryptSupport("SRP", false);
    link.sent.clear();
    Encrypt(S({0, 10, 1, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(link.sent[0], S({255, 250, 38, 2, 10, 3, 255, 240}));
    EXPECT_FALSE(TelnetEncrypt.autoDecrypt);
}

// Key identifiers: an IAC is doubled going out; the CAST types agree only on
// the identifier 0 and answer any other, however long, with an empty one.
TEST_F(TelnetSecurity, KeyIdentifiersAreEscapedAndBounded) {
    EXPECT_EQ(Subnegotiation(38, S({7, 255, 1})), S({255, 250, 38, 7, 255, 255, 1, 255, 240}));
    // Without a type in use the identifier is cleared and echoed empty.
    Encrypt(S({7, 255, 1}));
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0], S({255, 250, 38, 8, 255, 240}));
    Encrypt(S({0, 10, 1, 1, 2, 3, 4, 5, 6, 7, 8}));
    for (const std::string& id : {S({255, 1}), std::string(200, 'k')}) {
        link.sent.clear();
        Encrypt(S({7}) + id);
        ASSERT_EQ(link.sent.size(), 1u);
        EXPECT_EQ(link.sent[0], S({255, 250, 38, 8, 255, 240}));
    }
    link.sent.clear();
    Encrypt(S({7, 0}));
    EXPECT_EQ(link.sent.back(), S({255, 250, 38, 8, 0, 255, 240}));
}

TEST_F(TelnetSecurity, AuthSendChoosesSrpOrTheNullType) {
    const std::string send5 = S({255, 250, 37, 1, 6, 0, 5, 0, 255, 240});
    const std::string sendOther = S({255, 250, 37, 1, 6, 0, 255, 240});
    struct Case {
        const std::string* send;
        uint8_t mode;
        bool chosen;
    } cases[] = {{&send5, 1, true}, {&sendOther, 1, false}, {&send5, 0, false}};
    for (const Case& c : cases) {
        link.sent.clear();
        link.authMode = c.mode;
        EXPECT_EQ(SrpAuthSend(reinterpret_cast<const uint8_t*>(c.send->data()),
                              int32_t(c.send->size())),
                  c.chosen);
        if (c.chosen) {
            ASSERT_EQ(link.sent.size(), 2u);
            EXPECT_EQ(link.sent[0], S({255, 250, 37, 3}) + "someone" + S({255, 240}));
            EXPECT_EQ(link.sent[1], S({255, 250, 37, 0, 5, 0, 0, 255, 240}));
        } else {
            ASSERT_EQ(link.sent.size(), 1u);
            EXPECT_EQ(link.sent[0], S({255, 250, 37, 0, 0, 0, 255, 240}));
        }
    }
}

TEST_F(TelnetSecurity, RepliesReadFromTheConnection) {
    struct Case {
        std::string rest;  // after IAC SB AUTHENTICATION REPLY
        bool consumed;
        uint32_t last;
        std::string box;
    } cases[] = {
        {S({5, 0, 1}) + "no way" + S({255, 240}), true, kSrpReject,
         "SRP authentication failed: no way"},
        // A doubled IAC is one data byte; an ACCEPT without an exchange fails.
        {S({5, 0, 2, 255, 255}) + std::string(19, 'x') + S({255, 240}), true, kSrpReject, ""},
        {S({5, 0, 3, 1, 2}), false, 0, ""},
        {S({6, 0, 1, 255, 240}), false, 0, ""},
        {S({5, 0, 1, 255, 7}), false, 0, ""},
        // A weak group is refused: no exponent goes out.
        {S({5, 0, 9, 0, 1, 23, 0, 1, 2, 0, 1, 9, 255, 240}), true, kSrpParams, ""},
    };
    for (const Case& c : cases) {
        link.sent.clear();
        link.boxes.clear();
        SrpLastReply = 0;
        link.input.assign(c.rest.begin(), c.rest.end());
        bool consumed = false;
        SrpAuthReply(consumed);
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_EQ(SrpLastReply, c.last);
        EXPECT_TRUE(link.sent.empty());
        if (!c.box.empty()) {
            ASSERT_EQ(link.boxes.size(), 1u);
            EXPECT_EQ(link.boxes[0], c.box);
        }
    }
    // Reply data beyond the cap is read through IAC SE and dropped.
    link.input.assign({5, 0, 1});
    link.input.insert(link.input.end(), 5000, 'z');
    link.input.insert(link.input.end(), {255, 240});
    bool consumed = false;
    SrpAuthReply(consumed);
    EXPECT_TRUE(consumed);
    EXPECT_TRUE(link.input.empty());
}

}  // namespace
