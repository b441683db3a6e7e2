// Arbitrary SCRIPT argument text through the option parser: the file, the
// language, procedure and time-out options and the one argument.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/command_support.h"
#include "commands/script_runner.h"

using namespace commands;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::u16string text =
        Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
    const ScriptOptions o = ParseScriptOptions(text);
    // Every part is text that stood in the arguments.
    for (const std::u16string* part : {&o.File, &o.Argument})
        if (part->size() > text.size()) __builtin_trap();
    if (o.Procedure.empty() && o.Procedure.size() > text.size()) __builtin_trap();
    return 0;
}
