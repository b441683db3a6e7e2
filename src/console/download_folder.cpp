#include "console/download_folder.h"

#include <array>
#include <filesystem>
#include <vector>

#include "commands/settings_record.h"
#include "console/messages.h"
#include "console/system_services.h"
#include "console/text/utf8.h"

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

uint8_t LockInForce() {
    return commands::InHostTurn() ? uint8_t{2} : commands::Settings.DownloadLock;
}

namespace {

std::string NoFile() {
    return {};
}

}  // namespace

LoadedFilesPort NullLoadedFiles() {
    return LoadedFilesPort{.SettingsFile = NoFile, .KeysFile = NoFile};
}

LoadedFilesPort LoadedFiles = NullLoadedFiles();

namespace {

std::string startFolder;

}  // namespace

void ResetLoadedFiles() {
    LoadedFiles = NullLoadedFiles();
    startFolder.clear();
}

void NoteStartFolder(std::string_view folder) {
    startFolder = std::string(folder);
}

std::string StartFolder() {
    return startFolder;
}

std::string DownloadFolder(std::string_view setting) {
    if (!setting.empty() && !IsLoadFolder(setting)) return std::string(setting);
    std::string profile = GetEnv("USERPROFILE");
    if (profile.empty()) profile = GetEnv("HOME");
    if (profile.empty()) profile = GetEnv("TEMP");
    if (profile.empty()) profile = GetEnv("TMP");
    // Without any of them the folder is still a folder of its own, under the current one:
    // never the current folder itself, where settings files are looked for.
    const std::string downloads = JoinFolder(profile, "Downloads");
    const std::string folder = JoinFolder(downloads, "Wendrosta");
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::u8path(Utf8FromSystem(folder)), error);
    return folder;
}

namespace {

// The name as Windows opens it, in upper case: what follows a ":" after the
// drive names a stream of the file, and trailing dots and blanks are dropped.
std::string OpenedName(std::string_view name) {
    const size_t cut = name.find_last_of("\\/");
    std::string_view bare = cut == std::string_view::npos ? name : name.substr(cut + 1);
    if (cut == std::string_view::npos && bare.size() >= 2 && bare[1] == ':') bare.remove_prefix(2);
    bare = bare.substr(0, bare.find(':'));
    while (!bare.empty() && (bare.back() == '.' || bare.back() == ' ')) bare.remove_suffix(1);
    std::string upper(bare);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return upper;
}

// The kinds of file the system or the program load or run by their name.
constexpr std::array<std::string_view, 26> kLoadedExtensions = {
    "DLL", "DRV", "EXE", "COM", "BAT", "CMD", "OCX", "CPL", "SCR", "PIF", "SYS", "MSI", "MSC",
    "LNK", "VBS", "VBE", "JS",  "JSE", "WSF", "WSH", "PS1", "HTA", "INF", "DEF", "KYS", "UNI"};

std::string FolderPart(std::string_view path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

// A folder (UTF-8) as it is compared: its identity when it exists, and its
// full path as the lock compares folders for when it does not.
struct FolderId {
    explicit FolderId(std::string_view folder) : key(FolderKey(FExpandUtf8(folder))) {
        known = !folder.empty() && platform::CurrentSystem().IdentifyPathUtf8(folder, identity);
    }
    bool operator==(const FolderId& other) const {
        if (known && other.known)
            return identity.volume == other.identity.volume &&
                   identity.index == other.identity.index;
        return key == other.key;
    }
    std::string key;
    platform::FileIdentity identity;
    bool known = false;
};

// Folders compared as the system sees them: by identity when both exist,
// else by their full paths without regard to case.
bool SameFolder(std::string_view a, std::string_view b) {
    return FolderId(a) == FolderId(b);
}

// The folder that holds a full path, with its closing delimiter; empty above
// the root.
std::string FolderAbove(std::string path) {
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    const size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos || cut + 1 >= path.size()) return {};
    return path.substr(0, cut + 1);
}

// The start folder and the one above it, in UTF-8.
std::vector<std::string> StartFolders() {
    if (startFolder.empty()) return {};
    const std::string start = Utf8FromSystem(startFolder);
    return {start, JoinFolder(start, "..")};
}

// The settings and keys files in use, in UTF-8.
std::vector<std::string> LoadedFileNames() {
    std::vector<std::string> names;
    for (auto file : {LoadedFiles.SettingsFile, LoadedFiles.KeysFile}) {
        const std::string name = file();
        if (!name.empty()) names.push_back(Utf8FromSystem(name));
    }
    return names;
}

// True when the path names the settings or keys file in use under another
// spelling: an 8.3 alias, or a case the name's letters fold to.
bool IsLoadedFile(std::string_view path) {
    platform::SystemServices& system = platform::CurrentSystem();
    platform::FileIdentity target;
    if (!system.IdentifyPathUtf8(path, target)) return false;
    for (const std::string& file : LoadedFileNames()) {
        platform::FileIdentity loaded;
        if (system.IdentifyPathUtf8(file, loaded) && loaded.volume == target.volume &&
            loaded.index == target.index)
            return true;
    }
    return false;
}

// The fixed folders of PATH, in UTF-8: the system's loader looks there for a
// library it finds nowhere before, and RUN, LAUNCH and WINSTART for a program
// named without a folder. An entry relative to the current folder is left
// out; that folder is a load folder of its own.
std::vector<std::string> PathFolders() {
    std::vector<std::string> folders;
    const std::string path =
        Utf8FromSystem(platform::CurrentSystem().EnvironmentVariable("PATH").value_or(""));
    for (size_t start = 0; start < path.size();) {
        size_t end = path.find(';', start);
        if (end == std::string::npos) end = path.size();
        std::string entry = path.substr(start, end - start);
        std::erase(entry, '"');
        const bool drive =
            entry.size() >= 3 && entry[1] == ':' && (entry[2] == '\\' || entry[2] == '/');
        const bool share = entry.size() >= 3 && entry[0] == '\\' && entry[1] == '\\';
        if (drive || share) folders.push_back(std::move(entry));
        start = end + 1;
    }
    return folders;
}

std::vector<std::string> LoadFolders() {
    std::vector<std::string> folders = platform::CurrentSystem().SystemFoldersUtf8();
    for (std::string& folder : PathFolders()) folders.push_back(std::move(folder));
    const std::string program = WideToUtf8(platform::CurrentSystem().ModuleFileNameW());
    if (!FolderPart(program).empty()) folders.push_back(FolderPart(program));
    std::string current = Utf8FromSystem(GetDirPChar(0));
    if (!current.empty()) {
        folders.push_back(current);
        folders.push_back(JoinFolder(current, ".."));
    }
    for (std::string& folder : StartFolders()) folders.push_back(std::move(folder));
    for (const std::string& file : LoadedFileNames()) {
        const std::string folder = FolderPart(FExpandUtf8(file));
        if (!folder.empty()) folders.push_back(folder);
    }
    return folders;
}

}  // namespace

bool IsLoadedName(std::string_view name) {
    const std::string opened = OpenedName(name);
    if (opened.empty()) return false;
    for (const std::string& file : LoadedFileNames())
        if (OpenedName(file) == opened) return true;
    const size_t dot = opened.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string_view extension = std::string_view(opened).substr(dot + 1);
    for (std::string_view loaded : kLoadedExtensions)
        if (extension == loaded) return true;
    return false;
}

std::string InProgramFolder(std::string_view name) {
    if (name.empty() || name.find_first_of("\\/:") != std::string_view::npos)
        return std::string(name);
    const std::string program = AnsiFromWide(platform::CurrentSystem().ModuleFileNameW());
    return FolderPart(program) + std::string(name);
}

namespace {

// A path that names the same place whatever the current folder: from a root
// ("\\", "/") or a drive's root ("C:\\").
bool IsFullPath(std::string_view path) {
    if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return true;
    return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/') &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string FullPathUtf8(std::string_view path) {
    return IsFullPath(path) ? std::string(path) : FExpandUtf8(path);
}

}  // namespace

bool IsLoadFolder(std::string_view folder) {
    if (folder.empty()) return false;
    platform::SystemServices& system = platform::CurrentSystem();
    const std::string full = FullPathUtf8(Utf8FromSystem(folder));
    // What the system and the program load may come from any folder below
    // theirs (a manifest names its libraries by relative paths).
    std::vector<FolderId> trees;
    for (const std::string& tree : system.SystemFoldersUtf8()) trees.emplace_back(tree);
    const std::string program = FolderPart(WideToUtf8(system.ModuleFileNameW()));
    if (!program.empty()) trees.emplace_back(program);
    for (std::string up = full; !up.empty(); up = FolderAbove(up)) {
        const FolderId here(up);
        for (const FolderId& tree : trees)
            if (here == tree) return true;
    }
    // The settings and keys files' folders, PATH's and the start folder are
    // only those folders themselves: the profile that holds a settings file named on
    // the command line, or that the program is started in, also holds the
    // default download folder.
    std::vector<std::string> folders = StartFolders();
    for (std::string& folder : PathFolders()) folders.push_back(std::move(folder));
    for (const std::string& file : LoadedFileNames()) {
        const std::string of = FolderPart(FullPathUtf8(file));
        if (!of.empty()) folders.push_back(of);
    }
    const FolderId here(full);
    for (const std::string& loaded : folders)
        if (here == FolderId(loaded)) return true;
    return false;
}

bool AcceptDownloadFolder(std::string& folder, std::string* why) {
    if (why != nullptr) why->clear();
    if (folder.empty()) return true;
    const std::string full = JoinFolder(IsFullPath(folder) ? folder : FExpand(folder), "");
    if (IsLoadFolder(full)) {
        if (why != nullptr) *why = GetMessageText(kMsgLoadFolder, false) + full;
        return false;
    }
    folder = full;
    return true;
}

bool IsLoadedPlace(std::string_view path) {
    if (!IsLoadedName(path) && !IsLoadedFile(path)) return false;
    const std::string full = FExpandUtf8(path);
    std::string folder = FolderPart(full);
    if (folder.empty()) folder = Utf8FromSystem(GetDirPChar(0));
    for (const std::string& loaded : LoadFolders())
        if (SameFolder(folder, loaded)) return true;
    return false;
}

std::string LoadedPlaceRefusal(std::string_view path) {
    return GetMessageText(kMsgLoadedPlace, false) + std::string(path);
}

}  // namespace console
