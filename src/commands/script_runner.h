#pragma once

// SCRIPT: one procedure of a script file run through the script control.
// The script gets at most one text argument; the text its function returns
// is handed back to be run as a command line. Without arguments the runner
// dialog lets the user pick file, language, time-out and procedure.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/outside_services.h"

namespace commands {

struct ScriptOptions {
    std::u16string File;
    std::u16string Language = u"vbscript";
    std::u16string Procedure = u"Main";
    int32_t TimeOut = 0;
    std::u16string Argument;
};
// The command's tokens: the file, then options "E:", "M:", "T:" (other
// letters skipped), then the argument.
ScriptOptions ParseScriptOptions(std::u16string_view arguments);

// What the runner dialog asks of its window: the file, language index and
// time-out the user chose (false: Cancel), and the procedure picked from the
// list (-1: none).
struct ScriptDialogHooks {
    bool (*AskRun)(std::u16string& file, int32_t& languageIndex, int32_t& timeOut);
    int32_t (*ChooseProcedure)(const std::vector<platform::ScriptProcedure>& list);
};
extern ScriptDialogHooks ScriptDialog;
void ResetScriptDialog();

// Language names by the dialog's list index.
std::u16string ScriptLanguageName(int32_t index);

// The value the last function run returned.
extern std::u16string ScriptResult;

// Empty arguments open the dialog; otherwise the command form. False only
// when the run itself broke down.
bool RunScript(std::u16string_view arguments, std::u16string& result);
void RunScriptFile(std::u16string_view arguments, std::u16string& result);
void ShowScriptDialog(std::u16string& result);

// The text of the error box after a script error.
std::u16string ScriptErrorText(const platform::ScriptError& error);

}  // namespace commands
