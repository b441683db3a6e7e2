// The menus in the real terminal window: the menu bar's marks and greyed items
// when it opens, a chosen item's command, and copy and paste through the
// system clipboard.
#include <windows.h>

#include <string>
#include <vector>

#include "app/menu_wiring.h"
#include "commands/interpreter.h"
#include "console/text/utf8.h"
#include "console/win32/install_services.h"
#include "dialog_driving.h"
#include "terminal_window_fixture.h"
#include "ui/dialog_interface.h"
#include "ui/win32/menus_win32.h"

namespace {

using window_test::Pump;

class MenusWin32 : public window_test::TerminalWindowFixture {
  protected:
    void SetUp() override {
        TerminalWindowFixture::SetUp();
        app::ComposeMenus();
        ui::InstallWin32Menus();
        ui::ResetMenuDispatch();
        ui::ResetClipboard();
        window = QuietWindow();
        ASSERT_NE(window, nullptr);
        // The program's own menu bar, from the program file.
        program = LoadLibraryExA(window_test::WindowsPath(VZ_BUILD_DIR "/VOVUZIVA.exe").c_str(),
                                 nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(program, nullptr);
        HMENU bar = LoadMenuW(program, L"MainMenu");
        ASSERT_NE(bar, nullptr);
        HMENU old = GetMenu(window);
        SetMenu(window, bar);
        if (old) DestroyMenu(old);
    }
    void TearDown() override {
        ui::FreePasteBuffer();
        ui::ResetMenuDispatch();
        if (program) FreeLibrary(program);
        TerminalWindowFixture::TearDown();
    }
    UINT State(UINT id) { return GetMenuState(GetMenu(window), id, MF_BYCOMMAND); }
    static void SetClipboardText(const std::wstring& text) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
        auto* p = static_cast<wchar_t*>(GlobalLock(block));
        std::copy(text.begin(), text.end(), p);
        p[text.size()] = 0;
        GlobalUnlock(block);
        SetClipboardData(CF_UNICODETEXT, block);
        CloseClipboard();
    }
    static std::wstring ClipboardText() {
        std::wstring text;
        if (!OpenClipboard(nullptr)) return text;
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            text = static_cast<const wchar_t*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
        return text;
    }
    HWND window = nullptr;
    HMODULE program = nullptr;
};

TEST_F(MenusWin32, TheMenuBarShowsTheStateWhenItOpens) {
    auto& s = commands::Settings;
    s.BeepMode = 1;
    s.JumpScroll.Set(100);
    s.AllowQuit = 0;
    s.KeyFileName = "";
    emulation::MainRoutine.MainLoopIdle = true;
    SendMessageW(window, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(window)), 0);
    EXPECT_TRUE(State(301) & MF_CHECKED);
    EXPECT_FALSE(State(3071) & MF_CHECKED);
    EXPECT_TRUE(State(3073) & MF_CHECKED);
    EXPECT_TRUE(State(115) & MF_GRAYED);
    EXPECT_TRUE(State(111) & MF_GRAYED);
    EXPECT_FALSE(State(576) & MF_GRAYED);

    // The open output file's name, UTF-8 inside the program, reads as it was written
    // (the program's own system services convert names).
    platform::InstallWin32Services();
    ui::MenuServices.OutputFileOpen = [] { return true; };
    ui::MenuServices.OutputFileName = [] { return std::string("C:\\out\\caf\xC3\xA9.txt"); };
    SendMessageW(window, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(window)), 0);
    wchar_t text[128] = {};
    GetMenuStringW(GetMenu(window), 101, text, 128, MF_BYCOMMAND);
    EXPECT_STREQ(text, L"Close C:\\out\\caf\u00e9.txt");

    // Opened outside the main loop: only the print and clipboard items stay.
    emulation::MainRoutine.MainLoopIdle = false;
    SendMessageW(window, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(window)), 0);
    EXPECT_TRUE(State(576) & MF_GRAYED);
    EXPECT_FALSE(State(114) & MF_GRAYED);
    emulation::MainRoutine.MainLoopIdle = true;
}

// Kiosk mode's menu bar, from the program's own small menu: a popup left with
// nothing to choose goes, one with a separator alone included.
TEST_F(MenusWin32, AKioskLevelLeavesNoPopupWithNothingToChoose) {
    struct Case {
        int32_t Level;
        std::vector<std::string> Popups;
    };
    const Case cases[] = {
        {5, {"&File"}},       // Print Screen and Quit
        {0x60, {"&Edit"}},    // Copy and Paste: File keeps only its separator
        {0x180, {"&Communicate"}},
    };
    for (const Case& c : cases) {
        HMENU bar = LoadMenuW(program, L"SMALLMENU");
        ASSERT_NE(bar, nullptr);
        ui::PruneKioskMenu(bar, c.Level);
        std::vector<std::string> popups;
        for (int i = 0; i < GetMenuItemCount(bar); ++i) {
            char text[64] = {};
            GetMenuStringA(bar, i, text, sizeof text, MF_BYPOSITION);
            popups.push_back(text);
        }
        EXPECT_EQ(popups, c.Popups) << "level " << c.Level;
        DestroyMenu(bar);
    }
}

// Change Logged Directory: the folder chosen, named in the system's code page
// as the folder browser gives it, is where the queued command goes.
TEST_F(MenusWin32, TheLoggedFolderIsTheFolderChosen) {
    platform::InstallWin32Services();
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    static std::wstring chosen;
    chosen = std::wstring(temp) + L"vz caf\u00e9";
    CreateDirectoryW(chosen.c_str(), nullptr);
    ui::MenuServices.BrowseForFolder = [](uint16_t, const std::string&) {
        char system[MAX_PATH] = {};
        WideCharToMultiByte(CP_ACP, 0, chosen.c_str(), -1, system, MAX_PATH, nullptr, nullptr);
        return std::string(system);
    };
    wchar_t before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(106, 0), 0);
    commands::ExecuteFunction(ui::MenuDispatch.PendingCommand);
    wchar_t now[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, now);
    SetCurrentDirectoryW(before);
    RemoveDirectoryW(chosen.c_str());
    EXPECT_EQ(lstrcmpiW(now, chosen.c_str()), 0) << ui::MenuDispatch.PendingCommand;
}

// The folder browser opens on the folder it is given, here one made just now in the current
// folder (under Wine a folder on Z:): OK at once gives back the folder it shows selected.
TEST_F(MenusWin32, TheFolderBrowserOpensOnTheFolderGiven) {
    platform::InstallWin32Services();
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, current);
    const std::string folder =
        std::string(current) + "\\vz browse " + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    dialog_test::WhenDialogOpens([](HWND dialog) { dialog_test::PostPress(dialog, IDOK); });
    const std::string chosen = ui::MenuServices.BrowseForFolder(958, folder);
    RemoveDirectoryA(folder.c_str());
    EXPECT_NE(dialog_test::nextDialog.seen, nullptr);
    EXPECT_EQ(lstrcmpiA(chosen.c_str(), folder.c_str()), 0) << chosen;
}

TEST_F(MenusWin32, AChosenItemQueuesItsCommand) {
    commands::Settings.BeepMode = 0;
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(301, 0), 0);
    EXPECT_EQ(ui::MenuDispatch.PendingCommand, "BEEP ON");
    // The screen size items take their argument from the menu text.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(3053, 1), 0);
    EXPECT_EQ(ui::MenuDispatch.PendingCommand, "Screenmode 132x24");
}

TEST_F(MenusWin32, CopyPutsTheScreenOnTheSystemClipboard) {
    const std::u16string text = u"copied \u00e9 text";
    for (size_t i = 0; i < text.size(); ++i)
        console::PutCellChar(text[i], 7, static_cast<int32_t>(i), 0);
    SetClipboardText(L"before");
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(201, 1), 0);
    const std::wstring copied = ClipboardText();
    ASSERT_GE(copied.size(), text.size());
    EXPECT_EQ(copied.substr(0, text.size()), std::wstring(text.begin(), text.end()));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
}

TEST_F(MenusWin32, PasteTakesTheWholeClipboardTextLineByLine) {
    commands::Settings.PasteUnicode = 1;
    std::wstring big;
    for (int i = 0; big.size() < 1000000; ++i)
        big += L"line " + std::to_wstring(i) + std::wstring(i % 300, L'x') + L"\r\n";
    SetClipboardText(big);
    SendMessageW(window, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(window)), 0);
    EXPECT_FALSE(State(204) & MF_GRAYED) << "the clipboard holds text";
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(204, 0), 0);
    ASSERT_TRUE(ui::PastePending());
    std::wstring again;
    std::u16string line;
    bool cr = false;
    size_t longest = 0;
    while (ui::NextPasteLine(line, cr)) {
        longest = std::max(longest, line.size());
        again.append(line.begin(), line.end());
        if (cr) again += L"\r\n";
    }
    EXPECT_LE(longest, 254u);
    EXPECT_TRUE(again == big) << "the paste lost or reordered text";
}

}  // namespace

namespace {

// A desktop whose path is not ASCII, and a name that is not either, still
// get their link; the system's own folder is put back after.
TEST_F(MenusWin32, ADesktopLinkIsMadeOnADesktopWhosePathIsNotAscii) {
    constexpr wchar_t kFolders[] =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kFolders, 0, KEY_READ | KEY_WRITE, &key),
              ERROR_SUCCESS);
    wchar_t saved[MAX_PATH] = {};
    DWORD savedSize = sizeof saved, type = REG_EXPAND_SZ;
    const bool hadValue = RegQueryValueExW(key, L"Desktop", nullptr, &type,
                                           reinterpret_cast<BYTE*>(saved), &savedSize) == 0;
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring desktop = std::wstring(temp) + L"B\u00FCr\u00F6 \u684C\u9762";
    CreateDirectoryW(desktop.c_str(), nullptr);
    RegSetValueExW(key, L"Desktop", 0, REG_SZ, reinterpret_cast<const BYTE*>(desktop.c_str()),
                   static_cast<DWORD>((desktop.size() + 1) * sizeof(wchar_t)));

    const bool made =
        ui::MenuServices.CreateDesktopShortcut("C:\\work\\Work.def", u"Caf\u00E9 \u2615");
    const std::wstring link = desktop + L"\\Caf\u00E9 \u2615.lnk";
    const bool exists = GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;

    DeleteFileW(link.c_str());
    RemoveDirectoryW(desktop.c_str());
    if (hadValue)
        RegSetValueExW(key, L"Desktop", 0, type, reinterpret_cast<const BYTE*>(saved), savedSize);
    else
        RegDeleteValueW(key, L"Desktop");
    RegCloseKey(key);
    EXPECT_TRUE(made);
    EXPECT_TRUE(exists);
}

// The Transfer menu's file dialogs hand on the name the user gave, beyond the ANSI code page too:
// the dialog's name field filled with "Ωrecv.bin" (save) or "Ωmega.bin" (open) gives that name in
// UTF-8, never a best fit such as "Orecv.bin".
TEST_F(MenusWin32, TheFileDialogsGiveTheNameChosenBeyondTheCodePage) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder =
        std::wstring(temp) + L"vzdialog" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring existing = folder + L"\\\u03A9mega.bin";
    CloseHandle(
        CreateFileW(existing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    const std::u16string wideFolder(folder.begin(), folder.end());
    const std::string utf8Folder = console::WideToUtf8(wideFolder);
    struct Case {
        bool save;
        const wchar_t* name;
        const char* expected;  // UTF-8, after the folder
    } cases[] = {{true, L"\u03A9recv.bin", "\\\xCE\xA9recv.bin"},
                 {false, L"\u03A9mega.bin", "\\\xCE\xA9mega.bin"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save ? "save" : "open");
        ui::FileDialogRequest request;
        request.Save = c.save;
        request.Pattern = "*.*";
        request.StartPath = utf8Folder + "\\";
        std::string path;
        const std::wstring name = folder + L"\\" + c.name;
        dialog_test::WhenDialogOpens(
            [&name](HWND dialog) {
                // The name field: the combo box of the newer dialog (cmb13) or the edit of the
                // older (edt1).
                if (!SetDlgItemTextW(dialog, 0x47c, name.c_str()))
                    SetDlgItemTextW(dialog, 0x480, name.c_str());
                dialog_test::PostPress(dialog, IDOK);
            },
            100);
        const bool chosen = ui::MenuServices.FileDialog(request, path);
        EXPECT_TRUE(chosen);
        EXPECT_EQ(path, utf8Folder + c.expected);
    }
    DeleteFileW(existing.c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace
