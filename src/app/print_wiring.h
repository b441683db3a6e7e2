#pragma once

namespace app {

// Joins the print engine to its neighbours: the user's boxes and keys, the
// emulator's conversions and passthrough print, and the printing commands.
void WirePrinting();

}  // namespace app
