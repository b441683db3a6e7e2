// The download folder is never a folder the program loads from, in the
// composed program: DOWNLOAD-DIR, the transfer options and a settings file
// read at start each refuse the program's folder, the system's folders, the
// settings file's folder, the start folder and the folders of PATH, however
// they are spelt.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "../console/fake_system.h"
#include "command_test_fixture.h"
#include "commands/settings_file.h"
#include "console/download_folder.h"
#include "transfer/transfer_option_forms.h"

namespace {

using command_test::Messages;
using commands::Settings;

// Folders as the system knows them: each spelling (an 8.3 alias, another case
// beyond ASCII) names one folder, found by its identity.
class FolderSystem : public testing_support::FakeSystem {
  public:
    FolderSystem() { moduleFileName = u"C:\\Program Files\\Wendrosta\\VOVUZIVA.EXE"; }
    // Looked up as Windows does, without regard to the case of ASCII letters;
    // the other letters' cases are spelt out as aliases.
    std::map<std::string, uint64_t> folders = {
        {"C:", 1},
        {"C:\\PROGRAM FILES", 2},
        {"C:\\PROGRA~1", 2},
        {"C:\\PROGRAM FILES\\WENDROSTA", 3},
        {"C:\\PROGRA~1\\WENDRO~1", 3},
        {"C:\\WINDOWS", 4},
        {"C:\\WINDOWS\\SYSTEM32", 5},
        {"C:\\USERS", 6},
        {"C:\\USERS\\\xC3\x9CNAL", 7},  // "Ünal"
        {"C:\\USERS\\\xC3\xBCNAL", 7},  // "ünal"
        {"C:\\USERS\\\xC3\x9CNAL\\DOWNLOADS", 8},
        {"C:\\START", 9},
        {"C:\\START\\DEEPER", 10},
        {"C:\\TOOLS", 11},
    };
    bool IdentifyPathUtf8(std::string_view path, platform::FileIdentity& identity) override {
        std::string key(path);
        while (key.size() > 2 && (key.back() == '\\' || key.back() == '/')) key.pop_back();
        for (char& c : key)
            if (c >= 'a' && c <= 'z') c = char(c - 32);
        const auto it = folders.find(key);
        if (it == folders.end()) return false;
        identity = {.volume = 1, .index = it->second, .plain = false};
        return true;
    }
    std::vector<std::string> SystemFoldersUtf8() override {
        return {"C:\\Windows\\System32", "C:\\Windows"};
    }
};

class DownloadFolderRule : public command_test::ComposedCommands {
  protected:
    void SetUp() override {
        ComposedCommands::SetUp();
        // The settings file in use lies in the user's profile, named on the
        // command line; the program was started in C:\Start.
        commands::SettingsFile.SettingsFileName = "C:\\Users\\\xDCnal\\my.def";
        console::NoteStartFolder("C:\\Start\\");
        // PATH names a folder of the user's own programs, in quotes, and one
        // relative to the current folder.
        system.environment["PATH"] = "C:\\Windows\\System32;\"C:\\Tools\";bin";
    }
    void TearDown() override {
        commands::SettingsFile.SettingsFileName.clear();
        console::NoteStartFolder({});
        Settings.DownloadDir = "";
        Settings.DownloadLock = 0;
        ComposedCommands::TearDown();
    }
    testing_support::Latin1System<FolderSystem> system;
};

// Every folder the program loads from is refused however it is spelt, and so
// is any folder inside the program's or the system's; folders beside them,
// and inside the profile that holds the settings file, are taken, a relative
// one made full.
TEST_F(DownloadFolderRule, DownloadDirRefusesTheFoldersTheProgramLoadsFrom) {
    const std::string refusal = "DOWNLOADS CANNOT GO INTO A FOLDER THE PROGRAM LOADS FROM: ";
    const char* refused[] = {
        "C:\\Program Files\\Wendrosta",    // the program's folder
        "C:\\PROGRA~1\\WENDRO~1\\",        // the same by its short name
        "C:\\PROGRA~1\\WENDRO~1\\HELP\\",  // inside it, not made yet
        "C:\\Windows\\System32\\drivers",  // inside the system folder
        "C:\\WINDOWS",                     // the Windows folder
        "C:\\users\\\xC3\xBCnal",          // the settings file's folder, another case
        "C:\\START",                       // the start folder
        "C:\\tools\\",                     // a folder of PATH
    };
    for (const char* folder : refused) {
        SCOPED_TRACE(folder);
        Messages.clear();
        Settings.DownloadDir = "C:\\SAFE\\";
        Settings.DownloadLock = 0;
        (void)commands::ExecuteFunction(std::string("DOWNLOAD-LOCK \"") + folder + "\"");
        EXPECT_FALSE(commands::Interpreter.FunctionSucceeded);
        EXPECT_EQ(Settings.DownloadDir.View(), "C:\\SAFE\\");
        EXPECT_EQ(Settings.DownloadLock, 0);
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].rfind(refusal, 0), 0u) << Messages[0];
    }

    const struct {
        const char* folder;
        std::string kept;
    } taken[] = {
        {"C:\\Users\\\xC3\x9Cnal\\Downloads", "C:\\USERS\\\xDCNAL\\DOWNLOADS\\"},
        {"C:\\Start\\Deeper", "C:\\START\\DEEPER\\"},
        {"C:\\Elsewhere\\", "C:\\ELSEWHERE\\"},
        {"dl", console::FExpand("DL\\")},
    };
    for (const auto& t : taken) {
        SCOPED_TRACE(t.folder);
        Messages.clear();
        EXPECT_EQ(commands::ExecuteFunction(std::string("DOWNLOAD-DIR \"") + t.folder + "\""),
                  commands::FunctionOk);
        EXPECT_EQ(Settings.DownloadDir.View(), t.kept);
        EXPECT_EQ(Settings.DownloadLock, 1);
        EXPECT_TRUE(Messages.empty());
    }
}

// The transfer options keep their old folder when the new one is refused,
// and one read from a settings file is refused at the read: the profile's
// folder then takes downloads.
TEST_F(DownloadFolderRule, TheOptionsAndTheSettingsFileAreRefusedToo) {
    Settings.DownloadDir = "C:\\SAFE\\";
    transfer::ProtocolOptionsForm form = transfer::LoadProtocolOptionsForm(0);
    form.DestinationDir = "C:\\PROGRA~1\\WENDRO~1\\";
    transfer::StoreProtocolOptionsForm(form);
    EXPECT_EQ(Settings.DownloadDir.View(), "C:\\SAFE\\");
    form.DestinationDir = "C:\\Elsewhere\\";
    transfer::StoreProtocolOptionsForm(form);
    EXPECT_EQ(Settings.DownloadDir.View(), "C:\\Elsewhere\\");

    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("vz-rule-" + std::to_string(::getpid()) + ".def");
    commands::SettingsRecord record = commands::DefaultSettings();
    record.DownloadDir = "C:\\Program Files\\Wendrosta\\";
    commands::AssignZeroFilled(record.KeyFileName, "");
    ASSERT_TRUE(commands::WriteSettingsRecordFile(file.string(), record));
    commands::SettingsFile.SettingsFileName = file.string();
    Messages.clear();
    commands::LoadSettingsFile();
    std::filesystem::remove(file);
    EXPECT_TRUE(commands::SettingsFile.SettingsLoaded);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0],
              "DOWNLOADS CANNOT GO INTO A FOLDER THE PROGRAM LOADS FROM: C:\\Program "
              "Files\\Wendrosta\\");
    EXPECT_EQ(Settings.DownloadDir.View(), "");
    // At use too: a refused folder that got into the settings all the same
    // gives way to the profile's.
    const std::filesystem::path profile = file.string() + ".profile";
    system.environment["USERPROFILE"] = profile.string();
    EXPECT_EQ(console::DownloadFolder("C:\\PROGRA~1\\WENDRO~1\\"),
              profile.string() + "/Downloads/Wendrosta");
    std::filesystem::remove_all(profile);
}

}  // namespace
