#pragma once
// Replacing a file only once its new content is whole: the new content is written beside the
// target under a fresh name, then put in its place.

#include <string>

namespace console {

// A name beside path that no file has yet, for a replacement to be written to; empty when none of
// the names tried is free.
std::string FreshNameBeside(const std::string& path);

// Puts the finished fresh file in place of name; false leaves name as it was.
bool ReplaceWithFresh(const std::string& fresh, const std::string& name);

}  // namespace console
