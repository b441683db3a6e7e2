#pragma once
// What the window commands ask of the terminal window: its sizes and the
// display's, zoom, restore and minimise, and the fallback fonts.

namespace commands {

// Puts those in the command services.
void InstallWindowCommandsWin32();

}  // namespace commands
