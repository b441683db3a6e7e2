/*
 * Implements the Kermit wire layer as stateless functions plus one byte-driven reader. A Send-Init
 * is written by EncodeSendInit on one side and read by DecodeSendInit on the other. Negotiate then
 * combines both option sets into an Agreement, which DataCapacity and PrefixesOf turn into the
 * data room per packet and the prefixes that EncodeData and DecodeData use. BuildPacket and
 * PacketReader::Finish both run AppendCheck over every character after the mark, including a long
 * header's own check character. The only shared state is a per-thread encoding table that
 * EncodeData rebuilds whenever the prefixes change.
 */
#include "transfer/kermit/kermit_packets.h"

#include <algorithm>
#include <cstring>

#include "transfer/block_checks.h"

namespace transfer::kermit {

KermitOptions RemoteDefaults() {
    KermitOptions o;
    // A space is not a ValidPrefix, so until a Send-Init says otherwise the other side counts as
    // offering neither 8th-bit prefixing nor repeat counts.
    o.HighBitPrefix = ' ';
    o.RepeatPrefix = ' ';
    return o;
}

std::string EncodeSendInit(const KermitOptions& o) {
    std::string s;
    s += char(ToChar(o.MaxLen));
    s += char(ToChar(o.Timeout));
    s += char(ToChar(o.PadCount));
    s += char(Ctl(o.PadChar));
    s += char(ToChar(o.Eol));
    s += char(o.CtlPrefix);
    s += char(o.HighBitPrefix);
    s += char(o.CheckType);
    s += char(o.RepeatPrefix);
    // The mask 0x3E keeps bits 1 to 5, so bit 0 stays clear and no further capability bytes are
    // announced after this one.
    s += char(ToChar(o.Capabilities & 0x3E));
    s += char(ToChar(o.WindowSize & 31));
    // The extended length goes out as two base-95 digits: 1000 gives 1000/95 = 10 and 1000%95 =
    // 50.
    s += char(ToChar(o.MaxLenExt / 95 % 95));
    s += char(ToChar(o.MaxLenExt % 95));
    return s;
}

KermitOptions DecodeSendInit(const uint8_t* data, size_t length) {
    // Decoding stops at the first field the data lacks, so a short Send-Init leaves every later
    // field at its RemoteDefaults value.
    KermitOptions o = RemoteDefaults();
    size_t i = 0;
    auto next = [&](uint8_t& field) {
        if (i >= length) return false;
        field = data[i++];
        return true;
    };
    uint8_t c = 0;
    if (next(c)) o.MaxLen = UnChar(c);
    if (next(c)) o.Timeout = UnChar(c);
    if (next(c)) o.PadCount = UnChar(c);
    // The pad character travels XORed with 64, so Ctl both encodes and decodes it.
    if (next(c)) o.PadChar = Ctl(c);
    if (next(c)) o.Eol = UnChar(c);
    if (next(c)) o.CtlPrefix = c;
    if (next(c)) o.HighBitPrefix = c;
    if (next(c)) o.CheckType = c;
    if (next(c)) o.RepeatPrefix = c;
    if (!next(c)) return o;
    o.Capabilities = UnChar(c);
    // While bit 0 of the last capability byte is set, another one follows; only the first is kept,
    // and the loop only advances i past the rest.
    uint8_t more = o.Capabilities;
    while ((more & 1) && next(c)) more = UnChar(c);
    if (next(c)) o.WindowSize = UnChar(c);
    uint8_t high = 0, low = 0;
    // Each digit is reduced mod 95 before it is combined, so the result stays below 95*95 = 9025.
    if (next(high) && next(low)) o.MaxLenExt = uint16_t(UnChar(high) % 95 * 95 + UnChar(low) % 95);
    return o;
}

Agreement Negotiate(KermitOptions& own, const KermitOptions& remote, bool asReceiver) {
    Agreement a;
    // Repeat counts need both sides to name the same prefix, and it must be a ValidPrefix; the
    // space of RemoteDefaults never qualifies.
    a.Repeat = remote.RepeatPrefix == own.RepeatPrefix && ValidPrefix(own.RepeatPrefix);
    // A valid prefix from the other side is adopted unless this side said 'N'. Failing that, this
    // side's own valid prefix is used when the other side answered 'Y' (willing).
    if (ValidPrefix(remote.HighBitPrefix) && own.HighBitPrefix != 'N') {
        own.HighBitPrefix = remote.HighBitPrefix;
        a.HighBit = true;
    } else if (ValidPrefix(own.HighBitPrefix) && remote.HighBitPrefix == 'Y') {
        a.HighBit = true;
    }
    if (a.HighBit) a.HighBitPrefix = own.HighBitPrefix;

    if ((own.Capabilities & kCapaLongPackets) && (remote.Capabilities & kCapaLongPackets)) {
        a.LongPackets = true;
        // A zero extended length means the default of 500, which is then clamped: 500 stays 500,
        // while 2000 becomes kDataBufferSize.
        const uint16_t max = remote.MaxLenExt == 0 ? 500 : remote.MaxLenExt;
        a.SendMax = uint16_t(std::clamp<unsigned>(max, 10, kDataBufferSize));
    } else {
        // Clearing the bit in own keeps later readers of own from assuming long packets were
        // agreed.
        own.Capabilities &= uint8_t(~kCapaLongPackets);
        const unsigned max = remote.MaxLen == 0 ? 80 : remote.MaxLen;
        a.SendMax = uint16_t(std::clamp<unsigned>(max, 10, 94));
    }

    if ((own.Capabilities & kCapaWindows) && (remote.Capabilities & kCapaWindows)) {
        // The window is the smallest of both offers and the slot table, but never below 1, so a
        // zero offer still yields one slot.
        const unsigned n = std::min<unsigned>({own.WindowSize, remote.WindowSize, kMaxWindowSlots});
        a.Windows = uint8_t(std::max(n, 1u));
    } else {
        own.Capabilities &= uint8_t(~kCapaWindows);
        a.Windows = 1;
    }

    // A receiver adopts the sender's check type when it is '1' to '3'. A sender keeps its own only
    // when the reply echoes it, and otherwise falls back to '1'.
    const bool known = remote.CheckType >= '1' && remote.CheckType <= '3';
    if (asReceiver) {
        own.CheckType = known ? remote.CheckType : '1';
        a.CheckType = own.CheckType;
    } else {
        a.CheckType = known && remote.CheckType == own.CheckType ? own.CheckType : '1';
    }
    return a;
}

size_t DataCapacity(const Agreement& a) {
    // Overhead is SEQ, TYPE and the check characters for a short packet. For a long one it is a
    // flat 10 to cover the extended header. With SendMax 94 and check '3', the overhead is 5,
    // leaving 89.
    const long overhead = a.LongPackets ? 10 : long(2 + CheckLength(a.CheckType));
    return size_t(std::clamp<long>(long(a.SendMax) - overhead, 1, long(kDataBufferSize)));
}

void AppendCheck(std::vector<uint8_t>& out, const uint8_t* chars, size_t count, uint8_t checkType) {
    // Type 3 splits the 16-bit CRC into 4, 6 and 6 bits, each turned printable by ToChar.
    if (checkType == '3') {
        uint16_t crc = 0;
        for (size_t i = 0; i < count; ++i) crc = UpdateKermitCrc(chars[i], crc);
        out.push_back(ToChar((crc >> 12) & 15));
        out.push_back(ToChar((crc >> 6) & 63));
        out.push_back(ToChar(crc & 63));
        return;
    }
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i) sum += chars[i];
    // Type 2 sends the low 12 bits of the sum as two 6-bit characters.
    if (checkType == '2') {
        out.push_back(ToChar((sum >> 6) & 63));
        out.push_back(ToChar(sum & 63));
    } else {
        // Type 1 folds the top two bits of the low byte into the low six. For a sum of 0x1C5, s is
        // 197, 197 + 3 = 200, and 200 & 63 = 8, sent as ToChar(8).
        const unsigned s = sum & 0xFF;
        out.push_back(ToChar((s + (s >> 6)) & 63));
    }
}

void BuildPacket(std::vector<uint8_t>& out, uint8_t type, uint8_t seq, const uint8_t* data,
                 size_t length, uint8_t checkType, uint8_t padCount, uint8_t padChar, uint8_t eol) {
    out.clear();
    // Pad characters go before the mark and are not part of the checked characters.
    out.insert(out.end(), padCount, padChar);
    out.push_back(kMark);
    // start marks the first character after the mark, so every header, data and check count below
    // is taken from here.
    const size_t start = out.size();
    const size_t checkLen = CheckLength(checkType);
    const size_t total = 2 + checkLen + length;
    // A short LEN counts SEQ, TYPE, data and check. With check type 1 and 91 data characters, the
    // total is exactly 94, the most one character can carry.
    if (total <= 94) {
        out.push_back(ToChar(unsigned(total)));
        out.push_back(ToChar(seq & 63));
        out.push_back(type);
    } else {
        const size_t rest = length + checkLen;
        out.push_back(ToChar(0));
        out.push_back(ToChar(seq & 63));
        out.push_back(type);
        out.push_back(ToChar(unsigned(rest / 95)));
        out.push_back(ToChar(unsigned(rest % 95)));
        // The header check covers LEN, SEQ, TYPE and both length digits, folded as in check type
        // 1.
        unsigned s = 0;
        for (size_t i = start; i < out.size(); ++i) s += out[i];
        s &= 0xFF;
        out.push_back(ToChar((s + (s >> 6)) & 63));
    }
    out.insert(out.end(), data, data + length);
    std::vector<uint8_t> check;
    // The packet check covers every character from start, the header check included, and goes into
    // its own vector first because it is computed from out itself.
    AppendCheck(check, out.data() + start, out.size() - start, checkType);
    out.insert(out.end(), check.begin(), check.end());
    out.push_back(eol);
}

PacketReader::Result PacketReader::Feed(uint8_t c) {
    // A mark in any state, even in the middle of data, drops what was gathered and starts a new
    // header.
    if (c == kMark) {
        state_ = kLen;
        headerLen_ = 0;
        return Result::kIncomplete;
    }
    auto bad = [this] {
        state_ = kWaitMark;
        return Result::kBad;
    };
    switch (state_) {
        case kWaitMark:
            return Result::kIncomplete;
        case kLen:
            // Bytes below 32 cannot come from ToChar, so they mark the packet as broken.
            if (c < 32) return bad();
            header_[headerLen_++] = c;
            long_ = UnChar(c) == 0;
            state_ = kSeq;
            return Result::kIncomplete;
        case kSeq:
            // SEQ must come from ToChar of 0 to 63, so only characters 32 to 95 are accepted.
            if (c < 32 || UnChar(c) > 63) return bad();
            header_[headerLen_++] = c;
            Seq = UnChar(c);
            state_ = kType;
            return Result::kIncomplete;
        case kType: {
            header_[headerLen_++] = c;
            Type = c;
            // Send-Init packets and their answers are always checked with type 1.
            used_ = (Type == 'S' || Type == 'I') ? uint8_t('1') : checkType_;
            Length = 0;
            checkGot_ = 0;
            if (long_) {
                state_ = kLenX1;
                return Result::kIncomplete;
            }
            // For a short packet, data length is LEN minus SEQ, TYPE and check. LEN '(' is 8, so
            // with check type 1 this leaves 5 data bytes.
            const size_t n = UnChar(header_[0]);
            if (n < 2 + CheckLength(used_)) return bad();
            want_ = n - 2 - CheckLength(used_);
            state_ = want_ ? kData : kCheck;
            return Result::kIncomplete;
        }
        case kLenX1:
        case kLenX2:
            if (c < 32) return bad();
            header_[headerLen_++] = c;
            // The two extended length digits are collected one after the other before the header
            // check character is expected.
            state_ = state_ == kLenX1 ? kLenX2 : kHCheck;
            return Result::kIncomplete;
        case kHCheck: {
            unsigned s = 0;
            for (size_t i = 0; i < 5; ++i) s += header_[i];
            s &= 0xFF;
            if (c != ToChar((s + (s >> 6)) & 63)) return bad();
            // The remaining length includes the check, so it must cover at least the check
            // characters, and the data left over must fit Data.
            const size_t rest = size_t(UnChar(header_[3])) * 95 + UnChar(header_[4]);
            if (rest < CheckLength(used_)) return bad();
            want_ = rest - CheckLength(used_);
            if (want_ > kDataBufferSize) return bad();
            // With no data, the next byte is already the first check character.
            state_ = want_ ? kData : kCheck;
            return Result::kIncomplete;
        }
        case kData:
            // want_ is at most kDataBufferSize and state moves to kCheck once it is reached, so
            // Length cannot pass the buffer.
            Data[Length++] = c;
            if (Length == want_) state_ = kCheck;
            return Result::kIncomplete;
        case kCheck:
            check_[checkGot_++] = c;
            if (checkGot_ < CheckLength(used_)) return Result::kIncomplete;
            state_ = kWaitMark;
            return Finish();
    }
    return Result::kIncomplete;
}

PacketReader::Result PacketReader::Finish() {
    // Only the five header bytes were stored, so for a long packet the header check is recomputed.
    // This works because it already matched in kHCheck.
    std::vector<uint8_t> chars(header_, header_ + headerLen_);
    if (long_) {
        unsigned s = 0;
        for (size_t i = 0; i < 5; ++i) s += header_[i];
        s &= 0xFF;
        chars.push_back(ToChar((s + (s >> 6)) & 63));
    }
    chars.insert(chars.end(), Data, Data + Length);
    std::vector<uint8_t> expected;
    AppendCheck(expected, chars.data(), chars.size(), used_);
    // check_ holds exactly CheckLength(used_) characters, the same count AppendCheck produces, so
    // the compare covers the whole check.
    if (!std::equal(expected.begin(), expected.end(), check_)) return Result::kBad;
    return Result::kPacket;
}

Prefixes PrefixesOf(const Agreement& a, const KermitOptions& own) {
    Prefixes p;
    p.Ctl = own.CtlPrefix;
    // A zero prefix turns the feature off in EncodeData and DecodeData, since neither ever
    // compares against 0.
    p.HighBit = a.HighBit ? a.HighBitPrefix : 0;
    p.Repeat = a.Repeat ? own.RepeatPrefix : 0;
    return p;
}

namespace {

// One byte's characters, without a repeat count: at most 4.
size_t EncodeByte(uint8_t c, const Prefixes& p, uint8_t* out) {
    // The order is 8th-bit prefix, then control quoting, then the byte. With HighBit '&' and Ctl
    // '#', byte 0x8D becomes '&', '#', 'M'.
    size_t n = 0;
    if (p.HighBit) {
        // A byte whose low seven bits equal the 8th-bit prefix is quoted with Ctl so the decoder
        // does not take it for a prefix.
        if ((c & 0x7F) == p.HighBit) {
            if (c & 0x80) out[n++] = p.HighBit;
            out[n++] = p.Ctl;
            out[n++] = p.HighBit;
            return n;
        }
        if (c & 0x80) {
            out[n++] = p.HighBit;
            c &= 0x7F;
        }
    }
    const uint8_t low = c & 0x7F;
    // Once the 8th-bit prefix has taken the high bit, c is below 128. Without it, bytes 128..159
    // are quoted only when HighControls is set.
    if ((low < 32 && (c < 128 || p.HighControls)) || low == 127) {
        out[n++] = p.Ctl;
        out[n++] = Ctl(c);
    } else if (low == p.Ctl || (p.Repeat && low == p.Repeat)) {
        out[n++] = p.Ctl;
        out[n++] = c;
    } else {
        out[n++] = c;
    }
    return n;
}

// Every byte's characters under one set of prefixes, so that encoding takes
// a look-up per byte; the last set used is kept, as a transfer keeps its own.
struct EncodeTable {
    // Key holds the prefixes the table was last built for; Built tells an empty table from one
    // built for a default Key.
    Prefixes Key;
    bool Built = false;
    // Length[c] is the character count for byte c, and Chars[c] holds those characters, with the
    // unused tail left unspecified.
    uint8_t Length[256];
    uint8_t Chars[256][4];
};

bool SamePrefixes(const Prefixes& a, const Prefixes& b) {
    return a.Ctl == b.Ctl && a.HighBit == b.HighBit && a.Repeat == b.Repeat &&
           a.HighControls == b.HighControls;
}

const EncodeTable& TableFor(const Prefixes& p) {
    // Each thread has its own table, so encoders on different threads never rebuild the same table
    // under each other.
    thread_local EncodeTable t;
    if (!t.Built || !SamePrefixes(t.Key, p)) {
        for (unsigned c = 0; c < 256; ++c)
            t.Length[c] = uint8_t(EncodeByte(uint8_t(c), p, t.Chars[c]));
        t.Key = p;
        t.Built = true;
    }
    return t;
}

}  // namespace

size_t EncodeData(const uint8_t* data, size_t length, size_t pos, const Prefixes& p,
                  std::vector<uint8_t>& out, size_t capacity) {
    const size_t start = pos;
    size_t used = out.size();
    // A buffer already at or past capacity takes nothing, and 0 bytes are reported as consumed.
    if (capacity <= used) return 0;
    const EncodeTable& t = TableFor(p);
    // Characters go straight into the room up to the capacity; what is not
    // used is cut off at the end.
    out.resize(capacity);
    uint8_t* room = out.data();
    // Four characters are copied whatever the byte needs when there is room
    // for them: what lies past the byte's own is overwritten or cut off.
    auto put = [&](uint8_t c, size_t n) {
        // Only n of the copied characters are counted in used, so the extra bytes are overwritten
        // by the next byte or cut off by the final resize.
        std::memcpy(room + used, t.Chars[c], used + 4 <= capacity ? 4 : n);
        used += n;
    };
    while (pos < length) {
        const uint8_t c = data[pos];
        const size_t n = t.Length[c];
        if (p.Repeat && pos + 1 < length && data[pos + 1] == c) {
            // A run is counted up to 94, the largest count ToChar can carry in one character. Ten
            // 'A' bytes with repeat '~' become '~', '*', 'A': three characters for ten bytes.
            size_t run = 2;
            while (pos + run < length && run < 94 && data[pos + run] == c) ++run;
            // Runs of 2 to 4 are encoded byte by byte, since a prefix and count would cost as much
            // or more. The next pass counts the rest of the run again.
            if (run > 4) {
                // When the repeat group does not fit, encoding stops there and the run is left for
                // the next packet.
                if (used + 2 + n > capacity) break;
                room[used++] = p.Repeat;
                room[used++] = ToChar(unsigned(run));
                put(c, n);
                pos += run;
                continue;
            }
        }
        // A byte whose whole encoding would not fit is left for the next packet, so no byte is
        // ever split across packets.
        if (used + n > capacity) break;
        put(c, n);
        ++pos;
    }
    out.resize(used);
    // The return value counts source bytes consumed, not characters; a repeat group adds its whole
    // run.
    return pos - start;
}

void DecodeData(const uint8_t* data, size_t length, const Prefixes& p, std::vector<uint8_t>& out) {
    size_t i = 0;
    while (i < length) {
        uint8_t a = data[i++];
        size_t count = 1;
        // A repeat group needs both a count and a byte after the prefix. If the data ends too
        // soon, decoding stops and what was decoded so far stays in out.
        if (p.Repeat && a == p.Repeat) {
            if (i + 1 >= length) return;
            count = UnChar(data[i++]);
            a = data[i++];
        }
        uint8_t high = 0;
        // The 8th-bit prefix is removed before the control prefix, the reverse of EncodeByte's
        // order, so '&' '#' 'M' yields 0x8D.
        if (p.HighBit && a == p.HighBit) {
            if (i >= length) return;
            high = 0x80;
            a = data[i++];
        }
        if (a == p.Ctl) {
            if (i >= length) return;
            a = data[i++];
            const uint8_t low = a & 0x7F;
            // Only characters '?' to '_' (low seven bits) were made by Ctl, so XORing with 64
            // restores 0..31 and 127. Any other character, like a quoted '#', is the byte itself.
            if (low >= 0x3F && low <= 0x5F) a = Ctl(a);
        }
        // With a count of zero, nothing is appended for the group.
        out.insert(out.end(), count, uint8_t(a | high));
    }
}

Attributes ParseAttributes(const uint8_t* data, size_t length) {
    Attributes at;
    size_t i = 0;
    // Each attribute is a tag, a ToChar length and that many value characters. A length past the
    // data or above 94 ends parsing.
    while (i + 1 < length) {
        const uint8_t tag = data[i];
        const size_t len = UnChar(data[i + 1]);
        i += 2;
        if (len > 94 || i + len > length) break;
        const uint8_t* value = data + i;
        i += len;
        if (tag != '!' && tag != '1') continue;
        // Ten digits at most keep v within int64_t even after the multiplication by 1000 below.
        if (len == 0 || len > 10) continue;
        int64_t v = 0;
        bool digits = true;
        for (size_t k = 0; k < len; ++k) {
            if (value[k] < '0' || value[k] > '9') digits = false;
            // v is built even when a non-digit appears; digits decides afterwards whether it is
            // used.
            v = v * 10 + (value[k] - '0');
        }
        if (!digits) continue;
        if (tag == '!') {
            // The '!' value is in units of 1000 bytes: "12" gives 12000. It is taken only while no
            // size has been found yet.
            v *= 1000;
            if (v > 0x7FFFFFFF || at.HasSize) continue;
            at.HasSize = true;
            at.Size = int32_t(v);
        } else {
            if (v > 0x7FFFFFFF) continue;
            at.HasSize = true;
            at.Size = int32_t(v);
            break;
        }
    }
    return at;
}

}  // namespace transfer::kermit
