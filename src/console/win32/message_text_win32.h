#pragma once

#include <string>
#include <string_view>

namespace console {

// Text in the ANSI code page as the wide text a box shows (the page reads every byte).
std::wstring AnsiToWideString(std::string_view text);

// A message box breaks its text only at blanks: a word wider than half the screen (a long path or
// name) is broken into lines that fit, after a folder separator where one falls in the line.
// Nothing is dropped. Every box the program shows takes its text through one of these.
std::wstring FitMessageText(const std::wstring& text);
std::string FitMessageTextAnsi(std::string_view text);

}  // namespace console
