#pragma once
// FTPGET and FTPPUT: one file fetched or sent by an FTP address that a host,
// a script or a macro gives, the missing parts taken from the current
// connection and the settings, the download folder rules applied, the
// outcome shown or replied.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ftp {

// The command codes of the four forms.
inline constexpr int kFtpGetCode = 189;
inline constexpr int kFtpGetReplyCode = 190;
inline constexpr int kFtpPutCode = 191;
inline constexpr int kFtpPutReplyCode = 192;

// Each %XX with two hexadecimal digits becomes the byte it stands for.
void UrlDecodeInPlace(std::string& text);

struct FtpAddress {
    std::string User, Password, Host;
    uint16_t Port = 21;
    std::string RemotePath;
};
// [user[:password]@]host[:port]/path, or a bare path on the default host;
// nothing when the address cannot be used (an "@" without a "/", a port
// that is not a number from 1 to 65535). The default password goes only to
// the default host; another host without a password in the address gets an
// empty one.
std::optional<FtpAddress> ParseFtpAddress(std::string_view address, const FtpAddress& defaults);

// Refused: the name itself; FolderRefused: the download folder lock refuses
// the folder the name is in; Loaded: a download would be a file the program
// loads by itself (console::IsLoadedPlace).
enum class LocalNameVerdict { Ok, Refused, FolderRefused, Loaded };
// The local file of a transfer: an empty name becomes the last component of
// the remote path, which may hold no ":" at all, and a download under that
// name goes into the download folder under every lock; a download's name
// follows the download folder lock (1 and 2 put a bare name into the folder,
// 2 refuses any other folder). A name with a ":" past its drive, a ".."
// component or a device name is refused under every lock.
LocalNameVerdict ReduceLocalName(std::string& local, std::string_view remotePath, bool download,
                                 uint8_t lock, std::string_view downloadDir);

// One host-started transfer; the /S forms' reply ("00" transferred, "01"
// failed or a refused name, "02" no Internet library, "03" a download into a
// folder the download folder lock refuses), empty for the interactive forms,
// which report failures themselves.
std::string HostUrlTransfer(int code, std::string_view address, std::string_view local, bool binary,
                            bool passive);

// A complete FTP connection for one file; result is 0, a system error
// code, an I/O result or -1 when the user cancelled.
bool FtpTransfer(const FtpAddress& where, const std::string& local, bool binary, bool download,
                 int32_t& result, bool passive);

}  // namespace ftp
