// Every road that sets the login password keeps the same stored form for the same password and
// gives the host the same bytes for it (PASSWORD/S, ${OZM_PASSWORD}, the auto-login): the typed
// command, the local command line, CONNECT, the menu's prompt, the login dialog, the settings
// file and the command line. A password the settings' code page cannot spell is refused on every
// road, and the password kept before stays.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "../console/fake_system.h"
#include "command_test_fixture.h"
#include "commands/password_scramble.h"
#include "commands/settings_file.h"
#include "commands/variables.h"
#include "console/system_services.h"
#include "console/text/utf8.h"
#include "emulation/command_line.h"
#include "emulation/main_routine.h"
#include "emulation/receive_loop.h"
#include "ui/menus/menu_dispatcher.h"
#include "ui/text_prompts.h"

namespace {

using command_test::Messages;
using commands::Settings;

// Plays the user at the dialogs as the Win32 procedures deliver the typed text: read wide, then
// spelt exactly in the ANSI code page, or in UTF-8 for a prompt that asks for it (the login
// dialog always); a text the page cannot spell, where the caller keeps that page, keeps the dialog
// open with the user told (here: then cancelled).
class TypingDialogs final : public platform::PromptDialogs {
  public:
    std::u16string typed;
    static int Refused() {
        Messages.push_back("refused by the dialog");
        return ui::kPromptCancel;
    }
    int StringIn(bool) override {
        std::string spelt;
        if (!platform::CurrentSystem().WideToAnsiExact(typed, spelt)) return Refused();
        ui::StringInAccept(ui::textPrompts.PromptUtf8 ? console::WideToUtf8(typed) : spelt);
        return ui::kPromptOk;
    }
    int LoginPassword() override {
        std::string spelt;
        if (ui::textPrompts.LoginCodePage &&
            !platform::CurrentSystem().WideToAnsiExact(typed, spelt))
            return Refused();
        ui::LoginPasswordAccept("bob", console::WideToUtf8(typed));
        return ui::kPromptOk;
    }
    bool OwnMenuHoldsItem(uint16_t) override { return true; }
};

class PasswordRoads : public command_test::ComposedCommandsInFolder {
  protected:
    void SetUp() override {
        ComposedCommandsInFolder::SetUp();
        platform::SetPromptDialogs(&dialogs);
    }
    void TearDown() override {
        platform::SetPromptDialogs(nullptr);
        ui::ResetTextPrompts();
        ui::ResetMenuDispatch();
        system.reset();
        ComposedCommandsInFolder::TearDown();
    }

  public:
    // The program started with this command line: what it makes of the user argument.
    void StartWith(const std::u16string& line) {
        system = std::make_unique<testing_support::FakeSystem>();
        system->commandLine = line;
        emulation::StartupLocals locals;
        emulation::CommandLineGlobals globals;
        emulation::ReadCommandLine(locals, globals);
        emulation::ApplyUserArgument(locals.UserArg);
        system.reset();
    }

    // Main-loop passes until the typed keys are done.
    static void RunMainLoop() {
        for (int i = 0; i < 40; ++i) emulation::MainLoopPass();
    }

    TypingDialogs dialogs;
    std::unique_ptr<testing_support::FakeSystem> system;
};

struct Road {
    const char* Name;
    std::function<void(PasswordRoads&, const std::u16string&)> Set;
};

TEST_F(PasswordRoads, EveryRoadKeepsAndSendsThePasswordAlike) {
    constexpr uint16_t AltF = 0x2100, Enter = 13;
    const Road roads[] = {
        {"PASSWORD command",
         [](PasswordRoads&, const std::u16string& pw) {
             commands::ExecuteFunction("PASSWORD " + console::WideToUtf8(pw));
         }},
        {"typed at the local command line",
         [](PasswordRoads&, const std::u16string& pw) {
             Type({AltF});
             TypeText("PASSWORD " + console::WideToUtf8(pw));
             Type({Enter});
             RunMainLoop();
         }},
        {"CONNECT user:password@host",
         [](PasswordRoads&, const std::u16string& pw) {
             commands::ExecuteFunction("CONNECT bob:" + console::WideToUtf8(pw) + "@10.1.2.3");
         }},
        {"menu Password...",
         [](PasswordRoads& t, const std::u16string& pw) {
             t.dialogs.typed = pw;
             ui::HandleMenuCommand(513);
             const std::string line = ui::MenuDispatch.PendingCommand;
             ui::MenuDispatch.PendingCommand.clear();
             if (!line.empty()) commands::ExecuteFunction(line);
         }},
        {"login dialog (PROMPT-ID)",
         [](PasswordRoads& t, const std::u16string& pw) {
             t.dialogs.typed = pw;
             commands::ExecuteFunction("PROMPT-ID");
         }},
        {"settings file saved and loaded",
         [](PasswordRoads&, const std::u16string& pw) {
             commands::ExecuteFunction("PASSWORD " + console::WideToUtf8(pw));
             commands::SettingsFile.SettingsFileName = "roads.def";
             ASSERT_TRUE(commands::SaveSettingsFile());
             commands::ResetSettingsToDefaults();
             commands::LoadSettingsFile();
         }},
        {"command line, host argument",
         [](PasswordRoads& t, const std::u16string& pw) {
             t.StartWith(u"VOVUZIVA.EXE bob:" + pw + u"@alpha");
         }},
        {"command line, file-name options",
         [](PasswordRoads& t, const std::u16string& pw) {
             t.StartWith(u"VOVUZIVA(USER=bob)(PASSWORD=" + pw + u").EXE");
         }},
    };
    struct Password {
        const char* Name;
        std::u16string Typed;
        const char* Kept;  // the clear password the settings keep (code page 1252); null: refused
    };
    const Password passwords[] = {
        {"ASCII", u"pw", "pw"},
        {"e acute", u"p\u00E9", "p\xE9"},
        {"euro sign", u"\u20AC1", "\x80" "1"},
        // Two characters of the page whose bytes read as UTF-8: taken as typed, not as "é".
        {"A tilde and copyright", u"\u00C3\u00A9", "\xC3\xA9"},
        {"Omega", u"p\u03A9", nullptr},
        {"grinning face", u"\U0001F600", nullptr},
    };
    for (const Password& p : passwords) {
        for (const Road& road : roads) {
            SCOPED_TRACE(std::string(p.Name) + " by " + road.Name);
            Start("VT220", emulation_test::Line::RecordedRlogin);
            Settings.LoginWizard = 1;
            Settings.CharsetKind = 14;
            Settings.CodePage.Set(1252);
            commands::ExecuteFunction("PASSWORD old");
            Messages.clear();
            road.Set(*this, p.Typed);
            Sent();
            const std::string expected = p.Kept ? p.Kept : "old";
            EXPECT_EQ(commands::UnscramblePassword(Settings.Password.View()), expected);
            EXPECT_EQ(Messages.empty(), p.Kept != nullptr);
            EXPECT_EQ(commands::ExpandVariables("${OZM_PASSWORD}"), expected);
            commands::ExecuteFunction("PASSWORD/S");
            EXPECT_EQ(SendQueued(), expected + "\r");
            emulation::StartAutoLogin();
            Feed("Password: ");
            EXPECT_EQ(SendQueued(), expected + "\r");
        }
    }
}

}  // namespace
