#pragma once

// The text-file viewer behind HELP with a topic and TYPE: pages of a file,
// control bytes shown by value, topics marked by lines that begin with "~"
// and an INDEX topic from which the next topic is picked.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/interpreter.h"

namespace commands {

inline constexpr size_t MaxViewerLine = 255;

// The file's lines (CR LF, LF or CR end one), each cut to MaxViewerLine.
std::vector<std::string> SplitViewerLines(std::string_view bytes);
// A topic line's name: the text after "~", at most 20 characters, trailing
// blanks removed; false for other lines.
bool ViewerTopicName(std::string_view line, std::string& name);
// What one line shows: bytes below 32 as a blank and two hexadecimal digits
// (marked to be highlighted); the rest by encoding (0 as they are, 1 the
// host code page, 3 UTF-8) as the console writes them.
struct ViewerPiece {
    std::string Bytes;
    bool Highlight = false;
};
std::vector<ViewerPiece> ViewerLinePieces(std::string_view line);

// Shows the file (from the topic on when one is given). False when it
// cannot be read (the error key or "FILE NOT FOUND: " has answered).
bool ViewTextFile(FunctionCall& call, std::string_view file, std::string_view topic,
                  uint8_t encoding);

}  // namespace commands
