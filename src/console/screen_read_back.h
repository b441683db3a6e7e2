#pragma once
// Screen read-back: cells turned back into text for replies to the host,
// capture, screen printing and the screen menu.

#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// How one character becomes bytes (the two cells of a pair are one character); nullptr takes
// the low byte of each cell.
using CharEncoder = std::string (*)(char32_t ch);

struct ScreenTextOptions {
    bool WindowFlag = false;       // direct write: low bytes with BS "_" after reverse cells
    bool SavedWidth = false;       // cut at the width direct write or a local screen saved
    bool MarkProtected = false;    // protected runs are marked ...
    bool ProtectedAsFs = false;    // ... by one FS, else by ESC ")" text ESC "("
    CharEncoder Encode = nullptr;  // the text's character set
};

// Columns first..last of a text row as at most 255 bytes.
std::string GetScreenText(int32_t row, int32_t first, int32_t last,
                          const ScreenTextOptions& options);

// Columns first..last of a row as characters; rows 0 and below are the
// scroll-back (an empty result above the ring's oldest line). With
// markReverse a cell in the reverse colour is followed by U+0008 U+005F.
// Line graphics come back as box drawing, filler cells are dropped (kept,
// as U+200B, with keepFillers) and composite characters are given as their
// parts.
std::u16string GetScreenTextW(int32_t row, int32_t first, int32_t last, bool markReverse,
                              bool savedWidth, bool keepFillers = false);

// Characters as the cells store them turned back into text: line graphics
// become box drawing and composites their parts, half of a pair without its
// other half a blank; with dropFillers the filler cells of double-width
// characters go.
std::u16string StoredCharsToText(std::u16string_view stored, bool dropFillers);

}  // namespace console
