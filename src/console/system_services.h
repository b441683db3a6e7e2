#pragma once
// The operating system as the DOS-shaped code sees it: environment, paths, the clock of the day,
// directory search, file times, the command line, the ANSI code page and program launch.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One directory entry as the system reports it.
struct DirEntry {
    std::string name;
    std::string shortName;  // the 8.3 alternate name, empty when there is none
    int64_t size = 0;
    uint8_t attributes = 0;  // DOS attribute bits: 0x01 read-only ... 0x10 folder, 0x20 archive
    int32_t time = 0;        // DOS packed date-time of the last write, local time
};

// The local date and time.
struct LocalTime {
    uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Where an open file lives: its volume and its number there, which every spelling of its name
// shares, and whether it is a plain file on a disk rather than a device.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
    bool plain = false;
};

// A started program. Handles are opaque to the portable code.
struct StartedProcess {
    bool ok = false;
    int32_t error = 0;  // the system's error code when not ok; 0 when it gave none
    uint64_t handle = 0;
    uint32_t processId = 0;
};

class SystemServices {
  public:
    virtual ~SystemServices() = default;

    // An environment variable as the system's strings are (on Windows in the ANSI code page, as
    // SystemPathFromWide spells it), and in UTF-8; nullopt when it is not set.
    virtual std::optional<std::string> EnvironmentVariable(std::string_view name) = 0;
    virtual std::optional<std::string> EnvironmentVariableUtf8(std::string_view name) {
        const std::optional<std::string> value = EnvironmentVariable(name);
        if (!value) return std::nullopt;
        return SystemToUtf8(*value);
    }
    // The full path of a possibly relative path, as the system completes it.
    virtual std::string FullPath(std::string_view path) = 0;
    // The current folder of a drive (0 the current drive, 1 A, ...), and the current folder in wide
    // text.
    virtual std::string CurrentDirectory(uint8_t drive) = 0;
    virtual std::u16string CurrentDirectoryW() = 0;
    virtual LocalTime Now() = 0;

    // Directory search over a pattern that may hold * and ?; the handle is 0 when nothing matched.
    virtual uint64_t FindFirstEntry(std::string_view pattern, DirEntry& entry) = 0;
    virtual bool FindNextEntry(uint64_t handle, DirEntry& entry) = 0;
    virtual void FindClose(uint64_t handle) = 0;

    // The last-write time of an open file as a DOS date-time; both give 0 or the system's error.
    virtual int32_t GetFileDosTime(std::FILE* file, int32_t& packed) = 0;
    virtual int32_t SetFileDosTime(std::FILE* file, int32_t packed) = 0;
    // The identity of an open file; false when the system cannot tell it.
    virtual bool IdentifyOpenFile(std::FILE* file, FileIdentity& identity) {
        (void)file;
        (void)identity;
        return false;
    }

    // The identity of a file or folder named by a UTF-8 path; false when the system cannot tell
    // it (nothing is there).
    virtual bool IdentifyPathUtf8(std::string_view path, FileIdentity& identity) {
        (void)path;
        (void)identity;
        return false;
    }
    // The system's own folders of libraries and programs, in UTF-8; none where there are no such.
    virtual std::vector<std::string> SystemFoldersUtf8() { return {}; }
    // The letters of the system's drives, upper case and in order; none where paths have no
    // drives.
    virtual std::string DriveLetters() { return {}; }

    // The program's wide command line (program path first) and its module file name.
    virtual std::u16string CommandLineW() = 0;
    virtual std::u16string ModuleFileNameW() = 0;

    // Conversion between wide text and the ANSI code page (unmappable characters become "?", never
    // a best fit, which would spell another name).
    virtual std::string WideToAnsi(std::u16string_view text) = 0;
    virtual std::u16string AnsiToWide(std::string_view text) = 0;
    // The same conversion, false when a character has no place in the page.
    virtual bool WideToAnsiExact(std::u16string_view text, std::string& out) {
        out = WideToAnsi(text);
        return AnsiToWide(out) == text;
    }
    // The short form of an existing path, which the code page may spell where the long one has
    // characters beyond it; the path itself where the system keeps no short names.
    virtual std::u16string ShortPathW(std::u16string_view path) { return std::u16string(path); }
    // The long form of an existing UTF-8 path, in UTF-8: a short alias in it spelt out as the
    // name the file really has; the path itself where nothing is there or the system keeps no
    // short names.
    virtual std::string LongPathUtf8(std::string_view path) { return std::string(path); }
    // Text of the system's code page in capitals as the system spells them, letter by letter; a
    // letter whose capital the page lacks stays as it is. Where the system has no case rules of
    // its own, ASCII letters only.
    virtual std::string UpperCaseText(std::string_view text) {
        std::string upper(text);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return upper;
    }
    // The form of a path (in the system's code page) that the system's file calls take: the path
    // itself where it fits them or names nothing, else the short form of the file, the same file.
    // False where the file is there and no form of it fits.
    virtual bool FittingPath(std::string_view path, std::string& fitting) {
        fitting = std::string(path);
        return true;
    }
    // True when the file at a UTF-8 path carries the system's read-only mark, which refuses
    // writing it or putting another file in its place, whoever runs the program.
    virtual bool IsReadOnlyFileUtf8(std::string_view path) {
        (void)path;
        return false;
    }

    // The system's own strings (the environment, paths, names the settings keep) in UTF-8 and
    // back. The portable build's system speaks UTF-8 already; on Windows they are in the ANSI
    // code page.
    virtual std::string SystemToUtf8(std::string_view text) { return std::string(text); }
    virtual std::string Utf8ToSystem(std::string_view text) { return std::string(text); }

    // File names in UTF-8, whatever the ANSI code page holds: the directory search (the names it
    // gives are UTF-8 too) and the full path of a name. Where the system's names are UTF-8 these
    // are the plain calls.
    virtual uint64_t FindFirstEntryUtf8(std::string_view pattern, DirEntry& entry) {
        return FindFirstEntry(pattern, entry);
    }
    virtual bool FindNextEntryUtf8(uint64_t handle, DirEntry& entry) {
        return FindNextEntry(handle, entry);
    }
    virtual std::string FullPathUtf8(std::string_view path) { return FullPath(path); }

    // The full path of a program named without a folder, searched as the system searches for it
    // but never in the current folder (where downloads may lie); empty when none is found. A
    // system that keeps no such search gives the name back.
    virtual std::u16string FindProgram(std::u16string_view name) { return std::u16string(name); }
    // Starts a program from a command line with a show-window value; no handles are inherited.
    virtual StartedProcess StartProcess(std::u16string_view commandLine, uint16_t show) = 0;
    // True while the process runs (the handle valid and its exit code STILL_ACTIVE, 259).
    virtual bool ProcessRunning(uint64_t handle) = 0;
    // The exit code once the process has ended; nullopt while it runs or when it cannot be read.
    virtual std::optional<uint32_t> ProcessExitCode(uint64_t handle) = 0;
    // Gives back a handle that is no longer needed.
    virtual void CloseProcessHandle(uint64_t handle) = 0;
    // Posts a close request to the first top-level window of the process.
    virtual void CloseProcessWindow(uint32_t processId) = 0;
    // Blocks until a window message arrives for the thread or the process ends.
    virtual void WaitForMessageOrProcess(uint64_t handle) = 0;

    virtual void Sleep(uint32_t milliseconds) = 0;

    // The system's text for one of its error codes in the language (a
    // language id, 0 the system's own), in the ANSI code page, without the
    // line end; empty when the system has no text for it.
    virtual std::string ErrorMessage(uint32_t code, uint16_t languageId) {
        (void)code;
        (void)languageId;
        return {};
    }
};

// The services in use: the ones installed with SetSystemServices, else the build's default.
SystemServices& CurrentSystem();
void SetSystemServices(SystemServices* services);

}  // namespace platform

namespace console {

// Results of the DOS-shaped services, shared by the directory search and the program launcher.
struct DosState {
    int32_t DosError = 0;  // 0 success, 18 no more files, else the system's error (-1: none given)
    int32_t DosExitCode = 0;  // exit code of the last program waited for
};
extern DosState dosState;
void ResetDosState();

// The variable's value cut to 255 characters; empty when it is not set.
std::string GetEnv(std::string_view name);
// The full path, cut to 255 characters.
std::string FExpand(std::string_view path);
// The current folder of a drive (0 current, 1 A ...).
std::string GetDirPChar(uint8_t drive);
std::u16string GetCurrentDirW();
void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& millisecond);
void GetDate(uint16_t& year, uint16_t& month, uint16_t& day);

// Text in the ANSI code page and back.
std::string AnsiFromWide(std::u16string_view text);
std::u16string WideFromAnsi(std::string_view text);

// A path of the system's (the program's own, one named on its command line) in the ANSI code page
// exactly: its own spelling, else its short form; false when neither is in the page, and out is
// then spelt with "?", which names no file.
bool SystemPathFromWide(std::u16string_view path, std::string& out);

// The system's strings (ANSI on Windows) in UTF-8 and back; a character the code page lacks
// becomes "?" on the way back.
std::string Utf8FromSystem(std::string_view text);
std::string SystemFromUtf8(std::string_view text);
// The full path of a UTF-8 name, in UTF-8, cut to 255 characters.
std::string FExpandUtf8(std::string_view path);

// True when the file exists and opens for reading and writing; it is closed again.
bool FileIsWritable(const std::string& name);

// The number of serial ports the port lists offer.
inline constexpr int ComPortCount() {
    return 16;
}

struct WordRect {
    uint16_t left = 0, top = 0, right = 0, bottom = 0;
};
inline void SetWordRect(WordRect& rect, uint16_t left, uint16_t top, uint16_t right,
                        uint16_t bottom) {
    rect = WordRect{left, top, right, bottom};
}

}  // namespace console
