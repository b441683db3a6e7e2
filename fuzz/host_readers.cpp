// Host command strings and host data blocks as the host may send them: the
// first byte picks the reader and a few settings, the rest is on the line.
#include "side_channel_support.h"

#include "emulation/channels/host_data.h"
#include "emulation/host_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 8192) return 0;
    const uint8_t options = data[0];
    fuzz_side::StartWithInput((options & 1) ? "VT220" : "WYSE60", data + 1, size - 1);
    auto& s = commands::Settings;
    s.IgnoreNul = (options >> 1) & 1;
    s.HostType = (options & 4) ? 6 : 0;
    s.CommMethod = (options & 8) ? 1 : 2;
    s.SerialBaud.Set((options & 16) ? 0 : 9600);
    if (options & 0x80) {
        emulation::ReceiveHostCommand();
    } else {
        emulation::ReceiveHostData();
        // What the keyboard pass would make of the captured record.
        if (options & 0x40) {
            commands::HostFiles.CaptureMode = 1;
            commands::HostFiles.CaptureCoded = (options & 0x20) != 0;
            commands::OpenOutputFile(fuzz_side::ScratchFile(), commands::FileModeQuiet);
            char ch = 0;
            (void)emulation::FinishCodedRecord(ch);
            commands::CloseOutputFile(commands::FileModeQuiet);
        }
    }
    commands::PurgeLineQueue();
    return 0;
}
