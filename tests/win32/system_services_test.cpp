// The tick clock, directory search, file times and program launch on Windows.

#include "console/system_services.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commands/outside_services.h"
#include "commands/variables.h"
#include "commands/win32/outside_services_win32.h"
#include "commands/win32/variables_win32.h"
#include "console/dos_time.h"
#include "console/download_folder.h"
#include "console/file_search.h"
#include "console/program_launch.h"
#include "console/text/utf8.h"
#include "console/tick_clock.h"
#include "console/win32/install_services.h"
#include "console/win32/library_load.h"

namespace {

namespace fs = std::filesystem;
using namespace console;

class Win32Services : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::InstallWin32Services();
        ResetTickClock();
        ResetDosState();
        ResetProgramLaunch();
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, temp);
        dir = fs::path(temp) / ("vz_services_" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        ResetProgramLaunch();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Path(const char* name) { return (dir / name).string(); }
    fs::path dir;
};

// The program's own folder and a settings file named on its command line are spelt in the ANSI
// code page: a name it holds as it is, one beyond it by its short form, which names the same
// file, never by the best fit that names the decoy beside it ("Ωprog" as "Oprog"); with no short
// form the name keeps a "?", which names no file.
TEST_F(Win32Services, APathBeyondTheCodePageIsSpeltByItsShortFormNeverByItsBestFit) {
    fs::create_directories(dir / L"\x03A9prog");
    fs::create_directories(dir / L"Oprog");
    std::ofstream(dir / L"\x03A9prog" / L"set.def") << "mine";
    std::ofstream(dir / L"Oprog" / L"set.def") << "decoy";
    const std::wstring wide = (dir / L"\x03A9prog" / L"set.def").wstring();
    std::string spelt;
    ASSERT_TRUE(SystemPathFromWide(std::u16string(wide.begin(), wide.end()), spelt));
    std::ifstream in(spelt);  // the narrow name, as the settings file is opened
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "mine") << spelt;

    EXPECT_TRUE(SystemPathFromWide(u"C:\\caf\u00e9.def", spelt));
    EXPECT_EQ(spelt, "C:\\caf\xE9.def");
    EXPECT_FALSE(SystemPathFromWide(u"C:\\nowhere\\\u03A9.def", spelt));
    EXPECT_EQ(spelt, "C:\\nowhere\\?.def");
    // A character beyond the BMP is one character: one "?", not one per surrogate.
    EXPECT_FALSE(SystemPathFromWide(u"C:\\nowhere\\p\U0001F600w.def", spelt));
    EXPECT_EQ(spelt, "C:\\nowhere\\p?w.def");
    EXPECT_EQ(platform::CurrentSystem().WideToAnsi(u"\U0001F600\u00e9\U0001F600"), "?\xE9?");
}

// The system's strings are read wide: the environment, the temporary folder, the current folder,
// a full path and the download folder under the user's profile name a folder the ANSI code page
// cannot spell ("Ωmega", "t😀é€") by itself, never by its best fit, which names the decoy beside
// it ("Omega"): in UTF-8 exactly, in the ANSI code page by its short form. A value that is no path
// is exact in UTF-8 and spelt with "?" in the page, never as another name.
TEST_F(Win32Services, SystemStringsNameTheirOwnFolderNeverTheBestFitsDecoy) {
    ASSERT_EQ(GetACP(), 1252u) << "the decoys are the best fits of code page 1252";
    platform::InstallOutsideServicesWin32();
    commands::InstallWin32VariableSources();
    const fs::path omega = dir / L"\x03A9mega", decoy = dir / L"Omega";
    const fs::path emoji = dir / L"t\xD83D\xDE00\x00E9\x20AC";
    for (const fs::path& folder : {omega, decoy, emoji}) fs::create_directories(folder);
    std::ofstream(omega / "set.def") << "mine";
    std::ofstream(decoy / "set.def") << "decoy";
    const auto utf8 = [](const fs::path& p) {
        const std::wstring w = p.wstring();
        return WideToUtf8(std::u16string(w.begin(), w.end()));
    };
    // What a narrow name (the ANSI code page's) opens.
    const auto readNarrow = [](const std::string& name) {
        std::ifstream in(name);
        std::string text;
        std::getline(in, text);
        return text;
    };
    const auto setEnv = [](const wchar_t* name, const fs::path& value) {
        SetEnvironmentVariableW(name, value.wstring().c_str());
    };

    setEnv(L"VZ_DIR", omega);
    EXPECT_EQ(commands::ExpandVariablesUtf8("${VZ_DIR}\\set.def"), utf8(omega / "set.def"));
    EXPECT_EQ(readNarrow(GetEnv("VZ_DIR") + "\\set.def"), "mine");
    EXPECT_EQ(readNarrow(commands::ExpandVariables("${VZ_DIR}\\set.def")), "mine");
    SetEnvironmentVariableW(L"VZ_NAME", L"J\x00FCrgen\xD83D\xDE00");
    EXPECT_EQ(commands::ExpandVariablesUtf8("${VZ_NAME}"), "J\xC3\xBCrgen\xF0\x9F\x98\x80");
    EXPECT_EQ(commands::ExpandVariables("${VZ_NAME}"), "J\xFCrgen?");

    // The media devices' temporary file is made in the temporary folder itself.
    wchar_t oldTemp[MAX_PATH] = {}, oldTmp[MAX_PATH] = {};
    GetEnvironmentVariableW(L"TEMP", oldTemp, MAX_PATH);
    GetEnvironmentVariableW(L"TMP", oldTmp, MAX_PATH);
    setEnv(L"TEMP", omega);
    setEnv(L"TMP", omega);
    const std::string temp = platform::CurrentMedia().MakeTempFileName();
    SetEnvironmentVariableW(L"TEMP", oldTemp);
    SetEnvironmentVariableW(L"TMP", oldTmp);
    ASSERT_FALSE(temp.empty());
    EXPECT_TRUE(std::ofstream(temp).good()) << temp;
    int made = 0;
    for (const auto& entry : fs::directory_iterator(omega)) made += entry.path().extension() == ".tmp";
    EXPECT_EQ(made, 1);
    for (const auto& entry : fs::directory_iterator(decoy))
        EXPECT_NE(entry.path().extension(), ".tmp") << "in the decoy";

    // The current folder, and a name completed from it.
    wchar_t oldCurrent[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, oldCurrent);
    ASSERT_TRUE(SetCurrentDirectoryW(omega.wstring().c_str()));
    EXPECT_EQ(readNarrow(GetDirPChar(0) + "\\set.def"), "mine");
    EXPECT_EQ(readNarrow(FExpand("set.def")), "mine");
    EXPECT_EQ(commands::ExpandVariablesUtf8("${OZM_CURDIR}"), utf8(omega));
    SetCurrentDirectoryW(oldCurrent);

    // Downloads go under the profile folder of its own name.
    wchar_t oldProfile[MAX_PATH] = {};
    GetEnvironmentVariableW(L"USERPROFILE", oldProfile, MAX_PATH);
    setEnv(L"USERPROFILE", emoji);
    const std::string downloads = DownloadFolder({});
    SetEnvironmentVariableW(L"USERPROFILE", oldProfile);
    EXPECT_TRUE(fs::is_directory(emoji / "Downloads" / "Wendrosta")) << downloads;
    std::ofstream(downloads + "\\got.bin") << "x";
    EXPECT_TRUE(fs::exists(emoji / "Downloads" / "Wendrosta" / "got.bin")) << downloads;
    commands::ResetVariableSources();
    platform::SetShellServices(nullptr);
    platform::SetMediaServices(nullptr);
    platform::SetDdeServices(nullptr);
    platform::SetAutomationServices(nullptr);
    platform::SetScriptServices(nullptr);
}

TEST_F(Win32Services, TicksFollowTheSystemCounter) {
    uint32_t ms = GetTickCount();
    int32_t ticks = BiosTicks();
    uint64_t expected = (ms & 0x7FFFFFFFu) / 55;  // the system has run far less than 24 days here
    if (expected > static_cast<uint64_t>(TicksPerDay)) expected = (expected - 1) % TicksPerDay + 1;
    EXPECT_LE(static_cast<uint64_t>(ticks) - expected, 2u);

    int32_t deadline = DeadlineAfterTicks(2);
    EXPECT_FALSE(DeadlinePassed(deadline));
    Sleep(250);
    EXPECT_TRUE(DeadlinePassed(deadline));

    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    FineDelay(100);  // 10 ms
    QueryPerformanceCounter(&b);
    EXPECT_GE((b.QuadPart - a.QuadPart) * 1000 / f.QuadPart, 9);
}

TEST_F(Win32Services, SystemErrorTextsHaveNoLineEnd) {
    platform::SystemServices& system = platform::CurrentSystem();
    // Error 2 is "file not found" in every language the system has.
    for (const uint16_t language : {uint16_t{0}, uint16_t{0x0409}, uint16_t{0x7FFF}}) {
        SCOPED_TRACE(language);
        const std::string text = system.ErrorMessage(ERROR_FILE_NOT_FOUND, language);
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.back(), '\n');
        EXPECT_NE(text.back(), '\r');
    }
    EXPECT_EQ(system.ErrorMessage(0x20001234u, 0), "");
}

TEST_F(Win32Services, SearchAndFileTimes) {
    for (const char* name : {"one.txt", "two.txt", "three.dat"}) std::ofstream(dir / name) << "x";
    fs::create_directory(dir / "folder");
    SearchRec rec;
    int files = 0;
    for (FindFirst(Path("*.TXT"), faArchive, rec); dosState.DosError == 0; FindNext(rec)) ++files;
    EXPECT_EQ(files, 2);
    EXPECT_EQ(dosState.DosError, 18);
    EXPECT_EQ(rec.FindHandle, 0u);
    FindFirst(Path("fold*"), faDirectory, rec);
    EXPECT_EQ(dosState.DosError, 0);
    EXPECT_EQ(rec.Name, "folder");
    FindClose(rec);

    std::FILE* f = std::fopen(Path("one.txt").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    int32_t packed = 0;
    PackTime(DateTime{2001, 2, 3, 4, 5, 6}, packed);
    EXPECT_EQ(SetFTime(f, packed), 0);
    int32_t read = 0;
    EXPECT_EQ(GetFTime(f, read), 0);
    std::fclose(f);
    EXPECT_EQ(read, packed);

    EXPECT_TRUE(FileIsWritable(Path("one.txt")));
    EXPECT_FALSE(FileIsWritable(Path("none.txt")));
    EXPECT_EQ(FExpand(Path("folder\\..\\one.txt")), Path("one.txt"));
    SetEnvironmentVariableA("VZ_TEST_VALUE", "abc");
    EXPECT_EQ(GetEnv("VZ_TEST_VALUE"), "abc");
    EXPECT_EQ(GetEnv("VZ_TEST_NOT_SET"), "");
}

TEST_F(Win32Services, LaunchAndWaitForExitCode) {
    std::u16string title = u"Terminal";
    std::vector<std::u16string> titles;
    int pumps = 0;
    programLaunch.windowTitle = [&] { return title; };
    programLaunch.setWindowTitle = [&](std::u16string_view t) { titles.emplace_back(t); };
    programLaunch.pumpWindowMessages = [&] { ++pumps; };

    ExecProgram(u"cmd.exe", u"/c exit 3", true, SW_HIDE);
    EXPECT_EQ(dosState.DosError, 0);
    EXPECT_EQ(dosState.DosExitCode, 3);
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"Terminal (waiting)", u"Terminal"}));
    EXPECT_EQ(ProcessStatusText(), "3");
    EXPECT_NE(programLaunch.LastProcessId, 0u);

    ExecProgram(u"vz_no_such_program_here", u"", true, SW_HIDE);
    EXPECT_EQ(dosState.DosError, 2);
    EXPECT_EQ(ProcessStatusText(), "error");
}

TEST_F(Win32Services, BatchFileStandsInForAMissingProgram) {
    std::ofstream(dir / "MYJOB.BAT") << "@exit 7\r\n";
    std::u16string program = (dir / "MYJOB").u16string();
    ExecProgram(program, u"A B", true, SW_HIDE);
    EXPECT_EQ(dosState.DosError, 0);
    EXPECT_EQ(dosState.DosExitCode, 7);
}

// RUN and LAUNCH of a program named without a folder never take one from the
// current folder, where downloads may lie; named with ".\\" they do.
TEST_F(Win32Services, AProgramNamedWithoutAFolderIsNotTakenFromTheCurrentFolder) {
    std::ofstream(dir / "VZHERE.BAT") << "@exit 9\r\n";
    wchar_t previous[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(dir.wstring().c_str()));
    ExecProgram(u"vzhere", u"", true, SW_HIDE);
    EXPECT_EQ(dosState.DosError, 2);
    ExecProgram(u".\\vzhere", u"", true, SW_HIDE);
    EXPECT_EQ(dosState.DosError, 0);
    EXPECT_EQ(dosState.DosExitCode, 9);
    // The system's own programs are still found by name.
    ExecProgram(u"cmd", u"/c exit 4", true, SW_HIDE);
    EXPECT_EQ(dosState.DosError, 0);
    EXPECT_EQ(dosState.DosExitCode, 4);
    SetCurrentDirectoryW(previous);
}

// The system's libraries come from the system folder even with a library of
// that name beside the program: the tests' PicLan library, which leaves a mark
// when it is loaded, stands in for a downloaded one.
TEST_F(Win32Services, SystemLibrariesComeFromTheSystemFolderOnly) {
    wchar_t self[MAX_PATH] = {}, system[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    const fs::path beside = fs::path(self).parent_path();
    const std::wstring mark = (dir / "loaded").wstring();
    SetEnvironmentVariableW(L"VZ_PLAN_MARK", mark.c_str());
    for (const wchar_t* name : {L"RICHED20.DLL", L"WININET.DLL", L"MAPI32.DLL"}) {
        SCOPED_TRACE(fs::path(name).string());
        const fs::path copy = beside / name;
        ASSERT_TRUE(CopyFileW((beside / L"PLAN32.DLL").c_str(), copy.c_str(), TRUE));
        HMODULE library = LoadSystemLibrary(name);
        wchar_t loaded[MAX_PATH] = {};
        if (library != nullptr) GetModuleFileNameW(library, loaded, MAX_PATH);
        EXPECT_EQ(_wcsnicmp(loaded, system, n), 0) << fs::path(loaded).string();
        EXPECT_FALSE(fs::exists(mark));
        if (library != nullptr) FreeLibrary(library);
        DeleteFileW(copy.c_str());
        DeleteFileW(mark.c_str());
    }
    SetEnvironmentVariableW(L"VZ_PLAN_MARK", nullptr);
}

}  // namespace
