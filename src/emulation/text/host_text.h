#pragma once
// The program's text to the host's bytes: every road that sends text the user typed, pasted,
// picked or defined (keys, paste, SEND, key macros, the answerback, compositions, mouse picks)
// converts here, so the same text reaches the host as the same bytes. A character is converted
// whole, a character outside the BMP included: a UTF-8 host gets its four bytes, a set that
// lacks a character gets one "?" for it.

#include <cstddef>
#include <string>
#include <string_view>

namespace emulation {

// One character of the BMP in the host's set as the settings give it (the euro byte, a
// national replacement set, the DEC supplemental moves); at most 5 bytes.
std::string KeyToHostCode(char16_t ch);
// One character, U+10000 and above included.
std::string CharToHost(char32_t ch);
// Wide text: a surrogate pair is one character, a lone half one "?".
std::string TextToHost(std::u16string_view text);
// UTF-8 text: a broken sequence is one "?".
std::string Utf8TextToHost(std::string_view text);
// UTF-8 text the program puts in a field of the host's protocol (a user name, a terminal name, an
// environment item), in the host's set exactly: the bytes the host reads back as this text, as
// typing it would give them. False, with bytes empty, when the text is not well formed or the set
// cannot spell a character of it: a "?" or a base letter would name another user or terminal.
bool Utf8TextToHostExact(std::string_view text, std::string& bytes);
// Text the settings keep (commands::StoredTextUtf8) in the host's set exactly
// (Utf8TextToHostExact): what the protocols' fields carry of a stored name.
bool StoredTextToHost(std::string_view stored, bool expand, std::string& bytes);
// The other way, for text the host gives the program to keep (its answerback): the host's bytes
// read in its set, as UTF-8; a byte that is no character there becomes U+FFFD.
std::string HostTextToUtf8(std::string_view bytes);
// How many of the bytes, from the first, end on a whole character of the host's set: the bytes
// of a character they end inside of are left out, to be read with what follows them.
size_t WholeHostText(std::string_view bytes);
// Host text that reaches the screen outside the terminal's stream (a Kermit server's answer)
// written at the cursor, read as HostTextToUtf8 reads it; its controls act as in the program's
// own messages, and a line that is full goes on on the next.
void WriteHostTextAtCursor(std::string_view bytes);

}  // namespace emulation
