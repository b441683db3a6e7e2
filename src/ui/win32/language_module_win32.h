#pragma once
// The language modules on Windows: looked for in the program's folder and loaded as data. Its
// names are UTF-8, given to the system wide, so that a folder the ANSI code page cannot spell is
// still found.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/language_module.h"

namespace platform {

class Win32LanguageModuleLoader : public LanguageModuleLoader {
  public:
    // The folder of the program's module file name (the system services' ModuleFileNameW).
    std::string ProgramDirectory() override;
    std::string LanguageAbbreviation(uint16_t languageId) override;
    uint64_t Load(const std::string& path) override;
    void Free(uint64_t module) override;
    std::vector<std::string> FindModuleFiles(const std::string& pattern) override;
    bool MenuLanguage(uint64_t module, uint16_t& languageId) override;
    std::u16string NativeLanguageName(uint16_t languageId) override;
    std::u16string LocalizedLanguageName(uint16_t languageId) override;
};

}  // namespace platform
