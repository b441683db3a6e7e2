// The Internet library's shared URL handle is closed when the program ends.
#include "ftp/internet_library.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/exit_chain.h"

namespace {

std::vector<ftp::InetHandle> closed;

bool FakeLibrary(ftp::InternetFunctions& t) {
    t.InternetOpen = [](const char*, uint32_t, const char*, const char*, uint32_t) {
        return ftp::InetHandle(7);
    };
    t.InternetOpenUrl = [](ftp::InetHandle, const char*, const char*, uint32_t, uint32_t,
                           uintptr_t) { return ftp::InetHandle(9); };
    t.InternetReadFile = [](ftp::InetHandle, void*, uint32_t, uint32_t*) { return false; };
    t.InternetWriteFile = [](ftp::InetHandle, const void*, uint32_t, uint32_t*) { return false; };
    t.InternetCloseHandle = [](ftp::InetHandle h) {
        closed.push_back(h);
        return true;
    };
    t.InternetConnect = [](ftp::InetHandle, const char*, uint16_t, const char*, const char*,
                           uint32_t, uint32_t, uintptr_t) { return ftp::InetHandle(0); };
    t.FtpGetFile = [](ftp::InetHandle, const char*, const char*, bool, uint32_t, uint32_t,
                      uintptr_t) { return false; };
    t.FtpPutFile = [](ftp::InetHandle, const char*, const char*, uint32_t, uintptr_t) {
        return false;
    };
    t.FtpGetCurrentDirectory = [](ftp::InetHandle, char*, uint32_t*) { return false; };
    t.FtpSetCurrentDirectory = [](ftp::InetHandle, const char*) { return false; };
    t.InternetFindNextFile = [](ftp::InetHandle, ftp::InetFindData*) { return false; };
    t.InternetGetLastResponseInfo = [](uint32_t*, char*, uint32_t*) { return false; };
    t.InternetQueryDataAvailable = [](ftp::InetHandle, uint32_t*, uint32_t, uintptr_t) {
        return false;
    };
    t.FtpOpenFile = [](ftp::InetHandle, const char*, uint32_t, uint32_t, uintptr_t) {
        return ftp::InetHandle(0);
    };
    t.FtpFindFirstFile = [](ftp::InetHandle, const char*, ftp::InetFindData*, uint32_t,
                            uintptr_t) { return ftp::InetHandle(0); };
    t.LastError = []() -> uint32_t { return 0; };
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

}  // namespace
