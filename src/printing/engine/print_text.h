#pragma once
// Putting text on the printer page character by character: column widths,
// em-fraction spaces, character clusters (bytes, entities, UTF-8 with their
// combining marks), runs that stop at the right edge, and the end tag of the
// markup's literal blocks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace printing {

// Switches of the print markup that the composer reads; the markup scanner sets them.
struct MarkupSwitches {
    bool Tags = false;      // "<" starts a tag
    bool Entities = false;  // "&" starts a character entity
    bool Legacy = false;    // a LEGACY block is open ...
    char Trigger = 0;       // ... with this trigger character
    uint8_t BlockMode = 0;  // 1: inside XMP or LISTING, only the block's end tag is a tag
    bool InsideTag = false;
    bool Listing = false, Xmp = false;
};
extern MarkupSwitches Markup;

// Width of an em-fraction space (U+2000..U+200B) at the job's font size; -1 for other characters.
int32_t EmSpaceWidth(char16_t ch);
// Width of wide text on the page; -1 when measuring fails.
int32_t PrintTextWidthW(std::u16string_view text, bool fixed, int32_t column);
// A character entity's character: named (amp, lt, gt, quot, apos, nbsp) or numeric.
bool DecodeCharEntity(std::string_view name, char16_t& character);
// Decodes the entity at text[0] == '&'; length is the bytes it takes (at
// least 1: an unknown entity is the "&" alone).
bool ParseCharEntity(std::string_view text, char16_t& character, size_t& length);
// Combining marks UTF-8 encoded at the start of the bytes (at most 9).
int CountUtf8Combining(std::string_view bytes);
size_t SubstrOffset(std::string_view text, std::string_view sub);
// Index of the ">" of "</LISTING>" or "</XMP>" at text[i] == '<' (closing the
// block), or i unchanged.
size_t MatchListingEnd(std::string_view text, size_t i);
// The next character cluster of the bytes: a character with the combining
// marks after it, composed where a precomposed character exists. used is at least 1.
std::u16string NextCluster(std::string_view bytes, bool utf8, bool entities, size_t& used);
// Prints one cluster at the print position, on a new line when it does not fit.
[[nodiscard]] bool PrintCluster(std::u16string_view cluster);
// Prints as much of the text as fits the line (at least one character at the
// line's start); the count printed, -1 on failure.
int32_t DrawTextRun(std::u16string_view text);
// Prints the whole text, going to a new line where it does not fit.
[[nodiscard]] bool PrintWrapped(std::u16string_view text);

}  // namespace printing
