#pragma once
// Paths the system starts programs and opens files by: it takes none of MAX_PATH characters or
// more, even where its file calls would.

#include <string>

namespace console {

enum class StartPath : unsigned char {
    AsGiven,  // the path fits (or names nothing, which the start then reports)
    Short,    // the path is too long; its short form, which fits, is given
    TooLong,  // the file is there, but neither form fits: the system cannot start it
};

// The form of an existing path that CreateProcess and ShellExecute take.
StartPath StartablePath(const std::wstring& path, std::wstring& startable);

}  // namespace console
