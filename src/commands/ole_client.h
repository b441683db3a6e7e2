#pragma once

// One OLE Automation server driven by late binding: INIT creates the
// application object from its ProgID, GET reads a property, "path = value"
// sets one, "path arguments" calls a method, TERM releases the object.
// Members below the application object are reached by dotted paths.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace commands {

struct OleClientState {
    bool Active = false;
    uint64_t Object = 0;
    std::u16string AppName;  // upper case, the ProgID up to its first "."
};
extern OleClientState OleClient;
void ResetOleClient();

// The whole command line beginning with "OLE"; a GET's value in result.
bool OleCommand(std::u16string_view line, std::u16string& result);

// The parts of a command line, as the command reads them.
enum class OleVerb : uint8_t { Init, Get, Term, Call, Set };
struct OleParsed {
    OleVerb Verb = OleVerb::Call;
    std::u16string Rest;
};
OleParsed ParseOleCommand(std::u16string_view line);
// Path components: blanks and dots between them skipped, a quoted component
// runs to the next quote, others to the next dot; names upper-cased, a
// parenthesised argument kept as written.
std::vector<std::u16string> OlePathComponents(std::u16string_view path);
// Method arguments: blanks skipped, quoted ones run to the next quote,
// others to the next blank.
std::vector<std::u16string> OleArguments(std::u16string_view text);

}  // namespace commands
