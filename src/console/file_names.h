#pragma once
// File names, one rule for every road. A name is UTF-8 from where it enters the program (typed
// on the command line, sent by a host in a command string or a file header, chosen in a file
// dialog) to where it reaches the file system, here: Windows is asked through its wide calls, so
// that a name the ANSI code page cannot spell is still found; elsewhere the system's names are
// UTF-8 as they stand. The names the settings keep are in the system's code page: they are
// converted where they are read, and a name that page cannot spell is not stored at all.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace console {

// The file as the C library's stream; null (errno set) when it cannot be opened.
std::FILE* OpenFile(std::string_view name, const char* mode);
// Removes a file; false (errno set) when it could not.
bool RemoveFile(std::string_view name);
// Renames a file; false (errno set) when it could not. Windows replaces no existing target.
bool RenameFile(std::string_view from, std::string_view to);
// True when the file opens for reading.
bool FileOpens(std::string_view name);
// The name as the standard library's path.
std::filesystem::path FilePath(std::string_view name);
#ifdef _WIN32
// The name as Windows' wide calls take it: the one place a name becomes wide text. A name that
// is not well-formed UTF-8 gives an empty name, which every call refuses: dropping or replacing
// a byte would name another, perhaps existing, file.
std::wstring WideFileName(std::string_view name);
// A name the system gives wide, in UTF-8: the way back. Empty when it holds a lone surrogate,
// which no UTF-8 spells.
std::string FileNameFromWide(std::wstring_view name);
#endif

// The name as the screen and the message boxes show text, in the system's code page.
std::string ShownName(std::string_view name);

// A name a host sent as bytes: UTF-8 when it is well formed, else in the system's code page;
// empty when that page does not read the bytes back exactly either (no name is guessed).
std::string FileNameFromHost(std::string_view bytes);

// A name the system gives that its code page may not spell (a printer's), in a settings field:
// the page's spelling when it reads back as the name, as every file written before holds it,
// else the UTF-8 bytes. SettingsFieldName reads either: UTF-8 when the bytes are well formed,
// else in the page (FileNameFromHost's rule); the spelling chosen here always reads back as the
// name.
std::string NameForSettingsField(std::string_view name);
inline std::string SettingsFieldName(std::string_view stored) {
    return FileNameFromHost(stored);
}

// The longest name a command's field holds, in characters.
inline constexpr size_t kMaxFileNameChars = 255;
// Why a name was refused.
enum class FileNameFault : unsigned char { None, NotText, TooLong };
// A name as a command line gives it (typed, played from a key, sent in a host's command string):
// read as FileNameFromHost reads a host's bytes, refused when no set reads it exactly or when it
// is longer than its field, never cut: a shorter name would be another file's.
FileNameFault CheckCommandFileName(std::string_view bytes, std::string& name);
// The name in the system's code page, for a place that keeps names so; false when that page
// cannot spell it (a best fit would name another file).
bool SystemFileName(std::string_view name, std::string& system);

}  // namespace console
