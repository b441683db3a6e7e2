/*
 * Frames ZMODEM headers and data subpackets in both directions over one transfer port. For
 * sending, headers go out byte by byte through Put and PutEscaped, while a subpacket is first
 * built escaped into a buffer and then sent whole. Put and Escaped both keep LastSent up to date,
 * because whether a CR must be escaped depends on the byte before it. For receiving, FeedHeader is
 * a byte-at-a-time state machine that starts after StartHeader, and FeedDataRun and FeedDataByte
 * collect one subpacket after StartData; both share Decode, its escape flag and CanCount. Each
 * collector returns kZPending until it has a result, and on an error it sets the port status and
 * counts the error in the protocol record when one is attached.
 */
#include "transfer/zmodem/zmodem_framing.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "transfer/block_checks.h"
#include "transfer/host_link.h"

namespace transfer {

namespace {

// Hex headers are written with these lowercase digits, and on input only these characters are read
// as digits.
constexpr char kHexDigits[] = "0123456789abcdef";
// The value UpdateCrc32 reaches when started from all ones and run over a block plus the four
// complemented check bytes sent after it, provided nothing was damaged.
constexpr uint32_t kCrc32Residue = 0xDEBB20E3u;

// The bytes a subpacket carries as they stand: with every control
// character escaped, those outside 0-31 and 128-159; else all but ZDLE, DLE,
// XON and XOFF (the last three with or without their high bit) and CR, which
// is decided by the byte before it.
constexpr std::array<bool, 256> MakePlainTable(bool escapeAll) {
    // A byte with bit 0x20 or 0x40 set lies outside 0-31 and 128-159 and is plain in both modes;
    // for example 0x85 is plain only when not everything is escaped, and 0x41 is always plain.
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const bool special = c == 0x18 || c == 0x10 || c == 0x11 || c == 0x13 || c == 0x90 ||
                             c == 0x91 || c == 0x93 || c == 0x0D || c == 0x8D;
        table[size_t(c)] = (c & 0x60) != 0 || (!escapeAll && !special);
    }
    return table;
}
constexpr auto kPlainSome = MakePlainTable(false);
constexpr auto kPlainAll = MakePlainTable(true);

// These four bytes are dropped wherever the receiving side decodes.
constexpr bool IsFlowControl(uint8_t c) {
    return c == kXon || c == kXoff || c == (kXon | 0x80) || c == (kXoff | 0x80);
}

// The bytes a data subpacket's reader must decode one by one (the escape
// and flow control); every other byte is data as it stands.
constexpr std::array<bool, 256> MakeDecodedTable() {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[size_t(c)] = c == kZdle || IsFlowControl(uint8_t(c));
    return table;
}
constexpr auto kDecoded = MakeDecodedTable();

// Where the bytes from i on first need decoding, or end. Eight bytes are
// looked at a step: ZDLE is the one byte equal to it, and XON and XOFF with
// or without their high bit are the bytes that equal XON under 0x7D.
size_t PlainRunEnd(const uint8_t* bytes, size_t i, size_t end) {
    // Multiplying a byte by kOnes repeats it in all eight lanes, and kHighs selects the top bit of
    // each lane.
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHighs = 0x8080808080808080u;
    // Checks at compile time that the word test below agrees with kDecoded, so the table and the
    // test cannot drift apart unnoticed.
    static_assert([] {
        for (int c = 0; c < 256; ++c)
            if (kDecoded[size_t(c)] != (c == kZdle || (c & 0x7D) == kXon)) return false;
        return true;
    }());
    // Whole words are skipped while none of their bytes need decoding; a hit anywhere in a word
    // stops this loop, and the byte loop then finds its exact position and also covers the last
    // fewer than eight bytes.
    for (; i + 8 <= end; i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        const uint64_t zdle = w ^ (kOnes * kZdle);
        // Masking with 0x7D clears bits 0x02 and 0x80, so 0x11, 0x13, 0x91 and 0x93 all become XON
        // and their lanes turn to zero.
        const uint64_t flow = (w & (kOnes * 0x7D)) ^ (kOnes * kXon);
        // Non-zero exactly when one of the eight is zero.
        if (((zdle - kOnes) & ~zdle & kHighs) | ((flow - kOnes) & ~flow & kHighs)) break;
    }
    while (i < end && !kDecoded[bytes[i]]) ++i;
    return i;
}

}  // namespace

// Lowest byte first, for example 0x00012345 becomes 45 23 01 00.
void PutPosition(uint8_t header[4], uint32_t position) {
    for (int i = 0; i < 4; ++i) header[i] = uint8_t(position >> (8 * i));
}

uint32_t GetPosition(const uint8_t header[4]) {
    return uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
           uint32_t(header[3]) << 24;
}

// ---- sending ----

void ZmodemFraming::Put(uint8_t c) {
    port_.PutChar(c);
    LastSent = c;
}

// Writes one or two bytes at out and advances it; an escaped byte goes out as ZDLE followed by the
// byte XOR 0x40, so XON (0x11) becomes ZDLE 0x51.
void ZmodemFraming::Escaped(uint8_t c, uint8_t*& out) {
    bool escape;
    if (EscapeAll) {
        escape = (c & 0x60) == 0;
    } else {
        switch (c) {
            case kZdle:
            case 0x10:
            case kXon:
            case kXoff:
            case 0x90:
            case 0x91:
            case 0x93:
                escape = true;
                break;
            case 0x0D:
            case 0x8D:
                // "@" CR is the start of a modem command some lines act on.
                escape = (LastSent & 0x7F) == '@';
                break;
            default:
                escape = false;
                break;
        }
    }
    if (escape) {
        *out++ = kZdle;
        c ^= 0x40;
    }
    *out++ = c;
    // For an escaped byte, LastSent holds the XORed value that actually went out.
    LastSent = c;
}

void ZmodemFraming::PutEscaped(uint8_t c) {
    uint8_t buf[2];
    uint8_t* out = buf;
    Escaped(c, out);
    for (uint8_t* p = buf; p < out; ++p) port_.PutChar(*p);
}

// The layout is ZPAD ZPAD ZDLE 'B', then the type and the four header bytes at two hex digits
// each, then the CRC-16 in hex, CR and 0x8A.
void ZmodemFraming::SendHexHeader(uint8_t type, const uint8_t header[4]) {
    Put(kZpad);
    Put(kZpad);
    Put(kZdle);
    Put('B');
    uint16_t crc = 0;
    auto hex = [&](uint8_t b) {
        Put(uint8_t(kHexDigits[b >> 4]));
        Put(uint8_t(kHexDigits[b & 15]));
    };
    hex(type);
    crc = UpdateCrc16(type, crc);
    for (int i = 0; i < 4; ++i) {
        hex(header[i]);
        crc = UpdateCrc16(header[i], crc);
    }
    // Running two zero bytes through finishes the CRC-16, so that a receiver running it over the
    // seven decoded bytes ends at zero, which is what FeedHeader tests.
    crc = UpdateCrc16(0, UpdateCrc16(0, crc));
    hex(uint8_t(crc >> 8));
    hex(uint8_t(crc));
    Put(0x0D);
    Put(0x8A);
    // The XON releases a sender that a stray XOFF stopped; after ZACK and
    // ZFIN the other side may already be reading something else.
    if (type != kZack && type != kZfin) Put(kXon);
    LastTypeSent = type;
}

// Each binary header takes its check kind from Crc32Allowed, and the subpackets built after it use
// that same kind through UseCrc32.
void ZmodemFraming::SendBinaryHeader(uint8_t type, const uint8_t header[4]) {
    UseCrc32 = Crc32Allowed;
    Put(kZpad);
    Put(kZdle);
    if (UseCrc32) {
        PutEscaped('C');
        // The CRC-32 starts at all ones and is sent complemented, lowest byte first, every byte
        // escaped as needed.
        uint32_t crc = UpdateCrc32(type, 0xFFFFFFFFu);
        PutEscaped(type);
        for (int i = 0; i < 4; ++i) {
            crc = UpdateCrc32(header[i], crc);
            PutEscaped(header[i]);
        }
        crc = ~crc;
        for (int i = 0; i < 4; ++i) PutEscaped(uint8_t(crc >> (8 * i)));
    } else {
        PutEscaped('A');
        uint16_t crc = UpdateCrc16(type, 0);
        PutEscaped(type);
        for (int i = 0; i < 4; ++i) {
            crc = UpdateCrc16(header[i], crc);
            PutEscaped(header[i]);
        }
        crc = UpdateCrc16(0, UpdateCrc16(0, crc));
        PutEscaped(uint8_t(crc >> 8));
        PutEscaped(uint8_t(crc));
    }
    LastTypeSent = type;
}

// out must have room for kZEscapedMax bytes; data longer than kZBlockMax is cut to that size, and
// the return value is the number of bytes written.
size_t ZmodemFraming::BuildSubpacket(const uint8_t* data, size_t length, uint8_t end,
                                     uint8_t* out) {
    uint8_t* const start = out;
    if (length > kZBlockMax) length = kZBlockMax;
    // Runs of bytes that never need escaping in the mode are copied whole.
    const auto& plain = EscapeAll ? kPlainAll : kPlainSome;
    size_t i = 0;
    while (i < length) {
        size_t j = i;
        while (j < length && plain[data[j]]) ++j;
        if (j > i) {
            std::memcpy(out, data + i, j - i);
            out += j - i;
            LastSent = data[j - 1];
            i = j;
            if (i == length) break;
        }
        // A byte that is not plain, a CR included, goes through Escaped, which decides from the
        // mode and from LastSent.
        Escaped(data[i++], out);
    }
    *out++ = kZdle;
    *out++ = end;
    LastSent = end;
    if (UseCrc32) {
        // The check covers the unescaped data and the end byte but not the ZDLE in front of it.
        uint32_t crc = ~UpdateCrc32(end, UpdateCrc32(data, length, 0xFFFFFFFFu));
        for (int i = 0; i < 4; ++i) Escaped(uint8_t(crc >> (8 * i)), out);
    } else {
        uint16_t crc = UpdateCrc16(end, UpdateCrc16(data, length, 0));
        crc = UpdateCrc16(0, UpdateCrc16(0, crc));
        Escaped(uint8_t(crc >> 8), out);
        Escaped(uint8_t(crc), out);
    }
    // Only a ZCRCW subpacket, which waits for an answer, is followed by an XON.
    if (end == kZcrcw) {
        *out++ = kXon;
        LastSent = kXon;
    }
    return size_t(out - start);
}

void ZmodemFraming::SendSubpacket(const uint8_t* data, size_t length, uint8_t end) {
    uint8_t out[kZEscapedMax];
    const size_t n = BuildSubpacket(data, length, end, out);
    for (size_t i = 0; i < n; ++i) port_.PutChar(out[i]);
}

// Sends at most 32 bytes and stops at the first zero; a break byte and a pause byte are acted on
// rather than sent.
void ZmodemFraming::SendAttention(const uint8_t attention[32]) {
    for (int i = 0; i < 32 && attention[i] != 0; ++i) {
        const uint8_t c = attention[i];
        if (c == kAttnBreak) {
            port_.FlushBatch();
            port_.SendBreak();
        } else if (c == kAttnPause) {
            port_.FlushBatch();
            TickTimer pause;
            // The pause lasts 18 ticks and waits on the link in short slices.
            StartTickTimer(pause, 18);
            while (!TickTimerExpired(pause)) port_.LinkInUse().WaitForInput(5);
        } else {
            port_.PutChar(c);
            // A failed send ends the string at once, without the final flush.
            if (port_.Status() != kStatusOk) return;
        }
    }
    port_.FlushBatch();
}

// Pending output is thrown away first, so the eight ZDLE bytes and eight backspaces are not
// delayed behind old data.
void ZmodemFraming::SendCancel() {
    port_.FlushOutput();
    for (int i = 0; i < 8; ++i) port_.PutChar(kZdle);
    for (int i = 0; i < 8; ++i) port_.PutChar(0x08);
    port_.FlushBatch();
    port_.DrainOutput(1);
}

// ---- receiving ----

void ZmodemFraming::CountError(bool block, const char* text, uint16_t notice) {
    // The error is reported and recorded on the port even when no protocol record is attached;
    // only the counts need one.
    port_.ReportError(notice);
    port_.SetLastError(text);
    if (!proto_) return;
    if (block) ++proto_->BlockErrors;
    ++proto_->TotalErrors;
}

void ZmodemFraming::StartHeader() {
    hState_ = kHunt;
    rawCount_ = 0;
    escape_ = false;
}

// Returns -1 when the byte yields nothing yet (flow control or a first ZDLE), 0x100 plus the byte
// for a subpacket end, and otherwise the decoded byte.
int ZmodemFraming::Decode(uint8_t c, bool& cancel) {
    if (IsFlowControl(c)) return -1;
    if (c == kZdle) {
        // CanCount counts consecutive ZDLE bytes across calls: an escaped one cancels when the
        // count is exactly five, and an unescaped one cancels once the count passes five.
        ++CanCount;
        if (escape_) {
            // An escaped CAN is a CAN; the fifth of a run ends the transfer.
            escape_ = false;
            if (CanCount == 5) cancel = true;
            return kZdle;
        }
        if (CanCount > 5) cancel = true;
        escape_ = true;
        return -1;
    }
    CanCount = 0;
    if (!escape_) return c;
    escape_ = false;
    switch (c) {
        case kZcrce:
        case kZcrcg:
        case kZcrcq:
        case kZcrcw:
            return 0x100 + c;
        case 'l':
            return 0x7F;
        case 'm':
            return 0xFF;
        default:
            // For example, ZDLE followed by 'Q' (0x51) yields 0x11.
            return c ^ 0x40;
    }
}

uint16_t ZmodemFraming::FeedHeader(uint8_t c) {
    // Before the binary body, flow control is dropped, the high bit is stripped and five ZDLE
    // bytes in a row cancel; inside a binary body Decode does this work instead.
    if (hState_ == kHunt || hState_ == kGotPad || hState_ == kGotZdle || hState_ == kHex) {
        if (c == kXon || c == kXoff) return kZPending;
        c &= 0x7F;
        if (c == kZdle) {
            if (++CanCount >= 5) {
                StartHeader();
                port_.SetStatus(kZCancelled);
                port_.ReportError(kZCancelled);
                return kZCancelled;
            }
        } else {
            CanCount = 0;
        }
    }
    switch (hState_) {
        case kHunt:
            if (c == kZpad) hState_ = kGotPad;
            return kZPending;
        case kGotPad:
            if (c == kZdle)
                hState_ = kGotZdle;
            else if (c != kZpad)
                hState_ = kHunt;
            return kZPending;
        case kGotZdle:
            rawCount_ = 0;
            escape_ = false;
            // Seven raw bytes are the type, the four header bytes and a CRC-16; a CRC-32 needs
            // nine.
            if (c == 'B') {
                hState_ = kHex;
                hex_ = true;
                hexHigh_ = true;
                rawWant_ = 7;
            } else if (c == 'A' || c == 'C') {
                hState_ = kBinary;
                hex_ = false;
                RxBinary32 = c == 'C';
                rawWant_ = RxBinary32 ? 9 : 7;
            } else {
                // A ZPAD after ZDLE may start a new header, so the hunt resumes from it.
                hState_ = c == kZpad ? kGotPad : kHunt;
            }
            return kZPending;
        case kHex: {
            const char* at = nullptr;
            for (const char* d = kHexDigits; *d; ++d)
                if (*d == char(c)) at = d;
            // A character that is not a hex digit counts as 0, and the CRC test then judges the
            // header.
            const uint8_t nibble = at ? uint8_t(at - kHexDigits) : 0;
            if (hexHigh_) {
                hexNibble_ = nibble;
                hexHigh_ = false;
                return kZPending;
            }
            hexHigh_ = true;
            raw_[rawCount_++] = uint8_t(hexNibble_ << 4 | nibble);
            break;
        }
        case kBinary: {
            bool cancel = false;
            const int v = Decode(c, cancel);
            if (cancel) {
                StartHeader();
                port_.SetStatus(kZCancelled);
                port_.ReportError(kZCancelled);
                return kZCancelled;
            }
            if (v < 0) return kZPending;
            if (v > 0xFF) {
                // A subpacket end inside a header: the header is damaged.
                StartHeader();
                CountError(false, "Block check error", kZNoticeBadCheck);
                // In a CRC-32 header the damage is counted but no status is set, as with a bad
                // CRC-32 below.
                if (RxBinary32) return kZPending;
                port_.SetStatus(kZBadCheck);
                return kZBadCheck;
            }
            raw_[rawCount_++] = uint8_t(v);
            break;
        }
    }
    if (rawCount_ < rawWant_) return kZPending;
    bool good;
    if (!hex_ && RxBinary32) {
        good = UpdateCrc32(raw_, 9, 0xFFFFFFFFu) == kCrc32Residue;
    } else {
        good = UpdateCrc16(raw_, 7, 0) == 0;
    }
    const bool crc32 = !hex_ && RxBinary32;
    StartHeader();
    if (!good) {
        CountError(false, "Block check error", kZNoticeBadCheck);
        // A damaged CRC-32 header is waited out by the engine's reply timer.
        if (crc32) return kZPending;
        port_.SetStatus(kZBadCheck);
        return kZBadCheck;
    }
    // Only a binary header changes the check kind we send; a hex header leaves it as it was.
    if (!hex_) UseCrc32 = crc32;
    // StartData reads this to skip what follows a hex header.
    lastWasHex_ = hex_;
    RxType = raw_[0];
    for (int i = 0; i < 4; ++i) RxHeader[i] = raw_[1 + i];
    return kZHeaderDone;
}

void ZmodemFraming::StartData(size_t maxLength, bool crc32) {
    dataMax_ = maxLength > kZBlockMax ? kZBlockMax : maxLength;
    dataCrc32_ = crc32;
    DataCount = 0;
    DataEnd = 0;
    inCrc_ = false;
    crcCount_ = 0;
    escape_ = false;
    // After a hex header, a CR (with or without its high bit) and the byte after it are skipped; a
    // first byte that is not a CR is decoded as data.
    trailer_ = lastWasHex_ ? 1 : 0;
}

// Returns how many bytes were used; it stops at the first result that is not kZPending, so the
// bytes after that belong to whatever comes next.
size_t ZmodemFraming::FeedDataRun(const uint8_t* bytes, size_t count, uint16_t& result) {
    result = kZPending;
    size_t i = 0;
    while (i < count) {
        if (!escape_ && !inCrc_ && trailer_ == 0) {
            // Bytes that are data as they stand are copied as a block.
            const size_t end = i + std::min(count - i, dataMax_ - DataCount);
            const size_t j = PlainRunEnd(bytes, i, end);
            if (j > i) {
                std::memcpy(Data + DataCount, bytes + i, j - i);
                DataCount += j - i;
                CanCount = 0;
                i = j;
                continue;
            }
            // An escaped data byte whose two bytes are both here is decoded
            // at once; an end, a flow control byte, a CAN or a run of them
            // goes the long way.
            if (bytes[i] == kZdle && i + 1 < count && DataCount < dataMax_ && CanCount < 5) {
                const uint8_t c = bytes[i + 1];
                // Second bytes from kZcrce through 'm' cover the ends and the 'l' and 'm' forms,
                // so they are left to FeedDataByte.
                if (!kDecoded[c] && (c < kZcrce || c > 'm')) {
                    Data[DataCount++] = uint8_t(c ^ 0x40);
                    CanCount = 0;
                    i += 2;
                    continue;
                }
            }
        }
        result = FeedDataByte(bytes[i++]);
        if (result != kZPending) break;
    }
    return i;
}

uint16_t ZmodemFraming::FeedDataByte(uint8_t c) {
    if (trailer_ == 1) {
        trailer_ = (c & 0x7F) == 0x0D ? 2 : 0;
        if (trailer_ == 2) return kZPending;
    } else if (trailer_ == 2) {
        trailer_ = 0;
        return kZPending;
    }
    bool cancel = false;
    const int v = Decode(c, cancel);
    if (cancel) {
        port_.SetStatus(kZCancelled);
        port_.ReportError(kZCancelled);
        return kZCancelled;
    }
    if (v < 0) return kZPending;
    if (!inCrc_) {
        // An end marker switches to collecting the check bytes that follow it.
        if (v > 0xFF) {
            DataEnd = uint8_t(v - 0x100);
            inCrc_ = true;
            crcCount_ = 0;
            return kZPending;
        }
        if (DataCount >= dataMax_) {
            CountError(true, "Protocol error", kZNoticeOverlong);
            port_.SetStatus(kZOverlong);
            return kZOverlong;
        }
        Data[DataCount++] = uint8_t(v);
        return kZPending;
    }
    // An end marker among the check bytes means the subpacket is damaged.
    if (v > 0xFF) {
        CountError(true, "Block error", kZNoticeBadCheck);
        port_.SetStatus(kZBadCheck);
        return kZBadCheck;
    }
    crcBytes_[crcCount_++] = uint8_t(v);
    if (crcCount_ < (dataCrc32_ ? 4 : 2)) return kZPending;
    inCrc_ = false;
    bool good;
    if (dataCrc32_) {
        // The check runs over the decoded data, the end byte and the received check bytes, and
        // must reach the residue or zero.
        const uint32_t crc = UpdateCrc32(
            crcBytes_, 4, UpdateCrc32(DataEnd, UpdateCrc32(Data, DataCount, 0xFFFFFFFFu)));
        good = crc == kCrc32Residue;
    } else {
        const uint16_t crc =
            UpdateCrc16(crcBytes_, 2, UpdateCrc16(DataEnd, UpdateCrc16(Data, DataCount, 0)));
        good = crc == 0;
    }
    if (!good) {
        CountError(true, "Block error", kZNoticeBadCheck);
        port_.SetStatus(kZBadCheck);
        return kZBadCheck;
    }
    // Decode returns only four end values, so the default can only be ZCRCW.
    switch (DataEnd) {
        case kZcrce:
            return kZEndE;
        case kZcrcg:
            return kZEndG;
        case kZcrcq:
            return kZEndQ;
        default:
            return kZEndW;
    }
}

}  // namespace transfer
