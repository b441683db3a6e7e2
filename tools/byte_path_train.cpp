// Runs host output through the byte path on a headless window, as the program
// takes it from a Telnet host in binary, so that a build of the byte path that
// counts its branches learns where the time goes. The build runs it on the
// throughput benchmark's streams and compiles the program's byte path from what
// it counted.
//
// Usage: vz_byte_path_trainer STREAM...   (a file whose name ends in "utf8" is
// read with the UTF-8 set)
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "app/host_input_wiring.h"
#include "connections/connection_layer.h"
#include "console/idle_refresh.h"
#include "emulation/screen_buffers.h"
#include "fuzz/headless_window.h"

namespace {

HeadlessWindow Window;

int32_t FixedTick() {
    return 1;
}

void Take(const std::string& bytes, bool utf8, bool paintDue) {
    using namespace emulation;
    StartHeadlessTerminal(Window, FixedTick);
    AllocScreenBuffers(0);
    SetTerminalType("VT220", false);
    if (utf8) {
        commands::Settings.CodePage.Set(0x40000);
        EmulatorState.GR = commands::kGSetCodePage;
    }
    commands::Settings.CommMethod = connections::CommMethodTelnet;
    connections::connectionLayer.settings.CommMethod = connections::CommMethodTelnet;
    // The host's WILL TRANSMIT-BINARY: a CR is data, with no NUL behind it.
    app::ReceiveHostBytes(std::string_view("\xFF\xFB\x00", 3));
    // Most of the time no paint is due while output pours in; now and then one is.
    Window.Due = paintDue;
    app::ReceiveHostBytes(bytes);
    console::StatusIdleUpdate();
    console::SetScreenWindow(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vz_byte_path_trainer STREAM...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        if (bytes.empty()) {
            std::fprintf(stderr, "%s: missing or empty\n", path.c_str());
            return 1;
        }
        const bool utf8 = path.size() >= 4 && path.compare(path.size() - 4, 4, "utf8") == 0;
        Take(bytes, utf8, false);
        Take(bytes.substr(0, bytes.size() / 4), utf8, true);
    }
    return 0;
}
