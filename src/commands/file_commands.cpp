#include "commands/file_commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "commands/command_services.h"
#include "commands/command_file_names.h"
#include "commands/command_support.h"
#include "commands/directory_lister.h"
#include "commands/file_engines.h"
#include "commands/function_prompt.h"
#include "commands/host_command_origin.h"
#include "commands/host_files.h"
#include "commands/interpreter.h"
#include "commands/screen_area_writers.h"
#include "commands/settings_file.h"
#include "commands/settings_record.h"
#include "commands/text_viewer.h"
#include "commands/variables.h"
#include "console/console_primitives.h"
#include "console/file_search.h"
#include "console/globals.h"
#include "console/download_folder.h"
#include "console/file_names.h"
#include "console/system_services.h"
#include "ftp/file_url_stream.h"
#include "transfer/received_names.h"
#include "console/text/utf8.h"

namespace commands {

// A file a host's command names as the one it writes, deletes, renames or
// makes, or one that holds what a server sent, follows the download folder's
// rule: all the host causes the whole rule, a server's data its refusal of the
// files the program loads. Names from the line are UTF-8 already and are
// ruled on as they are.
bool PlaceWrittenName(FunctionCall& call, std::string& target, bool fromServer, uint8_t mode) {
    std::string why;
    const bool host = InHostTurn();
    if (host) {
        if (transfer::PlaceInDownloadFolderUtf8(target, &why)) return true;
    } else if (!fromServer || !console::IsLoadedPlace(target)) {
        return true;
    }
    if (mode == FileModeReply) {
        call.SetReplyStatus(false);
    } else if (mode == FileModePlain) {
        if (why.empty() && host)
            DivertOrShowMessage(call, MessageOutputOnlyIn,
                                console::DownloadFolder(Settings.DownloadDir.View()));
        else
            DivertOrShowMessage(call, console::kMsgLoadedPlace, target);
    }
    return false;
}

namespace {

constexpr uint16_t kMessageCantMakeDirectory = 612;
// A word that names a file is read whole: its length is checked, never cut.
constexpr size_t kWholeWord = std::string::npos;

// A file name from the line: UTF-8, as every file name is (console/file_names.h), or false with
// the refusal said, by the message for the plain forms and by the reply "01" for the reply forms.
bool TakeName(FunctionCall& call, std::string_view word, std::string& name,
              uint8_t mode = FileModePlain) {
    if (CommandFileName(call, word, name, mode == FileModePlain)) return true;
    if (mode == FileModeReply)
        call.SetReplyStatus(false);
    else
        call.Succeeded = false;
    return false;
}
bool TakeName(FunctionCall& call, std::string& name, uint8_t mode = FileModePlain) {
    return TakeName(call, call.NextToken(kWholeWord), name, mode);
}

// --- the input and output files ---

void OpenInputCommand(FunctionCall& call, bool reply) {
    std::string word = call.NextToken(kWholeWord);
    bool block = false;
    if (IsAbbreviation(word, "BLOCK")) {
        block = true;
        word = call.NextToken(kWholeWord);
    }
    std::string name;
    if (!TakeName(call, word, name, reply ? FileModeReply : FileModePlain)) return;
    OpenInputFile(name, reply, block, &call);
    if (!InputFileOpen() && !reply) call.Succeeded = false;
}

void OpenOutputCommand(FunctionCall& call, uint8_t mode, bool extend) {
    std::string name;
    if (!TakeName(call, name, mode)) return;
    if (extend)
        ExtendOutputFile(name, mode, &call);
    else
        OpenOutputFile(name, mode, &call);
    if (!OutputFileOpen() && mode != FileModeReply) call.Succeeded = false;
}

void OpenI(FunctionCall& call) {
    OpenInputCommand(call, false);
}
void OpenIReply(FunctionCall& call) {
    OpenInputCommand(call, true);
}
void OpenO(FunctionCall& call) {
    OpenOutputCommand(call, FileModePlain, false);
}
void OpenOQuiet(FunctionCall& call) {
    OpenOutputCommand(call, FileModeQuiet, false);
}
void OpenOReply(FunctionCall& call) {
    OpenOutputCommand(call, FileModeReply, false);
}
void OpenE(FunctionCall& call) {
    OpenOutputCommand(call, FileModePlain, true);
}
void OpenEQuiet(FunctionCall& call) {
    OpenOutputCommand(call, FileModeQuiet, true);
}
void OpenEReply(FunctionCall& call) {
    OpenOutputCommand(call, FileModeReply, true);
}
void CloseI(FunctionCall& call) {
    CloseInputFile(FileModePlain, &call);
}
void CloseIReply(FunctionCall& call) {
    CloseInputFile(FileModeReply, &call);
}
void CloseO(FunctionCall& call) {
    CloseOutputFile(FileModePlain, &call);
}
void CloseOReply(FunctionCall& call) {
    CloseOutputFile(FileModeReply, &call);
}

// --- searching the disk ---

void FindReply(FunctionCall& call) {
    if (console::dosState.DosError != 0) {
        if (!call.DivertToErrorKey()) call.SetReply("\\\\");
        return;
    }
    std::string name = console::globals.FindRecord.Name;
    if ((console::globals.FindRecord.Attr & console::faDirectory) != 0) name += "\\";
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    call.SetReply(name);
}

void FindCommand(FunctionCall& call) {
    // A search left open by an earlier FIND/S ends before the new one starts.
    console::FindClose(console::globals.FindRecord);
    // The search and the names it answers are in the system's code page, as the replies are: a
    // pattern that page cannot spell is refused, since its "?" would match other names.
    std::string pattern, system;
    if (!TakeName(call, pattern, FileModeQuiet) || !console::SystemFileName(pattern, system)) {
        call.Succeeded = true;
        call.SetReply("\\\\");
        return;
    }
    console::FindFirst(system, console::faAnyFile,
                       console::globals.FindRecord);
    FindReply(call);
}

void FindNextCommand(FunctionCall& call) {
    if (console::globals.FindRecord.FindHandle == 0) {
        // No search is open: the answer is the end of the list.
        console::dosState.DosError = 18;
    } else {
        console::FindNext(console::globals.FindRecord);
    }
    FindReply(call);
}

// --- folders and files ---

void ChangeDirCommand(FunctionCall& call) {
    std::string name;
    if (!TakeName(call, name)) return;
    std::error_code error;
    std::filesystem::current_path(console::FilePath(name), error);
    if (error) {
        if (!call.DivertToErrorKey()) ShowMessage(MessageFileOrFolderError);
    }
}

void MakeDirCommand(FunctionCall& call, bool reply) {
    std::string name;
    const uint8_t mode = reply ? FileModeReply : FileModePlain;
    if (!TakeName(call, name, mode)) return;
    if (!PlaceWrittenName(call, name, false, mode)) {
        if (!reply) call.Succeeded = false;
        return;
    }
    std::error_code error;
    const bool made = !name.empty() && std::filesystem::create_directory(console::FilePath(name), error);
    if (reply) {
        call.SetReplyStatus(made);
        return;
    }
    if (!made && !call.DivertToErrorKey()) ShowMessage(kMessageCantMakeDirectory);
}
void MkDir(FunctionCall& call) {
    MakeDirCommand(call, false);
}
void MkDirReply(FunctionCall& call) {
    MakeDirCommand(call, true);
}

void DeleteCommand(FunctionCall& call, uint8_t mode) {
    std::string name;
    if (!TakeName(call, name, mode)) return;
    if (!PlaceWrittenName(call, name, false, mode)) {
        if (mode != FileModeReply) call.Succeeded = false;
        return;
    }
    if (!DeleteFileCommand(call, name, mode) && mode != FileModeReply) call.Succeeded = false;
}
void Delete(FunctionCall& call) {
    DeleteCommand(call, FileModePlain);
}
void DeleteQuiet(FunctionCall& call) {
    DeleteCommand(call, FileModeQuiet);
}
void DeleteReply(FunctionCall& call) {
    DeleteCommand(call, FileModeReply);
}

void RenameCommand(FunctionCall& call) {
    std::string from, to;
    if (!TakeName(call, from)) return;
    call.SkipBlanks();
    if (!TakeName(call, to)) return;
    // The file a host renames leaves its place as surely as one it deletes.
    if (!PlaceWrittenName(call, from, false) || !PlaceWrittenName(call, to, false) ||
        !RenameFileCommand(call, from, to))
        call.Succeeded = false;
}

// The bytes are copied unchanged: the text form only matters to the printer.
constexpr uint8_t kCopyBytesForm = 4;

void CopyCommand(FunctionCall& call, bool reply) {
    const uint8_t mode = reply ? FileModeReply : FileModePlain;
    std::string source, target;
    if (!TakeName(call, source, mode)) return;
    call.SkipBlanks();
    if (!TakeName(call, target, mode)) return;
    std::string upper = target;
    UpperCaseAscii(upper);
    if (upper != "WPRN" && !PlaceWrittenName(call, target, ftp::IsUrlName(source))) {
        if (reply)
            call.SetReplyStatus(false);
        else
            call.Succeeded = false;
        return;
    }
    if (!CopyFileCommand(call, source, target, reply, kCopyBytesForm) && !reply)
        call.Succeeded = false;
}
void Copy(FunctionCall& call) {
    CopyCommand(call, false);
}
void CopyReply(FunctionCall& call) {
    CopyCommand(call, true);
}

// --- the text console's file screens ---

constexpr size_t kMaxPattern = 80;

void HelpCommand(FunctionCall& call) {
    const std::string topic = call.NextToken();
    if (topic.empty()) {
        FunctionPrompt(call.DefineKey);
        return;
    }
    // The viewer has said why when the help file cannot be read.
    ViewTextFile(call, console::Utf8FromSystem(SettingsFile.HelpFileName),
                 topic.substr(0, kMaxPattern), 1);
}

void TypeCommand(FunctionCall& call) {
    const size_t before = call.Position;
    const std::string option = call.NextToken();
    uint8_t encoding = 1;
    if (option == "/I")
        encoding = 0;
    else if (option == "/U")
        encoding = 3;
    else if (option == "/O")
        encoding = 1;
    else
        call.Position = before;
    call.SkipBlanks();
    std::string name;
    if (!TakeName(call, name)) return;
    if (name.empty()) {
        call.Succeeded = false;
        return;
    }
    ViewTextFile(call, name, "", encoding);
}

// The pattern of DIR, or false with the refusal said. The listing searches and answers in the
// system's code page: a pattern that page cannot spell is refused, since its "?" would match other
// names; a long pattern is cut, since the list only offers names that exist.
bool DirectoryPattern(FunctionCall& call, std::string& pattern) {
    std::string name;
    if (!TakeName(call, name) || !SystemCodePageName(call, name, pattern)) return false;
    if (pattern.size() > kMaxPattern) pattern.resize(kMaxPattern);
    return true;
}
void DirCommand(FunctionCall& call) {
    std::string pattern;
    if (DirectoryPattern(call, pattern)) DirectoryCommand(pattern);
}
void DirReplyCommand(FunctionCall& call) {
    std::string pattern;
    if (!DirectoryPattern(call, pattern)) {
        call.SetReply("");
        return;
    }
    const std::string picked = DirectoryCommand(pattern);
    // A cut path would name another file: one too long for the reply fails.
    if (picked.size() > decltype(Interpreter.FunctionReply)::Capacity) {
        call.Succeeded = false;
        call.SetReply("");
        return;
    }
    call.SetReply(picked);
}

bool SameFolderText(std::string a, std::string b) {
    UpperCaseAscii(a);
    UpperCaseAscii(b);
    return a == b;
}

void DownloadDirCommand(FunctionCall& call, uint8_t lock) {
    // The settings keep the folder in the system's code page.
    std::string dir;
    if (!SystemCodePageName(call, call.NextToken(), dir)) return;
    if (dir.empty()) lock = 0;
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir.push_back('\\');
    // The lock and the folder it holds are the user's: a host's command
    // string may raise the lock, never lower it nor move the folder, whatever
    // the lock, for the host's files go into that folder.
    if (HostCommandOrigin.Running &&
        (lock < Settings.DownloadLock || !SameFolderText(dir, Settings.DownloadDir.Str()))) {
        HostCommandOrigin.Refused = true;
        call.Succeeded = false;
        return;
    }
    if (lock == 0) {
        Settings.DownloadLock = 0;
        return;
    }
    // Made full here, so that a later CD cannot move it; never a folder the
    // program loads from.
    if (!console::AcceptDownloadFolder(dir, nullptr)) {
        DivertOrShowMessage(call, console::kMsgLoadFolder, dir);
        call.Succeeded = false;
        return;
    }
    if (dir.size() > 255) {
        call.Succeeded = false;
        return;
    }
    AssignZeroFilled(Settings.DownloadDir, dir);
    Settings.DownloadLock = lock;
}
void DownloadDir(FunctionCall& call) {
    DownloadDirCommand(call, 1);
}
void DownloadLock(FunctionCall& call) {
    DownloadDirCommand(call, 2);
}

// --- capture, keep and transmit ---

void CaptureCommand(FunctionCall& call) {
    auto& f = HostFiles;
    const std::string word = call.NextToken(kWholeWord);
    if (word == "OFF" || word == "CLOSE") {
        CommandServices.FlushCaptureLine(false);
        f.CaptureMode = 0;
        if (word == "CLOSE") CloseOutputFile(FileModeQuiet);
    } else if (IsAbbreviation(word, "LONG")) {
        f.CaptureMode = 1;
        f.CaptureFixedWidth = true;
        f.CaptureCoded = false;
    } else if (word.empty() || word == "ON") {
        f.CaptureMode = 1;
        f.CaptureFixedWidth = false;
        f.CaptureCoded = false;
    } else if (IsAbbreviation(word, "CODED")) {
        f.CaptureMode = 1;
        f.CaptureFixedWidth = false;
        f.CaptureCoded = true;
        f.Reader = CodedReaderState{};
    } else if (IsAbbreviation(word, "WPRN")) {
        f.CaptureMode = 2;
        f.CaptureFixedWidth = false;
        f.CaptureCoded = false;
    } else {
        std::string name;
        if (!CommandFileName(call, word, name, true, false)) return;
        OpenOutputFile(name, FileModeQuiet);
        f.CaptureFixedWidth = false;
        f.CaptureCoded = false;
        if (OutputFileOpen()) {
            f.CaptureMode = 3;
        } else if (!call.DivertToErrorKey()) {
            call.Succeeded = false;
            call.Status = FunctionBadArgument;
        }
    }
    CommandServices.CaptureModeChanged();
}

void KeepCommand(FunctionCall& call, bool lineEnds) {
    console::EndDirectWrite();
    call.SkipBlanks();
    if (!ScreenAreaToOutput(call, call.RestOfLine(), false, lineEnds, true)) call.Succeeded = false;
}
void Keep(FunctionCall& call) {
    KeepCommand(call, true);
}
void KeepNoLineEnds(FunctionCall& call) {
    KeepCommand(call, false);
}

void PickCommand(FunctionCall& call) {
    if (!PickColumns(call, call.RestOfLine(255))) call.Succeeded = false;
}

void TransmitCommand(FunctionCall& call) {
    auto& f = HostFiles;
    f.TransmitActive = true;
    f.TransmitLong = false;
    f.TransmitCrc = false;
    f.TransmitSingle = false;
    f.TransmitTrailer = "";
    f.TransmitRecordLength = 80;
    CommandServices.KeepReplyLine("");
    const uint8_t host = Settings.HostType;
    if (host == 1 || host == 3 || host == 4) Settings.NoKeyboardLock = 0;
    for (;;) {
        const std::string word = call.NextToken(kWholeWord);
        if (word.empty()) break;
        if (word == "ON") {
        } else if (IsAbbreviation(word, "CRC")) {
            f.TransmitCrc = true;
        } else if (IsAbbreviation(word, "LONG")) {
            f.TransmitLong = true;
        } else if (word == "OFF") {
            f.TransmitActive = false;
        } else if (IsAbbreviation(word, "SINGLE")) {
            f.TransmitSingle = true;
        } else if (IsAbbreviation(word, "TRAILER")) {
            f.TransmitTrailer = call.NextToken();
        } else if (word == "L=255") {
            f.TransmitRecordLength = 255;
        } else {
            std::string name;
            if (!CommandFileName(call, word, name, true, false)) {
                f.TransmitActive = false;
                return;
            }
            OpenInputFile(name, false, false, &call);
            if (!InputFileOpen()) f.TransmitActive = false;
        }
    }
    if (f.TransmitActive && f.TransmitCrc && f.TransmitLong) call.Succeeded = false;
}

void TransmitNextCommand(FunctionCall&) {
    HostFiles.TransmitSingle = true;
    HostFiles.TransmitActive = true;
}

void RetransmitCommand(FunctionCall&) {
    CommandServices.Retransmit();
}

void ReceiveCommand(FunctionCall& call) {
    auto& f = HostFiles;
    const std::string word = call.NextToken();
    if (IsAbbreviation(word, "QUIET")) {
        call.ParseSwitch(Settings.ReceiveQuiet);
    } else if (IsAbbreviation(word, "CRC")) {
        uint8_t flag = f.HostDataChecked ? 1 : 0;
        call.ParseSwitch(flag);
        f.HostDataChecked = flag != 0;
    } else if (IsAbbreviation(word, "CODED")) {
        uint8_t flag = f.CaptureCoded ? 1 : 0;
        call.ParseSwitch(flag);
        f.CaptureCoded = flag != 0;
        if (f.CaptureCoded) f.Reader = CodedReaderState{};
    } else {
        call.Succeeded = false;
    }
}

void PurgeCommand(FunctionCall&) {
    PurgeLineQueue();
}

// A delay the 16-bit field holds as given: a negative one or one past 65535 ms would be kept as
// another delay (-1 as more than a minute for every character).
bool IsDelayValue(const NumberWord& n) {
    return n.Ok && n.Value >= 0 && n.Value <= 0xFFFF;
}

void DelayCommand(FunctionCall& call) {
    const NumberWord n = ParseNumberWord(call.NextToken());
    if (!IsDelayValue(n)) {
        call.Succeeded = false;
        return;
    }
    Settings.AsciiCharDelay.Set(static_cast<uint16_t>(n.Value));
}

std::string RightAligned(uint32_t value) {
    std::string text = std::to_string(value);
    if (text.size() < 6) text.insert(0, 6 - text.size(), ' ');
    return text;
}

void DelayReplyCommand(FunctionCall& call) {
    call.SetReply(RightAligned(Settings.AsciiCharDelay.Get()) + RightAligned(Settings.AsciiLineDelay.Get()));
}

void LineDelayCommand(FunctionCall& call) {
    std::string word = call.NextToken();
    if (IsAbbreviation(word, "DELAY")) word = call.NextToken();
    const NumberWord n = ParseNumberWord(word);
    if (!IsDelayValue(n)) {
        call.Succeeded = false;
        return;
    }
    Settings.AsciiLineDelay.Set(static_cast<uint16_t>(n.Value));
}

}  // namespace

void CloseFindSearch() {
    console::FindClose(console::globals.FindRecord);
}

void AddFileCommands(CommandHandlerTable& t) {
    t.ByCode[FunctionCodeOf("OPENI")] = OpenI;
    t.ByCode[FunctionCodeOf("OPENI/S")] = OpenIReply;
    t.ByCode[FunctionCodeOf("OPENO")] = OpenO;
    t.ByCode[FunctionCodeOf("OPENO/N")] = OpenOQuiet;
    t.ByCode[FunctionCodeOf("OPENO/S")] = OpenOReply;
    t.ByCode[FunctionCodeOf("OPENE")] = OpenE;
    t.ByCode[FunctionCodeOf("OPENE/N")] = OpenEQuiet;
    t.ByCode[FunctionCodeOf("OPENE/S")] = OpenEReply;
    t.ByCode[FunctionCodeOf("CLOSEI")] = CloseI;
    t.ByCode[FunctionCodeOf("CLOSEI/S")] = CloseIReply;
    t.ByCode[FunctionCodeOf("CLOSEO")] = CloseO;
    t.ByCode[FunctionCodeOf("CLOSEO/S")] = CloseOReply;
    t.ByCode[FunctionCodeOf("FIND/S")] = FindCommand;
    t.ByCode[FunctionCodeOf("FINDNEXT/S")] = FindNextCommand;
    t.ByCode[FunctionCodeOf("CD")] = ChangeDirCommand;
    t.ByCode[FunctionCodeOf("MKDIR")] = MkDir;
    t.ByCode[FunctionCodeOf("MKDIR/S")] = MkDirReply;
    t.ByCode[FunctionCodeOf("DELETE")] = Delete;
    t.ByCode[FunctionCodeOf("DELETE/N")] = DeleteQuiet;
    t.ByCode[FunctionCodeOf("DELETE/S")] = DeleteReply;
    t.ByCode[FunctionCodeOf("RENAME")] = RenameCommand;
    t.ByCode[FunctionCodeOf("COPY")] = Copy;
    t.ByCode[FunctionCodeOf("COPY/S")] = CopyReply;
    t.ByCode[FunctionCodeOf("HELP")] = HelpCommand;
    t.ByCode[FunctionCodeOf("TYPE")] = TypeCommand;
    t.ByCode[FunctionCodeOf("DIR")] = DirCommand;
    t.ByCode[FunctionCodeOf("DIR/S")] = DirReplyCommand;
    t.ByCode[FunctionCodeOf("DOWNLOAD-DIR")] = DownloadDir;
    t.ByCode[FunctionCodeOf("DOWNLOAD-LOCK")] = DownloadLock;
}

void AddCaptureCommands(CommandHandlerTable& t) {
    t.ByCode[FunctionCodeOf("CAPTURE")] = CaptureCommand;
    t.ByCode[FunctionCodeOf("KEEP")] = Keep;
    t.ByCode[FunctionCodeOf("KEEP/N")] = KeepNoLineEnds;
    t.ByCode[FunctionCodeOf("PICK")] = PickCommand;
    t.ByCode[FunctionCodeOf("TRANSMIT")] = TransmitCommand;
    t.ByCode[FunctionCodeOf("XN")] = TransmitNextCommand;
    t.ByCode[FunctionCodeOf("RETRANSMIT")] = RetransmitCommand;
    t.ByCode[FunctionCodeOf("REC")] = ReceiveCommand;
    t.ByCode[FunctionCodeOf("PURGE")] = PurgeCommand;
    t.ByCode[FunctionCodeOf("DELAY")] = DelayCommand;
    t.ByCode[FunctionCodeOf("DELAY/S")] = DelayReplyCommand;
    t.ByCode[FunctionCodeOf("LINE")] = LineDelayCommand;
}

}  // namespace commands
