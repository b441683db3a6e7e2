/*
 * Keeps the one table of Internet entry points the program calls, filled by a loader set
 * beforehand, with the state around it: whether the table is usable, the shared session handle for
 * URLs, the last error code and a kept copy of the server's last response. LoadWinInet runs the
 * loader whenever the table is not yet available and accepts it only with every slot filled.
 * OpenSharedInternetHandle loads on demand, opens the session once and links an exit procedure
 * that unloads at program end. UnloadWinInet closes that session and resets all state, so the next
 * use loads again.
 */
#include "ftp/internet_library.h"

#include <algorithm>
#include <cstring>

#include "console/exit_chain.h"

namespace ftp {

// Process-wide state read and written by every function here; UnloadWinInet returns it to its
// defaults.
InternetLibraryState InternetLibrary;

namespace {

// While nullptr, LoadWinInet always fails.
InternetLibraryLoader libraryLoader = nullptr;
constexpr char kUserAgent[] = "VovuzIva";

// The shared handle is closed when the program ends: the unit links itself
// into the exit chain once, when it first opens that handle.
bool exitLinked = false;
console::ExitProcedure savedExitProc = nullptr;

// Puts back the procedure saved by LinkExitProc and clears the flag, so a session opened later
// links again.
void InternetExitProc() {
    console::ExitChain.ExitProc = savedExitProc;
    exitLinked = false;
    UnloadWinInet();
}

// The flag keeps a second call from saving InternetExitProc itself as the previous procedure.
void LinkExitProc() {
    if (exitLinked) return;
    exitLinked = true;
    savedExitProc = console::ExitChain.ExitProc;
    console::ExitChain.ExitProc = InternetExitProc;
}

}  // namespace

namespace {
thread_local const std::atomic<bool>* threadStop = nullptr;
}  // namespace

void SetThreadStopFlag(const std::atomic<bool>* flag) {
    threadStop = flag;
}

bool ThreadStopRequested() {
    return threadStop != nullptr && threadStop->load();
}

// The old table and session are dropped first, so the next load goes through the new loader.
void SetInternetLibraryLoader(InternetLibraryLoader loader) {
    UnloadWinInet();
    libraryLoader = loader;
}

bool LoadWinInet() {
    InternetLibraryState& lib = InternetLibrary;
    if (lib.Available) return true;
    // Set even when the load fails; Available stays false, so a later call runs the loader again.
    lib.Tried = true;
    InternetFunctions table{};
    if (libraryLoader == nullptr || !libraryLoader(table)) return false;
    // A table with a hole counts as no library, so callers never test slots.
    const void* slots[] = {
        reinterpret_cast<const void*>(table.InternetOpen),
        reinterpret_cast<const void*>(table.InternetOpenUrl),
        reinterpret_cast<const void*>(table.InternetReadFile),
        reinterpret_cast<const void*>(table.InternetWriteFile),
        reinterpret_cast<const void*>(table.InternetCloseHandle),
        reinterpret_cast<const void*>(table.InternetConnect),
        reinterpret_cast<const void*>(table.FtpGetFile),
        reinterpret_cast<const void*>(table.FtpPutFile),
        reinterpret_cast<const void*>(table.FtpGetCurrentDirectory),
        reinterpret_cast<const void*>(table.FtpSetCurrentDirectory),
        reinterpret_cast<const void*>(table.InternetFindNextFile),
        reinterpret_cast<const void*>(table.InternetGetLastResponseInfo),
        reinterpret_cast<const void*>(table.InternetQueryDataAvailable),
        reinterpret_cast<const void*>(table.FtpOpenFile),
        reinterpret_cast<const void*>(table.FtpFindFirstFile),
        reinterpret_cast<const void*>(table.LastError),
    };
    for (const void* slot : slots)
        if (slot == nullptr) return false;
    // The shared table changes only when complete, so a failed load leaves it as it was.
    lib.Functions = table;
    lib.Available = true;
    return true;
}

bool InternetAvailable() {
    return InternetLibrary.Available;
}

void UnloadWinInet() {
    InternetLibraryState& lib = InternetLibrary;
    // Closing needs a loaded table; the reset then also zeroes the handle, the error and the kept
    // text.
    if (lib.Available && lib.SharedInternetHandle != 0)
        lib.Functions.InternetCloseHandle(lib.SharedInternetHandle);
    lib = InternetLibraryState{};
}

void ResetInternetLibrary() {
    UnloadWinInet();
    libraryLoader = nullptr;
    // Otherwise a test that reset the chain would keep exitLinked true and never link again.
    exitLinked = false;
    savedExitProc = nullptr;
}

uint32_t InetSystemError() {
    return InternetLibrary.Available ? InternetLibrary.Functions.LastError() : 0;
}

std::string LastResponseText(const InternetFunctions& f) {
    // The size the library asks for is a server's word: a reply longer than
    // any we show is read only as far as the limit.
    constexpr uint32_t kMostShown = 65536;
    // Starts at the size of InetResponseText.
    std::string text(256, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        uint32_t error = 0;
        uint32_t length = uint32_t(text.size());
        if (f.InternetGetLastResponseInfo(&error, text.data(), &length)) {
            // Cut to the reported length, then at the first NUL, since the length may count the
            // terminator.
            text.resize(std::min<size_t>(length, text.size()));
            text.resize(std::strlen(text.c_str()));
            return text;
        }
        // Only a too-small buffer with a larger size asked for earns a second try.
        if (f.LastError() != kErrorInsufficientBuffer || length <= text.size())
            break;
        // For example, a 1000-byte reply asks for 1001 bytes and gets them; a 100000-byte reply
        // gets 65536, fails again and keeps what was written.
        text.assign(std::min(length, kMostShown), '\0');
    }
    // Still too long: what the library put into the buffer, if anything.
    text.back() = '\0';
    text.resize(std::strlen(text.c_str()));
    return text;
}

void KeepResponseText(const std::string& text) {
    // Refers to the array itself so sizeof is its 256 bytes; a 300-byte text keeps 255 and the
    // terminator.
    char(&kept)[sizeof InternetLibrary.InetResponseText] = InternetLibrary.InetResponseText;
    const size_t n = std::min(text.size(), sizeof kept - 1);
    std::memcpy(kept, text.data(), n);
    kept[n] = '\0';
}

bool InetLastResponse() {
    const std::string text =
        InternetLibrary.Available ? LastResponseText(InternetLibrary.Functions) : std::string();
    KeepResponseText(text);
    return !text.empty();
}

bool OpenSharedInternetHandle() {
    InternetLibraryState& lib = InternetLibrary;
    if (!lib.Available && !LoadWinInet()) return false;
    if (lib.SharedInternetHandle == 0) {
        lib.SharedInternetHandle =
            lib.Functions.InternetOpen(kUserAgent, kInternetOpenTypePreconfig, nullptr, nullptr, 0);
        if (lib.SharedInternetHandle == 0) {
            lib.InetLastError = lib.Functions.LastError();
            InetLastResponse();
            return false;
        }
        // Linked only after a successful open, so the exit procedure always has a handle to close.
        LinkExitProc();
    }
    return true;
}

InetHandle OpenUrl(const std::string& url) {
    InternetLibraryState& lib = InternetLibrary;
    if (!OpenSharedInternetHandle()) return 0;
    const InetHandle handle =
        lib.Functions.InternetOpenUrl(lib.SharedInternetHandle, url.c_str(), nullptr, 0, 0, 0);
    if (handle == 0) {
        lib.InetLastError = lib.Functions.LastError();
        InetLastResponse();
        return 0;
    }
    // Cleared so no earlier failure is reported after a successful open.
    lib.InetLastError = 0;
    return handle;
}

bool InetReadFile(InetHandle handle, void* buffer, uint32_t count, uint32_t& read) {
    // Zeroed first, so a failure or a missing library never leaves an old count.
    read = 0;
    return InternetLibrary.Available &&
           InternetLibrary.Functions.InternetReadFile(handle, buffer, count, &read);
}

bool InetCloseHandle(InetHandle handle) {
    return InternetLibrary.Available && handle != 0 &&
           InternetLibrary.Functions.InternetCloseHandle(handle);
}

}  // namespace ftp
