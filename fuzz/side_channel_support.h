#pragma once
// What the side-channel fuzz targets share: the input as received bytes on
// a plain line, a clock that runs a second further at every reading (every
// deadline passes after a few steps), the abort key pressed once the input
// is used up (a reader with no deadline ends there), and commands that do
// nothing (a host command string runs no real command).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "app/composition.h"
#include "commands/command_handlers.h"
#include "commands/host_files.h"
#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "connections/comm_interface.h"
#include "connections/connection_layer.h"
#include "console/tick_clock.h"
#include "emulation/channels/capture.h"
#include "emulation/input/keyboard.h"
#include "emulation/operations/term_executor.h"
#include "emulation/types/term_types.h"
#include "headless_window.h"

namespace fuzz_side {

class RacingClock final : public platform::Clock {
  public:
    uint32_t Milliseconds() override { return now_ += 1000; }
    bool PerformanceFrequency(int64_t&) override { return false; }
    bool PerformanceCounter(int64_t&) override { return false; }
    void Sleep(uint32_t ms) override { now_ += ms; }

  private:
    uint32_t now_ = 1000;
};

inline RacingClock Clock;
inline HeadlessWindow Window;

inline int32_t FixedTick() {
    return 1;
}

inline void NoCommand(commands::FunctionCall& call) {
    call.Succeeded = true;
}

// A fresh terminal of the type with the input waiting on the line.
inline void StartWithInput(const char* type, const uint8_t* data, size_t size) {
    static bool composed = false;
    if (!composed) {
        app::ComposeProgram();
        composed = true;
    }
    platform::SetClock(&Clock);
    StartHeadlessTerminal(Window, FixedTick);
    emulation::SetTerminalType(type, false);
    connections::connectionLayer.settings.CommMethod = connections::CommMethodSerial;
    commands::CommandHandlers.ByCode.fill(NoCommand);
    commands::ResetHostFiles();
    emulation::ResetCaptureUnit();
    auto& k = emulation::Keyboard;
    k.AbortRequested = false;
    k.Hooks.KeyPressed = [] { return connections::CommBytesWaiting() == 0; };
    k.Hooks.ReadKeyCode = []() -> uint16_t { return 286; };  // Alt-A
    size_t done = 0;
    while (done < size) {
        const size_t n = connections::StoreReceivedBytes(data + done, size - done);
        if (n == 0) break;
        done += n;
    }
}

// A scratch output file of this process.
inline std::string ScratchFile() {
    return "/tmp/vz-fuzz-side-" + std::to_string(::getpid()) + ".bin";
}

}  // namespace fuzz_side
