/*
 * Keeps the command language's single input file and single output file in the shared HostFiles
 * state, and moves data through them. TRANSMIT records are read from the input file as text lines,
 * coded blocks or a COM port's waiting bytes, then framed and handed to the HostFileServices
 * hooks. Host bytes gather in the capture buffer and block list until they are written to the
 * output file. An existing output file is written to a fresh file beside it and swapped in at
 * close, and an extended one records its old length, so a failed close or a cancelled download can
 * restore the old content. Long plain records are written through early, and RecordWrittenFrom
 * marks where to cut them back.
 */
#include "commands/host_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "commands/command_services.h"
#include "commands/command_support.h"
#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/file_names.h"
#include "console/file_replace.h"
#include "console/messages.h"
#include "transfer/received_names.h"

namespace commands {

using console::FreshNameBeside;
using console::ReplaceWithFresh;

namespace {

// Host types compared with Settings.HostType: RMCOS and Unix change the CRC record's separator,
// Unix also drops the blank sent for an empty line, and IMOS lets a record's CR disable the
// keyboard.
constexpr uint8_t kHostImos = 1;
constexpr uint8_t kHostRmcos = 6;
constexpr uint8_t kHostUnix = 7;
// A long-form record carries at most 77 data characters after its three-character header; 255
// bounds a text line, a block read and a record that still has room for its CR.
constexpr size_t kLongRecord = 77;
constexpr size_t kMaxRecord = 255;
constexpr char kCr = '\r';
constexpr uint16_t kMessageUnableToTransmit = 909;
// OutputKeptLength of a file the open made, and of a device the open did not.
constexpr int64_t kMadeByOpen = -1;
// Both values are negative, so the OutputKeptLength >= 0 checks in CloseOutputFile and
// EraseOutputFile treat them as having no length to restore.
constexpr int64_t kNotOurs = -2;

// Do-nothing hook bodies for NullHostFileHooks: a key sequence comes back empty, and a print or a
// transmit reports failure.
void NoFinish() {}
std::string NoSequence(uint16_t) {
    return {};
}
void NoText(std::string_view) {}
bool NoPrint(std::string_view) {
    return false;
}
bool NoTransmit(std::string_view) {
    return false;
}
void NoLock(bool) {}

// A failure in the operation's reporting mode.
void Report(FunctionCall* call, uint8_t mode, std::string_view reply, uint16_t message,
            std::string_view after = {}) {
    // Reply mode only sets the two-character status, quiet mode reports nothing, and plain mode
    // goes through the call's error handling when a command runs, or straight to a message when
    // none does.
    if (mode == FileModeReply) {
        if (call != nullptr) call->SetReply(reply);
        return;
    }
    if (mode != FileModePlain) return;
    if (call != nullptr)
        DivertOrShowMessage(*call, message, after);
    else
        ShowMessage(message, after);
}

// Only reply mode has a success to report, as "00".
void ReplyOk(FunctionCall* call, uint8_t mode) {
    if (mode == FileModeReply && call != nullptr) call->SetReply("00");
}

// Upper-cases ASCII letters and turns forward slashes into backslashes, so device names such as
// "wprn" or "lst:" and paths compare in one form.
std::string Upper(std::string_view text) {
    std::string out(text);
    UpperCaseAscii(out);
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

// COM1 to COM9, alone or followed by a colon and settings.
bool IsComPortName(std::string_view name) {
    const std::string upper = Upper(name);
    // For example, "com3:9600" becomes "COM3:9600" and matches, while "COM10" fails because its
    // fifth character is neither the end nor a colon.
    return upper.size() >= 4 && upper.compare(0, 3, "COM") == 0 && upper[3] >= '1' &&
           upper[3] <= '9' && (upper.size() == 4 || upper[4] == ':');
}

bool FileExists(const std::string& path) {
    return console::FileOpens(path);
}

// The length of an existing file, -1 when none can be opened; read the way
// the files are opened.
int64_t FileLength(const std::string& path) {
    std::FILE* f = console::OpenFile(path, "rb");
    if (f == nullptr) return -1;
    const bool ok = std::fseek(f, 0, SEEK_END) == 0;
    // At the end of a binary stream, ftell gives the byte count; a failed seek gives -1, the same
    // as a file that cannot be opened.
    const long size = ok ? std::ftell(f) : -1;
    std::fclose(f);
    return size;
}

// Peeks one byte and pushes it back, so the end is seen before a read is tried, even when the file
// ends right after its last line; a closed input counts as ended.
bool AtEndOfInput() {
    auto& f = HostFiles;
    if (f.InputAux) return false;  // a port has no end
    if (f.Input == nullptr) return true;
    const int c = std::fgetc(f.Input);
    if (c == EOF) return true;
    std::ungetc(c, f.Input);
    return false;
}

// One text line of at most limit characters; endsLine when the line's end
// (or the file's) came right after it.
bool ReadTextLine(size_t limit, std::string& line, bool& endsLine) {
    auto& f = HostFiles;
    line.clear();
    endsLine = false;
    // CR, LF and CR LF each end a line; the ending is consumed and not kept in line.
    while (line.size() < limit) {
        const int c = std::fgetc(f.Input);
        if (c == EOF) {
            endsLine = true;
            // Reaching the end gives endsLine and success unless the stream reports an error, so a
            // last line without a newline is still sent.
            return std::ferror(f.Input) == 0;
        }
        if (c == '\n') {
            endsLine = true;
            return true;
        }
        if (c == '\r') {
            const int next = std::fgetc(f.Input);
            // After a lone CR, the byte that follows is pushed back so the next line begins with
            // it.
            if (next != '\n' && next != EOF) std::ungetc(next, f.Input);
            endsLine = true;
            return true;
        }
        line.push_back(static_cast<char>(c));
    }
    // The line is full: it ends here when nothing but its end follows.
    const int c = std::fgetc(f.Input);
    if (c == EOF) {
        endsLine = true;
    } else if (c == '\n') {
        endsLine = true;
    } else if (c == '\r') {
        const int next = std::fgetc(f.Input);
        if (next != '\n' && next != EOF) std::ungetc(next, f.Input);
        endsLine = true;
    } else {
        std::ungetc(c, f.Input);
    }
    return std::ferror(f.Input) == 0;
}

// Drops the input without the reply or close-error report of CloseInputFile; ReadInputRecord uses
// it when the file reaches its end.
void CloseInputStream() {
    auto& f = HostFiles;
    if (f.Input != nullptr) std::fclose(f.Input);
    if (f.InputAux) HostFileServices.CloseAuxInput();
    f.Input = nullptr;
    f.InputAux = false;
    f.InputFileName.clear();
    f.InputError = false;
}

std::string TrailerText() {
    const std::string_view t = HostFiles.TransmitTrailer.View();
    // One byte is a key code, and a NUL followed by a byte is the extended code 256 plus that
    // byte: for example, NUL then byte 59 gives key 315. Anything else is sent as written.
    if (t.size() == 1) return HostFileServices.TermKeySequence(static_cast<uint8_t>(t[0]));
    if (t.size() == 2 && t[0] == '\0')
        return HostFileServices.TermKeySequence(static_cast<uint16_t>(256 + static_cast<uint8_t>(t[1])));
    return std::string(t);
}

}  // namespace

// Fills all ten hooks, so a call through HostFileServices has a body even when nothing else was
// installed.
HostFileHooks NullHostFileHooks() {
    HostFileHooks h{NoFinish, NoSequence, NoText, NoPrint, NoText, NoTransmit, NoLock};
    h.OpenAuxInput = [](std::string_view) { return false; };
    h.ReadAuxInput = [](std::string&) { return false; };
    h.CloseAuxInput = [] {};
    return h;
}
HostFileHooks HostFileServices = NullHostFileHooks();

HostFilesState HostFiles;

// The handles are closed before the state is replaced, because the new state would lose them; a
// fresh file beside an existing output is removed rather than swapped in, so a reset leaves the
// old file untouched.
void ResetHostFiles() {
    auto& f = HostFiles;
    if (f.Input != nullptr) std::fclose(f.Input);
    if (f.InputAux) HostFileServices.CloseAuxInput();
    if (f.Output != nullptr) std::fclose(f.Output);
    if (!f.OutputFresh.empty()) console::RemoveFile(f.OutputFresh);
    f = HostFilesState{};
}

// --- the capture list ---

bool CapturedDataWaiting() {
    return !HostFiles.CaptureBuffer.empty() || !HostFiles.CaptureBlocks.empty();
}

bool CapturedRecordWaiting() {
    // A RecordWrittenFrom of 0 or more means a record is partly in the file, even when the list is
    // empty.
    return CapturedDataWaiting() || HostFiles.RecordWrittenFrom >= 0;
}

namespace {

// The file the output bytes are going to now.
std::string OutputWritePath() {
    // While an existing file is being replaced, writes go to the fresh file, so marks and cuts
    // measure that file.
    return HostFiles.OutputFresh.empty() ? HostFiles.OutputFileName : HostFiles.OutputFresh;
}

// A long plain record goes to the output file while it arrives instead of
// waiting whole in memory; where it began is kept so that it can be taken
// back when it turns out bad.
void WriteThroughWaitingBlocks() {
    auto& f = HostFiles;
    // The start is fixed only once per record: the first write-through sets it and later ones
    // leave it.
    if (f.RecordWrittenFrom < 0) {
        long at = 0;  // the printer's: nothing there can be cut off
        if (f.Output != nullptr) {
            // Flushing first makes ftell match the file's length on disk, which the resize in
            // PurgeLineQueue relies on; a failure here leaves the blocks waiting in memory.
            if (std::fflush(f.Output) != 0) return;
            at = std::ftell(f.Output);
            if (at < 0) return;
        }
        f.RecordWrittenFrom = at;
    }
    while (!f.CaptureBlocks.empty()) {
        if (!WriteOutputBytes(f.CaptureBlocks.front())) return;  // kept; the record's end reports it
        f.CaptureBlocks.pop_front();
    }
}

}  // namespace

void CaptureBlockAppend() {
    auto& f = HostFiles;
    if (f.CaptureBuffer.empty()) return;
    // The cap counts whole blocks: with 255-byte blocks and a 1 MiB cap, the list holds at most
    // 4112 blocks. Write-through starts once 258 blocks wait (258 × 255 reaches 64 KiB), and coded
    // capture is never written through here.
    const bool fits = (f.CaptureBlocks.size() + 1) * CaptureBufferSize <= CaptureListCap;
    if (fits) f.CaptureBlocks.push_back(std::move(f.CaptureBuffer));
    // Clearing is needed both when the buffer was moved, since a moved-from string's contents are
    // unspecified, and when it was dropped at the cap.
    f.CaptureBuffer.clear();
    // The printer cannot give back a record that turns out bad, but one held
    // whole would let the host fill memory: it is printed in pieces too.
    if (OutputFileOpen() && !f.CaptureCoded &&
        f.CaptureBlocks.size() * CaptureBufferSize >= CaptureWriteThrough)
        WriteThroughWaitingBlocks();
}

void KeepWrittenRecord() {
    // Once the mark is dropped, PurgeLineQueue no longer cuts what was already written through.
    HostFiles.RecordWrittenFrom = -1;
}

void CaptureByte(uint8_t b) {
    auto& f = HostFiles;
    f.CaptureBuffer.push_back(static_cast<char>(b));
    // A buffer that reaches 255 bytes moves to the list at once, so CaptureBuffer stays below
    // CaptureBufferSize between calls.
    if (f.CaptureBuffer.size() >= CaptureBufferSize) CaptureBlockAppend();
}

std::string TakeCapturePiece() {
    auto& f = HostFiles;
    std::string piece;
    if (!f.CaptureBlocks.empty()) {
        piece = std::move(f.CaptureBlocks.front());
        f.CaptureBlocks.pop_front();
    } else {
        piece = std::move(f.CaptureBuffer);
        f.CaptureBuffer.clear();
    }
    return piece;
}

void PurgeLineQueue() {
    auto& f = HostFiles;
    f.CaptureBlocks.clear();
    f.CaptureBuffer.clear();
    f.HostDataSum = 0;
    // The partial record is cut off only when it reached a real file and the flush worked: the
    // file shrinks to the mark, and the stream moves back there so the next write leaves no gap.
    // With the printer there is no stream and nothing is taken back.
    if (f.RecordWrittenFrom >= 0 && f.Output != nullptr && std::fflush(f.Output) == 0) {
        std::error_code error;
        std::filesystem::resize_file(console::FilePath(OutputWritePath()),
                                     static_cast<uintmax_t>(f.RecordWrittenFrom), error);
        std::fseek(f.Output, static_cast<long>(f.RecordWrittenFrom), SEEK_SET);
    }
    f.RecordWrittenFrom = -1;
}

// --- names ---

bool DownloadPath(std::string_view name, std::string& path, uint8_t mode, FunctionCall* call) {
    // The folder rules rewrite the name in place. Quiet mode still reports a refusal as plain, and
    // a reason from the rules picks the loaded-place message over the only-in-folder message.
    path = std::string(name);
    std::string why;
    if (transfer::PlaceInDownloadFolderUtf8(path, &why)) return true;
    if (!why.empty())
        Report(call, mode == FileModeQuiet ? FileModePlain : mode, "03", console::kMsgLoadedPlace,
               name);
    else
        Report(call, mode == FileModeQuiet ? FileModePlain : mode, "03", MessageOutputOnlyIn,
               console::DownloadFolder(Settings.DownloadDir.View()));
    return false;
}

bool HostNamedPath(std::string_view name, std::string& path) {
    const std::string named = console::FileNameFromHost(name);
    const std::string safe = transfer::SafeReceivedName(named);
    // A name the sanitiser changes at all is refused rather than used in its changed form, so the
    // file made always has the name the host sent.
    if (safe.empty() || safe != named) return false;
    path = transfer::JoinFolder(transfer::DownloadFolderUtf8(), safe);
    return true;
}

// --- the input file ---

void OpenInputFile(std::string_view name, bool reply, bool block, FunctionCall* call) {
    auto& f = HostFiles;
    const uint8_t mode = reply ? FileModeReply : FileModePlain;
    // An open input, or a name kept from one, blocks a plain open with a message; reply mode
    // closes the old input quietly and opens the new one.
    if (InputFileOpen() || !f.InputFileName.empty()) {
        if (!reply) {
            Report(call, FileModePlain, "", MessageInputFileOpen);
            return;
        }
        CloseInputFile(FileModeQuiet);
    }
    // The commands refuse a name longer than its field: a cut one would be another file's.
    const std::string path(name);
    f.InputMode = block ? 'B' : 'T';
    // A remainder left from the previous file must not be sent as part of this one.
    f.InputRemainder.clear();
    f.RemainderEndsLine = false;
    // A COM port is the AUX device's form of the input file: its waiting bytes are the records.
    if (IsComPortName(path)) {
        if (!HostFileServices.OpenAuxInput(path)) {
            Report(call, mode, "01", MessageFileNotFound, console::ShownName(path));
            return;
        }
        f.InputAux = true;
        f.InputMode = 'C';
        f.InputFileName = path;
        f.InputError = false;
        ReplyOk(call, mode);
        return;
    }
    // An empty name counts as not found without touching the file system.
    std::FILE* stream = path.empty() ? nullptr : console::OpenFile(path, "rb");
    if (stream == nullptr) {
        Report(call, mode, "01", MessageFileNotFound, console::ShownName(path));
        return;
    }
    f.Input = stream;
    f.InputFileName = path;
    f.InputError = false;
    // The block coder starts fresh for each block file, so no state from an earlier transmission
    // reaches its first line.
    if (block) f.Writer = CodedWriterState{};
    ReplyOk(call, mode);
}

void CloseInputFile(uint8_t mode, FunctionCall* call) {
    auto& f = HostFiles;
    bool failed = false;
    // The close result is kept so that the state is still cleared when the close fails.
    if (f.Input != nullptr) failed = std::fclose(f.Input) != 0;
    if (f.InputAux) HostFileServices.CloseAuxInput();
    f.Input = nullptr;
    f.InputAux = false;
    f.InputFileName.clear();
    f.InputError = false;
    f.InputRemainder.clear();
    // Closing the input ends any TRANSMIT in progress.
    f.TransmitActive = false;
    if (failed) {
        // The close error is shown even when an error key is defined.
        if (mode == FileModePlain) ShowMessage(MessageDiskErrorOn, "CLOSEI");
        if (mode == FileModeReply && call != nullptr) call->SetReply("01");
        return;
    }
    ReplyOk(call, mode);
}

int64_t ReadInputBytes(uint8_t* out, size_t count) {
    auto& f = HostFiles;
    if (f.Input == nullptr) return -1;
    const size_t n = std::fread(out, 1, count, f.Input);
    // A short read with no error is just the end of the file, and returns the count, which may be
    // 0.
    if (n < count && std::ferror(f.Input) != 0) return -1;
    return static_cast<int64_t>(n);
}

int64_t InputFileSize() {
    auto& f = HostFiles;
    if (f.Input == nullptr) return 0;
    // Seeks to the end and back to where reading stood, so the next read continues unchanged; any
    // failure gives 0.
    const long at = std::ftell(f.Input);
    if (at < 0 || std::fseek(f.Input, 0, SEEK_END) != 0) return 0;
    const long size = std::ftell(f.Input);
    std::fseek(f.Input, at, SEEK_SET);
    return size < 0 ? 0 : size;
}

// --- the output file ---

bool InputFileOpen() {
    return HostFiles.Input != nullptr || HostFiles.InputAux;
}

bool OutputFileOpen() {
    // The name, not the stream, marks an open output: the printer "WPRN" has a name but no stream.
    return !HostFiles.OutputFileName.empty();
}

namespace {

// Steps 4 to 6 of the opens: the file created (or extended) at path. An
// existing file is not cut at the open: the new content is written beside
// it and takes its place when the output file is closed.
void CreateOutput(const std::string& path, bool append, uint8_t mode, FunctionCall* call,
                  bool replaceEmpty = true) {
    auto& f = HostFiles;
    // All per-file output state is reset first, so a failed open keeps no fresh name or kept
    // length from an earlier file.
    f.OutputFresh.clear();
    f.OutputKeptLength = kMadeByOpen;
    f.OutputWritten = false;
    f.RecordWrittenFrom = -1;
    f.OutputReplaceEmpty = replaceEmpty;
    // The printer needs no stream; only the name and the reader state are set for it.
    if (Upper(path) != "WPRN") {
        // A device or anything else that is not a plain file is written as it is.
        std::error_code error;
        const bool exists = FileExists(path);
        const bool plain = std::filesystem::is_regular_file(console::FilePath(path), error);
        std::string writeTo = path;
        // Example: appending to an existing 500-byte plain file opens it with "ab" and keeps 500;
        // a new open over it writes to a fresh name beside it; an existing path that is not a
        // regular file is opened directly and marked kNotOurs.
        if (exists && !plain) {
            f.OutputKeptLength = kNotOurs;
        } else if (append) {
            f.OutputKeptLength = exists ? FileLength(path) : kMadeByOpen;
        } else if (exists) {
            writeTo = FreshNameBeside(path);
        }
        // An empty writeTo covers both an empty path and no fresh name from FreshNameBeside, and
        // counts as a failed open.
        std::FILE* stream =
            writeTo.empty() ? nullptr : console::OpenFile(writeTo, append ? "ab" : "wb");
        if (stream == nullptr) {
            Report(call, mode, "03", MessageFileOrFolderError);
            return;
        }
        f.Output = stream;
        if (writeTo != path) f.OutputFresh = writeTo;
    }
    // The coded reader starts over for each output file.
    f.Reader = CodedReaderState{};
    f.OutputFileName = path;
    ReplyOk(call, mode);
}

bool RefuseOpenOutput(uint8_t mode, FunctionCall* call) {
    if (!OutputFileOpen()) return false;
    // Only one output file can be open at a time; quiet mode still reports the refusal as plain.
    Report(call, mode == FileModeQuiet ? FileModePlain : mode, "02", MessageOutputFileOpen);
    return true;
}

std::string OutputTarget(std::string_view name) {
    std::string n(name);
    // LST: means the printer named in the settings, which may itself be "WPRN" and then goes to
    // the printer.
    if (Upper(n) == "LST:") return Settings.PrinterName.Str();
    return n;
}

}  // namespace

void OpenOutputFile(std::string_view name, uint8_t mode, FunctionCall* call) {
    if (RefuseOpenOutput(mode, call)) return;
    const std::string target = OutputTarget(name);
    if (Upper(target) == "WPRN") {
        CreateOutput("WPRN", false, mode, call);
        return;
    }
    std::string path;
    if (!DownloadPath(target, path, mode, call)) return;
    // The device check uses the name as given, so an LST: that maps to a file path skips the
    // exists refusal and replaces that file.
    const bool device = Upper(name) == "LST:";
    // Quiet mode also opens over an existing file; plain and reply modes refuse it.
    if (!device && mode != FileModeQuiet && FileExists(path)) {
        Report(call, mode, "01", MessageFileExists);
        return;
    }
    CreateOutput(path, false, mode, call);
}

void ExtendOutputFile(std::string_view name, uint8_t mode, FunctionCall* call) {
    if (RefuseOpenOutput(mode, call)) return;
    const std::string target = OutputTarget(name);
    std::string path;
    if (!DownloadPath(target, path, mode, call)) return;
    // Quiet mode creates a missing file instead of refusing, and OutputKeptLength then stays
    // kMadeByOpen.
    if (!FileExists(path) && mode != FileModeQuiet) {
        Report(call, mode, "01", MessageFileNotFound, console::ShownName(path));
        return;
    }
    CreateOutput(path, true, mode, call);
}

void CloseOutputFile(uint8_t mode, FunctionCall* call) {
    auto& f = HostFiles;
    bool failed = false;
    if (OutputFileOpen()) {
        // The waiting record is written before the stream closes, so its bytes count in the error
        // check below.
        HostFileServices.FinishPendingRecord();
        if (f.Output != nullptr) {
            // A write that failed on the way (a full disk) spoils the file as much as the close.
            failed = std::ferror(f.Output) != 0;
            failed = std::fclose(f.Output) != 0 || failed;
        }
        f.Output = nullptr;
        // Only an extended file has a length to restore: a replaced file is restored by discarding
        // the fresh one, and a file the open made keeps what it holds.
        if (failed && f.OutputFresh.empty() && f.OutputKeptLength >= 0) {
            // An extended file goes back to what it held at the open.
            std::error_code error;
            std::filesystem::resize_file(std::filesystem::path(f.OutputFileName),
                                         static_cast<uintmax_t>(f.OutputKeptLength), error);
        }
        if (!f.OutputFresh.empty()) {
            // A host that named a file and sent nothing leaves it as it was.
            if (failed || (!f.OutputWritten && !f.OutputReplaceEmpty))
                console::RemoveFile(f.OutputFresh);
            else if (!ReplaceWithFresh(f.OutputFresh, f.OutputFileName))
                failed = true;
            // After a failed swap the fresh file is removed as well, leaving the old file in
            // place.
            if (failed) console::RemoveFile(f.OutputFresh);
            f.OutputFresh.clear();
        }
        f.RecordWrittenFrom = -1;
        // Recorded even when the close failed.
        f.LastReceivedFile = f.OutputFileName;
        std::string upper = Upper(f.OutputFileName);
        // Example: "pic.gif" upper-cases to "PIC.GIF" and is shown when AutoShowGif is on; "WPRN"
        // gives "WPRN" as its last four characters and never matches.
        if (Settings.AutoShowGif != 0 && upper.size() >= 4 && upper.substr(upper.size() - 4) == ".GIF")
            HostFileServices.ShowPicture(f.OutputFileName);
    }
    // Cleared outside the if, so a close with nothing open still reports success.
    f.OutputFileName.clear();
    if (failed) {
        Report(call, mode, "01", MessageDiskErrorOn, "CLOSEO");
        return;
    }
    ReplyOk(call, mode);
}

bool OpenHostOutputFile(std::string_view hostName) {
    // Any open output is closed quietly first, so a new host name replaces it even when that name
    // is then refused.
    CloseOutputFile(FileModeQuiet);
    std::string path;
    // The path is UTF-8 already: converted again, a folder named outside ASCII
    // would be another folder to the rule than the one the file is made in.
    if (!HostNamedPath(hostName, path) || !transfer::PlaceInDownloadFolderUtf8(path)) return false;
    // With replaceEmpty false, a host file that receives nothing leaves an existing file as it
    // was.
    CreateOutput(path, false, FileModeQuiet, nullptr, false);
    return OutputFileOpen();
}

bool OpenHostInputFile(std::string_view hostName) {
    CloseInputFile(FileModeQuiet);
    std::string path;
    if (!HostNamedPath(hostName, path)) return false;
    // Reply mode with no call sets no message, and success is read from the stream, so a COM port
    // opened this way still returns false.
    OpenInputFile(path, true, false);
    return HostFiles.Input != nullptr;
}

int64_t OutputFileMark() {
    auto& f = HostFiles;
    // Flushing first makes the length on disk include every byte written so far; the printer has
    // no stream and gives -1.
    if (f.Output == nullptr || std::fflush(f.Output) != 0) return -1;
    return FileLength(OutputWritePath());
}

void EraseOutputFile(int64_t mark) {
    auto& f = HostFiles;
    const std::string name = f.OutputFileName;
    const std::string writeTo = OutputWritePath();
    if (f.Output != nullptr) std::fclose(f.Output);
    f.Output = nullptr;
    f.OutputFileName.clear();
    // Nothing is cut for the printer, or for a device the open did not make.
    if (!name.empty() && Upper(name) != "WPRN" && f.OutputKeptLength != kNotOurs) {
        // The length the file is cut back to: at least what an extended file held at the open.
        const int64_t keep = std::max<int64_t>(mark, f.OutputKeptLength);
        std::error_code error;
        // A keep of 0 is applied only to a file that held 0 bytes at the open; a made file with
        // nothing written before the download is removed, and with a fresh file only the fresh one
        // goes.
        if (keep > 0 || f.OutputKeptLength == 0) {
            std::filesystem::resize_file(console::FilePath(writeTo),
                                         static_cast<uintmax_t>(std::max<int64_t>(keep, 0)), error);
            // What was written before the download is the file's new content, as a close gives it.
            if (!f.OutputFresh.empty() && !ReplaceWithFresh(f.OutputFresh, name))
                console::RemoveFile(f.OutputFresh);
        } else if (!f.OutputFresh.empty()) {
            console::RemoveFile(f.OutputFresh);
        } else {
            console::RemoveFile(name);
        }
    }
    f.OutputFresh.clear();
    f.OutputKeptLength = kMadeByOpen;
    f.RecordWrittenFrom = -1;
}

bool WriteOutputBytes(std::string_view bytes) {
    auto& f = HostFiles;
    // Marked as written even for empty bytes, so a host that opened a file and sent an empty piece
    // still replaces the old one.
    f.OutputWritten = true;
    if (bytes.empty()) return true;
    if (Upper(f.OutputFileName) == "WPRN") return HostFileServices.PrintText(bytes);
    if (f.Output == nullptr) return false;
    // Each write is flushed, so marks and cuts taken from the file's length on disk match what was
    // sent.
    return std::fwrite(bytes.data(), 1, bytes.size(), f.Output) == bytes.size() &&
           std::fflush(f.Output) == 0;
}

// --- transmitted records ---

std::string FormLongRecord(std::string_view record, bool endsLine) {
    // The header is a two-digit length with a blank for the tens when under 10, then Y when the
    // line ends here. Example: "HELLO" with endsLine gives " 5YHELLO", and 77 characters with more
    // of the line to come give "77N" followed by them.
    const size_t n = std::min(record.size(), kLongRecord);
    std::string out;
    out.push_back(n >= 10 ? static_cast<char>('0' + n / 10) : ' ');
    out.push_back(static_cast<char>('0' + n % 10));
    out.push_back(endsLine ? 'Y' : 'N');
    out.append(record.substr(0, n));
    return out;
}

std::string FormCrcRecord(std::string_view record, uint8_t hostType) {
    unsigned sum = 0;
    for (char c : record) sum += static_cast<uint8_t>(c);
    // The check makes the byte sum plus the check a multiple of 256, and is sent as two
    // characters, 0x40 plus each hex digit. Example: "AB" sums to 65 + 66 = 131, so the check is
    // 125 = 0x7D, sent as 'G' (0x47) and 'M' (0x4D).
    const unsigned check = (256 - sum % 256) % 256;
    std::string out(record);
    // RMCOS and Unix hosts get a blank before the check, and other hosts get the 0x17 control
    // byte.
    out.push_back(hostType == kHostRmcos || hostType == kHostUnix ? ' ' : '\x17');
    out.push_back(static_cast<char>(0x40 + check / 16));
    out.push_back(static_cast<char>(0x40 + check % 16));
    return out;
}

bool ReadInputRecord(uint32_t recordLength, char& terminator) {
    auto& f = HostFiles;
    const bool block = f.InputMode == 'B';
    std::string record;
    bool endsLine = true;
    bool endOfFile = false;
    // Sources are tried in order: the rest of a line or block cut off last time, a read error
    // already seen, a COM port, the end of the file, a block read, and a text line.
    if (!f.InputRemainder.empty()) {
        record = std::move(f.InputRemainder);
        endsLine = f.RemainderEndsLine;
        f.InputRemainder.clear();
    } else if (f.InputError) {
        f.TransmitActive = false;
        HostFileServices.ShowStatusMessage(console::GetMessageText(MessageDiskErrorOn, true) +
                                           f.InputFileName);
        return false;
    } else if (f.InputAux) {
        if (!HostFileServices.ReadAuxInput(record)) {
            f.TransmitActive = false;
            HostFileServices.ShowStatusMessage(console::GetMessageText(MessageDiskErrorOn, true) +
                                               f.InputFileName);
            return false;
        }
        // Nothing waiting sends nothing, rather than a blank on every pass.
        if (record.empty()) return false;
        endsLine = false;
    } else if (AtEndOfInput()) {
        f.TransmitActive = false;
        // The trailer is left in Interpreter.FunctionReply once the last record has gone.
        if (!f.TransmitTrailer.Empty()) Interpreter.FunctionReply = TrailerText();
        CloseInputStream();
        // A text file sends nothing at its end; a block file still sends the coder's closing line
        // with endOfFile set.
        if (!block) return false;
        endOfFile = true;
    } else if (block) {
        uint8_t bytes[kMaxRecord];
        const int64_t n = ReadInputBytes(bytes, kMaxRecord);
        if (n < 0) {
            f.InputError = true;
            f.TransmitActive = false;
            HostFileServices.ShowStatusMessage(console::GetMessageText(MessageDiskErrorOn, true) +
                                               f.InputFileName);
            return false;
        }
        record.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    } else {
        // In long form a line is read at most 77 characters at a time, so a longer line arrives
        // over several calls with endsLine false.
        if (!ReadTextLine(f.TransmitLong ? kLongRecord : kMaxRecord, record, endsLine)) {
            f.InputError = true;
            f.TransmitActive = false;
            HostFileServices.ShowStatusMessage(console::GetMessageText(MessageDiskErrorOn, true) +
                                               f.InputFileName);
            return false;
        }
    }

    bool withCr = false;
    if (block) {
        // Example: a recordLength of 80 gives 60 characters of coded body per line, and lengths
        // above 255 count as 255, giving 235.
        const size_t limit = std::min<uint32_t>(recordLength, kMaxRecord) - 20;
        std::string line;
        const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
        const size_t taken = EncodeCodedBody(f.Writer, {bytes, record.size()}, limit, line);
        // Bytes the line had no room for are sent first on the next call.
        if (taken < record.size()) f.InputRemainder = record.substr(taken);
        EndCodedLine(f.Writer, endOfFile, line);
        record = std::move(line);
        // Each coded line is a whole record and always ends with a CR.
        endsLine = true;
        withCr = true;
    } else {
        // An empty text line is sent as one blank in plain form, except to a Unix host.
        if (record.empty() && !f.TransmitCrc && !f.TransmitLong && Settings.HostType != kHostUnix)
            record = " ";
        if (f.TransmitLong) {
            // A record longer than 77, as a COM port read can be, is split, and the rest is sent
            // next carrying the line's real end.
            if (record.size() > kLongRecord) {
                f.InputRemainder = record.substr(kLongRecord);
                f.RemainderEndsLine = endsLine;
                record.resize(kLongRecord);
                endsLine = false;
            }
            record = FormLongRecord(record, endsLine);
            withCr = true;
        } else if (f.TransmitCrc) {
            record = FormCrcRecord(record, Settings.HostType);
            withCr = true;
        } else {
            // Plain form carries a CR only where the file's line really ended.
            withCr = endsLine;
        }
    }
    // NCR mode wraps the record in 0x12 and 0x14, with CR LF inside for text records.
    if (CommandServices.GetTerminalFlag(TerminalFlag::NcrMode))
        record = block ? "\x12" + record + "\x14" : "\x12" + record + "\r\n\x14";

    bool callerSends = false;
    bool lock = false;
    // A CR that fits keeps the record at most 255 bytes and locks the keyboard; a full record
    // leaves the CR to the caller through terminator, and the keyboard is not locked here.
    if (withCr) {
        if (record.size() < kMaxRecord) {
            record.push_back(kCr);
            lock = true;
        } else {
            callerSends = true;
            terminator = kCr;
        }
    }
    // A record the host did not get would leave a gap in the file it
    // rebuilds: the transmission stops there and says so.
    if (!HostFileServices.TransmitRecord(record)) {
        f.TransmitActive = false;
        console::WriteString(console::GetMessageText(kMessageUnableToTransmit, true));
        return false;
    }
    if (lock)
        HostFileServices.LockKeyboard(Settings.NoKeyboardLock == 0 && Settings.HostType == kHostImos);
    return callerSends;
}

}  // namespace commands
