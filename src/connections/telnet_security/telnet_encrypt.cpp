/*
 * Runs this side of the Telnet ENCRYPT option over the CAST types, with all progress kept in the
 * shared TelnetEncrypt state. TelnetEncryptSupport resets that state, prepares every type and
 * builds the SUPPORT message, and TelnetEncryptSendSupport later sends it once.
 * TelnetEncryptDispatch hands each received subnegotiation to a handler. The handlers advance the
 * CAST negotiation and install or remove the link's input and output hooks.
 * TelnetEncryptSessionKey gives every type the SRP key and sets keyGiven, without which
 * HandleStart refuses to decrypt input.
 */
#include "connections/telnet_security/telnet_encrypt.h"

#include <cstdio>
#include <cstring>

#include "connections/telnet_security/cast_feedback.h"
#include "connections/telnet_security/security_link.h"

namespace connections::telsec {

TelnetEncryptState TelnetEncrypt;

namespace {

constexpr uint8_t kOption = 38;
constexpr uint8_t kIs = 0, kSupport = 1, kReply = 2, kStart = 3, kEnd = 4, kRequestStart = 5,
                  kRequestEnd = 6, kEncKeyId = 7, kDecKeyId = 8;
constexpr uint16_t kMessageProtocolError = 14003;

// Searched in this order, which is also the SUPPORT list's.
constexpr uint8_t kTypeTable[] = {kCast128Cfb64, kCast128Ofb64, kCast5_40Cfb64, kCast5_40Ofb64};

// Maps type t in 1..31 to bit t-1, so type 10 gives 0x200. Any other number gives 0, so it can
// never match a set.
uint32_t Bit(int type) {
    return type >= 1 && type < 32 ? 1u << (type - 1) : 0;
}

// The arguments fill the format in order: a and b as %s, then n as %d. Text beyond 199 characters
// is cut off.
std::string Fmt(const char* format, std::string_view a, std::string_view b = {}, int n = 0) {
    char line[200];
    std::snprintf(line, sizeof line, format, std::string(a).c_str(), std::string(b).c_str(), n);
    return line;
}

void Log(const std::string& text) {
    Link().DebugLog(text);
}

// A type counts only if it is a CAST type and its bit is in the given set.
bool Usable(uint8_t type, uint32_t set) {
    return IsCastType(type) && (set & Bit(type)) != 0;
}

void Send(std::string_view body) {
    Link().Send(Subnegotiation(kOption, body));
}

// The command byte followed by the record's first r.length id bytes.
std::string WithKeyId(uint8_t command, const KeyIdRecord& r) {
    std::string body(1, char(command));
    body.append(reinterpret_cast<const char*>(r.id), size_t(r.length));
    return body;
}

void SendRequestStart() {
    Send(WithKeyId(kRequestStart, TelnetEncrypt.keyIds[0]));
    Log(Fmt(">>>%s: Request input to be encrypted", TelnetEncrypt.name));
}

void SendRequestEnd() {
    Send(std::string(1, char(kRequestEnd)));
    Log(Fmt(">>>%s: Request input to be clear text", TelnetEncrypt.name));
}

// Output is switched on only when CastStart answers 0. A positive answer means the type's
// negotiation is still running, and a later REPLY, key id or REQUEST_START calls this again. START
// carries the key id held in the second record.
void StartOutput(uint8_t type) {
    TelnetEncryptState& e = TelnetEncrypt;
    if (!Usable(type, e.canEncrypt)) {
        Log(Fmt(">>>%s: Can't encrypt with type %s (%d)", e.name, EncryptTypeName(type), type));
        return;
    }
    const int32_t state = CastStart(type, kDirEncrypt, e.server);
    if (state != 0) {
        Log(Fmt(">>>%s: Encrypt start: %s (%d) ", e.name, EncryptTypeName(type), type) +
            (state > 0 ? "initial negotiation in progress" : "failed"));
        return;
    }
    Send(WithKeyId(kStart, e.keyIds[1]));
    Link().SetOutputHook(CastEncryptHook(type));
    e.outputType = type;
    e.outputOn = true;
    Log(Fmt(">>>%s: Started to encrypt output with type %s", e.name, EncryptTypeName(type)));
    if (e.verbose) Log(Fmt(" Output is now encrypted with type %s ", EncryptTypeName(type)));
}

// hostCanDecrypt is rebuilt from this list alone. The first listed type we can encrypt with, in
// the host's order, becomes the candidate. A negative CastStart leaves outputType unchanged. A
// positive one records the type so that later messages can start it.
void HandleSupport(const uint8_t* data, int32_t length) {
    TelnetEncryptState& e = TelnetEncrypt;
    e.hostCanDecrypt = 0;
    int candidate = -1;
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t t = data[i];
        Log(Fmt(">>>%s: He is supporting %s (%d)", e.name, EncryptTypeName(t), t));
        if (t < 12 && (e.canEncrypt & Bit(t)) != 0) {
            e.hostCanDecrypt |= Bit(t);
            if (candidate < 0) candidate = t;
        }
    }
    if (candidate < 0) return;
    const int32_t state = CastStart(uint8_t(candidate), kDirEncrypt, e.server);
    if (state < 0) return;
    e.outputType = uint8_t(candidate);
    if (state == 0) StartOutput(e.outputType);
}

// Every type number below 12 the host sends is remembered as one it can encrypt with, usable or
// not. A failing CastIs turns off automatic decryption for the session.
void HandleIs(const uint8_t* data, int32_t length) {
    TelnetEncryptState& e = TelnetEncrypt;
    if (length < 1) return;
    const uint8_t t = data[0];
    if (t < 12) e.hostCanEncrypt |= Bit(t);
    if (!Usable(t, e.canDecrypt)) {
        Log(Fmt(">>>%s: Can't find ttype %s (%d) for initial negotiation", e.name,
                EncryptTypeName(t), t));
        return;
    }
    const int32_t state = CastIs(t, data + 1, length - 1);
    if (state < 0) {
        e.autoDecrypt = false;
        return;
    }
    e.inputType = t;
    if (state == 0 && e.autoDecrypt) SendRequestStart();
}

// Only types we can encrypt with are handled. A failing CastReply turns off automatic encryption.
void HandleReply(const uint8_t* data, int32_t length) {
    TelnetEncryptState& e = TelnetEncrypt;
    if (length < 1) return;
    const uint8_t t = data[0];
    if (!Usable(t, e.canEncrypt)) {
        Log(Fmt(">>>%s: Can't find type %s (%d) for initial negotiation", e.name,
                EncryptTypeName(t), t));
        return;
    }
    // Once the type's stream runs, a REPLY (a repeated FB64_IV_OK) would put
    // it back to its first IV and repeat its key stream: it is ignored.
    if (CastState(t, kDirEncrypt) == 0) {
        Log(Fmt(">>>%s: Reply for running type %s ignored", e.name, EncryptTypeName(t)));
        return;
    }
    const int32_t state = CastReply(t, data + 1, length - 1);
    // The encrypting key id becomes a single zero byte whenever the reply begins with FB64_IV_OK,
    // whatever CastReply answered.
    if (length >= 2 && data[1] == kFb64IvOk) {
        // The type has sent ENC_KEYID 0: that is now the encrypting key id.
        e.keyIds[kDirEncrypt] = KeyIdRecord{};
        e.keyIds[kDirEncrypt].length = 1;
    }
    char line[80];
    std::snprintf(line, sizeof line, ">>>%s: encrypt_reply returned %d", e.name.c_str(),
                  int(state));
    Log(line);
    if (state < 0) {
        e.autoEncrypt = false;
        return;
    }
    e.outputType = t;
    if (state == 0 && e.autoEncrypt) StartOutput(t);
}

// The settings require encryption both ways for the whole session.
bool Required() {
    return Link().SrpEncryptMode() == 2;
}

// With encryption required, only the 128-bit types are offered and taken:
// the type lists travel in clear, and a host in the middle could otherwise
// talk both sides down to a 40-bit key.
bool Offered(uint8_t type, bool required) {
    return !required || type == kCast128Cfb64 || type == kCast128Ofb64;
}

void HandleStart() {
    TelnetEncryptState& e = TelnetEncrypt;
    // Without a session key the stream would run under a key anyone knows:
    // as good as no input type.
    if (e.inputType == 0 || !e.keyGiven) {
        Log(Fmt("%s: Warning, Cannot decrypt input stream!!!", e.name));
        SendRequestEnd();
        return;
    }
    if (!Usable(e.inputType, e.canDecrypt)) {
        Log(Fmt("%s: Warning, Cannot decrypt type %s (%d)!!!", e.name,
                EncryptTypeName(e.inputType), e.inputType));
        SendRequestEnd();
        return;
    }
    // From here on, incoming bytes pass through the type's decrypt hook. START's own key id bytes
    // are not examined.
    Link().SetInputHook(CastDecryptHook(e.inputType));
    e.inputOn = true;
    if (e.verbose)
        Log(Fmt("[ Input is now decrypted with type %s ]", EncryptTypeName(e.inputType)));
    Log(Fmt(">>>%s: Start to decrypt input with ttype %s", e.name, EncryptTypeName(e.inputType)));
}

// With encryption required, the link is told that encryption was lost, and the input hook stays in
// place.
void HandleEnd() {
    if (Required() && TelnetEncrypt.inputOn) {
        Log(Fmt(">>>%s: Input may not go back to clear text", TelnetEncrypt.name));
        Link().EncryptionLost();
        return;
    }
    Link().SetInputHook(nullptr);
    TelnetEncrypt.inputOn = false;
    Log(Fmt(">>>%s: Input is back to clear text", TelnetEncrypt.name));
    Log("[ Input is now clear text ]");
}

void HandleRequestEnd() {
    TelnetEncryptState& e = TelnetEncrypt;
    if (!e.outputOn) return;
    // Required encryption is never given up: the connection ends instead,
    // before anything can leave in clear.
    if (Required()) {
        Log(Fmt(">>>%s: Output may not go back to clear text", e.name));
        Link().EncryptionLost();
        return;
    }
    Send(std::string(1, char(kEnd)));
    Link().SetOutputHook(nullptr);
    e.outputOn = false;
    Log(Fmt(">>>%s: Output is back to clear text", e.name));
    Log("[ Output is now clear text ]");
}

// A host's key id for a non-CAST type is answered with an empty one unless it was already empty.
// An empty id clears the record and is echoed, unless the record was already empty. A new id is
// stored, passed to the type and echoed. An id equal to the stored one is not echoed. If that
// repeat confirms the encrypting direction and automatic encryption is on, output starts.
void HandleKeyId(int direction, const uint8_t* data, int32_t length) {
    TelnetEncryptState& e = TelnetEncrypt;
    KeyIdRecord& r = e.keyIds[direction];
    const uint8_t type = direction == kDirEncrypt ? e.outputType : e.inputType;
    // Identifiers are bounded: a longer one is cut to what a record holds.
    if (length > int32_t(kMaxKeyId)) length = int32_t(kMaxKeyId);
    if (!IsCastType(type)) {
        if (length == 0) return;
        r.length = 0;
    } else if (length == 0) {
        if (r.length == 0) return;
        r.length = 0;
        int32_t n = 0;
        CastKeyId(type, direction, r.id, n);
    } else if (length != r.length || std::memcmp(r.id, data, size_t(length)) != 0) {
        std::memcpy(r.id, data, size_t(length));
        r.length = length;
        CastKeyId(type, direction, r.id, r.length);
    } else {
        int32_t n = r.length;
        const int32_t state = CastKeyId(type, direction, r.id, n);
        if (state == 0 && direction == kDirEncrypt && e.autoEncrypt) StartOutput(type);
        return;
    }
    Send(WithKeyId(direction == kDirEncrypt ? kEncKeyId : kDecKeyId, r));
}

}  // namespace

// Indexed by type number 0..11; any other number gives "(unknown)".
std::string EncryptTypeName(int type) {
    static const char* const kNames[] = {"ANY",     "DES_CFB64", "DES_OFB64",
                                         "UNKNOWN", "UNKNOWN",   "UNKNOWN",
                                         "UNKNOWN", "UNKNOWN",   "CAST5_40_CFB64",
                                         "CAST5_40_OFB64", "CAST128_CFB64", "CAST128_OFB64"};
    return type >= 0 && type < 12 ? kNames[type] : "(unknown)";
}

// The hooks are removed before the state is wiped, so no old cipher handles traffic afterwards.
// CastInit runs for every table type, including those left out when encryption is required. The
// SUPPORT message is only stored here.
void TelnetEncryptSupport(std::string_view name, bool server) {
    Link().SetInputHook(nullptr);
    Link().SetOutputHook(nullptr);
    TelnetEncrypt = TelnetEncryptState{};
    TelnetEncryptState& e = TelnetEncrypt;
    e.name = std::string(name);
    e.server = server;
    e.verbose = !server;
    std::string body(1, char(kSupport));
    const bool required = Required();
    for (uint8_t t : kTypeTable) {
        CastInit(t);
        if (!Offered(t, required)) continue;
        e.canEncrypt |= Bit(t);
        e.canDecrypt |= Bit(t);
        Log(Fmt(">>>%s: I will support %s", e.name, EncryptTypeName(t)));
        body += char(t);
    }
    e.supportMessage = Subnegotiation(kOption, body);
    e.supportPending = true;
}

// Sends at most once per TelnetEncryptSupport call. A client with automatic decryption sends
// REQUEST_START ahead of SUPPORT.
void TelnetEncryptSendSupport() {
    TelnetEncryptState& e = TelnetEncrypt;
    if (!e.supportPending) return;
    if (!e.server && e.autoDecrypt) SendRequestStart();
    Link().Send(e.supportMessage);
    e.supportPending = false;
}

// The count includes the four header bytes IAC SB ENCRYPT command and the closing IAC SE. So a
// count of 8 gives two data bytes, starting at bytes[4]. The host's ENC_KEYID is handled on our
// decrypt side and its DEC_KEYID on our encrypt side.
void TelnetEncryptDispatch(const uint8_t* bytes, int32_t count) {
    // IAC SB ENCRYPT command data IAC SE: anything shorter carries no command.
    if (count < 6) {
        Log(Link().MessageText(kMessageProtocolError));
        return;
    }
    const uint8_t command = bytes[3];
    const uint8_t* data = bytes + 4;
    const int32_t length = count - 6;
    switch (command) {
        case kIs: HandleIs(data, length); break;
        case kSupport: HandleSupport(data, length); break;
        case kReply: HandleReply(data, length); break;
        case kStart: HandleStart(); break;
        case kEnd: HandleEnd(); break;
        case kRequestStart:
            if (IsCastType(TelnetEncrypt.outputType)) StartOutput(TelnetEncrypt.outputType);
            break;
        case kRequestEnd: HandleRequestEnd(); break;
        case kEncKeyId: HandleKeyId(kDirDecrypt, data, length); break;
        case kDecKeyId: HandleKeyId(kDirEncrypt, data, length); break;
        default: Log(Link().MessageText(kMessageProtocolError)); break;
    }
}

// Each table type gets the key, whether it was offered or not.
void TelnetEncryptSessionKey(const uint8_t* key, int32_t length, bool server) {
    TelnetEncrypt.keyGiven = true;
    for (uint8_t t : kTypeTable) CastSession(t, key, length, server);
}

// Clears the hooks, every type's CAST state and the negotiation state. Unlike
// TelnetEncryptSupport, it builds no SUPPORT message.
void TelnetEncryptReset() {
    Link().SetInputHook(nullptr);
    Link().SetOutputHook(nullptr);
    for (uint8_t t : kTypeTable) CastInit(t);
    TelnetEncrypt = TelnetEncryptState{};
}

}  // namespace connections::telsec
