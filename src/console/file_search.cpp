/*
 * Runs a DOS-style directory search through the platform's find calls, keeping all its state in
 * the caller's SearchRec: the open handle, whether pattern and names are UTF-8, and the kinds of
 * entry to pass over. FindFirst and FindFirstUtf8 close any search the record still holds and open
 * a new one; FindNext continues on the same handle. Both deliver only entries whose kind was asked
 * for, and each failure ends the search the same way, so a record is either open with an entry in
 * it or cleared. Path splitting stands apart and shares no state.
 */
#include "console/file_search.h"

#include "console/system_services.h"

namespace console {

namespace {

constexpr int32_t kNoMoreFiles = 18;
constexpr uint16_t kSpecialKinds = faHidden | faSysFile | faVolumeId | faDirectory;

void TakeEntry(const platform::DirEntry& entry, SearchRec& rec) {
    rec.Name = entry.name;
    rec.ShortName = entry.shortName;
    rec.Size = entry.size;
    rec.Attr = entry.attributes;
    rec.Time = entry.time;
}

bool NextEntry(SearchRec& rec, platform::DirEntry& entry) {
    auto& system = platform::CurrentSystem();
    return rec.Utf8 ? system.FindNextEntryUtf8(rec.FindHandle, entry)
                    : system.FindNextEntry(rec.FindHandle, entry);
}

// Moves on from the entry at hand to the first one whose kind is allowed.
bool SkipExcluded(platform::DirEntry& entry, SearchRec& rec) {
    // An entry is passed over when any one of its bits is excluded: with only faDirectory asked
    // for, a hidden folder is still skipped, because faHidden stays excluded.
    while (entry.attributes & rec.ExcludeAttr) {
        if (!NextEntry(rec, entry)) return false;
    }
    TakeEntry(entry, rec);
    return true;
}

void EndSearch(SearchRec& rec) {
    // Sets the error before closing so the caller sees kNoMoreFiles with a record already cleared;
    // FindNext on it then ends at once, since its handle is 0.
    dosState.DosError = kNoMoreFiles;
    FindClose(rec);
}

}  // namespace

void FindClose(SearchRec& rec) {
    if (rec.FindHandle != 0) platform::CurrentSystem().FindClose(rec.FindHandle);
    // Resetting the whole record makes FindHandle 0 the sign of no open search, which FindNext and
    // StartSearch rely on.
    rec = SearchRec{};
}

namespace {

void StartSearch(std::string_view path, uint16_t attributes, bool utf8, SearchRec& rec) {
    FindClose(rec);
    // Only the four special kinds can be excluded; read-only and archive entries are always found.
    // Example: attributes faDirectory (0x10) gives ~0x10 & 0x1E = 0x0E, so hidden, system and
    // volume entries are skipped and folders are kept.
    rec.ExcludeAttr = static_cast<uint16_t>(~attributes & kSpecialKinds);
    rec.Utf8 = utf8;
    platform::DirEntry entry;
    auto& system = platform::CurrentSystem();
    rec.FindHandle =
        utf8 ? system.FindFirstEntryUtf8(path, entry) : system.FindFirstEntry(path, entry);
    if (rec.FindHandle == 0 || !SkipExcluded(entry, rec)) {
        EndSearch(rec);
        return;
    }
    dosState.DosError = 0;
}

}  // namespace

void FindFirst(std::string_view path, uint16_t attributes, SearchRec& rec) {
    StartSearch(path, attributes, false, rec);
}

void FindFirstUtf8(std::string_view path, uint16_t attributes, SearchRec& rec) {
    StartSearch(path, attributes, true, rec);
}

void FindNext(SearchRec& rec) {
    platform::DirEntry entry;
    if (rec.FindHandle == 0 || !NextEntry(rec, entry) ||
        !SkipExcluded(entry, rec)) {
        EndSearch(rec);
        return;
    }
    dosState.DosError = 0;
}

void FSplit(std::string_view path, std::string& dir, std::string& name, std::string& ext,
            size_t dirMax, size_t nameMax, size_t extMax) {
    // Only the last separator and the last dot count: "C:\dos\game.tar.gz" gives "C:\dos\",
    // "game.tar" and ".gz"; ".profile" gives an empty name and extension ".profile".
    size_t cut = path.find_last_of("\\/:");
    std::string_view d =
        cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
    std::string_view n = cut == std::string_view::npos ? path : path.substr(cut + 1);
    size_t dot = n.rfind('.');
    std::string_view e = dot == std::string_view::npos ? std::string_view() : n.substr(dot);
    if (!e.empty()) n.remove_suffix(e.size());
    dir.assign(d.substr(0, dirMax));
    name.assign(n.substr(0, nameMax));
    ext.assign(e.substr(0, extMax));
}

void FileSplitPChar(const char* path, std::string* dir, std::string* name, std::string* ext) {
    std::string d, n, e;
    // A null path splits as an empty one, so every part asked for comes back empty.
    FSplit(path ? std::string_view(path) : std::string_view(), d, n, e);
    if (dir) *dir = d;
    if (name) *name = n;
    if (ext) *ext = e;
}

}  // namespace console
