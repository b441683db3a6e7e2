// The Internet library's shared URL handle is closed when the program ends,
// and a long URL is read in few network reads.
#include "ftp/internet_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "console/exit_chain.h"
#include "ftp/file_url_stream.h"
#include "inert_internet_library.h"

namespace {

std::vector<ftp::InetHandle> closed;

bool FakeLibrary(ftp::InternetFunctions& t) {
    ftp_test::FillInertInternetLibrary(t);
    t.InternetOpen = [](const char*, uint32_t, const char*, const char*, uint32_t) {
        return ftp::InetHandle(7);
    };
    t.InternetOpenUrl = [](ftp::InetHandle, const char*, const char*, uint32_t, uint32_t,
                           uintptr_t) { return ftp::InetHandle(9); };
    t.InternetCloseHandle = [](ftp::InetHandle h) {
        closed.push_back(h);
        return true;
    };
    return true;
}

int chainedBefore = 0;

TEST(InternetLibrary, TheSharedHandleIsClosedAtProgramEnd) {
    console::ResetExitChain();
    ftp::ResetInternetLibrary();  // earlier tests may have left it linked
    // A procedure linked before keeps its place in the chain.
    console::ExitChain.ExitProc = [] {
        ++chainedBefore;
        console::ExitChain.ExitProc = nullptr;
    };
    ftp::SetInternetLibraryLoader(FakeLibrary);
    closed.clear();
    const ftp::InetHandle first = ftp::OpenUrl("http://h/a");
    const ftp::InetHandle second = ftp::OpenUrl("http://h/b");  // the same shared handle
    EXPECT_EQ(first, 9u);
    EXPECT_EQ(second, 9u);
    EXPECT_TRUE(closed.empty());
    console::RunExitChain(0);
    EXPECT_EQ(closed, std::vector<ftp::InetHandle>{7});
    EXPECT_EQ(ftp::InternetLibrary.SharedInternetHandle, 0u);
    EXPECT_EQ(chainedBefore, 1);
    ftp::SetInternetLibraryLoader(nullptr);
    console::ResetExitChain();
}

// Each network read runs on a thread of its own, whose start costs more than
// a few kilobytes take to arrive: 8 MB read as COPY reads it (2 KB at a time)
// comes whole in tens of network reads, not in hundreds.
TEST(UrlStream, ALongFileComesInFewNetworkReads) {
    static constexpr uint64_t kBytes = 8u << 20;
    static uint64_t left;
    static int reads;
    left = kBytes;
    reads = 0;
    ftp::ResetInternetLibrary();
    ftp::SetInternetLibraryLoader([](ftp::InternetFunctions& t) {
        FakeLibrary(t);
        t.InternetReadFile = [](ftp::InetHandle, void* b, uint32_t count, uint32_t* read) {
            ++reads;
            *read = uint32_t(std::min<uint64_t>(count, left));
            std::fill_n(static_cast<char*>(b), *read, 'U');
            left -= *read;
            return true;
        };
        return true;
    });
    ftp::UrlFile stream;
    ftp::StreamAssign(stream, "http://h/big.bin");
    ASSERT_EQ(ftp::StreamReset(stream, 1), ftp::kIoOk);
    std::vector<uint8_t> piece(2048);
    uint64_t got = 0;
    for (size_t n = 1; n > 0; got += n)
        ASSERT_EQ(ftp::StreamRead(stream, piece.data(), piece.size(), n), ftp::kIoOk);
    ftp::StreamClose(stream);
    EXPECT_EQ(got, kBytes);
    EXPECT_LE(reads, 64);
    ftp::SetInternetLibraryLoader(nullptr);
    ftp::ResetInternetLibrary();
}

}  // namespace
