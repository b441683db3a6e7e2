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

#include "app/host_input_wiring.h"
#include "console/idle_refresh.h"
#include "fuzz/headless_window.h"

namespace {

HeadlessWindow Window;

int32_t FixedTick() {
    return 1;
}

// The bytes as a host sends them to a terminal of the type given, read as UTF-8 when utf8 is
// set.
void Take(const std::string& bytes, const char* type, bool utf8, bool paintDue) {
    StartTelnetBinaryTerminal(Window, FixedTick, type, utf8);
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
        const bool utf8 = NamesUtf8Stream(path);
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
