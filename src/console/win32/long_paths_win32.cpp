/*
 * Gives the form of a path that the system's start calls accept. StartablePath resolves the path
 * to its full form and, only when that reaches MAX_PATH characters, checks the file and asks for
 * its short form through the long-path prefix. It then strips the prefix again, because the start
 * calls do not take it. Prefixed and Unprefixed convert between plain local or share paths and
 * their prefixed forms.
 */
#include "console/win32/long_paths_win32.h"

#include <windows.h>

#include <vector>

namespace console {

namespace {

const std::wstring kLocalPrefix = L"\\\\?\\";
const std::wstring kSharePrefix = L"\\\\?\\UNC\\";

// The full path in the form that the file calls take at any length.
std::wstring Prefixed(const std::wstring& full) {
    if (full.rfind(kLocalPrefix, 0) == 0) return full;
    // A share path moves behind the share prefix without its two leading backslashes:
    // \\server\share\f becomes \\?\UNC\server\share\f.
    if (full.rfind(L"\\\\", 0) == 0) return kSharePrefix + full.substr(2);
    return kLocalPrefix + full;
}

std::wstring Unprefixed(const std::wstring& path) {
    // The share prefix is tested first, since it begins with the local prefix.
    if (path.rfind(kSharePrefix, 0) == 0) return L"\\\\" + path.substr(kSharePrefix.size());
    if (path.rfind(kLocalPrefix, 0) == 0) return path.substr(kLocalPrefix.size());
    return path;
}

}  // namespace

StartPath StartablePath(const std::wstring& path, std::wstring& startable) {
    startable = path;
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return StartPath::AsGiven;
    std::vector<wchar_t> full(needed);
    const DWORD n = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    // A result of needed or more means the buffer was too small; a full path under MAX_PATH fits
    // as given.
    if (n == 0 || n >= needed || n < MAX_PATH) return StartPath::AsGiven;
    const std::wstring prefixed = Prefixed(std::wstring(full.data(), n));
    // A path naming nothing stays as given, so the start reports the missing file itself.
    if (GetFileAttributesW(prefixed.c_str()) == INVALID_FILE_ATTRIBUTES) return StartPath::AsGiven;
    // Where the volume keeps short names, the short form of a long path is usually short enough.
    const DWORD shortNeeded = GetShortPathNameW(prefixed.c_str(), nullptr, 0);
    if (shortNeeded != 0) {
        std::vector<wchar_t> buffer(shortNeeded);
        const DWORD m = GetShortPathNameW(prefixed.c_str(), buffer.data(), shortNeeded);
        // A result of shortNeeded or more means the short form did not fit the buffer.
        if (m > 0 && m < shortNeeded) {
            const std::wstring shortForm = Unprefixed(std::wstring(buffer.data(), m));
            if (shortForm.size() < MAX_PATH) {
                startable = shortForm;
                return StartPath::Short;
            }
        }
    }
    return StartPath::TooLong;
}

}  // namespace console
