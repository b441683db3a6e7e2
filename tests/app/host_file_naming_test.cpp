// A C332 host names the output or input file only while the user lets the
// host run commands: otherwise the name is refused and no file is touched.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
