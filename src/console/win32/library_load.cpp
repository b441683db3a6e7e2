#include "console/win32/library_load.h"

namespace console {

namespace {

std::wstring FolderOfProgram() {
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

std::wstring SystemFolder() {
    wchar_t path[MAX_PATH + 1] = {};
    const UINT n = GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    std::wstring folder(path, n);
    if (folder.back() != L'\\') folder += L'\\';
    return folder;
}

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

void RestrictLibrarySearch() {
    // Looked up, since a system without the search-path update lacks it; the empty library
    // folder at least drops the current folder there.
    using SetDefaults = BOOL(WINAPI*)(DWORD);
    const auto setDefaults = reinterpret_cast<SetDefaults>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (setDefaults == nullptr || !setDefaults(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
        SetDllDirectoryW(L"");
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
    HMODULE library = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // A system without the search-path update refuses the flag: the full path in the system
    // folder, with the search for its own libraries starting there.
    if (library == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
        const std::wstring folder = SystemFolder();
        if (!folder.empty())
            library = LoadLibraryExW((folder + name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    return library;
}

std::wstring TrustedLibraryPath(const wchar_t* name) {
    for (const std::wstring& folder : {FolderOfProgram(), SystemFolder()}) {
        if (folder.empty()) continue;
        const std::wstring path = folder + name;
        if (IsFile(path)) return path;
    }
    return {};
}

HMODULE LoadTrustedLibrary(const wchar_t* name) {
    const std::wstring path = TrustedLibraryPath(name);
    if (path.empty()) return nullptr;
    HMODULE library = LoadLibraryExW(
        path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    // A system without the search-path update refuses those flags.
    if (library == nullptr && GetLastError() == ERROR_INVALID_PARAMETER)
        library = LoadLibraryExW(path.c_str(), nullptr, 0);
    return library;
}

}  // namespace console
