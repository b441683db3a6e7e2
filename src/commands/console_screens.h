#pragma once

// The text console's full screens: the colour selection screen, the list of
// keys and the interpretation of received bytes, and the review of what they
// wrote.

#include <cstdint>
#include <string_view>

#include "commands/command_services.h"

namespace commands {

void ShowConsoleScreen(ConsoleScreen screen);
void ColorSelectionScreen();
void ShowDefinedKeys();
void InterpretScreen();
// The review by keys of what a screen wrote; "X" for Esc, x, X and Enter,
// else the character of exitSet that ended it.
char ReviewScreen(bool atEnd, std::string_view exitSet);
// The description of a colour entry's bits.
std::string ColorEntryDescription(int index, bool boldFamily);
// The monochrome defaults of the colour map.
extern const uint16_t MonochromeColorMap[16];

}  // namespace commands
