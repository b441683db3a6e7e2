#pragma once
// A console window that exists and draws nothing, so the byte path runs to
// the cells without a display; and the start of a terminal on it, shared by
// the byte-path fuzzer, benchmark and profile trainer.
#include <cstdint>
#include <string_view>

#include "app/host_input_wiring.h"
#include "commands/gset_code.h"
#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "connections/comm_interface.h"
#include "connections/connection_layer.h"
#include "console/console_primitives.h"
#include "console/console_settings.h"
#include "console/console_window_port.h"
#include "console/screen_buffer.h"
#include "emulation/channels/aux_relay.h"
#include "emulation/operations/passthrough_print.h"
#include "emulation/operations/screen_operations.h"
#include "emulation/operations/screen_pages.h"
#include "emulation/operations/term_executor.h"
#include "emulation/parser/recogniser.h"
#include "emulation/receive_loop.h"
#include "emulation/screen_buffers.h"
#include "emulation/types/term_types.h"

class HeadlessWindow final : public platform::ConsoleWindowPort {
  public:
    bool EnsureWindow() override { return true; }
    bool WindowExists() override { return true; }
    void RemoveSelection() override {}
    void InvalidateCells(int32_t, int32_t, int32_t, int32_t) override {}
    void InvalidateWindow() override {}
    void UpdateWindow() override {}
    bool PaintDue() override { return Due; }
    void ScrollCellPixels(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    void DrawRowNow(int32_t, int32_t, int32_t) override {}
    void CursorMoved() override {}
    void TrackCursorView() override {}
    void ResetScrollBars() override {}
    void ScreenSizeChanged(int32_t, int32_t) override {}
    void MessageBeep(uint32_t) override {}
    void Tone(uint32_t, uint32_t) override {}

    bool Due = true;  // what PaintDue answers
};

// Everything the byte path touches back to its start, the window and ring in
// place and the receive loop on a fixed tick. Waiting output lets the console
// defer scrolling and the caret, as it does in the program.
inline void StartHeadlessTerminal(platform::ConsoleWindowPort& window, int32_t (*ticks)()) {
    using namespace emulation;
    commands::ResetSettingsToDefaults();
    commands::ResetInterpreter();
    console::ResetConsoleSettings();
    console::ResetConsoleLayer();
    console::ResetConsoleScreen();
    console::SetScreenWindow(&window);
    console::AllocTermScreenRing(100 * 80 * 4, 80);
    connections::ResetCommLayer();
    ResetEmulatorState();
    ResetScreenOperations();
    ResetScreenPages();
    ResetRecogniser();
    ResetTermExecutor();
    ResetReceiveLoop();
    InstallTermOperations();
    UseHostRecogniserSource();
    app::ConnectEmulatorToHost();
    ReceiveLoop.Hooks.Ticks = ticks;
    console::ConsoleLayer.Hooks.CommInputReady = [](int32_t count) {
        return count >= 0 && connections::CommInputReady(static_cast<uint32_t>(count));
    };
    // The whole input is in the ring before it is read: once it is taken, no
    // more will come, as when a host hangs up inside a transparent print.
    ResetPassthrough();
    Passthrough.Hooks.ConnectionLost = [] { return !connections::CommInputReady(0); };
    // The AUX relay's two-way mode ends the same way.
    AuxRelay.Hooks.ConnectionLost = [] { return !connections::CommInputReady(0); };
}

// The host's bytes read as UTF-8, as the program's settings give it: the code
// page, and the set kind naming it (a reset of the terminal takes the kind).
inline void ReadHostAsUtf8() {
    commands::Settings.CodePage.Set(0x40000);
    commands::Settings.CharsetKind = commands::kGSetCodePage;
    emulation::EmulatorState.GR = commands::kGSetCodePage;
}

// A stream file made for the benchmarks is UTF-8 when its name ends in "utf8".
inline bool NamesUtf8Stream(std::string_view path) {
    return path.size() >= 4 && path.substr(path.size() - 4) == "utf8";
}

// A terminal of the type given, as the program starts one for a Telnet host that
// has said WILL TRANSMIT-BINARY (a CR is data, with no NUL behind it): the
// program's own screen buffers and ring, the host read as UTF-8 when utf8 is set.
inline void StartTelnetBinaryTerminal(platform::ConsoleWindowPort& window, int32_t (*ticks)(),
                                      const char* type, bool utf8) {
    StartHeadlessTerminal(window, ticks);
    emulation::AllocScreenBuffers(0);
    emulation::SetTerminalType(type, false);
    if (utf8) ReadHostAsUtf8();
    commands::Settings.CommMethod = connections::CommMethodTelnet;
    connections::connectionLayer.settings.CommMethod = connections::CommMethodTelnet;
    app::ReceiveHostBytes(std::string_view("\xFF\xFB\x00", 3));
}
