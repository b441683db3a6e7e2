/*
 * Runs a Kermit exchange over the host link, with all progress kept in the global State Kermit.
 * Reads go through KermitTimedRead, which keeps the console window and keyboard served and turns
 * keys into InterruptCode values. KermitSendPacket and KermitReceivePacket frame packets with the
 * check type CheckTypeNow picks from the last sent and received packet types. That means SentType
 * and ReceivedType must be set before each call. KermitBuildInit and KermitReadInit exchange
 * Send-Init parameters and store the agreed prefixes in Own, which PrefixesNow reads for data
 * encoding. A framed status box drawn on a saved screen rectangle shows retries and messages while
 * it is open.
 */
#include "transfer/kermit/terminal_kermit.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/key_codes.h"
#include "console/key_names.h"
#include "console/local_screen.h"
#include "console/messages.h"
#include "console/terminal_window.h"
#include "console/tick_clock.h"
#include "transfer/host_link.h"
#include "transfer/kermit/kermit_packets.h"
#include "transfer/port_layer.h"
#include "transfer/transfer_ui.h"

namespace transfer::terminal_kermit {

State Kermit;

using kermit::ToChar;
using kermit::UnChar;

namespace {

// An echoing host's echo of one packet, with room to spare.
constexpr size_t kMaxEchoBytes = 4 * 9024;

bool SevenBitLine() {
    // Only when CommMethod is 1 and the serial data bits are not 8 is the line treated as
    // seven-bit.
    return commands::Settings.CommMethod == 1 && commands::Settings.SerialDataBits.Get() != 8;
}

uint8_t CheckTypeNow(bool sending) {
    const State& k = Kermit;
    // While Send-Init packets or their answers are in flight, type '1' is forced so that both
    // sides can read them before the check type is settled.
    const bool init = sending
                          ? (k.SentType == 'S' || k.SentType == 'I' || k.ReceivedType == 'S' ||
                             k.ReceivedType == 'I' || k.ReceivedType == 'R')
                          : (k.SentType == 'S' || k.ReceivedType == 'S' || k.ReceivedType == 'R');
    if (init) return '1';
    // Own.CheckType values other than '2' or '3' fall back to '1'.
    return k.Own.CheckType == '2' || k.Own.CheckType == '3' ? k.Own.CheckType : '1';
}

kermit::Prefixes PrefixesNow(uint8_t ctl) {
    kermit::Prefixes p;
    p.Ctl = ctl;
    // KermitReadInit stores a space when no prefix was agreed, which is not a ValidPrefix and so
    // turns the feature off.
    p.HighBit = kermit::ValidPrefix(Kermit.Own.HighBitPrefix) ? Kermit.Own.HighBitPrefix : 0;
    p.Repeat = kermit::ValidPrefix(Kermit.Own.RepeatPrefix) ? Kermit.Own.RepeatPrefix : 0;
    return p;
}

}  // namespace

void KermitDefaults() {
    State& k = Kermit;
    k.Own = Parameters{};
    // On a seven-bit line, this side asks for 8th-bit prefixing with '&'. Otherwise 'Y' only says
    // it is willing if the other side asks.
    k.Own.HighBitPrefix = SevenBitLine() ? '&' : 'Y';
    k.Remote = Parameters{};
    k.Remote.HighBitPrefix = ' ';
    k.Remote.Capabilities = 0;
    k.Remote.MaxLenExt = 0;
    // 94 is the longest one-character packet length, kept until a Send-Init from the other side
    // sets SendMax.
    k.SendMax = 94;
    k.Seq = 0;
    k.SentType = k.ReceivedType = 0;
    k.Retries = 0;
    k.InterruptCode = kNone;
}

bool KermitReadByte(uint8_t& c) {
    HostLink& link = Link();
    // The link is polled only when nothing is buffered, so a byte already waiting costs no extra
    // poll.
    if (!link.ByteReady()) link.Poll();
    if (!link.ByteReady()) return false;
    const int b = link.ReadByte();
    if (b == kNoLinkByte) return false;
    // On a seven-bit line the parity bit is stripped from every byte before any framing check sees
    // it.
    c = uint8_t(SevenBitLine() ? b & 0x7F : b);
    return true;
}

bool KermitTimedRead(uint8_t& c) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // The limit is the other side's Timeout in seconds, at least one, and is measured from the
    // first call of this wait.
    const auto limit = std::chrono::seconds(std::max<int>(Kermit.Remote.Timeout, 1));
    // Bytes that never stop coming still leave room, now and then, for the
    // window and the keys below.
    static int readsSinceLook = 0;
    for (;;) {
        // The counter is static, so it counts across calls: after kMaxReadsPerStep reads the fast
        // path is skipped once, even while bytes keep arriving.
        const bool lookDue = ++readsSinceLook >= kMaxReadsPerStep;
        if (!lookDue && KermitReadByte(c)) return true;
        readsSinceLook = 0;
        // Only the abort key ends the read at once. Other keys below just record an InterruptCode
        // for the caller and keep waiting.
        if (CurrentTransferUi().AbortKeyPressed()) {
            Kermit.InterruptCode = kCancelBatch;
            return false;
        }
        console::PumpWindowMessages();
        if (console::KeyPressed()) {
            const uint16_t key = console::ReadKeyCode();
            // F9 in any shift state and Alt-A cancel whatever macro is on the key: the
            // key is read here before any macro could take it.
            if (console::SameKeyAnyShift(console::kKeyF9, key) || key == console::kKeyAltA)
                Kermit.InterruptCode = kCancelBatch;
            else if (key == 3)
                Kermit.InterruptCode = kQuit;
            else if (key == 5)
                Kermit.InterruptCode = kSendError;
            else if (key == 24)
                Kermit.InterruptCode = kSkipFile;
            else if (key == 26)
                Kermit.InterruptCode = kCancelBatch;
            // After a key the loop starts over without checking the limit, so a stream of
            // keystrokes prolongs the wait.
            continue;
        }
        if (lookDue && KermitReadByte(c)) return true;
        if (Clock::now() - start > limit) return false;
        Link().WaitForInput(10);
    }
}

bool EchoMode() {
    // Echo handling applies only when FullDuplex is nonzero and HostType is 4.
    return commands::Settings.FullDuplex != 0 && commands::Settings.HostType == 4;
}

void KermitSendPacket() {
    State& k = Kermit;
    // What waits now is stale: an answer is read only after this packet. The
    // link says what waits; it is not polled once more on top of that, which
    // would cost every packet another look at the line.
    HostLink& link = Link();
    while (link.ByteReady() && link.ReadByte() != kNoLinkByte) {
    }
    // CheckTypeNow(true) depends on SentType, which the callers set before calling here.
    const uint8_t check = CheckTypeNow(true);
    std::vector<uint8_t> packet;
    const std::string& data = k.SendData;
    kermit::BuildPacket(packet, k.SentType, k.Seq, reinterpret_cast<const uint8_t*>(data.data()),
                        data.size(), check, k.Remote.PadCount, k.Remote.PadChar,
                        k.Remote.Eol ? k.Remote.Eol : 13);
    if (!EchoMode()) {
        link.Send(packet.data(), packet.size());
        return;
    }
    // A host that echoes: the packet starts only once the mark came back
    // (or the wait ran out), and the echo of the rest is dropped, so that
    // the next packet read is the answer.
    const size_t mark = k.Remote.PadCount;
    // Only the pads and the mark go out first, so the host's echo can be matched up to the mark
    // before the rest is sent.
    Link().Send(packet.data(), mark + 1);
    uint8_t c = 0;
    // The wait ends at the echoed mark, after kMaxEchoBytes bytes, or when a timed read fails. In
    // every case the rest of the packet is sent.
    for (size_t n = 0; n < kMaxEchoBytes && KermitTimedRead(c) && c != kermit::kMark; ++n) {
    }
    Link().Send(packet.data() + mark + 1, packet.size() - mark - 1);
    uint8_t dropped = 0;
    // Untimed reads drop only the echo that is already waiting when the packet has been sent.
    for (size_t n = 0; n < kMaxEchoBytes && KermitReadByte(dropped); ++n) {
    }
}

bool KermitReceivePacket() {
    // Every reception, good or not, is followed by the line delay of the
    // settings: a slow host gets its time between packets.
    struct LineDelay {
        ~LineDelay() {
            const uint16_t units = commands::Settings.AsciiLineDelay.Get();
            if (units) console::FineDelay(units);
        }
    } lineDelay;
    State& k = Kermit;
    uint8_t c = 0;
    // Junk without a mark ends the wait as silence would.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto limit = std::chrono::seconds(std::max<int>(k.Remote.Timeout, 1));
    // Each KermitTimedRead has its own timeout, so the check against start bounds the whole wait
    // when stray bytes keep arriving.
    do {
        if (!KermitTimedRead(c)) return false;
        if (c != kermit::kMark && Clock::now() - start > limit) return false;
    } while (c != kermit::kMark);
    std::vector<uint8_t> chars;
    uint8_t len = 0, seq = 0, type = 0;
    if (!KermitTimedRead(len) || len < 32) return false;
    if (!KermitTimedRead(seq) || !KermitTimedRead(type)) return false;
    chars = {len, seq, type};
    // ReceivedType is set before CheckTypeNow(false), so an incoming 'S' or 'R' is checked with
    // type '1'.
    k.ReceivedType = type;
    k.ReceivedSeq = uint8_t(UnChar(seq) & 63);
    const uint8_t check = CheckTypeNow(false);
    const size_t checkLen = kermit::CheckLength(check);
    size_t length = 0;
    if (UnChar(len) == 0) {
        uint8_t x1 = 0, x2 = 0, hcheck = 0;
        if (!KermitTimedRead(x1) || !KermitTimedRead(x2) || !KermitTimedRead(hcheck)) return false;
        unsigned s = unsigned(len) + seq + type + x1 + x2;
        s &= 0xFF;
        // s is at most 255 after masking, so (s & 192) >> 6 equals s >> 6. This is the type-1
        // fold, and the header check character is validated before any data is read.
        if (hcheck != ToChar((s + ((s & 192) >> 6)) & 63)) return false;
        chars.insert(chars.end(), {x1, x2, hcheck});
        // The two digits give the remaining length, check included: digits 3 and 16 give 301.
        length = size_t(UnChar(x1)) * 95 + UnChar(x2);
    } else {
        if (UnChar(len) < 2) return false;
        // For a short packet LEN minus SEQ and TYPE leaves data plus check. LEN '(' gives 6, or 5
        // data bytes with check type 1.
        length = size_t(UnChar(len)) - 2;
    }
    // A length shorter than its check, or data past the buffer, is refused.
    if (length < checkLen || length - checkLen > kMaxData) return false;
    // ReceivedData is rebuilt as data arrives, so after a failed read it holds only part of the
    // packet.
    k.ReceivedData.clear();
    for (size_t i = 0; i < length - checkLen; ++i) {
        if (!KermitTimedRead(c)) return false;
        k.ReceivedData += char(c);
        chars.push_back(c);
    }
    std::vector<uint8_t> expected;
    kermit::AppendCheck(expected, chars.data(), chars.size(), check);
    for (uint8_t e : expected) {
        // The check is compared one character at a time, and the first mismatch returns without
        // reading the rest.
        if (!KermitTimedRead(c) || c != e) return false;
    }
    return true;
}

void KermitSendTyped(uint8_t type) {
    Kermit.SendData.clear();
    // Every packet advances the sequence number mod 64, so 63 is followed by 0.
    Kermit.Seq = kermit::NextSeq(Kermit.Seq);
    Kermit.SentType = type;
    KermitSendPacket();
}

void KermitAckWith(char c) {
    // The acknowledgement carries the single character c as its data.
    Kermit.SendData = std::string(1, c);
    Kermit.Seq = kermit::NextSeq(Kermit.Seq);
    Kermit.SentType = 'Y';
    KermitSendPacket();
}

void KermitSendRetry(int32_t n) {
    State& k = Kermit;
    for (;; --n) {
        ++k.Retries;
        // The count is padded so it ends in the same column up to 999: 7 gets two spaces, 42 one
        // space.
        BoxText(5, 11,
                Message(1001) +
                    (k.Retries < 100 ? std::string(k.Retries < 10 ? 2 : 1, ' ') : std::string()) +
                    std::to_string(k.Retries));
        // n counts the resends still allowed: with n of 2 the packet is sent twice, and the third
        // pass shows message 1002 and sets Step to 6.
        if (n < 1) {
            BoxText(10, 10, Message(1002));
            k.Step = 6;
            return;
        }
        if (k.InterruptCode == kQuit) {
            k.Step = 6;
            return;
        }
        KermitSendPacket();
        // Only a good 'Y' or 'E' answer ends the retries. Anything else, including a timeout,
        // leads to another resend.
        if (KermitReceivePacket() && (k.ReceivedType == 'Y' || k.ReceivedType == 'E')) {
            if (k.ReceivedType == 'E') k.Step = 6;
            return;
        }
    }
}

void KermitBuildInit() {
    const Parameters& o = Kermit.Own;
    // A Send-Init always goes out with sequence 0.
    Kermit.Seq = 0;
    std::string& d = Kermit.SendData;
    d.clear();
    d += char(ToChar(o.MaxLen));
    d += char(ToChar(o.Timeout));
    d += char(ToChar(o.PadCount));
    d += char(ToChar(o.PadChar));
    d += char(ToChar(o.Eol));
    d += char(o.CtlPrefix);
    // Values below 33 are not printable prefixes, so 'Y' and '1' are sent in their place.
    d += char(o.HighBitPrefix < 33 ? 'Y' : o.HighBitPrefix);
    d += char(o.CheckType < 33 ? '1' : o.CheckType);
    // Without a printable repeat prefix, the Send-Init ends after the check type and carries no
    // capabilities.
    if (o.RepeatPrefix < 33) return;
    d += char(o.RepeatPrefix);
    d += char(ToChar(o.Capabilities));
    // The window and extended length go out only with long packets and a length too big for one
    // base-95 digit: 1000 becomes digits 10 and 50.
    if ((o.Capabilities & kermit::kCapaLongPackets) && o.MaxLenExt >= 95) {
        d += char(ToChar(o.WindowSize));
        d += char(ToChar(o.MaxLenExt / 95));
        d += char(ToChar(o.MaxLenExt % 95));
    }
}

void KermitReadInit() {
    State& k = Kermit;
    const std::string& d = k.ReceivedData;
    Parameters& r = k.Remote;
    Parameters& o = k.Own;
    auto field = [&](size_t i, uint8_t& c) {
        if (i >= d.size()) return false;
        c = uint8_t(d[i]);
        return true;
    };
    uint8_t c = 0;
    if (field(0, c)) r.MaxLen = UnChar(c);
    if (field(1, c)) r.Timeout = UnChar(c);
    if (field(2, c)) r.PadCount = UnChar(c);
    if (field(3, c)) r.PadChar = UnChar(c);
    // Only the low five bits of the end-of-line character are kept, so it is always a control
    // character.
    if (field(4, c)) r.Eol = UnChar(c) & 31;
    if (field(5, c)) r.CtlPrefix = c;
    if (field(6, c)) {
        // 'Y' on one side takes the other side's prefix. Own '&' with remote 'Y' agrees on '&'.
        // Both 'Y' leaves 'Y', which is not a ValidPrefix, so no prefixing is used.
        uint8_t mine = o.HighBitPrefix;
        if (mine == 'Y') mine = c;
        if (c == 'Y') c = mine;
        o.HighBitPrefix = mine == c && kermit::ValidPrefix(c) ? c : ' ';
    } else {
        o.HighBitPrefix = ' ';
    }
    // The other side's check type is adopted when it is '1' to '3', and '1' is used otherwise.
    o.CheckType = field(7, c) && c >= '1' && c <= '3' ? c : '1';
    // Repeat counts are kept only when the other side named the very prefix this side offered. A
    // space turns them off in PrefixesNow.
    if (field(8, c) && ((c >= 33 && c <= 63) || (c >= 96 && c <= 126)) && c == o.RepeatPrefix)
        o.RepeatPrefix = c;
    else
        o.RepeatPrefix = ' ';
    size_t i = 9;
    r.Capabilities = field(i, c) ? UnChar(c) : 0;
    uint8_t more = r.Capabilities;
    // Further capability bytes are skipped while bit 0 of the previous one is set, so i ends on
    // the last capability byte.
    while (more & 1) {
        ++i;
        if (!field(i, c)) break;
        more = UnChar(c);
    }
    ++i;
    if (field(i, c)) r.WindowSize = UnChar(c);
    uint8_t x1 = 0, x2 = 0;
    const bool ext = field(i + 1, x1) && field(i + 2, x2);
    // The extended length is read only when both of its digits are present; otherwise it is 0.
    r.MaxLenExt = ext ? uint16_t(UnChar(x1) * 95 + UnChar(x2)) : 0;
    // A maximum of 0 is the default; the one-character length never passes 94.
    k.SendMax = r.MaxLen == 0 ? 80 : std::clamp<uint16_t>(r.MaxLen, 10, 94);
    if (r.Capabilities & kermit::kCapaLongPackets) {
        // Long packets with no extended length use 500, which is then clamped to at most kMaxData.
        const uint16_t max = ext && r.MaxLenExt ? r.MaxLenExt : 500;
        k.SendMax = std::clamp<uint16_t>(max, 10, uint16_t(kMaxData));
    } else {
        // Clearing the long-packet bit in Own keeps this side from framing long packets the other
        // side never offered.
        o.Capabilities &= uint8_t(~kermit::kCapaLongPackets);
    }
}

std::string EncodeFileData(const uint8_t* data, size_t length, size_t& used, size_t capacity) {
    std::vector<uint8_t> out;
    // Encoding always starts at byte 0 of data, and used receives how many bytes fit within
    // capacity.
    used = kermit::EncodeData(data, length, 0, PrefixesNow(Kermit.Own.CtlPrefix), out, capacity);
    return std::string(out.begin(), out.end());
}

std::string DecodePacketData(std::string_view data) {
    std::vector<uint8_t> out;
    // Control-prefixed characters are decoded with the other side's control prefix, or '#' when it
    // sent none that is valid.
    const uint8_t ctl =
        kermit::ValidPrefix(Kermit.Remote.CtlPrefix) ? Kermit.Remote.CtlPrefix : '#';
    kermit::DecodeData(reinterpret_cast<const uint8_t*>(data.data()), data.size(), PrefixesNow(ctl),
                       out);
    return std::string(out.begin(), out.end());
}

// ---- the status box ----

std::string Message(uint16_t id) {
    return console::GetMessageText(id, true);
}

void BoxText(int32_t row, int32_t column, std::string_view text) {
    if (!Kermit.BoxOpen) return;
    console::GotoRowCol(row, column);
    // Text is cut so it never passes column 70, the box's right edge: from column 11, at most 59
    // characters show.
    console::WriteString(text.substr(0, size_t(std::max(0, 70 - column))));
}

void BoxNumber(int32_t row, int32_t value) {
    std::string text = std::to_string(value);
    // Numbers are right-aligned in 12 columns starting at column 37.
    if (text.size() < 12) text.insert(0, 12 - text.size(), ' ');
    BoxText(row, 37, text);
}

void OpenStatusBox(bool sending) {
    State& k = Kermit;
    if (!k.BoxOpen) {
        // The cursor is saved here and restored by CloseStatusBox, together with the screen
        // rectangle pushed below.
        k.SavedRow = console::ConsoleLayer.CursorRow;
        k.SavedCol = console::ConsoleLayer.CursorCol;
        const console::CellRect box{9, 70, 1, 10};
        console::PushScreenRect(box);
        console::FillCellRect(box, console::MakeCell(u' ', console::CurrentAttr()));
        // The frame in line-drawing characters.
        for (int32_t col = 9; col <= 70; ++col) {
            const char16_t edge = col == 9 ? u'\u250C' : col == 70 ? u'\u2510' : u'\u2500';
            const char16_t foot = col == 9 ? u'\u2514' : col == 70 ? u'\u2518' : u'\u2500';
            console::GotoRowCol(1, col);
            console::WriteScreenChar(edge);
            console::GotoRowCol(10, col);
            console::WriteScreenChar(foot);
        }
        for (int32_t row = 2; row <= 9; ++row) {
            console::GotoRowCol(row, 9);
            console::WriteScreenChar(u'\u2502');
            console::GotoRowCol(row, 70);
            console::WriteScreenChar(u'\u2502');
        }
        k.BoxOpen = true;
    }
    // When sending, the two labels go one row lower than when receiving.
    BoxText(4, 11, Message(1018));
    BoxText(5, 11, Message(1001));
    if (sending) {
        BoxText(7, 11, Message(1020));
        BoxText(8, 11, Message(1021));
    } else {
        BoxText(6, 11, Message(1020));
        BoxText(7, 11, Message(1021));
    }
}

void CloseStatusBox() {
    State& k = Kermit;
    // Closing a box that is not open does nothing, so this may be called more than once.
    if (!k.BoxOpen) return;
    console::PopScreenRect();
    console::GotoRowCol(k.SavedRow, k.SavedCol);
    k.BoxOpen = false;
}

void WriteAtCursor(std::string_view text, bool newLine) {
    console::WriteString(text);
    if (newLine) {
        console::WriteCharCtl('\r');
        console::WriteCharCtl('\n');
    }
}

void KermitStatusLine(std::string_view text) {
    const int32_t row = console::ConsoleLayer.CursorRow;
    const int32_t col = console::ConsoleLayer.CursorCol;
    console::GotoRowCol(console::ConsoleLayer.StatusRow, 40);
    // Text is written from column 40 of the status row and cut to 40 characters.
    console::WriteString(text.substr(0, 40));
    // One waiting key is read and dropped.
    if (console::KeyPressed()) console::ReadKeyCode();
    console::GotoRowCol(row, col);
}

}  // namespace transfer::terminal_kermit
