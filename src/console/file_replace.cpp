#include "console/file_replace.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "console/device_names.h"
#include "console/system_services.h"

namespace console {

namespace {

bool Exists(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

}  // namespace

std::string FreshNameBeside(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        const std::string fresh = path + ".~" + std::to_string(i);
        if (!Exists(fresh)) return fresh;
    }
    return {};
}

bool ReplaceWithFresh(const std::string& fresh, const std::string& name) {
    if (std::rename(fresh.c_str(), name.c_str()) == 0) return true;
    // Windows will not rename onto an existing file: the old one steps aside
    // first, so that one of the two copies exists at every moment.
    const std::string old = FreshNameBeside(name);
    if (old.empty() || std::rename(name.c_str(), old.c_str()) != 0) return false;
    if (std::rename(fresh.c_str(), name.c_str()) != 0) {
        std::rename(old.c_str(), name.c_str());
        return false;
    }
    std::remove(old.c_str());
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
    if (target.empty() || std::filesystem::is_directory(std::filesystem::u8path(target), error))
        return nullptr;
    const size_t cut = target.find_last_of("\\/:");
    bool device = IsDeviceName(cut == std::string::npos ? target : target.substr(cut + 1));
    if (!device) {
        if (std::FILE* existing = std::fopen(target.c_str(), "rb")) {
            platform::FileIdentity identity;
            device = platform::CurrentSystem().IdentifyOpenFile(existing, identity) &&
                     !identity.plain;
            std::fclose(existing);
            // A file that could not be written over is not replaced either.
            if (!device && !FileIsWritable(target)) return nullptr;
        }
    }
    const std::string writeTo = device ? target : FreshNameBeside(target);
    if (writeTo.empty()) return nullptr;
    out_ = std::fopen(writeTo.c_str(), "wb");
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
    std::remove(fresh_.c_str());
    fresh_.clear();
    return false;
}

void FileReplacement::Abandon() {
    if (out_ != nullptr) std::fclose(out_);
    out_ = nullptr;
    if (!fresh_.empty()) std::remove(fresh_.c_str());
    fresh_.clear();
}

}  // namespace console
