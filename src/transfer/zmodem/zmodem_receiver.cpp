// The receiving half of the ZMODEM engine and its file management.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "transfer/received_names.h"
#include "transfer/transfer_files.h"
#include "transfer/xmodem_engine.h"
#include "transfer/zmodem/zmodem_engine.h"

namespace transfer {

namespace {

// The receive states held in state_ and dispatched by ReceiveStep. Their order matters:
// ReceiveStep treats a lost link as a failure only in states numbered below kRxFinish, so every
// state before the closing ZFIN exchange must keep a smaller value.
enum : uint8_t {
    kRxInvite = 17,
    kRxHeader = 19,
    kRxFileInfo = 20,
    kRxSinitDone = 21,
    kRxSinit = 22,
    kRxSync = 23,
    kRxFileStart = 24,
    kRxDataHeader = 25,
    kRxData = 26,
    kRxWaitEof = 28,
    kRxEof = 29,
    kRxFinish = 30,
    kRxFinishWait = 31,
    kRxFailed = 32,
    kRxCleanup = 34,
    kRxDone = 35,
};

// The bound on BlockErrors during the data phase, shared by header errors, data time-outs and bad
// subpacket checks in ReceiveStep.
constexpr int kDataErrorLimit = 20;
// Reinvite allows this many restarts. With 30, the 31st call cancels the transfer. The count
// returns to zero each time a file header is read whole in kRxFileStart.
constexpr uint16_t kMaxReinvitations = 30;

// While a sender streams, its next subpacket is mostly microseconds away: a
// few more looks at the link cost less than a sleep, and spare the sender
// the wakeup of a receiver that sleeps between its subpackets.
constexpr int kStreamingLooks = 32;

// Telnet's Data Mark command byte (RFC 854).
constexpr int kTelnetDataMark = 242;

// Answers true as soon as any of up to kStreamingLooks polls finds input, and false after the last
// poll fails. Receive uses it only in kRxData, to skip Wait while a stream is still arriving.
bool StreamContinues(TransferPort& port) {
    for (int i = 0; i < kStreamingLooks; ++i)
        if (port.PollReady()) return true;
    return false;
}

// The free space of the folder, clamped to what a header position holds.
uint32_t FreeSpace(const std::string& folder) {
    // An empty folder means the current directory.
    std::error_code ec;
    const auto info = std::filesystem::space(folder.empty() ? "." : folder, ec);
    // A folder whose space can't be read reports 0 free bytes.
    if (ec) return 0;
    // For example, 5 GiB available is reported as 0xFFFFFFFF.
    return uint32_t(std::min<uintmax_t>(info.available, 0xFFFFFFFFu));
}

}  // namespace

// Reads a ZFILE subpacket laid out as name, NUL, decimal size, space, then octal date. For
// example, "a.txt\0" followed by "123 4567" yields Name "a.txt", Size 123 and Date
// OctalValue("4567"). The name keeps at most 254 bytes and the rest of it is skipped. The date
// text keeps at most 32 bytes. A missing field leaves its default.
ZfileInfo ParseZfileInfo(const uint8_t* data, size_t length) {
    ZfileInfo info;
    size_t i = 0;
    while (i < length && data[i] != 0 && info.Name.size() < 254) info.Name += char(data[i++]);
    while (i < length && data[i] != 0) ++i;  // a longer name is cut
    // Steps past the NUL that ends the name, so the size starts at the next byte.
    if (i < length) ++i;
    int64_t size = 0;
    bool digits = true;
    // The size ends at a NUL or a space. Any other non-digit marks the whole field bad, so "12x"
    // gives Size 0 rather than 12.
    for (; i < length && data[i] != 0 && data[i] != ' '; ++i) {
        if (data[i] < '0' || data[i] > '9') {
            digits = false;
            continue;
        }
        // Clamping at every digit keeps size*10 within int64. The largest value reached is
        // 0x7FFFFFFF*10+9 before it is clamped again.
        if (digits) size = std::min<int64_t>(size * 10 + (data[i] - '0'), 0x7FFFFFFF);
    }
    info.Size = digits ? int32_t(size) : 0;
    // Without a space after the size there is no date, and HasDate stays false.
    if (i >= length || data[i] != ' ') return info;
    ++i;
    std::string date;
    for (; i < length && data[i] != 0 && data[i] != ' ' && date.size() < 32; ++i)
        date += char(data[i]);
    const std::string trimmed = TrimNumberText(date);
    // A date counts as present when TrimNumberText leaves text, or when the field is made only of
    // '0' digits, so an all-zero date still sets HasDate.
    if (!trimmed.empty() || (!date.empty() && date.find_first_not_of('0') == std::string::npos)) {
        info.HasDate = true;
        info.Date = OctalValue(date);
    }
    return info;
}

// Readies a receive: it logs the start, clears bytes already waiting so they aren't read as a
// header, and queues a plain ZRINIT as the first thing kRxInvite sends.
void ZmodemEngine::PrepareReceive() {
    if (proto_->LogHook) proto_->LogHook(*proto_, kLogReceiveStart);
    PrepareCommon();
    port_->FlushInput();
    invitation_ = kZrinit;
    state_ = kRxInvite;
}

// Runs ReceiveStep until kRxDone. A waiting step first gives the background hook a turn. In
// kRxData it then polls the link briefly before it falls back to Wait.
void ZmodemEngine::Receive() {
    PrepareReceive();
    for (;;) {
        const int r = ReceiveStep();
        if (r == kStepFinished) break;
        if (r == kStepWaiting) {
            if (proto_->BackgroundHook) proto_->BackgroundHook(*proto_);
            if (state_ == kRxData && StreamContinues(*port_)) continue;
            Wait();
        }
    }
}

// Moves the current ZFILE subpacket into the protocol record. senderName_ keeps the sender's own
// name, with '/' turned into '\\', for the folder check in PrepareWriting. PathName is built from
// the name reduced by SafeReceivedNameUtf8, and it is left empty when nothing of that name
// survives. A file without a date gets the current time.
void ZmodemEngine::ReadFileInfo() {
    ProtocolRecord& p = *proto_;
    const ZfileInfo info = ParseZfileInfo(framing_.Data, framing_.DataCount);
    senderName_ = HostNameUtf8(info.Name);
    std::replace(senderName_.begin(), senderName_.end(), '/', '\\');
    std::string name = SafeReceivedNameUtf8(info.Name);
    if (p.UpcaseNames) name = UpperCaseName(name);
    p.PathName = name.empty() ? std::string() : JoinFolder(p.DestDir, name);
    p.TransferFileName = p.PathName;
    p.SrcFileLen = info.Size;
    p.BytesRemaining = info.Size;
    p.BytesTransferred = 0;
    p.SrcFileDate = info.HasDate ? info.Date : UnixTimeNow();
}

// Decides whether the announced file is skipped, refused or opened, and reports the result only
// through the status and FileOpen. kRxFileStart reads that status after PrepareWritingHook runs.
void ZmodemEngine::PrepareWriting() {
    ProtocolRecord& p = *proto_;
    p.SetStatus(kStatusOk);
    const bool skipNoLocal = (management_ & kZmSkipNoLocal) != 0;
    // The low three bits of management_ hold the rule. kZmSkipNoLocal is a separate flag.
    uint8_t rule = management_ & 7;
    // recover_ forces resume no matter what the sender asked for.
    if (recover_) conversion_ = kZconvResume;
    if (p.PathName.empty() || p.RefuseLoadedName()) {
        // Nothing of the sender's name can be created safely here.
        p.SetStatus(kStatusZmodemSkippedByRule);
        return;
    }
    // A sender's folder other than the locked one is refused, though only
    // the name part is used.
    std::string sender = senderName_;
    // The check runs on a copy, so senderName_ stays as the sender gave it.
    if (options_.DirectoryLocked && !ApplyDownloadFolder(sender, 2, p.DestDir)) {
        Fail(kIoDenied);
        return;
    }
    bool exists = false;
    int64_t existingSize = 0;
    int32_t existingDate = 0;
    {
        std::unique_ptr<TransferFile> file;
        const int io = TransferFiles().OpenRead(p.PathName, file);
        if (io != kIoOk && io != kIoNotFound) {
            Fail(uint16_t(io));
            return;
        }
        if (io == kIoOk) {
            exists = true;
            // A negative size reads as an empty file.
            existingSize = std::max<int64_t>(file->Size(), 0);
            existingDate = DosTimeToUnix(file->DosTime());
        }
    }
    // With override_ set, the local WriteFail policy decides first. Value 3 switches the rule to
    // append, and an unknown value leaves the rule as it is.
    if (exists && override_) {
        switch (options_.WriteFail) {
            case kWriteFailRefuse:
                p.SetStatus(kStatusZmodemSkippedByRule);
                return;
            case kWriteFailRename:
                if (!RenameExistingFile(p.PathName)) {
                    Fail(kStatusZmodemRenameFailed);
                    return;
                }
                exists = false;
                existingSize = 0;
                break;
            case 3:
                rule = kZmAppend;
                break;
            default:
                break;
        }
    }
    // Where the protocol's offset starts, and whether the file keeps what
    // it holds (the data then go after it).
    int64_t start = 0;
    bool keep = false;
    // Resume applies only when the local file is shorter. For example, 4000 bytes held locally of
    // a 10000-byte file gives start 4000, so kRxSync sends ZRPOS 4000. A local file of 10000 bytes
    // or more goes through the rule instead.
    if (exists && existingSize < p.SrcFileLen && (conversion_ & 3) == kZconvResume) {
        start = existingSize;
        keep = true;
    } else if (!exists) {
        if (skipNoLocal) {
            p.SetStatus(kStatusZmodemNoLocalFile);
            return;
        }
    } else {
        // Newer and longer are strict comparisons, so equal dates or sizes count as neither.
        const bool newer = p.SrcFileDate > existingDate;
        const bool longer = p.SrcFileLen > existingSize;
        bool skip = false;
        switch (rule) {
            case kZmNewerOrLonger:
                skip = !newer && !longer;
                break;
            case kZmNewer:
            case kZmNewerDate:
                skip = !newer;
                break;
            case kZmAppend:
                // The whole incoming file goes after the old data; the
                // sender still starts at its own offset 0.
                keep = true;
                break;
            case kZmDifferent:
                // Skips only when both the date and the size match exactly.
                skip = p.SrcFileDate == existingDate && p.SrcFileLen == existingSize;
                break;
            case kZmProtect:
                skip = true;
                break;
            default:
                break;
        }
        if (skip) {
            p.SetStatus(kStatusZmodemSkippedByRule);
            return;
        }
    }
    std::unique_ptr<TransferFile> file;
    const int io = keep ? TransferFiles().OpenAppend(p.PathName, file)
                        : TransferFiles().Create(p.PathName, file);
    if (io != kIoOk) {
        Fail(uint16_t(io));
        return;
    }
    p.WorkFile = std::move(file);
    // writeStart_ is where writing begins in the local file. For append it is the old size while
    // the protocol offset stays 0. For resume both are the old size.
    writeStart_ = keep ? existingSize : 0;
    // FileOfs is the protocol offset that kRxSync sends in ZRPOS and that incoming ZDATA positions
    // must match.
    p.FileOfs = p.BufStart = p.LastOfs = int32_t(start);
    p.BufEnd = BufferEndFrom(p.FileOfs);
    p.FileOpen = true;
    // Newline conversion is off until WriteData sees the newline conversion request.
    p.ConvertNewlines = false;
}

// A sender that asks to start over and over, or whose file header never
// arrives whole, is answered a bounded number of times.
bool ZmodemEngine::Reinvite() {
    // Counts the restarts and allows another one while the count is within kMaxReinvitations. Past
    // that it cancels and gives up with a handshake status.
    if (++reinvitations_ <= kMaxReinvitations) return true;
    Cancel();
    proto_->GiveUp(kStatusZmodemHandshake, "The sender keeps restarting");
    return false;
}

// Writes the current subpacket through WriteBlockHook, which returns true on failure, and then
// advances the offsets. For example, FileOfs 1024 plus 512 bytes becomes 1536, and BytesRemaining
// drops by 512. It returns false only after a failed write.
bool ZmodemEngine::WriteData() {
    ProtocolRecord& p = *proto_;
    if (conversion_ == kZconvNewlines) p.ConvertNewlines = true;
    const uint16_t count = uint16_t(framing_.DataCount);
    if (count > 0 && p.WriteBlockHook(p, framing_.Data, count)) {
        // The hook's own status is kept when it set one. The failure is captured before Cancel, so
        // Cancel can't replace it.
        const uint16_t failure = p.Status() == kStatusOk ? kIoWriteError : p.Status();
        Cancel();
        p.SetStatus(failure);
        return false;
    }
    p.FileOfs += count;
    p.BytesTransferred += count;
    p.BytesRemaining -= count;
    // The elapsed time is brought up to date with the status display and at
    // the end of the file rather than for every subpacket, which keeps clock
    // reads off the data path.
    return true;
}

// Closes the work file and returns true when closing failed. On success it restores the status
// held before the close, so a kStatusZmodemEof survives, and it stamps the sender's date on the
// file. With no file open it returns false.
bool ZmodemEngine::FinishWriting() {
    ProtocolRecord& p = *proto_;
    if (!p.FileOpen) return false;
    const uint16_t before = p.Status();
    const bool failed = p.FinishWriting();
    if (!failed) {
        p.SetStatus(before);
        if (p.SrcFileDate > 0) TransferFiles().SetWriteTime(p.PathName, p.SrcFileDate);
    }
    p.ConvertNewlines = false;
    return failed;
}

// Runs one step of the receive state machine. It returns kStepGoOn to run again at once,
// kStepWaiting when input or a timer is awaited, and kStepFinished once kRxDone is reached.
// BeginStep can take over a step, with kRxFailed and kRxCleanup as its targets.
int ZmodemEngine::ReceiveStep() {
    ProtocolRecord& p = *proto_;
    if (state_ == kRxDone) return kStepFinished;
    const bool headerWait = state_ == kRxHeader || state_ == kRxDataHeader || state_ == kRxWaitEof;
    // A host gone before the end answers nothing: fail as a send would,
    // rather than wait out the time-outs and their retries.
    if (state_ < kRxFinish && port_->LinkLost()) sendFailed_ = true;
    if (BeginStep(headerWait, kRxFailed, kRxCleanup)) return kStepGoOn;
    int result = kStepGoOn;
    const uint16_t status = p.Status();
    // A header that fails its check is handled like a time-out: it is retried, not parsed.
    const bool timedOut = status == kStatusTimeout || status == kZBadCheck;
    const bool header = status == kZHeaderDone;
    const uint8_t type = framing_.RxType;
    // Too many errors in the data phase: the transfer ends.
    auto dataError = [&](const char* text) {
        LastError(text);
        CountError();
        if (p.BlockErrors > kDataErrorLimit) {
            LastError("Block error");
            Cancel();
            Fail(kStatusZmodemTooManyErrors);
            state_ = kRxFailed;
            return;
        }
        framing_.SendAttention(attention_);
        state_ = kRxSync;
    };
    switch (state_) {
        case kRxInvite: {
            // CanCount starts from zero at each invitation.
            framing_.CanCount = 0;
            // Invitations go at once, in this same step: a sender waits for
            // nothing else, and a wait for the next clock tick here would be
            // paid at the start and again after every file of a batch.
            uint8_t h[4] = {0, 0, 0, kZrinitFlags};
            if (invitation_ == kZrinit) {
                // A ZRINIT goes out with this receiver's capability flags. Any other invitation,
                // such as a ZSKIP, goes out with a zero header.
                framing_.SendHexHeader(kZrinit, h);
            } else {
                uint8_t none[4] = {};
                framing_.SendHexHeader(invitation_, none);
                // The skip answered the file it was for; later invitations
                // are plain ones again.
                invitation_ = kZrinit;
            }
            Flush();
            p.StatusText = "Waiting reply";
            framing_.StartHeader();
            StartTimer(p.HandshakeWait);
            state_ = kRxHeader;
            break;
        }
        case kRxHeader:
            result = kStepWaiting;
            // A silent sender is invited again until BlockErrors reaches HandshakeRetry.
            if (timedOut) {
                ++p.BlockErrors;
                if (p.BlockErrors < p.HandshakeRetry) {
                    state_ = kRxInvite;
                } else {
                    Fail(kStatusZmodemHandshake);
                    port_->ReportError(kNoticeZmodemHandshake);
                    state_ = kRxCleanup;
                }
            } else if (header) {
                switch (type) {
                    case kZrqinit:
                        // A repeated ZRQINIT restarts the handshake, within the Reinvite bound.
                        state_ = Reinvite() ? kRxInvite : kRxCleanup;
                        break;
                    case kZsinit:
                        zsinitFlags_ = framing_.RxHeader[3];
                        p.BlockErrors = 0;
                        StartTimer(p.HandshakeWait);
                        framing_.StartData(kZBlockMax, framing_.RxBinary32);
                        state_ = kRxSinit;
                        break;
                    case kZfile:
                        // The ZFILE header carries conversion in byte 3, transport in byte 1 and
                        // management in byte 2. A local override keeps its own management. A rule
                        // of 0 means protect.
                        conversion_ = framing_.RxHeader[3];
                        transport_ = framing_.RxHeader[1];
                        if (!override_) management_ = framing_.RxHeader[2];
                        if ((management_ & 7) == 0) management_ |= kZmProtect;
                        p.BlockErrors = 0;
                        StartTimer(p.HandshakeWait);
                        framing_.StartData(kZBlockMax, framing_.RxBinary32);
                        state_ = kRxFileInfo;
                        break;
                    case kZfin:
                    case kZcompl:
                        p.BlockErrors = 0;
                        state_ = kRxFinish;
                        break;
                    case kZferr:
                    case kZcommand:
                        // The sender reports an error or sends a command: the file is logged as
                        // skipped, and ZCOMPL ends the session.
                        port_->ReportError(kStatusZmodemNoLocalFile);
                        if (p.LogHook) p.LogHook(p, kLogReceiveSkipped);
                        SendHex(kZcompl, 0);
                        state_ = kRxFinish;
                        break;
                    case kZfreecnt:
                        // The free-space query is answered in place, and the state stays
                        // kRxHeader.
                        SendHex(kZack, FreeSpace(p.DestDir));
                        break;
                    default:
                        break;
                }
            }
            // When the state changed, the next state runs at once instead of waiting.
            if (state_ != kRxHeader) result = kStepGoOn;
            break;

        // ZSINIT and ZFILE both read one data subpacket of up to kZBlockMax bytes here.
        case kRxFileInfo:
        case kRxSinit: {
            p.StatusText = state_ == kRxFileInfo ? "Collecting data" : "Sending data";
            result = kStepWaiting;
            if (!port_->PollReady()) {
                if (!TimerExpired()) break;
                ++p.BlockErrors;
                if (p.BlockErrors < p.HandshakeRetry) {
                    // On a time-out ZNAK asks for the subpacket again. From ZSINIT, the answer is
                    // awaited as a header.
                    SendHex(kZnak, 0);
                    StartTimer(p.HandshakeWait);
                    if (state_ == kRxSinit) state_ = kRxHeader;
                } else {
                    Fail(kStatusZmodemHandshake);
                    state_ = kRxCleanup;
                }
                break;
            }
            const uint16_t got = CollectData();
            if (got == kZPending) break;
            result = kStepGoOn;
            if (got == kZCancelled) {
                state_ = kRxFailed;
            } else if (got == kZBadCheck || got == kZOverlong) {
                p.SetStatus(kStatusOk);
                state_ = Reinvite() ? kRxInvite : kRxCleanup;
            } else {
                p.SetStatus(kStatusOk);
                state_ = state_ == kRxFileInfo ? kRxFileStart : kRxSinitDone;
            }
            break;
        }
        case kRxSinitDone: {
            p.StatusText = "Initializing";
            // The attention string is cut to its field, its end kept.
            std::memset(attention_, 0, sizeof attention_);
            // Copying at most one byte less than the field leaves the last byte as the zero set by
            // memset.
            std::memcpy(attention_, framing_.Data,
                        std::min<size_t>(framing_.DataCount, sizeof attention_ - 1));
            // The sender's flag decides whether all control characters are escaped from now on.
            framing_.EscapeAll = (zsinitFlags_ & kEscapeControls) != 0;
            // The ZACK confirms ZSINIT, and the file header is then awaited as a header.
            SendHex(kZack, 0);
            StartTimer(p.HandshakeWait);
            state_ = kRxHeader;
            break;
        }
        case kRxFileStart: {
            // A file header read whole ends the restart count.
            reinvitations_ = 0;
            p.StatusText = "Getting file info";
            ReadFileInfo();
            p.SetStatus(kStatusOk);
            if (p.LogHook) p.LogHook(p, kLogReceiveStart);
            std::string name = p.PathName;
            // Skipping queues ZSKIP as the next invitation and returns to kRxInvite, which sends
            // it and then reverts to ZRINIT.
            auto skip = [&] {
                invitation_ = kZskip;
                p.SetStatus(kStatusZmodemSkipped);
                if (p.LogHook) p.LogHook(p, kLogReceiveSkipped);
                p.ForceStatus = true;
                state_ = kRxInvite;
            };
            if (p.AcceptFileHook && !p.AcceptFileHook(p, name)) {
                skip();
                break;
            }
            p.PrepareWritingHook(p);
            const uint16_t prepared = p.Status();
            // A status that is a multiple of 10000 counts as prepared. Either skip status skips
            // only this file, and any other status fails the whole receive.
            if (prepared % 10000 == 0) {
                newFile_ = true;
                p.ForceStatus = true;
                state_ = kRxSync;
            } else if (prepared == kStatusZmodemNoLocalFile ||
                       prepared == kStatusZmodemSkippedByRule) {
                skip();
            } else {
                Cancel();
                p.SetStatus(prepared);
                if (p.LogHook) p.LogHook(p, kLogReceiveFailed);
                loggedFailure_ = true;
                state_ = kRxFailed;
            }
            break;
        }
        case kRxSync:
            p.StatusText = "Synchronizing";
            // Input is cleared so the rest of an interrupted stream isn't read as the next header.
            port_->FlushInput();
            StartTimer(p.HandshakeWait);
            SendHex(kZrpos, uint32_t(p.FileOfs));
            // The counts follow the offset being asked for. For a resume at 4000 of 10000, 6000
            // bytes remain.
            p.BytesRemaining = p.SrcFileLen - p.FileOfs;
            p.BytesTransferred = p.FileOfs;
            // The transfer timer starts once per file, not on every resync.
            if (newFile_) {
                StartTickTimer(p.TransferTimer, kTicksPerDay);
                inProgress_ = true;
                newFile_ = false;
            }
            framing_.StartHeader();
            state_ = kRxDataHeader;
            break;

        case kRxDataHeader:
        case kRxWaitEof:
            p.StatusText = state_ == kRxDataHeader ? "Sending data" : "Waiting EOF";
            result = kStepWaiting;
            if (timedOut) {
                if (CountTimeout(kRxFailed)) state_ = kRxSync;
            } else if (header) {
                p.SetStatus(kStatusOk);
                const uint32_t at = GetPosition(framing_.RxHeader);
                // A ZFILE repeated in the data-header state only triggers a new ZRPOS.
                if (type == kZfile && state_ == kRxDataHeader) {
                    state_ = kRxSync;
                } else if (type == kZnak && state_ == kRxDataHeader) {
                    dataError("Nak received");
                } else if (type == kZdata && at == uint32_t(p.FileOfs)) {
                    p.BlockErrors = 0;
                    StartTimer(p.TransTimeout);
                    framing_.StartData(p.BlockLen, framing_.RxBinary32);
                    state_ = kRxData;
                } else if (type == kZdata) {
                    dataError("Sequence error");
                } else if (type == kZeof) {
                    if (inProgress_) p.ElapsedTicks = TickTimerElapsed(p.TransferTimer);
                    p.SetStatus(kStatusZmodemEof);
                    state_ = kRxEof;
                } else {
                    dataError("Header error");
                }
            }
            if (state_ != kRxDataHeader && state_ != kRxWaitEof) result = kStepGoOn;
            break;

        case kRxData: {
            result = kStepWaiting;
            // A silent link past TransTimeout counts as a data error.
            if (!port_->PollReady()) {
                if (!TimerExpired()) break;
                LastError("Timeout");
                CountError();
                if (p.BlockErrors < kDataErrorLimit) {
                    framing_.SendAttention(attention_);
                    state_ = kRxSync;
                } else {
                    Cancel();
                    state_ = kRxFailed;
                }
                result = kStepGoOn;
                break;
            }
            p.StatusText = "Receiving data";
            // The timer restarts with each arrival, so it measures silence, not the length of the
            // frame.
            StartTimer(p.TransTimeout);
            // Subpackets are taken in a loop for as long as complete ones are available.
            while (state_ == kRxData) {
                const uint16_t got = CollectData();
                if (got == kZPending) break;
                p.SetStatus(kStatusOk);
                if (got == kZCancelled) {
                    p.StatusText = "Cancel requested, aborting";
                    p.SetStatus(kZCancelled);
                    state_ = kRxFailed;
                    break;
                }
                if (got == kZBadCheck || got == kZOverlong) {
                    CountError();
                    if (p.BlockErrors >= kDataErrorLimit) {
                        LastError("Protocol error");
                        Cancel();
                        Fail(kStatusZmodemTooManyErrors);
                        state_ = kRxFailed;
                    } else {
                        LastError("Block error");
                        framing_.SendAttention(attention_);
                        state_ = kRxSync;
                    }
                    break;
                }
                if (!WriteData()) {
                    state_ = kRxFailed;
                    break;
                }
                // The kZEndW and kZEndQ endings ask for an acknowledgement, which carries the
                // offset just reached.
                if (got == kZEndW || got == kZEndQ) SendHex(kZack, uint32_t(p.FileOfs));
                if (got == kZEndW) {
                    framing_.StartHeader();
                    state_ = kRxDataHeader;
                } else if (got == kZEndE) {
                    p.BlockErrors = 0;
                    framing_.StartHeader();
                    state_ = kRxWaitEof;
                } else {
                    // A streamed subpacket is followed directly by the next one, with no header
                    // between them.
                    framing_.StartData(p.BlockLen, framing_.RxBinary32);
                }
            }
            if (state_ != kRxData) result = kStepGoOn;
            break;
        }
        case kRxEof:
            // For example, a ZEOF at 10000 while FileOfs is 9488 resyncs to 9488.
            if (GetPosition(framing_.RxHeader) != uint32_t(p.FileOfs)) {
                // Data are missing before the end: ask for them again.
                p.SetStatus(kStatusOk);
                state_ = kRxSync;
                break;
            }
            p.StatusText = "Waiting EOF";
            finishCount_ = 0;
            p.SetStatus(kStatusZmodemEof);
            p.UpdateStatus(false, false);
            // The EOF status surviving the close means the file was finished, and any other status
            // is logged as a failure.
            p.FinishWritingHook(p);
            if (p.Status() == kStatusZmodemEof) {
                if (p.LogHook) p.LogHook(p, kLogReceiveDone);
            } else {
                if (p.LogHook) p.LogHook(p, kLogReceiveFailed);
                loggedFailure_ = true;
            }
            inProgress_ = false;
            // The next invitation asks the sender for another file or for ZFIN.
            state_ = kRxInvite;
            break;

        case kRxFinish:
            p.StatusText = "Finishing (cleanup)";
            // The ZFIN answers the sender's ZFIN. Its reply "OO" is then awaited for up to
            // finishWait_.
            SendHex(kZfin, uint32_t(p.FileOfs));
            StartTimer(finishWait_);
            oCount_ = 0;
            state_ = kRxFinishWait;
            break;

        case kRxFinishWait: {
            result = kStepWaiting;
            if (!port_->PollReady()) {
                if (!TimerExpired()) break;
                LastError("Timeout");
                ++finishCount_;
                // A silent sender gets ZFIN again, up to finishRetry_ times, and then the session
                // is cleaned up anyway.
                state_ = finishCount_ < finishRetry_ ? kRxFinish : kRxCleanup;
                result = kStepGoOn;
                break;
            }
            while (state_ == kRxFinishWait && port_->PollReady()) {
                const int c = port_->GetChar();
                if (c == 'O') {
                    // Two 'O' bytes complete the closing exchange, and they need not be adjacent.
                    if (++oCount_ >= 2) state_ = kRxCleanup;
                } else if (c != 0x0D && c != 0x8A && c != 0x0A && c != 0 && c != '*' &&
                           c != kTelnetDataMark) {
                    // The line end of the sender's ZFIN goes too, with the
                    // NUL a Telnet line puts after its CR, and the lone Data
                    // Mark byte a Telnet server's output flush leaves when
                    // the sender resets its terminal on the way out: it can
                    // come before the "OO", which must not reach the screen.
                    // The host's output after the transfer belongs to the
                    // terminal.
                    port_->UngetChars(1);
                    state_ = kRxCleanup;
                }
            }
            if (state_ != kRxFinishWait) {
                p.SetStatus(kStatusOk);
                result = kStepGoOn;
            }
            break;
        }
        case kRxFailed: {
            // A failure without a status of its own is reported as cancelled.
            const uint16_t failure = p.Status() == kStatusOk ? kZCancelled : p.Status();
            if (p.FileOpen) {
                p.FinishWritingHook(p);
                // loggedFailure_ keeps the failure from being logged twice for one file.
                if (!loggedFailure_ && p.LogHook) p.LogHook(p, kLogReceiveFailed);
                loggedFailure_ = true;
            }
            if (!p.GaveUp) LastError("Protocol error");
            p.SetStatus(failure);
            state_ = kRxCleanup;
            break;
        }
        case kRxCleanup: {
            p.StatusText = "Finishing (cleanup)";
            // The status is restored after EndTransfer, so the final result survives cleanup. A
            // skipped file is not logged as a failure.
            const uint16_t final = p.Status();
            if (final != kStatusOk && final != kStatusZmodemSkipped && !loggedFailure_) {
                loggedFailure_ = true;
                if (p.LogHook) p.LogHook(p, kLogReceiveFailed);
            }
            EndTransfer();
            p.SetStatus(final);
            state_ = kRxDone;
            break;
        }
        default:
            // An unknown state ends the receive.
            return kStepFinished;
    }
    return EndStep(result);
}

}  // namespace transfer
