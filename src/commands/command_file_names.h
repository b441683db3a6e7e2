#pragma once
// The file names the commands take from their lines: one constructor that reads the word exactly
// or refuses it with the name as given (console/file_names.h holds the rule).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace commands {

struct FunctionCall;

inline constexpr uint16_t MessageNameTooLong = 626;
inline constexpr uint16_t MessageNameNotText = 627;
inline constexpr uint16_t MessageTextTooLong = 629;
inline constexpr uint16_t MessageKermitRequestTooLong = 631;

// A file name from a command's word: its variables expanded, UTF-8 (a host's bytes that are not
// UTF-8 read in the system's code page). Refused, with the message naming the word as given (or
// the error key) and the command failed, when no set reads the bytes exactly or the name is longer
// than its field: the program never acts on a cut or guessed name, which may be another file's.
// The reply and quiet forms (shown false) are refused without the message: they say it their way.
// The commands that never expanded variables in their names (CAPTURE, TRANSMIT) pass expand false.
bool CommandFileName(FunctionCall& call, std::string_view word, std::string& name,
                     bool shown = true, bool expand = true);
// The same name in the system's code page, for the places that take it so (the settings, the
// media devices, the mail library); a name that page cannot spell is refused as
// SystemCodePageName refuses it.
bool CommandSystemFileName(FunctionCall& call, std::string_view word, std::string& system);
// Text a command keeps in a settings field of the ANSI code page (a title, a user name, a
// terminal name, environment items): the line's bytes read as UTF-8 (a host's bytes that are not
// UTF-8 in the ANSI code page), spelt in that page exactly, its variables expanded when asked,
// and no longer than the field. Refused, with the message naming the text as given (or the error key)
// and the command failed, when no set reads the bytes, the page cannot spell a character or the
// text does not fit: a "?", a best fit or a cut would keep, and send, other text.
bool CommandSystemText(FunctionCall& call, std::string_view text, size_t field,
                       std::string& system, bool expand = false);
// Text a command hands on to another program (its arguments, a script, a DDE or OLE line): the
// line's bytes read as a name is read (UTF-8, a host's bytes that are not UTF-8 in the system's
// code page), its variables expanded when asked. Refused as a name is, when no set reads the bytes
// exactly: dropping the bytes would hand on other text.
bool CommandWideText(FunctionCall& call, std::string_view text, std::u16string& wide,
                     bool shown = true, bool expand = true);
// The message a refused name shows, naming it as the user gave it.
void ShowNameRefusal(FunctionCall& call, uint16_t message, std::string_view given);

}  // namespace commands
