/*
 * Runs the four CAST types of the Telnet ENCRYPT option, with one static record per type holding,
 * for each direction, an IV negotiation state and a feedback stream. CastInit clears a record, and
 * CastSession loads the two direction keys and an 8-byte seed. CastStart, CastIs and CastReply
 * then exchange the IV through Link(), and CastKeyId ends the handshake. After that, the layer
 * applies the per-type hooks, which advance a stream one byte at a time through the CFB or OFB
 * step over single CAST blocks.
 */
#include "connections/telnet_security/cast_feedback.h"

// The one-block CAST call is deprecated in OpenSSL 3 but needs no provider,
// unlike the EVP CAST ciphers that live in the legacy module.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/cast.h>
#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "connections/telnet_security/security_link.h"

namespace connections::telsec {
namespace {

// ENCRYPT subcommand codes: the IS and REPLY headers, and the key-id command sent after an
// accepted IV.
constexpr uint8_t kEncryptOption = 38;
constexpr uint8_t kEncIs = 0;
constexpr uint8_t kEncReply = 2;
constexpr uint8_t kEncKeyId = 7;

// One direction's stream; index counts the bytes used from feedback, and 8 means the block is
// spent, so the next byte first makes a new block.
struct Stream {
    uint8_t output[8] = {};
    uint8_t feedback[8] = {};
    uint8_t iv[8] = {};
    CAST_KEY key{};
    int index = 8;
};

// tempFeed is the seed that becomes the encrypt IV, and needStart remembers a CastStart that came
// before the key; state and streams are indexed by kDirDecrypt (0) and kDirEncrypt (1).
struct FeedbackRecord {
    uint8_t tempFeed[8] = {};
    bool keySet = false;
    bool needStart = false;
    int32_t state[2] = {kFbFailed, kFbFailed};
    Stream streams[2];
};

FeedbackRecord records[4];

// Maps types 8 to 11 onto records 0 to 3, so the type must pass IsCastType.
int Slot(uint8_t type) {
    return type - kCast5_40Cfb64;
}

bool IsOfb(uint8_t type) {
    return type == kCast5_40Ofb64 || type == kCast128Ofb64;
}

int KeyBytes(uint8_t type) {
    return type >= kCast128Cfb64 ? 16 : 5;
}

void Block(const CAST_KEY& key, const uint8_t in[8], uint8_t out[8]) {
    uint8_t copy[8];
    std::memcpy(copy, in, 8);
    CAST_ecb_encrypt(copy, out, &key, CAST_ENCRYPT);
    OPENSSL_cleanse(copy, sizeof copy);
}

void KeyStream(Stream& s, const uint8_t* key, int length) {
    CAST_set_key(&s.key, length, key);
    std::memcpy(s.output, s.iv, 8);
    s.index = 8;
}

void SetIv(Stream& s, const uint8_t iv[8]) {
    std::memcpy(s.iv, iv, 8);
    std::memcpy(s.output, iv, 8);
    s.index = 8;
}

// CFB: each new block is the encryption of the last 8 ciphertext bytes, which output collects, so
// byte 8 is keyed by ciphertext bytes 0 to 7.
uint8_t CfbEncryptByte(Stream& s, uint8_t plain) {
    if (s.index == 8) {
        Block(s.key, s.output, s.feedback);
        s.index = 0;
    }
    const uint8_t c = s.feedback[s.index] ^ plain;
    s.output[s.index++] = c;
    return c;
}

// Stores the received ciphertext rather than the plain byte, so the decrypt register stays equal
// to the sender's.
uint8_t CfbDecryptByte(Stream& s, uint8_t cipher) {
    if (s.index == 8) {
        Block(s.key, s.output, s.feedback);
        s.index = 0;
    }
    s.output[s.index] = cipher;
    return cipher ^ s.feedback[s.index++];
}

// OFB: each keystream block is the encryption of the previous one, independent of the data, so the
// same XOR serves both directions.
uint8_t OfbByte(Stream& s, uint8_t b) {
    if (s.index == 8) {
        uint8_t next[8];
        Block(s.key, s.feedback, next);
        std::memcpy(s.feedback, next, 8);
        s.index = 0;
    }
    return b ^ s.feedback[s.index++];
}

std::string Header(uint8_t command, uint8_t type) {
    return std::string{char(command), char(type)};
}

bool SendEncrypt(const std::string& body) {
    return Link().Send(Subnegotiation(kEncryptOption, body));
}

void LogUnknown(const uint8_t* data, int32_t length) {
    char line[32];
    std::snprintf(line, sizeof line, "Unknown option type: %d", length > 0 ? data[0] : -1);
    std::string text = line;
    for (int32_t i = 1; i < length && i <= 16; ++i) {
        std::snprintf(line, sizeof line, " %02x", data[i]);
        text += line;
    }
    Link().DebugLog(text);
    Link().DebugLog("");
}

// One instance per type, because the hook pointer carries no context: the type fixed at compile
// time picks the record and the mode.
template <uint8_t Type>
void EncryptHook(uint8_t* bytes, int32_t count) {
    Stream& s = records[Slot(Type)].streams[kDirEncrypt];
    for (int32_t i = 0; i < count; ++i)
        bytes[i] = IsOfb(Type) ? OfbByte(s, bytes[i]) : CfbEncryptByte(s, bytes[i]);
}

template <uint8_t Type>
uint8_t DecryptHook(uint8_t b) {
    Stream& s = records[Slot(Type)].streams[kDirDecrypt];
    return IsOfb(Type) ? OfbByte(s, b) : CfbDecryptByte(s, b);
}

}  // namespace

bool IsCastType(uint8_t type) {
    return type >= kCast5_40Cfb64 && type <= kCast128Ofb64;
}

void CastInit(uint8_t type) {
    FeedbackRecord& r = records[Slot(type)];
    OPENSSL_cleanse(&r, sizeof r);
    r = FeedbackRecord{};
}

// State bits are 1 for IV unsent, 2 for reply awaited and 4 for key id awaited, and kFbInProgress
// is 7. For encrypt, 7 becomes 6 here, 4 after IV_OK and 0 after CastKeyId. Without a session key
// the start waits in needStart until CastSession repeats it.
int32_t CastStart(uint8_t type, int direction, bool server) {
    (void)server;
    FeedbackRecord& r = records[Slot(type)];
    int32_t& state = r.state[direction];
    if (state == kFbFailed) state = kFbInProgress;
    if (direction == kDirDecrypt) return state;
    if ((state & 1) == 0) return state;
    if (!r.keySet) {
        r.needStart = true;
        return state;
    }
    state = (state & ~1) | 2;
    Link().DebugLog("Creating new feed");
    uint8_t iv[8];
    // The IV is the seed encrypted under the encrypt key, written back into tempFeed so that
    // CastReply installs the same value on IV_OK.
    Block(r.streams[kDirEncrypt].key, r.tempFeed, iv);
    std::memcpy(r.tempFeed, iv, 8);
    std::string body = Header(kEncIs, type);
    body += char(kFb64Iv);
    body.append(reinterpret_cast<const char*>(iv), 8);
    SendEncrypt(body);
    return state;
}

// Only an FB64_IV with exactly 8 bytes (length 9) is accepted and answered IV_OK. A wrong size
// fails the direction, an unknown subcommand leaves the state as it was, and both are answered
// IV_BAD.
int32_t CastIs(uint8_t type, const uint8_t* data, int32_t length) {
    FeedbackRecord& r = records[Slot(type)];
    int32_t& state = r.state[kDirDecrypt];
    if (length >= 1 && data[0] == kFb64Iv) {
        if (length - 1 == 8) {
            Link().DebugLog("FB64: initial vector received");
            Link().DebugLog("Initializing Decrypt stream");
            SetIv(r.streams[kDirDecrypt], data + 1);
            std::string body = Header(kEncReply, type);
            body += char(kFb64IvOk);
            SendEncrypt(body);
            state = kFbInProgress;
            return state;
        }
        Link().DebugLog("FB64: initial vector failed on size");
        state = kFbFailed;
    } else {
        LogUnknown(data, length);
    }
    std::string body = Header(kEncReply, type);
    body += char(kFb64IvBad);
    SendEncrypt(body);
    return state;
}

int32_t CastReply(uint8_t type, const uint8_t* data, int32_t length) {
    FeedbackRecord& r = records[Slot(type)];
    int32_t& state = r.state[kDirEncrypt];
    // A running stream keeps its place: going back to its IV would repeat
    // the key stream already used.
    if (state == 0) return state;
    const uint8_t code = length >= 1 ? data[0] : 0;
    if (code == kFb64IvOk) {
        SetIv(r.streams[kDirEncrypt], r.tempFeed);
        if (state == kFbFailed) state = kFbInProgress;
        // The key id sent next is a single 0 byte, the only id CastKeyId accepts.
        state &= ~2;
        std::string body{char(kEncKeyId), char(0)};
        SendEncrypt(body);
    } else if (code == kFb64IvBad) {
        std::memset(r.tempFeed, 0, 8);
        SetIv(r.streams[kDirEncrypt], r.tempFeed);
        state = kFbFailed;
    } else {
        LogUnknown(data, length);
        state = kFbFailed;
    }
    return state;
}

// A key shorter than k bytes changes nothing. With 2k bytes the two halves key the two directions,
// swapped on the server so that each side's encrypt meets the other's decrypt. Bytes 2k to 2k+7
// seed the IV when present, else random bytes do; for example, CAST-128 with 20 bytes uses one key
// both ways and a random seed.
void CastSession(uint8_t type, const uint8_t* key, int32_t length, bool server) {
    FeedbackRecord& r = records[Slot(type)];
    const int k = KeyBytes(type);
    if (key == nullptr || length < k) {
        char line[64];
        std::snprintf(line, sizeof line, "Can't set CAST session key (%d < %d)",
                      key == nullptr ? 0 : int(length), k);
        Link().DebugLog(line);
        return;
    }
    const uint8_t* second = length >= 2 * k ? key + k : key;
    Stream& dec = r.streams[kDirDecrypt];
    Stream& enc = r.streams[kDirEncrypt];
    KeyStream(dec, server ? key : second, k);
    KeyStream(enc, server ? second : key, k);
    if (length >= 2 * k + 8) {
        std::memcpy(r.tempFeed, key + 2 * k, 8);
    } else {
        Link().RandomBytes(r.tempFeed, 8);
    }
    r.keySet = true;
    if (r.needStart) {
        r.needStart = false;
        CastStart(type, kDirEncrypt, server);
    }
}

// Only a one-byte id of 0 clears bit 4; any other id gets length 0 and leaves the state unchanged.
int32_t CastKeyId(uint8_t type, int direction, const uint8_t* id, int32_t& length) {
    int32_t& state = records[Slot(type)].state[direction];
    if (length == 1 && id[0] == 0) {
        if (state == kFbFailed) state = kFbInProgress;
        state &= ~4;
    } else {
        length = 0;
    }
    return state;
}

int32_t CastState(uint8_t type, int direction) {
    return records[Slot(type)].state[direction];
}

CastOutputHook CastEncryptHook(uint8_t type) {
    switch (type) {
        case kCast5_40Cfb64: return EncryptHook<kCast5_40Cfb64>;
        case kCast5_40Ofb64: return EncryptHook<kCast5_40Ofb64>;
        case kCast128Cfb64: return EncryptHook<kCast128Cfb64>;
        case kCast128Ofb64: return EncryptHook<kCast128Ofb64>;
        default: return nullptr;
    }
}

CastInputHook CastDecryptHook(uint8_t type) {
    switch (type) {
        case kCast5_40Cfb64: return DecryptHook<kCast5_40Cfb64>;
        case kCast5_40Ofb64: return DecryptHook<kCast5_40Ofb64>;
        case kCast128Cfb64: return DecryptHook<kCast128Cfb64>;
        case kCast128Ofb64: return DecryptHook<kCast128Ofb64>;
        default: return nullptr;
    }
}

void CastEcbEncrypt(const uint8_t* key, int keyLength, const uint8_t in[8], uint8_t out[8]) {
    CAST_KEY k;
    CAST_set_key(&k, keyLength, key);
    Block(k, in, out);
    OPENSSL_cleanse(&k, sizeof k);
}

// Runs a stack stream built from the probe, touching no record, and wipes it afterwards.
void CastStreamRun(const CastStreamProbe& probe, bool encrypt, const uint8_t* in, uint8_t* out,
                   size_t length) {
    Stream s;
    std::memcpy(s.iv, probe.iv, 8);
    KeyStream(s, probe.key, probe.keyLength);
    if (!probe.ofb) SetIv(s, probe.iv);
    for (size_t i = 0; i < length; ++i) {
        if (probe.ofb) {
            out[i] = OfbByte(s, in[i]);
        } else {
            out[i] = encrypt ? CfbEncryptByte(s, in[i]) : CfbDecryptByte(s, in[i]);
        }
    }
    OPENSSL_cleanse(&s, sizeof s);
}

}  // namespace connections::telsec
