#pragma once

// The help screen of the local functions and its prompt: HELP without a
// topic shows every setting's value and runs the functions typed at it.

#include <cstdint>

namespace commands {

// The help screen and its prompt loop; defineKey is the key that invoked it.
void FunctionPrompt(uint16_t defineKey);
// Paints the current value of the function with that code on the screen.
void FunctionHelp(int32_t code);

}  // namespace commands
