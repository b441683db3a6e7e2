#pragma once
// The file and directory commands that open and close the input and output
// files and work on the PC's disks, and the capture, keep and transmit
// commands that move text between the screen, the host and those files.

#include <string>
#include <string_view>

#include "commands/command_handlers.h"

namespace commands {

// Ends a FIND/S search left open.
void CloseFindSearch();

void AddFileCommands(CommandHandlerTable& table);
void AddCaptureCommands(CommandHandlerTable& table);

}  // namespace commands
