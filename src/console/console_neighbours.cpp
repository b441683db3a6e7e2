/*
 * Default answers for the console's neighbour calls, so every slot holds a callable function
 * before the composition replaces it; each lambda has no captures, which lets it convert to the
 * table's plain function pointers.
 */
#include "console/console_neighbours.h"

namespace console {

ConsoleNeighbourTable NullConsoleNeighbours() {
    ConsoleNeighbourTable t{};
    t.SgrDialect = []() -> uint8_t { return 0; };
    t.MacroExists = [](uint16_t) { return false; };
    t.MessageBox = [](std::string_view) { return 0; };
    t.EndSession = []() {};
    t.ResumeSession = []() {};
    t.SessionRunning = []() { return true; };
    t.DdeClientShutdown = []() {};
    t.UpdateMenuState = []() {};
    t.DecomposeChar = [](char16_t ch) { return std::u16string(1, ch); };
    t.AutoWrapOff = []() -> uint8_t { return 0; };
    t.RestoreAutoWrap = [](uint8_t) {};
    t.RowDisplayOrder = [](std::u16string_view, uint32_t, bool, std::vector<int>&) {
        return false;
    };
    return t;
}

// The null table stands here from static initialisation on, so a call through any slot before the
// composition fills the table still finds a function.
ConsoleNeighbourTable Neighbours = NullConsoleNeighbours();

}  // namespace console
