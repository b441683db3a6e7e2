/*
 * Fills the FTP client's host-services table with callbacks into the rest of the program. The
 * callbacks cover keyboard polling and the abort key, message boxes, the error-key macro, login
 * defaults taken from the settings, the connected host name and a login prompt.
 * ConnectFtpToProgram resets the table and then assigns its hooks. On Windows it also sets the
 * WinInet loader, the session functions and the file-transfer progress window, and points the
 * emulator's block-transfer progress at that same window; other builds set only the POSIX Internet
 * loader. The helpers keep no state of their own and read or write the keyboard, settings and
 * transfer globals when the FTP code calls them.
 */
#include "app/ftp_wiring.h"

#include <algorithm>

#include "commands/command_support.h"
#include "commands/password_scramble.h"
#include "commands/password_text.h"
#include "commands/settings_record.h"
#include "commands/variables.h"
#include "connections/comm_interface.h"
#include "console/messages.h"
#include "console/system_services.h"
#include "console/terminal_window.h"
#include "console/text/utf8.h"
#include "console/tick_clock.h"
#include "emulation/channels/block_transfer.h"
#include "emulation/input/keyboard.h"
#include "emulation/input/macros.h"
#include "ftp/ftp_host.h"
#include "ftp/ftp_transfer.h"
#include "ftp/internet_library.h"
#include "transfer/transfer_interface.h"
#include "ui/message_box.h"
#include "ui/text_prompts.h"
#ifdef _WIN32
#include "ftp/win32/file_xfer_window.h"
#include "ftp/win32/ftp_dialog_win32.h"
#include "ftp/win32/wininet_library.h"
#else
#include "ftp/posix_internet.h"
#endif

namespace app {

namespace {

// Esc and Ctrl-X stop an FTP transfer as they stop the other transfers.
void PollKeyboard() {
    console::PumpWindowMessages();
    emulation::PollKeyboardDuringTransfer();
}
bool AbortKeyPressed() {
    return emulation::Keyboard.AbortRequested;
}
void ForgetAbortKey() {
    // Clears the flag so that an abort already handled does not also stop the next transfer.
    emulation::Keyboard.AbortRequested = false;
}
void ShowMessageBox(std::string_view text) {
    ui::LangMessageBoxShort(text);
}
bool RunErrorKeyMacro() {
    return emulation::RunErrorKeyMacro();
}
std::string UserName() {
    // The stored user name may hold variables, which are expanded each time the FTP client asks
    // for it.
    return commands::ExpandVariables(commands::Settings.UserName.View());
}
std::string Password() {
    // The setting keeps the password scrambled; the plain text is produced only when the FTP
    // client asks for it.
    return commands::UnscramblePassword(commands::Settings.Password.View());
}
std::string ConnectedHostName() {
    return connections::CommConnectedHostName();
}
bool ConnectionAllowsFtp() {
    // Only Telnet and Rlogin connections offer FTP to the connected host; any other method gives
    // false.
    const uint8_t method = commands::Settings.CommMethod;
    return method == connections::CommMethodTelnet || method == connections::CommMethodRlogin;
}
void SetLastReceivedFile(const std::string& path) {
    transfer::Transfer.LastReceivedFile = path;
}
// The prompt speaks UTF-8; the FTP library takes the ANSI code page, which spells both exactly
// or the login is refused with a message (the password's characters not shown).
bool AskLogin(const std::string& host, std::string& user, std::string& password) {
    // User and password arrive as ANSI bytes and pass through wide text to reach the UTF-8 the
    // prompt speaks.
    std::string name = console::WideToUtf8(console::WideFromAnsi(user));
    std::string secret = console::WideToUtf8(console::WideFromAnsi(password));
    // The caller's plain password is wiped as soon as its UTF-8 copy exists.
    commands::WipeSecret(password);
    const bool confirmed = ui::LoginPasswordPrompt(host, true, name, 255, secret, 255, true);
    std::u16string wideSecret = console::Utf8ToWide(secret);
    // Once the wide copy is taken, the UTF-8 secret is wiped, so only the wide form remains.
    commands::WipeSecret(secret);
    std::string spelt;
    // Short-circuits: the password is converted only after confirmation and an exact name, and it
    // is written straight into the caller's password.
    const bool exact =
        confirmed && platform::CurrentSystem().WideToAnsiExact(console::Utf8ToWide(name), spelt) &&
        platform::CurrentSystem().WideToAnsiExact(wideSecret, password);
    // The masked form is taken before the wide secret is zeroed, since the error message below may
    // need it.
    const std::string masked = commands::MaskedPassword(wideSecret);
    std::fill(wideSecret.begin(), wideSecret.end(), u'\0');
    if (exact) {
        user = spelt;
        return true;
    }
    // On every failed path the caller's password, possibly half written by the conversion, is
    // wiped.
    commands::WipeSecret(password);
    if (confirmed) {
        std::string dummy;
        // Converting the name again tells which field failed: a name that converts means the
        // password was at fault and its masked form is shown; otherwise whatever the failed name
        // conversion left in spelt is shown.
        const bool nameSpelt =
            platform::CurrentSystem().WideToAnsiExact(console::Utf8ToWide(name), dummy);
        ui::LangMessageBoxShort(console::GetMessageText(commands::MessageTextBeyondCodePage, true) +
                                (nameSpelt ? masked : spelt));
    }
    return false;
}

}  // namespace

void ConnectFtpToProgram() {
    ftp::FtpHostServices& h = ftp::FtpHost;
    ftp::ResetFtpHost();
    // The system's millisecond counter, which the shared progress window
    // reads too.
    h.Milliseconds = console::MilliCount;
    h.PollKeyboard = PollKeyboard;
    h.AbortKeyPressed = AbortKeyPressed;
    h.ForgetAbortKey = ForgetAbortKey;
    h.ShowMessageBox = ShowMessageBox;
    h.RunErrorKeyMacro = RunErrorKeyMacro;
    h.UserName = UserName;
    h.Password = Password;
    h.ConnectedHostName = ConnectedHostName;
    h.ConnectionAllowsFtp = ConnectionAllowsFtp;
    h.SetLastReceivedFile = SetLastReceivedFile;
    h.AskLogin = AskLogin;
#ifdef _WIN32
    h.FtpOpenSession = ftp::FtpOpenSessionWin32;
    h.FtpNewConnection = ftp::FtpNewConnectionWin32;
    h.LongFileName = ftp::LongFileNameWin32;
    // The Windows build loads WinInet through the loader set here; the POSIX branch sets its own
    // loader instead.
    ftp::SetInternetLibraryLoader(ftp::LoadWinInetLibrary);
    h.OpenProgressWindow = ftp::OpenFileXferWindow;
    h.RefreshProgressWindow = ftp::RefreshFileXferWindow;
    h.CloseProgressWindow = ftp::CloseFileXferWindow;
    // The host's block transfer shows its progress in the same window.
    auto& b = emulation::BlockProgress;
    // Starts a fresh progress record with source, target, size and a start tick from the same
    // millisecond hook the FTP code uses, then opens the window.
    b.Open = [](std::string_view source, std::string_view target, int64_t total) {
        ftp::FileXferProgress = {};
        ftp::FileXferProgress.FromText = source;
        ftp::FileXferProgress.ToText = target;
        // A zero or negative total, such as -1, is stored as size 0.
        ftp::FileXferProgress.FileSize = total > 0 ? static_cast<uint64_t>(total) : 0;
        ftp::FileXferProgress.StartTick = ftp::FtpHost.Milliseconds();
        ftp::OpenFileXferWindow();
    };
    b.Update = [](int64_t done) {
        // A negative count is stored as 0 before the window is refreshed.
        ftp::FileXferProgress.BytesTransferred = done > 0 ? static_cast<uint64_t>(done) : 0;
        ftp::RefreshFileXferWindow();
    };
    // The block transfer learns of cancellation only through the Cancel flag of the shared
    // progress record.
    b.Cancelled = [] { return ftp::FileXferProgress.Cancel; };
    b.Close = ftp::CloseFileXferWindow;
#else
    // Here only the library loader is set; the session, file-name and progress hooks keep what
    // ResetFtpHost gave them.
    ftp::SetInternetLibraryLoader(ftp::LoadPosixInternet);
#endif
}

}  // namespace app
