#pragma once
// The download folder's rule, shared by every part of the program that writes
// a file under a name someone else may have chosen: the folder the names go
// into, and the files a host may never create, the ones the program loads by
// itself from the folders it loads them from.
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// The folder and the name joined with the folder's own delimiter.
std::string JoinFolder(std::string_view folder, std::string_view name);

// The download folder's rule for every name a file is written under, whoever
// gave it: with lock 1 or 2 a name without a folder goes into the folder;
// with lock 2 a name in any other folder (compared without regard to case,
// "/" as "\\", closing separators ignored) is refused, and so is "." or
// "..". False when refused; name is then unchanged.
bool ApplyDownloadFolder(std::string& name, uint8_t lock, std::string_view folder);

// The lock a name is placed under now: the user's own (the settings'
// DownloadLock) for what the user does, and always the strictest (2) for
// whatever the host causes, in its turn, so that a host's file goes into the
// download folder or nowhere, whatever the user's lock.
uint8_t LockInForce();

// The folder downloads go into, in the system's code page: the setting, or
// when it is empty the program's own "Downloads\Wendrosta" in the user's
// profile, never the program's folder nor the one the settings came from.
// A setting that names a load folder (IsLoadFolder) is passed over for the
// profile's folder, so that what was refused when it was set is refused at
// use too. The default folder is made here when it is missing.
std::string DownloadFolder(std::string_view setting);

// The folder the program started in (system code page), noted once at
// start: it and the one above it stay load folders for the whole run,
// wherever the current folder moves later. Empty until noted.
void NoteStartFolder(std::string_view folder);
std::string StartFolder();

// True when the folder (system code page, full or relative to the current
// folder) may never take downloads: it is, or lies inside, the program's
// folder or the system's or Windows folder, or it is the folder of the
// settings or keys file in use, the start folder or the one above it.
// Folders are compared by identity (file IDs) wherever they exist, so an
// 8.3 alias or another case of the same folder is the same folder.
bool IsLoadFolder(std::string_view folder);

// A download folder as the user sets it (system code page): made full, so
// that a later change of the current folder cannot move it, with a closing
// delimiter. False, with why set to the message that says so, when it is a
// load folder; folder is then unchanged.
bool AcceptDownloadFolder(std::string& folder, std::string* why);
inline constexpr uint16_t kMsgLoadFolder = 628;

// A file the program reads by itself, named without a folder (system code
// page): the name in the program's folder, never the current folder, where a
// host's file may lie. A name with a folder is the user's choice and stays.
std::string InProgramFolder(std::string_view name);

// The files the program reads by itself besides the fixed kinds: the
// settings file and the keys file in use (in the system's code page; empty
// where there is none). Their names are loaded names and their folders load
// folders. The composition fills the port; the null one names none.
struct LoadedFilesPort {
    std::string (*SettingsFile)();
    std::string (*KeysFile)();
};
extern LoadedFilesPort LoadedFiles;
LoadedFilesPort NullLoadedFiles();
void ResetLoadedFiles();

// True for a name the program loads by itself when it lies in one of its
// load folders: a library or a program (.DLL, .EXE, .BAT, ...), a settings
// (.DEF), keys (.KYS) or mapping (.UNI) file, and the settings and keys files
// in use. Only the name counts; the way Windows reads trailing dots and
// blanks and a ":stream" is taken into account.
bool IsLoadedName(std::string_view name);

// True when a file written under the path (UTF-8) would be one the program
// loads by itself: a loaded name (above) in its own folder, the system's
// folders, the current folder or the one above it (where settings files are
// looked for), or the folder of the settings or keys file in use. No file a
// host sends or names is ever written where this holds.
bool IsLoadedPlace(std::string_view path);

// The message that says why such a name was refused, the name after it.
inline constexpr uint16_t kMsgLoadedPlace = 625;
std::string LoadedPlaceRefusal(std::string_view path);

}  // namespace console
