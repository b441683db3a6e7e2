// The SSH-1 protocol routine: public keys, the session key under the
// server's two RSA keys, password login, the pseudo-terminal, optional
// compression, the shell and its data.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

#include "connections/ssh/dss_key.h"
#include "connections/ssh/ssh_engine.h"

namespace connections::ssh {

namespace {

// An SSH-1 RSA public key. bytes is the modulus length in bytes; it sizes the padded block and
// decides the order of the two encryptions.
struct RsaKey {
    Bn exponent, modulus;
    size_t bytes = 0;
};

struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

// The wire layout is a 32-bit bit count, then the exponent, then the modulus. The bit count is
// read and set aside; bytes comes from the modulus itself.
bool ReadRsaKey(WireReader& r, RsaKey& key) {
    uint32_t bits = 0;
    if (!r.Uint32(bits) || !r.Ssh1BigNumber(key.exponent) || !r.Ssh1BigNumber(key.modulus))
        return false;
    key.bytes = size_t(BN_num_bytes(key.modulus.get()));
    return true;
}

// Sizes first: the session key's encryption is arithmetic whose time grows
// with them.
bool RsaKeyInBounds(const RsaKey& key) {
    return BN_num_bits(key.modulus.get()) <= kMaxRsaModulusBits &&
           BN_num_bits(key.exponent.get()) <= kMaxRsaExponentBits;
}

// Big-endian magnitude with no leading zeros; zero gives an empty vector.
std::vector<uint8_t> Bytes(const BIGNUM* n) {
    std::vector<uint8_t> out(size_t(BN_num_bytes(n)));
    BN_bn2bin(n, out.data());
    return out;
}

// Gives "0xE,0xN" with the exponent first, the text handed to VerifyHostKey for the host key.
std::string RsaKeyText(const RsaKey& key) {
    return "0x" + BnHex(key.exponent.get()) + ",0x" + BnHex(key.modulus.get());
}

// MD5 of the modulus bytes followed by the exponent bytes, printed like DssFingerprint with the
// modulus bit count. A failed digest leaves sixteen zero bytes.
std::string RsaFingerprint(const RsaKey& key) {
    std::vector<uint8_t> data = Bytes(key.modulus.get());
    const std::vector<uint8_t> e = Bytes(key.exponent.get());
    data.insert(data.end(), e.begin(), e.end());
    uint8_t digest[16] = {};
    unsigned n = 0;
    EVP_Digest(data.data(), data.size(), digest, &n, EVP_md5(), nullptr);
    return std::to_string(BN_num_bits(key.modulus.get())) + " " + HexPairs(digest, 16);
}

constexpr char kRefusedPty[] = "Server refused to allocate pty\r\n";
constexpr char kRefusedCompression[] = "Server refused to compress\r\n";
constexpr char kCipherFallback[] = "Selected cipher not supported, falling back to 3DES\r\n";
constexpr char kCipherFallbackBlowfish[] =
    "Selected cipher not supported, falling back to Blowfish\r\n";

}  // namespace

// The state in ssh1_ decides what a packet means. Each waiting state accepts only the types it
// expects, moves on, and ends the connection on anything else. The order is public keys, cipher
// confirmation, user name, passwords while they are refused, pty, optional compression, then the
// session.
void SshEngine::Ssh1Packet(uint8_t type, WireReader& r) {
    auto output = [this](const char* text) {
        services_.Output(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
    };
    switch (ssh1_) {
        case Ssh1::kWaitPublicKey:
            if (type != 2) {
                Fatal("Public key packet not received");
                return;
            }
            Ssh1PublicKey(r);
            return;
        case Ssh1::kWaitCipherSuccess: {
            if (type != 14) {
                Fatal("Encryption not successfully enabled");
                return;
            }
            services_.Log("Successfully started encryption");
            std::string user = services_.UserName();
            // A cancelled login dialog ends the connection here, as in SSH-2,
            // rather than sending an empty name and asking again.
            if (user.empty()) {
                Cancel("Login cancelled");
                return;
            }
            // A cut name would be another user's (or no UTF-8 at all).
            if (user.size() > 99) {
                Fatal("User name longer than 99 bytes");
                return;
            }
            SecureBytes body;
            // The name goes out as a length-prefixed string in a type 4 packet.
            WireWriter(body).String(user);
            Send1(4, body);
            services_.Log("Sent username \"" + user + "\"");
            ssh1_ = Ssh1::kWaitUserResult;
            return;
        }
        case Ssh1::kWaitUserResult:
            // A 14 goes straight to Ssh1StartSession, which logs success; a 15 leads to a password
            // request.
            if (type == 14) {
                Ssh1StartSession();
            } else if (type == 15) {
                Ssh1Password();
            } else {
                Fatal("Strange packet received, type " + std::to_string(type));
            }
            return;
        case Ssh1::kWaitPasswordResult:
            // After a refusal another password is asked for, and so on until services_.Password
            // gives none, which cancels the login.
            if (type == 15) {
                services_.Log("Authentication refused");
                Ssh1Password();
            } else if (type == 1) {
                services_.Log("Received disconnect request");
                // This closes by setting state_ and fatal_ directly; Fatal is not called.
                state_ = kSshClosed;
                fatal_ = "Server sent disconnect";
            } else if (type == 14) {
                Ssh1StartSession();
            } else {
                Fatal("Strange packet received, type " + std::to_string(type));
            }
            return;
        case Ssh1::kWaitPty:
            if (type == 14) {
                services_.Log("Allocated pty");
            } else if (type == 15) {
                output(kRefusedPty);
            } else {
                Fatal("Protocol confusion");
                return;
            }
            // Compression is asked for only when configured; otherwise the shell starts at once.
            if (config_.compression) {
                SecureBytes body;
                WireWriter(body).Uint32(6);
                Send1(37, body);
                ssh1_ = Ssh1::kWaitCompression;
                return;
            }
            Ssh1StartShell();
            return;
        case Ssh1::kWaitCompression:
            // A refusal only prints a notice, and the shell starts without compression.
            if (type == 15) {
                output(kRefusedCompression);
            } else if (type == 14) {
                services_.Log("Started compression");
                const auto log = [this](std::string_view line) { services_.Log(line); };
                csComp_ = MakeSshCompression("zlib", log);
                scComp_ = MakeSshCompression("zlib", log);
                // Both directions must start, or the connection ends.
                if (!csComp_ || !scComp_ || !csComp_->StartCompressor() ||
                    !scComp_->StartDecompressor()) {
                    Fatal("Out of memory");
                    return;
                }
                ssh1Compress_ = true;
            } else {
                Fatal("Protocol confusion");
                return;
            }
            Ssh1StartShell();
            return;
        case Ssh1::kSession:
            switch (type) {
                case 17:
                case 18: {
                    const uint8_t* data = nullptr;
                    size_t length = 0;
                    // Types 17 and 18 both carry a string that goes to the terminal unchanged. A
                    // string that cannot be read is dropped without notice.
                    if (r.String(data, length)) services_.Output(data, length);
                    return;
                }
                case 1:
                    services_.Log("Received disconnect request");
                    state_ = kSshClosed;
                    fatal_ = "Server sent disconnect";
                    return;
                case 31: {
                    uint32_t channel = 0;
                    // The answer is a type 22 packet carrying the 32-bit number held in channel
                    // after the read.
                    r.Uint32(channel);
                    SecureBytes body;
                    WireWriter(body).Uint32(channel);
                    Send1(22, body);
                    return;
                }
                case 23:
                case 24:
                case 25:
                    services_.Log("Not implemented: find234");
                    return;
                // Types 14 and 15 are ignored once the session runs.
                case 14:
                case 15:
                    return;
                case 20:
                    // The answer is an empty type 33 packet and the exit status is reported. The
                    // engine then closes, and a reason already in fatal_ from an earlier close is
                    // kept.
                    Send1(33, {});
                    services_.ExitStatus();
                    if (state_ != kSshClosed) {
                        state_ = kSshClosed;
                        fatal_ = "Session ended";
                    }
                    return;
                default:
                    Fatal("Strange packet received: type " + std::to_string(type));
                    return;
            }
    }
}

// Ssh1PublicKey reads the server's public-key packet and checks both RSA keys. It then derives the
// session id, asks about the host key, and encrypts a fresh 32-byte session key under both keys.
// After choosing a cipher it sends everything in a type 3 packet, sets up the outgoing cipher
// right after sending, and moves ssh1_ to kWaitCipherSuccess.
void SshEngine::Ssh1PublicKey(WireReader& r) {
    services_.Log("Received public keys");
    const uint8_t* cookie = nullptr;
    RsaKey serverKey, hostKey;
    uint32_t flags = 0, ciphers = 0, auths = 0;
    // The field order is an 8-byte cookie, the server key, the host key, then three 32-bit words.
    // Any missing field ends the connection.
    if (!r.Raw(8, cookie) || !ReadRsaKey(r, serverKey) || !ReadRsaKey(r, hostKey) ||
        !r.Uint32(flags) || !r.Uint32(ciphers) || !r.Uint32(auths)) {
        Fatal("Bad public key packet");
        return;
    }
    if (!RsaKeyInBounds(serverKey) || !RsaKeyInBounds(hostKey)) {
        Fatal("Server's RSA keys are too large (at most " + std::to_string(kMaxRsaModulusBits) +
              " bits, exponent at most " + std::to_string(kMaxRsaExponentBits) + " bits)");
        return;
    }
    const std::string fingerprint = RsaFingerprint(hostKey);
    services_.Log("Host key fingerprint is:");
    // The logged line is cut to 79 characters.
    services_.Log(("      " + fingerprint).substr(0, 79));

    // first is the key with the shorter modulus, or the host key on a tie, so the first ciphertext
    // fits inside the second key's block. The 32-byte payload needs a first modulus of at least 43
    // bytes (32 + 11). A 128-byte first key then needs a second of at least 139 bytes.
    RsaKey* first = serverKey.bytes < hostKey.bytes ? &serverKey : &hostKey;
    RsaKey* second = first == &serverKey ? &hostKey : &serverKey;
    // Each encryption needs room for the data and at least 8 bytes of
    // padding; smaller keys cannot carry the session key.
    if (first->bytes < 32 + 11 || second->bytes < first->bytes + 11 ||
        BN_is_zero(first->exponent.get()) || BN_is_zero(second->exponent.get())) {
        Fatal("Server's RSA keys are too small");
        return;
    }

    // The session id is MD5 over the host modulus, the server modulus and the cookie, in that
    // order. It must equal the server's own computation, because it is mixed into the session key.
    std::vector<uint8_t> idInput = Bytes(hostKey.modulus.get());
    const std::vector<uint8_t> serverModulus = Bytes(serverKey.modulus.get());
    idInput.insert(idInput.end(), serverModulus.begin(), serverModulus.end());
    idInput.insert(idInput.end(), cookie, cookie + 8);
    uint8_t sessionId[16] = {};
    unsigned n = 0;
    EVP_Digest(idInput.data(), idInput.size(), sessionId, &n, EVP_md5(), nullptr);

    uint8_t sessionKey[32];
    if (!Random(sessionKey, sizeof sessionKey)) return;
    // When sshFuzzHooks.fixedKeys is set, the random key is replaced by the first 32 bytes of the
    // fixed material for 'S'.
    if (sshFuzzHooks.fixedKeys) {
        uint8_t fixed[40];
        FixedKeyMaterial('S', fixed);
        std::memcpy(sessionKey, fixed, sizeof sessionKey);
    }
    // The question comes before anything is encrypted or sent. A refusal wipes the session key and
    // cancels. The fingerprint shown is cut to 99 characters.
    if (!services_.VerifyHostKey("rsa", RsaKeyText(hostKey), fingerprint.substr(0, 99))) {
        OPENSSL_cleanse(sessionKey, sizeof sessionKey);
        Cancel("SSH connection cancelled");
        return;
    }

    // RSA with PKCS#1 block type 2 padding, twice: the shorter key first.
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    // Only the first 16 bytes are XORed with the session id; the last 16 go unchanged.
    SecureBytes data(sessionKey, sessionKey + 32);
    for (int i = 0; i < 16; ++i) data[size_t(i)] ^= sessionId[i];
    for (RsaKey* key : {first, second}) {
        const size_t b = key->bytes;
        // The block is 0x00, 0x02, nonzero random bytes, 0x00, then the data. For b = 128 and 32
        // data bytes, bytes 2..94 are random, byte 95 stays zero as the separator, and bytes
        // 96..127 hold the data.
        SecureBytes block(b, 0);
        block[1] = 2;
        for (size_t i = 2; i < b - data.size() - 1; ++i) {
            // A random byte of zero is drawn again, since a zero inside the padding would end it
            // early.
            do {
                if (!Random(&block[i], 1)) return;
            } while (block[i] == 0);
        }
        std::copy(data.begin(), data.end(), block.end() - ptrdiff_t(data.size()));
        Bn m = BnFromBytes(block.data(), b), c = NewBn();
        if (!ctx || !m || !c ||
            !BN_mod_exp(c.get(), m.get(), key->exponent.get(), key->modulus.get(), ctx.get())) {
            Fatal("Out of memory");
            return;
        }
        // The ciphertext, padded to b bytes, becomes the input for the next key. After the second
        // round, data is as long as the larger modulus.
        data.assign(b, 0);
        BN_bn2binpad(c.get(), data.data(), int(b));
        OPENSSL_cleanse(block.data(), block.size());
    }
    services_.Log("Encrypted session key");

    // The chosen cipher, else triple DES, else Blowfish: a cipher the server
    // does not offer would only have it close the connection, and single DES
    // is taken only when the user chose it.
    int cipher = config_.cipher == 1 ? 6 : config_.cipher == 2 ? 2 : 3;
    // config_.cipher 1 picks 6 (Blowfish), 2 picks 2 (single DES), and anything else picks 3
    // (triple DES). Bit n of the server's mask offers cipher n. For example, config 2 with a mask
    // holding bits 3 and 6 falls back to 3 and prints the notice.
    const auto offered = [ciphers](int number) { return (ciphers & (1u << number)) != 0; };
    if (!offered(cipher)) {
        // The fallback tries triple DES before Blowfish whatever the user chose; single DES is
        // never a fallback.
        const int fallback = offered(3) ? 3 : offered(6) ? 6 : 0;
        if (fallback == 0) {
            OPENSSL_cleanse(sessionKey, sizeof sessionKey);
            Fatal("The server offers neither triple DES nor Blowfish");
            return;
        }
        const std::string text = fallback == 3 ? kCipherFallback : kCipherFallbackBlowfish;
        services_.Output(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        cipher = fallback;
    }
    services_.Log(cipher == 3   ? "Using 3DES encryption"
                  : cipher == 2 ? "Using single-DES encryption"
                                : "Using Blowfish encryption");
    SecureBytes body;
    WireWriter w(body);
    w.Byte(uint8_t(cipher));
    w.Raw(cookie, 8);
    // The encrypted key's length in bits goes out as two bytes, high first: a 256-byte result
    // gives 2048, written 0x08 0x00.
    const size_t bits = data.size() * 8;
    w.Byte(uint8_t(bits >> 8));
    w.Byte(uint8_t(bits));
    w.Raw(data.data(), data.size());
    w.Uint32(0);
    Send1(3, body);
    services_.Log("Trying to enable encryption...");
    // Only the outgoing cipher is made here. It is keyed with the session key before the XOR, and
    // that key is then wiped.
    csCipher_ = MakeSsh1Cipher(cipher, [this](std::string_view line) { services_.Log(line); });
    if (!csCipher_) {
        Fatal("Out of memory");
        return;
    }
    csCipher_->Ssh1SessionKey(sessionKey);
    OPENSSL_cleanse(sessionKey, sizeof sessionKey);
    ssh1_ = Ssh1::kWaitCipherSuccess;
}

// If services_ gives no password, the login ends. Otherwise the password text and the packet body
// are overwritten once the packet is sent.
void SshEngine::Ssh1Password() {
    std::string password;
    if (!services_.Password(password)) {
        OPENSSL_cleanse(password.data(), password.size());
        services_.Log("No more passwords to try");
        Cancel("Login cancelled");
        return;
    }
    SecureBytes body;
    WireWriter(body).String(password);
    Send1(9, body);
    OPENSSL_cleanse(password.data(), password.size());
    Wipe(body);
    services_.Log("Sent password");
    ssh1_ = Ssh1::kWaitPasswordResult;
}

// Requests a pty with the terminal name, rows, columns, two zero 32-bit words, and the mode table
// with the erase character from services_. state_ moves to kSshPtyRequested unless the connection
// closed during the send.
void SshEngine::Ssh1StartSession() {
    services_.Log("Authentication successful");
    SecureBytes body;
    WireWriter w(body);
    w.String(services_.TermName());
    w.Uint32(uint32_t(services_.Rows()));
    w.Uint32(uint32_t(services_.Columns()));
    w.Uint32(0);
    w.Uint32(0);
    const uint8_t modes[] = {
        3, services_.EraseChar(), 51, 1, 38, 1, 50, 1, 30, 1, 33, 0, 53, 1, 70, 1, 72, 1, 36, 1, 0};
    w.Raw(modes, sizeof modes);
    Send1(10, body);
    if (state_ != kSshClosed) state_ = kSshPtyRequested;
    ssh1_ = Ssh1::kWaitPty;
}

// Sends an empty type 12 packet and enters kSession, where later packets are treated as session
// traffic.
void SshEngine::Ssh1StartShell() {
    Send1(12, {});
    services_.Log("Started session");
    if (state_ != kSshClosed) state_ = kSshSessionStarted;
    services_.Log("Not implemented: newtree234");
    ssh1_ = Ssh1::kSession;
}

}  // namespace connections::ssh
