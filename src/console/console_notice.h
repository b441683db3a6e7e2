#pragma once
// Notices the program writes into the terminal text itself, at the cursor.

#include <string_view>

namespace console {

// Writes a notice at the cursor, as WriteString does. When the same notice stands just before the
// cursor (the last one, nothing written since), it is written over that one: a burst of the same
// failure, one per typed key, shows one notice instead of filling the screen with copies.
void WriteNotice(std::string_view text);

}  // namespace console
