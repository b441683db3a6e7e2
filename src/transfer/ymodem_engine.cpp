/*
 * Runs YMODEM batches on top of the inherited XMODEM step machines. A send asks the next-file hook
 * for a name, opens the file, and builds a block 0 holding the name, the decimal size and, when
 * the file has a date, an octal time. It sends that block as block number 0 and, once it is
 * acknowledged (at once under YMODEM-G), lets the XMODEM transmit machine carry the data. A
 * receive handshakes, collects and checks block 0, places the named file under the destination
 * folder, and lets the XMODEM receive machine take the data; it then trims padding and sets the
 * time. BatchState_ drives both directions, and the batch makes the first and last status calls
 * and sets and clears the port's TransferActive flag.
 */
#include "transfer/ymodem_engine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "transfer/host_link.h"
#include "transfer/received_names.h"
#include "transfer/transfer_files.h"

namespace transfer {

namespace {
// Values stored in ProtocolRecord::CheckType: with kCrcCheck a block carries a 4-byte trailer
// (block number, its complement, two CRC bytes); with kChecksum it carries 3.
constexpr uint8_t kCrcCheck = 3;
constexpr uint8_t kChecksum = 1;
}  // namespace

// Only the first 128 bytes (fewer if len is shorter) are tested for zeros, so a 1024-byte block
// whose first 128 bytes are zero also ends the batch. A missing name ends it too. For example, the
// bytes "f", 0, "1200 17" give Name "f", Size 1200 and a time read from "17".
Block0Info ParseBlock0(const uint8_t* data, size_t len) {
    Block0Info info;
    const size_t zeroSpan = std::min<size_t>(len, 128);
    if (std::all_of(data, data + zeroSpan, [](uint8_t b) { return b == 0; })) {
        info.EndOfBatch = true;
        return info;
    }
    size_t i = 0;
    const size_t nameMax = std::min<size_t>(len, 254);
    while (i < nameMax && data[i] != 0) info.Name += char(data[i++]);
    if (info.Name.empty()) {
        info.EndOfBatch = true;
        return info;
    }
    // The name runs to its zero byte; a name that fills the block has no
    // fields after it.
    if (i >= len || data[i] != 0) return info;
    ++i;
    int64_t size = 0;
    bool number = true;
    bool any = false;
    // A non-digit clears number but the scan goes on, so i still stops on the zero or space that
    // ends the field. Once over 31 bits, size is pinned at 0x80000000 on every further digit;
    // 0x80000000*10+9 still fits in int64_t, so long digit runs cannot overflow.
    for (; i < len && data[i] != 0 && data[i] != ' '; ++i) {
        any = true;
        if (data[i] < '0' || data[i] > '9') {
            number = false;
            continue;
        }
        if (number) {
            size = size * 10 + (data[i] - '0');
            // Counted no further than what a size can hold.
            if (size > 0x7FFFFFFF) {
                info.TooLarge = true;
                size = 0x80000000LL;
            }
        }
    }
    // Size is kept only for an all-digit, non-empty field that fits; "12x4" gives 0.
    info.Size = number && any && !info.TooLarge ? int32_t(size) : 0;
    // A field such as "99999999999x" is not a number at all, so it gives Size 0 and is not
    // reported as too large.
    if (!number) info.TooLarge = false;
    // A time field follows only a single space; a zero byte or the block's end means there is
    // none.
    if (i >= len || data[i] != ' ') return info;
    ++i;
    // The time text is capped at 64 characters, so a long run cannot grow without bound.
    std::string time;
    for (; i < len && data[i] != 0 && data[i] != ' ' && time.size() < 64; ++i)
        time += char(data[i]);
    info.Time = OctalValue(time);
    // A zero value counts as bad only when the text has something other than '0'; "0" and an
    // absent field just leave Time 0.
    if (info.Time == 0 && time.find_first_not_of('0') != std::string::npos && !time.empty())
        info.BadTime = true;
    return info;
}

// Backslashes become slashes. The text is the name, a zero byte, the decimal size and, for a
// nonzero date, a space and the octal Unix time. It is cut at 1024 bytes and zero-padded to 128 or
// 1024. For example, "a.txt" of size 5 with no date makes 7 bytes, which go in a 128-byte block.
size_t BuildBlock0(uint8_t* block, std::string_view announcedName, int32_t size, int32_t dosTime) {
    std::string text(announcedName);
    std::replace(text.begin(), text.end(), '\\', '/');
    text += '\0';
    text += std::to_string(size);
    if (dosTime != 0) text += " " + OctalText(uint32_t(DosTimeToUnix(dosTime)));
    if (text.size() > 1024) text.resize(1024);
    const size_t len = text.size() <= 128 ? 128 : 1024;
    std::memset(block, 0, len);
    std::memcpy(block, text.data(), text.size());
    return len;
}

// Both a failed allocation and a failed Init return nullptr; only the allocation failure is
// reported here as kStatusNoMemory.
std::unique_ptr<YmodemEngine> YmodemEngine::Create(TransferPort& port, bool oneK, bool streaming,
                                                   const XyOptions& options) {
    std::unique_ptr<YmodemEngine> e;
    try {
        e.reset(new YmodemEngine());
    } catch (const std::bad_alloc&) {
        port.ReportError(kStatusNoMemory);
        port.SetStatus(kStatusNoMemory);
        return nullptr;
    }
    if (!e->Init(port, oneK, streaming, options)) return nullptr;
    ProtocolRecord& p = e->Proto();
    p.ProtocolType = streaming ? kYmodemG : kYmodem;
    p.EotsToNak = 0;
    p.WriteFailOption = options.WriteFail;
    // inBatch_ leaves the first and last status calls and the active flag to this class while the
    // XMODEM steps run.
    e->inBatch_ = true;
    return e;
}

// ---- sending ----

void YmodemEngine::PrepareTransmit() {
    ProtocolRecord& p = *proto_;
    p.FindingFirst = true;
    // Until a block 0 has gone out, the end of the batch sends no empty block 0.
    BatchStarted = false;
    port_->TransferActive = true;
    p.ResetStatus();
    p.ShowFirstStatus();
    p.SetStatus(kStatusOk);
    BatchState_ = kSendStart;
}

// A blocking loop: the background hook runs after every step that has to wait.
void YmodemEngine::Transmit() {
    PrepareTransmit();
    for (;;) {
        const StepResult r = TransmitStep();
        if (r == kStepFinished) break;
        if (r == kStepWaiting) Background();
    }
}

// Returns false when the hook has no further name or the file cannot be opened for reading. On
// success, the file is open, PathName and TransferFileName carry the announced name, and
// Block0/Block0Len are ready to send.
bool YmodemEngine::StartFileInfo() {
    ProtocolRecord& p = *proto_;
    p.StatusText = "Getting file info";
    std::string next;
    if (!p.NextFileHook(p, next)) {
        // The mask is used up: a normal end of the batch.
        if (BatchStarted) p.SetStatus(kStatusOk);
        return false;
    }
    FileName = next;
    // AsName, when set, is announced for every file of the batch, since the same options_ serve
    // each call.
    AnnouncedName = options_.AsName.empty() ? FileName : options_.AsName;
    if (p.UpcaseNames) AnnouncedName = UpperCaseName(AnnouncedName);
    p.PathName = FileName;
    p.SetStatus(kStatusOk);
    p.PrepareReadingHook(p);
    if (p.Status() != kStatusOk) {
        // A file that cannot be read fails the batch rather than vanishing.
        loggedFailure_ = true;
        if (p.LogHook) p.LogHook(p, kLogTransmitFailed);
        return false;
    }
    p.PathName = AnnouncedName;
    p.TransferFileName = AnnouncedName;
    // SrcFileLen is filled in by the reading hook, so it is read only after that hook has
    // succeeded.
    SavedSize = p.SrcFileLen;
    // Without the include-directory option, only the name part is announced.
    const std::string sent =
        TestFlag(p.Options, kOptionIncludeDirectory) ? AnnouncedName : NamePart(AnnouncedName);
    Block0Len = BuildBlock0(Block0, sent, SavedSize, p.SrcFileDate);
    // Block 0 retries are counted from zero for each file.
    p.BlockErrors = 0;
    return true;
}

// The preamble is skipped in kSendFile, where the XMODEM step runs its own, and in the end states,
// so that an abort there cannot send the machine back into kSendEnd again and again.
StepResult YmodemEngine::TransmitStep() {
    ProtocolRecord& p = *proto_;
    if (BatchState_ == kSendDone) return kStepFinished;
    if (BatchState_ != kSendFile && BatchState_ != kSendEnd && BatchState_ != kSendEndAnswer &&
        StepPreamble()) {
        BatchState_ = kSendEnd;
    }
    switch (BatchState_) {
        case kSendStart:
            p.StatusText = "Initializing";
            HandshakeTries = 0;
            RetryHandshake();
            BatchState_ = kSendHandshake;
            return kStepGoOn;

        case kSendHandshake:
            // Retried returns kStepGoOn so the next step polls at once for the answer to the new
            // handshake.
            switch (WaitForHandshake()) {
                case HandshakeWait::Waiting:
                    return kStepWaiting;
                case HandshakeWait::Accepted:
                    BatchState_ = kSendFileInfo;
                    return kStepGoOn;
                case HandshakeWait::Failed:
                    BatchState_ = kSendEnd;
                    return kStepGoOn;
                case HandshakeWait::Retried:
                    return kStepGoOn;
            }
            return kStepGoOn;

        case kSendFileInfo:
            BatchState_ = StartFileInfo() ? kSendInfoBlock : kSendEnd;
            return kStepGoOn;

        case kSendInfoBlock: {
            p.StatusText = "Sending file info";
            // Each unanswered or refused block 0 comes back here through CountError; once
            // BlockErrors passes MaxErrors, the batch ends.
            if (p.BlockErrors > MaxErrors) {
                port_->ReportError(kStatusTooManyErrors);
                p.SetStatus(kStatusTooManyErrors);
                BatchState_ = kSendEnd;
                return kStepGoOn;
            }
            // Block 0 goes as block number 0, with SOH for a 128-byte block and STX for a
            // 1024-byte one. BlockLen and StartChar are restored afterwards so that data blocks
            // keep their own framing.
            p.BlockNum = 0;
            const uint16_t savedLen = p.BlockLen;
            const uint8_t savedStart = StartChar;
            p.BlockLen = uint16_t(Block0Len);
            StartChar = Block0Len == 128 ? kSoh : kStx;
            SendBlock(Block0);
            p.BlockLen = savedLen;
            StartChar = savedStart;
            // After this flush, BatchStarted makes the end of the batch send the empty block 0.
            port_->FlushBatch();
            BatchStarted = true;
            if (p.Status() != kStatusOk) {
                BatchState_ = kSendEnd;
                return kStepGoOn;
            }
            StartTimer(BlockWait);
            BatchState_ = kSendInfoAnswer;
            return kStepGoOn;
        }

        case kSendInfoAnswer: {
            p.StatusText = "Waiting reply";
            // YMODEM-G streams: no ACK is awaited for block 0, and the data follow at once.
            if (!Streaming) {
                const int c = ReadyByte();
                // A timeout with no byte leaves c as kNoLinkByte, which is not kAck, so it counts
                // as an error and block 0 is sent again.
                if (c == kNoLinkByte && !TimerExpired()) return kStepWaiting;
                if (c == kCan) {
                    p.SetStatus(kStatusCancelled);
                    BatchState_ = kSendEnd;
                    return kStepGoOn;
                }
                if (c != kAck) {
                    CountError();
                    BatchState_ = kSendInfoBlock;
                    return kStepGoOn;
                }
            }
            // Synchronizing: the data go as an XMODEM send of 1024-byte blocks.
            p.StatusText = "Synchronizing";
            p.BytesTransferred = 0;
            p.ElapsedTicks = 0;
            p.PathName = AnnouncedName;
            // Every file's data go in 1024-byte CRC blocks numbered from 1, and resetting txState_
            // makes the XMODEM machine start over for this file.
            SetBlockSize(true);
            p.ProtocolType = Streaming ? kYmodemG : kYmodem;
            FirstBlockNum = 1;
            p.CheckType = kCrcCheck;
            txState_ = kTxStart;
            BatchState_ = kSendFile;
            return kStepGoOn;
        }

        case kSendFile: {
            // The XMODEM start resets the figures; the file is already open.
            const StepResult r = XmodemEngine::TransmitStep();
            if (r != kStepFinished) return r;
            if (p.Status() == kStatusOk) {
                // After a good file the machine returns to kSendStart, which waits for the
                // receiver's next handshake byte before the next block 0.
                BatchState_ = kSendStart;
                return kStepGoOn;
            }
            // After a failed file no empty block 0 is sent; the batch just ends.
            BatchStarted = false;
            BatchState_ = kSendEnd;
            return kStepGoOn;
        }

        case kSendEnd:
            p.StatusText = "Finishing (cleanup)";
            {
                // Closing the file must not change the outcome, so the status is saved and
                // restored around the hook.
                const uint16_t status = p.Status();
                p.FinishReadingHook(p);
                p.SetStatus(status);
            }
            // The empty 128-byte block 0 that ends the batch goes only after a block 0 was sent
            // and when the transfer was neither cancelled nor aborted; its own send status is
            // discarded.
            if (BatchStarted && p.Status() != kStatusCancelled && p.Status() != kStatusAborted) {
                uint8_t empty[128] = {};
                p.BlockNum = 0;
                const uint16_t savedLen = p.BlockLen;
                p.BlockLen = 128;
                StartChar = kSoh;
                const uint16_t status = p.Status();
                SendBlock(empty);
                port_->FlushBatch();
                p.SetStatus(status);
                p.BlockLen = savedLen;
                StartTimer(BlockWait);
                BatchState_ = kSendEndAnswer;
                return kStepGoOn;
            }
            // With no end block there is nothing to wait for.
            BatchState_ = kSendEndAnswer;
            StartTimer(0);
            return kStepGoOn;

        case kSendEndAnswer:
            // One answer byte to the end block is awaited for up to BlockWait; it is taken off the
            // link and not examined.
            if (BatchStarted && !port_->PollReady() && !TimerExpired()) return kStepWaiting;
            if (BatchStarted && port_->PollReady()) port_->GetChar();
            // loggedFailure_ keeps a failure that StartFileInfo already logged from being logged
            // twice.
            if (p.Status() != kStatusOk && !loggedFailure_) {
                loggedFailure_ = true;
                if (p.LogHook) p.LogHook(p, kLogTransmitFailed);
            }
            p.ShowLastStatus();
            port_->TransferActive = false;
            BatchState_ = kSendDone;
            return kStepFinished;

        default:
            return kStepFinished;
    }
}

// ---- receiving ----

void YmodemEngine::PrepareReceive() {
    ProtocolRecord& p = *proto_;
    port_->TransferActive = true;
    p.ResetStatus();
    p.ShowFirstStatus();
    // ForceStatus makes the first step refresh the display.
    p.ForceStatus = true;
    p.SetStatus(kStatusOk);
    lastReceived_.clear();
    BatchState_ = kRecvPerFile;
}

void YmodemEngine::Receive() {
    PrepareReceive();
    for (;;) {
        const StepResult r = ReceiveStep();
        if (r == kStepFinished) break;
        if (r == kStepWaiting) Background();
    }
}

// A failure whose status is still Ok becomes kStatusCancelled, so the final display never shows
// success for a failed batch.
void YmodemEngine::EndReceiveBatch(bool failed) {
    ProtocolRecord& p = *proto_;
    p.StatusText = "Finishing (cleanup)";
    if (failed) {
        if (p.Status() == kStatusOk) p.SetStatus(kStatusCancelled);
        // A batch that fails before any file could say so still fails.
        if (!loggedFailure_) {
            loggedFailure_ = true;
            if (p.LogHook) p.LogHook(p, kLogReceiveFailed);
        }
    }
    // The batch's last file is the one received, not the empty name that
    // ended the batch.
    if (!lastReceived_.empty()) p.PathName = lastReceived_;
    p.ShowLastStatus();
    port_->TransferActive = false;
    BatchState_ = kRecvDone;
}

void YmodemEngine::ReadBlock0() {
    ProtocolRecord& p = *proto_;
    // Block data start at offset 2, past the block number and its complement, and are parsed
    // within BlockLen bytes.
    const Block0Info info = ParseBlock0(BlockBuffer + 2, p.BlockLen);
    if (info.EndOfBatch) {
        p.SetStatus(kStatusOk);
        EndReceiveBatch(false);
        return;
    }
    std::string name = SafeReceivedNameUtf8(info.Name);
    if (name.empty() || info.TooLarge) {
        // Nothing safe to create, or more than the sizes can count.
        const uint16_t status = info.TooLarge ? kStatusFileTooLarge : kStatusNoReceiveName;
        Cancel();
        port_->ReportError(status);
        p.SetStatus(status);
        EndReceiveBatch(true);
        return;
    }
    if (p.UpcaseNames) name = UpperCaseName(name);
    p.PathName = JoinFolder(p.DestDir, name);
    p.TransferFileName = p.PathName;
    if (p.RefuseLoadedName()) {
        // The protocol has no way to skip one file: the batch ends here.
        Cancel();
        p.SetStatus(kStatusLoadedName);
        loggedFailure_ = true;
        if (p.LogHook) p.LogHook(p, kLogReceiveSkipped);
        EndReceiveBatch(true);
        return;
    }
    // With the refuse option, the file is logged as skipped and the batch ends without being
    // marked failed, under kStatusRefusedExisting. With rename, the existing file is renamed, and
    // if that fails the batch fails. Any other option goes on and replaces the file.
    if (TransferFileExists(p.PathName)) {
        if (options_.WriteFail == kWriteFailRefuse) {
            Cancel();
            port_->ReportError(kStatusRefusedExisting);
            p.SetStatus(kStatusRefusedExisting);
            loggedFailure_ = true;
            if (p.LogHook) p.LogHook(p, kLogReceiveSkipped);
            EndReceiveBatch(false);
            return;
        }
        if (options_.WriteFail == kWriteFailRename && !RenameExistingFile(p.PathName)) {
            Cancel();
            port_->ReportError(kStatusRenameFailed);
            p.SetStatus(kStatusRenameFailed);
            EndReceiveBatch(true);
            return;
        }
    }
    // The existing file (if any) is out of the way or to be replaced.
    p.WriteFailOption = kWriteFailOverwrite;
    // An absent size gives 0, and AfterFileReceived then trims nothing.
    SavedSize = info.Size;
    p.SrcFileLen = info.Size;
    p.BytesRemaining = info.Size;
    FileTime = info.Time;
    // BadTime implies Time 0, so FileTime stays 0 and no time is set. The notice is shown once,
    // and the status then returns to Ok so the file is still received.
    if (info.BadTime) {
        port_->ReportError(kNoticeBadDate);
        p.SetStatus(kStatusBadDate);
        p.UpdateStatus(false, false);
    }
    p.SetStatus(kStatusOk);
    p.BytesTransferred = 0;
    p.ElapsedTicks = 0;
    // The XMODEM receive machine starts over for 1024-byte CRC blocks numbered from 1.
    p.CheckType = kCrcCheck;
    SetBlockSize(true);
    p.ProtocolType = Streaming ? kYmodemG : kYmodem;
    FirstBlockNum = 1;
    rxState_ = kRxStart;
    BatchState_ = kRecvFile;
}

// File errors here become warnings (kWarningOffset plus the I/O code), and the status is forced
// back to Ok, so they never fail the received file.
void YmodemEngine::AfterFileReceived() {
    ProtocolRecord& p = *proto_;
    auto report = [&](int io) {
        if (io != kIoOk) port_->ReportError(uint16_t(kWarningOffset + io));
    };
    std::unique_ptr<TransferFile> file;
    if (TransferFiles().OpenRead(p.PathName, file) == kIoOk) {
        const int64_t length = file->Size();
        // The file is closed before it is truncated.
        file.reset();
        // Only the 0x1A padding of the last block is cut, never data.
        if (SavedSize != 0 && length > SavedSize && length < int64_t(SavedSize) + 1024)
            report(TransferFiles().Truncate(p.PathName, SavedSize));
    }
    if (FileTime != 0) report(TransferFiles().SetWriteTime(p.PathName, FileTime));
    p.SetStatus(kStatusOk);
}

StepResult YmodemEngine::ReceiveStep() {
    ProtocolRecord& p = *proto_;
    if (BatchState_ == kRecvDone) return kStepFinished;
    // The preamble is skipped in kRecvFile, where the XMODEM step runs its own.
    if (BatchState_ != kRecvFile && StepPreamble()) {
        EndReceiveBatch(true);
        return kStepFinished;
    }
    switch (BatchState_) {
        case kRecvPerFile:
            p.StatusText = "Initializing";
            p.SrcFileLen = 0;
            p.BytesRemaining = 0;
            p.BytesTransferred = 0;
            p.ElapsedTicks = 0;
            p.BlockNum = 0;
            p.PathName.clear();
            std::memset(BlockBuffer, 0, sizeof BlockBuffer);
            // Once the receiver has fallen back to checksums it keeps them; any other value
            // becomes CRC.
            if (p.CheckType != kChecksum) p.CheckType = kCrcCheck;
            TrailerLen = p.CheckType == kCrcCheck ? 4 : 3;
            // A short pause of 9 ticks comes before each handshake byte.
            StartTimer(9);
            BatchEots = 0;
            BatchState_ = kRecvHandshake;
            return kStepGoOn;

        case kRecvHandshake:
            if (!TimerExpired()) return kStepWaiting;
            // 'G' asks for streaming, 'C' for CRC blocks and NAK for checksum blocks.
            HandshakeChar = Streaming ? 'G' : p.CheckType == kCrcCheck ? 'C' : kNak;
            SendHandshake();
            EotCount = 0;
            CanCount = 0;
            FirstBlock = true;
            StartTimer(p.HandshakeWait);
            BatchState_ = kRecvWaitFirst;
            return kStepWaiting;

        case kRecvWaitFirst:
            if (port_->PollReady()) {
                if (FirstBlock && Streaming) MaxErrors = 0;
                BatchState_ = kRecvBlockStart;
                return kStepGoOn;
            }
            if (!TimerExpired()) return kStepWaiting;
            CountError();
            // The error limit is never below 5, whatever MaxErrors holds.
            if (p.BlockErrors > std::max<uint8_t>(MaxErrors, 5)) {
                port_->ReportError(kStatusTimeout);
                p.SetStatus(kStatusTimeout);
                EndReceiveBatch(true);
                return kStepFinished;
            }
            // After a fourth unanswered handshake (BlockErrors 4), a non-streaming receiver drops
            // to checksums: it sends NAK handshakes and expects a 3-byte trailer.
            if (p.BlockErrors > 3 && !Streaming) {
                p.CheckType = kChecksum;
                HandshakeChar = kNak;
                TrailerLen = 3;
            }
            SendHandshake();
            StartTimer(p.HandshakeWait);
            return kStepWaiting;

        case kRecvBlockStart: {
            // This drains every waiting byte. SOH or STX starts a block. The first EOT is NAKed
            // and a second one is ACKed, which ends the batch. Three CANs in a row cancel, and any
            // other byte resets the CAN count.
            for (;;) {
                const int c = ReadyByte();
                if (c == kNoLinkByte) break;
                if (c == kSoh || c == kStx) {
                    if (FirstBlock) {
                        FirstBlock = false;
                        StartTickTimer(p.TransferTimer, kTicksPerDay);
                    }
                    p.BlockLen = c == kSoh ? 128 : 1024;
                    Received = 0;
                    StartTimer(BlockWait);
                    BatchState_ = kRecvCollect;
                    return kStepGoOn;
                }
                if (c == kEot) {
                    CanCount = 0;
                    if (++BatchEots >= 2) {
                        SendReply(kAck);
                        p.SetStatus(kStatusOk);
                        EndReceiveBatch(false);
                        return kStepFinished;
                    }
                    SendReply(kNak);
                    continue;
                }
                if (c == kCan) {
                    if (++CanCount >= 3) {
                        Cancel();
                        p.SetStatus(kStatusCancelled);
                        EndReceiveBatch(true);
                        return kStepFinished;
                    }
                    continue;
                }
                CanCount = 0;
            }
            if (!TimerExpired()) return kStepWaiting;
            CountError();
            if (p.BlockErrors > std::max<uint8_t>(MaxErrors, 5)) {
                port_->ReportError(kStatusTimeout);
                p.SetStatus(kStatusTimeout);
                EndReceiveBatch(true);
                return kStepFinished;
            }
            // After a timeout, stale input is dropped and the handshake goes again with no pause.
            port_->DiscardInput();
            BatchState_ = kRecvHandshake;
            StartTimer(0);
            return kStepGoOn;
        }

        case kRecvCollect: {
            // For example, a 128-byte CRC block needs 132 bytes: number, complement, 128 data
            // bytes and 2 CRC bytes. A 1024-byte block needs 1028, which fits BlockBuffer's 1029.
            const uint16_t want = uint16_t(p.BlockLen + TrailerLen);
            bool got = false;
            HostLink& link = port_->LinkInUse();
            while (Received < want && port_->PollReady()) {
                BlockBuffer[Received++] = uint8_t(link.ReadByte());
                got = true;
            }
            if (Received < want) {
                // Each byte that arrives restarts the block timer, so only BlockWait ticks of
                // silence count as a timeout.
                if (got) {
                    StartTimer(BlockWait);
                    return kStepWaiting;
                }
                if (!TimerExpired()) return kStepWaiting;
                port_->ReportError(kErrorBlockTimeout);
                CountError();
                BatchState_ = kRecvHandshake;
                StartTimer(0);
                return kStepGoOn;
            }
            const BlockVerdict v = CheckBlock(BlockBuffer, p.BlockLen, TrailerLen == 4, 0);
            if (v != BlockVerdict::kGood) {
                CountError();
                // A streaming sender cannot resend a block, so any bad block 0 cancels the batch.
                if (Streaming || p.BlockErrors > std::max<uint8_t>(MaxErrors, 5)) {
                    Cancel();
                    port_->ReportError(v == BlockVerdict::kBadCheck ? kNoticeBadCheck
                                                                    : kStatusBadBlockNumber);
                    p.SetStatus(v == BlockVerdict::kBadCheck ? kStatusBadCheck
                                                             : kStatusBadBlockNumber);
                    EndReceiveBatch(true);
                    return kStepFinished;
                }
                port_->DiscardInput();
                SendReply(kNak);
                StartTimer(p.HandshakeWait);
                BatchState_ = kRecvWaitFirst;
                return kStepGoOn;
            }
            // Only a non-streaming sender waits for this ACK.
            if (!Streaming) SendReply(kAck);
            p.BlockErrors = 0;
            // ReadBlock0 may end the batch itself, for example on an empty block 0 or a refused
            // name.
            ReadBlock0();
            return BatchState_ == kRecvDone ? kStepFinished : kStepGoOn;
        }

        case kRecvFile: {
            const StepResult r = XmodemEngine::ReceiveStep();
            if (r != kStepFinished) return r;
            if (p.Status() != kStatusOk) {
                EndReceiveBatch(true);
                return kStepFinished;
            }
            // After a good file, its padding and time are settled and its path is remembered, and
            // the machine returns to kRecvPerFile to ask for the next block 0.
            AfterFileReceived();
            lastReceived_ = p.PathName;
            BatchState_ = kRecvPerFile;
            return kStepGoOn;
        }

        default:
            return kStepFinished;
    }
}

}  // namespace transfer
