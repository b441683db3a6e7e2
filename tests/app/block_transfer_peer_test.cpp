// The block transfer against a host written here from the protocol's wire
// table (no packaged program speaks it): the host names a file, sends STX and
// moves it in 128-byte blocks with an 8-bit checksum, over a Telnet line to
// the composed program.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "../common/transfer_fixtures.h"
#include "command_test_fixture.h"
#include "commands/host_files.h"
#include "connections/posix_transport.h"
#include "console/key_queue.h"
#include "emulation/channels/block_transfer.h"
#include "../common/file_contents.h"

namespace {

// The host's side: "down NAME" sends the file payload to the PC; "up NAME
// NAKS" takes the PC's file into received, answering every block NAK that
// many times first.
constexpr const char* kHost = R"PY(
import os, sys
mode, name = sys.argv[1], sys.argv[2].encode()
naks = int(sys.argv[3]) if len(sys.argv) > 3 else 0
def finish(code):
    open('done', 'w').write(str(code))
    sys.exit(code)
def rd():
    b = os.read(0, 1)
    if not b: finish(3)
    return b[0]
def wr(b):
    os.write(1, b)
def block(n, data):
    full = len(data) == 128
    head = bytes([1 if full else 4, n & 255, 255 - (n & 255)])
    if not full: head += bytes([len(data), 255 - len(data)])
    area = data + b'\xa0' * (128 - len(data))
    return head + area + bytes([sum(area) & 255])
wr((b'\x1br1' if mode.startswith('up') else b'\x1br2') + name + b'\x1d' + bytes([sum(name) & 255]))
if rd() != 6: finish(4)
wr(b'\x02')
if mode == 'junk':
    # No block ever comes: bytes that are none, without a pause, until the PC cancels.
    import select, time
    while rd() != 0x15: pass
    start = time.monotonic()
    junk = b'x' * 65536
    while time.monotonic() - start < 20:
        wr(junk)
        if select.select([0], [], [], 0)[0] and rd() == 0x18:
            open('elapsed', 'w').write(str(time.monotonic() - start))
            finish(0)
    finish(7)
if mode in ('upjunk', 'upsilent'):
    # The PC's blocks are answered with bytes that are none (or not at all)
    # until it gives up with CAN; what it sent by then is counted.
    import select, time
    wr(b'\x15')
    start, sent = time.monotonic(), 0
    while time.monotonic() - start < 20:
        if mode == 'upjunk': wr(b'x' * 4096)
        if not select.select([0], [], [], 0 if mode == 'upjunk' else 0.05)[0]: continue
        got = os.read(0, 65536)
        if not got: finish(3)
        sent += len(got)
        if 0x18 in got:
            open('elapsed', 'w').write(str(time.monotonic() - start))
            open('sent', 'w').write(str(sent))
            finish(0)
    finish(7)
if mode == 'down':
    while rd() != 0x15: pass
    data = open('payload', 'rb').read()
    n, i = 1, 0
    while True:
        chunk = data[i:i + 128]
        wr(block(n, chunk))
        a = rd()
        if a == 0x15: continue
        if a != 6: finish(5)
        if len(chunk) < 128: break
        n, i = n + 1, i + 128
    finish(0)
got, expect = b'', 1
wr(b'\x15')
while True:
    kind = rd()
    if kind == 0x18: finish(6)
    if kind not in (1, 4): continue
    n, nc = rd(), rd()
    length = 128
    if kind == 4:
        length, lc = rd(), rd()
    area = bytes(rd() for _ in range(128))
    check = rd()
    ok = n == expect & 255 and nc == 255 - n and check == sum(area) & 255
    if ok and naks > 0:
        naks -= 1
        wr(b'\x15')
        continue
    if not ok:
        wr(b'\x15')
        continue
    naks = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    got += area[:length]
    expect += 1
    wr(b'\x06')
    if kind == 4: break
open('received', 'wb').write(got)
finish(0)
)PY";

class BlockTransferPeer : public command_test::ComposedCommands {
  protected:
    void SetUp() override {
        ComposedCommands::SetUp();
        Start("C332");
        // A host names its files only where host commands are allowed.
        commands::Settings.RemoteCmd1C = 1;
        commands::ResetHostFiles();
        commands::Settings.DownloadDir = folder + "/pc/";
        std::filesystem::create_directory(folder + "/pc");
        std::filesystem::create_directory(folder + "/host");
        std::ofstream(folder + "/host/peer.py") << kHost;
    }
    void TearDown() override {
        EndHost();
        emulation::ResetReceiveLoop();
        commands::ResetHostFiles();
        std::filesystem::remove_all(folder);
        ComposedCommands::TearDown();
    }

    // Runs the host with the arguments; the program serves it until it ends.
    int RunHost(const std::vector<std::string>& args) {
        EndHost();
        loopback = std::make_unique<transfer_test::LoopbackTelnetHost>();
        auto& host = *loopback;
        EXPECT_TRUE(host.ConnectProgram(tcp));
        std::vector<std::string> argv = {"/usr/bin/python3", "peer.py"};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_TRUE(host.Run(folder + "/host", argv));
        // The host leaves its exit code in "done" before it ends.
        const std::string done = folder + "/host/done";
        std::filesystem::remove(done);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end && !std::filesystem::exists(done)) {
            emulation::ReceiveFromHost();
            emulation::ReceiveLoop.KeyboardLocked = false;
            emulation::ProcessKeyboard();
            ::usleep(500);
        }
        ::usleep(20000);
        std::ifstream in(done);
        int code = -1;
        in >> code;
        return code;
    }

    void EndHost() {
        if (loopback) loopback->Stop();
        loopback.reset();
        connections::CommClose();
    }

    static std::string Bytes(size_t n, unsigned seed) {
        std::string data(n, '\0');
        std::mt19937 rng(seed);
        for (char& c : data) c = static_cast<char>(rng());
        // Runs of 0x00 and 0xFF as well as random bytes.
        if (n > 600) {
            std::fill(data.begin() + 100, data.begin() + 400, '\0');
            std::fill(data.begin() + 400, data.begin() + 600, '\xff');
        }
        return data;
    }
    static std::string ReadFile(const std::string& path) { return test_files::ReadFile(path); }

    std::string folder = [] {
        char pattern[] = "/tmp/vz-filexfer-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    connections::PosixTransport tcp;
    std::unique_ptr<transfer_test::LoopbackTelnetHost> loopback;
};

TEST_F(BlockTransferPeer, AHostFileArrivesByteExact) {
    for (size_t size : {size_t{65536}, size_t{300}, size_t{0}}) {
        SCOPED_TRACE(size);
        const std::string data = Bytes(size, 3);
        std::ofstream(folder + "/host/payload", std::ios::binary) << data;
        ASSERT_EQ(RunHost({"down", "got.bin"}), 0);
        EXPECT_FALSE(commands::OutputFileOpen());
        EXPECT_TRUE(ReadFile(folder + "/pc/got.bin") == data);
    }
}

TEST_F(BlockTransferPeer, APcFileReachesTheHostByteExact) {
    const std::string data = Bytes(8192 + 77, 4);
    std::ofstream(folder + "/pc/send.bin", std::ios::binary) << data;
    ASSERT_EQ(RunHost({"up", "send.bin"}), 0);
    EXPECT_TRUE(ReadFile(folder + "/host/received") == data);
    EXPECT_EQ(commands::HostFiles.Input, nullptr);
}

TEST_F(BlockTransferPeer, RefusalsCountForTheWholeTransfer) {
    // Three refusals a block: 6 blocks take 18, under the limit of 20.
    const std::string six = Bytes(5 * 128 + 10, 5);
    std::ofstream(folder + "/pc/six.bin", std::ios::binary) << six;
    ASSERT_EQ(RunHost({"up", "six.bin", "3"}), 0);
    EXPECT_TRUE(ReadFile(folder + "/host/received") == six);
    // Eight blocks take more: the 21st refusal cancels and the host sees CAN.
    std::ofstream(folder + "/pc/eight.bin", std::ios::binary) << Bytes(7 * 128 + 10, 6);
    EXPECT_EQ(RunHost({"up", "eight.bin", "3"}), 6);
}

// An upload ends when the host answers its blocks with bytes that are
// neither ACK, NAK nor CAN, at the failure limit, or when nothing answers
// and the progress window's Cancel is pressed.
TEST_F(BlockTransferPeer, AnUploadAnsweredWithJunkOrNothingEnds) {
    static std::chrono::steady_clock::time_point opened;
    emulation::BlockProgress = {
        .Open = [](std::string_view, std::string_view,
                   int64_t) { opened = std::chrono::steady_clock::now(); },
        .Update = [](int64_t) {},
        .Cancelled =
            [] { return std::chrono::steady_clock::now() - opened > std::chrono::milliseconds(200); },
        .Close = [] {}};
    std::ofstream(folder + "/pc/up.bin", std::ios::binary) << std::string(1000, 'a');
    const struct {
        const char* mode;
        double seconds;  // the limit: no answer waits 5 seconds before the Cancel is seen
    } cases[] = {{"upjunk", 2.0}, {"upsilent", 7.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(RunHost({c.mode, "up.bin"}), 0);
        double elapsed = 99;
        std::ifstream(folder + "/host/elapsed") >> elapsed;
        EXPECT_LT(elapsed, c.seconds);
        size_t sent = 0;
        std::ifstream(folder + "/host/sent") >> sent;
        // Block 1 (132 bytes) at most once and 20 more times, then CAN.
        EXPECT_LE(sent, 21u * 132 + 1);
        EXPECT_EQ(commands::HostFiles.Input, nullptr);
    }
    emulation::BlockProgress = emulation::NullBlockTransferProgress();
}

// A host that sends bytes without pause and never a block: the user's Esc
// and the progress window's Cancel still stop the download within a second.
TEST_F(BlockTransferPeer, AHostSendingNoBlocksCanStillBeCancelled) {
    static std::chrono::steady_clock::time_point opened;
    const struct {
        const char* what;
        emulation::BlockTransferProgress progress;
    } cases[] = {
        {"Esc",
         {.Open = [](std::string_view, std::string_view, int64_t) { (void)console::PutKeyEntry(27); },
          .Update = [](int64_t) {},
          .Cancelled = [] { return false; },
          .Close = [] {}}},
        {"the window's Cancel",
         {.Open = [](std::string_view, std::string_view,
                     int64_t) { opened = std::chrono::steady_clock::now(); },
          .Update = [](int64_t) {},
          .Cancelled =
              [] { return std::chrono::steady_clock::now() - opened > std::chrono::milliseconds(200); },
          .Close = [] {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        emulation::BlockProgress = c.progress;
        emulation::Keyboard.AbortRequested = false;
        ASSERT_EQ(RunHost({"junk", "junk.bin"}), 0);
        double elapsed = 99;
        std::ifstream(folder + "/host/elapsed") >> elapsed;
        EXPECT_LT(elapsed, 1.0);
        EXPECT_FALSE(commands::OutputFileOpen());
        EXPECT_FALSE(std::filesystem::exists(folder + "/pc/junk.bin"));
    }
    emulation::BlockProgress = emulation::NullBlockTransferProgress();
}

}  // namespace
