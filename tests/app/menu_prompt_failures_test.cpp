// The menus' one-line prompts queue a command that the main loop runs: a
// command that refuses the typed text with a box of its own is not followed by
// a second box, and one that fails without a word is told once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "command_test_fixture.h"
#include "commands/settings_record.h"
#include "emulation/main_routine.h"
#include "ui/menus/menu_dispatcher.h"
#include "ui/text_prompts.h"

namespace {

using command_test::Messages;
using commands::Settings;

// The user types the text and presses OK.
class TypingDialog final : public platform::PromptDialogs {
  public:
    std::string typed;
    int StringIn(bool) override {
        ui::StringInAccept(typed);
        return ui::kPromptOk;
    }
    int LoginPassword() override { return ui::kPromptCancel; }
    bool OwnMenuHoldsItem(uint16_t) override { return true; }
};

class MenuPromptFailures : public command_test::ComposedCommands {
  protected:
    void SetUp() override {
        ComposedCommands::SetUp();
        platform::SetPromptDialogs(&dialog);
    }
    void TearDown() override {
        platform::SetPromptDialogs(nullptr);
        ui::ResetTextPrompts();
        ui::ResetMenuDispatch();
        ComposedCommands::TearDown();
    }
    TypingDialog dialog;
};

TEST_F(MenuPromptFailures, ARefusalIsToldOnce) {
    const std::string tooLong(300, 'x');
    const std::string omega = "p\u03A9";  // not in the settings' code page
    struct Case {
        const char* item;
        uint16_t id;
        std::string typed;
        bool toldByCommand;  // the command's own box; else "INVALID FUNCTION"
    };
    const Case cases[] = {
        {"Window title", 314, tooLong, true}, {"Username", 512, omega, true},
        {"Password", 513, omega, true},       {"Terminal name", 561, tooLong, true},
        {"Environment", 563, omega, true},    {"Font size", 3130, "16xq", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Messages.clear();
        dialog.typed = c.typed;
        ui::HandleMenuCommand(c.id);
        ASSERT_FALSE(ui::MenuDispatch.PendingCommand.empty());
        for (int i = 0; i < 5; ++i) emulation::MainLoopPass();
        EXPECT_TRUE(ui::MenuDispatch.PendingCommand.empty());
        EXPECT_EQ(Messages.size(), 1u) << ::testing::PrintToString(Messages);
        if (!Messages.empty())
            EXPECT_EQ(Messages[0] != "INVALID FUNCTION", c.toldByCommand) << Messages[0];
    }
}

// The same command typed at the local command line.
TEST_F(MenuPromptFailures, ARefusalTypedAtTheCommandLineIsToldOnce) {
    constexpr uint16_t AltF = 0x2100, Enter = 13;
    Type({AltF});
    TypeText("TITLE " + std::string(200, 'x'));
    Type({Enter});
    for (int i = 0; i < 40; ++i) emulation::MainLoopPass();
    ASSERT_EQ(Messages.size(), 1u) << ::testing::PrintToString(Messages);
    EXPECT_NE(Messages[0], "INVALID FUNCTION");
}

}  // namespace

// The user presses OK on what the prompt shows: the edit field hands back the shown text, at most
// what the prompt lets the field hold.
class EchoDialog final : public platform::PromptDialogs {
  public:
    int StringIn(bool) override {
        const std::string& shown = ui::textPrompts.PromptText;
        ui::StringInAccept(shown.substr(0, std::min(shown.size(), ui::textPrompts.PromptTypedMax)));
        return ui::kPromptOk;
    }
    int LoginPassword() override { return ui::kPromptCancel; }
    bool OwnMenuHoldsItem(uint16_t) override { return true; }
};

// A settings text of its field's full length, confirmed unchanged, stays byte for byte.
TEST_F(MenuPromptFailures, OkOnAStoredValueKeepsItWhole) {
    EchoDialog echo;
    platform::SetPromptDialogs(&echo);
    struct Case {
        const char* item;
        size_t capacity;
        void (*store)(std::string_view);
        std::string (*stored)();
        void (*open)();
    };
#define VZ_FIELD(f)                                                             \
    decltype(Settings.f)::Capacity, [](std::string_view v) { Settings.f = v; }, \
        [] { return Settings.f.Str(); }
    const Case cases[] = {
        {"Host name", VZ_FIELD(HostName), [] { ui::HostNamePrompt(); }},
        {"SOCKS host", VZ_FIELD(SocksHost), [] { ui::HandleMenuCommand(594); }},
        {"Raw port", VZ_FIELD(RawPortName), [] { ui::HandleMenuCommand(1210); }},
        {"Username", VZ_FIELD(UserName), [] { ui::HandleMenuCommand(512); }},
        {"Window title", VZ_FIELD(WindowTitle), [] { ui::HandleMenuCommand(314); }},
        {"Terminal name", VZ_FIELD(TermNameList), [] { ui::HandleMenuCommand(561); }},
        {"Environment", VZ_FIELD(EnvironmentText), [] { ui::HandleMenuCommand(563); }},
    };
#undef VZ_FIELD
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Messages.clear();
        const std::string value(c.capacity, 'a');
        c.store(value);
        c.open();
        for (int i = 0; i < 5; ++i) emulation::MainLoopPass();
        EXPECT_EQ(c.stored(), value);
        EXPECT_TRUE(Messages.empty()) << ::testing::PrintToString(Messages);
    }
    platform::SetPromptDialogs(&dialog);
}
