// The engine's byte pump: version exchange and the SSH-2 and SSH-1 packet
// layers.
#include "connections/ssh/ssh_engine.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace connections::ssh {

namespace {

// The identification starts with this; it is searched for anywhere in what the server sends, so
// any lines before it are skipped.
constexpr char kSignature[] = "SSH-";
// At most this many characters of the server's protocol version are kept for the version
// comparison.
constexpr size_t kVersionMax = 9;

// Reads a 32-bit big-endian value, the byte order of the length and CRC words here.
uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Moves up to want - have bytes from the input into the packet buffer.
void Take(SecureBytes& buffer, size_t want, const uint8_t*& data, size_t& length) {
    // The inner min keeps the subtraction from going below zero when the buffer already holds want
    // bytes; with want 16, 5 bytes buffered and 100 offered, 11 are taken.
    const size_t n = std::min(want - std::min(want, buffer.size()), length);
    buffer.insert(buffer.end(), data, data + n);
    data += n;
    length -= n;
}

}  // namespace

SshFuzzHooks sshFuzzHooks;

void FixedKeyMaterial(char letter, uint8_t* out40) {
    for (int i = 0; i < 40; ++i) out40[i] = uint8_t(letter * 7 + i * 13);
}

SshEngine::SshEngine(SshServices& services, SshConfig config)
    : services_(services), config_(std::move(config)) {}

// The buffers wipe their blocks as they release them.
SshEngine::~SshEngine() = default;

// Cancel marks the close as the user's choice and then fails as Fatal does; both do nothing once
// the engine is closed.
void SshEngine::Cancel(std::string message) {
    if (state_ == kSshClosed) return;
    cancelled_ = true;
    Fatal(std::move(message));
}

// Only the first failure is logged and kept in fatal_; later ones are ignored.
void SshEngine::Fatal(std::string message) {
    if (state_ == kSshClosed) return;
    state_ = kSshClosed;
    services_.Log(message);
    fatal_ = std::move(message);
}

bool SshEngine::Random(uint8_t* out, size_t length) {
    if (services_.Random(out, length)) return true;
    Fatal("No system random generator: cannot make keys");
    return false;
}

// Takes bytes from the server and returns false once the connection is closed; a zero length means
// the server closed the socket.
bool SshEngine::Feed(const uint8_t* data, size_t length) {
    if (state_ == kSshClosed) return false;
    if (length == 0) {
        Fatal("Server closed the connection");
        return false;
    }
    // The version line is read byte by byte; bytes after its line feed go on to the packet layer
    // in the same call.
    while (length > 0 && !versionDone_ && state_ != kSshClosed) {
        --length;
        if (VersionByte(*data++)) VersionDone();
    }
    while (length > 0 && state_ != kSshClosed) {
        // While a bad encrypted length is being hidden, incoming bytes are thrown away unread; the
        // stored failure is raised only when the count runs out.
        if (discardLeft_ > 0) {
            const size_t n = std::min(length, discardLeft_);
            data += n;
            length -= n;
            discardLeft_ -= n;
            if (discardLeft_ == 0) Fatal(discardMessage_);
        } else if (version_ == 2) {
            ReadSsh2(data, length);
        } else {
            ReadSsh1(data, length);
        }
    }
    return state_ != kSshClosed;
}

// True at the line feed that ends the server's identification.
bool SshEngine::VersionByte(uint8_t b) {
    // The count covers every byte up to the identification's line feed, the identification
    // included.
    if (++beforeIdentification_ > kMaxBeforeIdentification) {
        Fatal("No SSH server here: no identification in the first " +
              std::to_string(kMaxBeforeIdentification / 1024) + " KB the server sent");
        return false;
    }
    if (!inLine_) {
        // "SSH-" anywhere in the stream; a run of S letters keeps the start.
        if (b == uint8_t(kSignature[matched_])) {
            ++matched_;
        } else {
            // After "SS" another S still leaves "SS" matched.
            matched_ = b != 'S' ? 0 : matched_ == 2 ? 2 : 1;
        }
        if (matched_ == 4) {
            inLine_ = true;
            // The line restarts with the prefix, since its bytes were used up in matching.
            serverLine_ = kSignature;
        }
        return false;
    }
    if (b == '\n') return true;
    // The whole line goes into the exchange hash, so none of it is cut
    // below the longest line the protocol allows.
    if (serverLine_.size() < kMaxIdentification) serverLine_ += char(b);
    // The version is the text between "SSH-" and the next dash, so "SSH-2.0-x" gives "2.0"; longer
    // versions are cut at kVersionMax characters.
    if (!versionEnded_) {
        if (b == '-') {
            versionEnded_ = true;
        } else if (serverVersion_.size() < kVersionMax) {
            serverVersion_ += char(b);
        }
    }
    return false;
}

void SshEngine::VersionDone() {
    versionDone_ = true;
    // A carriage return before the line feed is dropped from the logged line.
    const size_t end = serverLine_.find_first_of("\r\n");
    if (end != std::string::npos) serverLine_.resize(end);
    services_.Log("Server version: " + serverLine_);
    // A server version that compares below the threshold is answered with SSH-1;
    // protocolPreference 1 uses "2.0" as the threshold instead of "1.99".
    const char* threshold = config_.protocolPreference == 1 ? "2.0" : "1.99";
    // Received sequence numbers count from the first packet after the version exchange.
    inSeq_ = 0;
    if (SshVersionCompare(serverVersion_, threshold) < 0) {
        const std::string claim =
            SshVersionCompare(serverVersion_, "1.5") <= 0 ? serverVersion_ : "1.5";
        const std::string line = "SSH-" + claim + "-Ozmel\n";
        version_ = 1;
        if (!services_.Write(reinterpret_cast<const uint8_t*>(line.data()), line.size())) {
            Fatal("sk_write failed");
            return;
        }
        services_.Log("We claim version: SSH-" + claim + "-Ozmel");
        services_.Log("Using SSH protocol version 1");
        return;
    }
    version_ = 2;
    const std::string line = std::string(kClientVersion2) + "\n";
    if (!services_.Write(reinterpret_cast<const uint8_t*>(line.data()), line.size())) {
        Fatal("sk_write failed");
        return;
    }
    services_.Log(std::string("We claim version: ") + kClientVersion2);
    services_.Log("Using SSH protocol version 2");
    // In SSH-2 the client sends its key-exchange init at once, without waiting for the server's.
    SendKexInit();
}

// Decompresses a received payload into scratch_ (both protocol versions);
// false, with the connection failed, when the data is bad or inflates too far.
bool SshEngine::Inflate(const uint8_t*& payload, size_t& length) {
    // On kDone the payload is pointed into scratch_, so the caller must copy it out before
    // scratch_ is written or wiped.
    switch (scComp_->Decompress(payload, length, scratch_)) {
        case SshCodecResult::kUnchanged:
            return true;
        case SshCodecResult::kDone:
            payload = scratch_.data();
            length = scratch_.size();
            return true;
        case SshCodecResult::kFailed:
            Fatal("Decompression failed");
            return false;
        case SshCodecResult::kTooLarge:
            Fatal("Decompressed packet too large");
            return false;
    }
    return false;
}

// SSH-2 packets: one block first, for the length; then the rest and the MAC.
void SshEngine::ReadSsh2(const uint8_t*& data, size_t& length) {
    // The first read is one cipher block and at least 8 bytes, enough to decrypt the length word
    // and the padding byte.
    const size_t block = std::max<size_t>(8, scCipher_ ? scCipher_->BlockSize() : 8);
    const size_t macLength = scMac_ ? scMac_->MacLength() : 0;
    if (!inHeadDone_) {
        Take(in_, block, data, length);
        if (in_.size() < block) return;
        if (scCipher_ && !scCipher_->Decrypt(in_.data(), block)) {
            Fatal("Decryption failed");
            return;
        }
        // The checks below ask for a length of at most kMaxPacketLength, length plus 4 in whole
        // blocks, at least 4 bytes of padding, and room for the padding byte and one payload byte;
        // block 8, length 28 and padding 4 pass.
        inLength_ = Be32(in_.data());
        const uint32_t padding = in_[4];
        // The length word is the server's: a value that cannot be a packet
        // ends the connection before any buffer grows to it.
        if (inLength_ > kMaxPacketLength || (inLength_ + 4) % block != 0 ||
            inLength_ < padding + 2 || padding < 4) {
            const std::string message = "Bad packet length " + std::to_string(inLength_) +
                                        " (padding " + std::to_string(padding) + ")";
            Wipe(in_);
            if (!scCipher_) {
                Fatal(message);
                return;
            }
            // Encrypted, the length is secret: failing at once would tell an
            // attacker who altered the ciphertext whether its plaintext
            // passed (the CBC length attack). Read on for a random count.
            uint8_t r[4];
            if (!Random(r, sizeof r)) return;
            const uint32_t span = kMaxPacketLength - uint32_t(block);
            // The remainder lies from 0 to span - 1, so between 1 and kMaxPacketLength - block
            // bytes are discarded before the failure is raised.
            discardLeft_ = 1 + (uint32_t(r[0]) << 24 | uint32_t(r[1]) << 16 |
                                uint32_t(r[2]) << 8 | r[3]) % span;
            discardMessage_ = message;
            return;
        }
        inHeadDone_ = true;
        // The rest of the packet and the MAC are read in one go; the first block already counts
        // within inNeed_.
        inNeed_ = 4 + size_t(inLength_) + macLength;
        in_.reserve(inNeed_);
    }
    Take(in_, inNeed_, data, length);
    if (in_.size() < inNeed_) return;
    const size_t packetEnd = 4 + size_t(inLength_);
    // The first block was decrypted already, so only the bytes after it, up to the MAC, are
    // decrypted now.
    if (scCipher_ && packetEnd > block &&
        !scCipher_->Decrypt(in_.data() + block, packetEnd - block)) {
        Fatal("Decryption failed");
        return;
    }
    // Verify is given the whole decrypted packet, length word included, with its sequence number,
    // before any of the payload is used.
    if (scMac_ && !scMac_->Verify(in_.data(), packetEnd, inSeq_)) {
        Fatal("Incorrect MAC received on packet");
        return;
    }
    ++inSeq_;
    inHeadDone_ = false;
    const uint8_t* payload = in_.data() + 5;
    // The payload is the length less the padding and the padding byte: length 28 with padding 4
    // gives 23 bytes.
    size_t payloadLength = inLength_ - in_[4] - 1;
    if (scComp_ && !Inflate(payload, payloadLength)) {
        Wipe(in_);
        return;
    }
    // A packet handler may send, so the received packet is moved aside.
    SecureBytes packet(payload, payload + payloadLength);
    Wipe(in_);
    Wipe(scratch_);
    if (packet.empty()) {
        Fatal("Empty packet received");
        return;
    }
    const uint8_t type = packet[0];
    // These two types are dropped before any state check, even during a key exchange.
    if (type == 2 || type == 4) return;  // ignore, debug
    WireReader r(packet.data() + 1, packet.size() - 1);
    Ssh2Packet(type, r);
}

// Bytes 0 to 4 are kept for the length word and the padding byte, which Send2Checked fills in; the
// old contents are wiped first.
SecureBytes& SshEngine::Start2(uint8_t type) {
    Wipe(out_);
    out_.assign(5, 0);
    out_.push_back(type);
    return out_;
}

bool SshEngine::Send2Checked() {
    if (state_ == kSshClosed) return false;
    if (csComp_) {
        // Only the payload after the 5 reserved bytes is compressed.
        switch (csComp_->Compress(out_.data() + 5, out_.size() - 5, scratch_)) {
            case SshCodecResult::kUnchanged:
                break;
            case SshCodecResult::kDone:
                // The plain payload (a password, in the login packet) is
                // overwritten before the compressed one takes its place.
                OPENSSL_cleanse(out_.data() + 5, out_.size() - 5);
                out_.resize(5);
                out_.insert(out_.end(), scratch_.begin(), scratch_.end());
                Wipe(scratch_);
                break;
            default:
                Fatal("Compression failed");
                return false;
        }
    }
    const size_t block = std::max<size_t>(8, csCipher_ ? csCipher_->BlockSize() : 8);
    const size_t l = out_.size();  // 5 + payload
    // Padding brings length word, padding byte, payload and padding to whole blocks, with at least
    // 4 bytes of padding: 10 payload bytes with block 8 give l = 15, padding 9 and total 24.
    const size_t padding = 4 + (block - (l + 4) % block) % block;
    const size_t total = l + padding;
    const size_t macLength = csMac_ ? csMac_->MacLength() : 0;
    out_.resize(total + macLength);
    if (!Random(out_.data() + l, padding)) return false;
    PutBe32(out_.data(), uint32_t(total - 4));
    out_[4] = uint8_t(padding);
    // The MAC is computed over the plaintext before encryption and is placed after it; the
    // sequence number counts every packet, with or without a MAC.
    if (csMac_) csMac_->Generate(out_.data(), total, outSeq_);
    ++outSeq_;
    if (csCipher_ && !csCipher_->Encrypt(out_.data(), total)) {
        Fatal("Encryption failed");
        return false;
    }
    const bool written = services_.Write(out_.data(), out_.size());
    Wipe(out_);
    if (!written) {
        Fatal("sk_write failed");
        return false;
    }
    return true;
}

// The result is dropped; a failure has already closed the engine, which later calls check.
void SshEngine::Send2() {
    Send2Checked();
}

// SSH-1 packets: length word, 1 to 8 bytes of padding, type, data, CRC.
void SshEngine::ReadSsh1(const uint8_t*& data, size_t& length) {
    if (!inHeadDone_) {
        Take(in_, 4, data, length);
        if (in_.size() < 4) return;
        inLength_ = Be32(in_.data());
        if (inLength_ < 5 || inLength_ > kMaxPacketLength) {
            Wipe(in_);
            Fatal("Bad packet length " + std::to_string(inLength_));
            return;
        }
        inHeadDone_ = true;
        // SSH-1 padding is 1 to 8 bytes, fixed by the length alone: length 14 gives 2 bytes of
        // padding and 20 bytes in all, and length 16 gives 8.
        inNeed_ = 4 + (8 - inLength_ % 8) + size_t(inLength_);
        in_.reserve(inNeed_);
    }
    Take(in_, inNeed_, data, length);
    if (in_.size() < inNeed_) return;
    inHeadDone_ = false;
    uint8_t* body = in_.data() + 4;
    const size_t bodyLength = inNeed_ - 4;
    if (csCipher_ && !csCipher_->Decrypt(body, bodyLength)) {
        Fatal("Decryption failed");
        return;
    }
    // The CRC covers padding, type and data, and is held in the last 4 bytes of the body.
    if (SshCrc32(body, bodyLength - 4) != Be32(body + bodyLength - 4)) {
        Fatal("Incorrect CRC received on packet");
        return;
    }
    const uint8_t* payload = body + (8 - inLength_ % 8);
    // The length word counts type, data and CRC; without the CRC what is left is the payload.
    size_t payloadLength = inLength_ - 4;
    if (ssh1Compress_ && scComp_ && !Inflate(payload, payloadLength)) {
        Wipe(in_);
        return;
    }
    SecureBytes packet(payload, payload + payloadLength);
    Wipe(in_);
    Wipe(scratch_);
    if (packet.empty()) {
        Fatal("Empty packet received");
        return;
    }
    const uint8_t type = packet[0];
    WireReader r(packet.data() + 1, packet.size() - 1);
    if (type == 17 || type == 18 || type == 36 || type == 40 || type == 71) {
        // For these types the payload after the type must be exactly one string: its length word
        // plus 4 equals the bytes after the type.
        if (packet.size() < 5 || size_t(Be32(packet.data() + 1)) + 4 != packet.size() - 1) {
            Fatal("Received data packet with bogus string length");
            return;
        }
    }
    if (type == 36) {
        std::string text;
        r.String(text);
        services_.Log("Remote: " + text.substr(0, 70));
        return;
    }
    if (type == 32) return;
    Ssh1Packet(type, r);
}

void SshEngine::Send1(uint8_t type, const SecureBytes& data) {
    if (state_ == kSshClosed) return;
    SecureBytes body;
    body.reserve(data.size() + 1);
    body.push_back(type);
    body.insert(body.end(), data.begin(), data.end());
    if (ssh1Compress_ && csComp_) {
        switch (csComp_->Compress(body.data(), body.size(), scratch_)) {
            case SshCodecResult::kUnchanged:
                break;
            case SshCodecResult::kDone:
                Wipe(body);
                body = scratch_;
                Wipe(scratch_);
                break;
            default:
                Fatal("Compression failed");
                return;
        }
    }
    const size_t n = body.size();
    // A 10-byte body gives 14 % 8 = 6, so the padding is 2 bytes and the packet is 20 bytes with
    // the CRC.
    const size_t padding = 8 - (n + 4) % 8;
    Wipe(out_);
    out_.assign(4 + padding, 0);
    PutBe32(out_.data(), uint32_t(n + 4));
    if (!Random(out_.data() + 4, padding)) return;
    out_.insert(out_.end(), body.begin(), body.end());
    out_.resize(out_.size() + 4);
    // The CRC covers the padding and the body, before encryption.
    PutBe32(out_.data() + out_.size() - 4, SshCrc32(out_.data() + 4, padding + n));
    if (csCipher_ && !csCipher_->Encrypt(out_.data() + 4, out_.size() - 4)) {
        Fatal("Encryption failed");
        return;
    }
    const bool written = services_.Write(out_.data(), out_.size());
    Wipe(out_);
    Wipe(body);
    if (!written) Fatal("sk_write failed");
}

}  // namespace connections::ssh
