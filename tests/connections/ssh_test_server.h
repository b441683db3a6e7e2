#pragma once
// The server's half of an SSH connection, enough to take the client engine
// through the key exchange (under the fixed-key hook) and then speak to it
// encrypted, MAC'd and compressed as a real server would, and to read what
// the client sent back. Shared by the engine tests and the session fuzzers.
#include <memory>
#include <string>
#include <vector>

#include "connections/ssh/ssh_cipher.h"
#include "connections/ssh/ssh_compression.h"
#include "connections/ssh/ssh_engine.h"
#include "connections/ssh/ssh_mac.h"
#include "connections/ssh/ssh_wire.h"

namespace connections::ssh::test {

// Turns the fixed-key hook on for its lifetime.
struct FixedKeys {
    FixedKeys() { sshFuzzHooks.fixedKeys = true; }
    ~FixedKeys() { sshFuzzHooks.fixedKeys = false; }
};

inline std::vector<uint8_t> Fixed(char letter, size_t length) {
    std::vector<uint8_t> out(40);
    FixedKeyMaterial(letter, out.data());
    out.resize(length);
    return out;
}

// A small "ssh-dss" host key blob whose numbers pass the client's checks.
inline std::vector<uint8_t> SmallDssBlob() {
    std::vector<uint8_t> blob;
    WireWriter w(blob);
    w.String("ssh-dss");
    for (uint8_t n : {23, 11, 4, 8}) {  // p, q, g, y
        w.Uint32(1);
        w.Byte(n);
    }
    return blob;
}

struct Ssh2Algorithms {
    std::string cipher = "3des-cbc";
    std::string mac = "hmac-sha1";
    std::string compression = "none";
    bool shortMacKey = false;
};

class Ssh2TestServer {
  public:
    Ssh2TestServer(SshEngine& engine, Ssh2Algorithms algorithms = {})
        : engine_(engine), algorithms_(std::move(algorithms)) {}

    // Identification, KEXINIT, the reply with a small host key, NEWKEYS;
    // afterwards every packet is sent with the new keys.
    void Handshake(const std::string& identification = "SSH-2.0-test\r\n") {
        Feed(identification);
        SendKexPackets();
    }
    // The rest of a key exchange after the server's KEXINIT.
    void SendKexPackets(bool withKexInit = true) {
        if (withKexInit) Send(KexInit());
        std::vector<uint8_t> reply{31};
        WireWriter w(reply);
        const auto blob = SmallDssBlob();
        w.String(blob.data(), blob.size());
        w.Uint32(1);
        w.Byte(5);  // f
        w.String(std::string(40, '\1'));
        Send(reply);
        Send({21});
    }
    std::vector<uint8_t> KexInit() const {
        std::vector<uint8_t> p{20};
        p.resize(17, 0x55);
        WireWriter w(p);
        for (const std::string* list :
             {&kKex, &kHostKey, &algorithms_.cipher, &algorithms_.cipher, &algorithms_.mac,
              &algorithms_.mac, &algorithms_.compression, &algorithms_.compression}) {
            w.String(*list);
        }
        w.String("");
        w.String("");
        w.Bool(false);
        w.Uint32(0);
        return p;
    }
    // Service accept, password accepted, channel opened (with the given
    // window and maximum packet), pty and shell granted.
    void Login(uint32_t window = 1 << 20, uint32_t maxPacket = 32768) {
        std::vector<uint8_t> accept{6};
        WireWriter(accept).String("ssh-userauth");
        Send(accept);
        Send({52});
        std::vector<uint8_t> open{91};
        WireWriter w(open);
        w.Uint32(100);
        w.Uint32(7);
        w.Uint32(window);
        w.Uint32(maxPacket);
        Send(open);
        Send({99, 0, 0, 0, 100});
        Send({99, 0, 0, 0, 100});
    }

    // One packet as the wire carries it, with the keys in force.
    std::string Packet(const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> body = payload;
        if (compression_) {
            SecureBytes packed;
            if (compression_->Compress(payload.data(), payload.size(), packed) ==
                SshCodecResult::kDone)
                body.assign(packed.begin(), packed.end());
        }
        const size_t block = cipher_ ? cipher_->BlockSize() : 8;
        const size_t l = 5 + body.size();
        const size_t padding = 4 + (block - (l + 4) % block) % block;
        std::vector<uint8_t> out;
        WireWriter w(out);
        w.Uint32(uint32_t(l + padding - 4));
        w.Byte(uint8_t(padding));
        w.Raw(body.data(), body.size());
        out.resize(l + padding, 0);
        const size_t macLength = mac_ ? mac_->MacLength() : 0;
        out.resize(out.size() + macLength);
        if (mac_) mac_->Generate(out.data(), l + padding, seq_);
        ++seq_;
        if (cipher_) cipher_->Encrypt(out.data(), l + padding);
        return std::string(out.begin(), out.end());
    }
    // After its NEWKEYS the server's next packets use the new keys.
    void Send(const std::vector<uint8_t>& payload) {
        Feed(Packet(payload));
        if (!payload.empty() && payload[0] == 21) NewKeys();
    }
    void Feed(const std::string& bytes) {
        engine_.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    void ChannelData(const std::string& text, uint32_t dataType = 0) {
        std::vector<uint8_t> p{uint8_t(dataType == 0 ? 94 : 95)};
        WireWriter w(p);
        w.Uint32(100);
        if (dataType != 0) w.Uint32(dataType);
        w.String(text);
        Send(p);
    }

    // The client's packets (payloads) in the bytes it wrote, decrypted with
    // the keys in force on its side; the version line is skipped.
    std::vector<std::vector<uint8_t>> ClientPackets(const std::string& written) {
        std::vector<std::vector<uint8_t>> packets;
        size_t at = written.find('\n');
        if (at == std::string::npos) return packets;
        ++at;
        std::unique_ptr<SshCipher> cipher;
        std::unique_ptr<SshCompression> inflate;
        size_t macLength = 0;
        std::vector<uint8_t> bytes(written.begin() + ptrdiff_t(at), written.end());
        size_t pos = 0;
        while (pos + 8 <= bytes.size()) {
            const size_t block = cipher ? cipher->BlockSize() : 8;
            std::vector<uint8_t> head(bytes.begin() + ptrdiff_t(pos),
                                      bytes.begin() + ptrdiff_t(pos + block));
            if (cipher) cipher->Decrypt(head.data(), block);
            const uint32_t length = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 |
                                    uint32_t(head[2]) << 8 | head[3];
            if (pos + 4 + length + macLength > bytes.size()) break;
            std::vector<uint8_t> packet = head;
            packet.insert(packet.end(), bytes.begin() + ptrdiff_t(pos + block),
                          bytes.begin() + ptrdiff_t(pos + 4 + length));
            if (cipher) cipher->Decrypt(packet.data() + block, packet.size() - block);
            pos += 4 + length + macLength;
            std::vector<uint8_t> payload(packet.begin() + 5,
                                         packet.begin() + 5 + ptrdiff_t(length - packet[4] - 1));
            if (inflate) {
                SecureBytes out;
                if (inflate->Decompress(payload.data(), payload.size(), out) ==
                    SshCodecResult::kDone)
                    payload.assign(out.begin(), out.end());
            }
            packets.push_back(payload);
            if (!payload.empty() && payload[0] == 21) {
                // The client's side of the new keys.
                cipher = MakeSsh2Cipher(algorithms_.cipher);
                cipher->SetServerToClientKey(Fixed('C', cipher->KeySize()).data());
                cipher->SetServerToClientIv(Fixed('A', cipher->BlockSize()).data());
                macLength = algorithms_.mac == "none" ? 0 : algorithms_.mac == "hmac-md5" ? 16 : 20;
                inflate = algorithms_.compression == "zlib" ? MakeSshCompression("zlib") : nullptr;
                if (inflate) inflate->StartDecompressor();
            }
        }
        return packets;
    }

  private:
    void NewKeys() {
        cipher_ = MakeSsh2Cipher(algorithms_.cipher);
        cipher_->SetClientToServerKey(Fixed('D', cipher_->KeySize()).data());
        cipher_->SetClientToServerIv(Fixed('B', cipher_->BlockSize()).data());
        if (algorithms_.mac == "none") {
            mac_.reset();
        } else {
            mac_ = MakeSshMac(algorithms_.mac == "hmac-md5" ? SshMacKind::kHmacMd5
                              : algorithms_.shortMacKey   ? SshMacKind::kHmacSha1ShortKey
                                                          : SshMacKind::kHmacSha1);
            mac_->SetClientToServerKey(Fixed('F', mac_->KeySize()).data());
        }
        compression_ =
            algorithms_.compression == "zlib" ? MakeSshCompression("zlib") : nullptr;
        if (compression_) compression_->StartCompressor();
    }

    inline static const std::string kKex = "diffie-hellman-group1-sha1";
    inline static const std::string kHostKey = "ssh-dss";
    SshEngine& engine_;
    Ssh2Algorithms algorithms_;
    std::unique_ptr<SshCipher> cipher_;
    std::unique_ptr<SshMac> mac_;
    std::unique_ptr<SshCompression> compression_;
    uint32_t seq_ = 0;
};

// The SSH-1 server's half: the public keys in clear (small ones, the
// session key fixed by the hook), then packets under the cipher the client
// chose from its settings (1 Blowfish, 2 single DES, else triple DES).
class Ssh1TestServer {
  public:
    Ssh1TestServer(SshEngine& engine, uint8_t cipherSetting = 3)
        : engine_(engine),
          cipherNumber_(cipherSetting == 1 ? 6 : cipherSetting == 2 ? 2 : 3) {}

    void Handshake(const std::string& identification = "SSH-1.5-test\n") {
        Feed(identification);
        std::vector<uint8_t> p{2};
        p.resize(9, 0x43);  // cookie
        WireWriter w(p);
        for (int bits : {512, 1024}) {
            Bn modulus = NewBn(), exponent = NewBn();
            BN_set_bit(modulus.get(), bits - 1);
            BN_add_word(modulus.get(), 0x1235);
            BN_set_word(exponent.get(), 3);
            w.Uint32(uint32_t(bits));
            w.Ssh1BigNumber(exponent.get());
            w.Ssh1BigNumber(modulus.get());
        }
        w.Uint32(0);
        w.Uint32(1u << 2 | 1u << 3 | 1u << 6);
        w.Uint32(1u << 3);
        Send(p);
        cipher_ = MakeSsh1Cipher(cipherNumber_);
        cipher_->Ssh1SessionKey(Fixed('S', 32).data());
    }
    // Encryption on, the user name wants a password, the password and the
    // pseudo-terminal accepted: the session has started.
    void Login() {
        Send({14});
        Send({15});
        Send({14});
        Send({14});
    }
    std::string Packet(const std::vector<uint8_t>& payload) {
        const size_t padding = 8 - (payload.size() + 4) % 8;
        std::vector<uint8_t> out;
        WireWriter w(out);
        w.Uint32(uint32_t(payload.size() + 4));
        out.resize(out.size() + padding, 0x11);
        w.Raw(payload.data(), payload.size());
        w.Uint32(SshCrc32(out.data() + 4, padding + payload.size()));
        if (cipher_) cipher_->Encrypt(out.data() + 4, out.size() - 4);
        return std::string(out.begin(), out.end());
    }
    void Send(const std::vector<uint8_t>& payload) { Feed(Packet(payload)); }
    void Feed(const std::string& bytes) {
        engine_.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }

  private:
    SshEngine& engine_;
    int cipherNumber_;
    std::unique_ptr<SshCipher> cipher_;
};

}  // namespace connections::ssh::test
