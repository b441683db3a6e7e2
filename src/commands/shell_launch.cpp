/*
 * Hands files to the platform shell, and registers this program's own command or the system's
 * command as the machine's telnet URL handler.
 */
#include "commands/shell_launch.h"

#include "commands/outside_services.h"
#include "console/system_services.h"

namespace commands {

int32_t ShellExecuteCompat(std::u16string_view operation, std::u16string_view file,
                           std::u16string_view parameters, std::u16string_view directory,
                           int32_t show) {
    // This string is filled only when the directory is empty, and it lives through the call
    // because the view passed on points into it.
    const std::u16string current = directory.empty() ? console::GetCurrentDirW() : std::u16string();
    return platform::CurrentShell().OpenWithShell(operation, file, parameters,
                                                  directory.empty() ? current : directory, show);
}

std::u16string OwnTelnetCommand(std::u16string_view programPath) {
    std::u16string path(programPath);
    // Only ASCII A to Z are folded, so C:\Tools\T.EXE becomes "c:\tools\t.exe" %1.
    for (char16_t& c : path)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return u"\"" + path + u"\" %1";
}

bool RegisterTelnetHandler(std::string_view argument) {
    // The search for RESET is case-sensitive and matches anywhere in the argument.
    const bool reset = argument.find("RESET") != std::string_view::npos;
    const std::u16string value =
        reset ? std::u16string(SystemTelnetCommand)
              : OwnTelnetCommand(platform::CurrentSystem().ModuleFileNameW());
    return platform::CurrentShell().SetMachineKeyDefault(TelnetCommandKey, value);
}

}  // namespace commands
