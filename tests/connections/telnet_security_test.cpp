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
    uint8_t encryptMode = 1;
    int encryptionLost = 0;
    bool passwordGiven = true;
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
    uint8_t SrpEncryptMode() override { return encryptMode; }
    void EncryptionLost() override { ++encryptionLost; }
    std::string UserName() override { return user; }
    void SetUserName(std::string_view name) override { user = std::string(name); }
    bool StoredTextToHost(std::string_view text, bool, std::string& bytes) override {
        bytes = std::string(text);
        return true;
    }
    bool UserNamePrompt(std::string& name) override {
        name = "asked";
        return true;
    }
    bool PasswordPrompt(std::string& p) override {
        p = passwordGiven ? password : "";
        return passwordGiven;
    }
    void MessageBox(std::string_view text) override { boxes.emplace_back(text); }
    std::string MessageText(uint16_t id) override {
        switch (id) {
            case 14002: return "SRP authentication failed";
            case 14003: return "Encryption protocol error";
            case 28100: return "unsafe group";
            case 28101: return "unusable value";
            default: return "";
        }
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
        SrpAuthReset();
        TelnetEncryptReset();
        SetSecurityLink(nullptr);
    }
    // A new connection on which the host asked for SRP and got our answer.
    void StartLogin() {
        SrpAuthReset();
        link.authMode = 1;
        const std::string send = S({255, 250, 37, 1, 5, 0, 255, 240});
        ASSERT_TRUE(
            SrpAuthSend(reinterpret_cast<const uint8_t*>(send.data()), int32_t(send.size())));
        link.sent.clear();
    }
    // A received ENCRYPT subnegotiation with the given body (IACs single).
    void Encrypt(const std::string& body) {
        std::string all = S({255, 250, 38}) + body + S({255, 240});
        TelnetEncryptDispatch(reinterpret_cast<const uint8_t*>(all.data()), int32_t(all.size()));
    }
    // Output encrypted with type after the host's SUPPORT, the key, its IV
    // acceptance and the key id.
    void RunOutput(uint8_t type) {
        Encrypt(S({1, type}));
        GiveKey();
        Encrypt(S({2, type, 2}));
        Encrypt(S({8, 0}));
        ASSERT_NE(link.outputHook, nullptr);
    }
    static void GiveKey() {
        Bytes key(40);
        for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(i);
        TelnetEncryptSessionKey(key.data(), 40, false);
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

bool SevensRandom(uint8_t* out, size_t n) {
    std::memset(out, 7, n);
    return true;
}

constexpr char kGroup1024[] =
    "EEAF0AB9ADB38DD69C33F80AFA8FC5E86072618775FF3C0B9EA2314C9C256576D674DF7496EA81D3383B4813"
    "D692C6E0E0D5D8E250B98BE48E495C1D6089DAD15DC7D7B46154D6B6CE8EF4AD69B15D4982559B297BCF1885"
    "C529F566660E57EC68EDBC3C05726CC02FD4CBF4976EAA9AFD5138FE8376435B9FC61D2FC0EB06E3";

// A group is taken when n is a published SRP prime or a safe prime and g is
// neither 0, 1, n-1 nor n; a prime whose n-1 has small factors, or a prime
// that is not safe, is not.
TEST(Srp, OnlySafeGroupsAreAccepted) {
    const std::string published2048 =
        "AC6BDB41324A9A9BF166DE5E1389582FAF72B6651987EE07FC3192943DB56050A37329CBB4A099ED8193E075"
        "7767A13DD52312AB4B03310DCD7F48A9DA04FD50E8083969EDB767B0CF6095179A163AB3661A05FBD5FAAAE8"
        "2918A9962F0B93B855F97993EC975EEAA80D740ADBF4FF747359D041D5C33EA71D281E446B14773BCA97B43A"
        "23FB801676BD207A436C6481F1D2B9078717461A5B9D32E688F87748544523B524B0D57D5EA77A2775D2ECFA"
        "032CFBDBF52FB3786160279004E57AE6AF874E7303CE53299CCC041C7BC308D82A5698F3A8D0C38271AE35F8"
        "E9DBFBB694B5C803D89F7AE435DE236D525F54759B65E372FCD68EF20FA7111F9E4AFF73";
    // A safe prime that is not among the SRP groups (the second Oakley group).
    const std::string otherSafe =
        "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A0879"
        "8E3404DDEF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B"
        "0BFF5CB6F406B7EDEE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";
    // Prime, but (n-1)/2 is not.
    const std::string notSafe =
        "E10ACB912B786476B235224C3C8673DDAE5FF309509913FF0255A3BDAAA8AF6D28A1EFD0AC664FB5FEDF86"
        "E8C90B6AD006AF968E7C78F38086530E8D0FE183F04B7FBDC2BFC7954CCBA9E217CE68ADFF3B9A489937B8"
        "8E6B17100E9F7599827A432E05616924E2D52861F9B6525ABBC9A14F555BA030BCBD01C4BE439EFEE9B9";
    // Prime, with n-1 a product of primes below 2^16.
    const std::string smooth =
        "10AAEA3782E87AA42A16BFA531AF1D74B03974C1CBF3501D9F7BF112667E750B3C685E46A2073D109EA0058"
        "274322EEFA628CD44919BE88360F003023E3597C63B95DEB2B8C9FB77D8EEE973000877DFDD7ECF61752ACD"
        "36F11172143196B2DFF11464712028FA8C88196C88DEE935BD5C427DCF9EE812F5EF8F414317E009DF9C3D";
    const Bytes n1024 = Hex(kGroup1024);
    Bytes nMinus1 = n1024;
    nMinus1.back() -= 1;
    struct Case {
        Bytes n;
        Bytes g;
        bool accepted;
    } cases[] = {
        {n1024, {2}, true},
        {Hex(published2048), {2}, true},
        {Hex(otherSafe), {2}, true},
        {Hex(notSafe), {2}, false},
        {Hex(smooth), {2}, false},
        {n1024, {1}, false},
        {n1024, {0}, false},
        {n1024, nMinus1, false},
        {n1024, n1024, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(srp::SrpGroupAcceptable(c.n.data(), c.n.size(), c.g.data(), c.g.size()),
                  c.accepted)
            << srp::SrpToHex(c.n.data(), 8) << " g " << c.g.size();
    }

    // In a sound group, B of 1 or n-1 fixes the secret whatever the password:
    // no key comes of it.
    const uint8_t g = 2, salt[4] = {1, 2, 3, 4};
    srp::SetSrpRandomSource(SevensRandom);
    for (const Bytes& b : {Bytes{1}, nMinus1}) {
        srp::SrpClient* c = srp::SrpClientOpen("user", n1024.data(), n1024.size(), &g, 1, salt, 4);
        ASSERT_TRUE(srp::SrpClientGenExp(c));
        srp::SrpClientPassword(c, "pw");
        EXPECT_EQ(srp::SrpClientGetKey(c, b.data(), b.size()), nullptr);
        srp::SrpClientFree(c);
    }
    srp::SetSrpRandomSource(nullptr);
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

// With encryption required only the CAST-128 types are offered and taken.
TEST_F(TelnetSecurity, RequiredEncryptionHasNoFortyBitTypes) {
    link.encryptMode = 2;
    TelnetEncryptSupport("SRP", false);
    TelnetEncryptSendSupport();
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(link.sent[1], S({255, 250, 38, 1, 10, 11, 255, 240}));
    link.sent.clear();
    GiveKey();
    Encrypt(S({1, 9, 8}));
    EXPECT_EQ(TelnetEncrypt.outputType, 0);
    Encrypt(S({0, 8, 1, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(link.Logged(">>>SRP: Can't find ttype CAST5_40_CFB64 (8) for initial negotiation"));
    EXPECT_TRUE(link.sent.empty());
    Encrypt(S({1, 9, 11}));
    EXPECT_EQ(TelnetEncrypt.outputType, 11);
}

// A host's REQUEST-END and END give up encryption only where the settings
// allow clear text; where they require it, the connection is given up
// instead, with the output still encrypted and no END sent.
TEST_F(TelnetSecurity, RequiredEncryptionIsNeverGivenUp) {
    for (uint8_t mode : {1, 2}) {
        SCOPED_TRACE(int(mode));
        link.encryptMode = mode;
        link.encryptionLost = 0;
        TelnetEncryptSupport("SRP", false);
        RunOutput(10);
        Encrypt(S({0, 10, 1, 1, 2, 3, 4, 5, 6, 7, 8}));
        Encrypt(S({3}));
        ASSERT_NE(link.inputHook, nullptr);
        link.sent.clear();
        Encrypt(S({6}));
        Encrypt(S({4}));
        if (mode == 2) {
            EXPECT_EQ(link.encryptionLost, 2);
            EXPECT_TRUE(link.sent.empty());
            EXPECT_NE(link.outputHook, nullptr);
            EXPECT_NE(link.inputHook, nullptr);
        } else {
            EXPECT_EQ(link.encryptionLost, 0);
            ASSERT_EQ(link.sent.size(), 1u);
            EXPECT_EQ(link.sent[0], S({255, 250, 38, 4, 255, 240}));
            EXPECT_EQ(link.outputHook, nullptr);
            EXPECT_EQ(link.inputHook, nullptr);
        }
    }
}

// A repeated FB64_IV_OK for a running stream changes nothing: the stream
// goes on where it was instead of repeating its key stream.
TEST_F(TelnetSecurity, ARepeatedIvAcceptanceLeavesTheStreamRunning) {
    for (uint8_t type : {10, 11}) {
        SCOPED_TRACE(int(type));
        Bytes once(16, 'a'), twice(16, 'a');
        TelnetEncryptSupport("SRP", false);
        RunOutput(type);
        link.outputHook(once.data(), 5);
        link.outputHook(once.data() + 5, 11);
        TelnetEncryptSupport("SRP", false);
        RunOutput(type);
        link.outputHook(twice.data(), 5);
        link.sent.clear();
        Encrypt(S({2, type, 2}));
        EXPECT_TRUE(link.sent.empty());
        link.outputHook(twice.data() + 5, 11);
        EXPECT_EQ(once, twice);
    }
}

// START before any session key would decrypt under a key anyone knows: it
// is refused as a START without an input type is.
TEST_F(TelnetSecurity, StartWithoutASessionKeyIsRefused) {
    Encrypt(S({0, 10, 1, 1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(TelnetEncrypt.inputType, 10);
    link.sent.clear();
    Encrypt(S({3}));
    EXPECT_EQ(link.inputHook, nullptr);
    EXPECT_TRUE(link.Logged("SRP: Warning, Cannot decrypt input stream!!!"));
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0], S({255, 250, 38, 6, 255, 240}));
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
         "SRP authentication failed\nThe host says: no way"},
        // A doubled IAC is one data byte; an ACCEPT without an exchange fails.
        {S({5, 0, 2, 255, 255}) + std::string(19, 'x') + S({255, 240}), true, kSrpReject, ""},
        {S({5, 0, 3, 1, 2}), false, 0, ""},
        {S({6, 0, 1, 255, 240}), false, 0, ""},
        {S({5, 0, 1, 255, 7}), false, 0, ""},
        // A weak group is refused and ends the login: no exponent goes out.
        {S({5, 0, 9, 0, 1, 23, 0, 1, 2, 0, 1, 9, 255, 240}), true, kSrpReject,
         "SRP authentication failed: unsafe group"},
    };
    for (const Case& c : cases) {
        StartLogin();
        link.boxes.clear();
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
    // Cancel in the password dialog ends the login after the exponent: the
    // host's challenge then gets no proof.
    link.passwordGiven = false;
    StartLogin();
    srp::SetSrpRandomSource(SevensRandom);
    const Bytes n = Hex(kGroup1024);
    std::string params = S({5, 0, 9, 0, 128});
    for (uint8_t b : n) params += b == 255 ? S({255, 255}) : S({b});
    params += S({0, 1, 2, 0, 2, 1, 2, 255, 240});
    link.input.assign(params.begin(), params.end());
    bool cancelled = false;
    SrpAuthReply(cancelled);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].substr(0, 7), S({255, 250, 37, 0, 5, 0, 8}));
    EXPECT_EQ(SrpLastReply, kSrpReject);
    const std::string challenge = S({5, 0, 3, 7, 7, 7, 255, 240});
    link.input.assign(challenge.begin(), challenge.end());
    SrpAuthReply(cancelled);
    EXPECT_EQ(link.sent.size(), 1u);
    link.passwordGiven = true;
    srp::SetSrpRandomSource(nullptr);

    // Reply data beyond the cap is read through IAC SE and dropped.
    StartLogin();
    link.input.assign({5, 0, 1});
    link.input.insert(link.input.end(), 5000, 'z');
    link.input.insert(link.input.end(), {255, 240});
    bool consumed = false;
    SrpAuthReply(consumed);
    EXPECT_TRUE(consumed);
    EXPECT_TRUE(link.input.empty());
}

}  // namespace
