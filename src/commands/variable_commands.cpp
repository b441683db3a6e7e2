#include "commands/variable_commands.h"

#include <algorithm>
#include <string>

#include "commands/command_services.h"
#include "commands/command_support.h"
#include "commands/interpreter.h"
#include "commands/password_scramble.h"
#include "commands/settings_record.h"
#include "commands/variables.h"
#include "console/learn_mode.h"
#include "console/system_services.h"
#include "console/text/utf8.h"

namespace commands {

namespace {

// The stored password that stands for "none".
constexpr std::string_view kNoPassword = "|";

}  // namespace

void SetVariableCommand(FunctionCall& call) {
    // SetCommand reads the name from the fourth character on, so it gets the
    // line from the command word on in its plain form: leading blanks or a
    // quoted command word would otherwise shift the name.
    std::string rest = call.RestOfLine(call.Line.size());
    if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    SetCommand("SET " + rest);
}

namespace {

// Learn mode has recorded the keys of a PASSWORD typed on the command line,
// the password last (perhaps before the Enter): it becomes a pause, so the
// keys file never holds it and the replayed macro waits for the user.
void UnlearnPassword(const std::string& clear) {
    std::string& text = Interpreter.LearnText;
    if (!Interpreter.LearnMode || clear.empty()) return;
    std::string typed;
    for (char c : clear) typed += console::LearnedKeyText(static_cast<uint8_t>(c));
    const std::string* const forms[] = {&typed, &clear};
    for (const std::string* form : forms) {
        for (const size_t tail : {size_t{0}, size_t{1}}) {
            const size_t length = form->size() + tail;
            if (text.size() < length) continue;
            const size_t at = text.size() - length;
            if (text.compare(at, form->size(), *form) != 0) continue;
            if (tail == 1 && text.back() != '|') continue;
            std::fill(text.begin() + std::ptrdiff_t(at), text.end() - std::ptrdiff_t(tail), '\0');
            text.replace(at, form->size(), "#");
            WipeSecret(typed);
            return;
        }
    }
    WipeSecret(typed);
}

}  // namespace

void PasswordCommand(FunctionCall& call) {
    std::string clear = call.NextToken();
    UnlearnPassword(clear);
    std::string stored;
    if (CommandPassword(call, clear, stored)) AssignZeroFilled(Settings.Password, stored);
    WipeSecret(stored);
    WipeSecret(clear);
    // The call's copy of the line is the last clear copy this unit holds.
    WipeSecret(call.Line);
    call.Position = 0;
}

// The text (UTF-8) typed to the host as the user would type it, then a CR: in the host's set
// exactly, or not at all and the command failed, with the user told (a password masked). A "?" or
// a base letter would be another name or password.
void TypeToHost(FunctionCall& call, std::string_view utf8, bool secret) {
    std::u16string wide = console::Utf8ToWide(utf8);
    if (!CommandServices.HostSpellsText(utf8)) {
        DivertOrShowMessage(call, MessageHostSetCannotSpell,
                            secret ? std::string(wide.size(), '*') : console::AnsiFromWide(wide));
        call.Succeeded = false;
    } else {
        Interpreter.PendingSendText = wide + u"\r";
    }
    std::fill(wide.begin(), wide.end(), u'\0');
}

void PasswordReplyCommand(FunctionCall& call) {
    std::string clear = UnscramblePassword(Settings.Password.View());
    if (clear == kNoPassword) clear.clear();
    std::string utf8 = StoredTextUtf8(clear, false);
    WipeSecret(clear);
    TypeToHost(call, utf8, true);
    WipeSecret(utf8);
}

void UserNameReplyCommand(FunctionCall& call) {
    TypeToHost(call, StoredTextUtf8(Settings.UserName.View(), true), false);
}

void EnvReplyCommand(FunctionCall& call) {
    call.SkipBlanks();
    std::string name = call.RestOfLine();
    while (!name.empty() && static_cast<uint8_t>(name.back()) <= ' ') name.pop_back();
    // A "}" would end the reference early and let the rest of the name pass
    // into the reply as text; no variable can be named so.
    const std::string value = name.find('}') == std::string::npos
                                  ? ExpandVariablesUtf8("${" + name + "}")
                                  : std::string();
    TypeToHost(call, value, false);
}

}  // namespace commands
