#pragma once
// The Internet functions the FTP client and the URL reader call: one table of
// fifteen entry points, loaded on first use. The Windows program fills it
// from WININET.DLL; natively a small FTP and HTTP client of our own fills it
// (ftp/posix_internet.h). Types are the library's, made portable: handles
// are opaque numbers, texts are byte strings, and directory entries come in
// InetFindData.

#include <atomic>
#include <cstdint>
#include <string>

namespace ftp {

using InetHandle = uintptr_t;  // 0 = none

// Constants with the library's values.
inline constexpr uint32_t kInternetOpenTypePreconfig = 0;
inline constexpr uint32_t kInternetServiceFtp = 1;
inline constexpr uint32_t kInternetFlagPassive = 0x08000000;
inline constexpr uint32_t kInternetFlagReload = 0x80000000;
inline constexpr uint32_t kFtpTransferTypeAscii = 1;
inline constexpr uint32_t kFtpTransferTypeBinary = 2;
inline constexpr uint32_t kGenericRead = 0x80000000;
inline constexpr uint32_t kGenericWrite = 0x40000000;
inline constexpr uint32_t kFileAttributeDirectory = 0x10;
inline constexpr uint32_t kFileAttributeNormal = 0x80;

// The system error codes the portable code and the native client use.
inline constexpr uint32_t kErrorNoMoreFiles = 18;
inline constexpr uint32_t kErrorInsufficientBuffer = 122;
inline constexpr uint32_t kErrorInternetBase = 12000;
inline constexpr uint32_t kErrorInternetTimeout = 12002;
inline constexpr uint32_t kErrorInternetExtendedError = 12003;
inline constexpr uint32_t kErrorInternetInvalidUrl = 12005;
inline constexpr uint32_t kErrorInternetUnrecognizedScheme = 12006;
inline constexpr uint32_t kErrorInternetNameNotResolved = 12007;
inline constexpr uint32_t kErrorInternetIncorrectHandleType = 12018;
inline constexpr uint32_t kErrorInternetCannotConnect = 12029;
inline constexpr uint32_t kErrorInternetConnectionReset = 12031;
inline constexpr uint32_t kErrorInvalidParameter = 87;

// One directory entry of FtpFindFirstFile / InternetFindNextFile.
struct InetFindData {
    uint32_t Attributes = 0;  // kFileAttributeDirectory for a folder
    uint64_t Size = 0;
    std::string Name;
};

inline bool NoUtf8Names(InetHandle) {
    return false;
}

struct InternetFunctions {
    InetHandle (*InternetOpen)(const char* agent, uint32_t accessType, const char* proxy,
                               const char* bypass, uint32_t flags);
    InetHandle (*InternetOpenUrl)(InetHandle session, const char* url, const char* headers,
                                  uint32_t headersLength, uint32_t flags, uintptr_t context);
    bool (*InternetReadFile)(InetHandle file, void* buffer, uint32_t count, uint32_t* read);
    bool (*InternetWriteFile)(InetHandle file, const void* buffer, uint32_t count,
                              uint32_t* written);
    bool (*InternetCloseHandle)(InetHandle handle);
    InetHandle (*InternetConnect)(InetHandle session, const char* server, uint16_t port,
                                  const char* user, const char* password, uint32_t service,
                                  uint32_t flags, uintptr_t context);
    bool (*FtpGetFile)(InetHandle connection, const char* remote, const char* local,
                       bool failIfExists, uint32_t attributes, uint32_t flags, uintptr_t context);
    bool (*FtpPutFile)(InetHandle connection, const char* local, const char* remote, uint32_t flags,
                       uintptr_t context);
    // length: the buffer's size in, the text's length out (or the size needed).
    bool (*FtpGetCurrentDirectory)(InetHandle connection, char* directory, uint32_t* length);
    bool (*FtpSetCurrentDirectory)(InetHandle connection, const char* directory);
    bool (*InternetFindNextFile)(InetHandle find, InetFindData* data);
    bool (*InternetGetLastResponseInfo)(uint32_t* error, char* buffer, uint32_t* length);
    bool (*InternetQueryDataAvailable)(InetHandle file, uint32_t* available, uint32_t flags,
                                       uintptr_t context);
    InetHandle (*FtpOpenFile)(InetHandle connection, const char* file, uint32_t access,
                              uint32_t flags, uintptr_t context);
    InetHandle (*FtpFindFirstFile)(InetHandle connection, const char* search, InetFindData* data,
                                   uint32_t flags, uintptr_t context);
    // The system's last error code, which the functions above set on failure.
    uint32_t (*LastError)();
    // Asked once a connection is made, and not one of the library's entries:
    // true when the server lists UTF8 among its features (RFC 2389, 2640) and
    // has been told that UTF-8 names follow (OPTS UTF8 ON); false when it
    // does not, or cannot be asked. A table without it has servers that do not.
    bool (*FtpUtf8Names)(InetHandle connection) = NoUtf8Names;
};

// The stop the user asked of the work on this thread (nullptr: none). The
// native client looks at it while it waits for a server's data, so that a
// stopped job lets go of the server at once; the system's library knows
// nothing of it, and work under that library is left to end by itself.
void SetThreadStopFlag(const std::atomic<bool>* flag);
bool ThreadStopRequested();

// Fills the table; false when the library or any entry is missing.
using InternetLibraryLoader = bool (*)(InternetFunctions& table);
// The loader LoadWinInet uses; nullptr means none (the library is missing).
void SetInternetLibraryLoader(InternetLibraryLoader loader);

struct InternetLibraryState {
    InternetFunctions Functions{};
    bool Available = false;  // every entry loaded
    bool Tried = false;      // a load was attempted
    InetHandle SharedInternetHandle = 0;
    uint32_t InetLastError = 0;
    char InetResponseText[256] = {};
};
extern InternetLibraryState InternetLibrary;

// Loads the library and its entries when not yet done; true when available.
bool LoadWinInet();
bool InternetAvailable();
// Closes the shared URL handle and forgets the table (program end, tests).
void UnloadWinInet();
// Forgets the loader and the link into the exit chain, for a chain that was
// reset without running (tests).
void ResetInternetLibrary();

// Loads the library and makes the shared URL handle when not yet done;
// false on failure, with InetLastError and InetResponseText filled.
bool OpenSharedInternetHandle();
// A URL opened for reading through the shared handle, on the caller's
// thread; 0 on failure, with InetLastError and InetResponseText filled. The
// file-or-URL stream opens its URLs as background jobs instead.
InetHandle OpenUrl(const std::string& url);
bool InetReadFile(InetHandle handle, void* buffer, uint32_t count, uint32_t& read);
bool InetCloseHandle(InetHandle handle);
// The server's last response to this thread, whatever its length (a
// server's reply may be far longer than InetResponseText).
std::string LastResponseText(const InternetFunctions& f);
// As much of a response as InetResponseText holds, cut.
void KeepResponseText(const std::string& text);
// The server's last response into InetResponseText, cut to fit (emptied on
// failure).
bool InetLastResponse();
// The system's last error code through the table (0 without a library).
uint32_t InetSystemError();

}  // namespace ftp
