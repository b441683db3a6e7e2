// RUN with no program starts the command shell, and the window it is bound
// to first tells the user how to come back; a named program gets no such line.
#include <string>

#include "command_test_fixture.h"
#include "commands/settings_file.h"
#include "console/console_primitives.h"
#include "console/fake_system.h"
#include "console/program_launch.h"
#include "console/screen_buffer.h"

namespace {

std::string WindowText;

class RunShell : public command_test::ComposedCommands {
  protected:
    void TearDown() override {
        console::ResetProgramLaunch();
        commands::SettingsFile.ComSpec = saved;
        ComposedCommands::TearDown();
    }
    std::string saved = commands::SettingsFile.ComSpec;
};

TEST_F(RunShell, TheShellIsAnnouncedOnTheWindow) {
    testing_support::FakeSystem system;
    // The window's rows as they stand when the program starts.
    system.startResult = [&](std::u16string_view) {
        WindowText.clear();
        for (int32_t row = 1; row <= 3; ++row) {
            for (char16_t c : console::ReadWindowChars(row, 1, 40, false))
                WindowText.push_back(c < 0x80 ? static_cast<char>(c) : '#');
            WindowText += "|";
        }
        system.pollsLeft[7] = 1;
        system.exitCodes[7] = 0;
        return platform::StartedProcess{true, 0, 7, 1007};
    };
    commands::SettingsFile.ComSpec = "cmd.exe";
    const struct {
        const char* Line;
        bool Announced;
    } cases[] = {{"RUN", true}, {"RUN cmd.exe", true}, {"RUN cmd.exe /c dir", false},
                 {"RUN tool", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        console::PutKeyEntry(13);  // the Enter that ends the run's screen
        ASSERT_EQ(commands::ExecuteFunction(c.Line), 0u);
        ASSERT_FALSE(system.started.empty());
        EXPECT_EQ(WindowText.find("type EXIT to return to OZMEL") != std::string::npos,
                  c.Announced)
            << WindowText;
    }
}

}  // namespace
