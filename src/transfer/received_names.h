#pragma once
// Names of received files: a name the host chose reduced to one that stays
// inside the download folder, folder and name joined, and an existing file
// moved out of the way of an incoming one.
#include <cstdint>
#include <string>
#include <string_view>

#include "console/download_folder.h"

namespace transfer {

// The name part of a host-chosen name, made safe to create: no folders, no
// drive, no "." or "..", no characters a file name cannot hold, no device
// name (CON, PRN, AUX, NUL, COM0-9, LPT0-9 get a "_" in front). Empty when
// nothing usable is left.
std::string SafeReceivedName(std::string_view hostName);

// The folder rule itself lives with the console, where the FTP transfers
// reach it too.
using console::ApplyDownloadFolder;
using console::JoinFolder;

// The one rule for every file written under a name someone may have chosen:
// the folder of the settings (an empty folder is the program's own,
// console::DownloadFolder) under the lock in force (console::LockInForce:
// the user's lock for the user's own commands, the strictest for all the host
// causes), and never a file the program loads by itself
// (console::IsLoadedPlace). False when refused, with why set to the message
// for a loaded file and left empty for the lock's refusal.
bool PlaceInDownloadFolder(std::string& name, std::string* why = nullptr);

// A name without a folder joined to the download folder (system code page);
// a name with one as it is.
std::string InDownloadFolder(std::string_view name);

// The transfers' names are UTF-8: the download folder in UTF-8, the rule
// above for such a name, a host's name taken as UTF-8 when it is well
// formed, else as the system's code page, and that name made safe.
std::string DownloadFolderUtf8();
bool PlaceInDownloadFolderUtf8(std::string& name, std::string* why = nullptr);
// The rule for a UTF-8 name under the lock given, for a name whose chooser
// is not the one whose turn it is.
bool PlaceUnderLockUtf8(std::string& name, uint8_t lock, std::string* why = nullptr);
std::string HostNameUtf8(std::string_view hostName);
std::string SafeReceivedNameUtf8(std::string_view hostName);

// Moves an existing file aside to the first free name of name + "$",
// name + "$$", ... (at most 19 tries); false when none was free or the
// move failed.
bool RenameExistingFile(const std::string& name);

}  // namespace transfer
