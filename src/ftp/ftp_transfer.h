#pragma once
// One file moved by FTP, in 16384-byte pieces between a local file and an
// FTP file handle of the Internet functions, with the "File Transfer Status"
// window showing names, sizes, a bar, the percentage and the time left; the
// user may cancel. Both the host's FTPGET and FTPPUT and the FTP dialog use
// it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ftp/ftp_host.h"
#include "ftp/internet_library.h"

namespace ftp {

// What the transfer loop and the progress window share. The names are UTF-8.
struct FileXferProgressState {
    std::string FromText;
    std::string ToText;
    uint64_t FileSize = 0;  // 0 when not known
    uint64_t BytesTransferred = 0;
    bool Cancel = false;  // set by the window's Cancel button
    uint32_t StartTick = 0;
};
extern FileXferProgressState FileXferProgress;

// The window's value fields as text, at the millisecond count now: the
// percentage (empty while the size is unknown) and the time left (empty
// until the counter has moved and the size is known). A server that sends
// more than it announced never shows more than 100% or a negative time.
struct ProgressTexts {
    std::string BytesTransferred;
    std::string Percent;
    int PercentValue = -1;  // for the bar; -1 = leave it
    std::string TimeLeft;
};
ProgressTexts FormatProgress(const FileXferProgressState& p, uint32_t nowMs);
// Seconds as "m:ss", or "h:mm:ss" from one hour on.
std::string FormatTimeLeft(uint64_t seconds);

// The transfers' result codes besides system error codes and I/O results.
inline constexpr int32_t kFtpCancelled = -1;
// The remote name is one the server's set cannot spell (ftp/server_names.h); nothing was moved.
inline constexpr int32_t kFtpNameNotSpelt = -2;
inline constexpr int32_t kIoWriteFailed = 101;
inline constexpr int32_t kIoCreateFailed = 2;

// Every call to the server below runs on a thread of its own while the
// program's thread shows the progress window and reads the keys: the abort
// keys (Esc, Alt-A) and the window's Cancel end a connect or a transfer
// within a second, whatever the server does. Work that does not stop at once
// is left to end by itself; it then closes what it opened and keeps nothing.

// Opens an FTP connection (and the Internet handle under it); 0 on failure
// or when the user stopped it. Without the Internet library it says
// "INVALID FUNCTION".
InetHandle InetFtpOpen(const std::string& host, uint16_t port, const std::string& user,
                       const std::string& password, bool passive);
// Closes the connection and the Internet handle InetFtpOpen made for it.
bool InetFtpClose(InetHandle connection);
// False once a transfer the user stopped took the connection with it.
bool InetFtpIsOpen(InetHandle connection);

// Transfer type: kFtpTransferTypeBinary or kFtpTransferTypeAscii. Both names are UTF-8, as every
// file name is (console/file_names.h): the local one so that a name the ANSI code page cannot
// spell is still found, the remote one to go to the server as its set spells it.
bool FtpGetWithProgress(InetHandle connection, const std::string& remote, const std::string& local,
                        int32_t& result, uint32_t type);
bool FtpPutWithProgress(InetHandle connection, const std::string& remote, const std::string& local,
                        int32_t& result, uint32_t type);

// The host's current directory as a listing job saw it.
struct FtpDirectoryListing {
    // At most kMaxListedEntries, without "." and "..": a server may list
    // without end, and the window keeps what it can show.
    // Names in UTF-8, read as the server's set spells them.
    std::vector<InetFindData> Entries;
    std::string Directory;  // the server's name for it; empty when it gave none
};
inline constexpr size_t kMaxListedEntries = 5000;
// Makes target the connection's current directory (nothing when empty) and
// lists that directory, on a job with the progress window and the stop
// keys. False with the result when the change failed or the user stopped
// the job; a stopped job takes the connection with it (InetFtpIsOpen).
bool FtpListWithProgress(InetHandle connection, const std::string& target,
                         FtpDirectoryListing& listing, int32_t& result);

struct FtpLogin {
    std::string Host;
    uint16_t Port = 21;
    std::string User, Password;
    bool Passive = false;
};
// One file moved on a connection of its own, the progress window open from
// before the connection is made until it is closed again.
bool FtpTransferWithProgress(const FtpLogin& login, const std::string& remote,
                             const std::string& local, bool download, uint32_t type,
                             int32_t& result);

}  // namespace ftp
