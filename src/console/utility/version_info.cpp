/*
 * Reads a file's version through the replaceable VersionSource hooks and reduces its text to a
 * number. The default hooks only check that a file exists. They give no program file name and
 * report every file as having no version resource, so FileVersionFloat raises EStVersionInfoError
 * 100 until other hooks are installed. TStVersionInfo caches the text for one file name and reads
 * again only after the name changes.
 */
#include "console/utility/version_info.h"

#include <sys/stat.h>

#include "console/utility/utility_errors.h"

namespace console {

namespace {

bool PosixFileExists(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0;
}
std::string NoProgramFile() {
    return {};
}
int NoVersionResource(const std::string&, std::string&) {
    return stscNoVerInfo;
}

}  // namespace

VersionInfoSource VersionSource{PosixFileExists, NoProgramFile, NoVersionResource};

void ResetVersionInfoSource() {
    VersionSource = {PosixFileExists, NoProgramFile, NoVersionResource};
}

double VersionTextToFloat(std::string_view text) {
    size_t firstDot = std::string_view::npos, secondDot = std::string_view::npos;
    // Only the first six characters are searched: "4.72.3110" has its dots at 1 and 4, but
    // "1234.567.8" has its second dot at 8, out of reach, and gives 0.
    for (size_t i = 0; i < text.size() && i < 6; ++i) {
        if (text[i] != '.') continue;
        if (firstDot == std::string_view::npos) {
            firstDot = i;
        } else {
            secondDot = i;
            break;
        }
    }
    // A text with a single dot, such as "4.72", or one that starts with a dot gives 0.
    if (secondDot == std::string_view::npos || firstDot == 0) return 0;
    double whole = 0, fraction = 0, scale = 1;
    for (size_t i = 0; i < firstDot; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        whole = whole * 10 + (text[i] - '0');
    }
    for (size_t i = firstDot + 1; i < secondDot; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        // Each fraction digit is scaled by its place, so "4.72" gives 4 + 0.7 + 0.02, and "6.00"
        // gives 6.0.
        scale /= 10;
        fraction += (text[i] - '0') * scale;
    }
    return whole + fraction;
}

void TStVersionInfo::SetFileName(const std::string& name) {
    if (!name.empty() && !VersionSource.FileExists(name))
        RaiseStCodeError<EStVersionInfoError>(stscFileOpen);
    const std::string effective = name.empty() ? VersionSource.ProgramFileName() : name;
    // The cached text is kept only while the effective name stays the same.
    if (effective != fileName_) loaded_ = false;
    fileName_ = effective;
}

double TStVersionInfo::FileVersionFloat() {
    if (!loaded_) {
        if (fileName_.empty()) fileName_ = VersionSource.ProgramFileName();
        std::string text;
        const int error = VersionSource.ReadFileVersion(fileName_, text);
        // Any error other than 100 is raised as 101.
        if (error != 0)
            RaiseStCodeError<EStVersionInfoError>(error == stscNoVerInfo ? stscNoVerInfo
                                                                         : stscVerInfoFail);
        fileVersion_ = text;
        loaded_ = true;
    }
    return VersionTextToFloat(fileVersion_);
}

}  // namespace console
