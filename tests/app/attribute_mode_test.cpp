// The attribute mode the settings file keeps is the one the console draws in
// from the moment the file is loaded: the colour tables saved with it are
// read in that mode, Edit Colors with nothing changed saves the file as it
// was, and a terminal type with full attributes keeps the colours shown.
#include <gtest/gtest.h>

#include <string>

#include "command_test_fixture.h"
#include "commands/settings_file.h"
#include "commands/settings_record.h"
#include "common/file_contents.h"
#include "console/screen_buffer.h"
#include "emulation/types/term_types.h"
#include "ui/dialog_fixture.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/menus/menu_services.h"

namespace {

class StoredAttributeMode : public command_test::ComposedCommandsInFolder {
  protected:
    void SetUp() override {
        ComposedCommandsInFolder::SetUp();
        savedServices = ui::MenuServices;
        ui::MenuServices.RunDialog = dialog_test::RunScripted;
        dialog_test::script = {};
    }
    void TearDown() override {
        ui::MenuServices = savedServices;
        commands::ResetSettingsFileState();
        ComposedCommandsInFolder::TearDown();
    }

    // Writes the record as the settings file and loads it as start-up does.
    std::string LoadFile(const commands::SettingsRecord& record) {
        const std::string name = folder + "/wendrosta.def";
        EXPECT_TRUE(commands::WriteSettingsRecordFile(name, record));
        commands::SettingsFile.SettingsFileName = name;
        // No host named on the command line to win over the file's.
        commands::Settings.HostName = "";
        commands::LoadSettingsFile();
        return name;
    }

    ui::MenuServiceTable savedServices{};
};

// The default file, and files saved in other modes with their tables in the
// words of that mode.
TEST_F(StoredAttributeMode, TheConsoleDrawsInTheStoredModeAndEditColorsOkKeepsTheFile) {
    for (const int mode : {-1, 0, 3, 4, 5}) {
        SCOPED_TRACE(mode);
        commands::SettingsRecord record = commands::DefaultSettings();
        if (mode >= 0) {
            uint16_t words[16];
            for (size_t i = 0; i < 16; ++i) words[i] = record.AttrColors[i].Get();
            emulation::ConvertAttributeWords(record.AttrUnderlineMode, static_cast<uint8_t>(mode),
                                             words);
            for (size_t i = 0; i < 16; ++i) record.AttrColors[i].Set(words[i]);
            record.AttrUnderlineMode = static_cast<uint8_t>(mode);
        }
        const std::string name = LoadFile(record);
        const auto before = test_files::ReadFileBytes(name);
        EXPECT_EQ(console::ConsoleScreen.AttributeMode, record.AttrUnderlineMode);

        EXPECT_TRUE(ui::EditColors());
        EXPECT_EQ(console::ConsoleScreen.AttributeMode, record.AttrUnderlineMode);
        ASSERT_TRUE(commands::SaveSettingsFile());
        EXPECT_EQ(test_files::ReadFileBytes(name), before) << "saved after OK unchanged";
    }
}

// The default tables are written for the stored mode: a type with full
// attributes moves them over with the colours they show (white on black
// blinking, dark grey on white for reverse), and a file saved then comes
// back with the same colours.
TEST_F(StoredAttributeMode, DefaultTablesKeepTheirColoursUnderFullAttributes) {
    LoadFile(commands::DefaultSettings());
    ASSERT_TRUE(emulation::SetTerminalType("VT220", true));
    EXPECT_EQ(console::ConsoleScreen.AttributeMode, 5);
    const auto& map = console::ConsoleLayer.AttrColorMap;
    EXPECT_EQ(map[0], 0x0F);
    EXPECT_EQ(map[2], 0x10F) << "blinking white on black";
    EXPECT_EQ(map[4], 0xF8) << "reverse: dark grey on white";
    const auto shown = map;

    ASSERT_TRUE(commands::SaveSettingsFile());
    console::SetAttributeMode(console::ConsoleScreenState{}.AttributeMode);
    commands::LoadSettingsFile();
    EXPECT_EQ(console::ConsoleScreen.AttributeMode, 5);
    EXPECT_EQ(console::ConsoleLayer.AttrColorMap, shown);
}

}  // namespace
