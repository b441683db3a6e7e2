#include "ftp/ftp_dialog_model.h"

#include <algorithm>

#include "commands/settings_record.h"
#include "console/code_pages.h"
#include "console/text/utf8.h"
#include "console/download_folder.h"
#include "console/system_services.h"
#include "console/messages.h"
#include "ftp/ftp_host.h"
#include "ftp/ftp_transfer.h"
#include "ftp/ftp_wire.h"
#include "ftp/host_transfer.h"

namespace ftp {

FtpConnParamsState FtpConnParams;

namespace {

constexpr console::MessageId kMsgConnectedTo = 18011;
constexpr console::MessageId kMsgDownloadDirectory = 18004;
constexpr console::MessageId kMsgLocked = 18031;
constexpr console::MessageId kMsgHomeDir = 18032;
constexpr console::MessageId kMsgUpDir = 18033;
constexpr console::MessageId kMsgDirSuffix = 18034;
constexpr console::MessageId kMsgNoConnection = 18035;
constexpr console::MessageId kMsgSelectSend = 18036;
constexpr console::MessageId kMsgSending = 18037;
constexpr console::MessageId kMsgSendDone = 18038;
constexpr console::MessageId kMsgSendFailed = 18039;
constexpr console::MessageId kMsgSelectReceive = 18040;
constexpr console::MessageId kMsgReceiving = 18041;
constexpr console::MessageId kMsgReceiveDone = 18042;
constexpr console::MessageId kMsgReceiveFailed = 18043;
constexpr console::MessageId kMsgCdFailed = 18046;
constexpr console::MessageId kMsgNameBeyondCodePage = 617;

// The PC side's labels are in the system's code page, as the settings and the tree give its
// folders; the host side and the status line are UTF-8, as the host's names are.
std::string SystemText(console::MessageId id) {
    return console::GetMessageText(id, true);
}
std::string Text(console::MessageId id) {
    return console::Utf8FromSystem(SystemText(id));
}

// A message with the names put in as arguments, never as its format.
std::string Formatted(console::MessageId id, const std::string& a, const std::string& b = {}) {
    const console::FormatArg args[] = {console::Utf8ToWide(a), console::Utf8ToWide(b)};
    return console::WideToUtf8(console::GetMessageFmt(id, args));
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

std::string LastComponent(const std::string& path) {
    size_t cut = path.size();
    while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
    return path.substr(cut);
}

std::string FolderOf(const std::string& path) {
    size_t cut = path.size();
    while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
    return cut > 0 ? path.substr(0, cut - 1) : std::string();
}

void NoStatusShown(const std::string&) {}
FtpStatusHook statusHook = NoStatusShown;

// Set while a transfer or a listing runs: the window stays alive meanwhile,
// and what would use the connection or start another job waits for its end.
bool transferRunning = false;

struct JobRunning {
    JobRunning() { transferRunning = true; }
    ~JobRunning() { transferRunning = false; }
};

// A job the user stopped while the server held it took the connection with
// it; the window keeps its login for the next job.
void ForgetLostConnection() {
    FtpConnParamsState& p = FtpConnParams;
    if (p.Connection != 0 && !InetFtpIsOpen(p.Connection)) p.Connection = 0;
}

// The next job after such a stop logs in again, so that one stopped download
// does not end the window's session. False when the login failed.
bool ReopenLostConnection() {
    FtpConnParamsState& p = FtpConnParams;
    if (p.Connection != 0) return true;
    if (!p.Connected || !InternetAvailable()) return false;
    p.Connection = InetFtpOpen(p.Host, p.Port, p.User, p.Password, p.Passive);
    if (p.Connection == 0) p.Connected = false;
    return p.Connection != 0;
}

std::vector<HostEntry> HomeAndUp() {
    return {{HostEntry::Kind::Home, "", Text(kMsgHomeDir)},
            {HostEntry::Kind::Up, "", Text(kMsgUpDir)}};
}

// Changes to target (none when empty) and lists the directory, on a job of
// its own; false when the change failed or the user stopped the job. The
// list stays as it was then, or has only HOME and UP once the connection
// is gone.
bool ChangeAndList(const std::string& target) {
    FtpConnParamsState& p = FtpConnParams;
    // A new login starts in the home folder: the folder shown, or the one the
    // target names from it, is changed to first.
    std::string where = target;
    if (p.Connection == 0 && ReopenLostConnection() && !p.HostDir.empty() &&
        (where.empty() || !IsSeparator(where[0])))
        where = where.empty() ? p.HostDir
                              : p.HostDir + (p.HostDir.ends_with("/") ? "" : "/") + where;
    if (p.Connection == 0 || !InternetAvailable()) {
        if (target.empty()) p.HostList = HomeAndUp();
        return target.empty();
    }
    FtpDirectoryListing listing;
    int32_t result = 0;
    bool ok = false;
    {
        const JobRunning running;
        ok = FtpListWithProgress(p.Connection, where, listing, result);
        ForgetLostConnection();
    }
    if (!ok) {
        if (p.Connection == 0) p.HostList = HomeAndUp();
        return false;
    }
    p.HostList = HomeAndUp();
    for (const InetFindData& found : listing.Entries) {
        if (found.Attributes & kFileAttributeDirectory)
            p.HostList.push_back(
                {HostEntry::Kind::Directory, found.Name, found.Name + Text(kMsgDirSuffix)});
        else
            p.HostList.push_back({HostEntry::Kind::File, found.Name, found.Name});
    }
    if (!listing.Directory.empty()) p.HostDir = listing.Directory;
    if (p.HomeDirectory.empty()) p.HomeDirectory = p.HostDir;
    return true;
}

bool SetDirectory(const std::string& target) {
    if (ChangeAndList(target)) return true;
    FtpConnParams.Status = Text(kMsgCdFailed);
    return false;
}

// Moves RemoteFile and LocalPath in the direction set; false with the status the failure
// shows, failed formatted with the name it names.
bool Transfer(console::MessageId failed, const std::string& name) {
    FtpConnParamsState& p = FtpConnParams;
    // After a lost connection the new login goes back to the folder shown.
    if (p.Connection == 0 && p.Connected) ChangeAndList("");
    const JobRunning running;
    statusHook(p.Status);
    int32_t result = 0;
    bool ok = false;
    if (p.Connection == 0) {
        InetLastResponse();
    } else {
        const uint32_t type = p.Binary ? kFtpTransferTypeBinary : kFtpTransferTypeAscii;
        ok = p.Download ? FtpGetWithProgress(p.Connection, p.RemoteFile, p.LocalPath, result, type)
                        : FtpPutWithProgress(p.Connection, p.RemoteFile, p.LocalPath, result, type);
        ForgetLostConnection();
    }
    if (!ok)
        p.Status = result == kFtpNameNotSpelt ? Text(kMsgNameBeyondCodePage) + p.RemoteFile
                                              : Formatted(failed, name);
    return ok;
}

}  // namespace

bool FtpTransferRunning() {
    return transferRunning;
}

void SetFtpStatusHook(FtpStatusHook hook) {
    statusHook = hook ? hook : NoStatusShown;
}

void ResetFtpConnParams() {
    FtpConnParams = FtpConnParamsState{};
}

bool FtpParsePortField(const std::string& text, uint16_t& port) {
    const auto parsed = ParsePort(text);
    if (!parsed) return false;
    port = *parsed;
    return true;
}

bool FtpOptionsArePassive(const std::string& options) {
    return options == "PASSIVE";
}

void FtpRefreshFolderLabels() {
    FtpConnParamsState& p = FtpConnParams;
    const commands::SettingsRecord& s = commands::Settings;
    p.PcDir = p.LocalFolder;
    if (!s.DownloadDir.Empty()) {
        p.PcDownLabel = SystemText(kMsgDownloadDirectory);
        p.PcDownDir =
            s.DownloadLock == 2 ? s.DownloadDir.Str() + SystemText(kMsgLocked) : p.LocalFolder;
    } else {
        p.PcDownLabel.clear();
        p.PcDownDir.clear();
    }
}

bool FtpDialogOpen(const std::string& host, uint16_t port, bool passive, const std::string& user,
                   const std::string& password, const std::string& currentDirectory) {
    FtpConnParamsState& p = FtpConnParams;
    const bool binary = p.Binary;
    ResetFtpConnParams();
    p.Binary = binary;
    p.Host = host;
    p.Port = port;
    p.User = user;
    p.Password = password;
    p.Passive = passive;
    const commands::SettingsRecord& s = commands::Settings;
    p.LocalFolder = s.DownloadDir.Empty() ? currentDirectory : s.DownloadDir.Str();
    p.Connected = true;
    p.Connection = InetFtpOpen(host, port, user, password, passive);
    if (p.Connection == 0) {
        p.Connected = false;
        FtpHost.ShowMessageBox(SystemText(kMsgNoConnection) + host);
        return false;
    }
    p.Status = Text(kMsgConnectedTo) + console::Utf8FromSystem(host);
    FtpListHostDir();
    FtpRefreshFolderLabels();
    return true;
}

void FtpDialogClose() {
    FtpConnParamsState& p = FtpConnParams;
    if (p.Connection != 0) InetFtpClose(p.Connection);
    p.Connection = 0;
    p.Connected = false;
}

void FtpListHostDir() {
    ChangeAndList("");
}

void FtpHostEntryClicked(size_t index) {
    FtpConnParamsState& p = FtpConnParams;
    if (transferRunning) return;
    p.Status.clear();
    if (index >= p.HostList.size()) return;
    const HostEntry entry = p.HostList[index];  // the listing is rebuilt below
    switch (entry.What) {
        case HostEntry::Kind::File:
            p.HostFile = entry.Name;
            p.PcFile.clear();
            return;
        case HostEntry::Kind::Home:
            SetDirectory(p.HomeDirectory);
            return;
        case HostEntry::Kind::Up:
            SetDirectory("..");
            return;
        case HostEntry::Kind::Directory:
            SetDirectory(p.HostDir + (p.HostDir.ends_with("/") ? "" : "/") + entry.Name);
            return;
    }
}

void FtpChangeDirectoryClicked() {
    FtpConnParamsState& p = FtpConnParams;
    if (transferRunning) return;
    p.Status.clear();
    if (p.HostFile.empty()) return;
    const std::string target = IsSeparator(p.HostFile[0])
                                   ? p.HostFile
                                   : p.HostDir + (p.HostDir.ends_with("/") ? "" : "/") + p.HostFile;
    SetDirectory(target);
}

bool FtpGetClicked() {
    FtpConnParamsState& p = FtpConnParams;
    if (transferRunning) return false;
    p.Status.clear();
    if (p.HostFile.empty()) {
        p.Status = Text(kMsgSelectReceive);
        return false;
    }
    p.RemoteFile = p.HostFile;
    // The PC folder shown for downloads: the locked download folder, else
    // the folder chosen in the tree.
    const commands::SettingsRecord& s = commands::Settings;
    std::string folder = console::Utf8FromSystem(
        s.DownloadLock == 2 && !s.DownloadDir.Empty() ? s.DownloadDir.Str() : p.LocalFolder);
    // A name from the host's listing keeps its last component only and may
    // not name a device or a stream.
    std::string local;
    if (ReduceLocalName(local, p.RemoteFile, false, 0, "") != LocalNameVerdict::Ok) {
        p.Status = Formatted(kMsgReceiveFailed, p.RemoteFile);
        return false;
    }
    if (!folder.empty() && !IsSeparator(folder.back()))
        folder += folder.find('/') != std::string::npos ? '/' : '\\';
    p.LocalPath = folder + local;
    if (console::IsLoadedPlace(p.LocalPath)) {
        p.Status = console::Utf8FromSystem(console::LoadedPlaceRefusal({})) + p.LocalPath;
        return false;
    }
    p.Download = true;
    p.Status = Formatted(kMsgReceiving, p.LocalPath, console::Utf8FromSystem(p.Host));
    if (!Transfer(kMsgReceiveFailed, p.RemoteFile)) return false;
    p.Status = Text(kMsgReceiveDone);
    return true;
}

bool FtpPutClicked() {
    FtpConnParamsState& p = FtpConnParams;
    if (transferRunning) return false;
    p.Status.clear();
    if (p.PcFile.empty()) {
        p.Status = Text(kMsgSelectSend);
        return false;
    }
    p.LocalPath = console::Utf8FromSystem(p.PcFile);
    // The file goes by its own name, not by the short alias a path the code page cannot spell
    // may reach the window as.
    p.RemoteFile = LastComponent(FtpHost.LongFileName(p.LocalPath));
    p.Download = false;
    p.Status = Formatted(kMsgSending, p.LocalPath, console::Utf8FromSystem(p.Host));
    if (!Transfer(kMsgSendFailed, p.LocalPath)) return false;
    p.Status = Text(kMsgSendDone);
    FtpListHostDir();
    return true;
}

void FtpLocalItemSelected(const std::string& path, bool isFile, bool isFolder) {
    FtpConnParamsState& p = FtpConnParams;
    p.Status.clear();
    if (path.starts_with("::")) {
        p.PcFile.clear();
    } else if (isFile) {
        p.PcFile = path;
        p.LocalFolder = FolderOf(path);
        p.HostFile.clear();
    } else if (isFolder) {
        p.PcFile.clear();
        p.LocalFolder = path;
    } else {
        p.PcFile.clear();
        p.LocalFolder = "C:\\";
    }
    FtpRefreshFolderLabels();
}

}  // namespace ftp
