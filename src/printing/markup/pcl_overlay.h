#pragma once
// PCL forms under every page: a PCL file becomes one printer macro per page
// (4001, 4002, ...), its commands filtered on the way through the driver's
// passthrough, the state a page leaves carried into the next.
#include <cstdint>
#include <string>
#include <string_view>

namespace printing {

// What a page leaves behind; -1 unknown.
struct PclCarryState {
    int32_t FontId = -1, TopMargin = -1, Resolution = -1, Unit = -1;
};

// The scanner's state between blocks of the file.
struct PclScan {
    PclCarryState Carry;
    bool Sent = false;           // something reached the macro since the last page break
    int64_t BinaryLeft = 0;      // bytes of a binary block still to pass unexamined
    std::string Command;         // the escape sequence being collected, at most 255 bytes
    bool SkipToEscape = false;   // after a universal exit, up to the next ESC
    bool Discarding = false;     // an over-long sequence, dropped up to its end
};

// Raw bytes through the passthrough escape; true at once for nothing to send.
[[nodiscard]] bool PassthroughBytes(std::string_view bytes);
// ESC and the characters up to the first sign, digit or capital after it.
std::string CommandPrefix(std::string_view command);
bool IsFilteredCommand(std::string_view command);
// Passes the block from position on into the macro being defined; stops at a
// form feed (position on it) or the end. False when a passthrough failed.
[[nodiscard]] bool PassPclBlock(std::string_view block, size_t& position, PclScan& scan);
// Turns the file (or URL) into macros; PclMacroPageCount is how many.
[[nodiscard]] bool LoadPclMacroFile(std::string_view name);

}  // namespace printing
