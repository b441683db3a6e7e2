/*
 * Streams a PCL file into printer macros through the driver's passthrough, one macro per
 * form-feed-separated page. LoadPclMacroFile reads the file in 2048-byte blocks and hands each one
 * to PassPclBlock. PassPclBlock copies plain text straight through and collects escape sequences
 * in PclScan until Complete says they have ended. PassCommand then splits a sequence into value
 * groups for PassGroup, which drops filtered commands, shifts font numbers and records the state
 * to carry. PclScan lives across blocks, because a sequence or a binary payload may span two
 * reads.
 */
#include "printing/markup/pcl_overlay.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cctype>
#include <charconv>

#include "printing/engine/print_engine_units.h"
#include "printing/engine/print_messages.h"
#include "printing/pictures/picture_source.h"

namespace printing {

namespace {

constexpr char kEsc = '\x1b';
constexpr size_t kMaxCommand = 255;
constexpr size_t kBlockSize = 2048;
constexpr std::string_view kUniversalExit = "\x1b%-12345X";

bool IsValueChar(char c) {
    return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9');
}

bool IsTerminator(char c) {
    // Only '@' through 'Z' end a sequence; a lowercase letter ends one group and lets the sequence
    // go on.
    return c >= 0x40 && c <= 0x5A;
}

bool Complete(std::string_view command) {
    if (command.size() < 2) return false;
    // ESC 9 and ESC = are whole at two bytes; anything else ends at a capital, so ESC E is also
    // whole at two.
    return command[1] == '9' || command[1] == '=' || IsTerminator(command.back());
}

// The group's number; false when it is none.
bool GroupValue(std::string_view value, int64_t& number) {
    // from_chars rejects a leading '+', so "+5" is read as "5". An empty value or a lone "." gives
    // false.
    if (!value.empty() && value[0] == '+') value.remove_prefix(1);
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    return error == std::errc() && end != value.data();
}

[[nodiscard]] bool PassGroup(std::string_view prefix, std::string_view value, char letter, PclScan& scan) {
    const char upper = static_cast<char>(std::toupper(static_cast<uint8_t>(letter)));
    std::string command = std::string(prefix) + std::string(value) + upper;
    if (IsFilteredCommand(command)) return true;
    const std::string_view p = prefix.substr(1);
    int64_t number = 0;
    const bool numeric = GroupValue(value, number);
    // Font numbers move out of the way of the page's own fonts.
    if (numeric && ((p == "(" && upper == 'X') || (p == "*c" && upper == 'D'))) {
        // For example, ESC(20000X goes out as ESC(4000X and stores 4000 as the carried font.
        number -= 16000;
        command = std::string(prefix) + std::to_string(number) + upper;
    }
    if (!PassthroughBytes(command)) return false;
    if (numeric) {
        // Clamped before narrowing, so a huge value saturates instead of wrapping.
        const int32_t v = static_cast<int32_t>(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
        if (p == "(" && upper == 'X') scan.Carry.FontId = v;
        else if (p == "&l" && upper == 'E') scan.Carry.TopMargin = v;
        else if (p == "*t" && upper == 'R') scan.Carry.Resolution = v;
        else if (p == "&u" && upper == 'D') scan.Carry.Unit = v;
    }
    // These two don't count as page content, so a page holding only them still leaves Sent false.
    if (!(p == "*c" && (upper == 'D' || upper == 'F'))) scan.Sent = true;
    return true;
}

[[nodiscard]] bool PassCommand(PclScan& scan) {
    // The move is followed by clear() so that Command is known to be empty for the next sequence.
    const std::string command = std::move(scan.Command);
    scan.Command.clear();
    // Two-byte commands and those ending in '@' pass whole and are never split into groups.
    if (command.size() == 2 || command.back() == '@')
        return IsFilteredCommand(command) || PassthroughBytes(command);
    if (command == kUniversalExit) {
        // Bytes after a universal exit are dropped up to the next ESC.
        scan.SkipToEscape = true;
        return true;
    }
    const std::string prefix = CommandPrefix(command);
    size_t at = prefix.size();
    while (at < command.size()) {
        const size_t valueStart = at;
        while (at < command.size() && IsValueChar(command[at])) ++at;
        // Trailing value characters with no letter after them are dropped.
        if (at >= command.size()) break;
        const std::string_view value = std::string_view(command).substr(valueStart, at - valueStart);
        const char letter = command[at++];
        if (!PassGroup(prefix, value, letter, scan)) return false;
        // Only a final W group announces binary data. For example, ESC*b12W makes the next 12
        // bytes pass unexamined.
        if (std::toupper(static_cast<uint8_t>(letter)) == 'W' && at == command.size()) {
            int64_t count = 0;
            // A negative count passes nothing.
            if (GroupValue(value, count) && count > 0) scan.BinaryLeft = count;
        }
    }
    return true;
}

}  // namespace

bool PassthroughBytes(std::string_view bytes) {
    if (bytes.empty()) return true;
    // Outside ModeGdi every non-empty send fails, and that aborts the whole load.
    if (PrintJob.PrintMode != ModeGdi) return false;
    return Device().Passthrough(bytes) > 0;
}

std::string CommandPrefix(std::string_view command) {
    size_t at = 1;
    // For example, "\x1b&l1E" stops at '1', giving the prefix "\x1b&l"; lowercase 'l' is no
    // terminator.
    while (at < command.size() && !IsValueChar(command[at]) && command[at] != '.' &&
           !IsTerminator(command[at]))
        ++at;
    // A "." is part of a value, not a prefix stop on its own.
    return std::string(command.substr(0, at));
}

bool IsFilteredCommand(std::string_view command) {
    if (command == "\x1b" "E") return true;
    if (command.size() < 3) return false;
    const std::string prefix = CommandPrefix(command);
    if (prefix != "\x1b&l") return false;
    const char letter = static_cast<char>(std::toupper(static_cast<uint8_t>(command.back())));
    // These &l commands are dropped, as is ESC E, so the overlay can't override the job's page
    // setup.
    return std::string_view("ADGHOPSTUXZ").find(letter) != std::string_view::npos;
}

bool PassPclBlock(std::string_view block, size_t& position, PclScan& scan) {
    // Binary data left over from the previous block is finished first.
    if (scan.BinaryLeft > 0 && position < block.size()) {
        const size_t count = static_cast<size_t>(
            std::min<int64_t>(scan.BinaryLeft, static_cast<int64_t>(block.size() - position)));
        if (!PassthroughBytes(block.substr(position, count))) return false;
        scan.Sent = true;
        scan.BinaryLeft -= static_cast<int64_t>(count);
        position += count;
    }
    while (position < block.size()) {
        const char c = block[position];
        // Runs of plain text go out in one call, up to the next ESC or form feed.
        if (scan.Command.empty() && c != kEsc && !scan.Discarding) {
            if (scan.SkipToEscape) {
                ++position;
                continue;
            }
            // The caller advances past the form feed and starts the next macro.
            if (c == '\f') return true;
            size_t end = position;
            while (end < block.size() && block[end] != kEsc && block[end] != '\f') ++end;
            if (!PassthroughBytes(block.substr(position, end - position))) return false;
            scan.Sent = true;
            position = end;
            continue;
        }
        scan.SkipToEscape = false;
        if (scan.Discarding) {
            if (c != kEsc) {
                ++position;
                // Discarding ends after the terminating capital is consumed.
                scan.Discarding = !IsTerminator(c);
                continue;
            }
            scan.Discarding = false;
        }
        if (scan.Command.size() >= kMaxCommand) {
            // No sequence is this long: drop it, up to its end, rather than let it grow.
            scan.Command.clear();
            // An ESC is not consumed here, so the next pass starts a fresh sequence with it.
            scan.Discarding = c != kEsc;
            continue;
        }
        scan.Command += c;
        ++position;
        if (Complete(scan.Command)) {
            if (!PassCommand(scan)) return false;
            // Binary data follows its command at once, so it must not be scanned as text.
            if (scan.BinaryLeft > 0 && position < block.size()) {
                const size_t count = static_cast<size_t>(
                    std::min<int64_t>(scan.BinaryLeft, static_cast<int64_t>(block.size() - position)));
                if (!PassthroughBytes(block.substr(position, count))) return false;
                scan.Sent = true;
                scan.BinaryLeft -= static_cast<int64_t>(count);
                position += count;
            }
        }
    }
    return true;
}

bool LoadPclMacroFile(std::string_view name) {
    StreamPictureSource file;
    if (!file.Open(name)) return false;
    // By PCL macro control, &f4001Y picks macro 4001 and &f0X starts its definition.
    if (!PassthroughBytes("\x1b&f4001Y\x1b&f0X")) return false;
    PclScan scan;
    int32_t page = 1;
    std::array<char, kBlockSize> buffer{};
    for (;;) {
        const size_t got = file.Read(reinterpret_cast<uint8_t*>(buffer.data()), buffer.size());
        if (got == 0) break;
        const std::string_view block(buffer.data(), got);
        size_t position = 0;
        while (position < block.size()) {
            if (!PassPclBlock(block, position, scan)) return false;
            // Reaching the end means the block ran out without a form feed.
            if (position >= block.size()) break;
            ++position;  // the form feed
            // For page 1 this stops the definition, makes 4001 permanent and starts 4002.
            const std::string next = "\x1b&f1X\x1b&f" + std::to_string(4000 + page) + "y9X\x1b&f" +
                                     std::to_string(4001 + page) + "Y\x1b&f0X";
            if (!PassthroughBytes(next)) return false;
            ++page;
            const PclCarryState& c = scan.Carry;
            std::string carry;
            // The state the previous page left is replayed, because each macro starts fresh.
            if (c.FontId >= 0) carry += "\x1b(" + std::to_string(c.FontId) + "X";
            if (c.TopMargin >= 0) carry += "\x1b&l" + std::to_string(c.TopMargin) + "E";
            if (c.Resolution >= 0) carry += "\x1b*t" + std::to_string(c.Resolution) + "R";
            if (c.Unit >= 0) carry += "\x1b&u" + std::to_string(c.Unit) + "D";
            if (!PassthroughBytes(carry)) return false;
            scan.Sent = false;
        }
    }
    if (file.Failed()) return false;
    // An empty tail is not counted. For "A\fB\f", page reaches 3 with Sent false, so the count is
    // 2.
    PrintJob.PclMacroPageCount = scan.Sent ? page : page - 1;
    DebugLine("PCL macro contains " + std::to_string(PrintJob.PclMacroPageCount) + " pages");
    // Closes the last macro and makes it permanent.
    return PassthroughBytes("\x1b&f1X\x1b&f" + std::to_string(4000 + page) + "y9X");
}

}  // namespace printing
