#include <io.h>
#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/file_names.h"
#include "console/system_services.h"
#include "console/text/utf8.h"
#include "console/win32/install_services.h"
#include "console/win32/long_paths_win32.h"

namespace console {

// CreateProcessW with a wide command line; the NT platform is the only one the program runs on.
BOOL CreateProcessCompat(LPCWSTR applicationName, std::u16string_view commandLine,
                         LPSECURITY_ATTRIBUTES processAttributes,
                         LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                         DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                         LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation) {
    // CreateProcessW may write into the command line, so it gets its own copy.
    std::wstring line(commandLine.begin(), commandLine.end());
    return CreateProcessW(applicationName, line.data(), processAttributes, threadAttributes,
                          inheritHandles, creationFlags, environment, currentDirectory, startupInfo,
                          processInformation);
}

}  // namespace console

namespace platform {
namespace {

// The wide identity of a file (FILE_ID_INFO, information class 18), which the headers declare
// only for newer systems than the program targets.
struct WideFileId {
    ULONGLONG volume;
    BYTE id[16];
};
constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);

std::u16string FromWide(const wchar_t* text, size_t length) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

// An environment variable's value, wide; nullopt when it is not set.
std::optional<std::u16string> EnvironmentWide(std::string_view name) {
    std::wstring key;
    for (char c : name) key.push_back(static_cast<wchar_t>(static_cast<uint8_t>(c)));
    SetLastError(0);
    const DWORD needed = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
    if (needed == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::u16string();
    }
    std::vector<wchar_t> value(needed);
    const DWORD n = GetEnvironmentVariableW(key.c_str(), value.data(), needed);
    return n < needed ? FromWide(value.data(), n) : std::u16string();
}

int32_t PackedLocal(const FILETIME& utc) {
    FILETIME local;
    WORD date = 0, time = 0;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &date, &time))
        return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(date) << 16 | time);
}

// Wide text in the ANSI code page, never by a best fit (which spells another name: "Ω" as "O"):
// a character the page lacks becomes its default character, and lossy is set.
std::string ToAnsi(const wchar_t* wide, int length, bool& lossy) {
    lossy = false;
    if (length == 0) return {};
    // A UTF-8 page holds every character and takes neither the flag nor the question.
    const bool utf8 = GetACP() == CP_UTF8;
    // No other ANSI page holds a character beyond the BMP, and the conversion would give one
    // default character for each of its two surrogates: the pair goes in as one character that
    // the page lacks, so that it stays one character.
    std::wstring paired;
    if (!utf8) {
        for (int i = 0; i < length; ++i) {
            if (i + 1 < length && wide[i] >= 0xD800 && wide[i] <= 0xDBFF && wide[i + 1] >= 0xDC00 &&
                wide[i + 1] <= 0xDFFF) {
                if (paired.empty()) paired.assign(wide, static_cast<size_t>(i));
                paired.push_back(L'\xFFFD');
                ++i;
            } else if (!paired.empty()) {
                paired.push_back(wide[i]);
            }
        }
        if (!paired.empty()) {
            wide = paired.c_str();
            length = static_cast<int>(paired.size());
        }
    }
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* used = utf8 ? nullptr : &usedDefault;
    const int needed = WideCharToMultiByte(CP_ACP, flags, wide, length, nullptr, 0, nullptr, used);
    if (needed <= 0) {
        lossy = true;
        return {};
    }
    std::string out(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(CP_ACP, flags, wide, length, out.data(), needed, nullptr, used);
    lossy = usedDefault != FALSE;
    return out;
}

// Wide text in the ANSI code page; lossy is set when a character has no
// place in it.
std::string AnsiName(const wchar_t* wide, bool& lossy) {
    return ToAnsi(wide, static_cast<int>(wcslen(wide)), lossy);
}

// An entry's size, kind and time, which both name encodings share.
DirEntry DescribeFile(const WIN32_FIND_DATAW& data) {
    DirEntry e;
    e.size =
        static_cast<int64_t>(static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
    e.attributes = static_cast<uint8_t>(data.dwFileAttributes & 0x3F);
    e.time = PackedLocal(data.ftLastWriteTime);
    return e;
}

// The search runs on wide names, so that a name outside the ANSI code page
// is found under its short name, which opens, instead of as "?".
DirEntry Describe(const WIN32_FIND_DATAW& data) {
    DirEntry e = DescribeFile(data);
    bool lossy = false, shortLossy = false;
    e.name = AnsiName(data.cFileName, lossy);
    e.shortName = AnsiName(data.cAlternateFileName, shortLossy);
    if (shortLossy) e.shortName.clear();
    if (lossy && !e.shortName.empty()) e.name = e.shortName;
    return e;
}

// The same entry with its names in UTF-8, as they are: nothing is lost, so no short name
// stands in for the long one.
DirEntry DescribeUtf8(const WIN32_FIND_DATAW& data) {
    DirEntry e = DescribeFile(data);
    e.name = console::WideToUtf8(FromWide(data.cFileName, wcslen(data.cFileName)));
    e.shortName = console::WideToUtf8(
        FromWide(data.cAlternateFileName, wcslen(data.cAlternateFileName)));
    return e;
}

// Where a disk file or folder lives: the wide identity where the system has it and it fits 64
// bits, else the volume serial and file index.
bool IdentifyHandle(HANDLE handle, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    identity.plain = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    WideFileId wide{};
    uint64_t high = 1;
    if (GetFileInformationByHandleEx(handle, kFileIdInfo, &wide, sizeof wide))
        std::memcpy(&high, wide.id + 8, 8);
    if (high == 0) {
        identity.volume = wide.volume;
        std::memcpy(&identity.index, wide.id, 8);
        return true;
    }
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// The search on wide names; the describer gives the entry its names.
uint64_t FindFirstWide(const std::wstring& pattern, DirEntry& entry,
                       DirEntry (*describe)(const WIN32_FIND_DATAW&)) {
    WIN32_FIND_DATAW data;
    HANDLE handle = FindFirstFileW(pattern.c_str(), &data);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    entry = describe(data);
    return reinterpret_cast<uint64_t>(handle);
}

bool FindNextWide(uint64_t handle, DirEntry& entry,
                  DirEntry (*describe)(const WIN32_FIND_DATAW&)) {
    WIN32_FIND_DATAW data;
    if (!FindNextFileW(reinterpret_cast<HANDLE>(handle), &data)) return false;
    entry = describe(data);
    return true;
}

HANDLE OsHandle(std::FILE* file) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

BOOL CALLBACK CloseWindowIfProcess(HWND window, LPARAM processId) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != static_cast<DWORD>(processId)) return TRUE;
    PostMessageW(window, WM_CLOSE, 0, 0);
    return FALSE;
}

class Win32SystemServices final : public SystemServices {
  public:
    // The system's strings are read wide: in UTF-8 exactly, or in the ANSI code page exactly
    // (a path by its short form where its own has characters beyond the page), never by a best
    // fit, which would name another file. A value neither spells is spelt with "?", which names
    // no file.
    std::optional<std::string> EnvironmentVariable(std::string_view name) override {
        const std::optional<std::u16string> value = EnvironmentWide(name);
        if (!value) return std::nullopt;
        std::string ansi;
        console::SystemPathFromWide(*value, ansi);
        return ansi;
    }

    std::optional<std::string> EnvironmentVariableUtf8(std::string_view name) override {
        const std::optional<std::u16string> value = EnvironmentWide(name);
        if (!value) return std::nullopt;
        return console::WideToUtf8(*value);
    }

    std::string FullPath(std::string_view path) override {
        const std::u16string input = AnsiToWide(path);
        const std::wstring wide(input.begin(), input.end());
        const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
        if (needed == 0) return std::string(path);
        std::vector<wchar_t> full(needed);
        const DWORD n = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
        if (n == 0 || n >= needed) return {};
        std::string ansi;
        console::SystemPathFromWide(FromWide(full.data(), n), ansi);
        return ansi;
    }

    std::string CurrentDirectory(uint8_t drive) override {
        if (drive == 0 || drive > 26) {
            std::string ansi;
            console::SystemPathFromWide(CurrentDirectoryW(), ansi);
            return ansi;
        }
        // The drive's own current folder, as the system keeps it for "X:".
        std::string relative = std::string(1, static_cast<char>('A' + drive - 1)) + ":.";
        return FullPath(relative);
    }

    std::u16string CurrentDirectoryW() override {
        DWORD needed = GetCurrentDirectoryW(0, nullptr);
        if (needed == 0) return {};
        std::vector<wchar_t> buffer(needed);
        DWORD n = GetCurrentDirectoryW(needed, buffer.data());
        return n < needed ? FromWide(buffer.data(), n) : std::u16string();
    }

    LocalTime Now() override {
        SYSTEMTIME t;
        GetLocalTime(&t);
        return LocalTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
    }

    uint64_t FindFirstEntry(std::string_view pattern, DirEntry& entry) override {
        const std::u16string wide = AnsiToWide(pattern);
        return FindFirstWide(std::wstring(wide.begin(), wide.end()), entry, Describe);
    }

    bool FindNextEntry(uint64_t handle, DirEntry& entry) override {
        return FindNextWide(handle, entry, Describe);
    }

    void FindClose(uint64_t handle) override { ::FindClose(reinterpret_cast<HANDLE>(handle)); }

    uint64_t FindFirstEntryUtf8(std::string_view pattern, DirEntry& entry) override {
        return FindFirstWide(console::WideFileName(pattern), entry, DescribeUtf8);
    }

    bool FindNextEntryUtf8(uint64_t handle, DirEntry& entry) override {
        return FindNextWide(handle, entry, DescribeUtf8);
    }

    std::string FullPathUtf8(std::string_view path) override {
        const std::wstring input = console::WideFileName(path);
        DWORD needed = GetFullPathNameW(input.c_str(), 0, nullptr, nullptr);
        if (needed == 0) return std::string(path);
        std::vector<wchar_t> full(needed);
        DWORD n = GetFullPathNameW(input.c_str(), needed, full.data(), nullptr);
        return n < needed ? console::WideToUtf8(FromWide(full.data(), n)) : std::string(path);
    }

    int32_t GetFileDosTime(std::FILE* file, int32_t& packed) override {
        FILETIME written;
        if (!GetFileTime(OsHandle(file), nullptr, nullptr, &written))
            return static_cast<int32_t>(GetLastError());
        packed = PackedLocal(written);
        return 0;
    }

    bool IdentifyOpenFile(std::FILE* file, FileIdentity& identity) override {
        const HANDLE handle = OsHandle(file);
        if (GetFileType(handle) != FILE_TYPE_DISK) {
            identity = FileIdentity{};
            return true;
        }
        return IdentifyHandle(handle, identity);
    }

    bool IdentifyPathUtf8(std::string_view path, FileIdentity& identity) override {
        if (path.empty()) return false;
        // A folder opens only with backup semantics; no access is asked for, only the identity.
        const HANDLE handle = CreateFileW(console::WideFileName(path).c_str(), 0,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return false;
        const bool known = IdentifyHandle(handle, identity);
        CloseHandle(handle);
        return known;
    }

    std::vector<std::string> SystemFoldersUtf8() override {
        std::vector<std::string> folders;
        for (auto folderOf : {GetSystemDirectoryW, GetWindowsDirectoryW}) {
            wchar_t path[MAX_PATH + 1] = {};
            const UINT n = folderOf(path, MAX_PATH);
            if (n > 0 && n < MAX_PATH) folders.push_back(console::WideToUtf8(FromWide(path, n)));
        }
        return folders;
    }

    std::string DriveLetters() override {
        std::string letters;
        const DWORD drives = GetLogicalDrives();
        for (int i = 0; i < 26; ++i)
            if (drives & (DWORD{1} << i)) letters.push_back(static_cast<char>('A' + i));
        return letters;
    }

    int32_t SetFileDosTime(std::FILE* file, int32_t packed) override {
        uint32_t value = static_cast<uint32_t>(packed);
        FILETIME local, utc;
        if (!DosDateTimeToFileTime(static_cast<WORD>(value >> 16), static_cast<WORD>(value),
                                   &local) ||
            !LocalFileTimeToFileTime(&local, &utc) ||
            !SetFileTime(OsHandle(file), nullptr, nullptr, &utc))
            return static_cast<int32_t>(GetLastError());
        return 0;
    }

    std::u16string CommandLineW() override {
        const wchar_t* line = GetCommandLineW();
        return line ? FromWide(line, wcslen(line)) : std::u16string();
    }

    std::u16string ModuleFileNameW() override {
        std::vector<wchar_t> buffer(MAX_PATH);
        for (;;) {
            DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (n == 0) return {};
            if (n < buffer.size()) return FromWide(buffer.data(), n);
            if (buffer.size() >= 32768) return FromWide(buffer.data(), n);
            buffer.resize(buffer.size() * 2);
        }
    }

    std::string WideToAnsi(std::u16string_view text) override {
        bool lossy = false;
        return ToAnsi(reinterpret_cast<const wchar_t*>(text.data()),
                      static_cast<int>(text.size()), lossy);
    }

    bool WideToAnsiExact(std::u16string_view text, std::string& out) override {
        bool lossy = false;
        out = ToAnsi(reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()),
                     lossy);
        return !lossy;
    }

    std::u16string ShortPathW(std::u16string_view path) override {
        const std::wstring wide(path.begin(), path.end());
        const DWORD needed = GetShortPathNameW(wide.c_str(), nullptr, 0);
        if (needed == 0) return std::u16string(path);
        std::vector<wchar_t> buffer(needed);
        const DWORD n = GetShortPathNameW(wide.c_str(), buffer.data(), needed);
        return n > 0 && n < needed ? FromWide(buffer.data(), n) : std::u16string(path);
    }

    std::string LongPathUtf8(std::string_view path) override {
        const std::wstring wide = console::WideFileName(path);
        if (wide.empty()) return std::string(path);
        const DWORD needed = GetLongPathNameW(wide.c_str(), nullptr, 0);
        if (needed == 0) return std::string(path);
        std::vector<wchar_t> buffer(needed);
        const DWORD n = GetLongPathNameW(wide.c_str(), buffer.data(), needed);
        return n > 0 && n < needed ? console::WideToUtf8(FromWide(buffer.data(), n))
                                   : std::string(path);
    }

    std::string UpperCaseText(std::string_view text) override {
        std::u16string wide = AnsiToWide(text);
        for (char16_t& unit : wide) {
            wchar_t upper[2] = {static_cast<wchar_t>(unit), L'\0'};
            CharUpperBuffW(upper, 1);
            std::string spelt;
            if (WideToAnsiExact(std::u16string(1, static_cast<char16_t>(upper[0])), spelt))
                unit = static_cast<char16_t>(upper[0]);
        }
        std::string out;
        return WideToAnsiExact(wide, out) ? out : std::string(text);
    }

    bool FittingPath(std::string_view path, std::string& fitting) override {
        fitting = std::string(path);
        const std::u16string wide = AnsiToWide(path);
        std::wstring startable;
        switch (console::StartablePath(std::wstring(wide.begin(), wide.end()), startable)) {
            case console::StartPath::AsGiven:
                return true;
            case console::StartPath::Short: {
                std::string shortForm;
                if (!WideToAnsiExact(FromWide(startable.data(), startable.size()), shortForm))
                    return false;
                fitting = shortForm;
                return true;
            }
            case console::StartPath::TooLong:
                break;
        }
        return false;
    }

    bool IsReadOnlyFileUtf8(std::string_view path) override {
        const std::wstring wide = console::WideFileName(path);
        if (wide.empty()) return false;
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
               (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    }

    std::u16string AnsiToWide(std::string_view text) override {
        if (text.empty()) return {};
        int length = static_cast<int>(text.size());
        int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
        if (needed <= 0) return {};
        std::vector<wchar_t> out(static_cast<size_t>(needed));
        MultiByteToWideChar(CP_ACP, 0, text.data(), length, out.data(), needed);
        return FromWide(out.data(), out.size());
    }

    std::string SystemToUtf8(std::string_view text) override {
        return console::WideToUtf8(AnsiToWide(text));
    }
    std::string Utf8ToSystem(std::string_view text) override {
        return WideToAnsi(console::Utf8ToWide(text));
    }

    std::u16string FindProgram(std::u16string_view name) override {
        // The program's folder, the system's folders and the fixed folders of PATH, as the
        // system searches them for a program, without the current folder: neither by itself
        // nor as a relative entry of PATH.
        std::wstring folders;
        auto add = [&](std::wstring folder) {
            const bool drive = folder.size() >= 3 && folder[1] == L':' &&
                               (folder[2] == L'\\' || folder[2] == L'/');
            const bool share = folder.size() >= 3 && folder[0] == L'\\' && folder[1] == L'\\';
            if (!drive && !share) return;
            if (!folders.empty()) folders += L';';
            folders += folder;
        };
        std::vector<wchar_t> buffer(32768);
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n > 0 && n < buffer.size()) {
            std::wstring module(buffer.data(), n);
            add(module.substr(0, module.find_last_of(L"\\/")));
        }
        if ((n = GetSystemDirectoryW(buffer.data(), MAX_PATH)) > 0 && n < MAX_PATH)
            add(std::wstring(buffer.data(), n));
        if ((n = GetWindowsDirectoryW(buffer.data(), MAX_PATH)) > 0 && n < MAX_PATH)
            add(std::wstring(buffer.data(), n));
        if ((n = GetEnvironmentVariableW(L"PATH", buffer.data(), DWORD(buffer.size()))) > 0 &&
            n < buffer.size()) {
            const std::wstring path(buffer.data(), n);
            for (size_t start = 0; start <= path.size();) {
                size_t end = path.find(L';', start);
                if (end == std::wstring::npos) end = path.size();
                add(path.substr(start, end - start));
                start = end + 1;
            }
        }
        const std::wstring wide(name.begin(), name.end());
        n = SearchPathW(folders.c_str(), wide.c_str(), L".exe", DWORD(buffer.size()), buffer.data(),
                        nullptr);
        if (n == 0 || n >= buffer.size()) return {};
        return FromWide(buffer.data(), n);
    }

    StartedProcess StartProcess(std::u16string_view commandLine, uint16_t show) override {
        // The program is the line's first word, quoted when it holds blanks, as the system reads
        // it; a path the system cannot start as it is starts by its short form.
        std::u16string line(commandLine);
        const bool quoted = !line.empty() && line[0] == u'"';
        const size_t begin = quoted ? 1 : 0;
        size_t end = quoted ? line.find(u'"', 1) : line.find_first_of(u" \t");
        if (end == std::u16string::npos) end = line.size();
        const std::wstring program(line.begin() + begin, line.begin() + end);
        std::wstring startable;
        console::StartPath form = console::StartablePath(program, startable);
        // The system adds ".exe" to a program named without an extension.
        const size_t mark = program.find_last_of(L".\\/");
        if (form == console::StartPath::AsGiven && (mark == std::wstring::npos || program[mark] != L'.'))
            form = console::StartablePath(program + L".exe", startable);
        if (form == console::StartPath::TooLong)
            return StartedProcess{false, ERROR_FILENAME_EXCED_RANGE, 0, 0};
        if (form == console::StartPath::Short)
            line.replace(begin, end - begin, std::u16string(startable.begin(), startable.end()));
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = show;
        PROCESS_INFORMATION info = {};
        if (!console::CreateProcessCompat(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr,
                                          nullptr, &startup, &info)) {
            // The file is there: a system that finds it by neither form of its path (Wine may
            // refuse the short one) cannot start it, which is not a file that is missing.
            DWORD error = GetLastError();
            if (form == console::StartPath::Short &&
                (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                 error == ERROR_INVALID_NAME))
                error = ERROR_FILENAME_EXCED_RANGE;
            return StartedProcess{false, static_cast<int32_t>(error), 0, 0};
        }
        CloseHandle(info.hThread);
        return StartedProcess{true, 0, reinterpret_cast<uint64_t>(info.hProcess), info.dwProcessId};
    }

    // Decided by the process object rather than by the exit code STILL_ACTIVE, so that a program
    // that ends with the code 259 is not taken as still running.
    bool ProcessRunning(uint64_t handle) override {
        return handle != 0 &&
               WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 0) == WAIT_TIMEOUT;
    }

    std::optional<uint32_t> ProcessExitCode(uint64_t handle) override {
        HANDLE process = reinterpret_cast<HANDLE>(handle);
        DWORD code = 0;
        if (handle == 0 || WaitForSingleObject(process, 0) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process, &code))
            return std::nullopt;
        return code;
    }

    void CloseProcessHandle(uint64_t handle) override {
        if (handle != 0) CloseHandle(reinterpret_cast<HANDLE>(handle));
    }

    void CloseProcessWindow(uint32_t processId) override {
        EnumWindows(CloseWindowIfProcess, static_cast<LPARAM>(processId));
    }

    void WaitForMessageOrProcess(uint64_t handle) override {
        HANDLE process = reinterpret_cast<HANDLE>(handle);
        // Every wait is followed by a pump that empties the queue, so new input is what wakes it.
        MsgWaitForMultipleObjects(handle != 0 ? 1 : 0, handle != 0 ? &process : nullptr, FALSE,
                                  INFINITE, QS_ALLINPUT);
    }

    void Sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }

    std::string ErrorMessage(uint32_t code, uint16_t languageId) override {
        char text[512] = {};
        const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
        DWORD n = FormatMessageA(flags, nullptr, code, languageId, text, sizeof text, nullptr);
        // A language the system has no table for still gets its own text.
        if (n == 0 && languageId != 0)
            n = FormatMessageA(flags, nullptr, code, 0, text, sizeof text, nullptr);
        std::string out(text, n);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
            out.pop_back();
        return out;
    }
};

}  // namespace

SystemServices& Win32SystemServicesInstance() {
    static Win32SystemServices services;
    return services;
}

}  // namespace platform
