// MENULANGUAGE as the program composes it: a name left out is chosen from the
// LISTBOX dialog, and a switch rebuilds the status row's title line unless
// the host's own status text holds the row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_test_fixture.h"
#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/globals.h"
#include "console/status_line.h"
#include "ui/dialogs/small_dialogs.h"
#include "ui/menus/menu_dispatcher.h"
#include "ui/menus/menu_services.h"
#include "ui/text_prompts.h"

namespace {

using command_test::ComposedCommands;

struct ListSeen {
    std::string Caption, Label, Preselected;
    std::vector<std::string> Lines;
};
ListSeen seen;
std::string pick;  // the entry the fake dialog chooses; empty: Cancel

int FakeListDialog(std::string_view name) {
    if (name != "LISTBOX") return -1;
    seen = {ui::textPrompts.PromptCaption, ui::textPrompts.PromptLabel,
            ui::textPrompts.PromptText, ui::SmallDialogs.ListBoxLines};
    if (pick.empty()) return 0;
    ui::MenuDispatch.PendingCommand = pick;
    return 1;
}

class MenuLanguageComposed : public ComposedCommands {
  protected:
    void SetUp() override {
        ComposedCommands::SetUp();
        seen = {};
        ui::MenuServices.RunDialog = FakeListDialog;
    }
};

TEST_F(MenuLanguageComposed, ANameLeftOutIsChosenFromTheListDialog) {
    pick = "English";
    commands::Settings.LanguageId.Set(0);
    EXPECT_EQ(commands::ExecuteFunction("MENULANGUAGE"), commands::FunctionOk);
    EXPECT_EQ(seen.Caption, "Menu Language");
    EXPECT_EQ(seen.Label, "Select language for menus");
    EXPECT_EQ(seen.Lines, std::vector<std::string>{"English"});
    EXPECT_EQ(seen.Preselected, "English");
    EXPECT_EQ(commands::Settings.LanguageId.Get(), 0);
    // The dialog's buffers do not carry the choice on to the main loop.
    EXPECT_TRUE(ui::MenuDispatch.PendingCommand.empty());
    EXPECT_TRUE(ui::SmallDialogs.ListBoxLines.empty());

    // Cancel changes nothing and queues nothing.
    pick.clear();
    commands::Settings.LanguageId.Set(7);
    commands::ExecuteFunction("MENULANGUAGE");
    EXPECT_EQ(seen.Caption, "Menu Language");
    EXPECT_EQ(commands::Settings.LanguageId.Get(), 7);
    EXPECT_TRUE(ui::MenuDispatch.PendingCommand.empty());
}

TEST_F(MenuLanguageComposed, ASwitchRebuildsTheTitleLineUnlessTheHostHoldsTheRow) {
    auto& l = console::ConsoleLayer;
    console::StatusLine.TitleText = "stale";
    l.HostStatusActive = true;
    commands::ExecuteFunction("MENULANGUAGE 0");
    EXPECT_EQ(console::StatusLine.TitleText, "stale");

    l.HostStatusActive = false;
    commands::ExecuteFunction("MENULANGUAGE 0");
    const std::string title = console::StatusLine.TitleText;
    EXPECT_NE(title, "stale");
    EXPECT_NE(title.find(console::globals.VersionText), std::string::npos) << title;
    EXPECT_TRUE(emulation::ReceiveLoop.StatusLineDirty);
}

}  // namespace
