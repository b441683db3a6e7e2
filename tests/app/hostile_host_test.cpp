// A hostile host, scripted, against the composed program over a Telnet
// connection on loopback. Each case floods the program with what a careless
// or malicious host can send; after it the host asks for the device
// attributes, and the program must answer as soon as it has read the
// request, with its memory grown by no more than a few megabytes.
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
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>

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

// Receive passes the program may make, once it has read everything the host
// sent, before its answer is heard. Counted in passes, not seconds: a loaded
// machine takes longer over a flood, which is no fault; a program that has
// read the request and not answered is.
constexpr int kPassesAfterReading = 2;
// Passes in a row in which the program reads nothing of what waits for it
// and the host can send nothing more: the program has stopped reading.
constexpr int kStalledPasses = 10000;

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

    // Sends the bytes (which end with the attributes request), running the program meanwhile and
    // reading everything it sends; true when its answer to the request was heard by the time it
    // had read all the host sent (and kPassesAfterReading passes more).
    bool FloodThenAskAttributes(const std::string& bytes) {
        const int fd = loopback.Socket();
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        const std::regex answer("\x1b\\[\\?[0-9;]*c");
        size_t written = 0;
        std::string heard;
        int passesAfterReading = 0;
        int stalled = 0;
        size_t waitingBefore = SIZE_MAX;
        for (;;) {
            const size_t writtenBefore = written;
            if (written < bytes.size()) {
                const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
                if (n > 0) written += size_t(n);
            }
            char buffer[65536];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
                heard.append(buffer, size_t(n));
                if (std::regex_search(heard, answer)) return true;
                // Only the tail can still hold the start of an answer.
                if (heard.size() > 256) heard.erase(0, heard.size() - 64);
            }
            const size_t waiting = Unread();
            if (written == bytes.size() && waiting == 0 &&
                ++passesAfterReading > kPassesAfterReading)
                return false;
            stalled = written == writtenBefore && waiting != 0 && waiting == waitingBefore
                          ? stalled + 1
                          : 0;
            if (stalled > kStalledPasses) {
                ADD_FAILURE() << "the program stopped reading with " << waiting << " bytes unread";
                return false;
            }
            waitingBefore = waiting;
            emulation::ReceiveFromHost();
            // The test's window records every paint; the program's memory
            // is what is measured.
            if (window.Invalidated.size() + window.DrawnNow.size() + window.Scrolls.size() > 4096) {
                decltype(window.Invalidated)().swap(window.Invalidated);
                decltype(window.DrawnNow)().swap(window.DrawnNow);
                decltype(window.Scrolls)().swap(window.Scrolls);
            }
        }
    }

    // What the host sent that the program has not read yet: not yet sent from the host's
    // socket, waiting on the program's and in its receive ring. (The host's bytes sent and not
    // yet acknowledged are the program's to read, counted there.)
    size_t Unread() {
        int unsent = 0, unread = 0;
        if (::ioctl(loopback.Socket(), SIOCOUTQNSD, &unsent) != 0) unsent = 0;
        if (::ioctl(tcp.Descriptor(), FIONREAD, &unread) != 0) unread = 0;
        return size_t(unsent) + size_t(unread) + size_t(connections::CommReceiveRing().Count());
    }

    connections::PosixTransport tcp;
    transfer_test::LoopbackTelnetHost loopback;
};

TEST_F(HostileHost, TheProgramAnswersAfterEveryFloodWithinBoundedMemory) {
    Start("VT220");
    ASSERT_EQ(commands::ExecuteFunction("CHARSET UTF8"), 0u);
    ASSERT_TRUE(loopback.ConnectProgram(tcp));
    // A first exchange, so that the figures below hold no start-up costs.
    ASSERT_TRUE(FloodThenAskAttributes("hello\r\n\x1b[c"));
    const std::vector<HostileCase> cases = Cases();
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = test_support::LiveHeapBytes();
        EXPECT_TRUE(FloodThenAskAttributes(c.bytes));
        EXPECT_TRUE(connections::CommIsOpen());
        // What the program holds on the heap after the flood, its own
        // buffers grown or kept for good included.
        const size_t after = test_support::LiveHeapBytes();
        EXPECT_LT(after, before + (4u << 20)) << (after - before) / 1024 << " KB more";
    }
}

}  // namespace
