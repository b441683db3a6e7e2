/*
 * Turns a command's words into file names or text in the form each consumer takes, refusing any
 * that cannot be read exactly or do not fit. CommandFileName, CommandWideText and
 * CommandSystemText leave their output empty when they refuse. A refusal that is shown names the
 * word as the user gave it and marks the call failed.
 */
#include "commands/command_file_names.h"

#include <utility>

#include "commands/command_support.h"
#include "commands/interpreter.h"
#include "commands/variables.h"
#include "console/file_names.h"
#include "console/system_services.h"
#include "console/text/utf8.h"

namespace commands {

void ShowNameRefusal(FunctionCall& call, uint16_t message, std::string_view given) {
    // Bytes that are no UTF-8 are shown as they came: the screen shows them in its code page.
    DivertOrShowMessage(call, message,
                        console::IsValidUtf8(given) ? console::ShownName(given) : std::string(given));
    call.Succeeded = false;
}

bool CommandFileName(FunctionCall& call, std::string_view word, std::string& name, bool shown,
                     bool expand) {
    std::string read;
    // The first check reads the raw word, and only a NotText fault stops there. A raw word that is
    // too long is judged again after its variables are expanded, so the length that counts is the
    // expanded one.
    console::FileNameFault fault = console::CheckCommandFileName(word, read);
    if (fault != console::FileNameFault::NotText)
        fault = console::CheckCommandFileName(expand ? ExpandVariablesUtf8(read) : read, name);
    if (fault == console::FileNameFault::None) return true;
    name.clear();
    // The quiet form returns false without a message and leaves call.Succeeded to the caller.
    if (!shown) return false;
    ShowNameRefusal(call,
                    fault == console::FileNameFault::TooLong ? MessageNameTooLong
                                                             : MessageNameNotText,
                    word);
    return false;
}

bool CommandWideText(FunctionCall& call, std::string_view text, std::u16string& wide, bool shown,
                     bool expand) {
    wide.clear();
    const std::string read = console::FileNameFromHost(text);
    // An empty result from non-empty text means the bytes could not be read, while empty text
    // itself is accepted as empty.
    if (read.empty() && !text.empty()) {
        if (shown)
            ShowNameRefusal(call, MessageNameNotText, text);
        else
            call.Succeeded = false;
        return false;
    }
    wide = console::Utf8ToWide(expand ? ExpandVariablesUtf8(read) : read);
    return true;
}

bool CommandSystemFileName(FunctionCall& call, std::string_view word, std::string& system) {
    std::string name;
    // SystemCodePageName runs only on a name that CommandFileName accepted.
    return CommandFileName(call, word, name) && SystemCodePageName(call, name, system);
}

bool CommandSystemText(FunctionCall& call, std::string_view text, size_t field,
                       std::string& system, bool expand) {
    system.clear();
    platform::SystemServices& host = platform::CurrentSystem();
    std::u16string wide;
    if (console::IsValidUtf8(text)) {
        wide = console::Utf8ToWide(text);
    } else {
        wide = host.AnsiToWide(text);
        // Bytes that do not come back unchanged through the ANSI page were not read exactly.
        if (host.WideToAnsi(wide) != text) {
            ShowNameRefusal(call, MessageNameNotText, text);
            return false;
        }
    }
    // The variables go in as UTF-8, so that the page spells their values exactly or refuses them
    // with the rest.
    if (expand) wide = console::Utf8ToWide(ExpandVariablesUtf8(console::WideToUtf8(wide)));
    std::string spelt;
    if (!host.WideToAnsiExact(wide, spelt)) {
        // Shown as the page spells it, each character it lacks as "?".
        DivertOrShowMessage(call, MessageTextBeyondCodePage, host.WideToAnsi(wide));
        call.Succeeded = false;
        return false;
    }
    // The field is measured in the page's bytes after expansion, not in characters of the line.
    if (spelt.size() > field) {
        ShowNameRefusal(call, MessageTextTooLong, text);
        return false;
    }
    system = std::move(spelt);
    return true;
}

}  // namespace commands
