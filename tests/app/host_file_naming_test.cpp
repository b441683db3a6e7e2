// A C332 host names the output or input file only while the user lets the
// host run commands: otherwise the name is refused and no file is touched.
// The names it gives and the files its commands write follow the download
// folder's rule in a folder named outside ASCII as anywhere.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../common/file_contents.h"
#include "../console/fake_system.h"
#include "command_test_fixture.h"
#include "commands/host_files.h"
#include "commands/settings_record.h"

namespace {

class HostFileNaming : public command_test::ComposedCommands {
  protected:
    void SetUp() override {
        ComposedCommands::SetUp();
        commands::ResetHostFiles();
    }
    void TearDown() override {
        commands::ResetHostFiles();
        std::filesystem::remove_all(folder);
        ComposedCommands::TearDown();
    }
    std::string folder = [] {
        char pattern[] = "/tmp/vz-naming-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
};

std::string Naming(char which, const std::string& name) {
    unsigned sum = 0;
    for (char c : name) sum += static_cast<uint8_t>(c);
    return std::string("\x1br") + which + name + "\x1d" + std::string(1, static_cast<char>(sum));
}

TEST_F(HostFileNaming, OnlyWithHostCommandsAllowed) {
    const struct {
        uint8_t Cmd1C, Cmd11;
        bool Open;
    } cases[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Cmd1C) + std::to_string(c.Cmd11));
        Start("C332", emulation_test::Line::RecordedRlogin);
        commands::ResetHostFiles();
        commands::Settings.DownloadDir = folder + "/";
        commands::Settings.RemoteCmd1C = c.Cmd1C;
        commands::Settings.RemoteCmd11 = c.Cmd11;
        std::ofstream(folder + "/KEEP.TXT") << "kept";
        Feed(Naming('2', "KEEP.TXT"));
        EXPECT_EQ(SendQueued(), c.Open ? "\x06" : "\x15");
        EXPECT_EQ(commands::OutputFileOpen(), c.Open);
        commands::CloseOutputFile(commands::FileModeQuiet);
        Feed(Naming('1', "KEEP.TXT"));
        EXPECT_EQ(SendQueued(), c.Open ? "\x06" : "\x15");
        EXPECT_EQ(commands::HostFiles.Input != nullptr, c.Open);
        if (!c.Open) EXPECT_EQ(std::filesystem::file_size(folder + "/KEEP.TXT"), 4u);
    }
}

// A system whose strings are Latin-1 where the disk's names are UTF-8: the
// current folder and full paths come in its code page, as Windows gives them.
class Latin1Folders : public testing_support::Latin1System<> {
  public:
    std::string CurrentDirectory(uint8_t drive) override {
        return Utf8ToSystem(FakeSystem::CurrentDirectory(drive));
    }
    std::string FullPath(std::string_view path) override {
        return Utf8ToSystem(FakeSystem::FullPath(SystemToUtf8(path)));
    }
    std::string FullPathUtf8(std::string_view path) override { return FakeSystem::FullPath(path); }
};

// The download folder "Bücher", kept by the settings in the code page: the
// host's name and the plain name of its COPY land in it under the lock, and
// with it the current folder, a library the host names is not made there.
TEST_F(HostFileNaming, AFolderNamedOutsideAsciiIsOneFolderToTheRule) {
    Latin1Folders system;
    const std::string books = folder + "/B\xC3\xBC" "cher";
    std::filesystem::create_directory(books);
    std::ofstream(books + "/SRC.TXT") << "source";
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(books);
    const auto fresh = [&](const char* type, uint8_t lock) {
        Start(type, emulation_test::Line::RecordedRlogin);
        commands::ResetHostFiles();
        commands::Settings.DownloadDir = system.Utf8ToSystem(books) + "/";
        commands::Settings.DownloadLock = lock;
        commands::Settings.RemoteCmd1C = 1;
    };
    fresh("C332", 2);
    Feed(Naming('2', "NAMED.TXT"));
    EXPECT_EQ(SendQueued(), "\x06");
    EXPECT_TRUE(commands::OutputFileOpen());
    commands::CloseOutputFile(commands::FileModeQuiet);
    EXPECT_TRUE(std::filesystem::exists(books + "/NAMED.TXT"));

    fresh("VT220", 2);
    Feed("\x1c" "COPY SRC.TXT COPIED.TXT\x1f");
    EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);
    EXPECT_EQ(test_files::ReadFile(books + "/COPIED.TXT"), "source");

    fresh("C332", 0);
    Feed(Naming('2', "EVIL.DLL"));
    EXPECT_EQ(SendQueued(), "\x15");
    EXPECT_FALSE(std::filesystem::exists(books + "/EVIL.DLL"));
    commands::Settings.DownloadLock = 0;
    commands::Settings.RemoteCmd1C = 0;
    std::filesystem::current_path(previous);
}

}  // namespace
