/*
 * Implements the language-module loader for Windows. It finds module files in the program's
 * folder, loads them as data, reads which language a module's main menu is in, and names languages
 * from the system's locale data. Module handles pass through the platform-neutral interface as
 * uint64_t and are cast back here. LanguageModuleHandle gives the currently loaded module as an
 * HMODULE.
 */
#include "ui/win32/language_module_win32.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>

#include "console/file_names.h"
#include "console/system_services.h"
#include "console/text/utf8.h"
#include "console/win32/install_services.h"
#include "ui/win32/language_module_handle.h"

namespace platform {

// Its names are UTF-8, read and given to the system wide, so that a program folder the ANSI code
// page cannot spell is still the folder the modules are looked for and loaded from.
std::string Win32LanguageModuleLoader::ProgramDirectory() {
    const std::u16string path = CurrentSystem().ModuleFileNameW();
    // Keeps the separator, so a pattern can be appended directly: "C:\\App\\prog.exe" gives
    // "C:\\App\\". A name with no separator gives an empty folder.
    const size_t cut = path.find_last_of(u"\\/:");
    return cut == std::u16string::npos ? std::string()
                                       : console::WideToUtf8(path.substr(0, cut + 1));
}

std::string Win32LanguageModuleLoader::LanguageAbbreviation(uint16_t languageId) {
    char name[10] = {};
    // The abbreviated language name. The 10-byte buffer holds it with its terminator, and any
    // failure gives an empty string.
    if (!GetLocaleInfoA(MAKELCID(languageId, SORT_DEFAULT), LOCALE_SABBREVLANGNAME, name,
                        sizeof name))
        return {};
    return name;
}

uint64_t Win32LanguageModuleLoader::Load(const std::string& path) {
    // Mapped as data: the module only ever supplies resources, so none of its code runs.
    const std::wstring name = console::WideFileName(path);
    // 0 stands for no module, as it does when LoadLibraryExW fails.
    if (name.empty()) return 0;
    HMODULE module = LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    return reinterpret_cast<uint64_t>(module);
}

void Win32LanguageModuleLoader::Free(uint64_t module) {
    FreeLibrary(reinterpret_cast<HMODULE>(module));
}

std::vector<std::string> Win32LanguageModuleLoader::FindModuleFiles(const std::string& pattern) {
    std::vector<std::string> names;
    const std::wstring wide = console::WideFileName(ProgramDirectory() + pattern);
    WIN32_FIND_DATAW found;
    HANDLE search = wide.empty() ? INVALID_HANDLE_VALUE : FindFirstFileW(wide.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        // Matching folders are skipped. Names come back without their folder and in UTF-8.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(console::WideToUtf8(std::u16string(
                reinterpret_cast<const char16_t*>(found.cFileName), wcslen(found.cFileName))));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool Win32LanguageModuleLoader::MenuLanguage(uint64_t module, uint16_t& languageId) {
    struct Found {
        bool any = false;
        WORD language = 0;
    } found;
    // Called once for each language the MAINMENU menu has. Each call overwrites the previous one,
    // so the language reported is the last one enumerated.
    auto remember = [](HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param) -> BOOL {
        auto* f = reinterpret_cast<Found*>(param);
        f->any = true;
        f->language = language;
        return TRUE;
    };
    EnumResourceLanguagesA(reinterpret_cast<HMODULE>(module), reinterpret_cast<LPCSTR>(RT_MENU),
                           "MAINMENU", remember, reinterpret_cast<LONG_PTR>(&found));
    // Gives false when the module has no MAINMENU menu, and leaves languageId as it was.
    if (!found.any) return false;
    languageId = found.language;
    return true;
}

namespace {

// The locale's text in its own default ANSI code page, as Unicode.
std::u16string LocaleText(uint16_t languageId, LCTYPE type) {
    LCID locale = MAKELCID(languageId, SORT_DEFAULT);
    char text[128] = {};
    if (!GetLocaleInfoA(locale, type, text, sizeof text) || text[0] == 0) return {};
    char page[8] = {};
    UINT codePage = 0;
    if (GetLocaleInfoA(locale, LOCALE_IDEFAULTANSICODEPAGE, page, sizeof page))
        codePage = static_cast<UINT>(strtoul(page, nullptr, 10));
    wchar_t wide[128] = {};
    int n = MultiByteToWideChar(codePage, 0, text, -1, wide, 128);
    // n counts the terminator: a 7-byte name gives 8, and 7 units are kept. An n of 0 (failure) or
    // 1 (empty text) gives an empty string.
    if (n <= 1) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(wide), static_cast<size_t>(n - 1));
}

}  // namespace

std::u16string Win32LanguageModuleLoader::NativeLanguageName(uint16_t languageId) {
    return LocaleText(languageId, LOCALE_SNATIVELANGNAME);
}

std::u16string Win32LanguageModuleLoader::LocalizedLanguageName(uint16_t languageId) {
    return LocaleText(languageId, LOCALE_SLANGUAGE);
}

LanguageModuleLoader& Win32LanguageModuleLoaderInstance() {
    // One loader, built on the first call and kept for the rest of the run.
    static Win32LanguageModuleLoader loader;
    return loader;
}

}  // namespace platform

namespace ui {

// A module value of 0 gives nullptr.
HMODULE LanguageModuleHandle() {
    return reinterpret_cast<HMODULE>(languageModule.LanguageModule);
}

}  // namespace ui
