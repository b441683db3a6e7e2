#pragma once

namespace app {

// Points the text console at the keyboard, the macros, the emulator's key
// tables, the receive ring and printing, and the command services' text
// console, calculator and telnet-registration slots and the close-down's DDE
// and media slots at the units that provide them.
void WireOutsideCommands();

}  // namespace app
