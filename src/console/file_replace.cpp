#include "console/file_replace.h"

#include <cstdio>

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

}  // namespace console
