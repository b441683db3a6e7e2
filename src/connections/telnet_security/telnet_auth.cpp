#include "connections/telnet_security/telnet_auth.h"

#include <openssl/crypto.h>

#include <string>
#include <vector>

#include "connections/telnet_security/security_link.h"
#include "connections/telnet_security/srp_client.h"
#include "connections/telnet_security/telnet_encrypt.h"

namespace connections::telsec {

uint32_t SrpLastReply = 0;

namespace {

constexpr uint8_t kOption = 37;
constexpr uint8_t kIs = 0, kName = 3;
constexpr uint8_t kTypeSrp = 5;
constexpr uint8_t kModifiers = 0;
constexpr uint8_t kAuth = 0, kResponse = 4, kExp = 8;
constexpr uint8_t kIac = 255, kSe = 240;
constexpr uint16_t kMessageNoCrypt = 14001;
constexpr uint16_t kMessageFailed = 14002;
constexpr uint16_t kMessageUnsafeGroup = 28100;
constexpr uint16_t kMessageUnusableValue = 28101;
// About five seconds of the day clock for the rest of a reply.
constexpr uint32_t kReplyTicks = 90;
// Groups smaller than this give no protection worth the name.
constexpr size_t kMinModulusBits = 1024;

const char* const kSubNames[] = {"", "REJECT", "ACCEPT", "CHALLENGE", "RESPONSE",
                                 "", "",       "",       "EXP",       "PARAMS"};

std::string SubName(uint8_t sub) {
    return sub < 10 ? kSubNames[sub] : std::to_string(sub);
}

struct AuthState {
    srp::SrpClient* client = nullptr;
    bool responseSent = false;
    // The host's proof was verified: the login is over, and nothing the host
    // sends for it later counts.
    bool verified = false;
    // We answered the host's SEND with SRP and the exchange has not ended:
    // only then does a REPLY count.
    bool underWay = false;
    // The user was told once on this connection that the login failed.
    bool failureShown = false;
    std::string userName;
};
AuthState Auth;

// A trace line: the head, then the data in decimal, broken after 70
// characters.
void Trace(bool sent, std::string line, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        line += ' ';
        line += std::to_string(data[i]);
        if (line.size() > 70) {
            sent ? Link().LogSent(line) : Link().LogReceived(line);
            line.clear();
        }
    }
    line += " IAC SE";
    sent ? Link().LogSent(line) : Link().LogReceived(line);
}

void SendIs(uint8_t sub, const uint8_t* data, size_t length) {
    std::string body{char(kIs), char(kTypeSrp), char(kModifiers), char(sub)};
    body.append(reinterpret_cast<const char*>(data), length);
    Link().Send(Subnegotiation(kOption, body));
    Trace(true, "IAC SB AUTH IS SRP CLIENT|ONE-WAY " + SubName(sub), data, length);
}

bool SrpOffered(const uint8_t* bytes, int32_t count) {
    // IAC SB AUTHENTICATION SEND, then type and modifier pairs, then IAC SE.
    for (int32_t i = 4; i + 1 < count - 2; i += 2)
        if (bytes[i] == kTypeSrp && bytes[i + 1] == kModifiers) return true;
    return false;
}

// A field of PARAMS: a 16-bit big-endian length and the bytes.
bool TakeField(const std::vector<uint8_t>& data, size_t& pos, const uint8_t*& field,
               size_t& length) {
    if (pos + 2 > data.size()) return false;
    length = size_t(data[pos]) << 8 | data[pos + 1];
    pos += 2;
    if (pos + length > data.size()) return false;
    field = data.data() + pos;
    pos += length;
    return true;
}

size_t SignificantBits(const uint8_t* bytes, size_t length) {
    size_t i = 0;
    while (i < length && bytes[i] == 0) ++i;
    if (i == length) return 0;
    size_t bits = (length - i - 1) * 8;
    for (uint8_t b = bytes[i]; b != 0; b >>= 1) ++bits;
    return bits;
}

// Tells the user the login failed, once a connection: a host cannot hold the
// window with box after box.
void ShowFailure(const std::string& text) {
    if (Auth.failureShown) {
        Link().DebugLog("SRP: further failure not shown: " + text);
        return;
    }
    Auth.failureShown = true;
    Link().MessageBox(text);
}

// Frees the client of the exchange; the exchange itself goes on.
void ReleaseClient() {
    srp::SrpClientFree(Auth.client);
    Auth.client = nullptr;
    Auth.responseSent = false;
}

// Ends the exchange as failed: the client is released, so nothing more is
// sent for it and a later ACCEPT cannot count; the user is told why unless
// the user ended it.
void EndFailed(std::string_view why, uint16_t reason) {
    Link().DebugLog(why);
    SrpClientClose();
    SrpLastReply = kSrpReject;
    if (reason != 0)
        ShowFailure(Link().MessageText(kMessageFailed) + ": " + Link().MessageText(reason));
}

// The host's own words, as plain printable text of a bounded length.
std::string HostWords(const std::vector<uint8_t>& data) {
    constexpr size_t kMaxWords = 200;
    std::string text;
    for (uint8_t b : data) {
        if (text.size() >= kMaxWords) break;
        if (b >= 0x20 && b != 0x7F) text.push_back(char(b));
    }
    return text;
}

void HandleParams(const std::vector<uint8_t>& data) {
    size_t pos = 0;
    const uint8_t *n = nullptr, *g = nullptr, *s = nullptr;
    size_t nLength = 0, gLength = 0, sLength = 0;
    if (!TakeField(data, pos, n, nLength) || !TakeField(data, pos, g, gLength) ||
        !TakeField(data, pos, s, sLength))
        return;
    // A weak group (n under 1024 bits, not a safe prime, g outside 2..n-2)
    // or numbers too long to hold are refused: no exponent is computed for
    // them, and nothing is sent.
    if (SignificantBits(n, nLength) < kMinModulusBits || nLength > srp::kSrpMaxNumber ||
        gLength > srp::kSrpMaxNumber || sLength > srp::kSrpMaxSalt ||
        !srp::SrpGroupAcceptable(n, nLength, g, gLength)) {
        EndFailed("SRP: unsafe group refused (n of " +
                      std::to_string(SignificantBits(n, nLength)) + " bits)",
                  kMessageUnsafeGroup);
        return;
    }
    ReleaseClient();
    Auth.client = srp::SrpClientOpen(Auth.userName, n, nLength, g, gLength, s, sLength);
    if (Auth.client == nullptr) return;
    uint8_t probe = 0;
    if (!Link().RandomBytes(&probe, 1)) Link().DebugLog(Link().MessageText(kMessageNoCrypt));
    if (!srp::SrpClientGenExp(Auth.client)) {
        SrpClientClose();
        return;
    }
    SendIs(kExp, Auth.client->A, Auth.client->ALength);
    std::string password;
    const bool given = Link().PasswordPrompt(password);
    if (given) {
        std::string hostPassword = Link().HostText(password);
        srp::SrpClientPassword(Auth.client, hostPassword);
        OPENSSL_cleanse(hostPassword.data(), hostPassword.size());
    }
    OPENSSL_cleanse(password.data(), password.size());
    // Cancel ends the login: no proof is made from an empty password.
    if (!given) EndFailed("SRP: password prompt cancelled, authentication ended", 0);
}

void HandleChallenge(const std::vector<uint8_t>& data) {
    // One proof per exchange: a repeated CHALLENGE is not answered.
    if (Auth.client == nullptr || Auth.responseSent) return;
    // Without a key there is no proof to send: the exchange ends as failed,
    // since only a host in the middle sends such a value.
    if (srp::SrpClientGetKey(Auth.client, data.data(), data.size()) == nullptr) {
        EndFailed("SRP: the host's public value cannot be used", kMessageUnusableValue);
        return;
    }
    SendIs(kResponse, srp::SrpClientResponse(Auth.client), srp::kSrpProofLength);
    Auth.responseSent = true;
}

void HandleAccept(const std::vector<uint8_t>& data) {
    if (Auth.client == nullptr || data.size() < srp::kSrpProofLength || !Auth.responseSent) {
        SrpLastReply = kSrpReject;
        return;
    }
    if (srp::SrpClientVerify(Auth.client, data.data()) != 0) {
        SrpClientClose();
        ShowFailure(Link().MessageText(kMessageFailed));
        SrpLastReply = kSrpReject;
        return;
    }
    Auth.verified = true;
    TelnetEncryptSessionKey(Auth.client->sessionKey, int32_t(srp::kSrpKeyLength), false);
}

// The host turned the login down: the exchange ends, and what the host wrote
// is shown as its words, not as a message of the program's.
void HandleReject(const std::vector<uint8_t>& data) {
    const std::string words = HostWords(data);
    Link().DebugLog("SRP authentication rejected: " + words);
    SrpClientClose();
    std::string text = Link().MessageText(kMessageFailed);
    if (!words.empty()) text += "\nThe host says: " + words;
    ShowFailure(text);
}

}  // namespace

bool SrpAuthSend(const uint8_t* bytes, int32_t count) {
    if (Link().SrpAuthMode() == 0 || !SrpOffered(bytes, count)) {
        Link().Send(Subnegotiation(kOption, std::string{char(kIs), 0, 0}));
        Link().LogSent("IAC SB AUTH 0 0 0 IAC SE");
        return false;
    }
    if (Link().UserName().empty()) {
        std::string name;
        Link().UserNamePrompt(name);
        Link().SetUserName(name);
    }
    // The name as the host's set spells it, which its password file keeps; one that set cannot
    // spell goes empty, and the host refuses it.
    Link().StoredTextToHost(Link().UserName(), true, Auth.userName);
    std::string body(1, char(kName));
    body += Auth.userName;
    Link().Send(Subnegotiation(kOption, body));
    Link().LogSent("IAC SB AUTH NAME " + Auth.userName + " IAC SE");
    const std::string is{char(kIs), char(kTypeSrp), char(kModifiers), char(kAuth)};
    Link().Send(Subnegotiation(kOption, is));
    Link().LogSent("-IAC SB AUTH IS SRP CLIENT|ONE-WAY AUTH IAC SE");
    Auth.underWay = true;
    return true;
}

bool SrpAuthReply(bool& consumed) {
    consumed = false;
    const uint32_t deadline = Link().Ticks() + kReplyTicks;
    uint8_t type = 0, modifiers = 0, sub = 0;
    if (!Link().ReadByte(type, deadline) || type != kTypeSrp) return false;
    if (!Link().ReadByte(modifiers, deadline) || modifiers != kModifiers) return false;
    if (!Link().ReadByte(sub, deadline)) return false;
    std::vector<uint8_t> data;
    for (;;) {
        uint8_t b = 0;
        if (!Link().ReadByte(b, deadline)) return false;
        if (b == kIac) {
            if (!Link().ReadByte(b, deadline)) return false;
            if (b == kSe) break;
            if (b != kIac) return false;
        }
        // Data past the cap is read and dropped, so the reply still ends
        // at its IAC SE.
        if (data.size() < size_t(kMaxReplyData)) data.push_back(b);
    }
    consumed = true;
    Trace(false, "SRP CLIENT|ONE-WAY " + SubName(sub), data.data(), data.size());
    if (Auth.verified) {
        // A second ACCEPT, CHALLENGE or anything else neither fails nor
        // restarts the login the host already proved.
        Link().DebugLog("SRP: " + SubName(sub) + " after the finished login ignored");
        OPENSSL_cleanse(data.data(), data.size());
        return false;
    }
    if (!Auth.underWay) {
        // Nothing of ours to answer: a host's REJECT here is no failed login
        // of the user's, and its PARAMS no reason to ask for a password.
        Link().DebugLog("SRP: " + SubName(sub) + " with no login of ours under way ignored");
        OPENSSL_cleanse(data.data(), data.size());
        return false;
    }
    SrpLastReply = sub;
    switch (sub) {
        case kSrpParams:
            HandleParams(data);
            OPENSSL_cleanse(data.data(), data.size());
            return true;
        case kSrpChallenge: HandleChallenge(data); break;
        case kSrpAccept: HandleAccept(data); break;
        case kSrpReject: HandleReject(data); break;
        default: break;
    }
    return false;
}

void SrpClientClose() {
    ReleaseClient();
    Auth.verified = false;
    Auth.underWay = false;
}

void SrpAuthReset() {
    SrpClientClose();
    SrpLastReply = 0;
    Auth.failureShown = false;
}

}  // namespace connections::telsec
