/*
 * Carries one TCP stream over Winsock 1.1. Lookup and connect are either asynchronous, with
 * results posted to the dialog window and handed to LookupFinished and ConnectFinished, or polled
 * through select and non-blocking calls. Received bytes go from recv into a staging buffer, from
 * which Receive and Peek serve the caller. BytesAvailable, Readable and Wait decide when the
 * socket is asked again, helped by a known-empty mark that every socket notice clears through
 * noticesSeen. The expected order of calls is Startup, Open, optionally Bind, then StartConnect
 * polled with PollConnect until no longer Pending, then EnsureNotifications so that
 * HandleSocketNotify drives receiving; Close and Shutdown undo these.
 */
#include "connections/win32/winsock_transport.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "connections/comm_interface.h"
#include "connections/win32/socket_notify.h"

namespace connections {

// The one transport whose state this file's free functions share.
WinsockTransport winsockTransport;

using platform::Ipv4Address;
using platform::Progress;

namespace {

// Set by Stage on every receive that returned bytes; read through LastSocketBytesTick.
DWORD lastBytesTick = 0;
// Socket notices handled so far: a socket found empty is asked again only after the next one.
uint32_t noticesSeen = 0;

// Fails, with address zeroed, unless the entry has at least one address of at least four bytes;
// only the first address is used.
bool FirstAddress(const hostent* entry, Ipv4Address& address) {
    if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr ||
        entry->h_length < 4) {
        address = {};
        return false;
    }
    std::memcpy(address.octets, entry->h_addr_list[0], 4);
    return true;
}

// Sets level to SOL_SOCKET, or IPPROTO_TCP for NoDelay; an option outside the switch gives false,
// and the callers then do nothing.
bool OptionName(platform::SocketOption option, int& level, int& name) {
    level = SOL_SOCKET;
    switch (option) {
        case platform::SocketOption::ReceiveBuffer:
            name = SO_RCVBUF;
            return true;
        case platform::SocketOption::SendBuffer:
            name = SO_SNDBUF;
            return true;
        case platform::SocketOption::NoDelay:
            level = IPPROTO_TCP;
            name = TCP_NODELAY;
            return true;
        case platform::SocketOption::OobInline:
            name = SO_OOBINLINE;
            return true;
        case platform::SocketOption::KeepAlive:
            name = SO_KEEPALIVE;
            return true;
    }
    return false;
}

}  // namespace

DWORD LastSocketBytesTick() {
    return lastBytesTick;
}

bool HandleSocketNotify(UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_SOCKETNOTIFY) return false;
    // Every notice moves the counter, which ends any known-empty mark taken before it, so the next
    // availability check asks the socket again.
    ++noticesSeen;
    // Urgent data is the host's control bytes, not part of its output.
    if (WSAGETSELECTEVENT(lParam) == FD_OOB) {
        RloginUrgentData();
    } else {
        // Read and close notices both go to the common receive poll, which finds an end of stream
        // as a zero-byte receive.
        CommPollReceive();
    }
    return true;
}

WinsockTransport::~WinsockTransport() {
    // The socket is closed and any lookup cancelled before WSACleanup ends this process's use of
    // Winsock.
    Close();
    Shutdown();
}

// Returns -1 so a wrapper can return Fail() directly, or use the comma form to return false after
// recording the error.
int32_t WinsockTransport::Fail() {
    lastError_ = WSAGetLastError();
    return -1;
}

void WinsockTransport::SetNotifyWindow(HWND window) {
    notifyWindow_ = window;
}

void WinsockTransport::SetDialogWindow(HWND window) {
    dialogWindow_ = window;
}

bool WinsockTransport::Startup() {
    if (started_) return true;
    WSADATA data{};
    const int r = WSAStartup(MAKEWORD(1, 1), &data);
    if (r != 0) {
        // WSAStartup reports its error as its return value, not through WSAGetLastError.
        lastError_ = r;
        return false;
    }
    // Only version 1.1 is what the layer was made for.
    if (data.wVersion != MAKEWORD(1, 1)) {
        // On a version mismatch lastError_ is left as it was; started_ stays false.
        WSACleanup();
        return false;
    }
    started_ = true;
    return true;
}

void WinsockTransport::Shutdown() {
    if (!started_) return;
    CancelLookup();
    WSACleanup();
    started_ = false;
}

bool WinsockTransport::Open() {
    // Reopening drops any earlier socket, together with its staged bytes and pending end or error.
    Close();
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket_ == INVALID_SOCKET) {
        Fail();
        return false;
    }
    return true;
}

bool WinsockTransport::Bind(uint16_t localPort) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(localPort);
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return Fail(), false;
    return true;
}

void WinsockTransport::Close() {
    CancelLookup();
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    socket_ = INVALID_SOCKET;
    // Staged bytes are discarded, but the staging buffer stays allocated for the next socket.
    stagedAt_ = stagedEnd_ = 0;
    nonBlocking_ = endPending_ = emptyUntilNotice_ = false;
    errorPending_ = 0;
    registeredWindow_ = nullptr;
    connecting_ = false;
    connectState_ = Progress::Unavailable;
}

void WinsockTransport::CancelLookup() {
    if (lookupTask_ != nullptr) WSACancelAsyncRequest(lookupTask_);
    lookupTask_ = nullptr;
}

Progress WinsockTransport::StartLookup(std::string_view name, Ipv4Address&, int32_t&) {
    if (dialogWindow_ == nullptr) return Progress::Unavailable;
    CancelLookup();
    const std::string text(name);
    lookupState_ = Progress::Pending;
    // The reply is written into lookupBuffer_ and announced as WM_LOOKUPDONE to the dialog window,
    // whose handler must pass it to LookupFinished; the address and error outputs are unused here.
    lookupTask_ = WSAAsyncGetHostByName(dialogWindow_, WM_LOOKUPDONE, text.c_str(), lookupBuffer_,
                                        sizeof lookupBuffer_);
    if (lookupTask_ == nullptr) {
        Fail();
        lookupState_ = Progress::Unavailable;
        return Progress::Unavailable;
    }
    return Progress::Pending;
}

void WinsockTransport::LookupFinished(LPARAM lParam) {
    if (lookupTask_ == nullptr) return;  // cancelled meanwhile
    lookupTask_ = nullptr;
    // The error rides in the message's lParam; zero means lookupBuffer_ now holds a hostent.
    lookupError_ = WSAGETASYNCERROR(lParam);
    lookupState_ = lookupError_ == 0 ? Progress::Done : Progress::Failed;
}

Progress WinsockTransport::PollLookup(Ipv4Address& address, int32_t& error) {
    if (lookupState_ == Progress::Done) {
        // Each poll of a finished lookup reads the address again from the buffer; Pending and
        // Unavailable leave both outputs untouched.
        FirstAddress(reinterpret_cast<const hostent*>(lookupBuffer_), address);
    } else if (lookupState_ == Progress::Failed) {
        error = lastError_ = lookupError_;
    }
    return lookupState_;
}

Progress WinsockTransport::LookupNow(std::string_view name, Ipv4Address& address, int32_t& error) {
    const std::string text(name);
    // Blocks until the name is resolved or the lookup fails.
    const hostent* entry = ::gethostbyname(text.c_str());
    if (entry == nullptr) {
        Fail();
        error = lastError_;
        return Progress::Failed;
    }
    FirstAddress(entry, address);
    return Progress::Done;
}

Progress WinsockTransport::StartConnect(const Ipv4Address& address, uint16_t port, int32_t& error) {
    connecting_ = true;
    connectState_ = Progress::Pending;
    if (dialogWindow_ != nullptr) {
        // Asynchronous selection also makes the socket non-blocking, and the outcome arrives as
        // WM_CONNECTDONE for ConnectFinished; a failure here is only recorded.
        if (WSAAsyncSelect(socket_, dialogWindow_, WM_CONNECTDONE, FD_CONNECT) != 0) Fail();
    } else {
        u_long on = 1;
        // If FIONBIO fails, connect below blocks and its immediate result is final.
        if (::ioctlsocket(socket_, FIONBIO, &on) == 0) nonBlocking_ = true;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    std::memcpy(&to.sin_addr, address.octets, 4);
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        // The event still comes for a socket under asynchronous selection.
        if (dialogWindow_ == nullptr) connectState_ = Progress::Done;
        // Success still answers Pending, so the caller always learns the outcome from PollConnect.
        return Progress::Pending;
    }
    // WSAEWOULDBLOCK is the normal answer of a non-blocking connect still in progress.
    if (WSAGetLastError() == WSAEWOULDBLOCK) return Progress::Pending;
    Fail();
    error = lastError_;
    connecting_ = false;
    // The failed socket's selection is dropped, so no connect event is posted afterwards.
    if (dialogWindow_ != nullptr) WSAAsyncSelect(socket_, dialogWindow_, 0, 0);
    return Progress::Failed;
}

void WinsockTransport::ConnectFinished(LPARAM lParam) {
    // A late event after CancelPending or a finished poll is ignored.
    if (!connecting_) return;
    connectError_ = WSAGETSELECTERROR(lParam);
    connectState_ = connectError_ == 0 ? Progress::Done : Progress::Failed;
}

Progress WinsockTransport::PollConnect(int32_t& error) {
    if (!connecting_) {
        error = WSAENOTCONN;
        return Progress::Failed;
    }
    if (connectState_ == Progress::Pending && dialogWindow_ == nullptr) {
        // Polled: writable means connected, an exception set means failed.
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(socket_, &writable);
        FD_SET(socket_, &failed);
        timeval zero{0, 0};
        if (::select(0, nullptr, &writable, &failed, &zero) > 0) {
            if (FD_ISSET(socket_, &failed)) {
                int soError = 0;
                int len = sizeof soError;
                ::getsockopt(socket_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError),
                             &len);
                // An exception with SO_ERROR reading zero is still reported as a failure, using
                // WSAECONNREFUSED.
                connectError_ = soError != 0 ? soError : WSAECONNREFUSED;
                connectState_ = Progress::Failed;
            } else {
                connectState_ = Progress::Done;
            }
        }
    }
    if (connectState_ == Progress::Pending) return Progress::Pending;
    // Any result other than Pending ends the attempt, so later polls answer WSAENOTCONN.
    connecting_ = false;
    // The connect event is no longer wanted.
    if (dialogWindow_ != nullptr) WSAAsyncSelect(socket_, dialogWindow_, 0, 0);
    if (connectState_ == Progress::Failed) {
        error = lastError_ = connectError_;
        return Progress::Failed;
    }
    return Progress::Done;
}

void WinsockTransport::CancelPending() {
    CancelLookup();
    // Unavailable makes a later PollLookup report nothing, even if a reply was already stored.
    lookupState_ = Progress::Unavailable;
    if (socket_ != INVALID_SOCKET && dialogWindow_ != nullptr) {
        WSAAsyncSelect(socket_, dialogWindow_, 0, 0);
    }
    connecting_ = false;
}

int32_t WinsockTransport::Send(const uint8_t* bytes, int32_t count) {
    const int n = ::send(socket_, reinterpret_cast<const char*>(bytes), count, 0);
    // May send fewer than count bytes; the caller gets the number taken.
    return n == SOCKET_ERROR ? Fail() : n;
}

int32_t WinsockTransport::Stage() {
    // The staging buffer is allocated on first use and kept until the transport goes.
    if (!staging_) staging_ = std::make_unique<uint8_t[]>(kStagingSize);
    const int n = ::recv(socket_, reinterpret_cast<char*>(staging_.get()), kStagingSize, 0);
    if (n == SOCKET_ERROR) {
        Fail();
        if (lastError_ == WSAEWOULDBLOCK) SocketEmptied();
        return -1;
    }
    if (n == 0) {
        // Zero means the peer closed the stream; lastError_ is taken anyway, so it holds whatever
        // Winsock last set.
        lastError_ = WSAGetLastError();
        return 0;
    }
    // Less than asked for: the socket held no more at that moment. But a receive that still
    // took a great deal shows the host sending faster than its bytes are worked through, so
    // more has surely come meanwhile: the next "how many wait" asks the socket again instead
    // of waiting for the notice (a receive that finds nothing marks the socket empty).
    if (n < kStreamingReceive) SocketEmptied();
    // Each Stage replaces the staged bytes, so it is called only when none are left.
    stagedAt_ = 0;
    stagedEnd_ = n;
    lastBytesTick = GetTickCount();
    return n;
}

int32_t WinsockTransport::Receive(uint8_t* bytes, int32_t count) {
    if (count <= 0) return 0;
    // Staged bytes are served before a deferred error or end, so data received ahead of a close is
    // not lost.
    if (Staged() == 0) {
        if (errorPending_ != 0) {
            lastError_ = std::exchange(errorPending_, 0);
            return -1;
        }
        if (endPending_) return 0;
        const int32_t n = Stage();
        if (n <= 0) return n;
    }
    // For example, with 100 bytes staged and count 30, 30 are copied and stagedAt_ becomes 30;
    // when it reaches 100 both positions go back to 0.
    const int32_t n = std::min(count, Staged());
    std::memcpy(bytes, staging_.get() + stagedAt_, size_t(n));
    stagedAt_ += n;
    if (stagedAt_ == stagedEnd_) stagedAt_ = stagedEnd_ = 0;
    return n;
}

int32_t WinsockTransport::Peek(uint8_t* bytes, int32_t count) {
    if (Staged() > 0) {
        // Staged bytes are copied without being consumed; a negative count copies nothing.
        const int32_t n = std::clamp(count, 0, Staged());
        std::memcpy(bytes, staging_.get() + stagedAt_, size_t(n));
        return n;
    }
    // With nothing staged the socket is peeked directly, bypassing the staging buffer.
    const int n = ::recv(socket_, reinterpret_cast<char*>(bytes), count, MSG_PEEK);
    return n == SOCKET_ERROR ? Fail() : n;
}

void WinsockTransport::SocketEmptied() {
    emptyUntilNotice_ = true;
    // Records which notice the socket was found empty under; KnownEmpty holds only until the next
    // one.
    emptyAtNotice_ = noticesSeen;
}

bool WinsockTransport::KnownEmpty() const {
    // Trusted only while notices are registered, since only then will a notice come to clear it.
    return emptyUntilNotice_ && registeredWindow_ != nullptr && emptyAtNotice_ == noticesSeen;
}

int32_t WinsockTransport::BytesAvailable() {
    if (Staged() > 0) return Staged();
    if (errorPending_ != 0 || endPending_) return 0;
    if (KnownEmpty()) return 0;
    // A non-blocking socket is asked by a real receive, which stages the bytes; an end or an error
    // other than would-block is kept for Receive to report.
    if (nonBlocking_) {
        const int32_t n = Stage();
        if (n > 0) return n;
        if (n == 0) {
            endPending_ = true;
        } else if (lastError_ != WSAEWOULDBLOCK) {
            errorPending_ = lastError_;
        }
        return 0;
    }
    u_long n = 0;
    if (::ioctlsocket(socket_, FIONREAD, &n) != 0) return Fail();
    // FIONREAD's count is capped at the largest int32 value.
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(n);
}

int WinsockTransport::Readable() {
    if (Staged() > 0) return 1;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    timeval zero{0, 0};
    const int r = ::select(0, &readable, nullptr, nullptr, &zero);
    if (r == SOCKET_ERROR) return Fail();
    // Readable data ends any known-empty mark, so BytesAvailable asks the socket again.
    if (r > 0) emptyUntilNotice_ = false;
    return r > 0 ? 1 : 0;
}

bool WinsockTransport::SetNonBlocking() {
    u_long on = 1;
    if (::ioctlsocket(socket_, FIONBIO, &on) != 0) return Fail(), false;
    nonBlocking_ = true;
    return true;
}

bool WinsockTransport::SetOption(platform::SocketOption option, int32_t value) {
    int level = 0, name = 0;
    if (!OptionName(option, level, name)) return false;
    // Every option, buffer sizes included, is passed as an int-sized BOOL.
    BOOL v = value;
    if (::setsockopt(socket_, level, name, reinterpret_cast<const char*>(&v), sizeof v) != 0)
        return Fail(), false;
    return true;
}

bool WinsockTransport::GetOption(platform::SocketOption option, int32_t& value) {
    int level = 0, name = 0;
    if (!OptionName(option, level, name)) return false;
    int v = 0;
    int len = sizeof v;
    if (::getsockopt(socket_, level, name, reinterpret_cast<char*>(&v), &len) != 0)
        return Fail(), false;
    value = v;
    return true;
}

bool WinsockTransport::LocalAddress(Ipv4Address& address, uint16_t& port) {
    sockaddr_in a{};
    int len = sizeof a;
    if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return Fail(), false;
    std::memcpy(address.octets, &a.sin_addr, 4);
    port = ntohs(a.sin_port);
    return true;
}

bool WinsockTransport::NameOf(const Ipv4Address& address, std::string& name) {
    const hostent* entry =
        ::gethostbyaddr(reinterpret_cast<const char*>(address.octets), 4, AF_INET);
    if (entry == nullptr || entry->h_name == nullptr) return false;
    name = entry->h_name;
    return true;
}

platform::UrgentState WinsockTransport::Urgent() {
    if (socket_ == INVALID_SOCKET) return platform::UrgentState::None;
    // An urgent byte not yet read puts the socket in the exception set.
    fd_set urgent;
    FD_ZERO(&urgent);
    FD_SET(socket_, &urgent);
    timeval zero{0, 0};
    if (::select(0, nullptr, nullptr, &urgent, &zero) <= 0) return platform::UrgentState::None;
    // A receive stops at the mark, so what was taken off the socket ahead of
    // the ring lies before it.
    if (Staged() > 0) return platform::UrgentState::BeforeMark;
    // With urgent data kept out of line, Winsock answers FALSE while the urgent
    // byte waits, and TRUE when none does; Wine answers FALSE only
    // once the reads have reached the mark. So TRUE while the byte waits means
    // ordinary data before the mark is still unread, and FALSE leaves nothing
    // that can be known to lie before it.
    u_long noUrgent = TRUE;
    if (ioctlsocket(socket_, SIOCATMARK, &noUrgent) != 0) return platform::UrgentState::None;
    return noUrgent ? platform::UrgentState::BeforeMark : platform::UrgentState::AtMark;
}

int32_t WinsockTransport::ReceiveUrgent(uint8_t* bytes, int32_t count) {
    const int n = ::recv(socket_, reinterpret_cast<char*>(bytes), count, MSG_OOB);
    return n == SOCKET_ERROR ? Fail() : n;
}

platform::NotifyResult WinsockTransport::EnsureNotifications(bool urgent, bool close) {
    // With no live notify window the caller must poll instead.
    if (notifyWindow_ == nullptr || !IsWindow(notifyWindow_)) return platform::NotifyResult::Polled;
    // Already registered with this window: no call is made, so events asked for later are not
    // added.
    if (registeredWindow_ == notifyWindow_) return platform::NotifyResult::Registered;
    long events = FD_READ;
    if (urgent) events |= FD_OOB;
    if (close) events |= FD_CLOSE;
    // Replaces any earlier selection on this socket, including one for connect events.
    if (WSAAsyncSelect(socket_, notifyWindow_, WM_SOCKETNOTIFY, events) != 0) {
        Fail();
        return platform::NotifyResult::Failed;
    }
    lastError_ = 0;
    registeredWindow_ = notifyWindow_;
    // The selection made the socket non-blocking, and it stays so when the selection goes.
    nonBlocking_ = true;
    return platform::NotifyResult::Registered;
}

// Clearing registeredWindow_ also disables KnownEmpty, so BytesAvailable asks the socket again.
void WinsockTransport::ForgetNotifications() {
    if (registeredWindow_ != nullptr && socket_ != INVALID_SOCKET) {
        WSAAsyncSelect(socket_, registeredWindow_, 0, 0);
    }
    registeredWindow_ = nullptr;
}

void WinsockTransport::Wait(int32_t milliseconds) {
    // Staged bytes count as readable, so there is nothing to wait for.
    if (Staged() > 0) return;
    if (socket_ == INVALID_SOCKET) {
        Sleep(DWORD(milliseconds > 0 ? milliseconds : 0));
        return;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    // For example, 1500 ms becomes 1 second and 500000 microseconds.
    timeval t{milliseconds / 1000, (milliseconds % 1000) * 1000};
    if (::select(0, &readable, nullptr, nullptr, &t) > 0) emptyUntilNotice_ = false;
}

void WinsockTransport::WaitWritable(int32_t milliseconds) {
    if (socket_ == INVALID_SOCKET) {
        Sleep(DWORD(milliseconds > 0 ? milliseconds : 0));
        return;
    }
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(socket_, &writable);
    timeval t{milliseconds / 1000, (milliseconds % 1000) * 1000};
    ::select(0, nullptr, &writable, nullptr, &t);
}

}  // namespace connections
