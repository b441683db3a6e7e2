#include "ftp/host_transfer.h"

#include <filesystem>
#include <system_error>

#include "commands/settings_record.h"
#include "console/device_names.h"
#include "console/file_names.h"
#include "console/system_services.h"
#include "console/messages.h"
#include "ftp/ftp_host.h"
#include "ftp/ftp_transfer.h"
#include "ftp/ftp_wire.h"
#include "ftp/internet_library.h"
#include "console/download_folder.h"

namespace ftp {

namespace {

constexpr console::MessageId kMsgInvalidFunction = 607;
constexpr console::MessageId kMsgOutputOnlyIn = 616;
constexpr console::MessageId kMsgNameNotAllowed = 28700;
constexpr console::MessageId kMsgNameBeyondCodePage = 617;
constexpr console::MessageId kMsgNameNotText = 627;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return out;
}

// A name that could reach past its folder or a device: a ":" other than a
// drive's, a ".." component, a device as any component.
bool UnsafeLocalName(std::string_view name) {
    size_t start = 0;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        start = 2;
    if (name.find(':', start) != std::string_view::npos) return true;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        const std::string_view component = name.substr(start, end - start);
        if (component == ".." || console::IsDeviceName(component)) return true;
        start = end + 1;
    }
    return false;
}

// The full path of a UTF-8 name, in the system's code page as the last received file is kept.
std::string ExpandedPath(const std::string& name) {
    return console::SystemFromUtf8(console::FExpandUtf8(name));
}

}  // namespace

void UrlDecodeInPlace(std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    text = std::move(out);
}

std::optional<FtpAddress> ParseFtpAddress(std::string_view address, const FtpAddress& defaults) {
    FtpAddress a = defaults;
    const size_t at = address.find('@');
    if (at == std::string_view::npos) {
        a.RemotePath.assign(address);
        return a;
    }
    const std::string_view login = address.substr(0, at);
    const size_t colon = login.find(':');
    a.User.assign(login.substr(0, colon));
    const bool passwordGiven = colon != std::string_view::npos;
    if (passwordGiven) {
        a.Password.assign(login.substr(colon + 1));
        UrlDecodeInPlace(a.Password);
    }
    UrlDecodeInPlace(a.User);
    const std::string_view rest = address.substr(at + 1);
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, slash);
    a.RemotePath.assign(rest.substr(slash + 1));
    const size_t portColon = host.find(':');
    if (portColon != std::string_view::npos) {
        // A port the socket cannot take is refused here, before connecting.
        const auto port = ParsePort(host.substr(portColon + 1));
        if (!port) return std::nullopt;
        a.Port = *port;
        host = host.substr(0, portColon);
    }
    a.Host.assign(host);
    UrlDecodeInPlace(a.Host);
    // The stored password belongs to the connection's host: any other host
    // named by the address gets only what the address itself gives.
    if (!passwordGiven && Upper(a.Host) != Upper(defaults.Host)) a.Password.clear();
    return a;
}

LocalNameVerdict ReduceLocalName(std::string& local, std::string_view remotePath, bool download,
                                 uint8_t lock, std::string_view downloadDir) {
    bool hostsName = false;
    if (local.empty()) {
        // A name that comes from the host's path keeps its last component
        // only, so the host cannot choose the folder through it.
        size_t cut = remotePath.size();
        while (cut > 0 && !IsSeparator(remotePath[cut - 1])) --cut;
        local.assign(remotePath.substr(cut));
        // A host's name names no drive and no stream.
        if (local.empty() || local.find(':') != std::string::npos) return LocalNameVerdict::Refused;
        hostsName = true;
    }
    if (UnsafeLocalName(local)) return LocalNameVerdict::Refused;
    if (!download) return LocalNameVerdict::Ok;
    // The host's own name goes into the download folder, never the current one.
    if (hostsName) local = console::JoinFolder(downloadDir, local);
    if (console::ApplyDownloadFolder(local, lock, downloadDir)) {
        if (!console::IsLoadedPlace(local)) return LocalNameVerdict::Ok;
        return LocalNameVerdict::Loaded;
    }
    // A bare "." names the folder itself, no file in it; anything else the
    // rule refuses lies in a folder the lock keeps out.
    return local == "." ? LocalNameVerdict::Refused : LocalNameVerdict::FolderRefused;
}

bool FtpTransfer(const FtpAddress& where, const std::string& local, bool binary, bool download,
                 int32_t& result, bool passive) {
    const uint32_t type = binary ? kFtpTransferTypeBinary : kFtpTransferTypeAscii;
    return FtpTransferWithProgress({where.Host, where.Port, where.User, where.Password, passive},
                                   where.RemotePath, local, download, type, result);
}

std::string HostUrlTransfer(int code, std::string_view address, std::string_view localName,
                            bool binary, bool passive) {
    const bool interactive = code == kFtpGetCode || code == kFtpPutCode;
    const bool download = code == kFtpGetCode || code == kFtpGetReplyCode;
    auto fail = [&](const std::string& message, const char* reply) -> std::string {
        if (!interactive) return reply;
        if (!message.empty() && !FtpHost.RunErrorKeyMacro()) FtpHost.ShowMessageBox(message);
        return {};
    };
    if (!InternetAvailable() && !LoadWinInet())
        return fail(console::GetMessageText(kMsgInvalidFunction, true), "02");

    FtpAddress defaults;
    defaults.User = FtpHost.UserName();
    defaults.Password = FtpHost.Password();
    // The stored "no password" marker logs in with a bare carriage return.
    if (defaults.Password == "|") defaults.Password = "\r";
    defaults.Host = FtpHost.ConnectedHostName();
    // The connection's own port (a Telnet "host:2323") is not the FTP port.
    if (const size_t colon = defaults.Host.find(':'); colon != std::string::npos)
        defaults.Host.resize(colon);
    auto where = ParseFtpAddress(address, defaults);
    // The remote name is read as a host's name is, into UTF-8; the connection spells it as its
    // server does. Bytes no set reads are no name to send.
    if (where) {
        std::string remote = console::FileNameFromHost(where->RemotePath);
        if (remote.empty() && !where->RemotePath.empty())
            return fail(console::GetMessageText(kMsgNameNotText, true) +
                            console::ShownName(where->RemotePath),
                        "01");
        where->RemotePath = std::move(remote);
    }

    // The local name is UTF-8, as the command line gives it, and so is the folder it is held to.
    std::string local(localName);
    const commands::SettingsRecord& s = commands::Settings;
    const std::string downloadDir =
        console::Utf8FromSystem(console::DownloadFolder(s.DownloadDir.View()));
    const LocalNameVerdict verdict = where ? ReduceLocalName(local, where->RemotePath, download,
                                                             console::LockInForce(), downloadDir)
                                           : LocalNameVerdict::Ok;
    // Only a folder the lock refuses is the download folder's answer; a name
    // refused for itself fails as itself, whichever way the file goes.
    if (verdict == LocalNameVerdict::FolderRefused)
        return fail(console::GetMessageText(kMsgOutputOnlyIn, true) + console::ShownName(downloadDir),
                    "03");
    if (verdict == LocalNameVerdict::Loaded)
        return fail(console::LoadedPlaceRefusal(console::ShownName(local)), "03");
    if (verdict == LocalNameVerdict::Refused)
        return fail(console::GetMessageText(kMsgNameNotAllowed, true) + console::ShownName(local),
                    "01");

    int32_t result = int32_t(kErrorInternetBase);
    InternetLibrary.InetResponseText[0] = '\0';
    bool ok = false;
    if (where && FtpHost.ConnectionAllowsFtp())
        ok = FtpTransfer(*where, local, binary, download, result, passive);
    if (ok && download) FtpHost.SetLastReceivedFile(ExpandedPath(local));
    if (!interactive) return ok ? "00" : "01";
    if (ok || result == kFtpCancelled) return {};
    if (result == kFtpNameNotSpelt)
        return fail(console::GetMessageText(kMsgNameBeyondCodePage, true) +
                        console::ShownName(where->RemotePath),
                    "01");
    // The server's words are shown as text, never used as a format.
    std::string message = "WININET error: ";
    const std::string response = InternetLibrary.InetResponseText;
    if (response.empty())
        message += std::to_string(result);
    else
        message += "\r\n" + response;
    return fail(message, "01");
}

}  // namespace ftp
