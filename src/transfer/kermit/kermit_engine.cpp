/*
 * Runs the Kermit file transfer protocol over the transfer port, sending or receiving as a state
 * machine that Transmit or Receive step through RunSteps. Sending negotiates with a Send-Init,
 * then sends for each file from NextFileHook a header, windowed data packets and an end-of-file
 * packet, and closes with a break. Receiving answers the Send-Init, then takes headers,
 * attributes, data and end-of-file packets until a break. reader_ parses incoming packets, packet_
 * holds the last one built for Resend, and the 64 slots, indexed by sequence, hold unanswered sent
 * packets or received ones waiting to be written in order. Each run resets own_ from ownDefaults_,
 * and the agreed options set the prefixes, the check type and the window for the rest of the run.
 */
#include "transfer/kermit/kermit_engine.h"

#include <algorithm>
#include <new>

#include "transfer/host_link.h"
#include "transfer/received_names.h"
#include "transfer/transfer_files.h"

namespace transfer {

using kermit::PacketReader;

namespace {

// File bytes are read and decoded in pieces of this size, which also limits each WriteBlockHook
// call.
constexpr size_t kWorkBlockSize = 1024;
// Packets answered with "cancel" before a receive stops waiting for the host
// to notice: two full windows and some to spare.
constexpr uint16_t kMaxPacketsAfterCancel = 64;
// After the user's cancel the host's answer is awaited for half a second of silence at most: a
// host that has stopped answering would otherwise hold the user for the whole reply time.
constexpr int32_t kCancelReplyTicks = 9;
// Engine steps in a row, none of them waiting, before the window and the
// keys are served all the same.
constexpr int kStepsBetweenBackground = 32;

// Maps the check character to the record's check number: '2' to 2, '3' to 5 and anything else to
// 1. This reverses the mapping in Create, so settings Check 3 comes back as 1.
uint8_t CheckMethodOf(uint8_t checkType) {
    return checkType == '2' ? 2 : checkType == '3' ? 5 : 1;
}

// A prefix must be printable and not a space; anything else, 0 for example, takes the fallback.
uint8_t PrintableOr(uint8_t c, uint8_t fallback) {
    return c > 32 && c < 127 ? c : fallback;
}

}  // namespace

std::unique_ptr<KermitEngine> KermitEngine::Create(TransferPort& port,
                                                   const KermitSettings& settings) {
    std::unique_ptr<KermitEngine> e;
    try {
        e.reset(new KermitEngine());
        // One slot for each sequence number modulo 64; allocation failure here is caught together
        // with the engine's own.
        e->slots_.resize(64);
        e->workBlock_.reserve(kWorkBlockSize);
    } catch (const std::bad_alloc&) {
        port.ReportError(kStatusNoMemory);
        port.SetStatus(kStatusNoMemory);
        return nullptr;
    }
    e->proto_ = ProtocolRecord::Create(port, 0);
    if (!e->proto_) return nullptr;
    e->port_ = &port;
    e->settings_ = settings;
    ProtocolRecord& p = *e->proto_;
    p.ProtocolType = kKermit;
    p.FileOfs = 0;

    kermit::KermitOptions& o = e->own_;
    // A MaxLen of zero or less keeps the KermitOptions defaults. For example, 500 gives MaxLen 94
    // and, with long packets offered, MaxLenExt of 500 or kDataBufferSize, whichever is smaller; 5
    // gives MaxLen 10.
    if (settings.MaxLen > 0) {
        // The one-character length field holds at most 94; more is offered
        // as long packets, never past what the data buffer takes.
        o.MaxLen = uint8_t(std::clamp(settings.MaxLen, 10, 94));
        if (settings.MaxLen > 94) {
            o.MaxLenExt = uint16_t(std::min<int32_t>(settings.MaxLen, kermit::kDataBufferSize));
            o.Capabilities |= kermit::kCapaLongPackets;
        }
    }
    o.PadCount = settings.PadCount;
    o.PadChar = settings.PadChar;
    o.Eol = settings.Eol;
    o.CtlPrefix = PrintableOr(settings.CtlPrefix, '#');
    o.HighBitPrefix = PrintableOr(settings.HighBitPrefix, 'Y');
    o.RepeatPrefix = settings.RepeatPrefix;
    p.CheckType = settings.Check;
    // Check 2 and 5 select '2' and '3', and every other value falls back to '1'; p.CheckType is
    // then recomputed from that choice.
    o.CheckType = settings.Check == 2 ? '2' : settings.Check == 5 ? '3' : '1';
    o.Capabilities |= kermit::kCapaAttributes;
    // SetWindows also copies own_ into ownDefaults_, which is assigned again below.
    if (settings.UseWindows) e->SetWindows(settings.Windows);
    // Until negotiation, BlockLen shows the largest packet offered.
    p.BlockLen = o.MaxLenExt ? o.MaxLenExt : o.MaxLen;
    p.CheckType = CheckMethodOf(o.CheckType);
    p.OverheadBytes = 20;
    p.TurnaroundMs = 1000;
    // HandshakeRetry is capped at 1000; zero or less keeps the record's own value.
    if (settings.HandshakeRetry > 0)
        p.HandshakeRetry = uint16_t(std::min(settings.HandshakeRetry, 1000));
    p.DestDir = settings.DestDir;
    p.WriteFailOption = settings.WriteFail;
    // ownDefaults_ is the offer that every run and every answered Send-Init starts from, because
    // negotiation changes own_.
    e->ownDefaults_ = o;
    return e;
}

// A count outside 0 to kMaxWindowSlots is reported and changes nothing. Zero turns sliding windows
// off, and any other count offers that many. windowCount_ goes back to 1 until a negotiation
// agrees on more.
void KermitEngine::SetWindows(int32_t count) {
    if (count < 0 || count > kermit::kMaxWindowSlots) {
        port_->ReportError(kErrorTooManyWindows);
        return;
    }
    if (count == 0) {
        windowsAllowed_ = false;
        own_.Capabilities &= uint8_t(~kermit::kCapaWindows);
        own_.WindowSize = 0;
    } else {
        windowsAllowed_ = true;
        own_.Capabilities |= kermit::kCapaWindows;
        own_.WindowSize = uint8_t(count);
    }
    windowCount_ = 1;
    ownDefaults_ = own_;
}

// ---- shared pieces ----

void KermitEngine::Background() {
    // Flushes batched packets and runs the background hook, then waits up to 1 ms only if nothing
    // is ready to read.
    port_->FlushBatch();
    if (proto_->BackgroundHook) proto_->BackgroundHook(*proto_);
    if (!port_->PollReady()) port_->LinkInUse().WaitForInput(1);
}

// Counts one error against the current packet and the whole transfer, and reports whether the
// retry limit is passed. With HandshakeRetry 10, the eleventh error in a row returns true. After a
// cancel it returns true without counting, so any further trouble ends the run.
bool KermitEngine::CountError() {
    ProtocolRecord& p = *proto_;
    if (p.Status() == kStatusCancelled) return true;
    ++p.BlockErrors;
    ++p.TotalErrors;
    return p.BlockErrors > p.HandshakeRetry;
}

// Refreshes the status display when forced or when StatusInterval has run out; elapsed time is
// only taken while a file is open.
void KermitEngine::StatusTimerStep() {
    ProtocolRecord& p = *proto_;
    if (!p.ForceStatus && !TickTimerExpired(p.StatusTimer)) return;
    if (p.FileOpen) p.ElapsedTicks = TickTimerElapsed(p.TransferTimer);
    p.UpdateStatus(false, false);
    StartTickTimer(p.StatusTimer, p.StatusInterval);
    p.ForceStatus = false;
}

// Feeds at most kMaxReadsPerStep waiting bytes to the reader and returns as soon as it reports
// anything other than kIncomplete. The check type is set first because negotiation changes it.
// timedOut is only tested when no packet completed, so a packet that arrives late is still taken.
PacketReader::Result KermitEngine::ReadPacket(bool& timedOut) {
    timedOut = false;
    reader_.SetCheckType(CheckInForce());
    for (int reads = 0; reads < kMaxReadsPerStep && port_->PollReady(); ++reads) {
        const int c = port_->GetChar();
        // A byte reported as ready may still be missing, and kNoLinkByte ends the reads.
        if (c == kNoLinkByte) break;
        const PacketReader::Result r = reader_.Feed(uint8_t(c));
        if (r != PacketReader::Result::kIncomplete) return r;
    }
    timedOut = TickTimerExpired(replyTimer_);
    return PacketReader::Result::kIncomplete;
}

void KermitEngine::SendPacket(uint8_t type, uint8_t seq, const uint8_t* data, size_t length,
                              bool oneCharCheck) {
    // Send-Init packets and their answers go out with the one-character check,
    // which is all the other side can expect before the exchange completes.
    const bool init = oneCharCheck || type == 'S' || type == 'I' || type == 'R';
    // An explicit oneCharCheck forces the one-character check for answers that repeat a Send-Init
    // acknowledgement.
    const uint8_t check = init ? uint8_t('1') : CheckInForce();
    // packet_ keeps the built packet so that Resend can repeat it without building it again.
    kermit::BuildPacket(packet_, type, seq, data, length, check, own_.PadCount, own_.PadChar,
                        own_.Eol);
    // Aborted and the receive init wait both decide by lastSentType_.
    lastSentType_ = type;
    Resend();
    // What waits before a transfer's first packet is left from before it
    // (the host's echo of the command that started it), never its answer.
    if (type == 'S' || type == 'R') port_->DiscardInput();
}

void KermitEngine::Resend() {
    // Writes packet_ with the port's space check turned off for this one write, then restores the
    // caller's flags. A short write is reported but not retried. Every send, first or repeated,
    // restarts the timer with HandshakeWait.
    uint16_t written = 0;
    const uint16_t saved = port_->OptionFlags;
    port_->OptionFlags |= kPortNoSpaceCheck;
    port_->PutBlock(packet_.data(), uint16_t(packet_.size()), written);
    port_->OptionFlags = saved;
    if (written < packet_.size()) port_->ReportError(kErrorNoOutputSpace);
    StartTimer(proto_->HandshakeWait);
}

void KermitEngine::SendAck(uint8_t seq, const std::string& data) {
    SendPacket('Y', seq, data);
}

void KermitEngine::SendNak(uint8_t seq) {
    SendPacket('N', seq, nullptr, 0);
}

void KermitEngine::SendError(const std::string& text) {
    // An error packet takes the next sequence number and is flushed at once, because the run ends
    // after it.
    proto_->BlockNum = kermit::NextSeq(proto_->BlockNum);
    SendPacket('E', uint8_t(proto_->BlockNum), text);
    port_->FlushBatch();
}

// Three ways to stop. While a file is being received, the next expected packet is answered with
// 'Z'. In a sending state (those ordered before kRxInit), an end-of-file packet carrying 'D' asks
// for the file to be discarded. Otherwise an error packet is sent.
void KermitEngine::SendCancel() {
    if (receivingFile_) {
        SendAck(windowLow_, "Z");
    } else if (state_ < kRxInit) {
        proto_->BlockNum = kermit::NextSeq(proto_->BlockNum);
        SendPacket('Z', uint8_t(proto_->BlockNum), "D");
    } else {
        // Nothing is open to discard: the other side is told to stop.
        SendError("Cancelled");
    }
    port_->FlushBatch();
}

// Handles only a user abort: it sends the cancel, sets kStatusCancelled and shortens the reply
// wait to kCancelReplyTicks. A sender whose last packet is the discard 'Z' drains for its answer,
// and any other sender fails. A receiver inside a file keeps answering in kRxCancelled; otherwise
// it fails.
bool KermitEngine::Aborted() {
    if (!port_->AbortRequested()) return false;
    ProtocolRecord& p = *proto_;
    SendCancel();
    port_->ReportError(kStatusCancelled);
    p.SetStatus(kStatusCancelled);
    StartTimer(kCancelReplyTicks);
    if (state_ < kRxInit)
        state_ = lastSentType_ == 'Z' ? kTxDrain : kTxFailed;
    else
        state_ = receivingFile_ ? kRxCancelled : kRxFailed;
    packetsAfterCancel_ = 0;
    return true;
}

// Decodes the other side's Send-Init from the packet just read and negotiates it against own_.
// Outgoing data uses the agreed prefixes. Incoming data uses them too, except that the control
// prefix is the one the other side named. The turnaround is 1000 ms with one window and 5 ms with
// sliding windows.
bool KermitEngine::ProcessRemoteOptions(bool asReceiver) {
    ProtocolRecord& p = *proto_;
    remote_ = kermit::DecodeSendInit(reader_.Data, reader_.Length);
    agreed_ = kermit::Negotiate(own_, remote_, asReceiver);
    windowCount_ = windowsAllowed_ ? agreed_.Windows : 1;
    sendPrefixes_ = kermit::PrefixesOf(agreed_, own_);
    receivePrefixes_ = sendPrefixes_;
    receivePrefixes_.Ctl = PrintableOr(remote_.CtlPrefix, '#');
    p.BlockLen = agreed_.SendMax;
    p.CheckType = CheckMethodOf(agreed_.CheckType);
    p.TurnaroundMs = windowCount_ < 2 ? 1000 : 5;
    return true;
}

// ---- either direction ----

void KermitEngine::PrepareRun(State first) {
    // Resets the record's counters and status, and resets own_ to ownDefaults_, so an earlier
    // run's negotiation does not carry over.
    ProtocolRecord& p = *proto_;
    port_->TransferActive = true;
    p.SetStatus(kStatusOk);
    p.BlockNum = 0;
    p.BytesRemaining = p.BytesTransferred = 0;
    p.BlockErrors = p.TotalErrors = 0;
    p.ElapsedTicks = 0;
    p.ShowFirstStatus();
    StartTickTimer(p.StatusTimer, p.StatusInterval);
    negotiated_ = false;
    own_ = ownDefaults_;
    state_ = first;
    p.ForceStatus = true;
}

void KermitEngine::RunSteps(StepResult (KermitEngine::*step)()) {
    // The window, the keys and the wait for the host come when a step waits
    // for the host; a step that goes on leaves its answers in the batch for
    // that wait to send. A host whose packets never pause still lets them in
    // every so many steps.
    int steps = 0;
    for (;;) {
        const StepResult r = (this->*step)();
        if (r == kStepFinished) break;
        // For example, when 32 steps in a row go on, Background follows the 32nd even though no
        // step waited.
        if (r == kStepWaiting || ++steps >= kStepsBetweenBackground) {
            steps = 0;
            Background();
        }
    }
    // A last flush sends any answers the final steps left in the batch.
    port_->FlushBatch();
}

// ---- sending ----

void KermitEngine::PrepareTransmit() {
    proto_->FindingFirst = true;
    loggedEnd_ = false;
    PrepareRun(kTxInit);
}

void KermitEngine::Transmit() {
    PrepareTransmit();
    RunSteps(&KermitEngine::TransmitStep);
}

// Clears the status and the counters before each file, TotalErrors included, so error totals count
// per file.
void KermitEngine::PerFileReset() {
    ProtocolRecord& p = *proto_;
    p.SetStatus(kStatusOk);
    p.SrcFileLen = 0;
    p.BytesRemaining = 0;
    p.BytesTransferred = 0;
    p.ElapsedTicks = 0;
    p.BlockErrors = 0;
    p.TotalErrors = 0;
}

// Reads the next piece of the file into workBlock_, trimmed to the count the hook reports.
// endOfFile_ is set when the hook says last or reads nothing. FileOfs counts bytes read, not bytes
// acknowledged. On false, the status the hook set is left in place.
bool KermitEngine::FillWork() {
    ProtocolRecord& p = *proto_;
    workBlock_.resize(kWorkBlockSize);
    uint16_t size = uint16_t(kWorkBlockSize);
    const bool last = p.ReadBlockHook(p, workBlock_.data(), size);
    if (p.Status() != kStatusOk) return false;
    size = uint16_t(std::min<size_t>(size, kWorkBlockSize));
    workBlock_.resize(size);
    p.FileOfs += size;
    workIndex_ = 0;
    endOfFile_ = last || size == 0;
    return true;
}

// The first piece must be read successfully before the start is logged and the transfer clock
// starts.
bool KermitEngine::StartFile() {
    ProtocolRecord& p = *proto_;
    p.PrepareReadingHook(p);
    if (p.Status() != kStatusOk) return false;
    p.TransferFileName = p.PathName;
    p.FileOfs = 0;
    if (!FillWork()) return false;
    if (p.LogHook) p.LogHook(p, kLogTransmitStart);
    StartTickTimer(p.TransferTimer, kTicksPerDay);
    return true;
}

// AsName, when given, replaces the path; upper-casing happens before the directory is dropped.
std::string KermitEngine::AnnouncedName() const {
    const ProtocolRecord& p = *proto_;
    std::string name = settings_.AsName.empty() ? p.PathName : settings_.AsName;
    if (p.UpcaseNames) name = UpperCaseName(name);
    if (!settings_.IncludeDirectory) name = NamePart(name);
    return name;
}

// Returns the slot at seq modulo 64 only when it is in use and holds that exact sequence; a free
// slot or one holding another sequence gives null.
KermitEngine::Slot* KermitEngine::SlotFor(uint8_t seq) {
    Slot& s = slots_[seq & 63];
    return s.InUse && s.Seq == seq ? &s : nullptr;
}

bool KermitEngine::AnySlotInUse() const {
    return std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.InUse; });
}

void KermitEngine::SendSlot(Slot& s) {
    SendPacket('D', s.Seq, s.Data.data(), s.Data.size());
}

// Builds and sends packets while the oldest unanswered one is fewer than windowCount_ sequences
// behind. Each packet takes encoded data from workBlock_ up to DataCapacity, refilling from the
// file as the block runs out, and an empty packet means the file is done. When no slot is still in
// use the end-of-file follows; otherwise the answers are awaited.
StepResult KermitEngine::SendWindow() {
    ProtocolRecord& p = *proto_;
    p.StatusText = "Sending data";
    const size_t capacity = kermit::DataCapacity(agreed_);
    // The window spans from the oldest packet still unanswered: a later
    // answer does not let the sender run more than a window ahead of it.
    auto span = [this] {
        unsigned oldest = 0;
        // A slot's age is how far nextSeq_ is ahead of it modulo 64. For example, nextSeq_ 2 and
        // slot sequence 62 give 4.
        for (const Slot& s : slots_)
            if (s.InUse) oldest = std::max(oldest, (unsigned(nextSeq_ - s.Seq) & 63u));
        return oldest;
    };
    // With windowCount_ 1, one packet is sent and must be answered before the next one goes.
    while (span() < windowCount_) {
        encoded_.clear();
        for (;;) {
            if (workIndex_ >= workBlock_.size()) {
                if (endOfFile_) break;
                if (!FillWork()) {
                    state_ = kTxFailed;
                    return kStepGoOn;
                }
                continue;
            }
            // EncodeData appends from workIndex_ up to capacity and returns how many source bytes
            // it took; stopping short of the block's end means the packet is full.
            const size_t used = kermit::EncodeData(workBlock_.data(), workBlock_.size(), workIndex_,
                                                   sendPrefixes_, encoded_, capacity);
            workIndex_ += used;
            // Bytes count as transferred once they are encoded, before the other side answers.
            p.BytesTransferred += int32_t(used);
            p.BytesRemaining = std::max<int32_t>(0, p.BytesRemaining - int32_t(used));
            if (workIndex_ < workBlock_.size()) break;  // the packet is full
        }
        if (encoded_.empty()) break;
        Slot& s = slots_[nextSeq_];
        s.InUse = true;
        s.Seq = nextSeq_;
        s.Retries = 0;
        s.Data.assign(encoded_.begin(), encoded_.end());
        p.BlockNum = nextSeq_;
        nextSeq_ = kermit::NextSeq(nextSeq_);
        SendSlot(s);
    }
    if (!AnySlotInUse()) {
        state_ = kTxEof;
        return kStepGoOn;
    }
    state_ = kTxDataWait;
    return kStepGoOn;
}

// Handles one answer to data packets. An error packet, or an ACK carrying 'D', 'X' or 'Z', fails
// the send. Any other ACK frees its slot if that slot is still in use, and goes back to SendWindow
// to refill the window. A NAK resends its packet, within both the per-slot limit and the
// CountError limit.
StepResult KermitEngine::DataAnswer(const PacketReader& r) {
    ProtocolRecord& p = *proto_;
    if (r.Type == 'E') {
        port_->SetLastError(std::string(reinterpret_cast<const char*>(r.Data), r.Length));
        state_ = kTxFailed;
        return kStepGoOn;
    }
    if (r.Type == 'Y') {
        if (r.Length > 0 && (r.Data[0] == 'D' || r.Data[0] == 'X' || r.Data[0] == 'Z')) {
            p.SetStatus(kStatusCancelled);
            state_ = kTxFailed;
            return kStepGoOn;
        }
        if (Slot* s = SlotFor(r.Seq)) {
            s->InUse = false;
            p.BlockErrors = 0;
        }
        state_ = kTxData;
        return kStepGoOn;
    }
    if (r.Type == 'N') {
        if (CountError()) {
            state_ = kTxFailed;
            return kStepGoOn;
        }
        if (Slot* s = SlotFor(r.Seq)) {
            if (++s->Retries > p.HandshakeRetry) {
                state_ = kTxFailed;
                return kStepGoOn;
            }
            SendSlot(*s);
            return kStepGoOn;
        }
        // A NAK for the packet after the newest sent acknowledges them all.
        if (r.Seq == nextSeq_) {
            for (Slot& s : slots_) s.InUse = false;
            state_ = kTxData;
        }
        return kStepGoOn;
    }
    // Any other packet type counts as an error and leaves the state unchanged.
    if (CountError()) state_ = kTxFailed;
    return kStepGoOn;
}

// A host gone before the end answers nothing: the transfer fails as a
// refused send, rather than waiting out the time-outs and their retries.
void KermitEngine::EndIfHostGone(State failedState) {
    if (!port_->LinkLost()) return;
    port_->ReportError(kStatusSendFailed);
    proto_->SetStatus(kStatusSendFailed);
    state_ = failedState;
}

// Before each state, an abort and then a lost link are checked, except in the final states and
// after a cancel, so cleanup runs undisturbed. The link check is skipped when an abort was just
// handled.
StepResult KermitEngine::TransmitStep() {
    ProtocolRecord& p = *proto_;
    if (state_ == kDone) return kStepFinished;
    if (state_ != kTxFailed && state_ != kTxDrain && state_ != kTxSuccess &&
        p.Status() != kStatusCancelled && !Aborted())
        EndIfHostGone(kTxFailed);
    StatusTimerStep();
    bool timedOut = false;
    switch (state_) {
        case kTxInit:
            p.BlockNum = 0;
            p.StatusText = "Initializing";
            negotiated_ = false;
            own_ = ownDefaults_;
            // The Send-Init offers own_, freshly reset from ownDefaults_, with sequence 0.
            SendPacket('S', 0, kermit::EncodeSendInit(own_));
            state_ = kTxInitWait;
            return kStepGoOn;

        case kTxInitWait: {
            const PacketReader::Result r = ReadPacket(timedOut);
            if (r == PacketReader::Result::kPacket) {
                if (reader_.Type == 'E') {
                    port_->SetLastError(
                        std::string(reinterpret_cast<const char*>(reader_.Data), reader_.Length));
                    state_ = kTxFailed;
                    return kStepGoOn;
                }
                // Only an ACK of sequence 0 completes the negotiation; any other packet counts as
                // an error and triggers a repeat.
                if (reader_.Type == 'Y' && reader_.Seq == 0) {
                    ProcessRemoteOptions(false);
                    negotiated_ = true;
                    p.BlockErrors = 0;
                    state_ = kTxFirstFile;
                    return kStepGoOn;
                }
            } else if (r == PacketReader::Result::kIncomplete && !timedOut) {
                return kStepWaiting;
            }
            if (CountError()) {
                if (timedOut) p.SetStatus(kStatusTimeout);
                state_ = kTxFailed;
                return kStepGoOn;
            }
            // The Send-Init goes again after a time-out or a wrong answer, as long as CountError
            // allows.
            if (timedOut || r == PacketReader::Result::kPacket) Resend();
            return kStepGoOn;
        }

        case kTxFirstFile: {
            p.ForceStatus = true;
            PerFileReset();
            std::string name;
            // Having no first file is a failure, with kStatusNoMatch unless the hook set a status;
            // for later files, having none ends the batch normally.
            if (!p.NextFileHook || !p.NextFileHook(p, name)) {
                if (p.Status() == kStatusOk) p.SetStatus(kStatusNoMatch);
                state_ = kTxFailed;
                return kStepGoOn;
            }
            p.PathName = name;
            state_ = StartFile() ? kTxFileHeader : kTxFailed;
            return kStepGoOn;
        }

        case kTxFileHeader: {
            p.ForceStatus = true;
            // Header sequences run on from the last one used, which is the Send-Init or the
            // previous file's break-free end.
            p.BlockNum = kermit::NextSeq(p.BlockNum);
            const std::string name = AnnouncedName();
            encoded_.clear();
            // The name is encoded with the agreed prefixes into at most one packet's data.
            kermit::EncodeData(reinterpret_cast<const uint8_t*>(name.data()), name.size(), 0,
                               sendPrefixes_, encoded_, kermit::DataCapacity(agreed_));
            SendPacket('F', uint8_t(p.BlockNum), encoded_.data(), encoded_.size());
            state_ = kTxFileWait;
            return kStepGoOn;
        }

        case kTxFileWait:
        case kTxEofWait:
        case kTxBreakWait: {
            const PacketReader::Result r = ReadPacket(timedOut);
            if (r == PacketReader::Result::kIncomplete && !timedOut) return kStepWaiting;
            if (r == PacketReader::Result::kPacket) {
                const uint8_t seq = uint8_t(p.BlockNum);
                // An ACK of this sequence, or a NAK of the next one, confirms the packet, because
                // a receiver that NAKs what it expects next has everything before it.
                const bool ack = (reader_.Type == 'Y' && reader_.Seq == seq) ||
                                 (reader_.Type == 'N' && reader_.Seq == kermit::NextSeq(seq));
                if (reader_.Type == 'E') {
                    port_->SetLastError(
                        std::string(reinterpret_cast<const char*>(reader_.Data), reader_.Length));
                    state_ = kTxFailed;
                    return kStepGoOn;
                }
                if (ack) {
                    p.BlockErrors = 0;
                    // After the header, the window starts empty at the next sequence. After an
                    // end-of-file, the next file starts or the batch ends with a break. After the
                    // break, the send has succeeded.
                    if (state_ == kTxFileWait) {
                        for (Slot& s : slots_) s.InUse = false;
                        nextSeq_ = kermit::NextSeq(seq);
                        state_ = kTxData;
                    } else if (state_ == kTxEofWait) {
                        std::string name;
                        PerFileReset();
                        if (p.NextFileHook && p.NextFileHook(p, name)) {
                            p.PathName = name;
                            state_ = StartFile() ? kTxFileHeader : kTxFailed;
                        } else {
                            p.SetStatus(kStatusOk);
                            state_ = kTxBreak;
                        }
                    } else {
                        state_ = kTxSuccess;
                    }
                    return kStepGoOn;
                }
                // An ACK of another sequence answers an earlier packet and is ignored without
                // counting.
                if (reader_.Type == 'Y') return kStepGoOn;  // an old answer
            }
            if (CountError()) {
                if (timedOut) p.SetStatus(kStatusTimeout);
                state_ = kTxFailed;
                return kStepGoOn;
            }
            // Only a time-out or a NAK repeats the packet; any other wrong packet only counts as
            // an error.
            if (timedOut || (r == PacketReader::Result::kPacket && reader_.Type == 'N')) Resend();
            return kStepGoOn;
        }

        case kTxData:
            return SendWindow();

        case kTxDataWait: {
            const PacketReader::Result r = ReadPacket(timedOut);
            if (r == PacketReader::Result::kPacket) return DataAnswer(reader_);
            if (r == PacketReader::Result::kIncomplete && !timedOut) return kStepWaiting;
            if (CountError()) {
                if (timedOut) p.SetStatus(kStatusTimeout);
                state_ = kTxFailed;
                return kStepGoOn;
            }
            // On a time-out the slot with the greatest age is resent. For example, with nextSeq_ 5
            // and slots 2 and 4 in use, slot 2 (age 3) goes again.
            if (timedOut) {
                // The oldest packet still unanswered goes again.
                Slot* oldest = nullptr;
                unsigned age = 0;
                for (Slot& s : slots_) {
                    const unsigned a = unsigned(nextSeq_ - s.Seq) & 63;
                    if (s.InUse && a > age) {
                        age = a;
                        oldest = &s;
                    }
                }
                if (oldest) SendSlot(*oldest);
            }
            return kStepGoOn;
        }

        case kTxEof:
            p.StatusText = "Finishing (cleanup)";
            p.ForceStatus = true;
            // FinishReadingHook runs and the file is logged as done before its end-of-file has
            // been answered.
            if (p.FinishReadingHook) p.FinishReadingHook(p);
            p.SetStatus(kStatusOk);
            if (p.LogHook) p.LogHook(p, kLogTransmitDone);
            // The end-of-file takes nextSeq_, the sequence after the last data packet.
            p.BlockNum = nextSeq_;
            SendPacket('Z', uint8_t(p.BlockNum), nullptr, 0);
            state_ = kTxEofWait;
            return kStepGoOn;

        case kTxBreak:
            p.ForceStatus = true;
            p.BlockNum = kermit::NextSeq(p.BlockNum);
            SendPacket('B', uint8_t(p.BlockNum), nullptr, 0);
            state_ = kTxBreakWait;
            return kStepGoOn;

        // The end states return kStepGoOn, and the next step reports kStepFinished from kDone.
        case kTxSuccess:
            p.SetStatus(kStatusOk);
            p.ShowLastStatus();
            port_->TransferActive = false;
            port_->FlushBatch();
            state_ = kDone;
            return kStepGoOn;

        case kTxDrain: {
            // The discarded file's answer is awaited, then the batch ends, so
            // that the other side does not wait for more.
            const PacketReader::Result r = ReadPacket(timedOut);
            if (r == PacketReader::Result::kIncomplete && !timedOut) return kStepWaiting;
            // Any packet other than an ACK keeps the drain waiting; an ACK or a time-out ends it
            // with a break.
            if (r == PacketReader::Result::kPacket && reader_.Type != 'Y') return kStepGoOn;
            p.BlockNum = kermit::NextSeq(p.BlockNum);
            SendPacket('B', uint8_t(p.BlockNum), nullptr, 0);
            port_->FlushBatch();
            state_ = kTxFailed;
            return kStepGoOn;
        }

        case kTxFailed:
            // A failure with no recorded reason is reported as cancelled, and the reason survives
            // FinishReadingHook.
            if (p.Status() == kStatusOk) p.SetStatus(kStatusCancelled);
            {
                const uint16_t status = p.Status();
                if (p.FinishReadingHook) p.FinishReadingHook(p);
                p.SetStatus(status);
            }
            if (p.LogHook) p.LogHook(p, kLogTransmitFailed);
            p.ShowLastStatus();
            port_->TransferActive = false;
            port_->FlushBatch();
            state_ = kDone;
            return kStepGoOn;

        default:
            state_ = kDone;
            return kStepFinished;
    }
}

// ---- receiving ----

void KermitEngine::PrepareReceive() {
    // receivingFile_ and fileSkipped_ start clear for each receive.
    receivingFile_ = false;
    fileSkipped_ = false;
    PrepareRun(kRxInit);
}

void KermitEngine::Receive() {
    PrepareReceive();
    RunSteps(&KermitEngine::ReceiveStep);
}

// Handles an 'F' packet. It decodes the name, makes it safe and places it under DestDir, then
// applies the refuse, overwrite, rename and accept rules before the file is opened. Every refusal
// sends an error packet and ends the run through kRxFailed. Only once the file is open is the
// header answered and the window set to start after it.
void KermitEngine::OpenReceivedFile() {
    ProtocolRecord& p = *proto_;
    decoded_.clear();
    kermit::DecodeData(reader_.Data, reader_.Length, receivePrefixes_, decoded_);
    // An empty result from SafeReceivedNameUtf8 means no usable name came.
    std::string name = SafeReceivedNameUtf8(std::string(decoded_.begin(), decoded_.end()));
    if (name.empty()) {
        SendError("Error opening or writing file");
        port_->ReportError(kStatusNoReceiveName);
        p.SetStatus(kStatusNoReceiveName);
        state_ = kRxFailed;
        return;
    }
    if (p.UpcaseNames) name = UpperCaseName(name);
    p.PathName = p.DestDir.empty() ? name : JoinFolder(p.DestDir, name);
    p.TransferFileName = p.PathName;
    if (p.RefuseLoadedName()) {
        fileSkipped_ = true;
        SendError("Refused: a file the program loads");
        p.SetStatus(kStatusLoadedName);
        state_ = kRxFailed;
        return;
    }
    // With kWriteFailRefuse an existing file is left alone and the transfer fails. With
    // kWriteFailRename it is renamed first, and a failed rename also fails the transfer. Any other
    // option replaces it.
    if (TransferFileExists(p.PathName)) {
        if (settings_.WriteFail == kWriteFailRefuse) {
            fileSkipped_ = true;
            p.StatusText = "File skipped";
            SendError("Not allowed to overwrite existing file");
            port_->ReportError(kStatusNotOverwritten);
            p.SetStatus(kStatusNotOverwritten);
            state_ = kRxFailed;
            return;
        }
        if (settings_.WriteFail == kWriteFailRename && !RenameExistingFile(p.PathName)) {
            fileSkipped_ = true;
            p.StatusText = "File skipped";
            SendError("Error opening or writing file");
            port_->ReportError(kStatusRenameFailed);
            p.SetStatus(kStatusRenameFailed);
            state_ = kRxFailed;
            return;
        }
    }
    // The existing file (if any) is out of the way or to be replaced.
    p.WriteFailOption = kWriteFailOverwrite;
    if (p.LogHook) p.LogHook(p, kLogReceiveStart);
    fileSkipped_ = false;
    std::string accepted = p.PathName;
    if (p.AcceptFileHook && !p.AcceptFileHook(p, accepted)) {
        fileSkipped_ = true;
        p.StatusText = "File skipped";
        SendError("File refused");
        port_->ReportError(kStatusRenameFailed);
        p.SetStatus(kStatusRenameFailed);
        state_ = kRxFailed;
        return;
    }
    p.FileOfs = 0;
    p.SrcFileLen = p.BytesRemaining = p.BytesTransferred = 0;
    p.BlockErrors = 0;
    p.ElapsedTicks = 0;
    p.SetStatus(kStatusOk);
    p.PrepareWritingHook(p);
    if (p.Status() != kStatusOk || !p.FileOpen) {
        // Keeps the hook's status, or uses kStatusNoFileOpen when the hook left none.
        const uint16_t status = p.Status() ? p.Status() : kStatusNoFileOpen;
        SendError("Error opening or writing file");
        p.SetStatus(status);
        state_ = kRxFailed;
        return;
    }
    StartTickTimer(p.TransferTimer, kTicksPerDay);
    receivingFile_ = true;
    discardFile_ = false;
    // The slots are emptied so that nothing from the previous file is written into this one.
    for (Slot& s : slots_) s = Slot{};
    SendAck(reader_.Seq);
    windowLow_ = kermit::NextSeq(reader_.Seq);
    // highestSeen_ starts at the header, so StoreData counts gaps from the start of the window.
    highestSeen_ = reader_.Seq;
    p.BlockNum = reader_.Seq;
    p.StatusText = "Receiving data";
    p.ForceStatus = true;
    state_ = kRxData;
}

// Decodes one packet's data and writes it in pieces of at most kWorkBlockSize; for example, 2500
// decoded bytes go out as 1024, 1024 and 452. The byte counters move only after every piece is
// written.
bool KermitEngine::WriteDecoded(const uint8_t* data, size_t length) {
    ProtocolRecord& p = *proto_;
    decoded_.clear();
    kermit::DecodeData(data, length, receivePrefixes_, decoded_);
    size_t done = 0;
    while (done < decoded_.size()) {
        const uint16_t n = uint16_t(std::min<size_t>(decoded_.size() - done, kWorkBlockSize));
        if (p.WriteBlockHook(p, decoded_.data() + done, n) || p.Status() != kStatusOk) return false;
        p.FileOfs += n;
        done += n;
    }
    p.BytesTransferred += int32_t(decoded_.size());
    p.BytesRemaining = std::max<int32_t>(0, p.BytesRemaining - int32_t(decoded_.size()));
    return true;
}

// Accepts a data packet inside the window, NAKs the gaps before it and ACKs it, then writes every
// packet now in order from windowLow_ onward. For example, with window 4 at 10 and packet 11
// arriving first, 10 is NAKed and 11 is stored. When 10 arrives, both are written and windowLow_
// becomes 12.
bool KermitEngine::StoreData(uint8_t seq, const uint8_t* data, size_t length) {
    const unsigned ahead = unsigned(seq - windowLow_) & 63;
    // With window 4, ahead values 60 to 63 are the four sequences just before windowLow_, already
    // written, and they are ACKed again; 4 to 59 are ignored.
    if (ahead >= windowCount_) {
        // An old packet whose answer was lost is answered again; one more
        // than a window ahead cannot be a packet the sender may have sent.
        if (ahead >= 64u - windowCount_) SendAck(seq);
        return true;
    }
    // A repeat of a packet already held is not stored again, but it is ACKed again.
    Slot& s = slots_[seq];
    if (!s.Received) {
        // The packets skipped on the way here are asked for again, each once:
        // from the newest seen before (or the window's start) up to this one.
        const unsigned seen = unsigned(highestSeen_ - windowLow_) & 63;
        // Gaps are NAKed only beyond the newest packet seen before, so each missing packet is
        // asked for once as later ones arrive.
        const unsigned from = seen < windowCount_ ? seen + 1 : 0;
        for (unsigned d = from; d < ahead; ++d) {
            const uint8_t missing = uint8_t((windowLow_ + d) & 63);
            if (!slots_[missing].Received) SendNak(missing);
        }
        if (seen >= windowCount_ || ahead > seen) highestSeen_ = seq;
        s.Received = true;
        s.Seq = seq;
        s.Data.assign(data, data + length);
    }
    SendAck(seq);
    while (slots_[windowLow_].Received) {
        Slot& next = slots_[windowLow_];
        // A write failure stops here with the hook's status; the caller sends the error packet.
        if (!WriteDecoded(next.Data.data(), next.Data.size())) return false;
        next.Received = false;
        proto_->BlockNum = windowLow_;
        windowLow_ = kermit::NextSeq(windowLow_);
    }
    return true;
}

// Runs FinishWritingHook and removes the file when asked to discard it. A failure status set by
// the hook wins; otherwise the earlier status is restored.
void KermitEngine::FinishFile(bool discard) {
    ProtocolRecord& p = *proto_;
    const uint16_t status = p.Status();
    if (p.FinishWritingHook) p.FinishWritingHook(p);
    if (discard) TransferFiles().Remove(p.PathName);
    if (p.Status() == kStatusOk) p.SetStatus(status);
    receivingFile_ = false;
}

StepResult KermitEngine::ReceiveStep() {
    ProtocolRecord& p = *proto_;
    if (state_ == kDone) return kStepFinished;
    if (state_ != kRxFailed && state_ != kRxCancelled && state_ != kRxBatchDone &&
        p.Status() != kStatusCancelled && !Aborted())
        EndIfHostGone(kRxFailed);
    StatusTimerStep();
    bool timedOut = false;
    switch (state_) {
        case kRxInit:
            p.BlockNum = 0;
            p.StatusText = "Initializing";
            negotiated_ = false;
            // With a TransferFileName the receive asks the host for that file with an 'R' packet;
            // otherwise it only waits for the host's Send-Init.
            if (!p.TransferFileName.empty())
                SendPacket('R', 0, p.TransferFileName);
            else
                StartTimer(p.HandshakeWait);
            state_ = kRxInitWait;
            return kStepGoOn;

        case kRxInitWait: {
            const PacketReader::Result r = ReadPacket(timedOut);
            if (r == PacketReader::Result::kIncomplete && !timedOut) return kStepWaiting;
            if (r == PacketReader::Result::kPacket) {
                if (reader_.Type == 'S') {
                    // Each Send-Init is answered from the default offer, and that own_ is what a
                    // repeated ACK sends again.
                    own_ = ownDefaults_;
                    ProcessRemoteOptions(true);
                    SendAck(reader_.Seq, kermit::EncodeSendInit(own_));
                    negotiated_ = true;
                    windowLow_ = kermit::NextSeq(reader_.Seq);
                    p.BlockNum = reader_.Seq;
                    p.BlockErrors = 0;
                    state_ = kRxFileWait;
                    return kStepGoOn;
                }
                if (reader_.Type == 'E') {
                    port_->SetLastError(
                        std::string(reinterpret_cast<const char*>(reader_.Data), reader_.Length));
                    state_ = kRxFailed;
                    return kStepGoOn;
                }
            }
            if (CountError()) {
                if (timedOut) p.SetStatus(kStatusTimeout);
                state_ = kRxFailed;
                return kStepGoOn;
            }
            // A time-out repeats the 'R' request or, if none was sent, NAKs sequence 0 to prompt
            // the Send-Init.
            if (timedOut) {
                if (lastSentType_ == 'R')
                    Resend();
                else
                    SendNak(0);
            }
            return kStepGoOn;
        }

        case kRxFileWait:
        case kRxData:
        case kRxCancelled: {
            const PacketReader::Result r = ReadPacket(timedOut);
            if (r == PacketReader::Result::kIncomplete && !timedOut) return kStepWaiting;
            // In kRxCancelled, silence or any packet other than data or end-of-file ends the wait;
            // a break is still ACKed first.
            if (state_ == kRxCancelled &&
                (timedOut || (r == PacketReader::Result::kPacket && reader_.Type != 'D' &&
                              reader_.Type != 'Z'))) {
                if (r == PacketReader::Result::kPacket && reader_.Type == 'B') SendAck(reader_.Seq);
                state_ = kRxFailed;
                return kStepGoOn;
            }
            if (r != PacketReader::Result::kPacket) {
                if (CountError()) {
                    if (timedOut) p.SetStatus(kStatusTimeout);
                    state_ = kRxFailed;
                    return kStepGoOn;
                }
                // A time-out or a bad packet NAKs the packet expected next.
                SendNak(windowLow_);
                return kStepGoOn;
            }
            const uint8_t type = reader_.Type;
            const uint8_t seq = reader_.Seq;
            if (type == 'E') {
                port_->SetLastError(
                    std::string(reinterpret_cast<const char*>(reader_.Data), reader_.Length));
                p.SetStatus(kStatusCancelled);
                state_ = kRxFailed;
                return kStepGoOn;
            }
            if (state_ == kRxCancelled) {
                // A host that takes no notice of the cancel is answered for a
                // while, not for ever.
                if (++packetsAfterCancel_ > kMaxPacketsAfterCancel) {
                    SendError("Cancelled");
                    p.GiveUp(kStatusCancelled, "Cancelled; the host kept sending");
                    state_ = kRxFailed;
                    return kStepGoOn;
                }
                // Once the host ends the file, the partial file is removed and its end is ACKed.
                // Data is answered with 'Z' again, and every answer restarts the short reply wait.
                if (type == 'Z') {
                    FinishFile(true);
                    SendAck(seq);
                } else {
                    SendAck(seq, "Z");
                }
                StartTimer(kCancelReplyTicks);
                return kStepGoOn;
            }
            if (type == 'D' && state_ == kRxData) {
                p.ForceStatus = true;
                if (!StoreData(seq, reader_.Data, reader_.Length)) {
                    const uint16_t status = p.Status();
                    SendError("Error opening or writing file");
                    p.SetStatus(status);
                    state_ = kRxFailed;
                    return kStepGoOn;
                }
                p.BlockErrors = 0;
                return kStepGoOn;
            }
            // A repeat of the packet just before the window, or data arriving outside a file,
            // means an answer went missing. A repeated Send-Init gets its options back with the
            // one-character check.
            if (seq == kermit::PrevSeq(windowLow_) || (type == 'D' && state_ != kRxData)) {
                // Our answer was lost: it goes again.
                if (type == 'S')
                    SendPacket('Y', seq, kermit::EncodeSendInit(own_), true);
                else if (type != 'D' || seq == kermit::PrevSeq(windowLow_))
                    SendAck(seq);
                if (CountError()) {
                    SendError("Failed to syncronize protocol");
                    state_ = kRxFailed;
                }
                return kStepGoOn;
            }
            // Any packet that is out of order and is not data in an open file is NAKed at the
            // expected sequence.
            if (seq != windowLow_) {
                if (CountError()) {
                    state_ = kRxFailed;
                    return kStepGoOn;
                }
                SendNak(windowLow_);
                return kStepGoOn;
            }
            if (state_ == kRxFileWait) {
                if (type == 'F') {
                    p.ForceStatus = true;
                    OpenReceivedFile();
                } else if (type == 'B') {
                    SendAck(seq);
                    state_ = kRxBatchDone;
                } else if (type == 'X') {
                    // Text for the screen is not this engine's business.
                } else {
                    SendError("Failed to syncronize protocol");
                    state_ = kRxFailed;
                }
                return kStepGoOn;
            }
            // Receiving a file, packet in order.
            if (type == 'A') {
                p.ForceStatus = true;
                const kermit::Attributes at = kermit::ParseAttributes(reader_.Data, reader_.Length);
                // Only the size attribute is used, and it sets the expected length for the
                // progress counters.
                if (at.HasSize) p.SrcFileLen = p.BytesRemaining = at.Size;
                p.BlockErrors = 0;
                SendAck(seq);
                p.BlockNum = seq;
                windowLow_ = kermit::NextSeq(seq);
                return kStepGoOn;
            }
            if (type == 'Z') {
                // An end-of-file carrying 'D' asks for the file to be discarded: it is removed and
                // logged as skipped.
                const bool discard = reader_.Length > 0 && reader_.Data[0] == 'D';
                FinishFile(discard);
                if (p.Status() != kStatusOk) {
                    SendError("Error opening or writing file");
                    state_ = kRxFailed;
                    return kStepGoOn;
                }
                p.ElapsedTicks = TickTimerElapsed(p.TransferTimer);
                if (p.LogHook) p.LogHook(p, discard ? kLogReceiveSkipped : kLogReceiveDone);
                SendAck(seq);
                p.BlockNum = seq;
                windowLow_ = kermit::NextSeq(seq);
                p.BlockErrors = 0;
                p.ForceStatus = true;
                state_ = kRxFileWait;
                return kStepGoOn;
            }
            SendError("Failed to syncronize protocol");
            state_ = kRxFailed;
            return kStepGoOn;
        }

        // The batch ends with success once its break has been ACKed.
        case kRxBatchDone:
            p.StatusText = "Finishing (cleanup)";
            p.SetStatus(kStatusOk);
            port_->FlushBatch();
            p.ShowLastStatus();
            port_->TransferActive = false;
            state_ = kDone;
            return kStepGoOn;

        // The reason is kept across FinishFile, and a file refused by name or overwrite rules is
        // logged as skipped rather than failed.
        case kRxFailed: {
            if (p.Status() == kStatusOk) p.SetStatus(kStatusCancelled);
            const uint16_t status = p.Status();
            if (receivingFile_) FinishFile(false);
            p.SetStatus(status);
            if (fileSkipped_) {
                p.StatusText = "File skipped";
                if (p.LogHook) p.LogHook(p, kLogReceiveSkipped);
            } else if (p.LogHook) {
                p.LogHook(p, kLogReceiveFailed);
            }
            port_->FlushBatch();
            p.ShowLastStatus();
            port_->TransferActive = false;
            state_ = kDone;
            return kStepGoOn;
        }

        default:
            state_ = kDone;
            return kStepFinished;
    }
}

}  // namespace transfer
