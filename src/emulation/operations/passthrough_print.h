#pragma once
// Passthrough (transparent) print: the host's byte stream goes to the printer,
// or to the output file when one is open, instead of the screen, until the
// host sends the sequence that ends it; and its raw form, which copies the
// stream unchanged to the raw print device.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "emulation/operations/screen_operations.h"

namespace emulation {

// Finds the end sequence in the stream. Bytes that begin an end sequence are
// held until they either complete it or turn out to be data.
struct PassthroughMatcher {
    std::string End;
    std::string SecondEnd;
    uint8_t RestartByte = 0x1B;  // the first byte of the sequence that started the run
    std::string Match;           // held bytes, at most the longer end sequence

    enum class Step : uint8_t {
        Outside,   // the byte is data and no match is held: the caller handles it
        Held,      // the byte was taken into the match
        Released,  // held bytes (and perhaps the byte) were appended to out
        Done,      // an end sequence is complete
    };
    Step Feed(uint8_t c, std::string& out);
};

// What passthrough printing needs from units it does not own.
struct PassthroughHooks {
    // An output file of the command language is open.
    bool (*OutputFileOpen)();
    // Writes to that output file; false when the write failed.
    bool (*WriteOutputFile)(std::string_view text, uint8_t encoding);
    // A host data block (RMCOS hosts; DC2 while an output file is open or Ctrl-R
    // passthrough is off).
    void (*ReceiveHostData)();
    // The connection is gone: no end sequence will come.
    bool (*ConnectionLost)();
    // The "Suppressing transparent print" notice: opens it; whether it is still open.
    void (*OpenSuppressNotice)();
    bool (*SuppressNoticeOpen)();
};
PassthroughHooks NullPassthroughHooks();
void NoHostData();

struct PassthroughState {
    PassthroughHooks Hooks = NullPassthroughHooks();
    bool Active = false;
};
extern PassthroughState Passthrough;
void ResetPassthrough();

// mode 0 auto print (end: the family's AutoPrintOff), 1 printer controller
// (PrinterControllerOff), 2 DC2 (DC4), 3 the PASSTHRU command (either).
void PassthroughPrint(uint8_t mode, std::span<const uint8_t> initial);
void PassthroughToFile();

std::span<const TermOpBinding> PassthroughOperationBindings();
void RegisterPassthroughOperations();
// The Ctrl-X hook of the shown-character operations.
bool StartPassthroughPrint(uint8_t mode, std::span<const uint8_t> startData);

}  // namespace emulation
