// The Internet library's shared URL handle is closed when the program ends.
#include "ftp/internet_library.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/exit_chain.h"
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

}  // namespace
