#include "transfer/received_names.h"

#include "commands/settings_record.h"
#include "console/device_names.h"
#include "transfer/transfer_files.h"
#include "transfer/transfer_tools.h"

namespace transfer {

std::string SafeReceivedName(std::string_view hostName) {
    const size_t cut = hostName.find_last_of("/\\");
    std::string_view name = cut == std::string_view::npos ? hostName : hostName.substr(cut + 1);
    // A drive in front ("C:NAME") goes with the folders.
    if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
    std::string safe;
    for (char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || ch == ':' || ch == '<' || ch == '>' || ch == '"' ||
            ch == '|' || ch == '?' || ch == '*')
            safe += '_';
        else
            safe += ch;
    }
    // Windows drops trailing dots and blanks, which would make two names one.
    while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) safe.pop_back();
    size_t lead = 0;
    while (lead < safe.size() && safe[lead] == ' ') ++lead;
    safe.erase(0, lead);
    if (safe.empty()) return {};
    if (console::IsDeviceName(safe)) safe.insert(safe.begin(), '_');
    return safe;
}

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

bool PlaceInDownloadFolder(std::string& name) {
    const commands::SettingsRecord& s = commands::Settings;
    return ApplyDownloadFolder(name, s.DownloadLock, s.DownloadDir.View());
}

bool RenameExistingFile(const std::string& name) {
    std::string candidate = name;
    for (int tries = 0; tries < 19; ++tries) {
        candidate += '$';
        if (candidate.size() > 255) return false;
        // Only a free name is taken: a rename onto a taken one would lose
        // that file on systems where rename replaces.
        if (TransferFileExists(candidate)) continue;
        return TransferFiles().Rename(name, candidate) == kIoOk;
    }
    return false;
}

}  // namespace transfer
