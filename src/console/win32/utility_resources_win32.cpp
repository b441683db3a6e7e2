#include "console/win32/utility_resources_win32.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "console/system_services.h"
#include "console/utility/utility_errors.h"
#include "console/utility/version_info.h"

namespace console {

namespace {

std::span<const uint8_t> FindTable(const std::string& name) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, name.c_str(), MAKEINTRESOURCEA(10));
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    // An empty span with a place: the table exists but could not be read.
    static const uint8_t kNothing = 0;
    if (bytes == nullptr) return {&kNothing, 0};
    return {static_cast<const uint8_t*>(bytes), size};
}

bool FileExists(const std::string& name) {
    return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Spelt exactly in the ANSI code page the version reader takes (by its short form where the
// program's folder has characters beyond the page), never by a best fit, which names another
// file whose version would be read.
std::string ProgramFileName() {
    std::string name;
    SystemPathFromWide(platform::CurrentSystem().ModuleFileNameW(), name);
    return name;
}

int ReadFileVersion(const std::string& name, std::string& text) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(name.c_str(), &ignored);
    if (size == 0)
        return GetLastError() == ERROR_RESOURCE_TYPE_NOT_FOUND ? stscNoVerInfo : stscVerInfoFail;
    std::vector<uint8_t> block(size);
    if (!GetFileVersionInfoA(name.c_str(), 0, size, block.data())) return stscVerInfoFail;
    struct Translation {
        WORD language, codePage;
    }* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &length) ||
        length < sizeof *translation)
        return stscVerInfoFail;
    char path[64];
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\FileVersion",
                  translation->language, translation->codePage);
    char* value = nullptr;
    if (VerQueryValueA(block.data(), path, reinterpret_cast<void**>(&value), &length) && value)
        text.assign(value, strnlen(value, length));
    else
        text.clear();  // a missing value reads as no version
    return 0;
}

}  // namespace

void InstallWin32UtilityResources() {
    SetResourceLocator(FindTable);
    VersionSource = {FileExists, ProgramFileName, ReadFileVersion};
}

}  // namespace console
