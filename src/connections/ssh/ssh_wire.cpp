/*
 * Encodes and decodes SSH wire fields: big numbers held in an owning Bn that is cleared when
 * freed, SSH-2 mpint bytes, a bounds-checked WireReader cursor over a borrowed buffer, name-list
 * membership, the SSH-1 CRC-32, and numeric comparison of "major.minor" version texts.
 * WireReader's getters are built on Remaining() and on each other: String reads a Uint32 length
 * and then the bytes, and Mpint reads a String and converts it to a Bn. A length prefix that does
 * not fit leaves pos_ where it was.
 */
#include "connections/ssh/ssh_wire.h"

#include <algorithm>
#include <array>

namespace connections::ssh {

Bn NewBn() {
    return Bn(BN_new());
}

Bn BnFromBytes(const uint8_t* data, size_t length) {
    // The bytes are read as an unsigned big-endian magnitude; the Bn is null when OpenSSL fails.
    return Bn(BN_bin2bn(data, int(length), nullptr));
}

std::vector<uint8_t> MpintBytes(const BIGNUM* n) {
    const int bytes = BN_num_bytes(n);
    // The extra leading zero is the sign pad, so no second buffer is needed: 0x80 gives 00 80,
    // 0x7F gives 7F, and zero gives an empty string.
    std::vector<uint8_t> out(size_t(bytes) + 1, 0);
    BN_bn2bin(n, out.data() + 1);
    // Keep the leading zero only when the first byte has its top bit set.
    if (bytes == 0 || (out[1] & 0x80) == 0) out.erase(out.begin());
    return out;
}

bool WireReader::Byte(uint8_t& b) {
    if (Remaining() < 1) return false;
    b = data_[pos_++];
    return true;
}

bool WireReader::Bool(bool& b) {
    uint8_t v = 0;
    if (!Byte(v)) return false;
    b = v != 0;
    return true;
}

bool WireReader::Uint32(uint32_t& v) {
    if (Remaining() < 4) return false;
    const uint8_t* p = data_ + pos_;
    // Big-endian: the bytes 00 00 01 02 give 258.
    v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    pos_ += 4;
    return true;
}

bool WireReader::Raw(size_t length, const uint8_t*& data) {
    if (Remaining() < length) return false;
    data = data_ + pos_;
    pos_ += length;
    return true;
}

bool WireReader::String(const uint8_t*& data, size_t& length) {
    const size_t start = pos_;
    uint32_t n = 0;
    // Uint32 has already advanced the cursor, so a length larger than what remains rewinds to the
    // length field.
    if (!Uint32(n) || Remaining() < n) {
        pos_ = start;
        return false;
    }
    data = data_ + pos_;
    length = n;
    pos_ += n;
    return true;
}

bool WireReader::String(std::string& text) {
    const uint8_t* p = nullptr;
    size_t n = 0;
    if (!String(p, n)) return false;
    text.assign(reinterpret_cast<const char*>(p), n);
    return true;
}

bool WireReader::Mpint(Bn& n) {
    const uint8_t* p = nullptr;
    size_t length = 0;
    if (!String(p, length)) return false;
    // A first byte of 0x80 or above would be a negative mpint; 00 80 is the positive 128.
    if (length > 0 && (p[0] & 0x80) != 0) return false;
    n = BnFromBytes(p, length);
    return n != nullptr;
}

bool WireReader::Ssh1BigNumber(Bn& n) {
    if (Remaining() < 2) return false;
    // A 16-bit bit count; 1023 bits need (1023+7)/8 = 128 bytes.
    const size_t bits = size_t(data_[pos_]) << 8 | data_[pos_ + 1];
    const size_t bytes = (bits + 7) / 8;
    // This cannot wrap, because at least two bytes remain.
    if (Remaining() - 2 < bytes) return false;
    n = BnFromBytes(data_ + pos_ + 2, bytes);
    pos_ += 2 + bytes;
    return n != nullptr;
}

bool NameListHas(std::string_view list, std::string_view name) {
    while (true) {
        const size_t comma = list.find(',');
        // substr with npos takes the whole rest. For the list "a,bc" and the name "b", "a" and
        // then "bc" are compared, so the result is false.
        if (list.substr(0, comma) == name) return true;
        if (comma == std::string_view::npos) return false;
        list.remove_prefix(comma + 1);
    }
}

uint32_t SshCrc32(const uint8_t* data, size_t length) {
    // A function-local static, built on the first call; C++ initialises it once even when callers
    // run concurrently.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

namespace {

void ReadVersion(std::string_view v, long& major, long& minor) {
    major = minor = 0;
    size_t i = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9')
        major = std::min(major * 10 + (v[i++] - '0'), 1000000000L);
    if (i < v.size() && v[i] == '.') ++i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9')
        minor = std::min(minor * 10 + (v[i++] - '0'), 1000000000L);
}

}  // namespace

int SshVersionCompare(std::string_view a, std::string_view b) {
    long am, an, bm, bn;
    ReadVersion(a, am, an);
    ReadVersion(b, bm, bn);
    if (am != bm) return am < bm ? -1 : 1;
    if (an != bn) return an < bn ? -1 : 1;
    return 0;
}

}  // namespace connections::ssh
