/*
 * Encodes bytes into printable coded lines and decodes received records back into bytes. On the
 * writer's side, EncodeCodedBody handles each line's body and folds runs of the last byte into a
 * pending count. EndCodedLine then closes the line: it writes that count only at the end of the
 * file and appends the advanced sequence digit, and FlushCodedRepeats turns the count into
 * escapes. DecodeCodedRecord reverses each escape and keeps the last byte so that run escapes can
 * repeat it. It also checks sequence digits and reports problems in its result, stopping early
 * only when an escape is cut off.
 */
#include "commands/coded_lines.h"

namespace commands {

namespace {

constexpr char kTilde = '~';

bool Plain(uint8_t b) {
    // Control bytes and bytes from 126 up are escaped, 126 being the escape character itself.
    return b >= 32 && b <= 125;
}

char NextDigit(char digit) {
    return digit >= '9' || digit < '0' ? '0' : static_cast<char>(digit + 1);
}

}  // namespace

void FlushCodedRepeats(CodedWriterState& w, std::string& out) {
    const unsigned n = w.RepeatCount;
    if (n == 0) return;
    // A single pending repeat of a plain byte is written as the byte itself. Any other count
    // becomes one escape for sixteens and one for units. For example, 37 gives "~b" (0x60+2) then
    // "~U" (0x50+5), which the reader adds back as 32+5.
    if (n == 1 && Plain(w.LastByte)) {
        out.push_back(static_cast<char>(w.LastByte));
    } else {
        if (n / 16 > 0) {
            out.push_back(kTilde);
            out.push_back(static_cast<char>(0x60 + n / 16));
        }
        if (n % 16 > 0) {
            out.push_back(kTilde);
            out.push_back(static_cast<char>(0x50 + n % 16));
        }
    }
    w.RepeatCount = 0;
}

size_t EncodeCodedBody(CodedWriterState& w, std::span<const uint8_t> bytes, size_t limit,
                       std::string& out) {
    size_t taken = 0;
    // The limit is tested before each byte, so out may end a few characters past it.
    while (taken < bytes.size() && out.size() <= limit) {
        const uint8_t b = bytes[taken++];
        // The first byte of a run is written and later equal bytes are only counted. The cap of
        // 255 keeps the sixteens escape within 0x6F.
        if (b == w.LastByte && w.RepeatCount < 255) {
            ++w.RepeatCount;
            continue;
        }
        FlushCodedRepeats(w, out);
        if (Plain(b)) {
            out.push_back(static_cast<char>(b));
        } else {
            out.push_back(kTilde);
            // Two nibbles after the tilde: byte 200 becomes "~LH", that is 0x40+12 and 0x40+8.
            out.push_back(static_cast<char>(0x40 + b / 16));
            out.push_back(static_cast<char>(0x40 + b % 16));
        }
        w.LastByte = b;
    }
    return taken;
}

void EndCodedLine(CodedWriterState& w, bool endOfFile, std::string& out) {
    if (endOfFile) {
        FlushCodedRepeats(w, out);
        out += "~|";
    }
    // The digit is advanced before it is written, so the first line carries '1', and after '9' it
    // wraps to '0'.
    w.SequenceDigit = NextDigit(w.SequenceDigit);
    out.push_back(kTilde);
    out.push_back(w.SequenceDigit);
}

CodedRecordResult DecodeCodedRecord(CodedReaderState& r, std::string_view record,
                                    std::string& out) {
    CodedRecordResult result;
    while (record.size() > 1 && record.back() == ' ') record.remove_suffix(1);
    if (record.empty()) return result;
    // The reader's digit is still that of the last accepted record, so a resent record ends with
    // it.
    if (record.back() == r.SequenceDigit) {
        result.Repeated = true;
        return result;
    }
    r.SequenceDigit = NextDigit(r.SequenceDigit);
    size_t i = 0;
    while (i < record.size()) {
        const auto b = static_cast<uint8_t>(record[i++]);
        if (b != kTilde) {
            out.push_back(static_cast<char>(b));
            r.LastByte = b;
            continue;
        }
        // An escape cut off at the record's end is a fault, never a read past it.
        if (i >= record.size()) {
            result.Illegal = true;
            break;
        }
        const auto c = static_cast<uint8_t>(record[i++]);
        if (c >= '0' && c <= '9') {
            if (c != static_cast<uint8_t>(r.SequenceDigit)) {
                result.OutOfSequence = true;
                result.ExpectedDigit = r.SequenceDigit;
            }
        } else if (c >= 0x40 && c <= 0x4F) {
            if (i >= record.size()) {
                result.Illegal = true;
                break;
            }
            const auto d = static_cast<uint8_t>(record[i++]);
            const auto value = static_cast<uint8_t>((c & 0x0F) * 16 + (d & 0x0F));
            out.push_back(static_cast<char>(value));
            r.LastByte = value;
        } else if (c >= 0x50 && c <= 0x6F) {
            // 0x60 to 0x6F count sixteens and 0x50 to 0x5F count units, matching
            // FlushCodedRepeats. An unknown escape sets Illegal but decoding goes on.
            const size_t n = c > 0x5F ? (c & 0x0Fu) * 16 : (c & 0x0Fu);
            out.append(n, static_cast<char>(r.LastByte));
        } else if (c == '|') {
        } else if (c == kTilde) {
            result.EndOfRecordMark = true;
        } else {
            result.Illegal = true;
        }
    }
    return result;
}

}  // namespace commands
