#pragma once
// The download folder's rule, shared by every part of the program that writes
// a file under a name someone else may have chosen.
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

}  // namespace console
