/*
 * Runs one SSH connection over the connection layer. Connect builds an SshEngine from the settings
 * and loops: it reads the socket, feeds the engine and polls the window until the engine reports
 * the session started or closed. The engine calls back through the private SshServices overrides,
 * which prompt through the host, queue session output in output_ and write through the layer.
 * Receive later hands that queued output out. Each public entry point sets host_ before the engine
 * runs, because the callbacks use it.
 */
#include "connections/ssh/ssh_glue.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "connections/connect_sequence.h"
#include "connections/connection_layer.h"
#include "connections/ssh/host_key_cache.h"
#include "connections/ssh/random_pool.h"

namespace connections::ssh {

namespace {

constexpr int32_t kLoginRead = 4096;
constexpr int32_t kSessionRead = 4097;
// The wait on an empty socket between passes of the login loop, so the window is still polled
// about every 100 ms while the server is silent.
constexpr int32_t kLoginPollMs = 100;

}  // namespace

SshGlue::SshGlue(ConnectionLayer& layer) : layer_(layer) {}

SshGlue::~SshGlue() {
    ForgetLogin();
}

void SshGlue::ForgetLogin() {
    // The password is overwritten before it is cleared, so the buffer clear() leaves holds no
    // characters of it.
    OPENSSL_cleanse(password_.data(), password_.size());
    password_.clear();
    havePassword_ = false;
}

void SshGlue::Feed(const uint8_t* data, size_t length) {
    engine_->Feed(data, length);
}

template <class F>
auto SshGlue::InDialog(F&& f) {
    // Unsigned subtraction keeps the measured time right across a wrap of the millisecond counter:
    // a start of 0xFFFFFF00 and an end of 0x100 give 0x200.
    const uint32_t start = host_->Milliseconds();
    auto result = f();
    dialogMs_ += host_->Milliseconds() - start;
    return result;
}

bool SshGlue::Connect(ConnectionHost& host) {
    host_ = &host;
    const ConnectionSettings& s = layer_.settings;
    const HostAndPort target = SplitHostPort(s.HostName, 22);
    hostName_ = target.name;
    port_ = target.port;
    SshConfig config;
    config.protocolPreference = s.ssh.SshVersion;
    config.compression = s.ssh.SshCompression != 0;
    config.cipher = uint8_t(s.ssh.SshCipher & 0xFF);
    config.sha1Key16 = s.ssh.SshSha1Key16 != 0;
    // The environment items, separated by the terminal-name separator; an
    // item without "=" is skipped.
    const std::string& env = s.telnet.EnvironmentText;
    const char separator = s.telnet.TermNameSeparator;
    // Using <= yields one final item even when the text is empty or ends in a separator; that item
    // has no "=" and is dropped. With ";" as separator, "A=1;B" gives only the pair ("A", "1").
    for (size_t start = 0; start <= env.size();) {
        size_t end = separator != 0 ? env.find(separator, start) : std::string::npos;
        if (end == std::string::npos) end = env.size();
        const std::string item = env.substr(start, end - start);
        const size_t equals = item.find('=');
        if (equals != std::string::npos) {
            config.environment.emplace_back(host.StoredTextUtf8(item.substr(0, equals), false),
                                            host.StoredTextUtf8(item.substr(equals + 1), true));
        }
        start = end + 1;
    }
    // Output and login data left from an earlier connection are dropped before the new engine
    // starts.
    Wipe(output_);
    ForgetLogin();
    loginFailure_.clear();
    SshServices& services = *this;
    engine_ = std::make_unique<SshEngine>(services, config);

    platform::Transport* socket = layer_.Sockets();
    if (socket == nullptr) return false;
    uint8_t buffer[kLoginRead];
    uint32_t serverMs = 0;
    uint32_t last = host.Milliseconds();
    dialogMs_ = 0;
    for (;;) {
        const int32_t n = socket->Receive(buffer, kLoginRead);
        if (n > 0) {
            Feed(buffer, size_t(n));
        } else if (n == 0) {
            Log("Server closed the connection during login");
            // A zero-length feed is how the engine learns that the peer closed.
            engine_->Feed(buffer, 0);
        } else if (socket->LastError() != platform::kSockWouldBlock) {
            Log("Socket error " + std::to_string(socket->LastError()) + " during login");
            // Fatal closes the engine, so the state check below ends the loop.
            engine_->Fatal("Socket error");
        } else {
            socket->Wait(kLoginPollMs);
        }
        // The window answers whether or not bytes arrive: a server that
        // streams without pause must not freeze it.
        if (engine_->State() != kSshClosed && engine_->State() != kSshSessionStarted) {
            if (!host.SshLoginWait()) engine_->Cancel("Login cancelled by the user");
            const uint32_t now = host.Milliseconds();
            const uint32_t spent = now - last;
            // Only time outside dialogs counts. A 5000 ms pass that spent 4800 ms in a prompt adds
            // 200. A pass shorter than its dialog time adds 0 instead of wrapping.
            serverMs += spent > dialogMs_ ? spent - dialogMs_ : 0;
            dialogMs_ = 0;
            last = now;
            // The closed check keeps a cancel made just above from being replaced by the timeout
            // message.
            if (serverMs > kLoginLimitMs && engine_->State() != kSshClosed) {
                engine_->Fatal("The server did not complete the login within " +
                               std::to_string(kLoginLimitMs / 1000) + " seconds");
            }
        }
        if (engine_->State() == kSshSessionStarted) break;
        if (engine_->State() == kSshClosed) {
            ForgetLogin();
            // The user learns why, unless the user ended it: in the failure's
            // one message, shown after the connection has been closed.
            if (!engine_->CancelledByUser()) loginFailure_ = engine_->FatalMessage();
            return false;
        }
    }
    ForgetLogin();
    return true;
}

int32_t SshGlue::Receive(ConnectionHost& host, uint8_t* dest, int32_t capacity, bool& closed) {
    host_ = &host;
    closed = false;
    // Copies from the front of output_ into dest after the first `already` bytes, up to the
    // remaining capacity, and wipes what it took.
    auto copyOut = [&](int32_t already) {
        const int32_t n = std::min<int32_t>(capacity - already, int32_t(output_.size()));
        if (n <= 0) return 0;
        std::memcpy(dest + already, output_.data(), size_t(n));
        WipeFront(output_, size_t(n));
        return n;
    };
    int32_t copied = copyOut(0);
    // dest is full and output is still held, so the socket is not read this time.
    if (!output_.empty()) return copied;
    if (!engine_ || engine_->State() == kSshClosed) {
        closed = true;
        return copied;
    }
    platform::Transport* socket = layer_.Sockets();
    uint8_t buffer[kSessionRead];
    const int32_t n = socket != nullptr ? socket->Receive(buffer, kSessionRead) : 0;
    if (n == 0) {
        closed = true;
        Log("recv_ex returned zero");
        engine_->Feed(buffer, 0);
    } else if (n > 0) {
        Feed(buffer, size_t(n));
        // Output made by this feed goes after the bytes already copied.
        copied += copyOut(copied);
        // A session that ended (or failed) is reported once its output is out.
        if (engine_->State() == kSshClosed && output_.empty()) closed = true;
    } else {
        if (socket->LastError() != platform::kSockWouldBlock)
            Log("recv_ex got error " + std::to_string(socket->LastError()));
        // When nothing was copied, the negative result is passed up so the caller sees the
        // socket's answer; would-block is not logged.
        if (copied == 0) return n;
    }
    return copied;
}

bool SshGlue::SendData(ConnectionHost& host, const uint8_t* bytes, int32_t count) {
    host_ = &host;
    if (!engine_ || engine_->State() == kSshClosed) return false;
    // A negative count sends nothing.
    engine_->SendData(bytes, size_t(std::max(count, 0)));
    // The send itself can close the engine, for instance when the socket write fails.
    return engine_->State() != kSshClosed;
}

void SshGlue::WindowSize(ConnectionHost& host, int32_t columns, int32_t rows) {
    host_ = &host;
    if (engine_) engine_->WindowSize(columns, rows);
}

bool SshGlue::Write(const uint8_t* data, size_t length) {
    if (layer_.CommSendBuffer(data, int32_t(length))) return true;
    // The failure is shown to the user and returned, so the engine can end the connection.
    host_->SshMessageBox("sk_write failed");
    return false;
}

void SshGlue::Log(std::string_view line) {
    host_->CommDebugLog(line);
}

void SshGlue::Output(const uint8_t* data, size_t length) {
    output_.insert(output_.end(), data, data + length);
}

std::string SshGlue::UserName() {
    // SSH takes the user name (and the password) in UTF-8.
    std::string user = host_->StoredTextUtf8(layer_.settings.UserName, true);
    std::string password;
    const bool confirmed = InDialog(
        [&] { return host_->SshLoginPrompt(layer_.settings.HostName, true, user, password); });
    // Clears any password left from an earlier prompt before a new one is stored.
    ForgetLogin();
    if (!confirmed) {
        OPENSSL_cleanse(password.data(), password.size());
        user_.clear();
        return {};
    }
    user_ = user;
    // A copy, and the original overwritten: a moved short string leaves its
    // characters behind in the source.
    password_.assign(password);
    OPENSSL_cleanse(password.data(), password.size());
    havePassword_ = true;
    return user_;
}

bool SshGlue::Password(std::string& password) {
    // The stored password is handed out once and then forgotten. A later request, such as one
    // after a rejected password, prompts again and shows the last user name.
    if (havePassword_) {
        password = password_;
        ForgetLogin();
        return true;
    }
    std::string user = user_;
    if (!InDialog([&] {
            return host_->SshLoginPrompt(layer_.settings.HostName, false, user, password);
        }))
        return false;
    user_ = user;
    return true;
}

std::string SshGlue::TermName() {
    const TelnetSettings& t = layer_.settings.telnet;
    // SSH asks once: the list's first name (an empty entry names nothing), not the whole list.
    const std::string& list = t.TermNameList;
    // Empty entries are skipped: with ",", the list ",xterm,vt100" gives "xterm". When no entry
    // has text, the lowercased terminal type is used.
    for (size_t pos = 0; pos < list.size();) {
        size_t end = list.find(t.TermNameSeparator, pos);
        if (end == std::string::npos) end = list.size();
        if (end > pos) return host_->StoredTextUtf8(list.substr(pos, end - pos), false);
        pos = end + 1;
    }
    std::string name = t.TerminalType;
    for (char& c : name) c = char(std::tolower(uint8_t(c)));
    return name;
}

int32_t SshGlue::Rows() {
    int32_t columns = 80, rows = 24;
    host_->ConsoleSize(columns, rows);
    // A size that is zero or negative falls back to 24 rows; Columns falls back to 80 the same
    // way.
    return rows > 0 ? rows : 24;
}

int32_t SshGlue::Columns() {
    int32_t columns = 80, rows = 24;
    host_->ConsoleSize(columns, rows);
    return columns > 0 ? columns : 80;
}

uint8_t SshGlue::EraseChar() {
    return layer_.settings.ssh.BackspaceChar;
}

bool SshGlue::VerifyHostKey(std::string_view type, std::string_view keyText,
                            std::string_view fingerprint) {
    // The cache is checked for this host and port. The user is only asked through the callback,
    // which says whether the key changed, and the wait counts as dialog time.
    return InDialog([&] {
        return HostKeyVerify(hostName_, port_, type, keyText, [&](bool changed) {
            return HostKeyAnswer(host_->SshHostKeyQuestion(changed, hostName_, port_, fingerprint));
        });
    });
}

bool SshGlue::Random(uint8_t* out, size_t length) {
    return RandomBytes(out, length);
}

}  // namespace connections::ssh
