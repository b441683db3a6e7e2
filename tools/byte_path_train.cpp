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
#include "commands/gset_code.h"
#include "connections/connection_layer.h"
#include "console/idle_refresh.h"
#include "emulation/screen_buffers.h"
#include "fuzz/headless_window.h"

namespace {

HeadlessWindow Window;

int32_t FixedTick() {
    return 1;
}

// The bytes as a host sends them to a terminal of the type given, the host's set UTF-8 when
// utf8 is set (as the program's settings give it: the code page, and the set kind naming it).
void Take(const std::string& bytes, const char* type, bool utf8, bool paintDue) {
    using namespace emulation;
    StartHeadlessTerminal(Window, FixedTick);
    AllocScreenBuffers(0);
    SetTerminalType(type, false);
    if (utf8) {
        commands::Settings.CodePage.Set(0x40000);
        commands::Settings.CharsetKind = commands::kGSetCodePage;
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
        const std::string part = bytes.substr(0, bytes.size() / 4);
        // The type the program starts with takes most; the other kinds of terminal take a part,
        // so that their branches are not laid out as if no host ever reached them.
        Take(bytes, "VT220", utf8, false);
        Take(part, "VT220", utf8, true);
        for (const char* type : {"LINUX", "SCOANSI", "AT386", "WYSE60", "TV965"})
            Take(part, type, utf8, false);
    }
    return 0;
}
