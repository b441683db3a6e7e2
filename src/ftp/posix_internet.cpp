#ifndef _WIN32

#include "ftp/posix_internet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ftp/ftp_wire.h"
#include "ftp/internet_library.h"

namespace ftp {

namespace {

// How long a server may keep us waiting for a connection, a reply or data.
constexpr int kWaitMs = 30000;
// A response head or a reply line longer than this is no server we talk to.
constexpr size_t kMaxLine = 8192;
constexpr size_t kMaxHttpHead = 65536;
// A reply that goes on longer than this, in lines or in time, is a server
// keeping us talking rather than answering.
constexpr int kMaxReplyLines = 1000;
constexpr int kReplyMs = kWaitMs;
// A directory listing is read up to this many bytes and kept up to this many
// entries; the rest of a longer one is not read.
constexpr size_t kMaxListingBytes = size_t(4) << 20;
constexpr size_t kMaxListingEntries = 50000;
// How often a wait for data looks at the user's stop.
constexpr int kStopLookMs = 50;

// Each thread has its own last error and last response, as with the system's
// library, so a transfer on a thread of its own leaves the others' alone.
thread_local uint32_t lastError = 0;
thread_local std::string lastResponse;

void Fail(uint32_t error) {
    lastError = error;
}

// A connected TCP socket with a read buffer for line-wise replies.
struct Socket {
    int fd = -1;
    std::string pending;
    ~Socket() { Close(); }
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        pending.clear();
    }
    bool WaitFor(short events, int ms = kWaitMs) const {
        pollfd p{fd, events, 0};
        for (;;) {
            const int n = ::poll(&p, 1, ms);
            if (n < 0 && errno == EINTR) continue;
            return n > 0;
        }
    }
    // Sends everything; false on an error or a peer that takes nothing.
    bool SendAll(const void* data, size_t size) {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            if (!WaitFor(POLLOUT)) return false;
            const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return false;
            p += n;
            size -= size_t(n);
        }
        return true;
    }
    // Waits for data within the wait, or until the user stops the job on
    // this thread.
    bool WaitForData() const {
        for (int waited = 0; waited < kWaitMs; waited += kStopLookMs) {
            if (ThreadStopRequested()) return false;
            if (WaitFor(POLLIN, kStopLookMs)) return true;
        }
        return false;
    }
    // Reads what is there after waiting for it; 0 at the end, -1 on an error,
    // the time-out or the user's stop.
    ssize_t Receive(void* buffer, size_t size) {
        if (!pending.empty()) {
            const size_t n = std::min(size, pending.size());
            std::memcpy(buffer, pending.data(), n);
            pending.erase(0, n);
            return ssize_t(n);
        }
        for (;;) {
            if (!WaitForData()) return -1;
            const ssize_t n = ::recv(fd, buffer, size, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return n;
        }
    }
    // One line within ms; false on an error, the end or the time.
    bool ReadLine(std::string& line, std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            const size_t end = pending.find('\n');
            if (end != std::string::npos) {
                line = pending.substr(0, end);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                pending.erase(0, end + 1);
                return true;
            }
            if (pending.size() > kMaxLine) return false;
            char buffer[4096];
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !WaitFor(POLLIN, int(left.count()))) return false;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return false;
            pending.append(buffer, size_t(n));
        }
    }
};

// Connects within the wait; the error is the library's code.
bool ConnectTo(Socket& s, const sockaddr_in& address) {
    s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s.fd < 0) return Fail(kErrorInternetCannotConnect), false;
    if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS || !s.WaitFor(POLLOUT)) {
            s.Close();
            return Fail(kErrorInternetCannotConnect), false;
        }
        int error = 0;
        socklen_t len = sizeof error;
        ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &len);
        if (error != 0) {
            s.Close();
            return Fail(kErrorInternetCannotConnect), false;
        }
    }
    return true;
}

bool Resolve(const std::string& host, uint16_t port, sockaddr_in& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        Fail(kErrorInternetNameNotResolved);
        return false;
    }
    address = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
    address.sin_port = htons(port);
    ::freeaddrinfo(found);
    return true;
}

enum class Kind { Session, FtpConnection, FtpFile, FtpFind, HttpFile };

struct Handle {
    explicit Handle(Kind k) : kind(k) {}
    virtual ~Handle() = default;
    Kind kind;
};

struct Session : Handle {
    Session() : Handle(Kind::Session) {}
};

struct FtpConnection : Handle {
    FtpConnection() : Handle(Kind::FtpConnection) {}
    Socket control;
    bool passive = false;
    bool busy = false;  // a file or listing is open on it
    sockaddr_in peer{};
    FtpReplyReader reply;

    // Reads one whole reply; false when the connection failed or the reply
    // did not end within its lines and time.
    bool ReadReply() {
        reply.Reset();
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyMs);
        for (int lines = 0; !reply.Complete; ++lines) {
            if (lines == kMaxReplyLines || !control.ReadLine(line, deadline)) {
                Fail(kErrorInternetConnectionReset);
                return false;
            }
            reply.AddLine(line);  // lines before a code are the server's noise
        }
        lastResponse = reply.Text;
        return true;
    }
    // Sends a command and reads its reply; the reply's code, or 0 when the
    // connection failed.
    int Command(const std::string& command) {
        const std::string line = command + "\r\n";
        if (!control.SendAll(line.data(), line.size())) {
            Fail(kErrorInternetConnectionReset);
            return 0;
        }
        do {
            if (!ReadReply()) return 0;
        } while (reply.Code / 100 == 1);
        return reply.Code;
    }
    // Like Command, but a preliminary reply (1xx) is returned as it is.
    int Start(const std::string& command) {
        const std::string line = command + "\r\n";
        if (!control.SendAll(line.data(), line.size())) {
            Fail(kErrorInternetConnectionReset);
            return 0;
        }
        return ReadReply() ? reply.Code : 0;
    }
};

// A data connection being set up: in passive mode already connected, in
// active mode a listener waiting for the server.
struct DataChannel {
    Socket socket;
    int listener = -1;
    ~DataChannel() {
        if (listener >= 0) ::close(listener);
    }
    bool Open(FtpConnection& c) {
        if (c.passive) {
            if (c.Command("PASV") != 227) return Fail(kErrorInternetExtendedError), false;
            const auto address = ParsePasvReply(c.reply.Text);
            if (!address) return Fail(kErrorInternetExtendedError), false;
            // The data connection goes to the host we talk to, never to
            // another address a server names.
            sockaddr_in to = c.peer;
            to.sin_port = htons(address->Port);
            return ConnectTo(socket, to);
        }
        sockaddr_in local{};
        socklen_t len = sizeof local;
        ::getsockname(c.control.fd, reinterpret_cast<sockaddr*>(&local), &len);
        local.sin_port = 0;
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) ||
            ::listen(listener, 1) != 0)
            return Fail(kErrorInternetCannotConnect), false;
        len = sizeof local;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&local), &len);
        const uint32_t ip = ntohl(local.sin_addr.s_addr);
        const uint16_t port = ntohs(local.sin_port);
        const std::string command =
            "PORT " + std::to_string(ip >> 24) + "," + std::to_string((ip >> 16) & 255) + "," +
            std::to_string((ip >> 8) & 255) + "," + std::to_string(ip & 255) + "," +
            std::to_string(port >> 8) + "," + std::to_string(port & 255);
        if (c.Command(command) / 100 != 2) return Fail(kErrorInternetExtendedError), false;
        return true;
    }
    // After the transfer command's preliminary reply: the server's
    // connection in active mode.
    bool Accept() {
        if (listener < 0) return true;
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, kWaitMs) <= 0) return Fail(kErrorInternetTimeout), false;
        socket.fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        ::close(listener);
        listener = -1;
        return socket.fd >= 0 || (Fail(kErrorInternetCannotConnect), false);
    }
};

// Starts a transfer command on a fresh data connection; the connected data
// socket, or -1.
bool StartTransfer(FtpConnection& c, const std::string& type, const std::string& command,
                   Socket& data) {
    if (c.busy) return Fail(12110), false;  // a transfer is already in progress
    if (c.Command("TYPE " + type) / 100 != 2) return Fail(kErrorInternetExtendedError), false;
    DataChannel channel;
    if (!channel.Open(c)) return false;
    const int code = c.Start(command);
    if (code / 100 != 1)
        return Fail(code == 0 ? kErrorInternetConnectionReset : kErrorInternetExtendedError), false;
    if (!channel.Accept()) return false;
    data.fd = channel.socket.fd;
    channel.socket.fd = -1;
    return true;
}

struct FtpFile : Handle {
    FtpFile() : Handle(Kind::FtpFile) {}
    FtpConnection* connection = nullptr;
    std::unique_ptr<FtpConnection> owned;  // the connection of an ftp:// URL
    Socket data;
    bool writing = false;
    bool ended = false;
};

struct FtpFind : Handle {
    FtpFind() : Handle(Kind::FtpFind) {}
    std::vector<InetFindData> entries;
    size_t next = 0;
};

struct HttpFile : Handle {
    HttpFile() : Handle(Kind::HttpFile) {}
    Socket socket;
    std::optional<uint64_t> remaining;  // the rest of a Content-Length
};

// The open handles. Threads share the table but never a handle: each
// transfer works on the handles it opened, so the lock guards the table alone.
std::map<InetHandle, std::unique_ptr<Handle>> handles;
InetHandle nextHandle = 0x1000;
std::mutex handlesLock;

InetHandle Keep(std::unique_ptr<Handle> h) {
    const std::lock_guard<std::mutex> hold(handlesLock);
    const InetHandle id = ++nextHandle;
    handles[id] = std::move(h);
    lastError = 0;
    return id;
}

Handle* FindAny(InetHandle id) {
    const std::lock_guard<std::mutex> hold(handlesLock);
    const auto it = handles.find(id);
    if (it == handles.end()) return Fail(kErrorInternetIncorrectHandleType), nullptr;
    return it->second.get();
}

template <class T>
T* Find(InetHandle id, Kind kind) {
    Handle* h = FindAny(id);
    if (h == nullptr || h->kind != kind) {
        Fail(kErrorInternetIncorrectHandleType);
        return nullptr;
    }
    return static_cast<T*>(h);
}

InetHandle Open(const char*, uint32_t, const char*, const char*, uint32_t) {
    return Keep(std::make_unique<Session>());
}

FtpConnection* LogIn(const std::string& host, uint16_t port, const std::string& user,
                     const std::string& password, bool passive,
                     std::unique_ptr<FtpConnection>& out) {
    auto c = std::make_unique<FtpConnection>();
    c->passive = passive;
    if (!Resolve(host, port, c->peer) || !ConnectTo(c->control, c->peer)) return nullptr;
    do {
        if (!c->ReadReply()) return nullptr;
    } while (c->reply.Code / 100 == 1);
    if (c->reply.Code != 220) return Fail(kErrorInternetExtendedError), nullptr;
    int code = c->Command("USER " + (user.empty() ? std::string("anonymous") : user));
    if (code == 331 || code == 332)
        code = c->Command("PASS " +
                          (user.empty() && password.empty() ? std::string("guest@") : password));
    if (code != 230 && code != 202) return Fail(kErrorInternetExtendedError), nullptr;
    out = std::move(c);
    return out.get();
}

InetHandle Connect(InetHandle session, const char* server, uint16_t port, const char* user,
                   const char* password, uint32_t service, uint32_t flags, uintptr_t) {
    if (!Find<Session>(session, Kind::Session)) return 0;
    if (service != kInternetServiceFtp) return Fail(kErrorInvalidParameter), 0;
    std::unique_ptr<FtpConnection> c;
    if (!LogIn(server ? server : "", port == 0 ? 21 : port, user ? user : "",
               password ? password : "", (flags & kInternetFlagPassive) != 0, c))
        return 0;
    return Keep(std::move(c));
}

InetHandle OpenFtpFile(InetHandle connection, const char* name, uint32_t access, uint32_t flags,
                       uintptr_t) {
    auto* c = Find<FtpConnection>(connection, Kind::FtpConnection);
    if (!c) return 0;
    const bool writing = (access & kGenericWrite) != 0;
    auto f = std::make_unique<FtpFile>();
    const std::string type = (flags & 3) == kFtpTransferTypeAscii ? "A" : "I";
    if (!StartTransfer(*c, type, std::string(writing ? "STOR " : "RETR ") + name, f->data))
        return 0;
    f->connection = c;
    f->writing = writing;
    c->busy = true;
    return Keep(std::move(f));
}

// The transfer's ending: the data connection closed and the server's final
// reply read; false when that reply is no success.
bool FinishTransfer(FtpFile& f) {
    f.data.Close();
    FtpConnection& c = *f.connection;
    c.busy = false;
    do {
        if (!c.ReadReply()) return false;
    } while (c.reply.Code / 100 == 1);
    if (c.reply.Code / 100 != 2) return Fail(kErrorInternetExtendedError), false;
    return true;
}

InetHandle FindFirst(InetHandle connection, const char* search, InetFindData* data, uint32_t,
                     uintptr_t) {
    auto* c = Find<FtpConnection>(connection, Kind::FtpConnection);
    if (!c) return 0;
    const std::string pattern = search ? search : "";
    Socket socket;
    if (!StartTransfer(*c, "A", pattern.empty() || pattern == "*" ? "LIST" : "LIST " + pattern,
                       socket))
        return 0;
    std::string listing;
    char buffer[8192];
    bool cut = false;
    while (!cut) {
        const ssize_t n = socket.Receive(buffer, sizeof buffer);
        if (n < 0 && !ThreadStopRequested()) return Fail(kErrorInternetTimeout), 0;
        if (n < 0) {
            // Stopped: the listing's reply is read, so that the connection
            // stays in step for the next command.
            socket.Close();
            do {
                if (!c->ReadReply()) break;
            } while (c->reply.Code / 100 == 1);
            return Fail(kErrorInternetConnectionReset), 0;
        }
        if (n == 0) break;
        cut = listing.size() + size_t(n) > kMaxListingBytes;
        listing.append(buffer, std::min(size_t(n), kMaxListingBytes - listing.size()));
    }
    if (cut) listing.erase(listing.rfind('\n') + 1);  // no part of a line
    socket.Close();
    do {
        if (!c->ReadReply()) return 0;
    } while (c->reply.Code / 100 == 1);
    // A listing cut here ends with whatever the server says of the closed
    // data connection.
    if (!cut && c->reply.Code / 100 != 2) return Fail(kErrorInternetExtendedError), 0;
    auto find = std::make_unique<FtpFind>();
    size_t start = 0;
    while (start < listing.size() && find->entries.size() < kMaxListingEntries) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        if (auto entry = ParseListLine(std::string_view(listing).substr(start, end - start)))
            find->entries.push_back(std::move(*entry));
        start = end + 1;
    }
    if (find->entries.empty()) return Fail(kErrorNoMoreFiles), 0;
    if (data) *data = find->entries[0];
    find->next = 1;
    return Keep(std::move(find));
}

bool FindNext(InetHandle handle, InetFindData* data) {
    auto* f = Find<FtpFind>(handle, Kind::FtpFind);
    if (!f) return false;
    if (f->next >= f->entries.size()) return Fail(kErrorNoMoreFiles), false;
    if (data) *data = f->entries[f->next];
    ++f->next;
    lastError = 0;
    return true;
}

InetHandle OpenHttp(const UrlParts& first) {
    UrlParts url = first;
    for (int redirects = 0; redirects < 5; ++redirects) {
        auto h = std::make_unique<HttpFile>();
        sockaddr_in address{};
        if (!Resolve(url.Host, url.Port, address) || !ConnectTo(h->socket, address)) return 0;
        const std::string request = "GET " + url.Path + " HTTP/1.0\r\nHost: " + url.Host +
                                    "\r\nUser-Agent: VovuzIva\r\nAccept: */*\r\n\r\n";
        if (!h->socket.SendAll(request.data(), request.size()))
            return Fail(kErrorInternetConnectionReset), 0;
        std::string head;
        size_t end = std::string::npos;
        while ((end = head.find("\r\n\r\n")) == std::string::npos) {
            if (head.size() > kMaxHttpHead) return Fail(kErrorInternetExtendedError), 0;
            char buffer[4096];
            const ssize_t n = h->socket.Receive(buffer, sizeof buffer);
            if (n <= 0) return Fail(kErrorInternetConnectionReset), 0;
            head.append(buffer, size_t(n));
        }
        const auto parsed = ParseHttpHead(std::string_view(head).substr(0, end));
        if (!parsed) return Fail(kErrorInternetExtendedError), 0;
        lastResponse = head.substr(0, std::min(end, head.find("\r\n"))) + "\r\n";
        // An HTTP/1.0 request gets no chunked reply from a server that keeps
        // to the protocol; one that sends it anyway is not read as data.
        if (parsed->Chunked) return Fail(kErrorInternetExtendedError), 0;
        if (parsed->Status / 100 == 3 && !parsed->Location.empty()) {
            auto next = ParseUrl(parsed->Location);
            if (!next && !parsed->Location.empty() && parsed->Location[0] == '/') {
                next = url;
                next->Path = parsed->Location;
            }
            if (!next || next->Scheme != "http") return Fail(kErrorInternetInvalidUrl), 0;
            url = *next;
            continue;
        }
        // An error page is the server's answer, not the file asked for.
        if (parsed->Status / 100 != 2) return Fail(kErrorInternetExtendedError), 0;
        h->socket.pending = head.substr(end + 4);
        h->remaining = parsed->ContentLength;
        return Keep(std::move(h));
    }
    return Fail(kErrorInternetExtendedError), 0;
}

InetHandle OpenUrlEntry(InetHandle session, const char* text, const char*, uint32_t, uint32_t,
                        uintptr_t) {
    if (!Find<Session>(session, Kind::Session)) return 0;
    const auto url = ParseUrl(text ? text : "");
    if (!url) return Fail(kErrorInternetInvalidUrl), 0;
    if (url->Scheme == "http") return OpenHttp(*url);
    if (url->Scheme != "ftp") return Fail(kErrorInternetUnrecognizedScheme), 0;
    std::unique_ptr<FtpConnection> c;
    if (!LogIn(url->Host, url->Port, url->User, url->Password, true, c)) return 0;
    auto f = std::make_unique<FtpFile>();
    if (!StartTransfer(*c, "I", "RETR " + url->Path.substr(1), f->data)) return 0;
    f->connection = c.get();
    c->busy = true;
    f->owned = std::move(c);
    return Keep(std::move(f));
}

bool ReadFile(InetHandle handle, void* buffer, uint32_t count, uint32_t* read) {
    *read = 0;
    Handle* any = FindAny(handle);
    if (any == nullptr) return false;
    if (any->kind == Kind::HttpFile) {
        auto* h = static_cast<HttpFile*>(any);
        size_t want = count;
        if (h->remaining) want = size_t(std::min<uint64_t>(want, *h->remaining));
        if (want == 0) return lastError = 0, true;
        const ssize_t n = h->socket.Receive(buffer, want);
        if (n < 0) return Fail(kErrorInternetTimeout), false;
        // The server closing before the length it gave is data lost, not its end.
        if (n == 0 && h->remaining) return Fail(kErrorInternetConnectionReset), false;
        if (h->remaining) *h->remaining -= uint64_t(n);
        *read = uint32_t(n);
        return lastError = 0, true;
    }
    auto* f = Find<FtpFile>(handle, Kind::FtpFile);
    if (!f || f->writing) return Fail(kErrorInternetIncorrectHandleType), false;
    if (f->ended) return lastError = 0, true;
    const ssize_t n = f->data.Receive(buffer, count);
    if (n < 0) return Fail(kErrorInternetTimeout), false;
    if (n == 0) {
        // The end of the data: the server's word on the transfer decides
        // whether it was all there.
        f->ended = true;
        if (!FinishTransfer(*f)) return false;
    }
    *read = uint32_t(n);
    return lastError = 0, true;
}

bool WriteFile(InetHandle handle, const void* buffer, uint32_t count, uint32_t* written) {
    *written = 0;
    auto* f = Find<FtpFile>(handle, Kind::FtpFile);
    if (!f || !f->writing) return Fail(kErrorInternetIncorrectHandleType), false;
    if (!f->data.SendAll(buffer, count)) return Fail(kErrorInternetConnectionReset), false;
    *written = count;
    return lastError = 0, true;
}

bool QueryDataAvailable(InetHandle handle, uint32_t* available, uint32_t, uintptr_t) {
    *available = 0;
    Handle* any = FindAny(handle);
    if (any == nullptr) return false;
    Socket* socket = nullptr;
    if (any->kind == Kind::HttpFile) {
        socket = &static_cast<HttpFile*>(any)->socket;
    } else if (any->kind == Kind::FtpFile) {
        auto* f = static_cast<FtpFile*>(any);
        if (f->ended) return lastError = 0, true;
        socket = &f->data;
    } else {
        return Fail(kErrorInternetIncorrectHandleType), false;
    }
    if (!socket->pending.empty()) {
        *available = uint32_t(std::min<size_t>(socket->pending.size(), 0x7FFFFFFF));
        return lastError = 0, true;
    }
    if (!socket->WaitForData()) return Fail(kErrorInternetTimeout), false;
    int n = 0;
    ::ioctl(socket->fd, FIONREAD, &n);
    *available = uint32_t(std::max(n, 0));  // 0: the end of the data
    return lastError = 0, true;
}

bool CloseHandle(InetHandle handle) {
    std::unique_ptr<Handle> h;
    {
        const std::lock_guard<std::mutex> hold(handlesLock);
        const auto it = handles.find(handle);
        if (it == handles.end()) return Fail(kErrorInternetIncorrectHandleType), false;
        h = std::move(it->second);
        handles.erase(it);
    }
    bool ok = true;
    if (h->kind == Kind::FtpFile) {
        auto* f = static_cast<FtpFile*>(h.get());
        if (!f->ended) {
            // A download cut short is aborted; an upload ends here, and the
            // server's reply says whether it stored the file.
            if (!f->writing) {
                f->data.Close();
                FtpConnection& c = *f->connection;
                c.Start("ABOR");
                c.busy = false;
                // The transfer's own reply and ABOR's come in either order,
                // and some servers send only one: every reply that follows
                // within a moment is read, so none is left for the next
                // command to take as its own.
                while (c.control.pending.find('\n') != std::string::npos || [&c] {
                    pollfd p{c.control.fd, POLLIN, 0};
                    return ::poll(&p, 1, 300) > 0;
                }())
                    if (!c.ReadReply()) break;
            } else {
                ok = FinishTransfer(*f);
            }
        }
    } else if (h->kind == Kind::FtpConnection) {
        auto* c = static_cast<FtpConnection*>(h.get());
        // Files still open on it lose their connection.
        {
            const std::lock_guard<std::mutex> hold(handlesLock);
            for (auto i = handles.begin(); i != handles.end();)
                if (i->second->kind == Kind::FtpFile &&
                    static_cast<FtpFile*>(i->second.get())->connection == c)
                    i = handles.erase(i);
                else
                    ++i;
        }
        const std::string quit = "QUIT\r\n";
        if (c->control.SendAll(quit.data(), quit.size())) c->ReadReply();
    }
    if (ok) lastError = 0;
    return ok;
}

bool GetCurrentDirectory(InetHandle connection, char* directory, uint32_t* length) {
    auto* c = Find<FtpConnection>(connection, Kind::FtpConnection);
    if (!c) return false;
    if (c->Command("PWD") != 257) return Fail(kErrorInternetExtendedError), false;
    const auto name = ParsePwdReply(c->reply.Text);
    if (!name) return Fail(kErrorInternetExtendedError), false;
    if (directory == nullptr || *length <= name->size()) {
        *length = uint32_t(name->size() + 1);
        return Fail(kErrorInsufficientBuffer), false;
    }
    std::memcpy(directory, name->c_str(), name->size() + 1);
    *length = uint32_t(name->size());
    return lastError = 0, true;
}

bool SetCurrentDirectory(InetHandle connection, const char* directory) {
    auto* c = Find<FtpConnection>(connection, Kind::FtpConnection);
    if (!c) return false;
    if (c->Command(std::string("CWD ") + (directory ? directory : "")) / 100 != 2)
        return Fail(kErrorInternetExtendedError), false;
    return lastError = 0, true;
}

bool Utf8Names(InetHandle connection) {
    auto* c = Find<FtpConnection>(connection, Kind::FtpConnection);
    if (!c || c->busy) return false;
    if (c->Command("FEAT") / 100 != 2 || !FeaturesListUtf8(c->reply.Text)) return false;
    // A server that is always in UTF-8 may refuse the option; its names are UTF-8 all the same.
    c->Command("OPTS UTF8 ON");
    return true;
}

bool GetLastResponseInfo(uint32_t* error, char* buffer, uint32_t* length) {
    *error = 0;
    if (buffer == nullptr || *length <= lastResponse.size()) {
        // As much as fits the caller's buffer, cut, before its length is
        // turned into the length needed.
        if (buffer != nullptr && *length > 0) {
            const size_t n = std::min<size_t>(lastResponse.size(), *length - 1);
            std::memcpy(buffer, lastResponse.data(), n);
            buffer[n] = '\0';
        }
        *length = uint32_t(lastResponse.size() + 1);
        return Fail(kErrorInsufficientBuffer), false;
    }
    std::memcpy(buffer, lastResponse.c_str(), lastResponse.size() + 1);
    *length = uint32_t(lastResponse.size());
    return true;
}

// Whole-file copies are in the table for completeness; the program moves
// files with its own loop and progress window.
bool GetFile(InetHandle, const char*, const char*, bool, uint32_t, uint32_t, uintptr_t) {
    return Fail(kErrorInvalidParameter), false;
}
bool PutFile(InetHandle, const char*, const char*, uint32_t, uintptr_t) {
    return Fail(kErrorInvalidParameter), false;
}

uint32_t LastErrorEntry() {
    return lastError;
}

}  // namespace

bool LoadPosixInternet(InternetFunctions& t) {
    t.InternetOpen = Open;
    t.InternetOpenUrl = OpenUrlEntry;
    t.InternetReadFile = ReadFile;
    t.InternetWriteFile = WriteFile;
    t.InternetCloseHandle = CloseHandle;
    t.InternetConnect = Connect;
    t.FtpGetFile = GetFile;
    t.FtpPutFile = PutFile;
    t.FtpGetCurrentDirectory = GetCurrentDirectory;
    t.FtpSetCurrentDirectory = SetCurrentDirectory;
    t.InternetFindNextFile = FindNext;
    t.InternetGetLastResponseInfo = GetLastResponseInfo;
    t.InternetQueryDataAvailable = QueryDataAvailable;
    t.FtpOpenFile = OpenFtpFile;
    t.FtpFindFirstFile = FindFirst;
    t.LastError = LastErrorEntry;
    t.FtpUtf8Names = Utf8Names;
    return true;
}

}  // namespace ftp

#endif
