#pragma once
// Key definitions as the key editor shows them: a definition's bytes to
// readable lines and back, key names to key codes, and the key lists.
//
// A definition holds characters (UTF-8 from 128 up), extended keys as a NUL
// and the key code's low byte, and commands as F6 (NUL "@"), the command
// text and "|". The shown text puts each command on a line of its own, marks
// F6 inside a line as U+00AB and a command's end inside a line as U+00BB,
// and writes every other key as "<" + its short name + ">".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

inline constexpr char16_t kBeginCommandMark = u'\u00AB';
inline constexpr char16_t kEndCommandMark = u'\u00BB';

// One shown line and the keys of the definition it was made from, as UTF-8.
struct ShownLine {
    std::u16string Text;
    std::string Keys;
};

// A definition as shown: its text, lines ending in a line feed, and its
// lines, whose keys put together are the definition.
struct ShownDefinition {
    std::u16string Text;
    std::vector<ShownLine> Lines;
};

// The definition as shown. A definition without the UTF-8 flag holds its
// characters from 128 up in the ANSI code page.
ShownDefinition ShowKeyDef(std::string_view definition, bool utf8);
std::u16string KeyDefToText(std::string_view definition, bool utf8);

// The shown text back to a UTF-8 definition. Lines may end in CR, CR LF or
// LF. A line the user left as shown gives the keys it was shown for, and
// the text left whole gives the definition it was shown for. A literal line
// (send "…"| or send/n "…"|, as ShowKeyDef writes them) gives the keys its
// text spells, token by token, not what the SEND command would make of it;
// every other line is a command.
std::string TextToKeyDef(std::u16string_view text, const ShownDefinition& shown);
std::string TextToKeyDef(std::u16string_view text);

// The key a name stands for: a character, or "<" + a key name + ">" (a name
// of the key tables, "TAB", "ESC", "^" and a letter, "a" and a letter for
// its Alt key, the four hexadecimal digits of an unnamed key, or a number).
// Empty when the name is empty or names no key.
std::optional<uint16_t> KeyNameToCode(std::u16string_view name);

// The entry of a key in the key list: the character itself for 32 to 254,
// else "<" + its short name + ">".
std::u16string KeyListText(uint16_t code);

// The extended keys the list of all keys offers, in key-table order.
const std::vector<uint16_t>& ListedExtendedKeys();

// The list of all available keys, its heading first.
std::vector<std::u16string> AllKeysList();

}  // namespace ui
