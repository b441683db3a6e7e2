// The whole byte path, receive ring to screen cells on a headless window, on
// seven kinds of host output, beside the same streams through libvterm and libtsm.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../fuzz/headless_window.h"
#include "app/host_input_wiring.h"
#include "commands/host_files.h"
#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "connections/comm_interface.h"
#include "connections/connection_layer.h"
#include "console/console_primitives.h"
#include "console/console_settings.h"
#include "console/console_window_port.h"
#include "console/idle_refresh.h"
#include "console/screen_buffer.h"
#include "emulation/channels/capture.h"
#include "emulation/operations/term_executor.h"
#include "emulation/parser/recogniser.h"
#include "emulation/receive_loop.h"
#include "emulation/screen_buffers.h"
#include "emulation/types/term_types.h"

#ifdef VZ_HAVE_VTERM
#include <vterm.h>
#endif
#ifdef VZ_HAVE_TSM
#include <libtsm.h>
#endif

namespace {

HeadlessWindow Window;

int32_t FixedTick() {
    return 1;
}

constexpr size_t kStreamBytes = 1 << 20;

std::string PlainText() {
    std::mt19937 rng(1);
    std::string s;
    while (s.size() < kStreamBytes) {
        const int n = 20 + static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i)
            s.push_back(static_cast<char>('a' + rng() % 26 + (i % 7 == 6 ? -65 : 0)));
        s += "\r\n";
    }
    return s;
}

std::string SgrText() {
    std::mt19937 rng(2);
    std::string s;
    while (s.size() < kStreamBytes) {
        s += "\x1B[" + std::to_string(30 + rng() % 8) + ";" + std::to_string(40 + rng() % 8) + "m";
        const int n = 3 + static_cast<int>(rng() % 10);
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + rng() % 26));
        s += "\x1B[0m ";
        if (rng() % 8 == 0) s += "\r\n";
    }
    return s;
}

std::string CursorWrites() {
    std::mt19937 rng(3);
    std::string s;
    while (s.size() < kStreamBytes) {
        s += "\x1B[" + std::to_string(1 + rng() % 24) + ";" + std::to_string(1 + rng() % 70) + "H";
        const int n = 1 + static_cast<int>(rng() % 10);
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('A' + rng() % 26));
    }
    return s;
}

std::string Utf8Text() {
    static const char* const words[] = {"caf\xC3\xA9",
                                        "na\xC3\xAFve",
                                        "\xCE\xB1\xCE\xB2\xCE\xB3",
                                        "\xD0\xBC\xD0\xB8\xD1\x80",
                                        "plain",
                                        "\xE2\x94\x80\xE2\x94\x82"};
    std::mt19937 rng(4);
    std::string s;
    int col = 0;
    while (s.size() < kStreamBytes) {
        s += words[rng() % 6];
        s += ' ';
        if (++col % 10 == 0) s += "\r\n";
    }
    return s;
}

// Long lines scrolling through the screen into the scroll-back.
std::string ScrollingText() {
    std::mt19937 rng(5);
    std::string s;
    while (s.size() < kStreamBytes) {
        const int n = 60 + static_cast<int>(rng() % 20);
        for (int i = 0; i < n; ++i)
            s.push_back(static_cast<char>(i % 9 == 8 ? ' ' : 'a' + rng() % 26));
        s += "\r\n";
    }
    return s;
}

// What full-screen programs send when they redraw: the cursor moved to a
// place, a few words, and the rest of the line (now and then more) erased.
std::string CursorErases() {
    std::mt19937 rng(6);
    std::string s;
    while (s.size() < kStreamBytes) {
        const unsigned kind = rng() % 100;
        s += "\x1B[" + std::to_string(1 + rng() % 24) + ";" + std::to_string(1 + rng() % 70) + "H";
        const unsigned words = kind < 75   ? 1 + rng() % 6
                               : kind < 90 ? 0
                               : kind < 97 ? 1 + rng() % 3
                                           : 0;
        for (unsigned w = 0; w < words; ++w) {
            if (w > 0) s += ' ';
            const int n = 2 + static_cast<int>(rng() % 8);
            for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + rng() % 26));
        }
        static const char* const ends[] = {"\x1B[1K", "\x1B[2K", "\x1B[5X"};
        s += kind < 90 ? "\x1B[K" : kind < 97 ? ends[rng() % 3] : "\x1B[J";
    }
    return s;
}

// What editors, pagers and file managers send to scroll: reverse index at the top line, and
// lines inserted and deleted inside a scroll region, each followed by the line it opened.
std::string ScrollOps() {
    std::mt19937 rng(7);
    std::string s;
    while (s.size() < kStreamBytes) {
        std::string line;
        const int n = 20 + static_cast<int>(rng() % 50);
        for (int i = 0; i < n; ++i) line.push_back(static_cast<char>('a' + rng() % 26));
        switch (rng() % 4) {
            case 0:
                s += "\x1B[r\x1B[H\x1BM" + line;
                break;
            case 1:
                s += "\x1B[2;23r\x1B[2H\x1BM" + line;
                break;
            case 2:
                s += "\x1B[1;23r\x1B[" + std::to_string(1 + rng() % 23) + "H\x1B[L" + line;
                break;
            default:
                s += "\x1B[1;23r\x1B[" + std::to_string(1 + rng() % 23) + "H\x1B[M\x1B[23H" + line;
                break;
        }
    }
    return s;
}

constexpr int kStreamCount = 7;
constexpr int kScrollBackStream = 4;
constexpr int kErasesStream = 5;
constexpr int32_t kScrollBackLines = 2000;

const std::string& Stream(int which) {
    static const std::string streams[kStreamCount] = {PlainText(), SgrText(),       CursorWrites(),
                                                      Utf8Text(),  ScrollingText(), CursorErases(),
                                                      ScrollOps()};
    return streams[which];
}

void StartTerminal(int which, bool utf8) {
    using namespace emulation;
    StartHeadlessTerminal(Window, FixedTick);
    // The erasing stream goes to the type the program starts with.
    SetTerminalType(which == kErasesStream ? "VT220" : "LINUX", false);
    // The scroll-back stream keeps 2,000 lines above the screen.
    if (which == kScrollBackStream)
        console::AllocTermScreenRing((kScrollBackLines + console::ConsoleLayer.LastRow) * 80 * 4,
                                     80);
    if (which == 3 || utf8) ReadHostAsUtf8();
}

// Kept out of line so that a profiler can single out the measured work.
[[gnu::noinline]] void FeedAll(const std::string& bytes) {
    app::ReceiveHostBytes(bytes);
    // The program's idle pass once the burst has ended.
    console::StatusIdleUpdate();
}

void BM_BytePath(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const std::string& bytes = Stream(which);
    StartTerminal(which, state.range(1) != 0);
    for (auto _ : state) FeedAll(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes.size()));
    console::SetScreenWindow(nullptr);
}

// A stream from a file (bench/throughput_streams.py makes them) as the program
// takes it from a Telnet host in binary: the program's own ring, the type it
// starts with, and for a file whose name ends in "utf8" the UTF-8 set.
// VZ_BYTE_PATH_CAPTURE (0, 1 or 2) captures to memory with that control mode.
void BM_BytePathFile(benchmark::State& state, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.empty()) {
        state.SkipWithError("the stream file is missing or empty");
        return;
    }
    StartTelnetBinaryTerminal(Window, FixedTick, "VT220", NamesUtf8Stream(path));
    if (const char* mode = std::getenv("VZ_BYTE_PATH_CAPTURE"); mode != nullptr && *mode != 0) {
        commands::Settings.CaptureCtrlMode = static_cast<uint8_t>(std::atoi(mode));
        commands::HostFiles.CaptureMode = 1;
        emulation::CaptureModeChanged();
    }
    for (auto _ : state) FeedAll(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes.size()));
    console::SetScreenWindow(nullptr);
}

// VZ_BYTE_PATH_FILE names the file; without it the benchmark is not there.
const bool kFileBenchmark = [] {
    const char* path = std::getenv("VZ_BYTE_PATH_FILE");
    if (path != nullptr && *path != 0)
        benchmark::RegisterBenchmark("BM_BytePathFile", BM_BytePathFile, std::string(path));
    return true;
}();

#ifdef VZ_HAVE_VTERM
// libvterm's scroll-back is its user's: each line pushed off the screen is
// copied into a ring of 2,000 lines, as a terminal keeping them would.
struct VtermScrollBack {
    std::vector<VTermScreenCell> cells = std::vector<VTermScreenCell>(kScrollBackLines * 80);
    size_t next = 0;
};

int PushLine(int cols, const VTermScreenCell* cells, void* user) {
    auto& back = *static_cast<VtermScrollBack*>(user);
    const size_t n = static_cast<size_t>(std::min(cols, 80));
    std::copy(cells, cells + n, back.cells.begin() + static_cast<std::ptrdiff_t>(back.next * 80));
    back.next = (back.next + 1) % kScrollBackLines;
    return 1;
}

void BM_Libvterm(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const std::string& bytes = Stream(which);
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    static VtermScrollBack scrollBack;
    static VTermScreenCallbacks callbacks{};
    callbacks.sb_pushline = PushLine;
    if (which == kScrollBackStream) vterm_screen_set_callbacks(screen, &callbacks, &scrollBack);
    vterm_screen_reset(screen, 1);
    for (auto _ : state) {
        size_t at = 0;
        // The same 8 KB pieces the receive ring hands over.
        while (at < bytes.size()) {
            const size_t n = std::min<size_t>(8191, bytes.size() - at);
            vterm_input_write(vt, bytes.data() + at, n);
            at += n;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes.size()));
    vterm_free(vt);
}
#endif

#ifdef VZ_HAVE_TSM
// libtsm keeps its own scroll-back, 2,000 lines as for the others; it reads UTF-8 always.
void BM_Libtsm(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const std::string& bytes = Stream(which);
    tsm_screen* screen = nullptr;
    tsm_vte* vte = nullptr;
    if (tsm_screen_new(&screen, nullptr, nullptr) != 0 || tsm_screen_resize(screen, 80, 25) != 0 ||
        tsm_vte_new(&vte, screen, [](tsm_vte*, const char*, size_t, void*) {}, nullptr, nullptr,
                    nullptr) != 0) {
        state.SkipWithError("libtsm did not start");
        return;
    }
    tsm_screen_set_max_sb(screen, kScrollBackLines);
    for (auto _ : state) {
        size_t at = 0;
        while (at < bytes.size()) {
            const size_t n = std::min<size_t>(8191, bytes.size() - at);
            tsm_vte_input(vte, bytes.data() + at, n);
            at += n;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes.size()));
    tsm_vte_unref(vte);
    tsm_screen_unref(screen);
}
#endif

void StreamNames(benchmark::internal::Benchmark* b) {
    b->ArgName("stream");
    for (int i = 0; i < kStreamCount; ++i) b->Arg(i);
}

// Every stream from an 8-bit host and from a UTF-8 one (stream 3 is UTF-8 either way).
void StreamAndCodePageNames(benchmark::internal::Benchmark* b) {
    b->ArgNames({"stream", "utf8"});
    for (int utf8 = 0; utf8 <= 1; ++utf8)
        for (int i = 0; i < kStreamCount; ++i) b->Args({i, utf8});
}

}  // namespace

// Streams: 0 plain scrolling text, 1 SGR-heavy colour text, 2 cursor-addressed writes, 3 UTF-8,
// 4 scrolling text into a 2,000-line scroll-back, 5 cursor-addressed writes with erases (VT220),
// 6 reverse index and line inserts and deletes in and out of scroll regions.
BENCHMARK(BM_BytePath)->Apply(StreamAndCodePageNames);
#ifdef VZ_HAVE_VTERM
BENCHMARK(BM_Libvterm)->Apply(StreamNames);
#endif
#ifdef VZ_HAVE_TSM
BENCHMARK(BM_Libtsm)->Apply(StreamNames);
#endif
