/*
 * Runs the file transfer commands. Each command entry calls TransferCommand, which refuses while a
 * transfer runs, records the protocol, and lets TransferSwitches reset the per-transfer FrontEnd
 * state, reload Options from the settings and apply the argument switches. ProtocolTransmit or
 * ProtocolReceive then settles and checks the file name and hands over to RunTransfer. RunTransfer
 * opens the port, builds the engine for the protocol, installs the status, log, background and
 * abort hooks, optionally opens a log, and runs the engine. The hooks keep FrontEnd and the status
 * view current, and the outcome reaches the caller as a two-digit reply string.
 */
#include "transfer/transfer_front_end.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/file_search.h"
#include "console/system_services.h"
#include "console/tick_clock.h"
#include "transfer/ascii_engine.h"
#include "transfer/kermit/kermit_engine.h"
#include "transfer/port_layer.h"
#include "transfer/protocol_record.h"
#include "transfer/received_names.h"
#include "transfer/transfer_files.h"
#include "transfer/transfer_interface.h"
#include "transfer/transfer_ui.h"
#include "transfer/ymodem_engine.h"
#include "transfer/zmodem/zmodem_engine.h"

namespace transfer {

// Global per-transfer state shared by the commands, the hooks and the engine run. TransferSwitches
// refills most of FrontEnd and all the reloaded Options before each transfer.
TransferOptions Options;
FrontEndState FrontEnd;
TransferState Transfer;

// Returns all three globals to their defaults, including the last received file name kept in
// Transfer.
void ResetTransfer() {
    Transfer = TransferState{};
    FrontEnd = FrontEndState{};
    Options = TransferOptions{};
}

namespace {

// The default UI, used until SetTransferUi installs another and whenever SetTransferUi is given
// null.
TransferUi windowless;
TransferUi* ui = &windowless;

// The transfer log, open for the one transfer whose debug option is on.
std::unique_ptr<TransferFile> logFile;

// Does nothing when no log is open. Each line ends in CR LF, and the result of the write is not
// checked.
void LogLine(const std::string& line) {
    if (!logFile) return;
    const std::string text = line + "\r\n";
    size_t written = 0;
    logFile->Write(reinterpret_cast<const uint8_t*>(text.data()), text.size(), written);
}

// Any log left from an earlier transfer is dropped first. If the name is refused or the file
// cannot be created, debug logging is switched off for this transfer, so the hooks skip their log
// lines.
void OpenLog(uint8_t engineType, bool sending, std::string_view arguments) {
    logFile.reset();
    // The log is one more file a transfer writes, the host's transfers too.
    std::string name = console::Utf8FromSystem(Options.OptLogFileName);
    if (!PlaceInDownloadFolderUtf8(name) || TransferFiles().Create(name, logFile) != kIoOk) {
        logFile.reset();
        Options.OptDebugLog = false;
        return;
    }
    LogLine("Ozmel File Transfer");
    // The protocol line is followed by the command's raw argument text.
    LogLine(LogProtocolLine(engineType, sending) + std::string(arguments));
}

// Close flushes the log before the pointer is released.
void CloseLog() {
    if (logFile) logFile->Close();
    logFile.reset();
}

// One view is kept across hook calls, so every window update carries the latest full picture.
// StartStatusWindow clears it for each transfer.
StatusView viewCopy;

void StatusHook(ProtocolRecord& p, bool /*starting*/, bool /*ending*/) {
    // After RequestCancel, the cancel message stays in place instead of being replaced by the
    // engine's status.
    if (!FrontEnd.CancelRequested) FrontEnd.StatusText = p.StatusText;
    FrontEnd.TransferLastError = p.Port->LastError();
    viewCopy.ProtocolNumber = FrontEnd.ProtocolNumber;
    viewCopy.CheckType = p.CheckType;
    // When the engine reports no name, the last known one is kept, so the window does not blank
    // the name between files.
    viewCopy.FileName = FrontEnd.TransferFileName =
        p.TransferFileName.empty() ? FrontEnd.TransferFileName : p.TransferFileName;
    viewCopy.StatusText = FrontEnd.StatusText;
    viewCopy.FileSize = p.SrcFileLen;
    viewCopy.BlockLength = p.BlockLen;
    viewCopy.BytesTransferred = p.BytesTransferred;
    viewCopy.BytesRemaining = p.BytesRemaining;
    viewCopy.BlockErrors = p.BlockErrors;
    viewCopy.TotalErrors = p.TotalErrors;
    viewCopy.ElapsedTicks = console::BiosTicks() - FrontEnd.TransferStartTicks;
    // When the tick counter has started over at TicksPerDay, the difference goes negative. For
    // example, a start 10 ticks before the wrap seen 5 ticks after gives 15 - TicksPerDay,
    // corrected to 15.
    if (viewCopy.ElapsedTicks < 0) viewCopy.ElapsedTicks += console::TicksPerDay;
    if (Options.OptDebugLog) {
        const std::string& text = FrontEnd.StatusText;
        // During the data phase a line is logged only when the error count changes. Any other
        // status is logged once, when it differs from the previous status.
        if (text == "Sending data" || text == "Receiving data") {
            if (p.TotalErrors != FrontEnd.LastLoggedErrors) {
                LogLine(" Last Error: " + FrontEnd.TransferLastError);
                FrontEnd.LastLoggedErrors = p.TotalErrors;
                LogLine("    Errors: " + std::to_string(p.TotalErrors) +
                        "  Bytes Transferred: " + std::to_string(p.BytesTransferred) +
                        "  Bytes Remaining: " + std::to_string(p.BytesRemaining));
            }
        } else if (text != FrontEnd.PrevStatusText) {
            LogLine("  " + text + " " + FrontEnd.TransferLastError);
        }
    }
    FrontEnd.PrevStatusText = FrontEnd.StatusText;
    // No window update reaches the UI while no protocol is set.
    if (FrontEnd.ProtocolNumber != kNoProtocol) ui->UpdateStatusWindow(viewCopy);
}

// The size a transfer's start logs. An XMODEM send logs its start before it
// opens the file, so that size is read from the file itself.
int64_t LoggedFileSize(const ProtocolRecord& p) {
    // A size already known, or an empty path, is returned as is. Otherwise the file is opened only
    // to read its size, giving 0 when it cannot be opened.
    if (p.SrcFileLen != 0 || p.PathName.empty()) return p.SrcFileLen;
    std::unique_ptr<TransferFile> file;
    if (TransferFiles().OpenRead(p.PathName, file) != kIoOk || !file) return 0;
    return file->Size();
}

void LogHook(ProtocolRecord& p, uint8_t kind) {
    FrontEnd.TransferLastError = p.Port->LastError();
    // Sets the reply the transfer ends with. Each start resets it to "00", a failure turns only an
    // "00" into "07", and a skip sets "04". So after a skip, a failure before the next start
    // leaves "04", while a later file's start and success give "00" again.
    switch (kind) {
        case kLogReceiveStart:
        case kLogReceiveDone:
        case kLogTransmitStart:
        case kLogTransmitDone:
            FrontEnd.TransferReply = "00";
            break;
        case kLogReceiveFailed:
        case kLogTransmitFailed:
            if (FrontEnd.TransferReply == "00") FrontEnd.TransferReply = "07";
            break;
        case kLogReceiveSkipped:
        case kLogTransmitSkipped:
            FrontEnd.TransferReply = "04";
            break;
        default:
            break;
    }
    // Repeated calls with the same kind log only once. LastLogKind is updated below whether or not
    // anything was logged.
    if (Options.OptDebugLog && kind != FrontEnd.LastLogKind) {
        const std::string failure = FrontEnd.StatusText + " " + FrontEnd.TransferLastError;
        switch (kind) {
            case kLogReceiveStart:
                LogLine("Starting receive, File Name: " + p.PathName +
                        "  File Size: " + std::to_string(p.SrcFileLen));
                break;
            case kLogTransmitStart:
                LogLine("Starting transmit, File Name: " + p.PathName +
                        "  File Size: " + std::to_string(LoggedFileSize(p)));
                break;
            case kLogReceiveDone:
            case kLogTransmitDone:
                LogLine("Transfer complete, Bytes Transferred: " +
                        std::to_string(p.BytesTransferred));
                break;
            case kLogReceiveFailed:
            case kLogTransmitFailed:
                LogLine("Transfer failed: " + failure);
                break;
            default:
                LogLine("File skipped: " + failure);
                break;
        }
    }
    FrontEnd.LastLogKind = kind;
}

// The engine a protocol number selects, for one transfer.
struct Engine {
    std::unique_ptr<XmodemEngine> xmodem;
    std::unique_ptr<YmodemEngine> ymodem;
    std::unique_ptr<AsciiEngine> ascii;
    std::unique_ptr<ZmodemEngine> zmodem;
    std::unique_ptr<KermitEngine> kermit;
    ProtocolRecord* proto = nullptr;
    uint8_t type = 0;
};

XyOptions XyOptionsNow() {
    XyOptions o;
    o.FinishWait = Options.OptFinishWait;
    o.HandshakeRetry = Options.OptHandshakeRetry;
    o.WriteFail = Options.OptWriteFail;
    // AsName stays empty unless the user is asked for one; AskAsName turns OptAskAs off when no
    // usable answer came.
    o.AsName = Options.OptAskAs ? Options.OptAsName : std::string();
    // The folders are the settings' (in the system's code page); the engines' names are UTF-8.
    o.DestDir = console::Utf8FromSystem(console::DownloadFolder(Options.OptDownloadDir));
    // Under any download lock, the folder comes from the settings themselves rather than from
    // Options.
    if (commands::Settings.DownloadLock != 0) o.DestDir = DownloadFolderUtf8();
    return o;
}

// Builds the engine for FrontEnd.ProtocolNumber from the current Options. Returns false for an
// unknown number, or when the engine's Create yields nothing and engine.proto stays null.
bool InitProtocol(TransferPort& port, Engine& engine) {
    const XyOptions o = XyOptionsNow();
    switch (FrontEnd.ProtocolNumber) {
        case kProtoXmodem:
        case kProtoXmodemCrc:
            engine.xmodem = XmodemEngine::Create(port, false, false, o);
            break;
        case kProtoXmodem1K:
            engine.xmodem = XmodemEngine::Create(port, true, false, o);
            break;
        case kProtoXmodem1KG:
            engine.xmodem = XmodemEngine::Create(port, true, true, o);
            break;
        case kProtoYmodem:
        case kProtoYmodemG:
            engine.ymodem =
                YmodemEngine::Create(port, true, FrontEnd.ProtocolNumber == kProtoYmodemG, o);
            break;
        case kProtoAscii: {
            AsciiOptions a;
            // The delays are clamped into 16 bits, so a negative or oversized setting cannot wrap.
            a.CharDelay = uint16_t(std::clamp(Options.OptAsciiCharDelay, 0, 65535));
            a.LineDelay = uint16_t(std::clamp(Options.OptAsciiLineDelay, 0, 65535));
            a.EolChar = Options.OptAsciiEol;
            a.CRMode = Options.OptAsciiCRMode;
            a.LFMode = Options.OptAsciiLFMode;
            a.StopOnCtrlZ = Options.OptAsciiSuppressCtrlZ;
            a.DestDir = o.DestDir;
            engine.ascii = AsciiEngine::Create(port, a);
            break;
        }
        case kProtoZmodem: {
            ZmodemOptions z;
            z.FinishWait = Options.OptFinishWait;
            z.FinishRetry = Options.OptZmodemFinishRetry;
            z.HandshakeRetry = Options.OptHandshakeRetry;
            z.Recover = Options.OptZmodemRecover;
            z.Override = Options.OptZmodemOverride;
            z.WriteFail = Options.OptWriteFail;
            z.UseWindows = Options.OptZmodemUseWindows;
            z.WindowSize = Options.OptZmodemWindowSize;
            z.AsName = o.AsName;
            z.DestDir = o.DestDir;
            z.DirectoryLocked = Options.OptDirLocked;
            engine.zmodem = ZmodemEngine::Create(port, z);
            if (!engine.zmodem) break;
            const uint8_t rule = Options.OptZmodemFileOption;
            // File options are set only for these rules, and rule 4 never asks to skip absent
            // files. Rule 4 is also what the 'O' switch selects.
            if (rule == 1 || rule == 3 || rule == 4 || rule == 5 || rule == 7)
                engine.zmodem->SetFileOptions(Options.OptZmodemOverride,
                                              rule != 4 && Options.OptZmodemSkipNoFile, rule);
            if (Options.OptZmodemRecover) {
                engine.zmodem->SetConversion(3);
                engine.zmodem->SetRecover(true);
            }
            // Binary is applied after recovery, so with both on the conversion ends as 1, not 3.
            if (Options.OptBinary) engine.zmodem->SetConversion(1);
            break;
        }
        case kProtoKermit: {
            KermitSettings k;
            k.MaxLen = Options.OptKermitMaxLen;
            k.PadCount = uint8_t(std::clamp(Options.OptKermitPadCount, 0, 255));
            k.PadChar = Options.OptKermitPadChar;
            k.Eol = Options.OptKermitTerminator;
            k.CtlPrefix = Options.OptKermitCtlPrefix;
            k.HighBitPrefix = Options.OptKermitHighbitPrefix;
            k.RepeatPrefix = Options.OptKermitRepeatPrefix;
            // A block check other than 1, 2 or 5 falls back to 1, and the correction is written
            // back into Options.
            if (Options.OptKermitCheck != 1 && Options.OptKermitCheck != 2 &&
                Options.OptKermitCheck != 5)
                Options.OptKermitCheck = 1;
            k.Check = Options.OptKermitCheck;
            k.UseWindows = Options.OptKermitUseWindows;
            k.Windows = Options.OptKermitWindows;
            k.HandshakeRetry = Options.OptHandshakeRetry;
            k.WriteFail = Options.OptWriteFail;
            k.AsName = o.AsName;
            k.DestDir = o.DestDir;
            k.IncludeDirectory = Options.OptIncludeDir;
            engine.kermit = KermitEngine::Create(port, k);
            break;
        }
        default:
            return false;
    }
    // Whichever engine was built supplies the ProtocolRecord that the hooks and the run work on.
    if (engine.ascii) engine.proto = &engine.ascii->Proto();
    if (engine.xmodem) engine.proto = &engine.xmodem->Proto();
    if (engine.ymodem) engine.proto = &engine.ymodem->Proto();
    if (engine.zmodem) engine.proto = &engine.zmodem->Proto();
    if (engine.kermit) engine.proto = &engine.kermit->Proto();
    if (!engine.proto) return false;
    engine.type = engine.proto->ProtocolType;
    engine.proto->UpcaseNames = Options.OptUpcaseNames;
    return true;
}

void InstallHooks(TransferPort& port, ProtocolRecord& p) {
    p.SetStatusHook(StatusHook);
    p.SetLogHook(LogHook);
    // The background hook gives the UI its turn and flushes the port's batched output each time
    // the engine calls it.
    p.SetBackgroundHook([](ProtocolRecord& r) {
        ui->Background();
        r.Port->FlushBatch();
    });
    // The port calls this to decide whether to abort: either a cancel request or the UI's abort
    // key ends the transfer.
    port.SetAbortFunction([] { return FrontEnd.CancelRequested || ui->AbortKeyPressed(); });
}

// The first match of a name that may hold wildcards, which must be a file.
bool SendFileExists(const std::string& mask) {
    console::SearchRec rec;
    console::FindFirstUtf8(
        mask, console::faReadOnly | console::faHidden | console::faSysFile | console::faArchive,
        rec);
    // Only a match that is not a folder counts, and the search is closed whether or not anything
    // matched.
    const bool found = console::dosState.DosError == 0 && !(rec.Attr & console::faDirectory);
    console::FindClose(rec);
    return found;
}

void StartStatusWindow() {
    // The view is cleared so that no numbers from an earlier transfer show before the first status
    // call.
    viewCopy = StatusView{};
    viewCopy.ProtocolNumber = FrontEnd.ProtocolNumber;
    viewCopy.FileName = FrontEnd.TransferFileName;
    viewCopy.StatusText = FrontEnd.StatusText;
    ui->OpenStatusWindow(viewCopy);
}

// The name a sent file is announced under, when the options ask for one.
void AskAsName() {
    std::string answer;
    // A cancelled dialog or an empty answer turns OptAskAs off. Without IncludeDir, slashes become
    // backslashes and the folders are stripped, so "up/dir\name.txt" gives "name.txt".
    if (!ui->AskText("As Name", "Enter host file name", answer) || answer.empty()) {
        Options.OptAskAs = false;
    } else if (!Options.OptIncludeDir) {
        std::replace(answer.begin(), answer.end(), '/', '\\');
        const size_t cut = answer.rfind('\\');
        if (cut != std::string::npos) answer.erase(0, cut + 1);
    }
    Options.OptAsName = answer;
}

// Runs one transfer from the port's opening to the engine's end.
void RunTransfer(std::string_view arguments, bool sending, std::string& reply) {
    uint16_t status = 0;
    auto port = TransferPort::OpenDefault(1, 19200, status);
    Engine engine;
    // Reply "08" covers both a port that will not open and a protocol with no engine.
    if (!port || !InitProtocol(*port, engine)) {
        reply = "08";
        return;
    }
    // The user is asked for the host's name only when the transfer can run; the engine is then
    // made again to announce the answer.
    if (sending && Options.OptAskAs) {
        AskAsName();
        // Assigning a fresh Engine destroys the first one before InitProtocol reads the new
        // OptAsName through XyOptionsNow.
        engine = Engine{};
        if (!InitProtocol(*port, engine)) {
            reply = "08";
            return;
        }
    }
    ProtocolRecord& p = *engine.proto;
    FrontEnd.CancelRequested = false;
    console::RestoreCursorState();
    FrontEnd.TransferStartTicks = console::BiosTicks();
    p.SetFileMask(FrontEnd.TransferFileName);
    // A receive hands the engine the chosen name; a send starts with none.
    p.TransferFileName = sending ? std::string() : FrontEnd.TransferFileName;
    InstallHooks(*port, p);
    // Folder names are announced only in ZMODEM sends with IncludeDir on.
    if (sending && Options.OptIncludeDir && engine.type == kZmodem)
        p.SetProtocolOptions(kOptionIncludeDirectory);
    if (Options.OptDebugLog) OpenLog(engine.type, sending, arguments);
    StartStatusWindow();
    // Running stays set for the engine's whole run, so a command arriving meanwhile gets "07" from
    // TransferCommand.
    FrontEnd.Running = true;
    if (engine.xmodem) {
        if (sending)
            engine.xmodem->Transmit();
        else
            engine.xmodem->Receive();
    } else if (engine.ymodem) {
        if (sending)
            engine.ymodem->Transmit();
        else
            engine.ymodem->Receive();
    } else if (engine.zmodem) {
        if (sending)
            engine.zmodem->Transmit();
        else
            engine.zmodem->Receive();
    } else if (engine.ascii) {
        if (sending)
            engine.ascii->Transmit();
        else
            engine.ascii->Receive();
    } else if (engine.kermit) {
        if (sending)
            engine.kermit->Transmit();
        else
            engine.kermit->Receive();
    }
    FrontEnd.Running = false;
    // Keeps the full path of the last received file, converted back to the system code page.
    if (!sending && !p.PathName.empty())
        Transfer.LastReceivedFile = console::SystemFromUtf8(console::FExpandUtf8(p.PathName));
    // A cancel overrides whatever the log hook recorded with "05".
    reply = FrontEnd.CancelRequested ? "05" : FrontEnd.TransferReply;
    ui->CloseStatusWindow();
    CloseLog();
}

// The next word of the argument text from pos; quotes hold blanks.
std::string NextWord(std::string_view text, size_t& pos, bool* quoted = nullptr) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos >= text.size()) return {};
    std::string word;
    // A word that opens with a quote runs to the next quote, or to the end when none closes it,
    // and pos moves past the closing quote. From pos 0 in "\"a b\" c", the word is "a b" and pos
    // lands on the blank before c.
    const bool inQuotes = text[pos] == '"';
    if (quoted) *quoted = inQuotes;
    if (inQuotes) {
        const size_t close = text.find('"', pos + 1);
        const size_t end = close == std::string_view::npos ? text.size() : close;
        word = std::string(text.substr(pos + 1, end - pos - 1));
        pos = close == std::string_view::npos ? text.size() : close + 1;
    } else {
        const size_t end = std::min(text.find(' ', pos), text.size());
        word = std::string(text.substr(pos, end - pos));
        pos = end;
    }
    // Names longer than a switch (a quoted word is a name) are kept whole
    // rather than cut to a different file's name.
    if (!inQuotes && !word.empty() && (word[0] == '-' || word[0] == '/') && word.size() > 80)
        word.resize(80);
    return word;
}

}  // namespace

// What a Kermit receive asks the server for: the argument text without its
// switches (a switch sent as a file name would only fail on the host).
std::string KermitEngineRequest(std::string_view arguments) {
    const std::string_view text = arguments;
    std::string request;
    size_t pos = 0;
    // Switches are dropped, and a W switch also drops the count after it. So "-w 4 \"my file\"
    // other" becomes "my file other", with the quotes gone and the words joined by single blanks.
    for (;;) {
        bool quoted = false;
        const std::string word = NextWord(text, pos, &quoted);
        if (word.empty()) break;
        if (!quoted && (word[0] == '-' || word[0] == '/')) {
            if (word.size() >= 2 && std::toupper(static_cast<unsigned char>(word[1])) == 'W')
                NextWord(text, pos);
            continue;
        }
        if (!request.empty()) request += ' ';
        request += word;
    }
    return request;
}

namespace {

// Refills Options from the saved settings before the command's switches apply. The log name is
// always "xfer.log", and only a DownloadLock of 2 marks the folder locked.
void ReloadOptions() {
    const commands::SettingsRecord& s = commands::Settings;
    TransferOptions& o = Options;
    o.OptDebugLog = s.XferDebug != 0;
    o.OptLogFileName = "xfer.log";
    o.OptUpcaseNames = s.XferUpcaseNames != 0;
    o.OptIncludeDir = s.XferIncludeDir != 0;
    o.OptAskAs = s.XferAskAs != 0;
    o.OptAsName.clear();
    o.OptDownloadDir = s.DownloadDir.Str();
    o.OptDirLocked = s.DownloadLock == 2;
    o.OptFinishWait = s.XferFinishWait.GetSigned();
    o.OptWriteFail = uint8_t(s.XferWriteFailAction.Get());
    o.OptZmodemFileOption = uint8_t(s.ZmodemFileOption.Get());
    o.OptZmodemOverride = s.ZmodemOptionOverride != 0;
    o.OptZmodemRecover = s.ZmodemRecover != 0;
    o.OptZmodem8K = s.ZmodemOption7177 != 0;
    o.OptZmodemSkipNoFile = s.ZmodemSkipNoFile != 0;
    o.OptZmodemAutoReceive = s.ZmodemAutoReceive != 0;
    o.OptZmodemFinishRetry = s.ZmodemFinishRetry.GetSigned();
    o.OptZmodemUseWindows = s.ZmodemUseWindows != 0;
    o.OptZmodemWindowSize = s.ZmodemWindowSize.GetSigned();
    o.OptAsciiCRMode = uint8_t(s.AsciiCRTranslation.Get());
    o.OptAsciiLFMode = uint8_t(s.AsciiLFTranslation.Get());
    o.OptAsciiEol = s.AsciiEolChar;
    o.OptAsciiCharDelay = s.AsciiCharDelay.Get();
    o.OptAsciiLineDelay = s.AsciiLineDelay.Get();
    o.OptAsciiSuppressCtrlZ = s.AsciiSuppressCtrlZ != 0;
    o.OptKermitCheck = uint8_t(s.KermitBlockCheck.Get());
    o.OptKermitMaxLen = s.KermitMaxLen.GetSigned();
    o.OptKermitPadCount = s.KermitPadCount.GetSigned();
    o.OptKermitPadChar = s.KermitPadChar;
    o.OptKermitTerminator = s.KermitTerminator;
    o.OptKermitCtlPrefix = s.KermitCtlPrefix;
    o.OptKermitHighbitPrefix = s.KermitHighbitPrefix;
    o.OptKermitRepeatPrefix = s.KermitRepeatPrefix;
    o.OptKermitUseWindows = s.KermitUseWindows != 0;
    o.OptKermitWindows = s.KermitWindows.GetSigned();
    o.OptKermitAutoReceive = s.KermitAutoReceive != 0;
    o.OptXYBlockWait = s.XYBlockWait.GetSigned();
}

// Runs a command of the given protocol in one direction.
void TransferCommand(uint8_t protocol, bool sending, std::string_view arguments,
                     std::string& reply) {
    reply = "00";
    // A hot key pressed inside a running transfer cannot start another one.
    if (FrontEnd.Running) {
        reply = "07";
        return;
    }
    // The number is set before the switches are read, because TransferSwitches tests it and may
    // turn XMODEM into its CRC, 1K or G variant, or YMODEM into YMODEM-G.
    FrontEnd.ProtocolNumber = protocol;
    TransferSwitches(arguments);
    if (sending)
        ProtocolTransmit(arguments, reply);
    else
        ProtocolReceive(arguments, reply);
}

// Example: " auto-on\t" is trimmed and uppercased to "AUTO-ON", sets the setting to 1, and replies
// "00". Any other text returns false, so the caller runs a normal receive.
bool AutoReceiveSwitch(std::string_view arguments, uint8_t& setting, std::string& reply) {
    // Blanks around the word (a script line's trailing blank) do not make it a file name.
    const size_t first = arguments.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    arguments = arguments.substr(first, arguments.find_last_not_of(" \t") - first + 1);
    std::string upper;
    for (char c : arguments) upper += char(std::toupper(static_cast<unsigned char>(c)));
    if (upper != "AUTO-OFF" && upper != "AUTO-ON") return false;
    setting = upper == "AUTO-ON" ? 1 : 0;
    reply = "00";
    return true;
}

}  // namespace

// Writes the text to the console and empties it to show it was taken; the flag is not used here.
void TransferUi::WriteHostText(std::string& text, bool) {
    console::WriteString(text);
    text.clear();
}

void SetTransferUi(TransferUi* newUi) {
    ui = newUi ? newUi : &windowless;
}

TransferUi& CurrentTransferUi() {
    return *ui;
}

std::string LogProtocolLine(uint8_t engineType, bool sending) {
    // The order of the engine types decides the name: every type up to kXmodem1KG is XModem, and
    // every type up to kYmodemG is YModem. A ZMODEM send gives " Protocol: ZModem Send  CmdLine:",
    // and ASCII gets one more blank before CmdLine.
    const char* name = engineType <= kXmodem1KG ? "XModem"
                       : engineType <= kYmodemG ? "YModem"
                       : engineType == kZmodem  ? "ZModem"
                       : engineType == kKermit  ? "Kermit"
                                                : "ASCII";
    const std::string direction = sending ? "Send" : "Recv";
    const std::string pad = engineType == kAscii ? "   " : "  ";
    return std::string(" Protocol: ") + name + " " + direction + pad + "CmdLine:";
}

void TransferSwitches(std::string_view arguments) {
    // Clears what the previous transfer left (name, status texts, reply, logging marks and the
    // cancel flag), then reloads Options.
    FrontEnd.TransferFileName.clear();
    FrontEnd.StatusText = "Initializing";
    FrontEnd.PrevStatusText.clear();
    FrontEnd.TransferLastError.clear();
    FrontEnd.TransferReply = "00";
    FrontEnd.LastLogKind = kNoLogKind;
    FrontEnd.LastLoggedErrors = 0;
    FrontEnd.CancelRequested = false;
    ReloadOptions();
    // The commands refuse an argument longer than its field: a cut one would name another file.
    const std::string_view text = arguments;
    size_t pos = 0;
    uint8_t& number = FrontEnd.ProtocolNumber;
    for (;;) {
        bool quoted = false;
        const std::string word = NextWord(text, pos, &quoted);
        if (word.empty()) break;
        // A quoted word is a name even when it starts like a switch (a
        // folder path on some systems).
        if (quoted || (word[0] != '-' && word[0] != '/')) {
            FrontEnd.TransferFileName = word;
            continue;
        }
        if (word.size() < 2) continue;
        // Only the character after the dash or slash counts, in either case, so "-Kermit" acts as
        // "-K". Switches apply in order against the number as changed so far: on XMODEM, "-c -k"
        // gives CRC, and the 'K' then finds no plain XMODEM to change.
        switch (std::toupper(static_cast<unsigned char>(word[1]))) {
            case '1':
                if (number == kProtoKermit) Options.OptKermitCheck = 1;
                break;
            case '2':
                if (number == kProtoKermit) Options.OptKermitCheck = 2;
                break;
            case '3':
                if (number == kProtoKermit) Options.OptKermitCheck = 5;
                break;
            case '8':
                if (number == kProtoZmodem) Options.OptZmodem8K = true;
                break;
            case 'A':
                Options.OptBinary = false;
                break;
            case 'B':
                Options.OptBinary = true;
                break;
            case 'C':
                if (number == kProtoXmodem) number = kProtoXmodemCrc;
                if (number == kProtoKermit) Options.OptKermitCheck = 1;
                break;
            case 'D':
            case 'V':
                Options.OptDebugLog = true;
                break;
            case 'G':
                if (number == kProtoXmodem)
                    number = kProtoXmodem1KG;
                else if (number == kProtoYmodem)
                    number = kProtoYmodemG;
                break;
            case 'K':
                if (number == kProtoXmodem) number = kProtoXmodem1K;
                if (number == kProtoKermit) Options.OptKermitCheck = 5;
                break;
            case 'O':
                Options.OptZmodemFileOption = 4;
                break;
            case 'U':
                Options.OptUpcaseNames = true;
                break;
            case 'W': {
                // The count is the next word, and atoi turns anything non-numeric into 0.
                // Protocols other than Kermit and ZMODEM consume the count and ignore it.
                const std::string count = NextWord(text, pos);
                const int32_t value = std::atoi(count.c_str());
                if (number == kProtoKermit) {
                    Options.OptKermitUseWindows = true;
                    Options.OptKermitWindows = value;
                } else if (number == kProtoZmodem) {
                    Options.OptZmodemUseWindows = true;
                    Options.OptZmodemWindowSize = value;
                }
                break;
            }
            default:
                break;
        }
    }
}

// With no name given, the UI may pick one from the download folder. The reply is "02" when there
// is still no name or nothing matching it exists.
void ProtocolTransmit(std::string_view arguments, std::string& reply) {
    reply = "00";
    if (FrontEnd.TransferFileName.empty()) {
        std::string chosen;
        if (ui->ChooseSendFile(DownloadFolderUtf8(), chosen)) FrontEnd.TransferFileName = chosen;
    }
    if (FrontEnd.TransferFileName.empty() || !SendFileExists(FrontEnd.TransferFileName)) {
        reply = "02";
        return;
    }
    RunTransfer(arguments, true, reply);
}

void ProtocolReceive(std::string_view arguments, std::string& reply) {
    reply = "00";
    if (FrontEnd.ProtocolNumber == kNoProtocol) {
        reply = "08";
        return;
    }
    const bool xmodem =
        FrontEnd.ProtocolNumber >= kProtoXmodem && FrontEnd.ProtocolNumber <= kProtoXmodem1KG;
    // A name the user chooses here is the user's, under the user's lock, even
    // in a receive the host started.
    uint8_t lock = console::LockInForce();
    if (xmodem && FrontEnd.TransferFileName.empty()) {
        std::string chosen;
        // Without a name there is nothing to receive into: a cancelled
        // dialog is the user's cancel.
        if (!ui->ChooseSaveFile(console::Utf8FromSystem(console::DownloadFolder(Options.OptDownloadDir)), chosen) ||
            chosen.empty()) {
            reply = "05";
            return;
        }
        FrontEnd.TransferFileName = chosen;
        lock = commands::Settings.DownloadLock;
    }
    // XMODEM and ASCII write under the name they are given, which may be a
    // host's: it goes into the download folder by the lock's rule.
    std::string why;
    FrontEnd.RefusedName.clear();
    // Only XMODEM and ASCII names are placed here. A refusal replies "03", and RefusedName is kept
    // only for a loaded-file refusal, since only that case fills why.
    if ((xmodem || FrontEnd.ProtocolNumber == kProtoAscii) &&
        !PlaceUnderLockUtf8(FrontEnd.TransferFileName, lock, &why)) {
        if (!why.empty()) FrontEnd.RefusedName = FrontEnd.TransferFileName;
        reply = "03";
        return;
    }
    if (FrontEnd.ProtocolNumber == kProtoKermit) {
        // For Kermit, the request sent to the server replaces the name, and a request longer than
        // kKermitRequestMax replies "07".
        FrontEnd.TransferFileName = KermitEngineRequest(arguments);
        if (FrontEnd.TransferFileName.size() > kKermitRequestMax) {
            reply = "07";
            return;
        }
    }
    RunTransfer(arguments, false, reply);
}

// The flag is seen by the port's abort function and by StatusHook, which then keeps this text
// instead of the engine's.
void RequestCancel() {
    FrontEnd.CancelRequested = true;
    FrontEnd.StatusText = "Cancel requested, aborting";
}

// ---- the commands ----

void AsciiSendCommand(std::string_view arguments, std::string& reply) {
    // Each command only fixes the protocol and the direction. The Kermit and ZMODEM receive
    // commands first take an AUTO-ON or AUTO-OFF argument as a setting change instead of a
    // transfer.
    TransferCommand(kProtoAscii, true, arguments, reply);
}
void KermitSendCommand(std::string_view arguments, std::string& reply) {
    TransferCommand(kProtoKermit, true, arguments, reply);
}
void KermitReceiveCommand(std::string_view arguments, std::string& reply) {
    if (AutoReceiveSwitch(arguments, commands::Settings.KermitAutoReceive, reply)) return;
    TransferCommand(kProtoKermit, false, arguments, reply);
}
void XmodemSendCommand(std::string_view arguments, std::string& reply) {
    TransferCommand(kProtoXmodem, true, arguments, reply);
}
void XmodemReceiveCommand(std::string_view arguments, std::string& reply) {
    TransferCommand(kProtoXmodem, false, arguments, reply);
}
void YmodemSendCommand(std::string_view arguments, std::string& reply) {
    TransferCommand(kProtoYmodem, true, arguments, reply);
}
void YmodemReceiveCommand(std::string_view arguments, std::string& reply) {
    TransferCommand(kProtoYmodem, false, arguments, reply);
}
void ZmodemSendCommand(std::string_view arguments, std::string& reply) {
    TransferCommand(kProtoZmodem, true, arguments, reply);
}
void ZmodemReceiveCommand(std::string_view arguments, std::string& reply) {
    if (AutoReceiveSwitch(arguments, commands::Settings.ZmodemAutoReceive, reply)) return;
    TransferCommand(kProtoZmodem, false, arguments, reply);
}

bool TransferOptionsCommand() {
    // Running the switch reset with no arguments loads Options from the settings, so the dialog
    // starts from them; the result is always true.
    TransferSwitches("");
    ui->ShowOptionsDialog();
    return true;
}

}  // namespace transfer
