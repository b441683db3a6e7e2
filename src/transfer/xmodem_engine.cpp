/*
 * Sends or receives one file over the host link with the XMODEM family of block protocols: 128- or
 * 1024-byte blocks, checksum or CRC, and the streaming 'G' variant. Each direction is a state
 * machine. Transmit and Receive call TransmitStep or ReceiveStep in a loop, and call Background
 * only when a step reports that it is waiting. Every step first runs StepPreamble, which turns an
 * abort request or a lost link into the finishing state and refreshes the status display. The
 * ProtocolRecord holds the shared state: block number, check type, error counters, timers, status,
 * and the hooks that name, read, write and log the file.
 */
#include "transfer/xmodem_engine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "transfer/block_checks.h"
#include "transfer/host_link.h"
#include "transfer/received_names.h"

namespace transfer {

namespace {
// Values for ProtocolRecord::CheckType. Receive derives TrailerLen from which one is set, and so
// decides whether CheckBlock reads one checksum byte or two CRC bytes.
constexpr uint8_t kCrcCheck = 3;
constexpr uint8_t kChecksum = 1;
// How many more times a receive looks at the link before it sleeps, while a
// block is due.
constexpr int kBlockLooks = 32;
}  // namespace

// A failed allocation is reported to the port twice, once as an error and once as the status,
// before nullptr is returned. A failed Init also returns nullptr, but adds no report here.
std::unique_ptr<XmodemEngine> XmodemEngine::Create(TransferPort& port, bool oneK, bool streaming,
                                                   const XyOptions& options) {
    std::unique_ptr<XmodemEngine> e;
    try {
        e.reset(new XmodemEngine());
    } catch (const std::bad_alloc&) {
        port.ReportError(kStatusNoMemory);
        port.SetStatus(kStatusNoMemory);
        return nullptr;
    }
    if (!e->Init(port, oneK, streaming, options)) return nullptr;
    return e;
}

// Copies the options into the new ProtocolRecord, keeping its own defaults for any option that is
// zero or negative. The check type starts as CRC. A sender later lets the receiver's handshake
// choose, while a receiver asks for CRC first.
bool XmodemEngine::Init(TransferPort& port, bool oneK, bool streaming, const XyOptions& options) {
    proto_ = ProtocolRecord::Create(port, 0);
    if (!proto_) return false;
    port_ = &port;
    options_ = options;
    ProtocolRecord& p = *proto_;
    p.OverheadBytes = 5;
    p.TurnaroundMs = 1000;
    p.CheckType = kCrcCheck;
    if (options.HandshakeRetry > 0)
        p.HandshakeRetry = uint16_t(std::min(options.HandshakeRetry, 1000));
    if (options.FinishWait > 0) FinishWait = options.FinishWait;
    p.DestDir = options.DestDir;
    p.WriteFailOption = options.WriteFail;
    Streaming = streaming;
    // Streaming always uses 1K blocks. It also sets EotsToNak to 0, so a receiver ACKs the first
    // EOT, and sets no turnaround delay.
    if (streaming) {
        p.EotsToNak = 0;
        oneK = true;
        p.TurnaroundMs = 0;
    }
    SetBlockSize(oneK);
    return true;
}

// Sets the block length, the start character and the protocol type together, so they never
// disagree. kTxSend's fallback to 128 bytes changes only the first two, keeping the protocol type.
void XmodemEngine::SetBlockSize(bool oneK) {
    OneK = oneK;
    ProtocolRecord& p = *proto_;
    if (oneK) {
        p.BlockLen = 1024;
        StartChar = kStx;
        p.ProtocolType = Streaming ? kXmodem1KG : kXmodem1K;
    } else {
        p.BlockLen = 128;
        StartChar = kSoh;
        p.ProtocolType = kXmodem;
    }
}

// ---- shared pieces ----

void XmodemEngine::Background() {
    // Queued output is sent before any wait, so the other side is never left waiting for a reply
    // that is still sitting in the batch. The hook then gives the window its turn.
    port_->FlushBatch();
    if (proto_->BackgroundHook) proto_->BackgroundHook(*proto_);
    if (port_->PollReady()) return;
    // While receiving, the next block is mostly microseconds away: a few more
    // looks at the link cost less than a sleep, and than the wakeup the
    // sender pays for a sleeper. A sender waiting for its answer sleeps at
    // once: some receivers throw away their unread input just after they
    // answer, and a block that follows the answer within microseconds is the
    // one they lose, at the cost of a whole block wait.
    if (rxState_ == kRxBlockStart || rxState_ == kRxCollect)
        for (int i = 0; i < kBlockLooks; ++i)
            if (port_->PollReady()) return;
    // Blocks on the link until input arrives or the wait ends, whichever comes first.
    port_->LinkInUse().WaitForInput(1);
}

// Never blocks. It returns kNoLinkByte when nothing is waiting, and every caller treats that as
// "no answer yet".
int XmodemEngine::ReadyByte() {
    return port_->PollReady() ? port_->GetChar() : kNoLinkByte;
}

// BlockErrors is cleared after each good block and is compared against MaxErrors. TotalErrors is
// cleared only when a send's handshake is accepted, so it counts across the whole file.
void XmodemEngine::CountError() {
    ++proto_->BlockErrors;
    ++proto_->TotalErrors;
}

// Each single reply is flushed at once; left in the batch, the other side would time out waiting
// for it.
void XmodemEngine::SendReply(uint8_t c) {
    port_->PutChar(c);
    port_->FlushBatch();
}

// The status from before the cancel survives unless it was OK, which becomes Cancelled. An earlier
// cause, such as a bad block number, is therefore what gets reported.
void XmodemEngine::Cancel() {
    const uint16_t before = proto_->Status();
    static const uint8_t kSequence[] = {kCan, kCan, kCan, kBs, kBs, kBs};
    for (uint8_t c : kSequence) port_->PutChar(c);
    port_->FlushBatch();
    // What the other side still sends is dropped, so that it does not show
    // on the screen as text once the transfer is over.
    int32_t ticks = proto_->CharsPerSec ? (proto_->BlockLen / proto_->CharsPerSec) * 18 : 0;
    if (ticks == 0) ticks = 9;
    TickTimer quiet;
    StartTickTimer(quiet, ticks);
    while (!TickTimerExpired(quiet)) {
        if (port_->PollReady())
            port_->DiscardInput();
        else
            port_->LinkInUse().WaitForInput(1);
    }
    // Restores the prior cause, or marks a plain cancel, after the drain.
    proto_->SetStatus(before == kStatusOk ? kStatusCancelled : before);
}

bool XmodemEngine::StepPreamble() {
    ProtocolRecord& p = *proto_;
    // Sets Aborted first so that Cancel keeps it rather than writing Cancelled. The status is
    // saved and restored around Cancel, and the caller always moves to its finishing state.
    if (port_->AbortRequested()) {
        p.SetStatus(kStatusAborted);
        const uint16_t saved = p.Status();
        Cancel();
        p.SetStatus(saved);
        port_->ReportError(kStatusCancelled);
        return true;
    }
    // A host gone before the end answers nothing: fail as a refused send,
    // rather than wait out the time-outs and their retries.
    if (port_->LinkLost()) {
        port_->ReportError(kStatusSendFailed);
        p.SetStatus(kStatusSendFailed);
        return true;
    }
    // ForceStatus asks for a refresh at the next step regardless of the interval. This is how a
    // new file name or a junk byte shows at once.
    if (p.ForceStatus || TickTimerExpired(p.StatusTimer)) {
        p.ForceStatus = false;
        StartTickTimer(p.StatusTimer, p.StatusInterval);
        p.UpdateStatus(false, false);
    }
    return false;
}

// Writes the start character, the block number as one byte and its one's complement. BlockNum 257,
// for example, goes out as 1 and 254. The data follow, then the check bytes. The code stops once
// the status is no longer OK, so no check bytes follow a failed write.
void XmodemEngine::SendBlock(const uint8_t* data) {
    ProtocolRecord& p = *proto_;
    port_->PutChar(StartChar);
    port_->PutChar(uint8_t(p.BlockNum));
    port_->PutChar(uint8_t(~p.BlockNum));
    if (p.Status() != kStatusOk) return;
    uint16_t written = 0;
    // The block goes through the batch, which is sent whenever it fills.
    const uint16_t saved = port_->OptionFlags;
    // The flag is set only for this block. The caller's flags are restored right after PutBlock,
    // whatever it did.
    port_->OptionFlags |= kPortNoSpaceCheck;
    port_->PutBlock(data, p.BlockLen, written);
    port_->OptionFlags = saved;
    if (p.Status() != kStatusOk) return;
    if (p.CheckType == kCrcCheck) {
        // This is the same CRC expression CheckBlock uses on receive. The high byte is sent first,
        // matching CheckBlock's reading of block[2 + blockLen] as the high byte.
        const uint16_t crc = UpdateCrc16(0, UpdateCrc16(0, UpdateCrc16(data, p.BlockLen, 0)));
        port_->PutChar(uint8_t(crc >> 8));
        port_->PutChar(uint8_t(crc));
    } else {
        uint16_t sum = 0;
        // The checksum is accumulated in 16 bits, but only its low byte is sent, and that byte is
        // what CheckBlock compares.
        for (uint16_t i = 0; i < p.BlockLen; ++i) sum = AddToChecksum(data[i], sum);
        port_->PutChar(uint8_t(sum));
    }
}

// Reads at most one byte per call. A valid answer starts the transfer timers. Silence before the
// wait runs out means keep waiting. A junk byte, or a timeout, spends one retry through
// RetryHandshake. A CAN fails at once.
XmodemEngine::HandshakeWait XmodemEngine::WaitForHandshake() {
    ProtocolRecord& p = *proto_;
    p.StatusText = "Handshaking";
    const int c = ReadyByte();
    if (c != kNoLinkByte) {
        if (HandshakeAnswer(c)) {
            StartTickTimer(p.TransferTimer, kTicksPerDay);
            StartTimer(p.TransTimeout);
            p.SetStatus(kStatusOk);
            return HandshakeWait::Accepted;
        }
        // A CAN during the handshake ends it without using up a retry. Any other rejected byte
        // falls through and counts as one retry.
        if (p.Status() == kStatusCancelled) return HandshakeWait::Failed;
    } else if (!TimerExpired()) {
        return HandshakeWait::Waiting;
    }
    return RetryHandshake() ? HandshakeWait::Retried : HandshakeWait::Failed;
}

// Restarts the handshake wait and counts one try. The first call, made from kTxStart, counts no
// error. With HandshakeRetry at 10, tries 2 to 10 each count an error and the 11th fails with a
// timeout.
bool XmodemEngine::RetryHandshake() {
    ProtocolRecord& p = *proto_;
    StartTimer(p.HandshakeWait);
    ++HandshakeTries;
    if (HandshakeTries > p.HandshakeRetry) {
        port_->ReportError(kStatusTimeout);
        p.SetStatus(kStatusTimeout);
        return false;
    }
    if (HandshakeTries > 1) CountError();
    return true;
}

// The receiver's first byte picks the check type. NAK selects the checksum, 'C' selects CRC, and
// 'G' selects CRC with streaming, which turns this sender into a streaming one.
bool XmodemEngine::HandshakeAnswer(int c) {
    ProtocolRecord& p = *proto_;
    switch (c) {
        case kNak:
            p.CheckType = kChecksum;
            return true;
        case 'C':
            p.CheckType = kCrcCheck;
            if (p.ProtocolType == kXmodem) p.ProtocolType = kXmodemCrc;
            return true;
        case 'G':
            Streaming = true;
            p.CheckType = kCrcCheck;
            if (p.ProtocolType <= kXmodem1KG) p.ProtocolType = kXmodem1KG;
            return true;
        case kCan:
            port_->ReportError(kStatusCanHandshake);
            p.SetStatus(kStatusCancelled);
            return false;
        default:
            CountError();
            p.SetStatus(kStatusUnexpectedChar);
            return false;
    }
}

XmodemEngine::BlockVerdict XmodemEngine::CheckBlock(const uint8_t* block, uint16_t blockLen,
                                                    bool crc, uint16_t expected) const {
    // The number byte and its complement must agree before anything else is looked at. A mismatch
    // fails the block even when the data are intact.
    if (uint8_t(block[0]) != uint8_t(~block[1])) return BlockVerdict::kBadNumber;
    const uint8_t* data = block + 2;
    if (crc) {
        // The CRC sits big-endian after the data. With a 128-byte block, the data run from
        // block[2] to block[129] and the CRC is read from block[130] and block[131].
        const uint16_t got = uint16_t(block[2 + blockLen] << 8 | block[3 + blockLen]);
        if (UpdateCrc16(0, UpdateCrc16(0, UpdateCrc16(data, blockLen, 0))) != got)
            return BlockVerdict::kBadCheck;
    } else {
        uint16_t sum = 0;
        for (uint16_t i = 0; i < blockLen; ++i) sum = AddToChecksum(data[i], sum);
        if (uint8_t(sum) != block[2 + blockLen]) return BlockVerdict::kBadCheck;
    }
    // One less than expected means the sender missed our ACK and sent the last block again. The
    // comparison is done in 8 bits, so with expected at 256 a repeat is 255 and a good block is 0.
    if (block[0] == uint8_t(expected - 1)) return BlockVerdict::kRepeat;
    if (block[0] == uint8_t(expected)) return BlockVerdict::kGood;
    return BlockVerdict::kOutOfSequence;
}

// ---- sending ----

void XmodemEngine::PrepareTransmit() {
    // The check type starts as the checksum because the receiver's handshake byte decides it. If
    // the next-file hook supplies no name, the transfer ends before any state runs; an OK status
    // then becomes NoMatch.
    ProtocolRecord& p = *proto_;
    p.FindingFirst = true;
    port_->TransferActive = true;
    p.ResetStatus();
    p.CheckType = kChecksum;
    p.ShowFirstStatus();
    std::string name;
    if (p.NextFileHook(p, name)) {
        p.PathName = name;
        p.ForceStatus = true;
        p.SetStatus(kStatusOk);
    } else {
        if (p.Status() == kStatusOk) p.SetStatus(kStatusNoMatch);
        p.ShowLastStatus();
        port_->TransferActive = false;
    }
    txState_ = kTxStart;
}

void XmodemEngine::Transmit() {
    // Returns at once, with the state at kTxDone, when no file was found. Otherwise it steps until
    // a step finishes; kStepGoOn steps run back to back, and only kStepWaiting gives time to
    // Background.
    PrepareTransmit();
    if (proto_->Status() != kStatusOk) {
        txState_ = kTxDone;
        return;
    }
    for (;;) {
        const StepResult r = TransmitStep();
        if (r == kStepFinished) break;
        if (r == kStepWaiting) Background();
    }
}

StepResult XmodemEngine::TransmitStep() {
    ProtocolRecord& p = *proto_;
    if (txState_ == kTxDone) return kStepFinished;
    // The finish state skips the preamble, so cleanup always runs to the end even while an abort
    // is still requested.
    if (txState_ != kTxFinish && StepPreamble()) txState_ = kTxFinish;
    switch (txState_) {
        case kTxStart:
            p.StatusText = "Initializing";
            p.ResetStatus();
            if (p.LogHook) p.LogHook(p, kLogTransmitStart);
            p.SetStatus(kStatusOk);
            // Opens the file for reading through the hook. A failure here skips the handshake and
            // goes straight to cleanup.
            p.PrepareReadingHook(p);
            if (p.Status() != kStatusOk) {
                txState_ = kTxFinish;
                return kStepGoOn;
            }
            p.BlockNum = FirstBlockNum;
            HandshakeTries = 0;
            // This first call starts the handshake wait without counting an error.
            RetryHandshake();
            txState_ = kTxHandshake;
            return kStepGoOn;

        case kTxHandshake:
            switch (WaitForHandshake()) {
                case HandshakeWait::Waiting:
                    return kStepWaiting;
                case HandshakeWait::Accepted:
                    p.FileOfs = 0;
                    p.BlockErrors = 0;
                    p.TotalErrors = 0;
                    // In streaming there is no resending, so any single block error ends the
                    // transfer.
                    if (Streaming) MaxErrors = 0;
                    txState_ = kTxReadBlock;
                    return kStepGoOn;
                case HandshakeWait::Failed:
                    txState_ = kTxFinish;
                    return kStepGoOn;
                case HandshakeWait::Retried:
                    return kStepGoOn;
            }
            return kStepGoOn;

        case kTxReadBlock: {
            uint16_t size = p.BlockLen;
            // Data are read to BlockBuffer+2, the same offset the receiver uses. The hook's size
            // comes back as the byte count read, and EofRead marks the last block.
            uint8_t* data = BlockBuffer + 2;
            EofRead = p.ReadBlockHook(p, data, size);
            if (p.Status() != kStatusOk) {
                txState_ = kTxFinish;
                return kStepGoOn;
            }
            // Clamped so a hook reporting more than a block cannot overrun the padding fill.
            DataSize = std::min(size, p.BlockLen);
            // A short last block is padded, whatever the read hook left there.
            std::fill(data + DataSize, data + p.BlockLen, kPadByte);
            StartTimer(p.TransTimeout);
            txState_ = kTxSend;
            return kStepGoOn;
        }

        case kTxSend:
            p.StatusText = "Sending data";
            // Nothing was read, for example from an empty file or a file that is an exact number
            // of blocks long. The end of file is sent with no data block.
            if (DataSize == 0) {
                txState_ = kTxEof;
                return kStepGoOn;
            }
            // This is checked before every send, including resends after a timeout or a NAK, so
            // repeated failures of one block end here.
            if (p.BlockErrors > MaxErrors) {
                // The fallback happens at most once: OneK is false afterwards, so the next time
                // too many errors build up, the transfer is cancelled.
                if (OneK && p.BlockLen == 1024) {
                    // The line does not carry long blocks: 128 bytes from
                    // here on, the current block read again at that size.
                    OneK = false;
                    p.BlockLen = 128;
                    StartChar = kSoh;
                    p.BlockErrors = 0;
                    txState_ = kTxReadBlock;
                    return kStepGoOn;
                }
                Cancel();
                port_->ReportError(kStatusTooManyErrors);
                p.SetStatus(kStatusTooManyErrors);
                txState_ = kTxFinish;
                return kStepGoOn;
            }
            SendBlock(BlockBuffer + 2);
            if (p.Status() != kStatusOk) {
                port_->FlushOutput();
                txState_ = kTxFinish;
                return kStepGoOn;
            }
            // Only in the plain mode is the block pushed out now and the answer timed. In
            // streaming, the answer state flushes it and moves on without waiting.
            if (!Streaming) {
                port_->FlushBatch();
                if (p.Status() != kStatusOk) {
                    txState_ = kTxFinish;
                    return kStepGoOn;
                }
                StartTimer(BlockWait);
            }
            txState_ = kTxAnswer;
            return kStepGoOn;

        case kTxAnswer: {
            // Runs once a block counts as delivered. It advances the block number and the file
            // offset by a whole block, even when the last block was short and padded. It also
            // clamps BytesRemaining at zero and picks the end of file or the next read.
            auto blockSent = [&] {
                p.BytesTransferred += DataSize;
                p.BytesRemaining = std::max(p.BytesRemaining - int32_t(DataSize), 0);
                p.ElapsedTicks = TickTimerElapsed(p.TransferTimer);
                ++p.BlockNum;
                p.FileOfs += p.BlockLen;
                p.BlockErrors = 0;
                txState_ = EofRead ? kTxEof : kTxReadBlock;
            };
            if (Streaming) {
                // No answer is awaited, so the window's work is done here,
                // block by block: the block leaves, the window's messages
                // and keys (its Cancel, the abort key) are handled, and a
                // receiver's CAN is looked for on the line itself.
                port_->FlushBatch();
                if (p.BackgroundHook) p.BackgroundHook(p);
                const int c = ReadyByte();
                // In streaming, a NAK cannot be answered by resending, so it ends the transfer
                // like a CAN does.
                if (c == kCan || c == kNak || p.Status() != kStatusOk) {
                    if (p.Status() == kStatusOk) p.SetStatus(kStatusCancelled);
                    port_->FlushOutput();
                    txState_ = kTxFinish;
                    return kStepGoOn;
                }
                blockSent();
                return kStepGoOn;
            }
            const int c = ReadyByte();
            // When no answer arrives before the block wait runs out, one error is counted and the
            // same block is sent again.
            if (c == kNoLinkByte) {
                if (!TimerExpired()) return kStepWaiting;
                CountError();
                txState_ = kTxSend;
                return kStepGoOn;
            }
            if (c == kAck) {
                blockSent();
                return kStepGoOn;
            }
            if (c == kCan) {
                p.SetStatus(kStatusCancelled);
                port_->FlushOutput();
                txState_ = kTxFinish;
                return kStepGoOn;
            }
            CountError();
            port_->ReportError(kNoticeUnexpectedChar);
            p.SetStatus(c == kNak ? kStatusBadCheck : kStatusUnexpectedChar);
            txState_ = kTxSend;
            return kStepGoOn;
        }

        case kTxEof:
            // BlockNum is taken back by one because blockSent had already moved it past the last
            // block. Stale input is dropped so that the next byte read answers this EOT.
            p.BlockErrors = 0;
            EotNaks = 0;
            EotTimeouts = 0;
            --p.BlockNum;
            port_->DiscardInput();
            SendReply(kEot);
            // In streaming, blocks went out without waiting for answers, so the first wait for the
            // end's answer is longer by FinishWait.
            StartTimer(BlockWait + (Streaming ? FinishWait : 0));
            txState_ = kTxEofAnswer;
            return kStepGoOn;

        case kTxEofAnswer: {
            const int c = ReadyByte();
            if (c == kNoLinkByte && !TimerExpired()) return kStepWaiting;
            if (c == kAck) {
                p.SetStatus(kStatusEndAcknowledged);
                txState_ = kTxFinish;
                return kStepGoOn;
            }
            if (c == kCan) {
                p.SetStatus(kStatusCancelled);
                txState_ = kTxFinish;
                return kStepGoOn;
            }
            if (c == kNak) {
                // A third NAK to the EOT cancels the transfer.
                if (++EotNaks >= 3) {
                    CountError();
                    Cancel();
                    port_->ReportError(kStatusTooManyErrors);
                    p.SetStatus(kStatusTooManyErrors);
                    txState_ = kTxFinish;
                    return kStepGoOn;
                }
            } else if (c != kNoLinkByte) {
                CountError();
                p.SetStatus(kStatusUnexpectedChar);
            }
            // Unexpected bytes build up BlockErrors; timeouts alone never reach this test.
            if (p.BlockErrors > MaxErrors && c != kNoLinkByte) {
                port_->ReportError(kStatusTooManyErrors);
                p.SetStatus(kStatusTooManyErrors);
                txState_ = kTxFinish;
                return kStepGoOn;
            }
            // Silence is counted separately from errors. With HandshakeRetry at 10, the 11th
            // silent wait gives up; each earlier one sends the EOT again.
            if (c == kNoLinkByte && ++EotTimeouts > p.HandshakeRetry) {
                // A receiver that has gone quiet never acknowledges the end.
                CountError();
                p.GiveUp(kStatusTimeout, "No answer to end of file");
                txState_ = kTxFinish;
                return kStepGoOn;
            }
            SendReply(kEot);
            StartTimer(BlockWait);
            return kStepGoOn;
        }

        case kTxFinish:
            p.StatusText = "Finishing (cleanup)";
            if (p.Status() == kStatusCancelled) port_->DiscardInput();
            {
                // The status is saved around the hook, so closing the file cannot overwrite the
                // transfer's result.
                const uint16_t status = p.Status();
                p.FinishReadingHook(p);
                p.SetStatus(status);
            }
            // Only an acknowledged end counts as success. Any other way here that still reads OK
            // is turned into Cancelled, so every ending is logged as either done or failed.
            if (p.Status() == kStatusEndAcknowledged) {
                p.SetStatus(kStatusOk);
                if (p.LogHook) p.LogHook(p, kLogTransmitDone);
            } else {
                if (p.Status() == kStatusOk) p.SetStatus(kStatusCancelled);
                loggedFailure_ = true;
                if (p.LogHook) p.LogHook(p, kLogTransmitFailed);
            }
            // Inside a batch, the status window and the active flag stay as they are, for the next
            // file.
            if (!inBatch_) {
                p.ShowLastStatus();
                port_->TransferActive = false;
            }
            txState_ = kTxDone;
            return kStepFinished;

        case kTxDone:
            return kStepFinished;
    }
    return kStepFinished;
}

// ---- receiving ----

void XmodemEngine::PrepareReceive() {
    ProtocolRecord& p = *proto_;
    // Unlike a send, the receive always proceeds to its first step; problems with the name show up
    // in kRxStart.
    port_->TransferActive = true;
    rxState_ = kRxStart;
    p.ForceStatus = true;
    p.SetStatus(kStatusOk);
    p.ResetStatus();
}

void XmodemEngine::Receive() {
    // Steps until finished, calling Background only when a step is waiting.
    PrepareReceive();
    for (;;) {
        const StepResult r = ReceiveStep();
        if (r == kStepFinished) break;
        if (r == kStepWaiting) Background();
    }
}

void XmodemEngine::SendHandshake() {
    // HandshakeChar is chosen in kRxStart and may fall back to NAK in kRxWaitFirst. Every later
    // handshake resends whichever is current.
    SendReply(HandshakeChar);
}

StepResult XmodemEngine::ReceiveStep() {
    ProtocolRecord& p = *proto_;
    if (rxState_ == kRxDone) return kStepFinished;
    // Neither finishing state runs the preamble, so a pending abort cannot interrupt cleanup.
    if (rxState_ != kRxFinish && rxState_ != kRxFinishStart && StepPreamble()) {
        rxState_ = kRxFinish;
    }
    switch (rxState_) {
        case kRxStart: {
            p.StatusText = "Initializing";
            p.SetStatus(kStatusOk);
            if (!inBatch_) p.ShowFirstStatus();
            if (!p.TransferFileName.empty()) p.PathName = p.TransferFileName;
            if (p.PathName.empty()) {
                port_->ReportError(kStatusNoReceiveName);
                Cancel();
                p.SetStatus(kStatusNoReceiveName);
                rxState_ = kRxFinish;
                return kStepGoOn;
            }
            // A bare name goes into the destination folder; a name that already has a folder is
            // kept as it is.
            if (DirectoryPart(p.PathName).empty() && !p.DestDir.empty())
                p.PathName = JoinFolder(p.DestDir, p.PathName);
            // Only the name part is upper-cased; the folder part is kept exactly as given.
            if (p.UpcaseNames) {
                const std::string name = NamePart(p.PathName);
                p.PathName =
                    p.PathName.substr(0, p.PathName.size() - name.size()) + UpperCaseName(name);
            }
            if (p.RefuseLoadedName()) {
                Cancel();
                p.SetStatus(kStatusLoadedName);
                rxState_ = kRxFinish;
                return kStepGoOn;
            }
            if (p.LogHook) p.LogHook(p, kLogReceiveStart);
            std::string name = p.PathName;
            // The hook may refuse the file. A refusal ends through kRxFinishStart, which is logged
            // as a skip rather than a failure.
            if (p.AcceptFileHook && !p.AcceptFileHook(p, name)) {
                Cancel();
                port_->ReportError(kNoticeRefused);
                rxState_ = kRxFinishStart;
                return kStepGoOn;
            }
            p.SetStatus(kStatusOk);
            p.PrepareWritingHook(p);
            if (p.Status() != kStatusOk || !p.FileOpen) {
                // A file that cannot be created fails the transfer.
                const uint16_t status = p.Status() ? p.Status() : kStatusNoFileOpen;
                Cancel();
                p.SetStatus(status);
                rxState_ = kRxFinish;
                return kStepGoOn;
            }
            p.TransferFileName = p.PathName;
            // In streaming the handshake is 'G'. Otherwise it is 'C' when the check type is CRC,
            // which Init sets, or NAK for the checksum.
            HandshakeChar = Streaming ? 'G' : p.CheckType == kCrcCheck ? 'C' : kNak;
            p.FileOfs = 0;
            SendHandshake();
            p.BlockNum = FirstBlockNum;
            EotCount = 0;
            CanCount = 0;
            StartTimer(p.HandshakeWait);
            FirstBlock = true;
            // The bytes after the start character are the block number and its complement, then
            // the data, then two CRC bytes or one checksum byte. That makes the trailer 4 or 3
            // bytes.
            TrailerLen = p.CheckType == kCrcCheck ? 4 : 3;
            rxState_ = kRxWaitFirst;
            return kStepGoOn;
        }

        case kRxWaitFirst:
            // Any waiting byte moves on to kRxBlockStart; the byte itself is read and judged
            // there.
            if (port_->PollReady()) {
                rxState_ = kRxBlockStart;
                return kStepGoOn;
            }
            if (!TimerExpired()) return kStepWaiting;
            // Each silent wait counts one error until BlockErrors passes MaxErrors.
            CountError();
            if (p.BlockErrors > MaxErrors) {
                port_->ReportError(kStatusTimeout);
                p.SetStatus(kStatusTimeout);
                rxState_ = kRxFinish;
                return kStepGoOn;
            }
            // The switch to checksum happens at the fourth silent wait, as long as MaxErrors has
            // not ended the transfer first.
            if (HandshakeChar == 'C' && p.BlockErrors > 3) {
                // The sender does not know CRC: checksum from here on.
                HandshakeChar = kNak;
                p.CheckType = kChecksum;
                TrailerLen = 3;
                p.BlockErrors = 0;
            }
            SendHandshake();
            StartTimer(p.HandshakeWait);
            return kStepWaiting;

        case kRxBlockStart: {
            bool junk = false;
            // At most kMaxReadsPerStep bytes are read in one step, so a flood of junk still
            // returns control to the loop.
            for (int reads = 0; reads < kMaxReadsPerStep; ++reads) {
                const int c = ReadyByte();
                if (c == kNoLinkByte) break;
                // The transfer timer starts at the sender's first byte, not at our handshake.
                if (FirstBlock) {
                    FirstBlock = false;
                    StartTickTimer(p.TransferTimer, kTicksPerDay);
                    if (Streaming) MaxErrors = 0;
                }
                if (c == kSoh || c == kStx) {
                    // The block length comes from each block's own start character, so a sender
                    // may mix 128- and 1024-byte blocks.
                    p.BlockLen = c == kSoh ? 128 : 1024;
                    Received = 0;
                    StartTimer(BlockWait);
                    rxState_ = kRxCollect;
                    return kStepGoOn;
                }
                if (c == kEot) {
                    CanCount = 0;
                    ++EotCount;
                    // The first EotsToNak EOTs are NAKed and the next one is ACKed. With EotsToNak
                    // at 1, the first EOT gets a NAK and the second an ACK; in streaming, where it
                    // is 0, the first EOT is ACKed.
                    if (EotCount > p.EotsToNak) {
                        SendReply(kAck);
                        p.SetStatus(kStatusEndAcknowledged);
                        rxState_ = kRxFinish;
                        return kStepGoOn;
                    }
                    SendReply(kNak);
                    StartTimer(BlockWait);
                    return kStepWaiting;
                }
                if (c == kCan) {
                    EotCount = 0;
                    // Only three CANs in a row cancel, because any EOT or junk byte resets the
                    // count.
                    if (++CanCount >= 3) {
                        Cancel();
                        p.SetStatus(kStatusCancelled);
                        rxState_ = kRxFinish;
                        return kStepGoOn;
                    }
                    continue;
                }
                junk = true;
                port_->ReportError(kNoticeUnexpectedChar);
                p.SetStatus(kStatusUnexpectedChar);
                EotCount = 0;
                CanCount = 0;
                p.ForceStatus = true;
            }
            // A whole burst of junk counts as one error. The rest of the input is dropped and a
            // NAK asks for the block again.
            if (junk) {
                CountError();
                if (p.BlockErrors > MaxErrors) {
                    port_->ReportError(kStatusTimeout);
                    p.SetStatus(kStatusTimeout);
                    rxState_ = kRxFinish;
                    return kStepGoOn;
                }
                port_->DiscardInput();
                SendReply(kNak);
                return kStepWaiting;
            }
            if (!TimerExpired()) return kStepWaiting;
            // Silence after a NAKed EOT is taken as the end, so a sender that stops after its
            // first EOT still finishes cleanly.
            if (EotCount > 0) {
                SendReply(kAck);
                p.SetStatus(kStatusEndAcknowledged);
                rxState_ = kRxFinish;
                return kStepGoOn;
            }
            CountError();
            // One or two CANs followed by silence are treated as a cancel.
            if (p.BlockErrors > MaxErrors || CanCount > 0) {
                if (p.BlockErrors > MaxErrors) port_->ReportError(kStatusTimeout);
                p.SetStatus(CanCount > 0 ? kStatusCancelled : kStatusTimeout);
                rxState_ = kRxFinish;
                return kStepGoOn;
            }
            SendHandshake();
            StartTimer(p.HandshakeWait);
            rxState_ = kRxWaitFirst;
            return kStepWaiting;
        }

        case kRxCollect: {
            p.StatusText = "Receiving data";
            const uint16_t want = uint16_t(p.BlockLen + TrailerLen);
            bool got = false;
            HostLink& link = port_->LinkInUse();
            // Takes only the bytes already waiting. Each arrival restarts BlockWait, so the
            // timeout measures the gap between bytes, not the whole block. A 128-byte CRC block,
            // for example, is complete at 132 bytes.
            while (Received < want && port_->PollReady()) {
                BlockBuffer[Received++] = uint8_t(link.ReadByte());
                got = true;
            }
            if (Received >= want) {
                rxState_ = kRxCheck;
                return kStepGoOn;
            }
            if (got) {
                StartTimer(BlockWait);
                return kStepWaiting;
            }
            // After a timeout the partial block is abandoned: a NAK is sent, and the next start
            // character resets Received.
            if (!TimerExpired()) return kStepWaiting;
            port_->ReportError(kErrorBlockTimeout);
            SendReply(kNak);
            StartTimer(BlockWait);
            rxState_ = kRxBlockStart;
            return kStepGoOn;
        }

        case kRxCheck:
            CheckBlockReceived();
            return kStepGoOn;

        case kRxFinishStart:
            p.StatusText = "Finishing (cleanup)";
            // The writing hook runs even though the file was refused, and its status is left as it
            // is. Only an OK status becomes the refusal notice.
            p.FinishWritingHook(p);
            loggedFailure_ = true;
            if (p.LogHook) p.LogHook(p, kLogReceiveSkipped);
            if (p.Status() == kStatusOk) p.SetStatus(kNoticeRefused);
            if (!inBatch_) {
                p.ShowLastStatus();
                port_->TransferActive = false;
            }
            rxState_ = kRxDone;
            return kStepFinished;

        case kRxFinish: {
            p.StatusText = "Finishing (cleanup)";
            const uint16_t status = p.Status();
            // The hook's result means failure. A failed close keeps the status the hook set, so a
            // file that could not be finished is not reported as received.
            const bool failed = p.FinishWritingHook(p);
            if (!failed) p.SetStatus(status);
            if (p.Status() == kStatusEndAcknowledged) {
                p.SetStatus(kStatusOk);
                if (p.LogHook) p.LogHook(p, kLogReceiveDone);
            } else {
                if (p.Status() == kStatusOk) p.SetStatus(kStatusCancelled);
                loggedFailure_ = true;
                if (p.LogHook) p.LogHook(p, kLogReceiveFailed);
            }
            if (!inBatch_) {
                p.ShowLastStatus();
                port_->TransferActive = false;
            }
            rxState_ = kRxDone;
            return kStepFinished;
        }

        case kRxDone:
            return kStepFinished;
    }
    return kStepFinished;
}

void XmodemEngine::CheckBlockReceived() {
    ProtocolRecord& p = *proto_;
    // The check bytes are CRC when the trailer is 4 bytes long. The expected number is BlockNum,
    // which each good block advances.
    const BlockVerdict v = CheckBlock(BlockBuffer, p.BlockLen, TrailerLen == 4, p.BlockNum);
    uint8_t answer = kNak;
    bool bad = false;
    switch (v) {
        case BlockVerdict::kBadNumber:
            // A number that disagrees with its complement cancels the transfer at once, with no
            // retry.
            CountError();
            port_->DiscardInput();
            Cancel();
            port_->ReportError(kStatusBadBlockNumber);
            p.SetStatus(kStatusBadBlockNumber);
            bad = true;
            break;
        case BlockVerdict::kBadCheck:
            // A bad check drops what follows on the line, then a NAK asks for the block again.
            CountError();
            port_->DiscardInput();
            p.SetStatus(kStatusBadCheck);
            port_->ReportError(kNoticeBadCheck);
            bad = true;
            break;
        case BlockVerdict::kRepeat:
            // A repeat is ACKed again without being written, since it was already stored.
            answer = kAck;
            p.BlockErrors = 0;
            port_->ReportError(kNoticeRepeatBlock);
            p.SetStatus(kStatusRepeatBlock);
            break;
        case BlockVerdict::kGood: {
            // The data are written before they are acknowledged, so that a
            // failed write ends the transfer instead of losing the block.
            if (p.WriteBlockHook(p, BlockBuffer + 2, p.BlockLen) || p.Status() != kStatusOk) {
                if (p.Status() == kStatusOk) p.SetStatus(kIoWriteError);
                const uint16_t status = p.Status();
                Cancel();
                p.SetStatus(status);
                rxState_ = kRxFinish;
                return;
            }
            answer = kAck;
            ++p.BlockNum;
            p.FileOfs += p.BlockLen;
            p.BytesTransferred += p.BlockLen;
            p.BytesRemaining = std::max(p.BytesRemaining - int32_t(p.BlockLen), 0);
            p.ElapsedTicks = TickTimerElapsed(p.TransferTimer);
            p.BlockErrors = 0;
            break;
        }
        case BlockVerdict::kOutOfSequence:
            // A block number that is neither the expected one nor the previous one cannot be
            // recovered, so the transfer is cancelled.
            Cancel();
            port_->ReportError(kStatusBadBlockNumber);
            p.SetStatus(kStatusBadBlockNumber);
            bad = true;
            break;
    }
    // A bad number ends the transfer, and so does any bad block in streaming, where nothing is
    // resent. The two number cases have already called Cancel, so only the others cancel here,
    // keeping their status.
    if (p.Status() == kStatusBadBlockNumber || (bad && Streaming)) {
        if (p.Status() != kStatusBadBlockNumber) {
            const uint16_t status = p.Status();
            Cancel();
            p.SetStatus(status);
        }
        rxState_ = kRxFinish;
        return;
    }
    // In streaming, good blocks and repeats are not acknowledged at all. Only NAKs would be sent,
    // and a bad block has already ended the transfer above.
    if (!(Streaming && answer == kAck)) SendReply(answer);
    if (bad) {
        // After a NAK, the wait for the resent block uses the handshake timer. A silent resend
        // then counts as an error and sends the handshake character again.
        StartTimer(p.HandshakeWait);
        rxState_ = kRxWaitFirst;
        return;
    }
    StartTimer(BlockWait);
    rxState_ = kRxBlockStart;
}

}  // namespace transfer
