/*
 * Holds the text console's shared state and the hook table that the console screens call through,
 * and parses TAB column lists into Settings.TabStops. TextConsolePort starts as the null table,
 * and ResetTextConsoleHooks puts it back, so every slot holds a callable function from start-up
 * on.
 */
#include "commands/text_console.h"

#include <algorithm>

#include "commands/command_support.h"
#include "commands/settings_record.h"
#include "console/system_services.h"

namespace commands {

TextConsoleState TextConsole;

void ResetTextConsole() {
    TextConsole = TextConsoleState{};
}

void RefreshCurrentDirText() {
    // Read wide, so that a folder name outside the ANSI code page survives.
    const std::u16string folder = platform::CurrentSystem().CurrentDirectoryW();
    // The folder name is cut to 120 UTF-16 units before it is converted to UTF-8.
    TextConsole.CurrentDirText = WideToUtf8(std::u16string_view(folder).substr(0, 120));
}

TextConsoleHooks NullTextConsoleHooks() {
    TextConsoleHooks h;
    h.ShowStatusMessage = [](std::string_view) {};
    h.EditLine = [](int32_t) { return std::string(); };
    // Because GetKey answers Esc and KeyReady answers true, a loop waiting for Enter or Esc ends
    // at once instead of blocking.
    h.GetKey = []() -> uint16_t { return 27; };
    h.KeyReady = [] { return true; };
    h.WaitForInput = [] {};
    h.FlushIdlePrintJob = [] {};
    h.TerminalTypeName = [] { return std::string(); };
    h.SystemKeys = [] { return std::vector<KeyListEntry>(); };
    h.UserKeys = [] { return std::vector<KeyListEntry>(); };
    h.WaitingBytes = [] { return std::string(); };
    h.BoldFamily = [] { return false; };
    h.ConvertScreenAttributes = [](bool) {};
    h.PrintText = [](std::string_view, uint8_t) { return false; };
    h.SetPrintBasePath = [](std::string_view) {};
    h.PollKeyboard = [] {};
    h.CaptureWaiting = []() -> uint32_t { return 0; };
    h.ExitRequested = [] { return false; };
    h.MenuSelect = [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool,
                      std::string& choice, int32_t& pickColumn, int32_t& pickRow) {
        // The null menu answers as if Esc were pressed, with no item picked.
        choice = "\x1b";
        pickColumn = pickRow = -1;
        return false;
    };
    return h;
}

TextConsoleHooks TextConsolePort = NullTextConsoleHooks();

void ResetTextConsoleHooks() {
    TextConsolePort = NullTextConsoleHooks();
}

bool SetTabStops(std::string_view line) {
    if (line.size() <= 4) return false;
    std::vector<uint8_t> stops;
    const auto separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
    // Parsing starts after the first four characters, such as "TAB " in "TAB 9,17".
    size_t i = 4;
    while (i < line.size()) {
        while (i < line.size() && separator(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !separator(line[i])) ++i;
        const std::string_view word = line.substr(start, i - start);
        // Separators were just skipped, so an empty word can only occur at the end of the line.
        if (word.empty()) break;
        // A word that is not a plain column number (a sign, a fraction, letters) is refused
        // whole: "-1" is no stop at column 1.
        uint32_t v = 0;
        for (char c : word) {
            if (c < '0' || c > '9') {
                v = 0;
                break;
            }
            // The value is capped at 1000 so that a long digit string cannot overflow, and it is
            // then dropped as beyond 255.
            v = std::min<uint32_t>(v * 10 + static_cast<uint32_t>(c - '0'), 1000);
        }
        // Stops beyond a line's columns or at column 0 would never be reached.
        if (v >= 1 && v <= 255) stops.push_back(static_cast<uint8_t>(v));
    }
    // For "TAB 9,1 9 x 300 0" only 1 and 9 are kept; the list is sorted, duplicates are removed,
    // it is cut to the array's size, and unused entries become 0.
    std::sort(stops.begin(), stops.end());
    stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
    if (stops.size() > Settings.TabStops.size()) stops.resize(Settings.TabStops.size());
    Settings.TabStops.fill(0);
    std::copy(stops.begin(), stops.end(), Settings.TabStops.begin());
    return true;
}

}  // namespace commands
