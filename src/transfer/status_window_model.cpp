/*
 * Turns a transfer's status snapshot (StatusView) into the label and value pairs of the status
 * window. Helpers name the protocol and the block check by number, shorten file names, format
 * elapsed ticks, and size the progress meter.
 */
#include "transfer/status_window_model.h"

#include <algorithm>
#include <cstdio>

#include "console/system_services.h"

namespace transfer {

std::string ProtocolNameOf(uint8_t n) {
    static const char* const kNames[] = {"",         "ASCII",     "KERMIT", "XMODEM",  "XMODEMCRC",
                                         "XMODEM1K", "XMODEM1KG", "YMODEM", "YMODEMG", "ZMODEM"};
    // A number past the table gives an empty name instead of reading outside the table.
    return n < std::size(kNames) ? kNames[n] : "";
}

std::string BlockCheckNameOf(uint8_t t) {
    static const char* const kNames[] = {"None",   "Checksum", "Checksum2",
                                         "CRC 16", "CRC 32",   "CRC K"};
    return t < std::size(kNames) ? kNames[t] : "";
}

// The window shows text in the system's code page; the transfers' names are UTF-8.
std::string ShownFileName(const std::string& name) {
    const std::string shown = console::SystemFromUtf8(name);
    // The 40-character cut applies to the converted text, so a long name shows as its first 40
    // bytes plus "...".
    return shown.size() > 40 ? shown.substr(0, 40) + "..." : shown;
}

std::string ElapsedText(int32_t ticks) {
    // 1675/92 is about 18.2, and the added 9 ticks is about half a second, so the result rounds.
    // For example, 182 ticks gives 191*92/1675 = 10 seconds, shown as "  0:10" after padding to
    // six characters.
    const int64_t seconds = (int64_t(std::max(ticks, 0)) + 9) * 92 / 1675;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    std::string s = text;
    if (s.size() < 6) s.insert(0, 6 - s.size(), ' ');
    return s;
}

int ProgressPosition(int32_t transferred, int32_t fileSize) {
    if (fileSize <= 0) return 0;
    const double share = double(std::max(transferred, 0)) * 100.0 / double(fileSize);
    // Example: 333 of 1000 bytes is 33.3, which truncates to 33 after adding 0.5. A negative byte
    // count counts as 0, and the result never passes 100.
    return int(std::min(share + 0.5, 100.0));
}

MeterSegments MeterSegmentsFor(int width, int step, int position, int minimum, int maximum) {
    MeterSegments m;
    if (step <= 0 || maximum <= minimum || position <= minimum) return m;
    // The division by step happens first. Width 43, step 4, position 50 of 0..100 gives
    // 10*50/100+1 = 6 whole segments. At position 100 it gives 11, which overflows width-4 = 39,
    // so the meter becomes 9 whole segments and a partial one 3 wide.
    m.Whole = ((width - 3) / step * (position - minimum)) / (maximum - minimum) + 1;
    if (m.Whole * step > width - 4) {
        m.Whole = (width - 4) / step;
        m.PartialWidth = (width - 4) % step;
    }
    return m;
}

std::vector<StatusLine> StatusLines(const StatusView& v) {
    const int64_t len = v.BlockLength;
    const int64_t size = std::max(v.FileSize, 0);
    const int64_t done = std::max(v.BytesTransferred, 0);
    const int32_t remaining = std::max(v.BytesRemaining, 0);
    // A last partial block is a block: the total and the remainder both round
    // up, so the remainder never shows more blocks than the file has, and a
    // finished file shows every block transferred.
    auto roundedUp = [&](int64_t bytes) { return len > 0 ? (bytes + len - 1) / len : 0; };
    const int64_t totalBlocks = roundedUp(size);
    const int64_t blocksLeft = std::min(roundedUp(remaining), totalBlocks);
    // Mid-file the done count truncates. A 1000-byte file in 128-byte blocks is 8 blocks; with 500
    // bytes done and 500 left it shows 3 done and 4 left. Only a finished file jumps to all 8.
    const int64_t blocksDone = len <= 0 ? 0 : (size > 0 && done >= size ? totalBlocks : done / len);
    return {
        {"Protocol:", ProtocolNameOf(v.ProtocolNumber)},
        {"Block check:", BlockCheckNameOf(v.CheckType)},
        {"File name:", ShownFileName(v.FileName)},
        {"File size:", std::to_string(v.FileSize)},
        {"Block size:", std::to_string(v.BlockLength)},
        {"Total blocks:", std::to_string(totalBlocks)},
        {"Bytes transferred:", std::to_string(v.BytesTransferred)},
        {"Bytes remaining:", std::to_string(remaining)},
        {"Blocks transferred:", std::to_string(blocksDone)},
        {"Blocks remaining:", std::to_string(blocksLeft)},
        {"Block errors:", std::to_string(v.BlockErrors)},
        {"Total errors:", std::to_string(v.TotalErrors)},
        {"Elapsed time:", ElapsedText(v.ElapsedTicks)},
        {"Status:", v.StatusText},
    };
}

}  // namespace transfer
