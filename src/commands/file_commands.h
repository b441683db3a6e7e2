#pragma once
// The file and directory commands that open and close the input and output
// files and work on the PC's disks, and the capture, keep and transmit
// commands that move text between the screen, the host and those files.

#include <string>
#include <string_view>

#include "commands/command_handlers.h"

namespace commands {

// The rule for a file a command writes under a name from its line (UTF-8):
// while a host's command runs, the download folder's rule; a name that holds
// what a server sent is never one the program loads. False, with the refusal
// shown or the error key started, when the name is refused; on success the
// name is the one to write.
bool PlaceWrittenName(FunctionCall& call, std::string& target, bool fromServer);

// Ends a FIND/S search left open.
void CloseFindSearch();

void AddFileCommands(CommandHandlerTable& table);
void AddCaptureCommands(CommandHandlerTable& table);

}  // namespace commands
