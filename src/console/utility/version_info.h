#pragma once
// The version of a file from its version resource, as a number (the folder
// tree learns the shell's version this way).

#include <string>
#include <string_view>

namespace console {

// A version text's first two numbers as one value ("4.72.3110.1" gives 4.72,
// "6.00.2900" 6.0): the text before the second "." when that point comes
// within the first six characters, read by its digits whatever the locale's
// decimal separator; 0 otherwise, and for a missing or malformed text.
double VersionTextToFloat(std::string_view text);

// How the version reader reaches the file system and version resources.
struct VersionInfoSource {
    bool (*FileExists)(const std::string& name);
    std::string (*ProgramFileName)();
    // Reads the "FileVersion" text of the file's first translation. Returns
    // 0 on success, 100 when the file has no version resource, 101 when it
    // cannot be read.
    int (*ReadFileVersion)(const std::string& name, std::string& text);
};
extern VersionInfoSource VersionSource;  // defaults: POSIX files, no version resources
void ResetVersionInfoSource();

class TStVersionInfo {
  public:
    TStVersionInfo() = default;
    const std::string& FileName() const { return fileName_; }
    // A name that is not empty must exist (EStVersionInfoError 73); an empty
    // one stands for the program's own file.
    void SetFileName(const std::string& name);
    // Loads on first use (EStVersionInfoError 100 or 101 on failure).
    double FileVersionFloat();

  private:
    std::string fileName_;
    std::string fileVersion_;
    bool loaded_ = false;
};

}  // namespace console
