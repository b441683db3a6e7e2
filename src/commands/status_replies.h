#pragma once

// The reply forms that answer with a status ("00" done, "01" not done) rather than with a value
// (a name, a number, a setting).

#include <cstdint>
#include <string_view>

namespace commands {

// True when the function code is one of those forms.
bool RepliesWithStatus(int32_t code);

// A command line that is not run at all: when its command word names one of those forms,
// FunctionReply := "01", so that whoever waits for that reply is answered.
void AnswerUnrunLine(std::string_view line);

}  // namespace commands
