#pragma once
// The FTP window (template FTPMAIN): the PC's drives, folders and files on
// the left, the host's directory on the right, one FTP connection while it
// is open; and the new-connection form (FTPNEWCONN) before it.

#include <windows.h>

#include <string>

namespace ftp {

// Asks for a missing login, then shows the window on the host (port 21);
// options "PASSIVE" for a passive connection.
bool FtpOpenSessionWin32(const std::string& host, const std::string& user,
                         const std::string& password, const std::string& options);
// The new-connection form with the host filled in, then the window.
bool FtpNewConnectionWin32(const std::string& host, const std::string& user,
                           const std::string& password);
// A path (UTF-8) under the file's own long name where it gives a short alias.
std::string LongFileNameWin32(const std::string& path);

}  // namespace ftp
