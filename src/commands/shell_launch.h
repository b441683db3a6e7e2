#pragma once

// Opening, printing and starting files through the shell, and this program
// as the machine's handler of telnet URLs.

#include <cstdint>
#include <string>
#include <string_view>

namespace commands {

// The shell's result (greater than 32 on success); an empty directory is the
// current one.
int32_t ShellExecuteCompat(std::u16string_view operation, std::u16string_view file,
                           std::u16string_view parameters, std::u16string_view directory,
                           int32_t show);

// The key whose default value a browser runs for a telnet link.
inline constexpr std::string_view TelnetCommandKey =
    "SOFTWARE\\Classes\\telnet\\shell\\open\\command";
inline constexpr std::u16string_view SystemTelnetCommand =
    u"rundll32.exe url.dll,TelnetProtocolHandler %1";
// The command this program registers: its own path, quoted (paths hold
// blanks), in lower case, and the URL argument.
std::u16string OwnTelnetCommand(std::u16string_view programPath);
// REGTELNET: the own command, or the system's with an argument holding
// "RESET"; false when the key is missing or not writable.
bool RegisterTelnetHandler(std::string_view argument);

}  // namespace commands
