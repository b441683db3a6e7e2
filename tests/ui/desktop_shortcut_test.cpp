// Save Settings As offers a desktop link to the program with the new settings
// file, proposing "<banner> to <file's name>"; the default settings file gets
// no offer.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "console/messages.h"
#include "menu_fixture.h"
#include "ui/message_box.h"
#include "ui/settings_dialogs.h"

namespace {

using menu_test::MenuFixture;

std::string UpperName(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

class SaveAsDialogs final : public platform::SettingsDialogs {
  public:
    std::string Chosen;
    char Ask(std::string_view, std::string_view, bool) override { return 'N'; }
    bool FirstRunDialog(ui::FirstRunChoice&) override { return false; }
    bool ChooseSettingsSaveName(std::string& name) override {
        name = Chosen;
        return !Chosen.empty();
    }
    void DisplaySize(int& width, int& height) override { width = height = 0; }
};

class DesktopShortcut : public MenuFixture {
  protected:
    void SetUp() override {
        MenuFixture::SetUp();
        folder = std::filesystem::temp_directory_path() / ("vz_link_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        commands::SettingsFile.ProgramFolder = folder.string() + "/";
        ui::MenuServices.CreateDesktopShortcut = [](std::string_view file,
                                                    std::u16string_view name) {
            menu_test::Note("link " + std::string(name.begin(), name.end()) + " -> " +
                            std::string(file));
            return linkMade;
        };
        platform::SetSettingsDialogs(&dialogs);
    }
    void TearDown() override {
        platform::SetSettingsDialogs(nullptr);
        std::filesystem::remove_all(folder);
        MenuFixture::TearDown();
    }
    std::filesystem::path folder;
    SaveAsDialogs dialogs;
    static inline bool linkMade = true;
};

TEST_F(DesktopShortcut, OfferedAfterSaveAsExceptForTheDefaultFile) {
    const std::string work = folder.string() + "/Work.Def";
    struct Case {
        std::string Chosen;
        std::string Outcome;
    };
    const Case cases[] = {
        {work, "prompt VovuzIva   [VovuzIva to Work]; link typed -> " + work + "; "},
        // The program's own default file (the name its messages give), in any
        // case, is started without arguments.
        {folder.string() + "/" + UpperName(console::GetMessageText(4, false)), ""},
        // Cancelled Save As: nothing saved, nothing offered.
        {"", ""},
    };
    for (const auto& c : cases) {
        dialogs.Chosen = c.Chosen;
        EXPECT_EQ(Choose(125), c.Outcome) << c.Chosen;
        if (!c.Chosen.empty()) EXPECT_TRUE(std::filesystem::exists(c.Chosen)) << "saved first";
    }
    // A link the system would not make is reported.
    const auto previous = ui::SetMessageBoxFunction([](std::string_view text) {
        menu_test::Note("box " + std::string(text));
        return 1;
    });
    linkMade = false;
    dialogs.Chosen = work;
    EXPECT_EQ(Choose(125), "prompt VovuzIva   [VovuzIva to Work]; link typed -> " + work +
                               "; box The desktop icon could not be created: typed; ");
    linkMade = true;
    ui::SetMessageBoxFunction(previous);
}

}  // namespace
