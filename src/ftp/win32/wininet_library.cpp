#include "ftp/win32/wininet_library.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "console/win32/library_load.h"
#include "ftp/ftp_wire.h"

namespace ftp {

namespace {

using HInternet = void*;

struct Entries {
    HInternet(WINAPI* InternetOpenA)(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD);
    HInternet(WINAPI* InternetOpenUrlA)(HInternet, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR);
    BOOL(WINAPI* InternetReadFile)(HInternet, LPVOID, DWORD, LPDWORD);
    BOOL(WINAPI* InternetWriteFile)(HInternet, LPCVOID, DWORD, LPDWORD);
    BOOL(WINAPI* InternetCloseHandle)(HInternet);
    HInternet(WINAPI* InternetConnectA)(HInternet, LPCSTR, WORD, LPCSTR, LPCSTR, DWORD, DWORD,
                                        DWORD_PTR);
    BOOL(WINAPI* FtpGetFileA)(HInternet, LPCSTR, LPCSTR, BOOL, DWORD, DWORD, DWORD_PTR);
    BOOL(WINAPI* FtpPutFileA)(HInternet, LPCSTR, LPCSTR, DWORD, DWORD_PTR);
    BOOL(WINAPI* FtpGetCurrentDirectoryA)(HInternet, LPSTR, LPDWORD);
    BOOL(WINAPI* FtpSetCurrentDirectoryA)(HInternet, LPCSTR);
    BOOL(WINAPI* InternetFindNextFileA)(HInternet, LPVOID);
    BOOL(WINAPI* InternetGetLastResponseInfoA)(LPDWORD, LPSTR, LPDWORD);
    BOOL(WINAPI* InternetQueryDataAvailable)(HInternet, LPDWORD, DWORD, DWORD_PTR);
    HInternet(WINAPI* FtpOpenFileA)(HInternet, LPCSTR, DWORD, DWORD, DWORD_PTR);
    HInternet(WINAPI* FtpFindFirstFileA)(HInternet, LPCSTR, LPWIN32_FIND_DATAA, DWORD, DWORD_PTR);
    BOOL(WINAPI* HttpQueryInfoA)(HInternet, DWORD, LPVOID, LPDWORD, LPDWORD);
    BOOL(WINAPI* FtpCommandA)(HInternet, BOOL, DWORD, LPCSTR, DWORD_PTR, HInternet*);
};
Entries e;

// The library's end of data on an HTTP URL is also what a server that closes
// early gives: where the server stated the body's length, the bytes read are
// held against it, so that a cut body reads as a failure and never as a
// whole file.
struct BodyCount {
    uint64_t expected = 0;
    uint64_t read = 0;
};
// Transfer jobs and the program's thread read URLs at once.
std::map<HInternet, BodyCount> bodies;
std::mutex bodiesLock;

constexpr DWORD kHttpQueryContentLength = 5;
constexpr DWORD kHttpQueryStatusCode = 19;
constexpr DWORD kHttpQueryFlagNumber = 0x20000000;

// The library opens an HTTP URL whatever the server answers; an error page is
// the server's answer, not the file asked for. False only for an HTTP answer
// whose status is not a success: other URLs have no status.
bool HttpSucceeded(HInternet h) {
    if (h == nullptr || e.HttpQueryInfoA == nullptr) return true;
    DWORD status = 0;
    DWORD length = sizeof status;
    if (!e.HttpQueryInfoA(h, kHttpQueryStatusCode | kHttpQueryFlagNumber, &status, &length,
                          nullptr))
        return true;
    return status / 100 == 2;
}

void NoteBodyLength(HInternet h) {
    if (h == nullptr || e.HttpQueryInfoA == nullptr) return;
    char text[32] = {};
    DWORD length = sizeof text - 1;
    // Fails on an FTP or file URL, which has no stated length.
    if (!e.HttpQueryInfoA(h, kHttpQueryContentLength, text, &length, nullptr)) return;
    text[std::min<DWORD>(length, sizeof text - 1)] = 0;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (end == text || *end != 0) return;
    const std::lock_guard<std::mutex> hold(bodiesLock);
    bodies[h] = BodyCount{n, 0};
}

// The server each FTP connection was made to, for the questions the library cannot put.
struct Server {
    std::string host;
    uint16_t port = 0;
};
std::map<HInternet, Server> servers;
std::mutex serversLock;

HInternet H(InetHandle h) {
    return reinterpret_cast<HInternet>(h);
}
InetHandle I(HInternet h) {
    return reinterpret_cast<InetHandle>(h);
}

void FromFindData(const WIN32_FIND_DATAA& w, InetFindData* d) {
    if (d == nullptr) return;
    d->Attributes = w.dwFileAttributes;
    d->Size = (uint64_t(w.nFileSizeHigh) << 32) | w.nFileSizeLow;
    d->Name.assign(w.cFileName, strnlen(w.cFileName, sizeof w.cFileName));
}

InetHandle Open(const char* agent, uint32_t access, const char* proxy, const char* bypass,
                uint32_t flags) {
    return I(e.InternetOpenA(agent, access, proxy, bypass, flags));
}
InetHandle OpenUrl(InetHandle s, const char* url, const char* headers, uint32_t length,
                   uint32_t flags, uintptr_t context) {
    const HInternet h = e.InternetOpenUrlA(H(s), url, headers, length, flags, context);
    if (!HttpSucceeded(h)) {
        e.InternetCloseHandle(h);
        SetLastError(kErrorInternetExtendedError);
        return 0;
    }
    NoteBodyLength(h);
    return I(h);
}
bool Read(InetHandle f, void* buffer, uint32_t count, uint32_t* read) {
    DWORD got = 0;
    const BOOL ok = e.InternetReadFile(H(f), buffer, count, &got);
    *read = got;
    if (!ok) return false;
    const std::lock_guard<std::mutex> hold(bodiesLock);
    const auto body = bodies.find(H(f));
    if (body == bodies.end()) return true;
    body->second.read += got;
    if (got == 0 && count > 0 && body->second.read < body->second.expected) {
        SetLastError(kErrorInternetConnectionReset);
        return false;
    }
    return true;
}
bool Write(InetHandle f, const void* buffer, uint32_t count, uint32_t* written) {
    DWORD put = 0;
    const BOOL ok = e.InternetWriteFile(H(f), buffer, count, &put);
    *written = put;
    return ok != FALSE;
}
bool Close(InetHandle h) {
    {
        const std::lock_guard<std::mutex> hold(bodiesLock);
        bodies.erase(H(h));
    }
    {
        const std::lock_guard<std::mutex> hold(serversLock);
        servers.erase(H(h));
    }
    return e.InternetCloseHandle(H(h)) != FALSE;
}
InetHandle Connect(InetHandle s, const char* server, uint16_t port, const char* user,
                   const char* password, uint32_t service, uint32_t flags, uintptr_t context) {
    const HInternet c = e.InternetConnectA(H(s), server, port, user, password, service, flags, context);
    if (c != nullptr && server != nullptr) {
        const std::lock_guard<std::mutex> hold(serversLock);
        servers[c] = Server{server, port};
    }
    return I(c);
}

// The library's last response on this thread, whole.
std::string Response() {
    std::string text(4096, '\0');
    for (int tries = 0; tries < 2; ++tries) {
        DWORD code = 0, n = DWORD(text.size());
        if (e.InternetGetLastResponseInfoA(&code, text.data(), &n)) {
            text.resize(std::min<size_t>(n, text.size()));
            text.resize(strnlen(text.data(), text.size()));
            return text;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || n <= text.size()) break;
        text.assign(n + 1, '\0');
    }
    return {};
}

// One reply read from a socket of our own: its lines up to the one that ends it (a code and a
// blank), preliminary replies skipped; empty when none came whole within the socket's time.
std::string ReadReply(SOCKET s, std::string& pending) {
    std::string reply;
    for (int lines = 0; lines < 200;) {
        const size_t end = pending.find('\n');
        if (end == std::string::npos) {
            if (pending.size() > 65536) return {};
            char buffer[2048];
            const int got = recv(s, buffer, sizeof buffer, 0);
            if (got <= 0) return {};
            pending.append(buffer, size_t(got));
            continue;
        }
        const std::string line = pending.substr(0, end + 1);
        pending.erase(0, end + 1);
        ++lines;
        reply += line;
        const bool last = line.size() >= 4 && isdigit(uint8_t(line[0])) &&
                          isdigit(uint8_t(line[1])) && isdigit(uint8_t(line[2])) && line[3] == ' ';
        if (!last) continue;
        if (line[0] != '1') return reply;
        reply.clear();
    }
    return {};
}

// The server's FEAT reply asked on a control connection of our own before any login (servers
// answer FEAT then, RFC 2389); empty when it could not be asked within a few seconds.
std::string FeaturesAskedDirectly(const Server& server) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return {};
    std::string reply;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(server.port);
    if (getaddrinfo(server.host.c_str(), port.c_str(), &hints, &found) == 0) {
        for (addrinfo* a = found; a != nullptr && reply.empty(); a = a->ai_next) {
            const SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
            if (s == INVALID_SOCKET) continue;
            u_long nonBlocking = 1;
            ioctlsocket(s, FIONBIO, &nonBlocking);
            connect(s, a->ai_addr, int(a->ai_addrlen));
            fd_set writable, failed;
            FD_ZERO(&writable);
            FD_SET(s, &writable);
            FD_ZERO(&failed);
            FD_SET(s, &failed);
            timeval wait{5, 0};
            const bool connected =
                select(0, nullptr, &writable, &failed, &wait) == 1 && FD_ISSET(s, &writable);
            u_long blocking = 0;
            ioctlsocket(s, FIONBIO, &blocking);
            const DWORD timeout = 5000;
            setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                       sizeof timeout);
            setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout),
                       sizeof timeout);
            std::string pending;
            static const char feat[] = "FEAT\r\n", quit[] = "QUIT\r\n";
            if (connected && ReadReply(s, pending).starts_with("2") &&
                send(s, feat, int(sizeof feat - 1), 0) == int(sizeof feat - 1)) {
                reply = ReadReply(s, pending);
                send(s, quit, int(sizeof quit - 1), 0);
            }
            closesocket(s);
        }
        freeaddrinfo(found);
    }
    WSACleanup();
    return reply;
}

bool Utf8Names(InetHandle c) {
    Server server;
    {
        const std::lock_guard<std::mutex> hold(serversLock);
        const auto it = servers.find(H(c));
        if (it == servers.end()) return false;
        server = it->second;
    }
    HInternet none = nullptr;
    std::string features;
    if (e.FtpCommandA != nullptr) {
        // A server that refuses FEAT has no features to list.
        if (!e.FtpCommandA(H(c), FALSE, kFtpTransferTypeAscii, "FEAT", 0, &none)) return false;
        features = Response();
    }
    // Wine's library keeps only the last line of a reply, "211 End": the list is then asked for
    // where the whole reply is read.
    if (!FeaturesListed(features)) features = FeaturesAskedDirectly(server);
    if (!FeaturesListUtf8(features)) return false;
    // A server that is always in UTF-8 may refuse the option; its names are UTF-8 all the same.
    if (e.FtpCommandA != nullptr)
        e.FtpCommandA(H(c), FALSE, kFtpTransferTypeAscii, "OPTS UTF8 ON", 0, &none);
    return true;
}
bool GetFile(InetHandle c, const char* remote, const char* local, bool failIfExists,
             uint32_t attributes, uint32_t flags, uintptr_t context) {
    return e.FtpGetFileA(H(c), remote, local, failIfExists, attributes, flags, context) != FALSE;
}
bool PutFile(InetHandle c, const char* local, const char* remote, uint32_t flags,
             uintptr_t context) {
    return e.FtpPutFileA(H(c), local, remote, flags, context) != FALSE;
}
bool GetDirectory(InetHandle c, char* directory, uint32_t* length) {
    DWORD n = *length;
    const BOOL ok = e.FtpGetCurrentDirectoryA(H(c), directory, &n);
    // Wine counts the terminating NUL in the length; the text ends at it.
    if (ok && directory != nullptr) n = DWORD(strnlen(directory, std::min<DWORD>(n + 1, *length)));
    *length = n;
    return ok != FALSE;
}
bool SetDirectory(InetHandle c, const char* directory) {
    return e.FtpSetCurrentDirectoryA(H(c), directory) != FALSE;
}
bool FindNext(InetHandle f, InetFindData* data) {
    WIN32_FIND_DATAA w{};
    if (!e.InternetFindNextFileA(H(f), &w)) return false;
    FromFindData(w, data);
    return true;
}
bool LastResponse(uint32_t* error, char* buffer, uint32_t* length) {
    DWORD code = 0, n = *length;
    const BOOL ok = e.InternetGetLastResponseInfoA(&code, buffer, &n);
    *error = code;
    *length = n;
    return ok != FALSE;
}
bool Available(InetHandle f, uint32_t* available, uint32_t flags, uintptr_t context) {
    DWORD n = 0;
    const BOOL ok = e.InternetQueryDataAvailable(H(f), &n, flags, context);
    *available = n;
    // Wine's library answers "pending" on a synchronous FTP handle while
    // nothing has arrived yet; the read that follows waits for the data.
    if (!ok && GetLastError() == ERROR_IO_PENDING) {
        *available = 0;
        return true;
    }
    return ok != FALSE;
}
InetHandle OpenFile(InetHandle c, const char* name, uint32_t access, uint32_t flags,
                    uintptr_t context) {
    return I(e.FtpOpenFileA(H(c), name, access, flags, context));
}
InetHandle FindFirst(InetHandle c, const char* search, InetFindData* data, uint32_t flags,
                     uintptr_t context) {
    WIN32_FIND_DATAA w{};
    const HInternet h = e.FtpFindFirstFileA(H(c), search, &w, flags, context);
    if (h != nullptr) FromFindData(w, data);
    return I(h);
}
uint32_t LastError() {
    return GetLastError();
}

template <class T>
bool Entry(HMODULE module, const char* name, T& slot) {
    slot = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return slot != nullptr;
}

}  // namespace

bool LoadWinInetLibrary(InternetFunctions& t) {
    static HMODULE module = console::LoadSystemLibrary(L"WININET.DLL");
    if (module == nullptr) return false;
    const bool all =
        Entry(module, "InternetOpenA", e.InternetOpenA) &&
        Entry(module, "InternetOpenUrlA", e.InternetOpenUrlA) &&
        Entry(module, "InternetReadFile", e.InternetReadFile) &&
        Entry(module, "InternetWriteFile", e.InternetWriteFile) &&
        Entry(module, "InternetCloseHandle", e.InternetCloseHandle) &&
        Entry(module, "InternetConnectA", e.InternetConnectA) &&
        Entry(module, "FtpGetFileA", e.FtpGetFileA) &&
        Entry(module, "FtpPutFileA", e.FtpPutFileA) &&
        Entry(module, "FtpGetCurrentDirectoryA", e.FtpGetCurrentDirectoryA) &&
        Entry(module, "FtpSetCurrentDirectoryA", e.FtpSetCurrentDirectoryA) &&
        Entry(module, "InternetFindNextFileA", e.InternetFindNextFileA) &&
        Entry(module, "InternetGetLastResponseInfoA", e.InternetGetLastResponseInfoA) &&
        Entry(module, "InternetQueryDataAvailable", e.InternetQueryDataAvailable) &&
        Entry(module, "FtpOpenFileA", e.FtpOpenFileA) &&
        Entry(module, "FtpFindFirstFileA", e.FtpFindFirstFileA);
    if (!all) return false;
    // Optional: without it a URL's body is taken as the library gives it.
    Entry(module, "HttpQueryInfoA", e.HttpQueryInfoA);
    // Optional: without it the server's features are asked directly.
    Entry(module, "FtpCommandA", e.FtpCommandA);
    t = {Open,      OpenUrl,  Read,         Write,        Close,    Connect,
         GetFile,   PutFile,  GetDirectory, SetDirectory, FindNext, LastResponse,
         Available, OpenFile, FindFirst,    LastError,    Utf8Names};
    return true;
}

}  // namespace ftp
