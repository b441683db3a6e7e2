// The program as a whole under Windows: it starts in a folder of its own,
// finds, loads or creates its settings file, shows its window, and ends
// cleanly when the window is closed or its run-time limit is reached.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commands/settings_record.h"
#include "console/win32/terminal_window_win32.h"

namespace {

// A path of the build (a POSIX path under Wine) as Windows sees it.
std::wstring WindowsPath(const std::string& path) {
    std::wstring out(path.begin(), path.end());
    for (wchar_t& c : out)
        if (c == L'/') c = L'\\';
    if (!path.empty() && path[0] == '/') out = L"Z:" + out;
    return out;
}

struct WindowSearch {
    DWORD processId;
    const char* title;
    HWND found = nullptr;
    std::string titles;
};

// Visits the process's visible top-level windows: finds the one with the
// title and lists every title with its static texts.
WindowSearch SearchWindows(DWORD processId, const char* title) {
    WindowSearch search{processId, title};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<WindowSearch*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != s->processId || !IsWindowVisible(window)) return TRUE;
            char text[200] = {};
            GetWindowTextA(window, text, sizeof text);
            if (s->title && std::string(text) == s->title) s->found = window;
            s->titles += std::string(" [") + text + "]";
            HWND child = nullptr;
            while ((child = FindWindowExA(window, child, "Static", nullptr)) != nullptr) {
                GetWindowTextA(child, text, sizeof text);
                if (text[0]) s->titles += std::string(" \"") + text + "\"";
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search;
}

// The names a file in the folder has, the program's copy left out.
std::vector<std::wstring> FolderFiles(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L".." && name != L"VOVUZIVA.exe") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
        folder = std::wstring(temp) + L"vz_program_" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder.c_str(), nullptr);
        // A copy of its own, so that the program folder is this folder too.
        exe = folder + L"\\VOVUZIVA.exe";
        ASSERT_TRUE(
            CopyFileW(WindowsPath(VZ_BUILD_DIR "/VOVUZIVA.exe").c_str(), exe.c_str(), FALSE))
            << GetLastError();
    }
    void TearDown() override {
        EndProcess();
        DeleteFileW((folder + L"\\VOVUZIVA.exe").c_str());
        // Whatever a run left, read-only or not: a later run may be given the same folder.
        for (const std::wstring& name : FolderFiles(folder)) {
            SetFileAttributesW((folder + L"\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW((folder + L"\\" + name).c_str());
        }
        RemoveDirectoryW(folder.c_str());
    }

    // Started from its copy; the current folder is the test's folder unless named.
    void Start(const std::wstring& arguments, const std::wstring& currentFolder = {}) {
        std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, (currentFolder.empty() ? folder : currentFolder).c_str(),
                                   &startup, &process))
            << GetLastError();
    }

    void EndProcess() {
        if (!process.hProcess) return;
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        process = {};
    }

    // The program's terminal window, waiting for it to appear.
    void CancelStartDialog() {
        struct Search {
            DWORD processId;
        } search{process.dwProcessId};
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                wchar_t name[16] = {};
                GetClassNameW(window, name, 16);
                wchar_t title[64] = {};
                GetWindowTextW(window, title, 64);
                // The first start's terminal type is taken as offered; Cancel there would end
                // the program.
                const bool welcome = std::wstring(title).rfind(L"Welcome to", 0) == 0;
                if (owner == reinterpret_cast<Search*>(data)->processId &&
                    IsWindowVisible(window) && std::wstring(name) == L"#32770")
                    PostMessageW(window, WM_COMMAND, welcome ? IDOK : IDCANCEL, 0);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
    }

    HWND FindProgramWindow() {
        for (int waited = 0; waited < 60000; waited += 100) {
            HWND window = nullptr;
            while ((window = FindWindowExW(nullptr, window, console::TerminalWindowClass,
                                           nullptr)) != nullptr) {
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (owner == process.dwProcessId) return window;
            }
            // A first start asks for the terminal type, and a start without a host opens the
            // communication settings: take the one and cancel the other.
            CancelStartDialog();
            if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) return nullptr;
        }
        return nullptr;
    }

    // Answers the save question with its button: 102 Save, 103 Save As, IDNO (7) No.
    void AnswerSaveQuestion(int button) {
        for (int waited = 0; waited < 30000; waited += 100) {
            WindowSearch s = SearchWindows(process.dwProcessId, "Save Parameters?");
            if (s.found) {
                PostMessageW(s.found, WM_COMMAND, button, 0);
                return;
            }
            Sleep(100);
        }
        ADD_FAILURE() << "no save question; windows:"
                      << SearchWindows(process.dwProcessId, nullptr).titles;
    }

    // Waits for the end of the process; its exit status.
    DWORD WaitForEnd(DWORD timeoutMs) {
        if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "still running; windows:"
                          << SearchWindows(process.dwProcessId, nullptr).titles;
            return 99;
        }
        DWORD status = 99;
        GetExitCodeProcess(process.hProcess, &status);
        return status;
    }

    // Writes the record as the settings file of that name in the folder.
    void WriteSettings(const commands::SettingsRecord& record,
                       const std::wstring& name = L"session.def") {
        std::FILE* f = _wfopen((folder + L"\\" + name).c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(&record, 1, sizeof record, f), sizeof record);
        std::fclose(f);
    }

    bool FileSize(const wchar_t* name, LARGE_INTEGER& size) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW((folder + L"\\" + name).c_str(), GetFileExInfoStandard, &data))
            return false;
        size.LowPart = data.nFileSizeLow;
        size.HighPart = static_cast<LONG>(data.nFileSizeHigh);
        return true;
    }

    std::wstring folder;
    std::wstring exe;
    PROCESS_INFORMATION process{};
};

TEST_F(ProgramTest, FirstStartCreatesTheSettingsFileWhenClosed) {
    Start(L"");
    HWND window = FindProgramWindow();
    ASSERT_NE(window, nullptr) << "no terminal window";
    wchar_t title[100] = {};
    GetWindowTextW(window, title, 100);
    EXPECT_EQ(std::wstring(title), L"Wendrosta -  NOT CONNECTED");

    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    AnswerSaveQuestion(102);
    // After the last question the run ends with the window: it is not hidden
    // first and left standing while the system takes it down.
    bool hiddenWhileRunning = false;
    while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT)
        hiddenWhileRunning |= IsWindow(window) && !IsWindowVisible(window);
    EXPECT_FALSE(hiddenWhileRunning);
    EXPECT_EQ(WaitForEnd(30000), 0u);
    EXPECT_FALSE(IsWindow(window));
    LARGE_INTEGER size{};
    ASSERT_TRUE(FileSize(L"wendrosta.def", size)) << "no settings file";
    EXPECT_EQ(size.QuadPart, static_cast<LONGLONG>(sizeof(commands::SettingsRecord)));
}

// The program's own accelerator table, which the window loads when no
// language module has one.
TEST_F(ProgramTest, AcceleratorTableIsInTheProgram) {
    HMODULE program = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr) << GetLastError();
    HACCEL table = LoadAcceleratorsW(program, L"ACC1");
    ASSERT_NE(table, nullptr) << GetLastError();
    ACCEL entries[64] = {};
    const int count = CopyAcceleratorTableW(table, entries, 64);
    EXPECT_EQ(count, 29);
    auto id = [&](WORD key, BYTE flags) {
        for (int i = 0; i < count; ++i)
            if (entries[i].key == key && (entries[i].fVirt & ~FNOINVERT) == flags)
                return int(entries[i].cmd);
        return -1;
    };
    EXPECT_EQ(id('x', FALT), 115);
    EXPECT_EQ(id('X', FALT), 115);
    EXPECT_EQ(id('1', FALT), 3053);
    EXPECT_EQ(id('z', FALT), 309);
    EXPECT_EQ(id(VK_INSERT, FVIRTKEY | FCONTROL), 201);
    EXPECT_EQ(id(VK_INSERT, FVIRTKEY | FSHIFT), 204);
    DestroyAcceleratorTable(table);
    FreeLibrary(program);
}

// "/C" asks for a settings file; when none is chosen the program ends.
TEST_F(ProgramTest, ChoosingASettingsFileSaysWhyItCannot) {
    Start(L"/C");
    WindowSearch found{};
    for (int waited = 0; waited < 30000 && !found.found; waited += 100) {
        Sleep(100);
        found = SearchWindows(process.dwProcessId, nullptr);
        if (found.titles.find("Choose a settings file") == std::string::npos) continue;
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<WindowSearch*>(data);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (owner == s->processId && IsWindowVisible(window)) s->found = window;
                return s->found == nullptr;
            },
            reinterpret_cast<LPARAM>(&found));
    }
    ASSERT_NE(found.found, nullptr)
        << "no message; windows:" << SearchWindows(process.dwProcessId, nullptr).titles;
    PostMessageW(found.found, WM_COMMAND, IDCANCEL, 0);
    EXPECT_NE(WaitForEnd(30000), 99u);
}

// The process's visible window whose title holds the text; nullptr when none.
HWND WindowTitled(DWORD processId, const wchar_t* text) {
    struct Search {
        DWORD processId;
        const wchar_t* text;
        HWND found = nullptr;
    } search{processId, text};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t title[100] = {};
            GetWindowTextW(window, title, 100);
            if (owner == s->processId && IsWindowVisible(window) &&
                std::wstring(title).find(s->text) != std::wstring::npos)
                s->found = window;
            return s->found == nullptr;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Whether the process shows a dialog.
bool ProcessDialog(DWORD processId) {
    struct Search {
        DWORD processId;
        bool found = false;
    } search{processId};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            s->found |= owner == s->processId && IsWindowVisible(window) &&
                        std::wstring(name) == L"#32770";
            return !s->found;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A settings file chosen at start whose full path is longer than the system's file calls take
// is loaded, and the save at the end replaces that file: the chosen name is never cut into the
// name of another.
TEST_F(ProgramTest, AChosenSettingsFileWithALongPathIsLoadedAndSavedUnderItsOwnName) {
    const std::wstring name = std::wstring(236, L'l') + L".def";
    ASSERT_GE(folder.size() + 1 + name.size(), static_cast<size_t>(MAX_PATH));
    commands::SettingsRecord record = commands::DefaultSettings();
    record.SplashSeconds.Set(1);
    record.BeepIdle = 0;
    ASSERT_NO_FATAL_FAILURE(WriteSettings(record, name));

    Start(L"/C");
    HWND chooser = nullptr;
    for (int waited = 0; waited < 30000 && !chooser; waited += 100, Sleep(100))
        chooser = WindowTitled(process.dwProcessId, L"Choose a settings file");
    ASSERT_NE(chooser, nullptr) << SearchWindows(process.dwProcessId, nullptr).titles;
    // The folder's only settings file is the one offered.
    PostMessageW(chooser, WM_COMMAND, IDOK, 0);

    // Loaded: no first start asks for a terminal type before the start without a host opens the
    // communication settings.
    HWND welcome = nullptr, communication = nullptr;
    for (int waited = 0; waited < 30000 && !welcome && !communication; waited += 100, Sleep(100)) {
        welcome = WindowTitled(process.dwProcessId, L"Welcome to");
        communication = WindowTitled(process.dwProcessId, L"Communication Settings");
    }
    ASSERT_EQ(welcome, nullptr) << "the chosen file was not loaded";
    HWND window = FindProgramWindow();
    ASSERT_NE(window, nullptr) << SearchWindows(process.dwProcessId, nullptr).titles;
    // Beep Idle on from the menu once the start's dialogs are gone, then the end with Save.
    for (int waited = 0, quiet = 0; waited < 20000 && quiet < 20; waited += 100, Sleep(100)) {
        quiet = ProcessDialog(process.dwProcessId) ? 0 : quiet + 1;
        CancelStartDialog();
    }
    ASSERT_TRUE(PostMessageW(window, WM_COMMAND, 302, 0));
    Sleep(1000);
    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    AnswerSaveQuestion(102);
    EXPECT_EQ(WaitForEnd(30000), 0u);

    EXPECT_EQ(FolderFiles(folder), std::vector<std::wstring>{name});
    std::FILE* f = _wfopen((folder + L"\\" + name).c_str(), L"rb");
    ASSERT_NE(f, nullptr);
    commands::SettingsRecord saved{};
    EXPECT_EQ(std::fread(&saved, 1, sizeof saved, f), sizeof saved);
    std::fclose(f);
    EXPECT_NE(saved.BeepIdle, 0);
}

TEST_F(ProgramTest, WithoutASettingsFileNothingIsWritten) {
    Start(L"NONE");
    HWND window = FindProgramWindow();
    ASSERT_NE(window, nullptr) << "no terminal window";
    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    AnswerSaveQuestion(IDNO);
    EXPECT_EQ(WaitForEnd(30000), 0u);
    LARGE_INTEGER size{};
    EXPECT_FALSE(FileSize(L"wendrosta.def", size));
}

// A PLAN32.DLL in the current folder, where downloads land, is never loaded;
// one beside the program is loaded only once PicLan is the method in use,
// which a start on the default settings is not. The tests' own library
// leaves a mark file when it is loaded.
TEST_F(ProgramTest, AStartLoadsNoPicLanLibraryFromTheCurrentFolderNorUnasked) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring library(self);
    library = library.substr(0, library.find_last_of(L'\\') + 1) + L"PLAN32.DLL";
    const std::wstring downloads = folder + L"\\downloads";
    const std::wstring mark = folder + L"\\plan-loaded";
    ASSERT_TRUE(CreateDirectoryW(downloads.c_str(), nullptr));
    SetEnvironmentVariableW(L"VZ_PLAN_MARK", mark.c_str());
    for (const std::wstring& place : {downloads, folder}) {
        SCOPED_TRACE(place == folder ? "beside the program" : "in the current folder");
        const std::wstring copy = place + L"\\PLAN32.DLL";
        ASSERT_TRUE(CopyFileW(library.c_str(), copy.c_str(), FALSE)) << GetLastError();
        Start(L"NONE", downloads);
        EXPECT_NE(FindProgramWindow(), nullptr) << "no terminal window";
        EndProcess();
        EXPECT_EQ(GetFileAttributesW(mark.c_str()), INVALID_FILE_ATTRIBUTES)
            << "the program loaded PLAN32.DLL";
        DeleteFileW(mark.c_str());
        DeleteFileW(copy.c_str());
    }
    SetEnvironmentVariableW(L"VZ_PLAN_MARK", nullptr);
    RemoveDirectoryW(downloads.c_str());
}

TEST_F(ProgramTest, NamedSettingsFileIsLoadedAndItsRunTimeLimitEndsTheProgram) {
    // Defaults with a three-second limit on the run.
    commands::SettingsRecord record = commands::DefaultSettings();
    record.InactivityTimeout.Set(3);
    ASSERT_NO_FATAL_FAILURE(WriteSettings(record));

    Start(L"session.def");
    ASSERT_NE(FindProgramWindow(), nullptr) << "no terminal window";
    // Unchanged settings end without a question.
    EXPECT_EQ(WaitForEnd(30000), 0u);
}

TEST_F(ProgramTest, LoadedSettingsCloseWithoutAQuestion) {
    commands::SettingsRecord record = commands::DefaultSettings();
    ASSERT_NO_FATAL_FAILURE(WriteSettings(record));

    Start(L"session.def");
    HWND window = FindProgramWindow();
    ASSERT_NE(window, nullptr) << "no terminal window";
    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    EXPECT_EQ(WaitForEnd(30000), 0u);
}

// A window title kept in the settings is the window's title from the start, before any
// connection is made.
TEST_F(ProgramTest, TheSavedTitleShowsFromTheStart) {
    commands::SettingsRecord record = commands::DefaultSettings();
    record.WindowTitle = std::string("SAVED TITLE");
    record.SplashSeconds.Set(1);
    ASSERT_NO_FATAL_FAILURE(WriteSettings(record));

    Start(L"session.def");
    HWND window = FindProgramWindow();
    ASSERT_NE(window, nullptr) << "no terminal window";
    wchar_t title[100] = {};
    for (int waited = 0; waited < 5000; waited += 100, Sleep(100)) {
        GetWindowTextW(window, title, 100);
        if (std::wstring(title) == L"SAVED TITLE") break;
    }
    EXPECT_EQ(std::wstring(title), L"SAVED TITLE");
    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    EXPECT_EQ(WaitForEnd(30000), 0u);
}

// The visible dialog the terminal window owns; nullptr when none.
HWND OwnedDialog(HWND window) {
    struct Search {
        HWND owner;
        HWND found = nullptr;
    } search{window};
    EnumWindows(
        [](HWND w, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            wchar_t name[16] = {};
            GetClassNameW(w, name, 16);
            if (GetWindow(w, GW_OWNER) == s->owner && IsWindowVisible(w) &&
                std::wstring(name) == L"#32770")
                s->found = w;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The about box greets at every start: by default with its OK button until
// it is pressed (or five seconds pass), with a time of its own in the settings
// without the button, gone when that time is up. The keyboard stays with the
// terminal window.
TEST_F(ProgramTest, TheStartUpGreetingStaysAsLongAsTheSettingsSay) {
    for (const uint16_t seconds : {0, 1}) {
        SCOPED_TRACE(seconds);
        commands::SettingsRecord record = commands::DefaultSettings();
        record.SplashSeconds.Set(seconds);
        ASSERT_NO_FATAL_FAILURE(WriteSettings(record));

        Start(L"session.def");
        HWND window = FindProgramWindow();
        ASSERT_NE(window, nullptr) << "no terminal window";
        HWND greeting = nullptr;
        for (int waited = 0; waited < 3000 && !greeting; waited += 50, Sleep(50))
            greeting = OwnedDialog(window);
        ASSERT_NE(greeting, nullptr) << SearchWindows(process.dwProcessId, nullptr).titles;
        EXPECT_NE(GetForegroundWindow(), greeting);
        EXPECT_EQ(IsWindowVisible(GetDlgItem(greeting, IDOK)) != FALSE, seconds == 0);
        if (seconds == 0) {
            // Still there after the time a setting of one second would give.
            Sleep(1500);
            EXPECT_TRUE(IsWindow(greeting));
            PostMessageW(greeting, WM_COMMAND, IDOK, 0);
        }
        for (int waited = 0; waited < 3000 && IsWindow(greeting); waited += 50) Sleep(50);
        EXPECT_FALSE(IsWindow(greeting));
        EXPECT_TRUE(IsWindow(window));
        ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
        EXPECT_EQ(WaitForEnd(30000), 0u);
        EndProcess();
    }
}

// The client area's pixel as the display shows it.
COLORREF ScreenPixel(HWND window, int x, int y) {
    POINT at{x, y};
    ClientToScreen(window, &at);
    HDC screen = GetDC(nullptr);
    const COLORREF colour = GetPixel(screen, at.x, at.y);
    ReleaseDC(nullptr, screen);
    return colour;
}

TEST_F(ProgramTest, TheSettingsPictureShowsBehindTheTextAndTakesItsAdjustment) {
    // A 200 x 100 picture, the left half red and the right half blue.
    const std::wstring picture = folder + L"\\halves.bmp";
    const int w = 200, h = 100, row = w * 3;
    std::string bmp(14 + 40 + row * h, '\0');
    bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[14] = 40, bmp[18] = char(w), bmp[22] = char(h);
    bmp[26] = 1, bmp[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bmp[54 + y * row + 3 * x + (x < w / 2 ? 2 : 0)] = char(255);
    for (const int brightness : {1000, 2000}) {
        SCOPED_TRACE(brightness);
        std::FILE* p = _wfopen(picture.c_str(), L"wb");
        ASSERT_NE(p, nullptr);
        std::fwrite(bmp.data(), 1, bmp.size(), p);
        std::fclose(p);
        commands::SettingsRecord record = commands::DefaultSettings();
        record.BmpFileName = std::string(picture.begin(), picture.end());
        record.SplashSeconds.Set(1);
        record.BmpMode = 0;
        record.BmpAdjustX.Set(static_cast<uint16_t>(brightness));
        ASSERT_NO_FATAL_FAILURE(WriteSettings(record));

        Start(L"session.def");
        HWND window = FindProgramWindow();
        ASSERT_NE(window, nullptr) << "no terminal window";
        COLORREF left = 0, right = 0;
        for (int waited = 0; waited < 10000; waited += 100) {
            Sleep(100);
            left = ScreenPixel(window, 60, 60);
            right = ScreenPixel(window, 160, 60);
            if (left == (brightness == 1000 ? RGB(255, 0, 0) : RGB(255, 255, 255))) break;
        }
        if (brightness == 1000) {
            EXPECT_EQ(left, RGB(255, 0, 0));
            EXPECT_EQ(right, RGB(0, 0, 255));
        } else {
            EXPECT_EQ(left, RGB(255, 255, 255));
            EXPECT_EQ(right, RGB(255, 255, 255));
        }
        ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
        EXPECT_EQ(WaitForEnd(30000), 0u);
        EndProcess();
    }
    DeleteFileW(picture.c_str());
}

// The settings file saved where the command line named it: by its short alias (a long name, one
// the code page cannot spell) the file keeps its own name and gets the new record; a file that
// cannot be written over stays as it was, and nothing is left beside either.
TEST_F(ProgramTest, SavingTheSettingsKeepsTheFilesNameAndLeavesALockedFileAlone) {
    struct Case {
        const wchar_t* name;
        bool byAlias;
        bool locked;
    };
    const Case cases[] = {{L"long settings name.def", true, false},
                          {L"r\u00e9glages \u65e5\u672c.def", true, false},
                          {L"locked.def", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        for (const std::wstring& name : FolderFiles(folder)) {
            SetFileAttributesW((folder + L"\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW((folder + L"\\" + name).c_str());
        }
        const std::wstring file = folder + L"\\" + c.name;
        commands::SettingsRecord record = commands::DefaultSettings();
        record.SplashSeconds.Set(1);
        ASSERT_NO_FATAL_FAILURE(WriteSettings(record, c.name));
        if (c.locked) SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
        std::wstring named = file;
        if (c.byAlias) {
            wchar_t alias[MAX_PATH] = {};
            ASSERT_GT(GetShortPathNameW(file.c_str(), alias, MAX_PATH), 0u);
            named = alias;
            ASSERT_NE(named, file) << "no short alias";
        }

        // A start-up key changes the title, saves the settings and ends the run.
        Start(L"\"" + named + L"\" \"/DZ<F6>TITLE SAVED|<F6>DEFAULTS|<F6>END|\" Z");
        for (int waited = 0; waited < 60000; waited += 100) {
            CancelStartDialog();
            if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) break;
            // A failed save may stop the key's macro before its END: the window is closed
            // instead (a file that cannot be written is not asked about).
            if (waited == 20000) {
                HWND window = nullptr;
                while ((window = FindWindowExW(nullptr, window, console::TerminalWindowClass,
                                               nullptr)) != nullptr) {
                    DWORD owner = 0;
                    GetWindowThreadProcessId(window, &owner);
                    if (owner == process.dwProcessId) PostMessageW(window, WM_CLOSE, 0, 0);
                }
            }
        }
        EXPECT_NE(WaitForEnd(1000), 99u);
        EndProcess();

        EXPECT_EQ(FolderFiles(folder), std::vector<std::wstring>{c.name});
        commands::SettingsRecord onDisk{};
        std::FILE* f = _wfopen(file.c_str(), L"rb");
        ASSERT_NE(f, nullptr) << "the file is gone from its name";
        EXPECT_EQ(std::fread(&onDisk, 1, sizeof onDisk, f), sizeof onDisk);
        std::fclose(f);
        EXPECT_EQ(onDisk.WindowTitle.View(), c.locked ? "" : "SAVED");
    }
}

}  // namespace
