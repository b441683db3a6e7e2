/*
 * Exercises the DOS-style system services: path splitting, packed DOS times, file search with
 * attribute masks, file times and writability, environment and path expansion, ANSI spelling, and
 * program launching. Results are read from the shared dosState and programLaunch records, so each
 * fixture resets them first. TempFolder builds a scratch folder for each test. LaunchTest runs
 * ExecProgram against a FakeSystem and installs lambdas that record title changes and count
 * message pumps, so a launch's effects show in those records, in system.started and in dosState.
 */
#include "console/system_services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "console/dos_time.h"
#include "console/file_search.h"
#include "console/program_launch.h"
#include "fake_system.h"

namespace {

namespace fs = std::filesystem;
using namespace console;

// The folder part runs through the last '\\', '/' or ':'. The extension starts at the last dot of
// the name alone: "NAME.TXT.TXT" keeps "NAME.TXT" as the name, and the dot in "dir.d/" makes no
// extension.
TEST(PathSplit, FolderNameAndExtension) {
    struct Case {
        const char* path;
        const char *dir, *name, *ext;
    } cases[] = {{"C:\\DIR\\NAME.TXT", "C:\\DIR\\", "NAME", ".TXT"},
                 {"C:\\DIR\\NAME.TXT.TXT", "C:\\DIR\\", "NAME.TXT", ".TXT"},
                 {"C:\\DIR\\NAME", "C:\\DIR\\", "NAME", ""},
                 {"A:FILE.X", "A:", "FILE", ".X"},
                 {"dir.d/plain", "dir.d/", "plain", ""},
                 {"", "", "", ""}};
    for (const Case& c : cases) {
        std::string dir, name, ext;
        FSplit(c.path, dir, name, ext);
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
    }
    std::string dir, name, ext;
    // The three trailing arguments cap folder, name and extension lengths. 5, 4 and 3 give
    // "C:\\LO", "LONG" and ".LO", so the extension's cap counts its dot.
    FSplit("C:\\LONGFOLDER\\LONGNAME.LONGEXT", dir, name, ext, 5, 4, 3);
    EXPECT_EQ(dir + "|" + name + "|" + ext, "C:\\LO|LONG|.LO");
    std::string onlyName;
    // A nullptr output is skipped; only the name is filled.
    FileSplitPChar("X:\\A\\B.C", nullptr, &onlyName, nullptr);
    EXPECT_EQ(onlyName, "B");
}

// Worked packing: the year is stored as year minus 1980 (2001 gives 21) in bits 25 and up. The
// seconds are stored halved (6 gives 3), so an even second comes back exactly.
TEST(DosTime, PackAndUnpack) {
    DateTime t{2001, 2, 3, 4, 5, 6};
    int32_t packed = 0;
    PackTime(t, packed);
    EXPECT_EQ(static_cast<uint32_t>(packed),
              (21u << 25) | (2u << 21) | (3u << 16) | (4u << 11) | (5u << 5) | 3u);
    DateTime back;
    UnpackTime(packed, back);
    EXPECT_EQ(back.second, 6);
    EXPECT_EQ(back.year, 2001);
    EXPECT_EQ(back.minute, 5);
    // A field out of range stays within its own bits.
    PackTime(DateTime{2001, 2, 3, 4, 99, 6}, packed);
    UnpackTime(packed, back);
    EXPECT_EQ(back.hour, 4);
    EXPECT_EQ(back.second, 6);
}

class TempFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps parallel test processes apart. remove_all first clears
        // anything left under the same name.
        dir = fs::temp_directory_path() / ("vz_search_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "sub");
        // Each file holds the 4 bytes "data". Two match *.txt in differing letter case, one does
        // not, and the dot-prefixed one is expected to be left out of the faArchive search.
        for (const char* name : {"a.txt", "b.TXT", "c.dat", ".hidden.txt"})
            std::ofstream(dir / name) << "data";
        // Every search result is judged by dosState.DosError, so it must start from a known state.
        ResetDosState();
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Pattern(const char* mask) { return (dir / mask).string(); }
    fs::path dir;
};

TEST_F(TempFolder, SearchByPatternAndKind) {
    SearchRec rec;
    std::vector<std::string> names;
    // The loop ends when DosError stops being 0; FindNext sets it to 18 once the entries run out.
    for (FindFirst(Pattern("*.txt"), faArchive, rec); dosState.DosError == 0; FindNext(rec))
        names.push_back(rec.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.TXT"}))
        << "letter case ignored, hidden left out";
    // After the end, the handle is 0 and the record cleared, and a further FindNext keeps
    // reporting 18.
    EXPECT_EQ(dosState.DosError, 18);
    EXPECT_EQ(rec.FindHandle, 0u);
    EXPECT_EQ(rec.Name, "") << "the record is cleared at the end";
    FindNext(rec);
    EXPECT_EQ(dosState.DosError, 18);

    names.clear();
    // "*" with faAnyFile also yields ".", "..", the folder and the dot-prefixed file, giving 7
    // entries.
    for (FindFirst(Pattern("*"), faAnyFile, rec); dosState.DosError == 0; FindNext(rec))
        names.push_back(rec.Name);
    EXPECT_EQ(names.size(), 7u) << ". .. sub and four files";

    // "?" matches one character, and faDirectory lets the folder through with its directory bit in
    // Attr.
    FindFirst(Pattern("su?"), faDirectory, rec);
    ASSERT_EQ(dosState.DosError, 0);
    EXPECT_EQ(rec.Name, "sub");
    EXPECT_EQ(rec.Attr & faDirectory, faDirectory);
    // This search stopped before its end, so FindClose gives its handle back.
    FindClose(rec);

    // Attribute 0 still finds a plain file. Time is a packed DOS time, so UnpackTime reads it.
    FindFirst(Pattern("a.txt"), 0, rec);
    ASSERT_EQ(dosState.DosError, 0);
    EXPECT_EQ(rec.Size, 4);
    DateTime t;
    UnpackTime(rec.Time, t);
    EXPECT_GE(t.year, 2020);
    FindClose(rec);

    // A pattern that matches nothing and a folder that does not exist both report 18.
    FindFirst(Pattern("*.none"), faAnyFile, rec);
    EXPECT_EQ(dosState.DosError, 18);
    FindFirst((dir / "missing" / "*.*").string(), faAnyFile, rec);
    EXPECT_EQ(dosState.DosError, 18);
}

TEST_F(TempFolder, FileTimesAndWritability) {
    std::string name = (dir / "a.txt").string();
    // "r+b" opens for update without truncating, so the 4 bytes stay.
    std::FILE* f = std::fopen(name.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    int32_t packed = 0;
    PackTime(DateTime{2001, 2, 3, 4, 5, 6}, packed);
    std::fputs("more", f);  // pending output must not move the time again
    // SetFTime and GetFTime return 0 on success, and reading back the same packed value shows the
    // set time survives the pending write.
    EXPECT_EQ(SetFTime(f, packed), 0);
    int32_t read = 0;
    EXPECT_EQ(GetFTime(f, read), 0);
    std::fclose(f);
    EXPECT_EQ(read, packed);

    // FileIsWritable is false both for a missing path and for a folder.
    EXPECT_TRUE(FileIsWritable(name));
    EXPECT_FALSE(FileIsWritable((dir / "missing").string()));
    EXPECT_FALSE(FileIsWritable((dir / "sub").string()));
}

TEST(Environment, VariablesAndPaths) {
    ::setenv("VZ_TEST_VALUE", std::string(300, 'v').c_str(), 1);
    // GetEnv caps the value at 255 characters; here 300 'v's come back as 255.
    EXPECT_EQ(GetEnv("VZ_TEST_VALUE"), std::string(255, 'v'));
    ::unsetenv("VZ_TEST_VALUE");
    // An unset variable reads as an empty string.
    EXPECT_EQ(GetEnv("VZ_TEST_VALUE"), "");
    // FExpand resolves "x/.." against the current folder, whether or not x exists.
    std::string full = FExpand("x/../y.txt");
    EXPECT_EQ(full, (fs::current_path() / "y.txt").string());
    EXPECT_FALSE(GetCurrentDirW().empty());
}

// The portable spelling in the ANSI code page agrees with the system's: a character beyond the
// BMP, which the page lacks, is one "?", not one for each of its surrogates.
TEST(AnsiSpelling, ACharacterBeyondTheBmpIsOneQuestionMark) {
    platform::SystemServices& system = platform::CurrentSystem();
    // In the ANSI page é becomes 0xE9 and € becomes 0x80. Each emoji, a surrogate pair, becomes a
    // single '?'.
    EXPECT_EQ(system.WideToAnsi(u"p\U0001F600\u00e9\u20ac\U0001F600"), "p?\xE9\x80?");
    std::string spelt;
    // WideToAnsiExact returns false when a character had to be replaced, yet still fills in the
    // replaced spelling.
    EXPECT_FALSE(system.WideToAnsiExact(u"\U0001F600", spelt));
    EXPECT_EQ(spelt, "?");
}

class LaunchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The reset comes before the hooks are installed, and TearDown resets again so lambdas
        // capturing this never outlive the fixture.
        ResetProgramLaunch();
        ResetDosState();
        programLaunch.windowTitle = [this] { return title; };
        programLaunch.setWindowTitle = [this](std::u16string_view t) { titles.emplace_back(t); };
        programLaunch.pumpWindowMessages = [this] { ++pumps; };
    }
    void TearDown() override { ResetProgramLaunch(); }

    testing_support::FakeSystem system;
    std::u16string title = u"VovuzIva";
    std::vector<std::u16string> titles;
    int pumps = 0;
};

TEST_F(LaunchTest, BatchFileTriedWhenTheProgramIsMissing) {
    // The plain name fails with code 2, and the retry with ".BAT" appended succeeds with handle 77
    // and process id 1234.
    system.startResult = [](std::u16string_view line) {
        if (line.starts_with(u"MYJOB.BAT")) return platform::StartedProcess{true, 0, 77, 1234};
        return platform::StartedProcess{false, 2, 0, 0};
    };
    // Without waiting, LaunchedProcess stays 0, while the handle and id are still kept in
    // LastProcessHandle and LastProcessId.
    ExecProgram(u"MYJOB", u"A B", false, 1);
    EXPECT_EQ(system.started, (std::vector<std::u16string>{u"MYJOB A B", u"MYJOB.BAT A B"}));
    EXPECT_EQ(dosState.DosError, 0);
    EXPECT_EQ(programLaunch.LastProcessHandle, 77u);
    EXPECT_EQ(programLaunch.LastProcessId, 1234u);
    EXPECT_EQ(programLaunch.LaunchedProcess, 0u);
}

// A path with blanks goes in quotes, or the system could run C:\My.exe for
// C:\My Tools\run.exe; the batch-file retry keeps its suffix inside them.
TEST_F(LaunchTest, ProgramPathsWithBlanksAreQuoted) {
    struct Case {
        std::u16string_view program;
        std::u16string_view parameters;
        std::vector<std::u16string> lines;
    } cases[] = {
        {u"C:\\My Tools\\run",
         u"a b",
         {u"\"C:\\My Tools\\run\" a b", u"\"C:\\My Tools\\run.BAT\" a b"}},
        {u"\"C:\\My Tools\\run\"",
         u"x",
         {u"\"C:\\My Tools\\run\" x", u"\"C:\\My Tools\\run.BAT\" x"}},
        {u"C:\\Tools\\run", u"x", {u"C:\\Tools\\run x", u"C:\\Tools\\run.BAT x"}},
    };
    // Every attempt fails with code 2, so each case records both the plain line and its ".BAT"
    // retry.
    system.startResult = [](std::u16string_view) {
        return platform::StartedProcess{false, 2, 0, 0};
    };
    for (const Case& c : cases) {
        system.started.clear();
        ExecProgram(c.program, c.parameters, false, 1);
        EXPECT_EQ(system.started, c.lines);
    }
}

TEST_F(LaunchTest, FailuresSetDosError) {
    // Code 5 is not retried.
    system.startResult = [](std::u16string_view) {
        return platform::StartedProcess{false, 5, 0, 0};
    };
    ExecProgram(u"P", u"", false, 1);
    EXPECT_EQ(dosState.DosError, 5);
    EXPECT_EQ(system.started.size(), 1u) << "only a missing program is retried";

    // The plain attempt fails with 2, so the ".BAT" retry runs and fails with code 0. ExecProgram
    // then reports -1, and the status text reads "error".
    system.startResult = [](std::u16string_view line) {
        return platform::StartedProcess{
            false, line.find(u".BAT") != std::u16string_view::npos ? 0 : 2, 0, 0};
    };
    ExecProgram(u"P", u"", false, 1);
    EXPECT_EQ(dosState.DosError, -1) << "a failure without a code";
    EXPECT_EQ(ProcessStatusText(), "error");
}

TEST_F(LaunchTest, WaitingKeepsTheWindowAliveAndRestoresTheTitle) {
    system.startResult = [](std::u16string_view) {
        return platform::StartedProcess{true, 0, 9, 99};
    };
    // The fake reports process 9 as running for 3 polls. Each wait is matched by one pump, and the
    // title carries " (waiting)" until the exit.
    system.pollsLeft[9] = 3;
    system.exitCodes[9] = 3;
    ExecProgram(u"JOB", u"", true, 1);
    EXPECT_EQ(pumps, 3);
    EXPECT_EQ(system.waits, 3);
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"VovuzIva (waiting)", u"VovuzIva"}));
    EXPECT_EQ(dosState.DosExitCode, 3);
    EXPECT_EQ(programLaunch.LaunchedProcess, 0u);
    // After the process exits, the status text is its exit code.
    EXPECT_EQ(ProcessStatusText(), "3");

    // A long title is cut to 256 characters with the notice.
    title = std::u16string(300, u't');
    titles.clear();
    system.startResult = [](std::u16string_view) {
        return platform::StartedProcess{true, 0, 10, 100};
    };
    ExecProgram(u"JOB", u"", true, 1);
    ASSERT_EQ(titles.size(), 2u);
    // With a 300-character title, the waiting title is cut to 256 characters including the notice,
    // and the full title is restored afterwards.
    EXPECT_EQ(titles[0].size(), 256u);
    EXPECT_EQ(titles[1], title);
    // Starting the second process closes handle 9 from the first.
    EXPECT_EQ(system.closedHandles, (std::vector<uint64_t>{9})) << "the previous handle given back";
}

TEST_F(LaunchTest, StopWaitingFromTheKeyInput) {
    system.startResult = [](std::u16string_view) {
        return platform::StartedProcess{true, 0, 11, 5};
    };
    system.pollsLeft[11] = 1000;
    // A pump that clears LaunchedProcess ends the wait after a single wait, leaving the process
    // counted as running.
    programLaunch.pumpWindowMessages = [] { programLaunch.LaunchedProcess = 0; };
    ExecProgram(u"JOB", u"", true, 1);
    EXPECT_EQ(system.waits, 1);
    EXPECT_EQ(dosState.DosExitCode, 0) << "no exit code while it still runs";
    EXPECT_EQ(ProcessStatusText(), "running");
}

TEST_F(LaunchTest, StatusBeforeAnyStart) {
    // With no process ever started, the status reads "error".
    EXPECT_EQ(ProcessStatusText(), "error");
}

}  // namespace
