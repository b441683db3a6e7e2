/*
 * Takes a socket connection from a host name to a usable line. It looks up the host (a dotted
 * address needs no lookup), then any SOCKS server, connects, and for SOCKS sends a SOCKS4 request
 * and waits for its reply. Poll runs the current step in a loop; each helper either sets `step_`
 * to the next step or calls Fail, which records the code for `CommLastError`. The host is always
 * looked up first, because the SOCKS request carries its address. Host:port splitting, address
 * parsing and formatting, and the error-code mapping sit beside the sequence.
 */
#include "connections/connect_sequence.h"

#include "connections/socks4.h"

namespace connections {

using platform::Ipv4Address;
using platform::Progress;

namespace {

// Compares through the signed difference so that a wrapped millisecond counter still works: now 5
// against deadline 0xFFFFFFF0 gives 21, so the deadline has passed. This holds while the two are
// less than 2^31 ms apart.
bool Passed(uint32_t now, uint32_t deadline) {
    return static_cast<int32_t>(now - deadline) >= 0;
}

std::string Num(int64_t value) {
    return std::to_string(value);
}

}  // namespace

// The name is everything before the first colon, or the whole text when there is none. "host:23  "
// gives "host" and port 23 once the trailing blanks are cut. "host:" has no digits, so it keeps
// the default port and sets portValid false.
HostAndPort SplitHostPort(std::string_view text, uint16_t defaultPort) {
    HostAndPort result{std::string(text.substr(0, text.find(':'))), defaultPort};
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return result;
    std::string_view digits = text.substr(colon + 1);
    while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
    uint32_t port = 0;
    bool valid = !digits.empty();
    for (char ch : digits) {
        // The bound is tested before each further digit, so a long run cannot overflow. For
        // "700000", port is 70000 when the sixth digit comes, and that digit marks the port
        // invalid.
        if (ch < '0' || ch > '9' || port > 65535) {
            valid = false;
            break;
        }
        port = port * 10 + uint32_t(ch - '0');
    }
    // The loop accepts 0 and exactly 70000, so the range is checked again here.
    if (valid && port >= 1 && port <= 65535) {
        result.port = uint16_t(port);
    } else {
        result.portValid = false;
    }
    return result;
}

// Each part takes at most three digits, so "1234.5.6.7" stops before the '4' and finds no dot
// there. Leading zeros such as "01" are accepted, and trailing text such as "1.2.3.4.5" is
// refused. On failure `address` is left untouched.
bool ParseDottedAddress(std::string_view text, Ipv4Address& address) {
    Ipv4Address parsed;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (p == end || *p != '.') return false;
            ++p;
        }
        unsigned value = 0;
        const char* start = p;
        while (p != end && *p >= '0' && *p <= '9' && p - start < 3)
            value = value * 10 + unsigned(*p++ - '0');
        if (p == start || value > 255) return false;
        parsed.octets[i] = uint8_t(value);
    }
    if (p != end) return false;
    address = parsed;
    return true;
}

std::string FormatAddress(const Ipv4Address& a) {
    return Num(a.octets[0]) + "." + Num(a.octets[1]) + "." + Num(a.octets[2]) + "." +
           Num(a.octets[3]);
}

// The connect codes are at least 10000 but are caught by the switch first. Any other code of at
// least 10000 becomes 17 and is copied out, so 10050 gives 17 with winsockErrorNumber 10050.
// Smaller codes give 8, and winsockErrorNumber is written only for 17.
uint8_t ConnectErrorToCommError(uint32_t lastError, int32_t& winsockErrorNumber) {
    switch (lastError) {
        case kConnectSocksTimeout:
        case platform::kSockTimedOut:
            return 11;
        case kConnectResolveFailed:
            return 12;
        case kConnectCancelled:
            return 13;
        case kConnectSocksRefused:
            return 14;
        case kConnectSocksMalformed:
            return 15;
        case platform::kSockConnectionRefused:
            return 16;
        case platform::kSockHostNotFound:
        case platform::kSockNoData:
            return 8;
        default:
            break;
    }
    if (lastError >= 10000) {
        winsockErrorNumber = static_cast<int32_t>(lastError);
        return 17;
    }
    return 8;
}

ConnectSequence::ConnectSequence(platform::Transport& transport, ConnectionHost& host,
                                 ConnectTarget target)
    : transport_(transport), host_(host), target_(std::move(target)) {
    status_ = u"Connecting...";
}

// Depends on `lookingUpSocks_`, which Poll sets before each StartResolve.
const std::string& ConnectSequence::CurrentName() const {
    return lookingUpSocks_ ? target_.socks.name : target_.host.name;
}

// Each byte of the name is widened on its own to a code unit from 0 to 255, so bytes above 127
// show as Latin-1 characters.
void ConnectSequence::Show(uint16_t messageId, std::string_view name) {
    status_ = host_.GetMessageText(messageId);
    for (char ch : name) status_ += char16_t(uint8_t(ch));
}

// Steps that finish at once run back to back in the same call. Poll returns only when a wait step
// has nothing yet, or at Done or Failed. `now` is used only for the SOCKS timing.
Progress ConnectSequence::Poll(uint32_t now) {
    // Each pass either moves to a later step or waits, so this ends.
    for (;;) {
        switch (step_) {
            case Step::ResolveHost:
                lookingUpSocks_ = false;
                StartResolve();
                break;
            case Step::ResolveSocks:
                lookingUpSocks_ = true;
                StartResolve();
                break;
            case Step::WaitHostLookup:
            case Step::WaitSocksLookup: {
                Ipv4Address address;
                int32_t error = 0;
                const Progress r = transport_.PollLookup(address, error);
                if (r == Progress::Pending) return Progress::Pending;
                LookupResult(r, address, error);
                break;
            }
            case Step::ConnectHost:
            case Step::ConnectSocks:
                StartConnect();
                break;
            case Step::WaitConnect: {
                int32_t error = 0;
                const Progress r = transport_.PollConnect(error);
                if (r == Progress::Pending) return Progress::Pending;
                if (r == Progress::Done) {
                    Connected();
                } else {
                    host_.CommDebugLog("Select error: " + Num(error));
                    Fail(uint32_t(error));
                }
                break;
            }
            case Step::SendSocks:
                SendSocksRequest(now);
                break;
            case Step::WaitSocksReply:
                // The reply is received at most once every kSocksPollMs (100 ms).
                if (!Passed(now, nextSocksPoll_)) return Progress::Pending;
                nextSocksPoll_ = now + kSocksPollMs;
                PollSocksReply(now);
                // PollSocksReply leaves the step unchanged while the reply is incomplete and the
                // deadline is not reached. Any other outcome loops round to Done or Failed.
                if (step_ == Step::WaitSocksReply) return Progress::Pending;
                break;
            case Step::Done:
                return Progress::Done;
            case Step::Failed:
                return Progress::Failed;
        }
    }
}

void ConnectSequence::Cancel() {
    // A finished sequence keeps its result and its recorded error.
    if (step_ == Step::Done || step_ == Step::Failed) return;
    transport_.CancelPending();
    host_.CommDebugLog("USER CANCEL");
    Fail(kConnectCancelled);
}

void ConnectSequence::StartResolve() {
    const std::string& name = CurrentName();
    Ipv4Address address;
    const bool dotted = ParseDottedAddress(name, address);
    host_.CommDebugLog("inet_addr gives " + (dotted ? FormatAddress(address) : "255.255.255.255"));
    if (dotted) {
        Resolved(address);
        return;
    }
    Show(kMessageResolving, name);
    int32_t error = 0;
    const Progress r = transport_.StartLookup(name, address, error);
    if (r == Progress::Pending) {
        step_ = lookingUpSocks_ ? Step::WaitSocksLookup : Step::WaitHostLookup;
    } else if (r == Progress::Unavailable) {
        host_.CommDebugLog("WSAAsyncGetHostByName: " + Num(transport_.LastError()));
        LookupBlocking();
    } else {
        LookupResult(r, address, error);
    }
}

void ConnectSequence::LookupResult(Progress result, const Ipv4Address& address, int32_t error) {
    if (result != Progress::Done) {
        host_.CommDebugLog("WSAAsyncGetHostByName (GOT_RESOLVE): " + Num(error));
        Fail(uint32_t(error));
    } else if (address == Ipv4Address{}) {
        host_.CommDebugLog("Invalid IP returned by WSAAsyncGetHostByName");
        LookupBlocking();
    } else {
        host_.CommDebugLog("WSAAsyncgethostbyname gives " + FormatAddress(address));
        Resolved(address);
    }
}

// Blocks the caller until the transport answers; it fails on an error or on an all-zero address.
void ConnectSequence::LookupBlocking() {
    Ipv4Address address;
    int32_t error = 0;
    if (transport_.LookupNow(CurrentName(), address, error) == Progress::Done &&
        address != Ipv4Address{}) {
        host_.CommDebugLog("gethostbyname gives " + FormatAddress(address));
        Resolved(address);
    } else {
        host_.CommDebugLog("GetHostByName: " + Num(error));
        Fail(uint32_t(error));
    }
}

void ConnectSequence::Resolved(const Ipv4Address& address) {
    if (lookingUpSocks_) {
        socksAddress_ = address;
        step_ = Step::ConnectSocks;
    } else {
        hostAddress_ = address;
        // The request carries the host's address, so the host is looked up
        // here even when a SOCKS server makes the connection.
        step_ = target_.socks.name.empty() ? Step::ConnectHost : Step::ResolveSocks;
    }
}

void ConnectSequence::StartConnect() {
    // Remembered so that Connected knows whether a SOCKS request must follow.
    connectingSocks_ = step_ == Step::ConnectSocks;
    const HostAndPort& to = connectingSocks_ ? target_.socks : target_.host;
    Show(kMessageConnectingTo, to.name);
    host_.CommDebugLog(to.name + ":" + Num(to.port));
    int32_t error = 0;
    Progress r =
        transport_.StartConnect(connectingSocks_ ? socksAddress_ : hostAddress_, to.port, error);
    // Each local port still tied to an earlier connection to this host is
    // given up for the next lower one.
    while (r == Progress::Failed && target_.rlogin && error == platform::kSockAddressInUse) {
        // When Rebind fails it has already called Fail, so the method returns without
        // ConnectStarted.
        if (!Rebind(error)) return;
        r = transport_.StartConnect(connectingSocks_ ? socksAddress_ : hostAddress_, to.port,
                                    error);
    }
    ConnectStarted(r, error);
}

// Rlogin: a new socket bound to the next lower local port, until one is free.
bool ConnectSequence::Rebind(int32_t& error) {
    // Each try uses a fresh socket: from local port 1023 it binds 1022, then 1021, and so on. When
    // a socket cannot be opened, or the port would go below 1, the transport's last error is
    // recorded as the failure.
    while (target_.localPort > 1) {
        transport_.CancelPending();
        transport_.Close();
        if (!transport_.Open()) break;
        --target_.localPort;
        if (transport_.Bind(target_.localPort)) return true;
    }
    error = transport_.LastError();
    host_.CommDebugLog("re-bind: " + Num(error));
    Fail(uint32_t(error));
    return false;
}

// A connect that completes at once is treated the same as one that completes later through
// WaitConnect.
void ConnectSequence::ConnectStarted(Progress result, int32_t error) {
    if (result == Progress::Pending) {
        step_ = Step::WaitConnect;
    } else if (result == Progress::Done) {
        Connected();
    } else {
        host_.CommDebugLog("connect: " + Num(error));
        transport_.CancelPending();
        Fail(uint32_t(error));
    }
}

void ConnectSequence::Connected() {
    step_ = connectingSocks_ ? Step::SendSocks : Step::Done;
}

void ConnectSequence::SendSocksRequest(uint32_t now) {
    Show(kMessageConnectingTo, target_.host.name);
    const auto request = BuildSocks4Request(target_.host.port, hostAddress_);
    // Set before the send, so SocksRequestSent is true even when the send fails.
    socksSent_ = true;
    // A request that cannot go out fails now rather than after the reply wait.
    if (transport_.Send(request.data(), int32_t(request.size())) != int32_t(request.size())) {
        const int32_t error = transport_.LastError();
        host_.CommDebugLog("send error: " + Num(error));
        Fail(uint32_t(error));
        return;
    }
    // The timeout and the first poll are counted from the moment the request went out;
    // socksReplyWaitMs defaults to 120000.
    socksDeadline_ = now + target_.socksReplyWaitMs;
    nextSocksPoll_ = now + kSocksPollMs;
    step_ = Step::WaitSocksReply;
}

// Each receive asks only for the bytes still missing: after 3 of 8 it asks for 5 at offset 3. A
// partial reply that is neither Granted nor Refused keeps the wait going.
void ConnectSequence::PollSocksReply(uint32_t now) {
    static_assert(sizeof socksReply_ == kSocksReplyLength);
    // Only the reply's own bytes are taken: what follows it is the host's.
    const int32_t n =
        transport_.Receive(socksReply_ + socksReplyHave_, kSocksReplyLength - socksReplyHave_);
    if (n < 0) {
        const int32_t error = transport_.LastError();
        if (error != platform::kSockWouldBlock) {
            host_.CommDebugLog("recv error: " + Num(error));
            Fail(uint32_t(error));
            return;
        }
    } else if (n == 0) {
        // The server closed the connection before its whole reply.
        host_.CommDebugLog("recv error: i=" + Num(socksReplyHave_));
        Fail(kConnectSocksMalformed);
        return;
    } else {
        socksReplyHave_ += n;
        const SocksReply parsed = ParseSocks4Reply(socksReply_, socksReplyHave_);
        if (parsed.kind == SocksReplyKind::Granted) {
            step_ = Step::Done;
            return;
        }
        if (parsed.kind == SocksReplyKind::Refused) {
            host_.CommDebugLog("SOCKS server refused: " + Num(parsed.code));
            Fail(kConnectSocksRefused);
            return;
        }
    }
    // Reached after a would-block or a partial reply as well, so a server that stalls still times
    // out.
    if (Passed(now, socksDeadline_)) {
        if (socksReplyHave_ > 0) host_.CommDebugLog("recv error: i=" + Num(socksReplyHave_));
        status_ = u"\rSOCKS timeout";
        host_.CommDebugLog("\rSOCKS timeout");
        Fail(kConnectSocksTimeout);
    }
}

// The only place `step_` becomes Failed; a later failure overwrites the code.
void ConnectSequence::Fail(uint32_t code) {
    lastError_ = code;
    step_ = Step::Failed;
}

// Waits 10 ms on the transport between polls; returns true only for Done.
bool RunConnectSequence(ConnectSequence& sequence, platform::Transport& transport,
                        ConnectionHost& host) {
    for (;;) {
        const Progress r = sequence.Poll(host.Milliseconds());
        if (r != Progress::Pending) return r == Progress::Done;
        transport.Wait(10);
    }
}

}  // namespace connections
