/*
 * Sends files with ZMODEM as a polled state machine over framing_, which builds and decodes
 * headers and subpackets. ZRQINIT is repeated until ZRINIT gives the receiver's buffer size and
 * its CRC-32 and escaping choices. Each file then goes as a ZFILE header with an info subpacket;
 * on ZRPOS its data go from the requested offset as a ZDATA header followed by subpackets ending
 * in ZCRCG (streaming), ZCRCW (wait for an answer) or ZCRCE (end of file), and then ZEOF. A ZRPOS
 * during data rewinds and halves the block length, and the batch closes with ZFIN and "OO". Each
 * step runs BeginStep, then its state's case, then EndStep, and savedStatus_ carries the status
 * from one step to the next.
 */
#include "transfer/zmodem/zmodem_engine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "transfer/host_link.h"
#include "transfer/xmodem_engine.h"

namespace transfer {

namespace {

// Transmitter states.
enum : uint8_t {
    // The order matters: BeginStep acts on a failed send only in states below kTxError, and
    // TransmitStep treats a lost link as a failure only in states below kTxFinish.
    kTxInit = 0,
    kTxHandshake = 1,
    kTxNextFile = 2,
    kTxFileInfo = 3,
    kTxFileInfoAnswer = 4,
    kTxDataHeader = 5,
    kTxReadBlock = 6,
    kTxSendBlock = 7,
    kTxBlockAnswer = 8,
    kTxEof = 9,
    kTxEofAnswer = 10,
    kTxEofWait = 11,
    kTxFinish = 12,
    kTxFinishAnswer = 13,
    kTxError = 14,
    kTxCleanup = 15,
    kTxDone = 16,
};

// Caps repeated ZRPOS requests for one place and the ZEOF timeouts of one file.
constexpr int kDataErrorLimit = 20;

}  // namespace

std::unique_ptr<ZmodemEngine> ZmodemEngine::Create(TransferPort& port,
                                                   const ZmodemOptions& options) {
    std::unique_ptr<ZmodemEngine> e;
    try {
        e.reset(new ZmodemEngine(port));
    } catch (const std::bad_alloc&) {
        port.ReportError(kStatusNoMemory);
        port.SetStatus(kStatusNoMemory);
        return nullptr;
    }
    if (!e->Init(options)) return nullptr;
    return e;
}

// CRC-32 is assumed until ZRINIT says otherwise. HandshakeRetry is capped at 1000, and a
// FinishRetry of 0 or less keeps 3, while larger values are capped at 255.
bool ZmodemEngine::Init(const ZmodemOptions& options) {
    proto_ = ProtocolRecord::Create(*port_, 0);
    if (!proto_) return false;
    framing_.SetRecord(proto_.get());
    options_ = options;
    ProtocolRecord& p = *proto_;
    p.ProtocolType = kZmodem;
    p.FileOfs = 0;
    p.BlockCheck = 4;
    p.CheckType = 4;
    framing_.UseCrc32 = framing_.Crc32Allowed = true;
    recover_ = options.Recover;
    override_ = options.Override;
    management_ = 5;
    p.BlockLen = kZBlockMax;
    p.HandshakeWait = 1092;
    if (options.HandshakeRetry > 0)
        p.HandshakeRetry = uint16_t(std::min(options.HandshakeRetry, 1000));
    p.OverheadBytes = 20;
    p.TurnaroundMs = 0;
    p.DestDir = options.DestDir;
    p.WriteFailOption = options.WriteFail;
    // The record's writing hooks route to this engine's own methods.
    p.PrepareWritingHook = [this](ProtocolRecord&) { PrepareWriting(); };
    p.FinishWritingHook = [this](ProtocolRecord&) { return FinishWriting(); };
    // A setting past what the engine holds takes its largest, never a wrapped value.
    finishWait_ = options.FinishWait > 0 ? std::min(options.FinishWait, int32_t(UINT16_MAX)) : 364;
    finishRetry_ = options.FinishRetry > 0 ? uint8_t(std::min(options.FinishRetry, 255)) : 3;
    framing_.EscapeAll = false;
    return true;
}

// The management byte is the skip-no-local flag ORed with the rule's low three bits, so rule 9
// acts as 1.
void ZmodemEngine::SetFileOptions(bool override, bool skipNoLocal, uint8_t rule) {
    override_ = override;
    management_ = uint8_t((skipNoLocal ? kZmSkipNoLocal : 0) | (rule & 7));
}

// ---- shared ----

void ZmodemEngine::CountError() {
    // BlockErrors is reset by the states for each phase; TotalErrors runs for the whole transfer.
    ++proto_->BlockErrors;
    ++proto_->TotalErrors;
}

void ZmodemEngine::Fail(uint16_t code) {
    port_->ReportError(code);
    proto_->SetStatus(code);
}

// A failed send is remembered in sendFailed_ so that the next BeginStep moves to the error state.
void ZmodemEngine::Flush() {
    port_->FlushBatch();
    if (port_->Status() == kStatusSendFailed) sendFailed_ = true;
}

// Hex headers are flushed at once. Binary headers stay queued so that the data sent after them go
// out together; kTxSendBlock flushes before its subpacket.
void ZmodemEngine::SendHex(uint8_t type, uint32_t position) {
    uint8_t h[4];
    PutPosition(h, position);
    framing_.SendHexHeader(type, h);
    Flush();
}

void ZmodemEngine::SendBinary(uint8_t type, uint32_t position) {
    uint8_t h[4];
    PutPosition(h, position);
    framing_.SendBinaryHeader(type, h);
}

void ZmodemEngine::Cancel() {
    framing_.SendCancel();
    // What the other side still sends is dropped for a moment, so that it
    // does not reach the screen as text once the transfer is over.
    TickTimer quiet;
    StartTickTimer(quiet, 9);
    while (!TickTimerExpired(quiet)) {
        if (port_->PollReady())
            port_->DiscardInput();
        else
            port_->LinkInUse().WaitForInput(1);
    }
    proto_->SetStatus(kZCancelled);
    proto_->ForceStatus = true;
}

// Output is pushed out, then the link waits briefly for input if none is ready.
void ZmodemEngine::Wait() {
    Flush();
    if (!port_->PollReady()) port_->LinkInUse().WaitForInput(1);
}

// The part every step shares: the user's cancel, the status display and, in
// the states that wait for a header, the bytes that arrived fed to the
// header collector. True when the step was turned to abortState.
bool ZmodemEngine::CommonStep(bool headerWait, int abortState) {
    ProtocolRecord& p = *proto_;
    // Steps overwrite the record's status, so it is rebuilt from savedStatus_ before anything
    // reads it.
    p.SetStatus(savedStatus_);
    if (savedStatus_ != kZCancelled && port_->AbortRequested()) {
        Cancel();
        port_->ReportError(kZCancelled);
        p.SetStatus(kZCancelled);
        state_ = uint8_t(abortState);
        return true;
    }
    // The display is refreshed when forced or when the status interval runs out, with elapsed time
    // only while a file is in progress.
    if (p.ForceStatus || TickTimerExpired(p.StatusTimer)) {
        p.ForceStatus = false;
        StartTickTimer(p.StatusTimer, p.StatusInterval);
        if (inProgress_) p.ElapsedTicks = TickTimerElapsed(p.TransferTimer);
        p.UpdateStatus(false, false);
    }
    if (!headerWait) return false;
    uint16_t result = CollectHeader();
    if (result == kZCancelled) {
        p.SetStatus(kZCancelled);
        state_ = uint8_t(abortState);
        return true;
    }
    // An incomplete header becomes a timeout once the reply timer has run out, and the states read
    // it as such.
    if (result == kZPending) result = TimerExpired() ? kStatusTimeout : kZPending;
    p.SetStatus(result);
    return false;
}

// At most kMaxReadsPerStep bytes are read per call, and reading stops at the first complete header
// or cancel, so one step cannot hold the loop.
uint16_t ZmodemEngine::CollectHeader() {
    uint16_t result = kZPending;
    for (int reads = 0; reads < kMaxReadsPerStep && result == kZPending && port_->PollReady();
         ++reads) {
        const int c = port_->GetChar();
        if (c == kNoLinkByte) break;
        result = framing_.FeedHeader(uint8_t(c));
    }
    return result;
}

// When the link offers a run, it is fed whole; FeedDataRun reports how many bytes it consumed, and
// only those are taken. Otherwise bytes are fed one by one. Reading stops when a result other than
// kZPending comes back or nothing waits.
uint16_t ZmodemEngine::CollectData() {
    HostLink& link = port_->LinkInUse();
    uint16_t result = kZPending;
    while (result == kZPending) {
        // What waits is taken as a run where the link offers one.
        const uint8_t* run = nullptr;
        if (const size_t waiting = link.Peek(run, SIZE_MAX); waiting > 0) {
            link.Take(framing_.FeedDataRun(run, waiting, result));
        } else if (port_->PollReady()) {
            const int c = link.ReadByte();
            if (c == kNoLinkByte) break;
            result = framing_.FeedData(uint8_t(c));
        } else {
            break;
        }
    }
    return result;
}

void ZmodemEngine::PrepareCommon() {
    ProtocolRecord& p = *proto_;
    port_->TransferActive = true;
    framing_.StartHeader();
    p.ResetStatus();
    p.ShowFirstStatus();
    StartTickTimer(p.StatusTimer, p.StatusInterval);
    inProgress_ = false;
    loggedFailure_ = false;
    sendFailed_ = false;
    savedStatus_ = kStatusOk;
    p.SetStatus(kStatusOk);
}

// In the error and cleanup states CommonStep is not run, so there is no abort check and no header
// collection. A true result means the step was spent on an abort and state_ is already
// failedState.
bool ZmodemEngine::BeginStep(bool headerWait, uint8_t failedState, uint8_t cleanupState) {
    ProtocolRecord& p = *proto_;
    if (sendFailed_ && state_ < failedState) {
        // Nothing reaches the other side: waiting for its answers is useless.
        sendFailed_ = false;
        port_->ReportError(kStatusSendFailed);
        p.SetStatus(kStatusSendFailed);
        savedStatus_ = kStatusSendFailed;
        state_ = failedState;
    }
    if (state_ == failedState || state_ == cleanupState || !CommonStep(headerWait, failedState))
        return false;
    savedStatus_ = p.Status();
    return true;
}

int ZmodemEngine::EndStep(int result) {
    uint16_t now = proto_->Status();
    // A header-done or pending status lives for one step only and is carried forward as Ok.
    if (now == kZHeaderDone || now == kZPending) now = kStatusOk;
    proto_->SetStatus(now);
    savedStatus_ = now;
    return result;
}

// True while retries remain. For example, with HandshakeRetry 10 the eleventh timeout fails the
// handshake.
bool ZmodemEngine::CountTimeout(uint8_t failedState) {
    LastError("Timeout");
    CountError();
    if (proto_->BlockErrors <= proto_->HandshakeRetry) return true;
    LastError("Handshake error");
    Fail(kStatusZmodemHandshake);
    state_ = failedState;
    return false;
}

// The last of a transfer in either direction, once its outcome is known.
void ZmodemEngine::EndTransfer() {
    inProgress_ = false;
    proto_->ShowLastStatus();
    port_->FlushInput();
    port_->TransferActive = false;
}

// ---- sending ----

void ZmodemEngine::PrepareTransmit() {
    proto_->FindingFirst = true;
    PrepareCommon();
    state_ = kTxInit;
    // If no file ever starts, cleanup reports kStatusNoMatch.
    fileStarted_ = false;
}

void ZmodemEngine::Transmit() {
    PrepareTransmit();
    for (;;) {
        // The background hook runs before every step, and Wait follows only the steps that must
        // wait.
        if (proto_->BackgroundHook) proto_->BackgroundHook(*proto_);
        const int r = TransmitStep();
        if (r == kStepFinished) break;
        if (r == kStepWaiting) Wait();
    }
}

// The text is the name, a zero byte, the decimal length, an optional space and octal Unix time,
// and a closing zero, cut to fileInfo_'s size. For example, "a.txt" of length 5 with no date makes
// 8 bytes.
void ZmodemEngine::BuildFileInfo() {
    ProtocolRecord& p = *proto_;
    std::memset(fileInfo_, 0, sizeof fileInfo_);
    if (p.UpcaseNames) p.PathName = UpperCaseName(p.PathName);
    p.TransferFileName = p.PathName;
    std::string name = options_.AsName.empty() ? p.PathName : options_.AsName;
    // The name goes whole, extension and all: cutting a name with several
    // dots would make the other side create a different file.
    if (!TestFlag(p.Options, kOptionIncludeDirectory)) name = NamePart(name);
    std::replace(name.begin(), name.end(), '\\', '/');
    std::string text = name;
    text += '\0';
    text += std::to_string(p.SrcFileLen);
    if (p.SrcFileDate != 0) text += " " + OctalText(uint32_t(DosTimeToUnix(p.SrcFileDate)));
    text += '\0';
    fileInfoLength_ = std::min(text.size(), sizeof fileInfo_);
    std::memcpy(fileInfo_, text.data(), fileInfoLength_);
    p.BytesRemaining = p.SrcFileLen;
    p.BytesTransferred = 0;
    p.ForceStatus = true;
}

// Returns false only when no name is left. A file that cannot be opened still returns true and
// leaves its failure in the status, which kTxNextFile checks.
bool ZmodemEngine::StartFile() {
    ProtocolRecord& p = *proto_;
    std::string next;
    if (!p.NextFileHook(p, next)) return false;
    fileStarted_ = true;
    // Repeat tracking starts afresh for each file.
    lastReposition_ = -1;
    sameRepositions_ = 0;
    p.PathName = next;
    if (p.UpcaseNames) p.PathName = UpperCaseName(p.PathName);
    p.BytesTransferred = 0;
    p.BytesRemaining = 0;
    p.FileOfs = 0;
    if (p.LogHook) p.LogHook(p, kLogTransmitStart);
    p.SetStatus(kStatusOk);
    p.PrepareReadingHook(p);
    return true;
}

// The position is capped at 31 bits and, when limited, at the file length.
void ZmodemEngine::Reposition(uint32_t position, bool limited) {
    ProtocolRecord& p = *proto_;
    CountError();
    int64_t to = std::min<int64_t>(position, 0x7FFFFFFF);
    if (limited) to = std::min<int64_t>(to, p.SrcFileLen);
    // A receiver that asks for the same place again and again never takes
    // what it is sent there: the transfer stops instead of looping.
    sameRepositions_ = to == lastReposition_ ? uint16_t(sameRepositions_ + 1) : 0;
    lastReposition_ = to;
    if (sameRepositions_ >= kDataErrorLimit) {
        Cancel();
        p.GiveUp(kStatusZmodemTooManyErrors, "Receiver repeats ZRPOS " + std::to_string(to));
        state_ = kTxError;
        return;
    }
    p.FileOfs = int32_t(to);
    p.BytesTransferred = p.FileOfs;
    p.BytesRemaining = p.SrcFileLen - p.FileOfs;
    // The block is halved, with 512 becoming 256 and 256 staying 256; after more than four good
    // blocks, kTxReadBlock restores the full size.
    if (p.BlockLen > 256) p.BlockLen = uint16_t(p.BlockLen / 2);
    blockReduced_ = true;
    goodBlocks_ = 0;
    // Data already queued for the old place are dropped before the new ZDATA goes.
    port_->FlushOutput();
    LastError("Repositioning");
    p.ForceStatus = true;
    state_ = kTxDataHeader;
}

// A header that answers the data (while streaming or after a ZCRCW).
void ZmodemEngine::HandleDataAnswer() {
    ProtocolRecord& p = *proto_;
    switch (framing_.RxType) {
        case kZack:
            state_ = kTxDataHeader;
            break;
        case kZrpos:
            Reposition(GetPosition(framing_.RxHeader), true);
            break;
        case kZabort:
        case kZcan:
            p.SetStatus(kZCancelled);
            p.ForceStatus = true;
            state_ = kTxError;
            break;
        default:
            SendBinary(kZnak, 0);
            break;
    }
}

int ZmodemEngine::TransmitStep() {
    ProtocolRecord& p = *proto_;
    if (state_ == kTxDone) return kStepFinished;
    const bool headerWait = state_ == kTxHandshake || state_ == kTxFileInfoAnswer ||
                            state_ == kTxBlockAnswer || state_ == kTxEofAnswer ||
                            state_ == kTxEofWait || state_ == kTxFinishAnswer;
    // A host gone before the end answers nothing: fail as a send would,
    // rather than wait out the time-outs and their retries.
    if (state_ < kTxFinish && port_->LinkLost()) sendFailed_ = true;
    if (BeginStep(headerWait, kTxError, kTxCleanup)) return kStepGoOn;
    int result = kStepGoOn;
    const uint16_t status = p.Status();
    // A header with a bad check is treated like a timeout.
    const bool timedOut = status == kStatusTimeout || status == kZBadCheck;
    const bool header = status == kZHeaderDone;
    const uint8_t type = framing_.RxType;
    switch (state_) {
        case kTxInit: {
            p.StatusText = "Initializing";
            framing_.CanCount = 0;
            // "rz" CR starts a receiver on a host that waits at its prompt.
            uint8_t start[32] = {'r', 'z', '\r', 0};
            framing_.SendAttention(start);
            SendHex(kZrqinit, 0);
            p.BlockErrors = 0;
            StartTimer(p.HandshakeWait);
            state_ = kTxHandshake;
            break;
        }
        case kTxHandshake:
            p.StatusText = "Handshaking";
            result = kStepWaiting;
            if (timedOut) {
                if (CountTimeout(kTxError)) {
                    SendHex(kZrqinit, 0);
                    StartTimer(p.HandshakeWait);
                }
            } else if (header) {
                if (type == kZrinit) {
                    // The receiver's buffer size comes from header bytes 0 and 1, low byte first;
                    // 0 means no limit, so ZCRCW then comes only from the window rule.
                    receiverBuffer_ = uint16_t(framing_.RxHeader[0] | framing_.RxHeader[1] << 8);
                    framing_.Crc32Allowed = (framing_.RxHeader[3] & kCanFcrc32) != 0;
                    p.CheckType = framing_.Crc32Allowed ? 4 : 3;
                    p.BlockCheck = p.CheckType;
                    framing_.EscapeAll = (framing_.RxHeader[3] & kEscapeControls) != 0;
                    state_ = kTxNextFile;
                    result = kStepGoOn;
                } else if (type == kZchallenge) {
                    SendHex(kZack, GetPosition(framing_.RxHeader));
                } else if (type != kZrqinit) {
                    SendHex(kZnak, 0);
                }
            }
            break;

        case kTxNextFile:
            p.StatusText = "Getting file info";
            if (!StartFile()) {
                p.SetStatus(kStatusOk);
                state_ = kTxFinish;
                break;
            }
            // A file that could not be opened ends the send; Cancel would leave kZCancelled, so
            // the real failure is put back.
            if (p.Status() != kStatusOk) {
                const uint16_t failure = p.Status();
                Cancel();
                p.SetStatus(failure);
                state_ = kTxError;
                break;
            }
            StartTickTimer(p.TransferTimer, kTicksPerDay);
            inProgress_ = true;
            BuildFileInfo();
            state_ = kTxFileInfo;
            break;

        case kTxFileInfo: {
            p.StatusText = "Sending file info";
            // Byte 2 holds file management. Byte 3 holds the conversion, or resume when
            // recovering.
            uint8_t flags[4] = {0, 0, management_, uint8_t(recover_ ? kZconvResume : conversion_)};
            framing_.SendBinaryHeader(kZfile, flags);
            framing_.SendSubpacket(fileInfo_, fileInfoLength_, kZcrcw);
            Flush();
            p.BytesTransferred = 0;
            p.BlockErrors = 0;
            StartTimer(p.HandshakeWait);
            state_ = kTxFileInfoAnswer;
            break;
        }
        case kTxFileInfoAnswer:
            result = kStepWaiting;
            if (timedOut) {
                LastError("Timeout");
                CountError();
                // An unanswered ZFILE is sent again until BlockErrors passes HandshakeRetry.
                if (p.BlockErrors > p.HandshakeRetry) {
                    Fail(kStatusTimeout);
                    state_ = kTxError;
                } else {
                    state_ = kTxFileInfo;
                    result = kStepGoOn;
                }
            } else if (header) {
                if (type == kZskip) {
                    p.SetStatus(kStatusZmodemSkipped);
                    p.UpdateStatus(false, false);
                    p.FinishReadingHook(p);
                    if (p.LogHook) p.LogHook(p, kLogTransmitSkipped);
                    state_ = kTxNextFile;
                    result = kStepGoOn;
                } else if (type == kZrpos) {
                    // A resume position past the end is cut to the file length, so the data start
                    // no further than the end.
                    const int64_t at =
                        std::min<int64_t>(GetPosition(framing_.RxHeader), p.SrcFileLen);
                    p.FileOfs = int32_t(at);
                    p.BytesTransferred = p.FileOfs;
                    p.BytesRemaining = p.SrcFileLen - p.FileOfs;
                    state_ = kTxDataHeader;
                    result = kStepGoOn;
                } else if (type == kZcrc) {
                    const uint32_t crc = p.FileCrc32(p.PathName, 0);
                    // A failed CRC computation leaves its error status and ends the send;
                    // otherwise the machine keeps waiting for the receiver's next header.
                    if (p.Status() == kStatusOk) {
                        SendHex(kZcrc, crc);
                    } else {
                        state_ = kTxError;
                    }
                } else if (type == kZabort || type == kZcan) {
                    p.SetStatus(kZCancelled);
                    state_ = kTxError;
                }
            }
            break;

        case kTxDataHeader:
            p.StatusText = "Checking file";
            // Stale answers and queued output are dropped so that nothing old follows the new
            // ZDATA; the bytes since the last ZCRCW count from zero again.
            port_->FlushInput();
            port_->FlushOutput();
            sinceZcrcw_ = 0;
            p.BlockErrors = 0;
            SendBinary(kZdata, uint32_t(p.FileOfs));
            state_ = kTxReadBlock;
            break;

        case kTxReadBlock: {
            if (blockReduced_ && goodBlocks_ > 4) {
                p.BlockLen = kZBlockMax;
                blockReduced_ = false;
            }
            uint16_t size = p.BlockLen;
            p.SetStatus(kStatusOk);
            endOfFile_ = p.ReadBlockHook(p, block_, size);
            if (p.Status() != kStatusOk) {
                const uint16_t failure = p.Status();
                Cancel();
                p.SetStatus(failure);
                state_ = kTxError;
                break;
            }
            blockCount_ = std::min<uint16_t>(size, uint16_t(kZBlockMax));
            // For example, with receiverBuffer_ 2048 and 1024-byte blocks, the first block
            // (0+1024) ends in ZCRCG and the second (1024+1024) in ZCRCW.
            if (endOfFile_) {
                end_ = kZcrce;
            } else if (receiverBuffer_ != 0 && sinceZcrcw_ + blockCount_ >= receiverBuffer_) {
                end_ = kZcrcw;
            } else {
                end_ = kZcrcg;
            }
            // With windowing, ZCRCW is also forced once BytesTransferred, less the receiver's
            // buffer size, exceeds WindowSize.
            if (options_.UseWindows &&
                p.BytesTransferred - int32_t(receiverBuffer_) > options_.WindowSize)
                end_ = kZcrcw;
            // The block is escaped once here, and kTxSendBlock sends the prepared bytes.
            escapedLength_ = framing_.BuildSubpacket(block_, blockCount_, end_, escaped_);
            StartTimer(p.TransTimeout);
            p.BlockErrors = 0;
            state_ = kTxSendBlock;
            break;
        }
        case kTxSendBlock: {
            p.StatusText = "Sending data";
            // A repositioning request that came while streaming is obeyed
            // before more data go out.
            const uint16_t got = CollectHeader();
            if (got == kZCancelled) {
                p.SetStatus(kZCancelled);
                state_ = kTxError;
                break;
            }
            // A header that answers the data is handled instead of sending this step. After ZNAK
            // the state is unchanged, so the prepared block goes on the next step.
            if (got == kZHeaderDone) {
                p.SetStatus(kStatusOk);
                HandleDataAnswer();
                break;
            }
            p.SetStatus(kStatusOk);
            // The header before it leaves first, then the subpacket whole.
            Flush();
            if (p.Status() == kStatusOk && !port_->LinkInUse().Send(escaped_, escapedLength_))
                p.SetStatus(kStatusSendFailed);
            if (p.Status() != kStatusOk) {
                state_ = kTxError;
                break;
            }
            // The counters move only after the whole escaped subpacket has been accepted by the
            // link.
            p.FileOfs += blockCount_;
            p.BytesTransferred += blockCount_;
            p.BytesRemaining -= blockCount_;
            sinceZcrcw_ += blockCount_;
            if (blockReduced_) ++goodBlocks_;
            if (end_ == kZcrce) {
                p.BlockErrors = 0;
                state_ = kTxEof;
            } else if (end_ == kZcrcw) {
                StartTimer(p.TransTimeout);
                state_ = kTxBlockAnswer;
            } else {
                state_ = kTxReadBlock;
            }
            break;
        }
        case kTxBlockAnswer:
            result = kStepWaiting;
            if (timedOut) {
                // After a ZCRCW times out, ZDATA is sent again from FileOfs, which has already
                // moved past the block.
                if (CountTimeout(kTxError)) state_ = kTxDataHeader;
            } else if (header) {
                p.SetStatus(kStatusOk);
                HandleDataAnswer();
            }
            if (state_ != kTxBlockAnswer) result = kStepGoOn;
            break;

        case kTxEof:
            p.StatusText = "Waiting EOF";
            SendBinary(kZeof, uint32_t(p.FileOfs));
            Flush();
            // The status display is next refreshed 18 ticks on.
            StartTickTimer(p.StatusTimer, 18);
            StartTimer(finishWait_);
            state_ = kTxEofAnswer;
            break;

        case kTxEofAnswer:
        case kTxEofWait:
            result = kStepWaiting;
            if (header) {
                switch (type) {
                    case kZrinit:
                    // Either header after ZEOF means the receiver has the file: it is closed and
                    // logged as done, and the next file starts. A ZACK is ignored and waiting goes
                    // on.
                    case kZskip:
                        p.FinishReadingHook(p);
                        if (p.LogHook) p.LogHook(p, kLogTransmitDone);
                        p.SetStatus(kStatusOk);
                        state_ = kTxNextFile;
                        break;
                    case kZack:
                        break;
                    case kZabort:
                    case kZcan:
                        p.SetStatus(kZCancelled);
                        p.ForceStatus = true;
                        state_ = kTxError;
                        break;
                    case kZrpos:
                        // The request is capped at the file length only in kTxEofAnswer; in
                        // kTxEofWait it is capped at 31 bits alone.
                        Reposition(GetPosition(framing_.RxHeader), state_ == kTxEofAnswer);
                        break;
                    default:
                        SendBinary(kZnak, 0);
                        Flush();
                        break;
                }
            } else if (state_ == kTxEofAnswer) {
                // Nothing of ours waits to go out: the answer has the finish
                // wait to come.
                state_ = kTxEofWait;
            } else if (timedOut) {
                // Each timeout resends ZEOF; after more than kDataErrorLimit timeouts the send
                // fails.
                LastError("Timeout");
                CountError();
                if (p.BlockErrors > kDataErrorLimit) {
                    Fail(kStatusTimeout);
                    state_ = kTxError;
                } else {
                    state_ = kTxEof;
                }
            }
            if (state_ != kTxEofAnswer && state_ != kTxEofWait) result = kStepGoOn;
            break;

        case kTxFinish:
            p.StatusText = "Finishing (cleanup)";
            SendHex(kZfin, uint32_t(p.FileOfs));
            StartTimer(finishWait_);
            p.BlockErrors = 0;
            state_ = kTxFinishAnswer;
            break;

        case kTxFinishAnswer:
            result = kStepWaiting;
            // Either a header or a timeout ends the finish, with status Ok. "OO" goes only in
            // answer to the receiver's ZFIN.
            if (header || timedOut) {
                if (header && type == kZfin) {
                    port_->PutString("OO");
                    Flush();
                }
                p.SetStatus(kStatusOk);
                state_ = kTxCleanup;
                result = kStepGoOn;
            }
            break;

        case kTxError: {
            // An error reached with status Ok counts as a cancel. The file is closed only if one
            // was started, and the failure is logged at most once.
            const uint16_t failure = p.Status() == kStatusOk ? kZCancelled : p.Status();
            // A block the connection refused ends the send: the log says so.
            if (failure == kStatusSendFailed) port_->ReportError(kStatusSendFailed);
            if (fileStarted_) p.FinishReadingHook(p);
            if (!loggedFailure_) {
                loggedFailure_ = true;
                if (p.LogHook) p.LogHook(p, kLogTransmitFailed);
            }
            if (failure == kZCancelled) port_->FlushOutput();
            p.SetStatus(failure);
            state_ = kTxCleanup;
            break;
        }
        case kTxCleanup: {
            // A zeroed attention string is passed to the framing after the last exchange. A send
            // that never started a file ends with kStatusNoMatch instead of Ok.
            const uint16_t final = p.Status();
            port_->FlushInput();
            uint8_t none[32] = {};
            framing_.SendAttention(none);
            p.SetStatus(final);
            if (final == kStatusOk && !fileStarted_) p.SetStatus(kStatusNoMatch);
            EndTransfer();
            state_ = kTxDone;
            break;
        }
        default:
            return kStepFinished;
    }
    // Every case that breaks out of the switch goes through EndStep, so savedStatus_ holds the
    // status for the next step.
    return EndStep(result);
}

}  // namespace transfer
