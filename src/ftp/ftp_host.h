#pragma once
// What the FTP client asks of the rest of the program. The composition root
// fills it; every slot is always filled (the defaults are headless: no
// window, no keys, no messages, no connection).

#include <cstdint>
#include <string>
#include <string_view>

namespace ftp {

struct FtpHostServices {
    // The progress window over FileXferProgress (ftp/ftp_transfer.h).
    void (*OpenProgressWindow)();
    void (*RefreshProgressWindow)();
    void (*CloseProgressWindow)();
    // Pumps window messages and reads the keyboard between pieces.
    void (*PollKeyboard)();
    // An abort key read since the main loop last went idle; forgetting it.
    bool (*AbortKeyPressed)();
    void (*ForgetAbortKey)();
    uint32_t (*Milliseconds)();
    // A message box with the program's caption.
    void (*ShowMessageBox)(std::string_view text);
    // Starts the error key's macro instead of a message; false when none.
    bool (*RunErrorKeyMacro)();
    // The login defaults of a host-started transfer: the settings' user name
    // with its variables expanded, the stored password unscrambled, the
    // current connection's host.
    std::string (*UserName)();
    std::string (*Password)();
    std::string (*ConnectedHostName)();
    // True while the connection is Telnet or Rlogin, the ones FTP may ride on.
    bool (*ConnectionAllowsFtp)();
    // The full path of the last received file (OZM_LAST_RECD).
    void (*SetLastReceivedFile)(const std::string& path);
    // The FTP window on a host (asking for a missing login first; options
    // "PASSIVE" for a passive connection), and the new-connection form
    // before it; false when no window could be shown.
    bool (*FtpOpenSession)(const std::string& host, const std::string& user,
                           const std::string& password, const std::string& options);
    bool (*FtpNewConnection)(const std::string& host, const std::string& user,
                             const std::string& password);
    // The login-and-password prompt for a host; false when cancelled.
    bool (*AskLogin)(const std::string& host, std::string& user, std::string& password);
    // A local file's path (UTF-8) under the file's own name where the path gives its short
    // alias; the path as given when the system knows no other.
    std::string (*LongFileName)(const std::string& path);
};
extern FtpHostServices FtpHost;
void ResetFtpHost();

}  // namespace ftp
