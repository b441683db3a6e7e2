#pragma once
// Replacing a file only once its new content is whole: the new content is written beside the
// target under a fresh name, then put in its place.

#include <cstdio>
#include <string>

namespace console {

// A name beside path that no file has yet, for a replacement to be written to; empty when none of
// the names tried is free.
std::string FreshNameBeside(const std::string& path);

// True when name is a plain file that may not be written over: read-only, or not opening for
// writing.
bool CannotWriteOver(const std::string& name);

// Puts the finished fresh file in place of name (the file's own name where name is its short
// alias); false leaves name as it was, and so does a file that cannot be written over.
bool ReplaceWithFresh(const std::string& fresh, const std::string& name);

// True when both open files are one file on disk, whatever names opened them (another drive
// letter, a long-path prefix, a link); false when either cannot be told.
bool SameOpenFile(std::FILE* a, std::FILE* b);

// A file written in place of a target: beside it under a fresh name, and put in its place only by
// Commit, so the target stays as it was until the new content is whole. A device is written as it
// is; a folder is never replaced.
class FileReplacement {
  public:
    FileReplacement() = default;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement() { Abandon(); }

    // The stream to write to; null when it cannot be made.
    std::FILE* Open(const std::string& target);
    // Closes the stream and puts what it holds in place of the target; false leaves the target
    // as it was.
    bool Commit();
    // Closes the stream and removes what it wrote; the target is left as it was.
    void Abandon();

  private:
    std::string target_;
    std::string fresh_;  // empty while a device is written directly
    std::FILE* out_ = nullptr;
};

}  // namespace console
