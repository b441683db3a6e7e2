// FTP downloads and uploads of 32 MB against pyftpdlib on loopback through
// the native client: the program's transfer (its work on a thread of its
// own beside the progress window, headless here) and, for comparison, the
// same piece loop run directly on the calling thread.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/common/child_process.h"
#include "ftp/ftp_host.h"
#include "ftp/ftp_transfer.h"
#include "ftp/internet_library.h"
#include "ftp/posix_internet.h"

namespace {

// 32 << 20 is 33,554,432 bytes. It is the size of both files the peer writes and the count each
// iteration reports.
constexpr size_t kSize = 32 << 20;

// Makes a temporary folder holding big.bin ('x', the download's source) and local.bin ('y', the
// upload's source). It then starts the Python FTP server there with user u and password p, and
// reads the port it prints as its first line. If the socket fails or nothing is read, the line
// stays empty and atoi leaves port at 0.
struct Peer {
    std::string root;
    uint16_t port = 0;
    test_process::Child server;
    Peer() {
        char pattern[] = "/tmp/vz-ftpbench-XXXXXX";
        root = ::mkdtemp(pattern);
        std::ofstream(root + "/big.bin", std::ios::binary) << std::string(kSize, 'x');
        std::ofstream(root + "/local.bin", std::ios::binary) << std::string(kSize, 'y');
        const int fd = server.StartOnSocket(
            {"/usr/bin/python3", VZ_BENCH_SOURCE_DIR "/tests/peers/ftp_server.py", root, "u", "p"},
            root, root + "/.server.err");
        std::string line;
        char c = 0;
        while (fd >= 0 && ::read(fd, &c, 1) == 1 && c != '\n') line += c;
        port = uint16_t(std::atoi(line.c_str()));
        // The loader and host are set before any transfer, so every transfer goes through the
        // POSIX internet library.
        ftp::SetInternetLibraryLoader(ftp::LoadPosixInternet);
        ftp::ResetFtpHost();
    }
    ~Peer() {
        server.Kill();
        std::filesystem::remove_all(root);
    }
};

// This is a function-local static, so the server starts once, on the first benchmark that needs
// it. All three benchmarks share it, and it is stopped and deleted when the program exits.
Peer& ThePeer() {
    static Peer peer;
    return peer;
}

void BM_ProgramDownload(benchmark::State& state) {
    Peer& peer = ThePeer();
    for (auto _ : state) {
        int32_t result = 0;
        // The flag after the local path is true here and false in the upload; it goes with the
        // remote name and the local file used.
        const bool ok = ftp::FtpTransferWithProgress({"127.0.0.1", peer.port, "u", "p", true},
                                                     "big.bin", peer.root + "/got.bin", true,
                                                     ftp::kFtpTransferTypeBinary, result);
        if (!ok) state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
// Uses real time because the transfer runs on a thread of its own and against a server process,
// which the calling thread's CPU time would miss.
BENCHMARK(BM_ProgramDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProgramUpload(benchmark::State& state) {
    Peer& peer = ThePeer();
    for (auto _ : state) {
        int32_t result = 0;
        const bool ok = ftp::FtpTransferWithProgress({"127.0.0.1", peer.port, "u", "p", true},
                                                     "up.bin", peer.root + "/local.bin", false,
                                                     ftp::kFtpTransferTypeBinary, result);
        if (!ok) state.SkipWithError("upload failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_ProgramUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

// The loop the program ran before its work moved beside the window: the
// same calls, pieces and local writes, on the calling thread.
void BM_DirectDownload(benchmark::State& state) {
    Peer& peer = ThePeer();
    // Binds the function table read through f before the loop, so loading is not timed.
    ftp::LoadWinInet();
    const ftp::InternetFunctions& f = ftp::InternetLibrary.Functions;
    for (auto _ : state) {
        const ftp::InetHandle internet = f.InternetOpen("bench", 0, nullptr, nullptr, 0);
        const ftp::InetHandle c = f.InternetConnect(internet, "127.0.0.1", peer.port, "u", "p",
                                                    ftp::kInternetServiceFtp,
                                                    ftp::kInternetFlagPassive, 0);
        ftp::InetFindData found;
        // Looks the file up before opening it, as the program's loop does; the find handle is
        // closed at once and its data is unused.
        if (const ftp::InetHandle find = f.FtpFindFirstFile(c, "big.bin", &found, 0, 0))
            f.InternetCloseHandle(find);
        const ftp::InetHandle file =
            f.FtpOpenFile(c, "big.bin", ftp::kGenericRead, ftp::kFtpTransferTypeBinary, 0);
        std::FILE* out = std::fopen((peer.root + "/direct.bin").c_str(), "wb");
        std::vector<uint8_t> buffer(16384);
        for (;;) {
            uint32_t available = 0, got = 0;
            if (!f.InternetQueryDataAvailable(file, &available, 0, 0)) break;
            // Asks for the reported count, clamped to the 16384-byte buffer and raised to at least
            // 1. For example, 0 becomes 1 and 50000 becomes 16384, so a zero report still issues a
            // read.
            const uint32_t want = std::max<uint32_t>(1, std::min<uint32_t>(available, 16384));
            // A failed read or one returning 0 bytes ends the file.
            if (!f.InternetReadFile(file, buffer.data(), want, &got) || got == 0) break;
            std::fwrite(buffer.data(), 1, got, out);
        }
        std::fclose(out);
        f.InternetCloseHandle(file);
        f.InternetCloseHandle(c);
        f.InternetCloseHandle(internet);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_DirectDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
