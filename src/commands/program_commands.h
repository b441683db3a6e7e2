#pragma once

// The commands that reach outside the terminal: programs run, launched and
// stopped, files opened and printed by the shell, scripts, OLE Automation,
// DDE, the MAPI fax, sounds, media and MCI command strings.

#include <cstdint>
#include <string>
#include <string_view>

#include "commands/command_handlers.h"

namespace commands {

void AddProgramCommands(CommandHandlerTable& table);

// The program runner: an empty program is the command shell. The low byte
// of the start's error (0 started; 2 not found, 8 out of memory).
uint8_t RunProgram(std::u16string_view program, std::u16string_view parameters, bool wait,
                   uint16_t show);

}  // namespace commands
