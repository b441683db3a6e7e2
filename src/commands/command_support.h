#pragma once

// Helpers the command groups share: message boxes by id, the status-row
// prompt frame, key words, UTF-8 and UTF-16 text.

#include <cstdint>
#include <string>
#include <string_view>

namespace commands {

struct FunctionCall;

// Message ids the commands show.
inline constexpr uint16_t MessageInsufficientMemory = 601;
inline constexpr uint16_t MessageUnableToReadKeyFile = 604;
inline constexpr uint16_t MessageNoOutputFile = 606;
inline constexpr uint16_t MessageInvalidFunction = 607;
inline constexpr uint16_t MessageNameBeyondCodePage = 617;
inline constexpr uint16_t MessageTextBeyondCodePage = 618;
inline constexpr uint16_t MessageHostSetCannotSpell = 619;
inline constexpr uint16_t MessageDialNotAscii = 630;
inline constexpr uint16_t MessageCantClone = 624;
inline constexpr uint16_t MessageReviewScreen = 917;
inline constexpr uint16_t MessagePrinterSetup = 918;
inline constexpr uint16_t MessageFuncPrompt = 919;
inline constexpr uint16_t MessageMenuBar = 922;
inline constexpr uint16_t MessageRecordKey = 962;

// The message of the id (and a text after it) in the program's notice box.
void ShowMessage(uint16_t id, std::string_view after = {});
// The error diversion, else the message: what a failing resource does.
void DivertOrShowMessage(FunctionCall& call, uint16_t id, std::string_view after = {});
// A typed name (UTF-8) in the system's code page, for a place that takes it so (the settings, the
// media devices, the mail library). A name that page cannot spell is refused with the message
// (a best fit would name another file) and the command fails.
bool SystemCodePageName(FunctionCall& call, std::string_view name, std::string& system,
                        uint16_t message = MessageNameBeyondCodePage);
// A password on a command's line in its stored form (StoredPasswordFromText). One that cannot be
// kept exactly is refused with its message, the password masked, or the error key, and the
// command fails; stored is then empty and the settings keep what they held.
bool CommandPassword(FunctionCall& call, std::string_view text, std::string& stored);

// The frame every status-row prompt shares: the cursor state saved, the
// cursor on column 1 of the status row in the prompt colour, the row
// cleared. Ending it puts the cursor back and marks the row for redrawing.
void BeginStatusPrompt();
void EndStatusPrompt();

// A key word of a command line: one character names that key, NUL and a
// byte the extended key 256 + the byte. False for other words. A character
// of several UTF-8 bytes is one character: it names the key DEFINE gives it
// (CharacterKey).
bool ParseKeyWord(std::string_view word, uint16_t& key);
// The key a character of several UTF-8 bytes names: its code point up to
// 255, else its lead byte (the single-byte keys hold no more).
uint16_t CharacterKey(char32_t codePoint, uint8_t lead);
// The length of the well-formed UTF-8 character of two to four bytes at the
// start of text, 0 when none starts there.
size_t MultibyteCharAt(std::string_view text, char32_t& codePoint);

// UTF-8 to UTF-16 (a broken sequence gives U+FFFD per byte) and back.
std::u16string Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::u16string_view text);
// The UTF-8 bytes of one code point; empty for a surrogate or a value
// above U+10FFFF.
std::string CodePointToUtf8(uint32_t code);

// Two hexadecimal digits at text[0..1]; false when either is not one.
bool HexByte(std::string_view text, uint8_t& value);
// The value of a hexadecimal digit, 0 for any other character.
uint8_t HexDigitValue(char c);

}  // namespace commands
