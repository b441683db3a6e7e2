/*
 * Checks Windows-side behaviour against the real system: which paths count as usable files, how
 * `${...}` names expand once the Win32 variable sources are installed, and how SET SHOW's box
 * renders values set in UTF-8. The SET SHOW test reads the box from a second thread, because
 * `SetCommand("SET SHOW")` does not return while the box is open.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "commands/variables.h"
#include "commands/win32/variables_win32.h"
#include "emulation/command_line.h"

namespace {

TEST(CommandLineWin32, UsableFilesOnTheDisk) {
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    ASSERT_GT(n, 0u);
    const std::string path(self, n);
    EXPECT_TRUE(emulation::IsUsableFile(path));
    // The running program's own path is usable, but its folder, a missing name and a wildcard
    // pattern in that folder are not.
    const std::string folder = path.substr(0, path.find_last_of('\\'));
    EXPECT_FALSE(emulation::IsUsableFile(folder));
    EXPECT_FALSE(emulation::IsUsableFile(folder + "\\no such file.def"));
    EXPECT_FALSE(emulation::IsUsableFile(folder + "\\*.exe"));
}

TEST(CommandLineWin32, BuiltinVariablesFromWindows) {
    commands::InstallWin32VariableSources();
    // Through the run-time library, which also sets the process environment.
    ASSERT_EQ(_putenv_s("VZ_TEST_VALUE", "from the environment"), 0);
    // The variable was set in capitals and is found through a lower-case name.
    EXPECT_EQ(commands::ExpandVariables("${vz_test_value}"), "from the environment");
    // A name set nowhere expands to an empty string, not an error.
    EXPECT_EQ(commands::ExpandVariables("${VZ_NOT_SET_ANYWHERE}"), "");

    char windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    // `n` is the length the call reports, so the string holds exactly the directory's characters.
    EXPECT_EQ(commands::ExpandVariables("${OZM_WINDIR}"), std::string(windows, n));
    EXPECT_FALSE(commands::ExpandVariables("${OZM_SYSDIR}").empty());
    EXPECT_FALSE(commands::ExpandVariables("${OZM_CURDIR}").empty());
    const std::string computer = commands::ExpandVariables("${OZM_COMPUTERNAME}");
    EXPECT_FALSE(computer.empty());
    EXPECT_NE(commands::ExpandVariables("${OZM_WINNAME}"), "");
    EXPECT_EQ(commands::ExpandVariablesWide(u"${OZM_PROGRAM}"), u"VOVUZIVA");
    // Restores the default sources so later tests do not see the Win32 ones.
    commands::ResetVariableSources();
}

// SET SHOW's box lists the variables in the characters they were set with (SET takes command
// lines in UTF-8).
TEST(CommandLineWin32, SetShowListsTheCharactersAsSet) {
    commands::InstallWin32VariableSources();
    commands::ResetSetVariableStore();
    commands::SetCommand("SET E=caf\xC3\xA9 \xE2\x82\xAC");
    commands::SetCommand("SET J=\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80");
    std::wstring shown;
    // Polls every 50 ms for up to 10 s, joins the text of every Static control, then posts IDOK so
    // the box closes and `SetCommand` can return.
    std::thread reader([&shown] {
        for (int waited = 0; waited < 10000; waited += 50) {
            HWND box = FindWindowW(L"#32770", L"Show Variables");
            if (box != nullptr) {
                HWND text = nullptr;
                wchar_t buffer[300] = {};
                while ((text = FindWindowExW(box, text, L"Static", nullptr)) != nullptr) {
                    if (GetWindowTextW(text, buffer, 300) > 0) shown += buffer;
                }
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(50);
        }
    });
    commands::SetCommand("SET SHOW");
    reader.join();
    EXPECT_EQ(shown, L"Current variables are: \r   E=caf\u00E9 \u20AC\r   J=\u65E5\u672C \U0001F600\r");
    commands::ResetSetVariableStore();
    commands::ResetVariableSources();
}

}  // namespace
