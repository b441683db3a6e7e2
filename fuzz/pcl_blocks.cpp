// A PCL overlay file through the block scanner in blocks of a size taken
// from the input, as the file reader hands them over: binary blocks that
// straddle blocks, over-long sequences, universal exits and form feeds. The
// scanner must always move on and never hold more than one sequence.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "commands/settings_record.h"
#include "printing/engine/recording_device.h"
#include "printing/markup/pcl_overlay.h"
#include "printing/print_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    commands::ResetSettingsToDefaults();
    printing::ResetRecordingDevice();
    printing::ResetPrintEngine();
    commands::Settings.PrintWizard = 0;
    if (!printing::OpenPrintJob() || !printing::EnsurePrintPage()) return 0;
    const size_t blockSize = 1 + data[0] % 64;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    printing::PclScan scan;
    for (size_t at = 0; at < text.size(); at += blockSize) {
        const std::string_view block = text.substr(at, blockSize);
        size_t position = 0;
        while (position < block.size()) {
            const size_t before = position;
            if (!printing::PassPclBlock(block, position, scan)) std::abort();
            if (scan.Command.size() > 255 || scan.BinaryLeft < 0) std::abort();
            if (position < block.size()) {
                if (block[position] != '\f') std::abort();
                ++position;
            }
            if (position == before) std::abort();
        }
    }
    printing::ClosePrintJob(false, false);
    printing::ResetPrintEngine();
    return 0;
}
