/*
 * Reduces host-chosen names to a bare, creatable file name and sends every written name through
 * one placement rule. Place copies the name, lets ApplyDownloadFolder put it under the download
 * folder by a lock, and refuses files the program loads by itself. The public wrappers differ only
 * in the folder's encoding (system code page or UTF-8) and in whose lock applies.
 */
#include "transfer/received_names.h"

#include "commands/settings_record.h"
#include "console/device_names.h"
#include "console/file_names.h"
#include "console/system_services.h"
#include "console/text/utf8.h"
#include "transfer/transfer_files.h"
#include "transfer/transfer_tools.h"

namespace transfer {

// Example: "C:\dir\a?b. " keeps "a?b. " after the last separator, the '?' becomes '_', and the
// trailing dot and blank go, giving "a_b". A name of ".." trims to nothing and comes back empty.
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

namespace {

// The rule on a name in the system's code page (systemNames) or in UTF-8.
bool Place(std::string& name, std::string_view folder, bool systemNames, uint8_t lock,
           std::string* why) {
    // Cleared first so that a refusal by the lock leaves why empty. The rule works on a copy, so
    // the caller's name changes only on success.
    if (why != nullptr) why->clear();
    std::string placed = name;
    if (!ApplyDownloadFolder(placed, lock, folder)) return false;
    // The loaded-place check takes UTF-8, so a name in the system code page is converted before it
    // is compared.
    if (console::IsLoadedPlace(systemNames ? console::Utf8FromSystem(placed) : placed)) {
        if (why != nullptr) *why = console::LoadedPlaceRefusal(placed);
        return false;
    }
    name = placed;
    return true;
}

}  // namespace

bool PlaceInDownloadFolder(std::string& name, std::string* why) {
    return Place(name, console::DownloadFolder(commands::Settings.DownloadDir.View()), true,
                 console::LockInForce(), why);
}

std::string InDownloadFolder(std::string_view name) {
    // Any separator or drive colon counts as a folder already given. "a.txt" is joined to the
    // folder, while "C:a.txt" and "sub/a.txt" come back unchanged.
    if (name.find_first_of("\\/:") != std::string_view::npos) return std::string(name);
    return JoinFolder(console::DownloadFolder(commands::Settings.DownloadDir.View()), name);
}

std::string DownloadFolderUtf8() {
    return console::Utf8FromSystem(console::DownloadFolder(commands::Settings.DownloadDir.View()));
}

bool PlaceInDownloadFolderUtf8(std::string& name, std::string* why) {
    return Place(name, DownloadFolderUtf8(), false, console::LockInForce(), why);
}

bool PlaceUnderLockUtf8(std::string& name, uint8_t lock, std::string* why) {
    return Place(name, DownloadFolderUtf8(), false, lock, why);
}

std::string HostNameUtf8(std::string_view hostName) {
    return console::FileNameFromHost(hostName);
}

std::string SafeReceivedNameUtf8(std::string_view hostName) {
    return SafeReceivedName(HostNameUtf8(hostName));
}

bool RenameExistingFile(const std::string& name) {
    std::string candidate = name;
    // Each try adds one more '$', so "F.TXT" tries "F.TXT$" and then "F.TXT$$". A name past 255
    // characters ends the search, and a rename that fails is not tried again under a longer name.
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
