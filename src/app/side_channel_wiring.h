#pragma once

namespace app {

// Joins the host side channels (capture, host data blocks, coded records,
// the block transfer, the input and output files) to the console, the
// keyboard, the commands, the menus and the session.
void WireSideChannels();

}  // namespace app
