#include <algorithm>
#include <cctype>

#include "connections/connect_sequence.h"
#include "connections/connection_layer.h"

namespace connections {

namespace {

constexpr uint32_t kFirstPollMs = 1000;
constexpr uint16_t kMessageOobInline = 403;

std::string Num(int64_t value) {
    return std::to_string(value);
}

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t ch : text) out += ch < 0x100 ? char(ch) : '?';
    return out;
}

uint16_t DefaultPort(uint8_t method) {
    switch (method) {
        case kMethodRlogin:
            return 513;
        case kMethodSsh:
            return 22;
        default:
            return 23;
    }
}

}  // namespace

uint8_t ConnectionLayer::SocketOpen(uint8_t flag) {
    const uint8_t m = Method();
    if (sockets_ == nullptr || CommState[m] != kStateClosed) return kCommNoLibrary;
    security_->ResetSrpLastReply();
    SecurityChecked = false;
    dropHandled_ = false;
    if (flag == 0) return kCommOk;
    if (settings.HostName.empty()) return kCommUnknownHost;
    platform::Transport& t = *sockets_;
    t.ForgetNotifications();
    notifyRegistered_ = false;

    ConnectTarget target;
    target.host = SplitHostPort(settings.HostName, DefaultPort(m));
    if (!settings.SocksHost.empty()) target.socks = SplitHostPort(settings.SocksHost, 1080);
    target.rlogin = m == kMethodRlogin;
    // A port that is none is refused rather than replaced by another.
    if (!target.host.portValid || !target.socks.portValid) {
        BadPortName = !target.host.portValid ? settings.HostName : settings.SocksHost;
        return kCommBadHostPort;
    }

    if (!t.Open()) {
        host_->CommErrorBox("socket: " + Num(t.LastError()), 1);
        return kCommNoSocket;
    }
    CommState[m] = kStateOpening;
    if (target.rlogin) {
        // Rlogin hosts trust only privileged local ports; 0 takes any port.
        int32_t port = 1023;
        while (port > 0 && !t.Bind(uint16_t(port))) --port;
        if (port > 0) {
            host_->CommDebugLog("bind succeeded, port " + Num(port));
            target.localPort = uint16_t(port);
        } else if (t.Bind(0)) {
            host_->CommDebugLog("bind succeeded, port 0");
        } else {
            host_->CommErrorBox("bind: " + Num(t.LastError()), 1);
        }
    }

    ConnectSequence sequence(t, *host_, target);
    const bool connected = host_->RunConnect(sequence, t);
    if (!connected) {
        CommLastError = sequence.LastError();
        t.Close();
        CommState[m] = kStateClosed;
        host_->UpdateWindowTitle();
        return ConnectErrorToCommError(CommLastError, WinsockErrorNumber);
    }

    platform::Ipv4Address local;
    uint16_t localPort = 0;
    if (t.LocalAddress(local, localPort)) {
        LocalIpAddress = FormatAddress(local);
        host_->CommDebugLog("getsockname returns: " + LocalIpAddress + " port: " + Num(localPort));
    } else {
        host_->CommErrorBox("getsockname: " + Num(t.LastError()), 1);
    }
    if (!t.SetNonBlocking()) {
        SocketErrorCheck();
        // Closed again, so that the next open is not refused as "already open".
        t.Close();
        CommState[m] = kStateClosed;
        return kCommIoctlFailed;
    }

    CommState[m] = kStateOpen;
    CommLastError = 0;
    telnet.Reset();
    crPending_ = false;
    ConnectedHostName = settings.HostName;
    const bool guard = InputGuard;
    InputGuard = true;
    opening_ = true;
    security_->TelnetEncryptSupport("SRP", 0);
    if (m == kMethodRlogin) {
        rloginSizeAsked_ = false;
        rloginUrgentWaiting_ = false;
        SendRloginConnectionString();
    } else if (m == kMethodTelnet && settings.telnet.TelnetNegotiation) {
        telnet.SendInitialOffers();
    }
    opening_ = false;
    InputGuard = guard;

    if (m != kMethodRlogin && !t.SetOption(platform::SocketOption::OobInline, 1)) {
        host_->CommErrorBox(Narrow(host_->GetMessageText(kMessageOobInline)) + Num(t.LastError()),
                            1);
    }
    // Keys, replies and transfer acknowledgements are small writes: none may
    // wait for the host to acknowledge the one before it.
    if (!t.SetOption(platform::SocketOption::NoDelay, 1))
        host_->CommDebugLog("setsockopt(tcp_nodelay) error: " + Num(t.LastError()));
    LogSocketOptions();
    ReceiveMode = 1;
    t.ForgetNotifications();
    notifyRegistered_ = false;
    if (settings.SocketKeepAlive) {
        if (t.SetOption(platform::SocketOption::KeepAlive, 1)) {
            host_->CommDebugLog("SO_KEEPALIVE is set");
        } else {
            host_->CommErrorBox("setsockopt(so_keepalive) error: " + Num(t.LastError()), 1);
        }
    }
    host_->UpdateWindowTitle();
    nextRepoll_ = nextKeepAlive_ = Now() + kFirstPollMs;
    return kCommOk;
}

// The first bytes of an Rlogin connection: NUL, local user, NUL, remote user,
// NUL, terminal type/speed, NUL.
void ConnectionLayer::SendRloginConnectionString() {
    const TelnetSettings& ts = settings.telnet;
    std::string terminal = ts.TermNameList;
    if (terminal.empty()) {
        terminal = ts.TerminalType == "SCOANSI" ? "ansi" : ts.TerminalType;
        for (char& ch : terminal) ch = char(std::tolower(uint8_t(ch)));
    }
    // Each name in the host's set, as the user would type it; one that set cannot spell goes
    // empty, so that the host asks rather than takes another user's name.
    std::string field;
    std::string text(1, '\0');
    const bool spelt = host_->StoredTextToHost(settings.UserName, false, field);
    text += field + '\0';
    if (settings.UserName.empty()) {
        std::string name;
        if (host_->TelnetUserNamePrompt(name)) settings.UserName = name;
    }
    // The same name refused once is not refused (and told) again.
    if (!spelt || !host_->StoredTextToHost(settings.UserName, true, field)) field.clear();
    text += field + '\0';
    host_->StoredTextToHost(terminal, false, field);
    text += field + "/9600";
    text += '\0';
    if (!CommSendBuffer(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())))
        host_->CommDebugLog("Rlogin connection string not sent");
}

void ConnectionLayer::RloginDropToMark(platform::Transport& t) {
    uint8_t dropped[100];
    while (t.Urgent() == platform::UrgentState::BeforeMark) {
        if (t.Receive(dropped, int32_t(sizeof dropped)) <= 0) break;
    }
}

// The platform's notice of urgent data: what the host flushed goes first, so
// that the byte is never taken while output before its mark still waits.
void ConnectionLayer::RloginUrgentData() {
    if (Method() != kMethodRlogin || !CommIsOpen() || sockets_ == nullptr) return;
    RloginDropToMark(*sockets_);
    if (!CommIsOpen() || sockets_->Urgent() == platform::UrgentState::BeforeMark) return;
    RloginReadUrgent();
}

void ConnectionLayer::RloginReadUrgent() {
    if (Method() != kMethodRlogin || !CommIsOpen() || sockets_ == nullptr) return;
    uint8_t urgent[10];
    const int32_t n = sockets_->ReceiveUrgent(urgent, int32_t(sizeof urgent));
    // The notice can come with the urgent pointer, before the byte itself: the
    // byte is then read on a later receive (a host asking for the window size
    // would otherwise never get it).
    const bool waiting = n < 0 && sockets_->LastError() == platform::kSockWouldBlock;
    if (!(waiting && rloginUrgentWaiting_))
        host_->CommDebugLog("OOB data: recv = " + Num(n) + " data = " + Num(n > 0 ? urgent[0] : 0));
    rloginUrgentWaiting_ = waiting;
    for (int32_t i = 0; i < n; ++i) {
        switch (urgent[i]) {
            case 2:    // flush
            case 16:   // raw mode
            case 32:   // cooked mode
                break;
            case 128: {
                rloginSizeAsked_ = true;
                int32_t columns = 80, rows = 25;
                host_->ConsoleSize(columns, rows);
                RloginSendWindowSize(columns, rows - 1);
                break;
            }
            default:
                host_->CommDebugLog("Unknown OOB data: " + Num(urgent[i]));
                break;
        }
    }
}

void ConnectionLayer::RloginSendWindowSize(int32_t columns, int32_t rows) {
    uint8_t* m = rloginWindowMessage_;
    auto put = [](uint8_t* at, int32_t value) {
        const int32_t v = std::clamp(value, 0, 65535);
        at[0] = uint8_t(v >> 8);
        at[1] = uint8_t(v & 0xFF);
    };
    put(m + 4, rows);
    put(m + 6, columns);
    int32_t width = 0, height = 0;
    if (host_->WindowPixelSize(width, height)) {
        put(m + 8, width);
        put(m + 10, height);
    }
    (void)CommSendBuffer(m, 12);
    std::string line = "NAWS";
    for (int i = 4; i < 12; ++i) line += " " + Num(m[i]);
    host_->CommDebugLog(line);
}

void ConnectionLayer::LogSocketOptions() {
    struct Named {
        platform::SocketOption option;
        const char* name;
    };
    static constexpr Named kLogged[] = {{platform::SocketOption::ReceiveBuffer, "rcvbuf"},
                                        {platform::SocketOption::SendBuffer, "sndbuf"},
                                        {platform::SocketOption::NoDelay, "tcp_nodelay"},
                                        {platform::SocketOption::OobInline, "so_oobinline"}};
    for (const Named& n : kLogged) {
        int32_t value = 0;
        if (sockets_->GetOption(n.option, value)) {
            host_->CommDebugLog(std::string("getsockopt(") + n.name + "): " + Num(value));
        } else {
            host_->CommDebugLog(std::string("getsockopt(") + n.name +
                                ") error: " + Num(sockets_->LastError()));
        }
    }
}

std::string ConnectionLayer::GetLocalHostName() {
    std::string name = "N/A";
    if (!IsSocketMethod(Method()) || sockets_ == nullptr) return name;
    platform::Ipv4Address local;
    uint16_t port = 0;
    std::string found;
    if (sockets_->LocalAddress(local, port) && sockets_->NameOf(local, found)) name = found;
    return name;
}

}  // namespace connections
