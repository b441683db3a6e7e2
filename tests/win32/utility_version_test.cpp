// The utility code's version reader on Windows: the shell's version from
// shell32.dll's version resource, and the errors for files without one.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "console/utility/utility_errors.h"
#include "console/utility/version_info.h"
#include "console/win32/utility_resources_win32.h"

namespace {

// Install the Win32 resource access before any version is read; the locator and version source are
// cleared again at the end of the test so that this state does not carry into other tests.
TEST(UtilityVersion, ReadsTheShellsVersionAndRaisesForFilesWithoutOne) {
    console::InstallWin32UtilityResources();
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    console::TStVersionInfo shell;
    shell.SetFileName(std::string(system) + "\\shell32.dll");
    EXPECT_GE(shell.FileVersionFloat(), 4.7);

    try {
        // For a missing file the error is thrown by SetFileName itself, with code 73, not later
        // when a version is asked for.
        shell.SetFileName(std::string(system) + "\\no-such-file.dll");
        FAIL();
    } catch (const console::EStVersionInfoError& e) {
        EXPECT_EQ(e.ErrorCode, 73);
        EXPECT_STREQ(e.what(), "Error opening file");
    }
    // A file without a version resource.
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string plain =
        std::string(temp) + "vz-noversion-" + std::to_string(GetCurrentProcessId()) + ".txt";
    HANDLE h = CreateFileA(plain.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, "text", 4, &written, nullptr);
    CloseHandle(h);
    console::TStVersionInfo none;
    // Naming an existing file without a version resource succeeds; the error comes only when the
    // version is read, with code 100 or 101.
    none.SetFileName(plain);
    try {
        none.FileVersionFloat();
        FAIL();
    } catch (const console::EStVersionInfoError& e) {
        EXPECT_TRUE(e.ErrorCode == 100 || e.ErrorCode == 101) << e.ErrorCode;
    }
    DeleteFileA(plain.c_str());
    console::SetResourceLocator(nullptr);
    console::ResetVersionInfoSource();
}

}  // namespace
