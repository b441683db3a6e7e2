#include "ftp/win32/wininet_library.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "console/win32/library_load.h"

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
std::map<HInternet, BodyCount> bodies;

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
    bodies[h] = BodyCount{n, 0};
}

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
    bodies.erase(H(h));
    return e.InternetCloseHandle(H(h)) != FALSE;
}
InetHandle Connect(InetHandle s, const char* server, uint16_t port, const char* user,
                   const char* password, uint32_t service, uint32_t flags, uintptr_t context) {
    return I(e.InternetConnectA(H(s), server, port, user, password, service, flags, context));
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
    t = {Open,      OpenUrl,  Read,         Write,        Close,    Connect,
         GetFile,   PutFile,  GetDirectory, SetDirectory, FindNext, LastResponse,
         Available, OpenFile, FindFirst,    LastError};
    return true;
}

}  // namespace ftp
