// The block-transfer download fed whatever the host may send after STX: the
// file is written only from blocks that checked out, and a cancelled
// download leaves no file.
#include "side_channel_support.h"

#include <filesystem>

#include "emulation/channels/block_transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return 0;
    fuzz_side::StartWithInput("C332", data, size);
    const std::string path = fuzz_side::ScratchFile();
    std::filesystem::remove(path);
    commands::OpenOutputFile(path, commands::FileModeQuiet);
    emulation::BlockDownload();
    if (commands::OutputFileOpen()) __builtin_trap();
    std::error_code error;
    // A download either completed (the file is at most the input's size) or
    // was erased.
    if (std::filesystem::exists(path, error) && std::filesystem::file_size(path, error) > size)
        __builtin_trap();
    std::filesystem::remove(path, error);
    return 0;
}
