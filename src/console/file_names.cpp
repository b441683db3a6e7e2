#include "console/file_names.h"

#include <cerrno>

#include "console/device_names.h"
#include "console/system_services.h"
#include "console/text/utf8.h"

namespace console {

#ifdef _WIN32
std::wstring WideFileName(std::string_view name) {
    if (!IsValidUtf8(name)) return {};
    const std::u16string wide = Utf8ToWide(name);
    return std::wstring(wide.begin(), wide.end());
}

std::string FileNameFromWide(std::wstring_view name) {
    const std::u16string wide(name.begin(), name.end());
    std::string utf8 = WideToUtf8(wide);
    if (Utf8ToWide(utf8) != wide) utf8.clear();
    return utf8;
}
#endif

#ifdef _WIN32
namespace {
// True, with errno set, when a name is refused before the system is asked.
bool Refused(std::string_view name) {
    if (IsValidUtf8(name)) return false;
    errno = EILSEQ;
    return true;
}
}  // namespace
#endif

std::FILE* OpenFile(std::string_view name, const char* mode) {
    errno = 0;
#ifdef _WIN32
    if (Refused(name)) return nullptr;
    // A device is no file to read: a serial port or the console could keep the reader for ever.
    const size_t slash = name.find_last_of("\\/:");
    if (mode[0] == 'r' && IsDeviceName(name.substr(slash == std::string_view::npos ? 0 : slash + 1))) {
        errno = ENOENT;
        return nullptr;
    }
    return _wfopen(WideFileName(name).c_str(), WideFileName(mode).c_str());
#else
    return std::fopen(std::string(name).c_str(), mode);
#endif
}

bool RemoveFile(std::string_view name) {
    errno = 0;
#ifdef _WIN32
    if (Refused(name)) return false;
    return _wremove(WideFileName(name).c_str()) == 0;
#else
    return std::remove(std::string(name).c_str()) == 0;
#endif
}

bool RenameFile(std::string_view from, std::string_view to) {
    errno = 0;
#ifdef _WIN32
    if (Refused(from) || Refused(to)) return false;
    return _wrename(WideFileName(from).c_str(), WideFileName(to).c_str()) == 0;
#else
    return std::rename(std::string(from).c_str(), std::string(to).c_str()) == 0;
#endif
}

bool FileOpens(std::string_view name) {
    std::FILE* f = name.empty() ? nullptr : OpenFile(name, "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

std::filesystem::path FilePath(std::string_view name) {
#ifdef _WIN32
    return std::filesystem::path(WideFileName(name));
#else
    return std::filesystem::path(std::string(name));
#endif
}

std::string ShownName(std::string_view name) {
    return SystemFromUtf8(name);
}

std::string FileNameFromHost(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string name = Utf8FromSystem(bytes);
    // A byte the code page has no character for comes back as another byte.
    if (SystemFromUtf8(name) != bytes) name.clear();
    return name;
}

FileNameFault CheckCommandFileName(std::string_view bytes, std::string& name) {
    name = FileNameFromHost(bytes);
    if (name.empty() && !bytes.empty()) return FileNameFault::NotText;
    size_t characters = 0;
    for (unsigned char c : name)
        if ((c & 0xC0) != 0x80) ++characters;
    return characters > kMaxFileNameChars ? FileNameFault::TooLong : FileNameFault::None;
}

std::string NameForSettingsField(std::string_view name) {
    std::string system;
    if (SystemFileName(name, system) && FileNameFromHost(system) == name) return system;
    return std::string(name);
}

bool SystemFileName(std::string_view name, std::string& system) {
    system = SystemFromUtf8(name);
    return Utf8FromSystem(system) == name;
}

}  // namespace console
