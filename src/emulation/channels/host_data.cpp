#include "emulation/channels/host_data.h"

#include <string>

#include "commands/host_files.h"
#include "commands/settings_record.h"
#include "connections/comm_interface.h"
#include "console/console_primitives.h"
#include "console/messages.h"
#include "console/tick_clock.h"
#include "emulation/host_commands.h"
#include "emulation/input/keyboard.h"
#include "emulation/operations/term_executor.h"
#include "emulation/receive_loop.h"
#include "ui/message_box.h"

namespace emulation {

namespace {

constexpr int kCr = 0x0D;
constexpr int kDc1 = 0x11;
constexpr int kDc4 = 0x14;
constexpr int kEtb = 0x17;
constexpr int kFs = 0x1C;
constexpr uint8_t kHostImos = 1;
constexpr uint8_t kHostRmcos = 6;
constexpr uint8_t kCommSerial = 1;
constexpr uint8_t kCaptureMemory = 1;
constexpr int64_t kTicksPerSecond = 18;
constexpr uint16_t kMessageOutOfSequence = 3468;
constexpr uint16_t kMessageEorReceived = 3469;
constexpr uint16_t kMessageIllegalEncoding = 3470;
constexpr uint16_t kMessageRecordTooLong = 3471;

void Notice(uint16_t id, std::string_view after = {}) {
    ui::LangMessageBoxShort(console::GetMessageText(id, true) + std::string(after));
}

// Bytes read without a look at the keyboard, and when it was last looked at.
struct BusyReadState {
    uint32_t bytesSincePoll = 0;
    uint32_t lastPoll = 0;
};
BusyReadState BusyRead;

constexpr uint32_t kBytesBetweenClockReads = 1024;
constexpr uint32_t kPollMilliseconds = 50;

void PollDuringRead(bool transfer) {
    BusyRead.bytesSincePoll = 0;
    BusyRead.lastPoll = console::MilliCount();
    if (transfer)
        PollKeyboardDuringTransfer();
    else
        PollKeyboard(false);
}

// A host that never pauses must not keep the keys and the window waiting:
// while bytes keep coming the keyboard is still looked at every 50 ms.
bool PollDueWhileBusy() {
    if (++BusyRead.bytesSincePoll < kBytesBetweenClockReads) return false;
    BusyRead.bytesSincePoll = 0;
    return console::MilliCount() - BusyRead.lastPoll >= kPollMilliseconds;
}

// One byte before the deadline, polling the keyboard meanwhile; -1 on
// time-out or abort.
int ReadBefore(int32_t deadline, bool sevenBit, bool transfer = false) {
    for (;;) {
        const int c = connections::CommReadChar(sevenBit, false);
        if (c != connections::CommNothingReceived) {
            if (PollDueWhileBusy()) {
                PollDuringRead(transfer);
                if (Keyboard.AbortRequested) return -1;
            }
            return c;
        }
        // What arrived meanwhile is taken at once, not at the next message.
        connections::CommPollReceive();
        if (connections::CommInputReady(0)) continue;
        PollDuringRead(transfer);
        if (Keyboard.AbortRequested || console::DeadlinePassed(deadline)) return -1;
        console::Delay(1);
    }
}

void Reply(std::string_view text) {
    TermExecutor.QuietLine = commands::Settings.ReceiveQuiet != 0;
    if (!TransmitString(text, 4)) console::WriteString(console::GetMessageText(909, true));
}

}  // namespace

bool TimedReadByte(uint8_t& byte, uint32_t seconds, bool sevenBit, bool transfer) {
    const int c =
        ReadBefore(console::DeadlineAfterTicks(seconds * kTicksPerSecond), sevenBit, transfer);
    if (c < 0) return false;
    byte = static_cast<uint8_t>(c);
    return true;
}

uint8_t ByteSum(std::string_view bytes) {
    uint8_t sum = 0;
    for (char c : bytes) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    return sum;
}

void AddChecksumPair(uint8_t c1, uint8_t c2) {
    auto& f = commands::HostFiles;
    f.HostDataSum = static_cast<uint8_t>(f.HostDataSum + (c1 & 0x0F) * 16 + (c2 & 0x0F));
    f.HostDataChecked = true;
}

void ReceiveHostData() {
    const auto& s = commands::Settings;
    int64_t seconds = 5;
    // A serial rate of 0 (a hostile settings file) leaves the plain limit.
    const uint32_t baud = s.SerialBaud.Get();
    if (s.CommMethod == kCommSerial && baud > 0) seconds = std::max<int64_t>(5, 40000 / baud);
    const int32_t deadline = console::DeadlineAfterTicks(seconds * kTicksPerSecond);
    const bool sevenBit = SevenBitReading();
    auto& f = commands::HostFiles;
    for (;;) {
        PollKeyboard(false);
        if (Keyboard.AbortRequested) return;
        const int c = connections::CommReadChar(sevenBit, false);
        if (c == connections::CommNothingReceived) {
            // No time limit between data bytes; the abort key ends the wait.
            console::Delay(1);
            continue;
        }
        if (c == kDc4) return;
        if (c == kEtb) {
            const int c1 = ReadBefore(deadline, false);
            const int c2 = c1 < 0 ? -1 : ReadBefore(deadline, false);
            if (c2 < 0) return;
            AddChecksumPair(static_cast<uint8_t>(c1), static_cast<uint8_t>(c2));
            continue;
        }
        if ((c == kDc1 || c == kFs) && s.HostType == kHostRmcos) {
            ReceiveHostCommand();
            int d = 0;
            do d = ReadBefore(deadline, true);
            while (d >= 0 && d != kCr);
            if (d < 0) return;
            continue;
        }
        // A real 0xFF is data like any other byte.
        if (!TermExecutor.QuietLine) console::WriteCharCtl(static_cast<uint8_t>(c));
        f.HostDataSum = static_cast<uint8_t>(f.HostDataSum + c);
        commands::CaptureByte(static_cast<uint8_t>(c));
    }
}

bool DecodeCodedLine(std::string_view record) {
    auto& f = commands::HostFiles;
    std::string out;
    const commands::CodedRecordResult r = commands::DecodeCodedRecord(f.Reader, record, out);
    if (r.Repeated) return true;
    if (r.OutOfSequence) {
        Keyboard.LastReplyLine = "XXX";
        Notice(kMessageOutOfSequence, std::string(record.substr(0, 1)) + r.ExpectedDigit);
    }
    if (r.EndOfRecordMark) Notice(kMessageEorReceived);
    if (r.Illegal) {
        Keyboard.LastReplyLine = "X";
        Notice(kMessageIllegalEncoding);
    }
    return commands::WriteOutputBytes(out);
}

bool CapturedRecordDue() {
    return commands::CapturedRecordWaiting() && commands::OutputFileOpen();
}

bool FinishCodedRecord(char& ch) {
    auto& f = commands::HostFiles;
    const auto& s = commands::Settings;
    bool result = false;
    std::string record = commands::TakeCapturePiece();
    // A coded record is decoded whole; one that does not fit the record is
    // refused as a bad record is, so that the host sends it again instead of
    // taking it as written.
    bool tooLong = false;
    if (f.CaptureCoded && !record.empty()) {
        while (commands::CapturedDataWaiting()) record += commands::TakeCapturePiece();
        tooLong = record.size() > commands::CodedRecordCapacity;
        if (tooLong) Notice(kMessageRecordTooLong);
    }
    if (tooLong || (f.HostDataChecked && f.HostDataSum != 0)) {
        Keyboard.LastReplyLine = "RRR";
        Reply("RRR");
        commands::PurgeLineQueue();
        ch = '\r';
        result = true;
    } else if (!record.empty() || f.RecordWrittenFrom >= 0) {
        Keyboard.LastReplyLine = "OK";
        bool ok = true;
        if (f.CaptureCoded) {
            ok = DecodeCodedLine(record);
        } else {
            // Every piece waiting now belongs to this record: one answer for all.
            ok = commands::WriteOutputBytes(record);
            while (ok && commands::CapturedDataWaiting())
                ok = commands::WriteOutputBytes(commands::TakeCapturePiece());
        }
        if (!ok) {
            commands::PurgeLineQueue();
        } else {
            commands::KeepWrittenRecord();
            ch = '\r';
            result = true;
            if (f.HostDataChecked) {
                Reply(std::string(Keyboard.LastReplyLine.View()) + "\r");
                result = false;
                ReceiveLoop.KeyboardLocked = true;
                if (s.NoKeyboardLock == 0 && s.HostType == kHostImos) ReceiveLoop.KeyboardEnabled = false;
                Keyboard.LastReplyLine = "RRR";
            }
        }
    }
    f.HostDataChecked = false;
    f.CaptureBuffer.clear();
    f.HostDataSum = 0;
    if (f.CaptureMode == kCaptureMemory && s.HostType != kHostRmcos) result = false;
    return result;
}

void FinishPendingRecord() {
    if (!commands::CapturedRecordWaiting()) return;
    char ch = 0;
    if (FinishCodedRecord(ch)) Reply(std::string(1, ch));
}

}  // namespace emulation
