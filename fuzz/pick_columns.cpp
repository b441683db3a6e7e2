// Arbitrary PICK column specifications over a screen of digits and letters,
// the fields written to a recorded output file; and arbitrary text through
// the number formatter.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/command_services.h"
#include "commands/screen_area_writers.h"
#include "headless_window.h"

using namespace commands;

namespace {
size_t written;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static HeadlessWindow window;
    static const bool once = [] {
        StartHeadlessTerminal(window, [] { return 0; });
        console::GotoRowCol(1, 1);
        for (int row = 0; row < 24; ++row)
            console::WriteString(std::string("(12.50)CR abc .5 -7 1,234 ") + std::to_string(row) +
                                 "\r\n");
        CommandServices.OutputFileOpen = [] { return true; };
        CommandServices.WriteOutputLine = [](bool, std::string_view text, uint8_t) {
            written += text.size();
            return true;
        };
        return true;
    }();
    (void)once;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FunctionCall call("PICK");
    written = 0;
    PickColumns(call, text);
    // 25 fields of at most 132 columns, quoted and separated, per row.
    if (written > 24 * (25 * 140 + 2)) __builtin_trap();
    const std::string n = FormatNumberField(text.substr(0, 80), size & 1 ? '-' : 'N');
    if (n.empty() || n.size() > 80) __builtin_trap();
    for (char c : n)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) __builtin_trap();
    CellRectangle r;
    if (ParseAreaText(text, r) && (r.FirstColumn < 1 || r.LastColumn > console::Columns() ||
                                   r.FirstRow < 1 || r.LastRow > console::ConsoleLayer.ScreenRows))
        __builtin_trap();
    return 0;
}
