/*
 * Sends and receives plain files over the transfer port, with no packets or answers, as a state
 * machine that Transmit or Receive steps through. A step returns kStepGoOn to run again at once,
 * kStepWaiting to let Background flush output, run the background hook and wait briefly, or
 * kStepFinished. Sending reads the file in blocks of up to 60 bytes through the record's read hook
 * and puts them out with line-end translation and optional delays per character and per line.
 * Receiving collects up to 60 bytes at a time and writes them through the write hook until a
 * Ctrl-Z, a silence or an abort ends it. The ProtocolRecord holds the shared status, counters,
 * timers and file hooks.
 */
#include "transfer/ascii_engine.h"

#include <algorithm>
#include <new>

#include "console/tick_clock.h"
#include "transfer/host_link.h"
#include "transfer/received_names.h"

namespace transfer {

namespace {
// Each block, read or collected, holds at most this many bytes in Buffer.
constexpr uint16_t kAsciiBlock = 60;
constexpr uint8_t kCtrlZ = 0x1A;
}  // namespace

// If allocation fails, the error is reported on the port itself, because no record exists yet to
// hold the status.
std::unique_ptr<AsciiEngine> AsciiEngine::Create(TransferPort& port, const AsciiOptions& options) {
    std::unique_ptr<AsciiEngine> e;
    try {
        e.reset(new AsciiEngine());
    } catch (const std::bad_alloc&) {
        port.ReportError(kStatusNoMemory);
        port.SetStatus(kStatusNoMemory);
        return nullptr;
    }
    // When ProtocolRecord::Create gives null, the half-built engine is freed and null is returned.
    e->proto_ = ProtocolRecord::Create(port, 0);
    if (!e->proto_) return nullptr;
    e->port_ = &port;
    e->options_ = options;
    e->proto_->ProtocolType = kAscii;
    e->proto_->BlockLen = kAsciiBlock;
    e->proto_->DestDir = options.DestDir;
    return e;
}

// Flushes queued output and runs the background hook. During a pacing delay it sleeps briefly;
// otherwise, when nothing waits to be read, it waits up to 1 ms for input.
void AsciiEngine::Background() {
    port_->FlushBatch();
    if (proto_->BackgroundHook) proto_->BackgroundHook(*proto_);
    if (State_ == kTxDelay) {
        // A short nap while a pacing delay runs; the window stays alive
        // through the background hook however long the delay is.
        const uint32_t now = console::MilliCount();
        // The signed difference stays correct when the millisecond counter wraps. For example,
        // DelayUntil 5 and now 0xFFFFFFFE give 7, so the delay is still pending. Each sleep is
        // capped at 10 ms.
        if (int32_t(DelayUntil - now) > 0)
            console::Delay(uint16_t(std::min<uint32_t>(DelayUntil - now, 10)));
    } else if (!port_->PollReady()) {
        port_->LinkInUse().WaitForInput(1);
    }
}

// ---- sending ----

void AsciiEngine::PrepareTransmit() {
    // Resets the status and asks NextFileHook for the file to send. If there is none, the run is
    // done at once with kStatusNoMatch, unless the hook set a status of its own. Transmit asks for
    // no further file, so only this one is sent.
    ProtocolRecord& p = *proto_;
    p.FindingFirst = true;
    port_->TransferActive = true;
    p.SetStatus(kStatusOk);
    p.ResetStatus();
    p.ShowFirstStatus();
    EndSeen = false;
    p.BlockNum = 0;
    State_ = kTxStart;
    std::string name;
    if (!p.NextFileHook(p, name)) {
        if (p.Status() == kStatusOk) p.SetStatus(kStatusNoMatch);
        p.ShowLastStatus();
        port_->TransferActive = false;
        State_ = kDone;
        return;
    }
    p.PathName = name;
}

// Runs the steps to the end; a step that waits hands over to Background before the next one.
void AsciiEngine::Transmit() {
    PrepareTransmit();
    for (;;) {
        const StepResult r = TransmitStep();
        if (r == kStepFinished) break;
        if (r == kStepWaiting) Background();
    }
}

// For LFMode and CRMode, 1 drops the character, 2 adds the other half of a CR LF pair, and any
// other value sends it unchanged. For example, with LFMode 2 a lone LF goes out as CR LF. The
// caller counts one byte per source byte, however many bytes go out.
void AsciiEngine::PutTranslated(uint8_t b) {
    if (b == 0x0A) {
        if (options_.LFMode == 1) return;
        if (options_.LFMode == 2) port_->PutChar(0x0D);
        port_->PutChar(0x0A);
        return;
    }
    if (b == 0x0D) {
        if (options_.CRMode == 1) return;
        port_->PutChar(0x0D);
        if (options_.CRMode == 2) port_->PutChar(0x0A);
        return;
    }
    port_->PutChar(b);
}

// Before every state except kTxFinish, an abort jumps straight to kTxFinish with kStatusAborted;
// otherwise the status display is refreshed when forced or due.
StepResult AsciiEngine::TransmitStep() {
    ProtocolRecord& p = *proto_;
    if (State_ == kDone) return kStepFinished;
    if (State_ != kTxFinish) {
        if (port_->AbortRequested()) {
            p.SetStatus(kStatusAborted);
            State_ = kTxFinish;
        } else if (p.ForceStatus || TickTimerExpired(p.StatusTimer)) {
            p.ForceStatus = false;
            StartTickTimer(p.StatusTimer, p.StatusInterval);
            p.UpdateStatus(false, false);
        }
    }
    switch (State_) {
        case kTxStart:
            p.StatusText = "Initializing";
            p.ResetStatus();
            LastBlock = false;
            if (p.LogHook) p.LogHook(p, kLogTransmitStart);
            // Any status other than Ok after PrepareReadingHook goes straight to cleanup.
            p.PrepareReadingHook(p);
            if (p.Status() != kStatusOk) {
                State_ = kTxFinish;
                return kStepGoOn;
            }
            p.FileOfs = 0;
            // TransferTimer is what TickTimerElapsed reads after each block to get the elapsed
            // time.
            StartTickTimer(p.TransferTimer, kTicksPerDay);
            State_ = kTxRead;
            return kStepGoOn;

        case kTxRead:
            BlockBytes = kAsciiBlock;
            // ReadBlockHook gets the capacity in BlockBytes, returns the byte count there and
            // returns whether this was the last block. The min below stops a larger count from
            // running past the block size.
            LastBlock = p.ReadBlockHook(p, Buffer, BlockBytes);
            if (p.Status() != kStatusOk) {
                State_ = kTxFinish;
                return kStepGoOn;
            }
            BlockBytes = std::min<uint16_t>(BlockBytes, kAsciiBlock);
            StartTickTimer(Timer, p.TransTimeout);
            Index = 0;
            State_ = kTxSend;
            return kStepGoOn;

        case kTxDelay:
            // Until the pacing delay ends the step only waits. After it, sending resumes at Index,
            // the byte after the one that started the delay.
            if (int32_t(DelayUntil - console::MilliCount()) > 0) return kStepWaiting;
            State_ = kTxSend;
            [[fallthrough]];

        case kTxSend:
            p.StatusText = "Sending data";
            if (BlockBytes == 0) {
                // Only an empty file gives an empty block: it is sent whole.
                State_ = kTxDrain;
                return kStepGoOn;
            }
            // Index survives between steps, so a block cut short by a delay continues where it
            // stopped.
            while (Index < BlockBytes) {
                const uint8_t b = Buffer[Index++];
                // With StopOnCtrlZ the Ctrl-Z is not sent and the rest of this block is skipped;
                // whether later blocks follow still depends only on LastBlock.
                if (b == kCtrlZ && options_.StopOnCtrlZ) {
                    Index = BlockBytes;
                    break;
                }
                PutTranslated(b);
                // A status set during PutTranslated flushes whatever is queued and finishes the
                // send.
                if (p.Status() != kStatusOk) {
                    port_->FlushOutput();
                    State_ = kTxFinish;
                    return kStepGoOn;
                }
                ++p.BytesTransferred;
                // BytesRemaining is floored at zero.
                p.BytesRemaining = std::max(p.BytesRemaining - 1, 0);
                uint32_t wait = options_.CharDelay;
                // EolChar adds LineDelay to the character delay. For example, CharDelay 2 and
                // LineDelay 50 pause 52 ms after each end-of-line byte and 2 ms after every other
                // byte.
                if (b == options_.EolChar) wait += options_.LineDelay;
                if (wait > 0) {
                    // Queued bytes go out before the pause, so the delay spaces the characters on
                    // the line itself.
                    port_->FlushBatch();
                    DelayUntil = console::MilliCount() + wait;
                    State_ = kTxDelay;
                    return kStepWaiting;
                }
            }
            ++p.BlockNum;
            p.FileOfs += kAsciiBlock;
            p.ForceStatus = true;
            p.ElapsedTicks = TickTimerElapsed(p.TransferTimer);
            // Nothing is awaited between blocks: the block leaves and the
            // window's work (its messages, Cancel, the abort key) is done here.
            port_->FlushBatch();
            if (p.Status() != kStatusOk) {
                State_ = kTxFinish;
                return kStepGoOn;
            }
            if (p.BackgroundHook) p.BackgroundHook(p);
            // After the last block, kTxDrain flushes and sets kStatusEndAcknowledged, which marks
            // the send as complete.
            if (LastBlock) {
                StartTickTimer(Timer, p.TransTimeout);
                State_ = kTxDrain;
            } else {
                State_ = kTxRead;
            }
            return kStepGoOn;

        case kTxDrain:
            p.StatusText = "Finishing (cleanup)";
            port_->FlushBatch();
            // kTxFinish turns kStatusEndAcknowledged into Ok and a "done" log entry; any other
            // status arriving there counts as failed.
            if (p.Status() == kStatusOk) p.SetStatus(kStatusEndAcknowledged);
            State_ = kTxFinish;
            return kStepGoOn;

        case kTxFinish: {
            // A cancel also throws away waiting input. The status is saved around
            // FinishReadingHook so the hook cannot replace the reason the send ended.
            if (p.Status() == kStatusCancelled) port_->DiscardInput();
            const uint16_t status = p.Status();
            p.FinishReadingHook(p);
            p.SetStatus(status);
            if (p.Status() == kStatusEndAcknowledged) {
                p.SetStatus(kStatusOk);
                if (p.LogHook) p.LogHook(p, kLogTransmitDone);
            } else {
                // An Ok status without the end marker is turned into kStatusCancelled, so the
                // failure shows.
                if (p.Status() == kStatusOk) p.SetStatus(kStatusCancelled);
                if (p.LogHook) p.LogHook(p, kLogTransmitFailed);
            }
            p.ShowLastStatus();
            port_->TransferActive = false;
            State_ = kDone;
            return kStepFinished;
        }

        default:
            return kStepFinished;
    }
}

// ---- receiving ----

void AsciiEngine::PrepareReceive() {
    // Prepares a receive; the file name is settled in kRxStart.
    ProtocolRecord& p = *proto_;
    port_->TransferActive = true;
    p.SetStatus(kStatusOk);
    p.ResetStatus();
    p.ShowFirstStatus();
    p.ForceStatus = true;
    State_ = kRxStart;
}

void AsciiEngine::Receive() {
    PrepareReceive();
    for (;;) {
        const StepResult r = ReceiveStep();
        if (r == kStepFinished) break;
        if (r == kStepWaiting) Background();
    }
}

// Writes what Collected holds, cut just after the last Ctrl-Z in it. For example, 60 bytes with
// Ctrl-Z at positions 10 and 40 give 41 bytes written: that Ctrl-Z is kept, the bytes after it are
// dropped, and EndSeen is set. Returns false when the write hook returns true or leaves a status.
// An empty block writes nothing but still restarts the timer.
bool AsciiEngine::WriteCollected() {
    ProtocolRecord& p = *proto_;
    uint16_t n = Collected;
    for (uint16_t i = n; i > 0; --i) {
        if (Buffer[i - 1] == kCtrlZ) {
            n = i;  // the block ends after its last Ctrl-Z, which is kept
            EndSeen = true;
            break;
        }
    }
    p.BytesTransferred += n;
    p.BytesRemaining = std::max(p.BytesRemaining - int32_t(n), 0);
    p.ElapsedTicks = TickTimerElapsed(p.TransferTimer);
    if (n > 0 && (p.WriteBlockHook(p, Buffer, n) || p.Status() != kStatusOk)) return false;
    p.FileOfs += n;
    // Every write restarts the silence timer for RecvTimeout.
    StartTickTimer(Timer, RecvTimeout);
    p.ForceStatus = true;
    Collected = 0;
    return true;
}

// Unlike sending, an abort is only checked while collecting, and it does not fail the receive:
// EndSeen makes this step write what has arrived and finish with Ok.
StepResult AsciiEngine::ReceiveStep() {
    ProtocolRecord& p = *proto_;
    if (State_ == kDone) return kStepFinished;
    if (State_ == kRxCollect && port_->AbortRequested()) {
        // An abort keeps what came: it is written and the receive ends.
        aborted_ = true;
        EndSeen = true;
    } else if (p.ForceStatus || TickTimerExpired(p.StatusTimer)) {
        p.ForceStatus = false;
        StartTickTimer(p.StatusTimer, p.StatusInterval);
        p.UpdateStatus(false, false);
    }
    switch (State_) {
        case kRxStart: {
            // A TransferFileName overrides the name already in PathName; with neither, the receive
            // fails as unnamed.
            if (!p.TransferFileName.empty()) p.PathName = p.TransferFileName;
            if (p.PathName.empty()) {
                port_->ReportError(kStatusNoReceiveName);
                p.SetStatus(kStatusNoReceiveName);
                State_ = kRxFinish;
                return kStepGoOn;
            }
            // A bare name goes into DestDir; a name with its own folder is kept as it is.
            if (DirectoryPart(p.PathName).empty() && !p.DestDir.empty())
                p.PathName = JoinFolder(p.DestDir, p.PathName);
            // A name refused by RefuseLoadedName ends the receive before PrepareWritingHook runs.
            if (p.RefuseLoadedName()) {
                p.SetStatus(kStatusLoadedName);
                State_ = kRxFinish;
                return kStepGoOn;
            }
            if (p.LogHook) p.LogHook(p, kLogReceiveStart);
            std::string name = p.PathName;
            // AcceptFileHook gets a copy of the name, so any change it makes there is not used.
            if (p.AcceptFileHook && !p.AcceptFileHook(p, name)) {
                port_->ReportError(kNoticeRefused);
                p.SetStatus(kNoticeRefused);
                State_ = kRxFinish;
                return kStepGoOn;
            }
            p.PrepareWritingHook(p);
            // A hook that leaves Ok but no open file still fails, with kStatusNoFileOpen.
            if (p.Status() != kStatusOk || !p.FileOpen) {
                if (p.Status() == kStatusOk) p.SetStatus(kStatusNoFileOpen);
                State_ = kRxFinish;
                return kStepGoOn;
            }
            p.FileOfs = 0;
            p.BlockNum = 1;
            StartTickTimer(Timer, RecvTimeout);
            // FirstByte puts off starting the transfer timer until the first byte arrives, so time
            // spent waiting for the host is not counted.
            FirstByte = true;
            Collected = 0;
            p.ForceStatus = true;
            State_ = kRxCollect;
            return kStepGoOn;
        }

        case kRxCollect: {
            p.StatusText = "Receiving data";
            // Reads while bytes are waiting and stops at a full block or after an abort; the
            // Ctrl-Z search happens only when the block is written.
            while (!EndSeen && Collected < kAsciiBlock && port_->PollReady()) {
                const int c = port_->GetChar();
                if (FirstByte) {
                    FirstByte = false;
                    StartTickTimer(p.TransferTimer, kTicksPerDay);
                }
                Buffer[Collected++] = uint8_t(c);
            }
            // A partial block waits for more until Timer runs out, and that silence is taken as
            // the end of the file. A full block is written at once.
            if (Collected < kAsciiBlock && !EndSeen) {
                if (!TickTimerExpired(Timer)) return kStepWaiting;
                EndSeen = true;
            }
            if (!WriteCollected()) {
                State_ = kRxFinish;
                return kStepGoOn;
            }
            if (EndSeen) {
                // An end by Ctrl-Z, by silence or by abort is a success.
                p.SetStatus(kStatusOk);
                State_ = kRxFinish;
            }
            return kStepGoOn;
        }

        case kRxFinish: {
            p.StatusText = "Finishing (cleanup)";
            // FinishWritingHook returns true on failure, and it runs even after an earlier
            // failure.
            const bool failedBefore = p.Status() != kStatusOk;
            const bool failed = p.FinishWritingHook(p) || failedBefore;
            // The receive completes unless the file could not be made or
            // written: a missing or short file is never reported as received.
            if (p.LogHook) p.LogHook(p, failed ? kLogReceiveFailed : kLogReceiveDone);
            p.ShowLastStatus();
            port_->TransferActive = false;
            // Only a successful finish clears the status; a failure keeps its reason for the
            // caller.
            if (!failed) p.SetStatus(kStatusOk);
            State_ = kDone;
            return kStepFinished;
        }

        default:
            return kStepFinished;
    }
}

}  // namespace transfer
