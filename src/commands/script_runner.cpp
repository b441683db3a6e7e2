/*
 * Runs one procedure of a script file through the platform scripting engine, in either a command
 * form or a dialog form, and RunScript picks between them. RunScriptFile parses the options, reads
 * the file, prepares an engine, finds the named procedure ignoring case, and runs it.
 * ShowScriptDialog loops on the ScriptDialog hooks for the file, language and time-out, and then
 * for a procedure. Both forms read through ReadScriptFile and report engine failures through
 * ReportScriptError. A procedure's returned text goes into the shared ScriptResult, and it reaches
 * the caller's result only when the procedure is marked as having a return value.
 */
#include "commands/script_runner.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "commands/command_support.h"
#include "console/file_names.h"
#include "console/messages.h"
#include "console/system_services.h"
#include "console/utility/utility_strings.h"

namespace commands {

// Cleared at the start of every command-form run, while the dialog form only writes it after a run
// whose procedure has a return value.
std::u16string ScriptResult;

namespace {

// 4u << 20 is 4194304 bytes.
inline constexpr size_t MaxScriptBytes = 4u << 20;

// The default hooks make the dialog loop end at once, since AskRun answers false, and they never
// pick a procedure.
ScriptDialogHooks NoDialog() {
    ScriptDialogHooks h;
    h.AskRun = [](std::u16string&, int32_t&, int32_t&) { return false; };
    h.ChooseProcedure = [](const std::vector<platform::ScriptProcedure>&) { return -1; };
    return h;
}

std::u16string Message(uint16_t id) {
    return console::WideFromAnsi(console::GetMessageText(id, true));
}

// std::to_string yields only ASCII digits and '-', so widening each char is exact; for example,
// -42 becomes u"-42".
std::u16string Decimal(int64_t v) {
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

// The next token: blanks skipped, a quoted one to the next quote.
std::u16string NextToken(std::u16string_view text, size_t& i) {
    while (i < text.size() && text[i] == u' ') ++i;
    // Past the end the token is empty, which ParseScriptOptions takes as the argument and stops
    // on.
    if (i >= text.size()) return {};
    size_t end;
    std::u16string token;
    if (text[i] == u'"') {
        end = text.find(u'"', i + 1);
        // An unclosed quote takes the rest of the text. For `"my file.vbs" x` at i = 0: end = 12,
        // the token is the 11 characters "my file.vbs", and i = 13.
        token = text.substr(i + 1, end == std::u16string_view::npos ? end : end - i - 1);
        i = end == std::u16string_view::npos ? text.size() : end + 1;
    } else {
        end = text.find(u' ', i);
        if (end == std::u16string_view::npos) end = text.size();
        token = text.substr(i, end - i);
        i = end;
    }
    return token;
}

// The script file's text; false after showing why it could not be read.
bool ReadScriptFile(std::u16string_view file, std::u16string& code) {
    std::FILE* f = console::OpenFile(WideToUtf8(file), "rb");
    if (f == nullptr) {
        platform::CurrentScripting().ErrorBox(console::WideFromAnsi(std::strerror(errno)));
        return false;
    }
    std::string bytes;
    char buffer[4096];
    size_t n;
    // A device or a runaway file named as the script must not fill memory.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && bytes.size() <= MaxScriptBytes)
        bytes.append(buffer, n);
    // Checked before fclose, since the stream cannot be queried after it is closed.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    // A file of exactly MaxScriptBytes ends on a zero-length read and passes. One more chunk after
    // that limit pushes the size over it and is refused.
    if (failed || bytes.size() > MaxScriptBytes) {
        platform::CurrentScripting().ErrorBox(
            console::WideFromAnsi(std::strerror(failed ? EIO : EFBIG)));
        return false;
    }
    // The bytes are taken as ANSI code-page text.
    code = console::WideFromAnsi(bytes);
    return true;
}

void ReportScriptError(platform::ScriptEngine& engine, bool dialogForm,
                       std::u16string_view language) {
    // The dialog form uses a fixed English heading, and the command form uses messages 15006 and
    // 15007.
    const std::u16string text = dialogForm ? u"Script Error Found : \r\n\r\nError Code : "
                                           : Message(15006) + u"\r\n\r\n" + Message(15007);
    platform::ScriptError e = engine.LastError();
    if (!e.LanguageRefused.empty())
        // No engine for the language: there is no script error to show.
        platform::CurrentScripting().ErrorBox(Message(15002) + u"\r\n\r\nScript language \"" +
                                              std::u16string(language) + u"\": " +
                                              e.LanguageRefused);
    else
        platform::CurrentScripting().ErrorBox(text + ScriptErrorText(e));
    // Cleared after showing it, so a later LastError on this engine does not report the same
    // failure again.
    engine.ClearError();
}

}  // namespace

ScriptDialogHooks ScriptDialog = NoDialog();
// Puts back the hooks that make the dialog run nothing.
void ResetScriptDialog() {
    ScriptDialog = NoDialog();
}

// Any index other than 1 or 2, including 0 and negative values, gives VBScript.
std::u16string ScriptLanguageName(int32_t index) {
    switch (index) {
        case 1:
            return u"JavaScript";
        case 2:
            return u"PerlScript";
        default:
            return u"VBScript";
    }
}

std::u16string ScriptErrorText(const platform::ScriptError& e) {
    return Decimal(e.Number) + u"\r\nDescription : " + e.Description + u"\r\nOn script Line : " +
           Decimal(e.Line) + u", Column : " + Decimal(e.Column);
}

ScriptOptions ParseScriptOptions(std::u16string_view arguments) {
    ScriptOptions o;
    size_t i = 0;
    // The first token is always the file, even when it looks like an option.
    o.File = NextToken(arguments, i);
    for (;;) {
        std::u16string token = NextToken(arguments, i);
        // An option needs a letter, a colon and at least one value character, so a bare "T:" is
        // taken as the argument.
        if (token.size() >= 3 && token[1] == u':') {
            const std::u16string value = token.substr(2);
            // OR-ing with 0x20 lowercases ASCII letters, so "E:" and "e:" match alike.
            switch (token[0] | 0x20) {
                case u'e':
                    o.Language = value;
                    break;
                case u'm':
                    o.Procedure = value;
                    break;
                case u't': {
                    // The digits before anything else give the value.
                    int64_t v = 0;
                    size_t k = 0;
                    const bool negative = !value.empty() && value[0] == u'-';
                    if (negative) k = 1;
                    for (; k < value.size() && value[k] >= u'0' && value[k] <= u'9'; ++k)
                        v = std::min<int64_t>(v * 10 + (value[k] - u'0'), 0x7FFFFFFF);
                    o.TimeOut = static_cast<int32_t>(negative ? -v : v);
                    break;
                }
                default:
                    break;
            }
            continue;
        }
        // The first non-option token is the argument, and any tokens after it are ignored.
        o.Argument = token;
        break;
    }
    return o;
}

void RunScriptFile(std::u16string_view arguments, std::u16string& result) {
    auto& scripting = platform::CurrentScripting();
    ScriptResult.clear();
    const ScriptOptions o = ParseScriptOptions(arguments);
    if (o.File.empty()) {
        scripting.InfoBox(Message(15001));
        return;
    }
    std::unique_ptr<platform::ScriptEngine> engine = scripting.CreateEngine();
    if (!engine) {
        scripting.ErrorBox(Message(15002));
        return;
    }
    std::u16string code;
    if (!ReadScriptFile(o.File, code)) return;
    std::vector<platform::ScriptProcedure> list;
    if (!engine->Prepare(o.Language, o.TimeOut, code) || !engine->Procedures(list)) {
        ReportScriptError(*engine, false, o.Language);
        return;
    }
    const platform::ScriptProcedure* found = nullptr;
    // There is no break, so when several procedures share the name, the last one wins.
    for (const auto& p : list)
        if (console::EqualsNoCase(p.Name, o.Procedure)) found = &p;
    if (found == nullptr) {
        scripting.ErrorBox(Message(15003) + o.Procedure + Message(15003) + o.File);
        return;
    }
    std::vector<std::u16string> args;
    if (found->NumArgs == 1) {
        std::u16string argument = o.Argument;
        // Both a cancelled input box and an empty answer end the run without running anything.
        if (argument.empty() && !scripting.InputBox(Message(15005) + o.Procedure, argument))
            argument.clear();
        if (argument.empty()) return;
        args.push_back(argument);
    } else if (found->NumArgs >= 2) {
        return;
    }
    std::u16string value;
    if (!engine->Run(found->Name, args, value)) {
        ReportScriptError(*engine, false, o.Language);
        return;
    }
    ScriptResult = value;
    // ScriptResult is set for every successful run, but result only for procedures with a return
    // value.
    if (found->HasReturnValue) result = ScriptResult;
}

void ShowScriptDialog(std::u16string& result) {
    auto& scripting = platform::CurrentScripting();
    std::u16string file;
    int32_t language = 0;
    int32_t timeOut = 0;
    // Cancel runs nothing: only a function run in this dialog gives a command.
    while (ScriptDialog.AskRun(file, language, timeOut)) {
        std::u16string code;
        // The read failure has already been shown, so the dialog asks again.
        if (!ReadScriptFile(file, code)) continue;
        std::unique_ptr<platform::ScriptEngine> engine = scripting.CreateEngine();
        if (!engine) {
            scripting.ErrorBox(Message(15002));
            return;
        }
        std::vector<platform::ScriptProcedure> list;
        const std::u16string languageName = ScriptLanguageName(language);
        // A time-out of 0 from the dialog is passed to Prepare as -1, whereas the command form
        // passes the parsed value unchanged.
        if (!engine->Prepare(languageName, timeOut == 0 ? -1 : timeOut, code) ||
            !engine->Procedures(list)) {
            ReportScriptError(*engine, true, languageName);
            return;
        }
        int32_t pick = ScriptDialog.ChooseProcedure(list);
        // A procedure of more than one argument cannot be given its arguments.
        while (pick >= 0 && pick < static_cast<int32_t>(list.size()) &&
               list[static_cast<size_t>(pick)].NumArgs > 1) {
            scripting.InfoBox(Message(15017));
            pick = ScriptDialog.ChooseProcedure(list);
        }
        // No procedure or no argument for it: the dialog stays for another try.
        if (pick < 0 || pick >= static_cast<int32_t>(list.size())) continue;
        const platform::ScriptProcedure& p = list[static_cast<size_t>(pick)];
        std::vector<std::u16string> args;
        if (p.NumArgs == 1) {
            std::u16string answer;
            // Cancelling or leaving the answer empty returns to AskRun.
            if (!scripting.InputBox(Message(15008) + p.Name, answer) || answer.empty()) continue;
            args.push_back(answer);
        } else if (p.NumArgs > 1) {
            return;
        }
        std::u16string value;
        if (!engine->Run(p.Name, args, value)) {
            ReportScriptError(*engine, true, ScriptLanguageName(language));
            return;
        }
        if (p.HasReturnValue) {
            scripting.InfoBox(Message(15009) + p.Name + u" = \"" + value + u"\"");
            ScriptResult = value;
            // The caller gets at most the first 255 characters, while ScriptResult keeps the whole
            // value.
            result = value.substr(0, 255);
        }
        // One procedure run ends the dialog, whether or not it returned a value.
        return;
    }
}

bool RunScript(std::u16string_view arguments, std::u16string& result) {
    // Cleared first, so a run that returns nothing leaves result empty; the function returns true
    // on every path.
    result.clear();
    if (arguments.empty())
        ShowScriptDialog(result);
    else
        RunScriptFile(arguments, result);
    return true;
}

}  // namespace commands
