#include "console/file_replace.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "console/device_names.h"
#include "console/file_names.h"
#include "console/system_services.h"

namespace console {

std::string FreshNameBeside(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        const std::string fresh = path + ".~" + std::to_string(i);
        if (!FileOpens(fresh)) return fresh;
    }
    return {};
}

bool CannotWriteOver(const std::string& name) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(FilePath(name), error)) return false;
    if (platform::CurrentSystem().IsReadOnlyFileUtf8(name)) return true;
    std::FILE* writable = OpenFile(name, "r+b");
    if (writable == nullptr) return true;
    std::fclose(writable);
    return false;
}

bool ReplaceWithFresh(const std::string& fresh, const std::string& given) {
    // A file named by its short alias keeps its own name: the new content is
    // put in place under that name, not under the alias spelt out as a name.
    const std::string name = platform::CurrentSystem().LongPathUtf8(given);
    // A file that cannot be written over (read-only) is not replaced either.
    if (CannotWriteOver(name)) return false;
    if (RenameFile(fresh, name)) return true;
    // Windows will not rename onto an existing file: the old one steps aside
    // first, so that one of the two copies exists at every moment.
    const std::string old = FreshNameBeside(name);
    if (old.empty() || !RenameFile(name, old)) return false;
    if (!RenameFile(fresh, name)) {
        RenameFile(old, name);
        return false;
    }
    RemoveFile(old);
    return true;
}

bool SameOpenFile(std::FILE* a, std::FILE* b) {
    platform::FileIdentity ia, ib;
    platform::SystemServices& system = platform::CurrentSystem();
    return a != nullptr && b != nullptr && system.IdentifyOpenFile(a, ia) &&
           system.IdentifyOpenFile(b, ib) && ia.plain && ib.plain && ia.volume == ib.volume &&
           ia.index == ib.index;
}

std::FILE* FileReplacement::Open(const std::string& target) {
    Abandon();
    std::error_code error;
    if (target.empty() || std::filesystem::is_directory(FilePath(target), error)) return nullptr;
    const size_t cut = target.find_last_of("\\/:");
    bool device = IsDeviceName(cut == std::string::npos ? target : target.substr(cut + 1));
    if (!device) {
        if (std::FILE* existing = OpenFile(target, "rb")) {
            platform::FileIdentity identity;
            device = platform::CurrentSystem().IdentifyOpenFile(existing, identity) &&
                     !identity.plain;
            std::fclose(existing);
            // A file that could not be written over is not replaced either.
            if (!device && CannotWriteOver(target)) return nullptr;
        }
    }
    const std::string writeTo = device ? target : FreshNameBeside(target);
    if (writeTo.empty()) return nullptr;
    out_ = OpenFile(writeTo, "wb");
    if (out_ == nullptr) return nullptr;
    target_ = target;
    fresh_ = device ? std::string{} : writeTo;
    return out_;
}

bool FileReplacement::Commit() {
    if (out_ == nullptr) return false;
    const bool closed = std::fclose(out_) == 0;
    out_ = nullptr;
    if (fresh_.empty()) return closed;
    if (closed && ReplaceWithFresh(fresh_, target_)) {
        fresh_.clear();
        return true;
    }
    RemoveFile(fresh_);
    fresh_.clear();
    return false;
}

void FileReplacement::Abandon() {
    if (out_ != nullptr) std::fclose(out_);
    out_ = nullptr;
    if (!fresh_.empty()) RemoveFile(fresh_);
    fresh_.clear();
}

}  // namespace console
