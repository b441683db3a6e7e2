// A hostile host, scripted, against the composed program over a Telnet
// connection on loopback. Each case floods the program with what a careless
// or malicious host can send; after it the host asks for the device
// attributes, and the program must answer within seconds with its memory
// grown by no more than a few megabytes.
//
// The cases:
//   subnegotiation  IAC SB TERMINAL-TYPE and 4 MB of data before its IAC SE
//   option storm    600,000 DO and WILL requests (1.8 MB), each answered
//   DCS string      a device-control string of 4 MB
//   OSC string      an operating-system command of 4 MB
//   parameters      10,000 parameters in one sequence, and numbers past 2^64
//   bad UTF-8       1 MB of overlong forms, lone continuation bytes, 0xFE/0xFF
//   combining marks one letter and a megabyte of combining acute accents
//   scroll regions  margins reversed, zero, past the screen, with origin mode
//                   and line feeds, 20,000 times over
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>

#include "../common/allocation_counter.h"
#include "../common/transfer_fixtures.h"
#include "../emulation/terminal_test_fixture.h"
#include "app/composition.h"
#include "commands/interpreter.h"
#include "connections/comm_interface.h"
#include "connections/posix_transport.h"

namespace {

// Seconds the program has to answer after a flood. The sanitizer build runs
// many times slower, and CI runs it beside other tests.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kAnswerSeconds = 30;
#else
constexpr int kAnswerSeconds = 5;
#endif

struct HostileCase {
    const char* what;
    std::string bytes;
};

std::string Repeat(std::string_view piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Each case's bytes end with the attributes request.
std::vector<HostileCase> Cases() {
    const std::string fourMb(4 << 20, 'x');
    std::string parameters = "\x1b[" + Repeat("1;", 10000) + "31m";
    parameters += "\x1b[99999999999999999999999;184467440737095516160H";
    parameters += "\x1b[18446744073709551617;1;18446744073709551616r\x1b[r";
    std::string badUtf8;
    while (badUtf8.size() < (1u << 20))
        badUtf8 += "\xC0\x80\x80\xFE\xFF\xE2\x82\xF0\x9F\x98\xED\xA0\x80";
    std::vector<HostileCase> cases = {
        {"subnegotiation", "\xFF\xFA\x18" + fourMb + "\xFF\xF0"},
        {"option storm", Repeat("\xFF\xFD\x63\xFF\xFB\x63", 300000)},
        {"DCS string", "\x1bP1;1|" + fourMb + "\x1b\\"},
        {"OSC string", "\x1b]0;" + fourMb + "\x07"},
        {"parameters", parameters},
        {"bad UTF-8", badUtf8 + "\r\n"},
        {"combining marks", "a" + Repeat("\xCC\x81", 1 << 19) + "\r\n"},
        {"scroll regions",
         Repeat(
             "\x1b[0;0r\x1b[25;2r\x1b[99999;1r\x1b[5;3r\x1b[?6h\x1b[9999;9999H\n\n\x1b[?6l\x1b[r",
             20000)},
    };
    for (HostileCase& c : cases) c.bytes += "\x1b[c";
    return cases;
}

class HostileHost : public emulation_test::TerminalTest {
  protected:
    void BeforeType() override { app::ComposeProgram(); }
    void TearDown() override {
        connections::CommClose();
        emulation::ScreenOperations.Hooks = {};
        emulation::SetTermTypeConsole(nullptr);
        TerminalTest::TearDown();
    }

    // Sends the bytes (which end with the attributes request), running the program
    // meanwhile and reading everything it sends; true when its answer to
    // the request came within the seconds given after the request went out.
    bool FloodThenAskAttributes(const std::string& bytes, int seconds) {
        const int fd = loopback.Socket();
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        const std::regex answer("\x1b\\[\\?[0-9;]*c");
        size_t written = 0;
        std::string heard;
        auto asked = std::chrono::steady_clock::time_point::max();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < giveUp) {
            if (written < bytes.size()) {
                const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
                if (n > 0) written += size_t(n);
                if (written == bytes.size()) asked = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() > asked + std::chrono::seconds(seconds)) {
                return false;
            }
            char buffer[65536];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
                heard.append(buffer, size_t(n));
                if (std::regex_search(heard, answer)) return true;
                // Only the tail can still hold the start of an answer.
                if (heard.size() > 256) heard.erase(0, heard.size() - 64);
            }
            emulation::ReceiveFromHost();
            // The test's window records every paint; the program's memory
            // is what is measured.
            if (window.Invalidated.size() + window.DrawnNow.size() + window.Scrolls.size() > 4096) {
                decltype(window.Invalidated)().swap(window.Invalidated);
                decltype(window.DrawnNow)().swap(window.DrawnNow);
                decltype(window.Scrolls)().swap(window.Scrolls);
            }
        }
        return false;
    }

    connections::PosixTransport tcp;
    transfer_test::LoopbackTelnetHost loopback;
};

TEST_F(HostileHost, TheProgramAnswersAfterEveryFloodWithinBoundedMemory) {
    Start("VT220");
    ASSERT_EQ(commands::ExecuteFunction("CHARSET UTF8"), 0u);
    ASSERT_TRUE(loopback.ConnectProgram(tcp));
    // A first exchange, so that the figures below hold no start-up costs.
    ASSERT_TRUE(FloodThenAskAttributes("hello\r\n\x1b[c", kAnswerSeconds));
    const std::vector<HostileCase> cases = Cases();
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = test_support::LiveHeapBytes();
        EXPECT_TRUE(FloodThenAskAttributes(c.bytes, kAnswerSeconds));
        EXPECT_TRUE(connections::CommIsOpen());
        // What the program holds on the heap after the flood, its own
        // buffers grown or kept for good included.
        const size_t after = test_support::LiveHeapBytes();
        EXPECT_LT(after, before + (4u << 20)) << (after - before) / 1024 << " KB more";
    }
}

}  // namespace
