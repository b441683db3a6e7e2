// SSH-2 packets after the version exchange: the key-exchange messages to the
// transport, the rest to the login and the one session channel.
#include <openssl/crypto.h>

#include <algorithm>

#include "connections/ssh/ssh_engine.h"

namespace connections::ssh {

namespace {

// Our number for the one session channel: the open request offers it, and window adjusts, data and
// close are acted on only when they cite it.
constexpr uint32_t kLocalChannel = 100;
// The receive window offered when the channel opens; each data packet is answered with an adjust
// for its own length, so the window never grows past this.
constexpr uint32_t kLocalWindow = 32768;
constexpr uint32_t kLocalMaxPacket = 16384;
// User names longer than this are cut to this many bytes before the login.
constexpr size_t kUserNameMax = 100;

// The terminal modes of the pseudo-terminal request: opcode and 32-bit value.
constexpr uint8_t kPtyModes[][2] = {{70, 1}, {72, 1}, {51, 1}, {36, 1}, {53, 1}, {30, 1},
                                    {38, 1}, {50, 1}, {55, 1}, {59, 1}, {91, 1}, {92, 0},
                                    {33, 0}, {37, 0}, {52, 0}, {54, 0}, {56, 0}, {57, 0},
                                    {71, 0}, {73, 0}, {74, 0}, {75, 0}};

}  // namespace

// Routes one decrypted SSH-2 payload by its type byte; the reader r starts just after that byte.
void SshEngine::Ssh2Packet(uint8_t type, WireReader& r) {
    // A disconnect is obeyed in any state, even mid key exchange; its reason code is read but not
    // used, and fatal_ is set only if nothing closed the engine first.
    if (type == 1) {
        uint32_t reason = 0;
        std::string text;
        r.Uint32(reason);
        r.String(text);
        services_.Log("Received disconnect message");
        if (!text.empty()) services_.Log("Server: " + text);
        if (state_ != kSshClosed) {
            state_ = kSshClosed;
            fatal_ = "Server sent disconnect: " + text;
        }
        return;
    }
    // Until the key exchange finishes, only the one expected message is taken, in the order server
    // init, reply, new keys; anything else, a login or channel message included, ends the
    // connection.
    if (kex_ != Kex::kDone) {
        if (kex_ == Kex::kWaitServerInit && type == 20) {
            // ServerKexInit is handed the whole payload including its type byte, one byte before
            // r's position, through to the end.
            ServerKexInit(r.Here() - 1, r.Remaining() + 1);
        } else if (kex_ == Kex::kWaitReply && type == 31) {
            KexReply(r);
        } else if (kex_ == Kex::kWaitNewKeys && type == 21) {
            NewKeys();
        } else {
            Fatal(kex_ == Kex::kWaitNewKeys ? "expected new-keys packet from server"
                                            : "expected key exchange packet from server");
        }
        return;
    }
    if (type == 20) {
        // The server starts a key re-exchange; keystrokes wait until it ends.
        SendKexInit();
        // Our own init goes out first; if sending it closed the connection, the server's init is
        // not processed.
        if (state_ != kSshClosed) ServerKexInit(r.Here() - 1, r.Remaining() + 1);
        return;
    }
    Ssh2Conn(type, r);
}

// Asks for a password, sends the password login request and waits for its result; it is called
// again after each refusal, so every failed try prompts anew.
void SshEngine::SendUserAuth() {
    std::string user = services_.UserName();
    if (user.size() > kUserNameMax) user.resize(kUserNameMax);
    std::string password;
    // An empty user name or a declined prompt cancels the login; the password buffer is wiped
    // before returning either way.
    if (user.empty() || !services_.Password(password)) {
        OPENSSL_cleanse(password.data(), password.size());
        Cancel("Login cancelled");
        return;
    }
    // SSH-2 names both in UTF-8; the prompts keep them in the ANSI code page.
    const std::string userUtf8 = services_.LoginTextUtf8(user);
    std::string passwordUtf8 = services_.LoginTextUtf8(password);
    // Each plain copy is wiped as soon as the next form of it exists; the UTF-8 copy is wiped once
    // it has been written into the packet.
    OPENSSL_cleanse(password.data(), password.size());
    auto& p = Start2(50);
    WireWriter w(p);
    w.String(userUtf8);
    w.String("ssh-connection");
    w.String("password");
    // False here means the request carries no new password, only the one to check.
    w.Bool(false);
    w.String(passwordUtf8);
    OPENSSL_cleanse(passwordUtf8.data(), passwordUtf8.size());
    Send2();
    conn_ = Conn::kWaitAuthResult;
}

// Writes only the request header (the server's channel number, the name and the reply flag) into
// out_ and leaves it unsent. Callers append the request's own fields to out_ and then call Send2,
// and nothing may start another packet in between.
void SshEngine::SendChannelRequest(std::string_view name, bool wantReply) {
    auto& p = Start2(98);
    WireWriter w(p);
    w.Uint32(remoteChannel_);
    w.String(name);
    w.Bool(wantReply);
}

void SshEngine::Ssh2Conn(uint8_t type, WireReader& r) {
    // Global requests are answered in every connection state, before the state switch below.
    if (type == 80) {
        // A global request (host keys, keep-alive): none is supported, and
        // the server gets its failure reply when it asked for one.
        std::string name;
        bool wantReply = false;
        r.String(name);
        r.Bool(wantReply);
        if (wantReply) {
            // The failure reply carries no fields, so only the type byte is sent.
            Start2(82);
            Send2();
        }
        return;
    }
    // Window adjusts count from the pty request on, a check that relies on the order of the Conn
    // values; earlier adjusts and adjusts for other channels are dropped.
    if (type == 93 && conn_ >= Conn::kWaitPty) {
        uint32_t channel = 0, add = 0;
        if (r.Uint32(channel) && r.Uint32(add) && channel == kLocalChannel) {
            // The sum saturates at the 32-bit maximum: a window of 0xFFFFFFF0 given 0x20 more
            // becomes 0xFFFFFFFF instead of wrapping to 0x10.
            remoteWindow_ =
                uint32_t(std::min<uint64_t>(uint64_t(remoteWindow_) + add, 0xFFFFFFFFu));
            // New room lets keystrokes that waited for the window go out, but only once the shell
            // runs.
            if (conn_ == Conn::kSession) FlushHeld();
        }
        return;
    }
    switch (conn_) {
        case Conn::kNotStarted:
            break;
        case Conn::kWaitServiceAccept:
            // Only the service-accept type is taken here; any other type ends the connection.
            if (type != 6) {
                Fatal("Server refused user authentication protocol, packet type " +
                      std::to_string(type));
                return;
            }
            SendUserAuth();
            return;
        case Conn::kWaitAuthResult: {
            // A banner can come before the result; it is shown and the state stays unchanged.
            if (type == 53) {
                ShowBanner(r);
                return;
            }
            if (type == 51) {
                // Only a password can be tried here: a server that will not
                // take one would otherwise be asked for it without end.
                std::string methods;
                r.String(methods);
                if (!NameListHas(methods, "password")) {
                    Fatal("The server does not accept a password for this user (it offers: " +
                          (methods.empty() ? std::string("nothing") : methods) + ")");
                    return;
                }
            }
            // Any result other than success, such as a failure that still lists password or an
            // unknown type, counts as a wrong password: the user sees the notice and is asked
            // again.
            if (type != 52) {
                const char denied[] = "Access denied\r\n";
                services_.Output(reinterpret_cast<const uint8_t*>(denied), sizeof denied - 1);
                services_.Log("Authentication refused");
                SendUserAuth();
                return;
            }
            services_.Log("Authentication successful");
            // On success the session channel is opened with our channel number, our window and the
            // largest packet we take.
            auto& p = Start2(90);
            WireWriter w(p);
            w.String("session");
            w.Uint32(kLocalChannel);
            w.Uint32(kLocalWindow);
            w.Uint32(kLocalMaxPacket);
            Send2();
            conn_ = Conn::kWaitOpen;
            return;
        }
        case Conn::kWaitOpen: {
            uint32_t recipient = 0;
            if (type != 91) {
                Fatal("Server refused to open a session");
                return;
            }
            // The confirmation must cite our channel; it then names the server's channel, window
            // and maximum packet, and all data sent later must respect these.
            if (!r.Uint32(recipient) || recipient != kLocalChannel) {
                Fatal("Server's channel confirmation cited wrong channel");
                return;
            }
            r.Uint32(remoteChannel_);
            r.Uint32(remoteWindow_);
            r.Uint32(remoteMaxPacket_);
            services_.Log("Opened channel for session");
            if (remoteMaxPacket_ == 0) {
                // No data packet fits a maximum of 0; keystrokes would wait
                // unseen for ever.
                services_.Log("Server's maximum packet is 0; using " +
                              std::to_string(kFallbackMaxPacket));
                remoteMaxPacket_ = kFallbackMaxPacket;
            }
            // The pty request carries the terminal name, columns, rows, zero pixel width and
            // height, and then the modes as one string.
            SendChannelRequest("pty-req", true);
            WireWriter w(out_);
            w.String(services_.TermName());
            w.Uint32(uint32_t(services_.Columns()));
            w.Uint32(uint32_t(services_.Rows()));
            w.Uint32(0);
            w.Uint32(0);
            std::vector<uint8_t> modes;
            WireWriter m(modes);
            // Each mode is an opcode byte and a 32-bit value, so the 22 entries make 110 bytes;
            // with the closing 0 byte the string is 111 bytes.
            for (const auto& mode : kPtyModes) {
                m.Byte(mode[0]);
                m.Uint32(mode[1]);
            }
            m.Byte(0);
            w.String(modes.data(), modes.size());
            Send2();
            // Send2 can fail and close the engine; a closed state is not overwritten.
            if (state_ != kSshClosed) state_ = kSshPtyRequested;
            conn_ = Conn::kWaitPty;
            return;
        }
        case Conn::kWaitPty:
            // A refused pty is shown to the user but is not fatal, and the session goes on without
            // one.
            if (type == 99) {
                services_.Log("Allocated pty");
            } else if (type == 100) {
                const char refused[] = "Server refused to allocate pty\r\n";
                services_.Output(reinterpret_cast<const uint8_t*>(refused), sizeof refused - 1);
            } else {
                Fatal("Server got confused by pty request");
                return;
            }
            // Each configured variable goes as its own request with no reply asked, so the next
            // success or failure that arrives answers the shell request.
            for (const auto& [name, value] : config_.environment) {
                SendChannelRequest("env", false);
                WireWriter w(out_);
                w.String(name);
                w.String(value);
                Send2();
            }
            // The shell request has no fields of its own, so it is sent straight after its header.
            SendChannelRequest("shell", true);
            Send2();
            conn_ = Conn::kWaitShell;
            return;
        case Conn::kWaitShell:
            if (type == 99) {
                services_.Log("Started a shell/command");
            } else if (type == 100) {
                Fatal("Server refused to start a shell/command");
                return;
            } else {
                Fatal("Server got confused by shell/command request");
                return;
            }
            // Keystrokes typed since the login have been held until now; FlushHeld sends them
            // within the server's window.
            if (state_ != kSshClosed) state_ = kSshSessionStarted;
            conn_ = Conn::kSession;
            FlushHeld();
            return;
        case Conn::kSession:
            switch (type) {
                case 94:
                case 95: {
                    // dataType starts at 1 so that plain and extended data share one path; it is
                    // read only for type 95 and is not used after that.
                    uint32_t channel = 0, dataType = 1;
                    const uint8_t* data = nullptr;
                    size_t length = 0;
                    if (!r.Uint32(channel) || (type == 95 && !r.Uint32(dataType)) ||
                        !r.String(data, length)) {
                        Fatal("Bad channel data packet");
                        return;
                    }
                    // Every kind of extended data is shown (standard error is
                    // not told apart) and its window given back, or the
                    // server would stop sending once the window is used up.
                    if (channel != kLocalChannel) return;
                    // Output comes before the adjust, so the window is given back only for data
                    // already passed on.
                    services_.Output(data, length);
                    // The window offered stays at its first size.
                    auto& p = Start2(93);
                    WireWriter w(p);
                    w.Uint32(remoteChannel_);
                    // The adjust returns exactly the bytes just used, which keeps the offered
                    // window at kLocalWindow.
                    w.Uint32(uint32_t(length));
                    Send2();
                    return;
                }
                case 98: {
                    // A request from the server is never carried out; when the server wants a
                    // reply it gets a failure naming the server's channel, and the channel it
                    // cited is not checked.
                    uint32_t channel = 0;
                    std::string name;
                    bool wantReply = false;
                    r.Uint32(channel);
                    r.String(name);
                    r.Bool(wantReply);
                    if (wantReply) {
                        auto& p = Start2(100);
                        WireWriter(p).Uint32(remoteChannel_);
                        Send2();
                    }
                    return;
                }
                // These types are accepted in a running session and need no action.
                case 96:
                case 99:
                case 100:
                    return;
                // On the server's close of our channel the engine closes it back, sends a
                // disconnect with reason code 11 and marks itself closed with "Session ended",
                // unless a failure closed it first.
                case 97: {
                    uint32_t channel = 0;
                    r.Uint32(channel);
                    if (channel != kLocalChannel) return;
                    auto& c = Start2(97);
                    WireWriter(c).Uint32(remoteChannel_);
                    Send2();
                    services_.Log("All channels closed. Disconnecting");
                    auto& d = Start2(1);
                    WireWriter w(d);
                    w.Uint32(11);
                    w.String("All open channels closed");
                    w.String("");
                    Send2();
                    if (state_ != kSshClosed) {
                        state_ = kSshClosed;
                        fatal_ = "Session ended";
                    }
                    return;
                }
                default:
                    break;
            }
            break;
        default:
            break;
    }
    // Any type not handled for the current state ends the connection, and so does any packet that
    // arrives in kNotStarted.
    Fatal("Strange packet received: type " + std::to_string(type));
}

// Sends held keystrokes in data packets, each no larger than what is held, the remote window or
// the remote maximum packet. With 40000 bytes held, a window of 32768 and a maximum of 16384, two
// packets of 16384 go, and 7232 bytes wait for the next window adjust.
void SshEngine::FlushHeld() {
    // Outside a running SSH-2 session, or while a key exchange runs, the bytes stay held.
    if (version_ != 2 || conn_ != Conn::kSession || kex_ != Kex::kDone) return;
    while (!held_.empty() && remoteWindow_ > 0 && state_ != kSshClosed) {
        const size_t n = std::min<size_t>({held_.size(), remoteWindow_, remoteMaxPacket_});
        // n can be zero only when remoteMaxPacket_ is 0; the loop stops instead of spinning.
        if (n == 0) break;
        auto& p = Start2(94);
        WireWriter w(p);
        w.Uint32(remoteChannel_);
        w.String(held_.data(), n);
        // When the send fails the engine is closed by then, and the bytes stay held with the
        // window unchanged.
        if (!Send2Checked()) return;
        remoteWindow_ -= uint32_t(n);
        // The window shrinks by what was sent, and the sent bytes are wiped from the front of the
        // held buffer.
        WipeFront(held_, n);
    }
}

// Bytes from the user: SSH-1 sends them at once, while SSH-2 queues them behind anything still
// held.
void SshEngine::SendData(const uint8_t* data, size_t length) {
    if (state_ == kSshClosed || length == 0) return;
    if (version_ == 1) {
        while (length > 0 && state_ != kSshClosed) {
            // SSH-1 sends pieces of at most 512 bytes, each as its own packet; 1300 bytes go as
            // 512, 512 and 276.
            const size_t n = std::min<size_t>(length, 512);
            SecureBytes body;
            WireWriter(body).String(data, n);
            Send1(16, body);
            data += n;
            length -= n;
        }
        return;
    }
    // Appending before flushing keeps order with the bytes an earlier window or key exchange held
    // back.
    held_.insert(held_.end(), data, data + length);
    FlushHeld();
}

void SshEngine::WindowSize(int32_t columns, int32_t rows) {
    // Before the session starts no size change is sent; the pty request carries the size.
    if (state_ != kSshSessionStarted) return;
    if (version_ == 1) {
        SecureBytes body;
        WireWriter w(body);
        // SSH-1 puts rows before columns, while the SSH-2 request below puts columns first.
        w.Uint32(uint32_t(rows));
        w.Uint32(uint32_t(columns));
        w.Uint32(0);
        w.Uint32(0);
        Send1(11, body);
        return;
    }
    SecureBytes fields;
    WireWriter w(fields);
    w.Uint32(uint32_t(columns));
    w.Uint32(uint32_t(rows));
    w.Uint32(0);
    w.Uint32(0);
    SendOrHoldRequest("window-change", fields);
}

void SshEngine::SendEnv(std::string_view name, std::string_view value) {
    // Only a started SSH-2 session takes an environment variable at run time.
    if (version_ != 2 || state_ != kSshSessionStarted) return;
    SecureBytes fields;
    WireWriter w(fields);
    w.String(name);
    w.String(value);
    SendOrHoldRequest("env", fields);
}

// A request made while a key re-exchange runs waits for its end, as
// keystrokes do; of several window changes only the last one counts.
void SshEngine::SendOrHoldRequest(std::string_view name, const SecureBytes& fields) {
    if (kex_ != Kex::kDone) {
        if (name == "window-change") {
            std::erase_if(heldRequests_, [](const auto& held) { return held.first == "window-change"; });
        }
        heldRequests_.emplace_back(std::string(name), fields);
        return;
    }
    // With no key exchange running, the header and then the saved fields go out as one packet,
    // with no reply asked.
    SendChannelRequest(name, false);
    out_.insert(out_.end(), fields.begin(), fields.end());
    Send2();
}

void SshEngine::FlushHeldRequests() {
    // The list is moved out first because SendOrHoldRequest adds to heldRequests_ again if a new
    // key exchange has begun; the clear leaves the moved-from list empty for certain.
    auto held = std::move(heldRequests_);
    heldRequests_.clear();
    for (const auto& [name, fields] : held) {
        // Once the connection closes, the remaining requests are dropped.
        if (state_ == kSshClosed) return;
        SendOrHoldRequest(name, fields);
    }
}

// The user-authentication banner (RFC 4252, section 5.4) on the screen as
// plain text: its line feeds as line ends, and every other control left out,
// DEL and the 8-bit controls 0x80-0x9F as well as the 7-bit ones, so that a
// server cannot use it to drive the terminal before the login. (A UTF-8
// character with a byte in that range loses the byte: the terminal may be
// reading 8-bit controls, and would act on it.)
void SshEngine::ShowBanner(WireReader& r) {
    std::string message;
    if (!r.String(message)) return;
    std::string shown;
    // For example, "a\x1b[2Jb\n" is shown as "a[2Jb\r\n": the escape byte goes and its printable
    // tail stays.
    for (char ch : message) {
        const auto b = uint8_t(ch);
        if (ch == '\n') {
            shown += "\r\n";
        } else if ((b >= 0x20 && b < 0x7F) || b >= 0xA0 || ch == '\t') {
            shown += ch;
        }
    }
    services_.Output(reinterpret_cast<const uint8_t*>(shown.data()), shown.size());
}

}  // namespace connections::ssh
