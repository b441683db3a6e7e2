/*
 * Moves a file over the comm connection in 128-byte blocks. An upload waits for the host's opening
 * NAK, reads the input file a block at a time and sends each block again until the host answers
 * ACK. A download sends the opening NAK, then checks each block's header, number, complement,
 * optional length pair, data and sum, writes the data and answers ACK. Both report to
 * BlockProgress, which starts as do-nothing functions, and stop on the abort key, the window's
 * Cancel, a CAN, a timeout or too many failed tries, after which they send CAN.
 */
#include "emulation/channels/block_transfer.h"

#include <algorithm>
#include <string>

#include "commands/host_files.h"
#include "connections/comm_interface.h"
#include "console/messages.h"
#include "emulation/channels/host_data.h"
#include "emulation/input/keyboard.h"
#include "ui/message_box.h"

namespace emulation {

namespace {

// Each single-byte read waits up to this many seconds for the host.
constexpr uint32_t kWaitSeconds = 5;
constexpr uint8_t kPadding = 0xA0;
// The message shown when a download stops because the output file could not be written.
constexpr uint16_t kMessageWriteCancelled = 3472;

// Do-nothing progress functions, so a transfer runs without any window attached.
void NoOpen(std::string_view, std::string_view, int64_t) {}
void NoUpdate(int64_t) {}
bool NoCancel() {
    return false;
}
void NoClose() {}

bool Send(uint8_t b) {
    return connections::CommSendByte(b);
}

// Checked between tries, so the user can end a transfer that is stuck retrying.
bool Stopping() {
    return Keyboard.AbortRequested || BlockProgress.Cancelled();
}

}  // namespace

BlockTransferProgress NullBlockTransferProgress() {
    return {NoOpen, NoUpdate, NoCancel, NoClose};
}
BlockTransferProgress BlockProgress = NullBlockTransferProgress();

// Example: number 3 with 5 data bytes gives 04 03 FC 05 FA, the 5 bytes, 123 bytes of 0xA0, then
// the sum, 134 bytes in all. A full block has 01 n 255-n, 128 bytes and the sum, 132 bytes in all.
std::string BuildBlock(uint8_t number, std::string_view data) {
    std::string block;
    const size_t n = std::min(data.size(), kBlockData);
    const bool full = n == kBlockData;
    block.push_back(static_cast<char>(full ? kBlockFull : kBlockShort));
    block.push_back(static_cast<char>(number));
    block.push_back(static_cast<char>(255 - number));
    if (!full) {
        block.push_back(static_cast<char>(n));
        block.push_back(static_cast<char>(255 - n));
    }
    std::string area(data.substr(0, n));
    area.resize(kBlockData, static_cast<char>(kPadding));
    block += area;
    // The sum covers all 128 bytes of the area, padding included, and a download checks it the
    // same way.
    block.push_back(static_cast<char>(ByteSum(area)));
    return block;
}

void BlockUpload() {
    uint8_t answer = 0;
    // Without a NAK in time the input file is closed and no CAN is sent.
    if (!TimedReadByte(answer, kWaitSeconds, false, true) || answer != kBlockNak) {
        commands::CloseInputFile(commands::FileModeQuiet);
        return;
    }
    BlockProgress.Open(commands::HostFiles.InputFileName, "", commands::InputFileSize());
    // Block numbers start at 1 and wrap from 255 to 0 through the uint8_t cast.
    uint8_t number = 1;
    int failures = 0;
    int64_t done = 0;
    bool cancel = false;
    for (bool complete = false; !complete && !cancel;) {
        PollKeyboard(false);
        if (Stopping()) {
            cancel = true;
            break;
        }
        BlockProgress.Update(done);
        uint8_t data[kBlockData];
        // A file whose size is a multiple of 128 ends with a short block of length 0, because only
        // a short block completes the upload.
        const int64_t n = commands::ReadInputBytes(data, kBlockData);
        if (n < 0) {
            cancel = true;
            break;
        }
        done += n;
        const std::string block =
            BuildBlock(number, {reinterpret_cast<const char*>(data), static_cast<size_t>(n)});
        const bool isShort = static_cast<size_t>(n) < kBlockData;
        for (;;) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
            // A failed send still waits for an answer, so it takes the retry path below.
            if (!connections::CommSendBlock(bytes, block.size())) connections::CommPoll();
            const bool answered = TimedReadByte(answer, kWaitSeconds, false, true);
            if (answered && answer == kBlockCan) {
                cancel = true;
                break;
            }
            if (answered && answer == kBlockAck) {
                if (isShort) complete = true;
                number = static_cast<uint8_t>(number + 1);
                break;
            }
            // No answer, NAK or a byte the protocol does not know: the block
            // goes again, up to the limit, so a host answering junk cannot
            // keep the upload going, and the user can stop it between tries.
            ++failures;
            connections::CommPoll();
            if (Stopping() || failures > kBlockFailureLimit) {
                cancel = true;
                break;
            }
        }
    }
    commands::CloseInputFile(commands::FileModeQuiet);
    // The CAN goes out only after the input file is closed.
    if (cancel) (void)Send(kBlockCan);
    BlockProgress.Close();
}

void BlockDownload() {
    // A cancel takes back what this download wrote, never what was there before it.
    const int64_t mark = commands::OutputFileMark();
    (void)Send(kBlockNak);
    BlockProgress.Open("", commands::HostFiles.OutputFileName, 0);
    uint8_t expected = 1;
    int failures = 0;
    int64_t done = 0;
    bool cancel = false;
    bool writeFailed = false;
    for (bool complete = false; !complete && !cancel;) {
        BlockProgress.Update(done);
        uint8_t head = 0;
        // A timeout on a header cancels at once and sends no NAK.
        if (!TimedReadByte(head, kWaitSeconds, false, true) || head == kBlockCan) {
            cancel = true;
            break;
        }
        if (head != kBlockFull && head != kBlockShort) {
            // Bytes between blocks are skipped, but the user can still stop.
            if (Stopping()) {
                cancel = true;
                break;
            }
            continue;
        }
        bool failed = false;
        uint8_t number = 0;
        uint8_t complement = 0;
        if (!TimedReadByte(number, kWaitSeconds, false, true)) {
            failed = true;
        } else if (number != expected) {
            cancel = true;
            break;
        } else if (!TimedReadByte(complement, kWaitSeconds, false, true)) {
            failed = true;
        } else if (complement != 255 - number) {
            cancel = true;
            break;
        }
        size_t length = kBlockData;
        bool badLength = false;
        if (!failed && head == kBlockShort) {
            uint8_t l = 0;
            uint8_t lc = 0;
            if (!TimedReadByte(l, kWaitSeconds, false, true) || !TimedReadByte(lc, kWaitSeconds, false, true))
                failed = true;
            // A length beyond the block's data cannot be a short block. The
            // rest of the block is read all the same, so that none of its
            // bytes is taken for the start of the next block.
            else if (lc != 255 - l || l >= kBlockData)
                badLength = true;
            // length is set even when badLength is true; the block still fails after its data is
            // read.
            length = l;
        }
        std::string data;
        if (!failed) {
            uint8_t sum = 0;
            // A timed-out byte stops the loop, and the block then fails.
            for (size_t i = 0; i < kBlockData && !failed; ++i) {
                uint8_t b = 0;
                if (!TimedReadByte(b, kWaitSeconds, false, true)) failed = true;
                data.push_back(static_cast<char>(b));
                sum = static_cast<uint8_t>(sum + b);
            }
            uint8_t check = 0;
            if (!failed && (!TimedReadByte(check, kWaitSeconds, false, true) || check != sum)) failed = true;
        }
        failed = failed || badLength;
        if (!failed) {
            // A block that cannot be written is never acknowledged.
            if (!commands::WriteOutputBytes(std::string_view(data).substr(0, length))) {
                writeFailed = true;
                cancel = true;
                break;
            }
            done += static_cast<int64_t>(length);
            expected = static_cast<uint8_t>(expected + 1);
            PollKeyboard(false);
            if (Stopping()) {
                cancel = true;
                break;
            }
            (void)Send(kBlockAck);
            // Only a short block closes the output file, even one of length 0.
            if (head == kBlockShort) {
                commands::CloseOutputFile(commands::FileModeQuiet);
                complete = true;
            }
            continue;
        }
        ++failures;
        connections::CommPoll();
        if (Stopping() || failures > kBlockFailureLimit) {
            cancel = true;
            break;
        }
        (void)Send(kBlockNak);
    }
    if (cancel) {
        commands::EraseOutputFile(mark);
        (void)Send(kBlockCan);
        if (writeFailed) ui::LangMessageBoxShort(console::GetMessageText(kMessageWriteCancelled, true));
    }
    BlockProgress.Close();
}

}  // namespace emulation
