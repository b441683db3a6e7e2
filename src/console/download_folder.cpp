#include "console/download_folder.h"

namespace console {

std::string JoinFolder(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    const char last = folder.back();
    if (last == '/' || last == '\\' || last == ':') return std::string(folder) + std::string(name);
    const bool slashes =
        folder.find('/') != std::string_view::npos && folder.find('\\') == std::string_view::npos;
    return std::string(folder) + (slashes ? '/' : '\\') + std::string(name);
}

namespace {

// A folder as the lock compares it: upper case, one kind of separator, none
// at the end.
std::string FolderKey(std::string_view folder) {
    std::string key(folder);
    for (char& c : key) {
        if (c == '/') c = '\\';
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    }
    // "C:\\" is the drive's root and stays apart from "C:", its current folder.
    while (key.size() > 1 && key.back() == '\\' && !(key.size() == 3 && key[1] == ':'))
        key.pop_back();
    return key;
}

}  // namespace

bool ApplyDownloadFolder(std::string& name, uint8_t lock, std::string_view folder) {
    if (lock == 0 || name.empty()) return true;
    const size_t cut = name.find_last_of("\\/:");
    const std::string_view bare =
        cut == std::string::npos ? std::string_view(name) : std::string_view(name).substr(cut + 1);
    // "." and ".." name the folder or the one above it, never a file in it.
    if (bare == "." || bare == "..") return false;
    if (cut == std::string::npos) {
        name = JoinFolder(folder, name);
        return true;
    }
    return lock != 2 || FolderKey(std::string_view(name).substr(0, cut + 1)) == FolderKey(folder);
}

}  // namespace console
