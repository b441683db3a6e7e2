#pragma once
// The file and directory commands that open and close the input and output
// files and work on the PC's disks, and the capture, keep and transmit
// commands that move text between the screen, the host and those files.

#include <string>
#include <string_view>

#include "commands/command_handlers.h"

namespace commands {

// The rule for a file a command writes, deletes, renames or makes under a
// name from its line (UTF-8): in the host's turn, the download folder's rule
// under the strictest lock; a name that holds what a server sent is never one
// the program loads. False when the name is refused, the refusal said by mode
// (FileModePlain: the message or the error key; FileModeQuiet: nothing;
// FileModeReply: the reply "01"); on success the name is the one to use.
bool PlaceWrittenName(FunctionCall& call, std::string& target, bool fromServer, uint8_t mode = 0);

// Ends a FIND/S search left open.
void CloseFindSearch();

void AddFileCommands(CommandHandlerTable& table);
void AddCaptureCommands(CommandHandlerTable& table);

}  // namespace commands
