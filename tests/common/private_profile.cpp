// Downloads made while no download folder is set go into the user's profile: for the tests that
// is a profile of the run's own, never the profile of whoever runs them, and it goes at the end.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string& ProfileFolder() {
    static std::string folder;
    return folder;
}

[[maybe_unused]] const bool kPrivateProfile = [] {
    char pattern[] = "/tmp/vz-profile-XXXXXX";
    if (const char* made = ::mkdtemp(pattern)) {
        ProfileFolder() = made;
        ::setenv("USERPROFILE", made, 1);
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(ProfileFolder(), error);
        });
    }
    return true;
}();

}  // namespace
