#include <algorithm>
#include <vector>

#include "connections/connection_layer.h"
#include "connections/ssh/ssh_glue.h"

namespace connections {

namespace {

constexpr uint32_t kSendTimeoutMs = 5000;
constexpr uint32_t kRepollMs = 1000;
constexpr int32_t kRoomWaitMs = 20;

bool Passed(uint32_t now, uint32_t deadline) {
    return static_cast<int32_t>(now - deadline) >= 0;
}

bool IsDisconnectCode(uint32_t code) {
    return code == platform::kSockConnectionAborted || code == platform::kSockConnectionReset ||
           code == platform::kSockNotConnected || code == platform::kSockShutdown;
}

}  // namespace

bool ConnectionLayer::CommSendBuffer(const uint8_t* bytes, int32_t count) {
    const uint8_t m = Method();
    platform::Transport* t = TransportOf(m);
    const bool serial = IsSerial();
    const bool piclan = IsPicLan();
    if ((t == nullptr && !serial && !piclan) || CommState[m] != kStateOpen || count < 0) return false;
    const uint32_t deadline = Now() + kSendTimeoutMs;
    const uint32_t connection = closedCount_;
    std::vector<uint8_t> encrypted;
    if (EncryptOutputHook != nullptr) {
        encrypted.assign(bytes, bytes + count);
        EncryptOutputHook(encrypted.data(), count);
        bytes = encrypted.data();
    }
    int32_t sent = 0;
    const bool stalled = sendStalled_ && stalledConnection_ == connection;
    sendStalled_ = false;
    // The wait for room ran out: the box once, and later sends do not wait again until the host
    // takes something.
    auto timedOut = [&] {
        if (stalled) {
            sendStalled_ = true;
            return false;
        }
        host_->CommErrorBox("Timeout on Send", 0);
        if (sent == 0) {
            sendStalled_ = true;
            stalledConnection_ = connection;
        }
        return false;
    };
    // While it waits for room the window goes on answering; closing it ends the wait.
    auto keepWaiting = [&] {
        return host_->KeepWaiting() && CommState[m] == kStateOpen &&
               closedCount_ == connection;
    };
    if (serial || piclan) {
        for (;;) {
            uint32_t writeError = 0;
            if (serial) {
                sent += serial_.SerialWrite(bytes + sent, count - sent, writeError);
            } else {
                const int32_t n = piclan_.Write(bytes + sent, count - sent);
                if (n < 0) writeError = uint32_t(n);
                if (n > 0) sent += n;
            }
            if (sent >= count) return true;
            if (writeError != 0) {
                CommLastError = writeError;
                return false;
            }
            if ((stalled && sent == 0) || Passed(Now(), deadline)) return timedOut();
            // The host's output keeps flowing while ours waits for room.
            CommReceive(ReceiveMode);
            if (CommState[m] != kStateOpen || closedCount_ != connection) return false;
            if (!keepWaiting()) return false;
            if (serial) serial_.Device()->WaitWritable(kRoomWaitMs);
        }
    }
    for (;;) {
        const int32_t result = t->Send(bytes + sent, count - sent);
        if (result >= 0 && sent + result >= count) return true;
        if ((stalled && sent == 0 && result <= 0) || Passed(Now(), deadline)) return timedOut();
        if (result < 0) {
            if (t->LastError() != platform::kSockWouldBlock) {
                SocketErrorCheck();
                return false;
            }
        } else {
            sent += result;
        }
        // The host's output keeps flowing while ours waits for room.
        if (m != kMethodSsh) CommReceive(ReceiveMode);
        // A receive may have closed the connection under us, or even opened
        // a new one.
        if (CommState[m] != kStateOpen || closedCount_ != connection) return false;
        if (!keepWaiting()) return false;
        // The socket took less than all: wait for room rather than asking it
        // again at once, but briefly, so that received bytes are still taken.
        const int32_t left = static_cast<int32_t>(deadline - Now());
        t->WaitWritable(std::clamp(left, 0, kRoomWaitMs));
    }
}

bool ConnectionLayer::CommSecurityReady() {
    const TelnetSettings& ts = settings.telnet;
    if (IsTelnet() && ts.SrpAuthMode == 2 && security_->SrpLastReply() != 2) {
        // Required means nothing leaves without the login: the connection ends
        // with this one message rather than refusing every later send with another.
        host_->LangMessageBoxShort("SRP authentication failed");
        if (CommIsOpen()) {
            CommClose();
            CommState[Method()] = kStateClosed;
            host_->UpdateWindowTitle();
        }
        return false;
    }
    if (IsTelnet() && ts.SrpEncryptMode == 2) {
        if (EncryptInputHook == nullptr || EncryptOutputHook == nullptr) {
            host_->LangMessageBoxShort("Encryption failed");
            return false;
        }
    }
    SecurityChecked = true;
    return true;
}

// Telnet escaping of a block: IAC is doubled and, unless this side sends in binary, a CR gets
// its NUL. The escaped block leaves in one send: a packet split from its CR NUL would wait
// for the host's delayed acknowledgement before its last byte could go.
bool ConnectionLayer::SendTelnetEscaped(const uint8_t* bytes, int32_t count) {
    const uint8_t* const end = bytes + count;
    const uint8_t cr = TelnetSendsCrNul() ? 13 : telnet::kIAC;
    const uint8_t* stop = bytes;
    while (stop != end && *stop != telnet::kIAC && *stop != cr) ++stop;
    if (stop == end) return CommSendBuffer(bytes, count);
    // Short blocks (keys, replies, transfer packets) are escaped on the stack.
    uint8_t local[1024];
    std::vector<uint8_t> large;
    uint8_t* out = local;
    if (count > int32_t(sizeof local) / 2) {
        large.resize(size_t(count) * 2);
        out = large.data();
    }
    int32_t n = int32_t(stop - bytes);
    std::copy(bytes, stop, out);
    for (const uint8_t* p = stop; p != end; ++p) {
        out[n++] = *p;
        if (*p == telnet::kIAC) {
            out[n++] = telnet::kIAC;
        } else if (*p == cr) {
            out[n++] = 0;
        }
    }
    return CommSendBuffer(out, n);
}

bool ConnectionLayer::CommSendByte(uint8_t b) {
    if (!CommIsOpen()) return false;
    if (!SecurityChecked && !CommSecurityReady()) return false;
    const uint8_t m = Method();
    if (m == kMethodTelnet && ((b == 13 && TelnetSendsCrNul()) || b == telnet::kIAC)) {
        const uint8_t pair[2] = {b, uint8_t(b == 13 ? 0 : telnet::kIAC)};
        return CommSendBuffer(pair, 2);
    }
    if (m == kMethodSsh) return ssh_->SendData(*host_, &b, 1);
    return CommSendBuffer(&b, 1);
}

bool ConnectionLayer::CommSendString(std::string_view text) {
    if (!CommIsOpen()) return false;
    if (!SecurityChecked && !CommSecurityReady()) return false;
    text = text.substr(0, 255);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t n = static_cast<int32_t>(text.size());
    const uint8_t m = Method();
    const bool hasIac = text.find(char(telnet::kIAC)) != std::string_view::npos;
    if (m == kMethodTelnet && hasIac) return CommSendBlock(bytes, n);
    if (m == kMethodSsh) return ssh_->SendData(*host_, bytes, n);
    if (m == kMethodTelnet && n > 0 && bytes[n - 1] == 13 && TelnetSendsCrNul()) {
        // Only a final CR is completed with its NUL.
        uint8_t withNul[256];
        std::copy(bytes, bytes + n, withNul);
        withNul[n] = 0;
        return CommSendBuffer(withNul, n + 1);
    }
    return CommSendBuffer(bytes, n);
}

bool ConnectionLayer::CommSendBlock(const uint8_t* bytes, int32_t count) {
    if (!CommIsOpen()) return false;
    if (!SecurityChecked && !CommSecurityReady()) return false;
    const uint8_t m = Method();
    if (m == kMethodSsh) return ssh_->SendData(*host_, bytes, count);
    if (m == kMethodTelnet) return SendTelnetEscaped(bytes, count);
    if (settings.AsciiCharDelay != 0) {
        for (int32_t i = 0; i < count; ++i) {
            if (!CommSendBuffer(bytes + i, 1)) return false;
            host_->FineDelay(settings.AsciiCharDelay);
        }
        return true;
    }
    return CommSendBuffer(bytes, count);
}

uint32_t ConnectionLayer::CommPoll() {
    const uint32_t onEntry = CommLastError;
    if (CommVerbose) host_->CommDebugFlush();
    const uint8_t m = Method();
    if (IsSocketMethod(m) && IsDisconnectCode(CommLastError)) {
        // Handled once: the code must not bring the same handling back on
        // every later poll.
        CommLastError = 0;
        Disconnected(false);
        return onEntry;
    }
    const uint32_t errors = CommLastError;
    CommLastError = 0;
    const uint32_t now = Now();
    if (Passed(now, nextRepoll_)) {
        // Also finds a host that closed the connection: its receive gives 0.
        const int32_t before = ring.write;
        CommReceive(0);
        if (ring.write != before) CommLastError = 0;
        nextRepoll_ = now + kRepollMs;
    }
    if (m == kMethodTelnet && settings.KeepAliveSeconds > 0 && CommIsOpen() &&
        Passed(now, nextKeepAlive_)) {
        const uint8_t nop[2] = {telnet::kIAC, telnet::kNOP};
        CommSendBuffer(nop, 2);
        const int32_t seconds = std::min(settings.KeepAliveSeconds, 2000000);
        nextKeepAlive_ = now + uint32_t(seconds) * 1000u;
    }
    const bool serialLine = m == kMethodSerial || m == kMethodModem;
    if (m == kMethodSerial && (errors & 2) != 0 && OverrunWarningPending) {
        host_->LangMessageBox(409);
        OverrunWarningPending = false;
    }
    if (errors != 0 && settings.StatusLine) {
        std::vector<StatusWord> words;
        if (serialLine && errors < 32) {
            if (errors & 2) words.push_back({10, 404, {}});
            if (errors & 4) words.push_back({20, 405, {}});
            if (errors & 8) words.push_back({30, 406, {}});
            if ((errors & 16) && host_->MonitorMode()) words.push_back({0, 407, {}});
        } else {
            words.push_back({10, 408, std::to_string(errors).substr(0, 6)});
        }
        if (!words.empty()) host_->WriteLineErrors(words);
    }
    return onEntry;
}

void ConnectionLayer::CommSendBreak() {
    if (IsSerial() && CommIsOpen()) serial_.SendBreak(*host_);
    if (IsPicLan() && CommIsOpen()) piclan_.Break();
    if (IsTelnet() && CommIsOpen()) {
        const uint8_t brk[2] = {telnet::kIAC, telnet::kBREAK};
        if (!CommSendBuffer(brk, 2)) CommLastError = kReplyNotSent;
    }
}

void ConnectionLayer::SerialSetXon() {
    if (CommIsOpen()) serial_.SetXon();
}

void ConnectionLayer::CommBreakCancel() {
    CommSendBreak();
    host_->ResetTypingState();
}

bool ConnectionLayer::CommFlowKeysLocal() const {
    const uint8_t m = Method();
    return m == kMethodNone || m == 3;
}

void ConnectionLayer::CommDropped(uint8_t reason) {
    CommState[Method()] = kStateUnavailable;
    host_->UpdateWindowTitle();
    if (reason == 1 && settings.ReconnectMode == 0) host_->SetExitCode(4);
}

void ConnectionLayer::TelnetSendWindowSize(int32_t columns, int32_t rows) {
    if (!CommIsOpen()) return;
    switch (Method()) {
        case kMethodSsh:
            ssh_->WindowSize(*host_, columns, rows);
            break;
        case kMethodTelnet:
            telnet.SendNaws(columns, rows);
            break;
        case kMethodRlogin:
            if (settings.telnet.SendWindowSize && rloginSizeAsked_)
                RloginSendWindowSize(columns, rows);
            break;
        default:
            break;
    }
}

}  // namespace connections
