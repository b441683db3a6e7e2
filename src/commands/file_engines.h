#pragma once

// The simple file commands' engines: delete, rename and copy (a URL as the
// source, the printer as "WPRN" target).

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "commands/interpreter.h"

namespace commands {

// Mode 0 reports a failure (error key or message), 1 is quiet, 2 replies
// "00" or "01".
bool DeleteFileCommand(FunctionCall& call, std::string_view name, int mode);
bool RenameFileCommand(FunctionCall& call, std::string_view oldName, std::string_view newName);
// With reply the outcome is "00" or "01"; otherwise a failure gives the
// error key or "CAN'T COPY FILE", and a URL read the user cancelled is no
// failure (its message has told it). form is the printer's text form.
bool CopyFileCommand(FunctionCall& call, std::string_view source, std::string_view target,
                     bool reply, uint8_t form);

// The copy's platform: how bytes are written to the target. Tests stand for
// a full disk here.
struct FileEngineHooks {
    size_t (*Write)(std::FILE* file, const uint8_t* data, size_t count);
};
extern FileEngineHooks FileEngines;
void ResetFileEngines();

}  // namespace commands
