// The neighbours the program's connection layer reaches through its host.
#include "app/connection_wiring.h"

#include "commands/command_support.h"
#include "commands/password_text.h"
#include "commands/settings_record.h"
#include "commands/variables.h"
#include "connections/comm_debug_log.h"
#include "connections/comm_interface.h"
#include "connections/connection_host.h"
#include "connections/ssh/random_pool.h"
#include "console/messages.h"
#include "console/screen_buffer.h"
#include "console/system_services.h"
#include "console/terminal_window.h"
#include "console/text/utf8.h"
#include "console/window_paint.h"
#include "emulation/input/keyboard.h"
#include "emulation/line_errors.h"
#include "emulation/main_routine.h"
#include "emulation/receive_loop.h"
#include "emulation/session_services.h"
#include "emulation/text/host_text.h"
#include "ui/message_box.h"
#include "ui/text_prompts.h"

namespace app {
namespace {

// Message numbers for the host-key question's text, one for an unknown key and one for a changed
// key, and for its caption.
constexpr uint16_t kMessageUnknownHostKey = 17001;
constexpr uint16_t kMessageChangedHostKey = 17002;
constexpr uint16_t kMessageHostKeyCaption = 17003;
// One cap serves both the user and the password field of the SSH login prompt.
constexpr size_t kLoginFieldMax = 255;

// Each UTF-16 unit below 0x100 becomes the byte of that value and any other becomes '?'; u"é€"
// gives "\xE9?", and a surrogate pair gives two '?'.
std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t ch : text) out += ch < 0x100 ? char(ch) : '?';
    return out;
}

std::u16string Widen(std::string_view text) {
    std::u16string out;
    // The byte goes through uint8_t so 0x80 to 0xFF become U+0080 to U+00FF rather than
    // sign-extended units; Narrow of the result gives back the same bytes.
    for (char ch : text) out += char16_t(uint8_t(ch));
    return out;
}

// The connection layer's view of the program: each override forwards to the unit that owns the
// setting, message, prompt or wait.
class ProgramHost : public connections::ConnectionHost {
  public:
    // An installed connect runner handles the sequence with this host; without one the base class
    // runs it.
    bool RunConnect(connections::ConnectSequence& sequence, platform::Transport& sockets) override {
        if (const auto runner = connections::ProgramConnectRunner())
            return runner(sequence, sockets, *this);
        return ConnectionHost::RunConnect(sequence, sockets);
    }
    void UpdateWindowTitle() override { console::UpdateWindowTitle(); }
    void SetExitCode(uint8_t code) override { emulation::MainRoutine.ExitCode = code; }
    void StartAutoLogin() override { emulation::Services.StartAutoLogin(); }
    // The setting stores duplex as 1 or 0.
    void SetFullDuplex(bool on) override { commands::Settings.FullDuplex = on ? 1 : 0; }

    void CommLogSent(std::string_view text) override { connections::CommLogSent(text); }
    void CommLogReceived(std::string_view text) override { connections::CommLogReceived(text); }
    void CommDebugLog(std::string_view text) override { connections::CommDebugLog(text); }
    void CommErrorBox(std::string_view text, uint8_t kind) override {
        connections::CommErrorBox(text, kind);
    }
    void CommDebugFlush() override { connections::CommDebugFlush(); }

    std::u16string GetMessageText(uint16_t id) override { return console::GetMessageW(id, true); }
    std::u16string ProgramTitle() override { return console::TerminalWindowUnit.TitleBanner; }
    void LangMessageBox(uint16_t id) override {
        ui::LangMessageBoxShort(console::GetMessageText(id, true));
    }
    void LangMessageBoxShort(std::string_view text) override { ui::LangMessageBoxShort(text); }

    void ConsoleSize(int32_t& columns, int32_t& rows) override {
        columns = console::ConsoleScreen.Cols;
        rows = console::ConsoleScreen.Rows;
    }
    // The settings' ANSI text is read into the program's UTF-8 once, and leaves in the form the
    // protocol takes: UTF-8 for SSH, the host's set for Telnet and Rlogin.
    std::string StoredTextUtf8(std::string_view stored, bool expand) override {
        return commands::StoredTextUtf8(stored, expand);
    }
    // When the host's set cannot spell the text, the failure is logged and shown with the text in
    // ANSI, and false tells the caller to send nothing.
    bool StoredTextToHost(std::string_view stored, bool expand, std::string& bytes) override {
        if (emulation::StoredTextToHost(stored, expand, bytes)) return true;
        TellHostSetCannotSpell(
            console::AnsiFromWide(console::Utf8ToWide(commands::StoredTextUtf8(stored, expand))));
        return false;
    }
    // A secret is never expanded, and on failure only its masked form is logged and shown.
    bool SecretTextToHost(std::string_view stored, std::string& bytes) override {
        if (emulation::StoredTextToHost(stored, false, bytes)) return true;
        TellHostSetCannotSpell(
            commands::MaskedPassword(console::Utf8ToWide(commands::StoredTextUtf8(stored, false))));
        return false;
    }
    static void TellHostSetCannotSpell(const std::string& shown) {
        connections::CommDebugLog("Not sent, the host's character set cannot spell: " + shown);
        ui::LangMessageBoxShort(
            console::GetMessageText(commands::MessageHostSetCannotSpell, true) + shown);
    }
    bool MonitorMode() override { return emulation::ReceiveLoop.MonitorMode; }
    void WriteLineErrors(const std::vector<connections::StatusWord>& words) override {
        emulation::WriteLineErrors(words);
    }
    bool SshAvailable() override { return connections::ssh::RandomAvailable(); }
    bool SshLoginPrompt(std::string_view host, bool userEditable, std::string& user,
                        std::string& password) override {
        return ui::LoginPasswordPrompt(host, userEditable, user, kLoginFieldMax, password,
                                       kLoginFieldMax);
    }
    // Yes returns 2; No returns 1 only for a changed key; any other answer, or No for an unknown
    // key, returns 0. Whether the key changed also picks the message and is handed to the question
    // box.
    int SshHostKeyQuestion(bool changed, std::string_view host, uint16_t port,
                           std::string_view fingerprint) override {
        // Host and fingerprint are widened byte for byte, and the port goes in as a 64-bit number.
        const console::FormatArg args[] = {Widen(host), int64_t(port), Widen(fingerprint)};
        const std::string text = Narrow(console::GetMessageFmt(
            changed ? kMessageChangedHostKey : kMessageUnknownHostKey, args));
        const std::string caption = console::GetMessageText(kMessageHostKeyCaption, true);
        const int answer = ui::QuestionBox(text, caption, changed);
        if (answer == ui::MessageBoxYes) return 2;
        return changed && answer == ui::MessageBoxNo ? 1 : 0;
    }
    // Succeeds only when the prompt leaves a non-empty name.
    bool TelnetUserNamePrompt(std::string& name) override {
        ui::UsernamePrompt(name);
        return !name.empty();
    }
    bool TelnetPasswordPrompt(std::string& password) override {
        return ui::PasswordPrompt(password);
    }
    void SshMessageBox(std::string_view text) override { ui::CaptionedMessageBox(text, "SSH"); }
    void CaptionedMessageBox(std::string_view text, std::string_view caption) override {
        ui::CaptionedMessageBox(text, caption);
    }
    // Window messages are pumped on each call so the window keeps responding; waiting goes on
    // while the exit code stays 0.
    bool KeepWaiting() override {
        console::PumpWindowMessages();
        return emulation::MainRoutine.ExitCode == 0;
    }
    // Keys are taken as in any nested wait: only the abort keys act, and
    // only a press during this wait ends it.
    bool ReplyWait() override {
        const bool aborted = emulation::Keyboard.AbortRequested;
        emulation::PollKeyboard(false);
        return (aborted || !emulation::Keyboard.AbortRequested) &&
               emulation::MainRoutine.ExitCode == 0;
    }
    // The window stays alive while the login waits; closing it, Esc or the abort key stops the
    // login at once. Keys are taken as in a transfer: the cancel keys end it, others wait for
    // the session.
    bool SshLoginWait() override {
        const bool aborted = emulation::Keyboard.AbortRequested;
        emulation::PollKeyboardDuringTransfer();
        // The abort raised here is cleared so it ends only the login and does not carry into later
        // waits.
        if (!aborted && emulation::Keyboard.AbortRequested) {
            emulation::Keyboard.AbortRequested = false;
            return false;
        }
        return emulation::MainRoutine.ExitCode == 0;
    }

    // The client area the window last reported; none before it has one.
    bool WindowPixelSize(int32_t& width, int32_t& height) override {
        const console::WindowPaintState& p = console::WindowPaint;
        if (p.ClientWidth <= 0 || p.ClientHeight <= 0) return false;
        width = p.ClientWidth;
        height = p.ClientHeight;
        return true;
    }

    // The quiet wait is timed by the keyboard's clock.
    void DataArrived() override {
        emulation::Keyboard.QuietWaitStart = emulation::Keyboard.Hooks.Milliseconds();
    }
};

// The one host object lives for the whole program, so the reference and pointer handed out below
// stay valid.
ProgramHost programHost;

}  // namespace

// Returns the same object that ComposeConnection registers.
connections::ConnectionHost& ProgramConnectionHost() {
    return programHost;
}

void ComposeConnection() {
    connections::SetProgramConnectionHost(&programHost);
}

}  // namespace app
