#pragma once
// The block transfer of hosts that drive the C332 family: 128-byte blocks
// with an 8-bit checksum, answered ACK, NAK or CAN, that move the open
// output file (download) or input file (upload) after the host named it.

#include <cstdint>
#include <string>
#include <string_view>

namespace emulation {

// Where the progress of a block transfer is shown.
struct BlockTransferProgress {
    // Opens the progress window (source or target: the PC's file name).
    void (*Open)(std::string_view source, std::string_view target, int64_t total);
    // Bytes done so far.
    void (*Update)(int64_t done);
    // The window's Cancel was pressed.
    bool (*Cancelled)();
    void (*Close)();
};
BlockTransferProgress NullBlockTransferProgress();
extern BlockTransferProgress BlockProgress;

inline constexpr uint8_t kBlockFull = 0x01;
inline constexpr uint8_t kBlockShort = 0x04;
inline constexpr uint8_t kBlockAck = 0x06;
inline constexpr uint8_t kBlockNak = 0x15;
inline constexpr uint8_t kBlockCan = 0x18;
inline constexpr size_t kBlockData = 128;
inline constexpr int kBlockFailureLimit = 20;

// The wire form of one block: a full block for 128 data bytes, else a short
// block of that length padded with 0xA0.
std::string BuildBlock(uint8_t number, std::string_view data);

// Runs one transfer to its end.
void BlockDownload();
void BlockUpload();

}  // namespace emulation
