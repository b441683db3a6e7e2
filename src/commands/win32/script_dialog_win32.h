#pragma once
// The script runner's own windows: the dialog that takes the script file,
// time-out and language, and the list the procedure to start is picked from.

namespace commands {

// Puts both in the script runner's hooks.
void InstallScriptDialogWin32();

}  // namespace commands
