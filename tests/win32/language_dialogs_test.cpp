// Menus, dialogs, accelerators and prompts from the German test module (OZMELDEU.DLL) with the
// program's own resources behind it, and the language list that leaves out OZMELITA.DLL, whose
// menu carries French. The prompts are driven by messages, as a user would type into them.

#include "ui/win32/language_dialogs.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/interpreter.h"
#include "commands/password_scramble.h"
#include "commands/settings_record.h"
#include "console/terminal_window.h"
#include "console/text/utf8.h"
#include "console/win32/install_services.h"
#include "console/win32/terminal_window_win32.h"
#include "dialog_driving.h"
#include "ui/dialog_interface.h"
#include "ui/menus/menu_dispatcher.h"
#include "ui/menus/menu_services.h"
#include "ui/menus/menu_state.h"
#include "ui/win32/language_module_handle.h"
#include "ui/win32/language_module_win32.h"
#include "ui/message_box.h"
#include "ui/win32/menus_win32.h"

namespace {

constexpr WORD kGerman = 0x0407;

std::string MenuText(HMENU menu, UINT position) {
    char text[128] = {};
    GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
    return text;
}

// The boxes shown while it lives, recorded and answered OK; the box shown before comes back after.
class RecordedBoxes {
public:
    RecordedBoxes() : previous_(ui::SetMessageBoxFunction(&Record)) { texts.clear(); }
    ~RecordedBoxes() { ui::SetMessageBoxFunction(previous_); }
    RecordedBoxes(const RecordedBoxes&) = delete;
    RecordedBoxes& operator=(const RecordedBoxes&) = delete;
    static inline std::vector<std::string> texts;

private:
    static int Record(std::string_view text) {
        texts.emplace_back(text);
        return ui::MessageBoxOk;
    }
    ui::MessageBoxFunction previous_;
};

using dialog_test::Press;
using dialog_test::TextOf;
using dialog_test::Type;
using dialog_test::WhenDialogOpens;
// The dialog the last armed wait met.
const dialog_test::DialogWait& driver = dialog_test::nextDialog;

class LanguageDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::InstallWin32Services();
        ui::InstallWin32LanguageDialogs();
        ui::ResetLanguageModule();
        ui::ResetTextPrompts();
        ui::ResetMenuDispatch();
        commands::Settings.LanguageId.Set(0);
    }
    void TearDown() override {
        commands::Settings.LanguageId.Set(0);
        ui::ResetLanguageModule();
        ui::ResetTextPrompts();
        ui::ResetMenuDispatch();
    }
};

TEST_F(LanguageDialogs, GermanModuleReplacesMenusAcceleratorsAndDialogs) {
    commands::Settings.LanguageId.Set(kGerman);
    HMENU menu = ui::LoadMenuInLanguage("MainMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuText(menu, 0), "&Verbindung");
    DestroyMenu(menu);

    ASSERT_TRUE(ui::SetMenuLanguage(kGerman));
    ACCEL german[4];
    ASSERT_EQ(CopyAcceleratorTableA(ui::LanguageAccelerators(), german, 4), 1);
    EXPECT_EQ(german[0].key, 'G');

    // "STRINGIN" comes from the module, "PASSWORD" (which it lacks) from the program.
    static std::string cancelText;
    auto cancel = [](HWND dialog) {
        cancelText = TextOf(GetDlgItem(dialog, IDCANCEL));
        Press(dialog, IDCANCEL);
    };
    WhenDialogOpens(cancel);
    std::u16string result;
    EXPECT_FALSE(ui::StringInputPrompt(u"Titel", u"Text", result, u""));
    EXPECT_EQ(driver.caption, "Titel");
    EXPECT_EQ(cancelText, "Abbrechen");

    WhenDialogOpens(cancel);
    std::string password;
    ui::PasswordPrompt(password);
    ASSERT_NE(driver.seen, nullptr);
    EXPECT_EQ(cancelText, "Cancel");
}

TEST_F(LanguageDialogs, WithoutAModuleEverythingIsTheProgramsOwn) {
    ASSERT_FALSE(ui::SetMenuLanguage(0x0413)) << "no module for Dutch";
    EXPECT_EQ(commands::Settings.LanguageId.Get(), 0);
    HMENU menu = ui::LoadMenuInLanguage("MainMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuText(menu, 0), "&Communicate");
    DestroyMenu(menu);
    ACCEL own[4];
    ASSERT_EQ(CopyAcceleratorTableA(ui::LanguageAccelerators(), own, 4), 1);
    EXPECT_EQ(own[0].key, 'E');
    EXPECT_EQ(ui::DialogBoxInLanguage(GetModuleHandleA(nullptr), "NOSUCHDIALOG", nullptr, nullptr,
                                      kGerman, 0),
              -1);
}

TEST_F(LanguageDialogs, SwitchingReplacesTheTerminalWindowsMenuBar) {
    console::InstallTerminalWindow();
    console::EnsureTerminalWindow();
    HWND window = console::TerminalWindowHandle();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(ui::SetMenuLanguage(kGerman));
    EXPECT_EQ(MenuText(GetMenu(window), 0), "&Verbindung");
    EXPECT_TRUE(ui::SetMenuLanguage(0));
    EXPECT_EQ(MenuText(GetMenu(window), 0), "&Communicate");
    console::DestroyTerminalWindow();
}

// In kiosk mode a language switch builds the kiosk's bar again: level 0 keeps
// the window without a menu bar, never the language's full menu.
TEST_F(LanguageDialogs, SwitchingInKioskModeKeepsTheKiosksMenuBar) {
    console::InstallTerminalWindow();
    console::EnsureTerminalWindow();
    ui::InstallWin32Menus();
    HWND window = console::TerminalWindowHandle();
    ASSERT_NE(window, nullptr);
    const auto level = ui::MenuServices.KioskLevel;
    ui::MenuServices.KioskLevel = []() -> int32_t { return 0; };
    ui::SetupMainMenu();
    ASSERT_EQ(GetMenu(window), nullptr);
    EXPECT_TRUE(ui::SetMenuLanguage(kGerman));
    EXPECT_EQ(GetMenu(window), nullptr) << MenuText(GetMenu(window), 0);
    ui::MenuServices.KioskLevel = level;
    EXPECT_TRUE(ui::SetMenuLanguage(0));
    console::DestroyTerminalWindow();
}

TEST_F(LanguageDialogs, ModuleWithTheWrongMenuLanguageIsNotListed) {
    commands::Settings.LanguageId.Set(kGerman);
    ui::MenuLanguageList list = ui::ListMenuLanguages(kGerman);
    ASSERT_EQ(list.languageIds, (std::vector<uint16_t>{0, kGerman}));
    EXPECT_EQ(list.nativeNames[1], u"Deutsch");
    EXPECT_EQ(list.preselected, 1u);
    EXPECT_EQ(ui::ChooseMenuLanguage("deutsch"), kGerman);
    EXPECT_EQ(ui::ChooseMenuLanguage("French"), ui::kNoSuchLanguage);
    EXPECT_EQ(ui::ChooseMenuLanguage("Italiano"), ui::kNoSuchLanguage);
}

// The modules are looked for and loaded in the program's folder by their own names, read wide: a
// folder the ANSI code page cannot spell ("t😀é€") is still the one searched, where the narrow
// search found nothing.
TEST_F(LanguageDialogs, ModulesAreFoundInAProgramFolderTheCodePageCannotSpell) {
    namespace fs = std::filesystem;
    wchar_t exe[MAX_PATH] = {}, temp[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    GetTempPathW(MAX_PATH, temp);
    const fs::path folder = fs::path(temp) / (L"t\xD83D\xDE00\x00E9\x20AC-" +
                                              std::to_wstring(GetCurrentProcessId()));
    fs::create_directories(folder);
    fs::copy_file(fs::path(exe).parent_path() / "OZMELDEU.DLL", folder / "OZMELDEU.DLL",
                  fs::copy_options::overwrite_existing);
    struct InFolder final : platform::Win32LanguageModuleLoader {
        std::string Folder;
        std::string ProgramDirectory() override { return Folder; }
    } loader;
    const std::wstring wide = folder.wstring() + L"\\";
    loader.Folder = console::WideToUtf8(std::u16string(wide.begin(), wide.end()));
    platform::SetLanguageModuleLoader(&loader);
    const ui::MenuLanguageList list = ui::ListMenuLanguages(kGerman);
    EXPECT_EQ(list.languageIds, (std::vector<uint16_t>{0, kGerman}));
    commands::Settings.LanguageId.Set(kGerman);
    HMENU menu = ui::LoadMenuInLanguage("MainMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuText(menu, 0), "&Verbindung");
    DestroyMenu(menu);
    ui::ResetLanguageModule();
    platform::SetLanguageModuleLoader(&platform::Win32LanguageModuleLoaderInstance());
    std::error_code error;
    fs::remove_all(folder, error);
}

TEST_F(LanguageDialogs, StringPromptsReturnWhatWasTypedWithinTheirCapacity) {
    WhenDialogOpens([](HWND dialog) {
        EXPECT_EQ(TextOf(GetDlgItem(dialog, 3)), "Label");
        EXPECT_EQ(TextOf(GetDlgItem(dialog, 4)), "start");
        Type(dialog, 4, std::string(300, 'x'));
        Press(dialog, IDOK);
    });
    std::u16string result;
    ASSERT_TRUE(ui::StringInputPrompt(u"Caption", u"Label", result, u"start"));
    EXPECT_EQ(driver.caption, "Caption");
    EXPECT_EQ(result, std::u16string(250, u'x'));
    EXPECT_TRUE(ui::MenuDispatch.PendingCommand.empty());

    WhenDialogOpens([](HWND dialog) {
        Type(dialog, 4, "alice");
        Press(dialog, IDOK);
    });
    std::string name;
    ui::UsernamePrompt(name);
    EXPECT_EQ(driver.caption, "Username");
    EXPECT_EQ(name, "alice");

    WhenDialogOpens([](HWND dialog) {
        EXPECT_TRUE(GetWindowLongA(GetDlgItem(dialog, 4), GWL_STYLE) & ES_PASSWORD);
        Type(dialog, 4, "s3cret");
        Press(dialog, IDOK);
    });
    std::string password;
    ui::PasswordPrompt(password);
    EXPECT_EQ(driver.caption, "Password");
    EXPECT_EQ(password, "s3cret");
    EXPECT_TRUE(ui::MenuDispatch.PendingCommand.empty());

    commands::Settings.HostName = "old.example";
    WhenDialogOpens([](HWND dialog) {
        EXPECT_EQ(TextOf(GetDlgItem(dialog, 4)), "old.example");
        Type(dialog, 4, "new.example:23");
        Press(dialog, IDOK);
    });
    EXPECT_TRUE(ui::HostNamePrompt());
    EXPECT_EQ(driver.caption, "Host Name");
    EXPECT_EQ(commands::Settings.HostName.Str(), "new.example:23");
    commands::Settings.HostName = "";
}

// The window title, the user name, the terminal names and the environment items are kept in the
// ANSI code page and set by their commands from UTF-8, as the command line gives text: a command
// spells its text in that page exactly (a host's bytes that are no UTF-8 read in it) or refuses
// it, never keeping a "?" or raw UTF-8. Their prompts show the kept text wide, queue the command
// with the typed text in UTF-8, and with nothing changed queue nothing: the bytes stay as they were.
// A typed character the page lacks is refused with a message while the dialog stays open, never
// kept by its best fit ("Ω" as "O").
TEST_F(LanguageDialogs, SettingsTextCommandsAndPromptsKeepTheAnsiCodePageExactly) {
    ASSERT_EQ(GetACP(), 1252u) << "the cases are spelt in code page 1252";
    const RecordedBoxes boxes;
    auto& shown = RecordedBoxes::texts;
    struct Setting {
        const char* command;
        uint16_t menuItem;
        std::function<std::string()> read;
        std::function<void(std::string_view)> write;
    };
    auto& s = commands::Settings;
    const Setting settings[] = {
        {"TITLE", 314, [&] { return s.WindowTitle.Str(); },
         [&](std::string_view v) { s.WindowTitle = v; }},
        {"USERNAME", 512, [&] { return s.UserName.Str(); },
         [&](std::string_view v) { s.UserName = v; }},
        {"TERMNAME", 561, [&] { return s.TermNameList.Str(); },
         [&](std::string_view v) { s.TermNameList = v; }},
        {"ENVIRONMENT", 563, [&] { return s.EnvironmentText.Str(); },
         [&](std::string_view v) { s.EnvironmentText = v; }},
    };
    struct Case {
        std::string argument;
        bool kept;
        std::string stored;
        std::string message;
    };
    const Case cases[] = {
        {"Termin\xC3\xA9", true, "Termin\xE9", ""},
        {"\xC3\x89t\xC3\xA9", true, "\xC9t\xE9", ""},
        // A host's bytes that are no UTF-8 are read in the ANSI code page.
        {"Caf\xE9", true, "Caf\xE9", ""},
        {"\xCE\xA9mega", false, "old", "THE ANSI CODE PAGE CANNOT SPELL: ?mega"},
        {std::string(300, 'x'), false, "old",
         ("THE TEXT IS LONGER THAN ITS FIELD: " + std::string(300, 'x')).substr(0, 255)},
    };
    for (const Setting& setting : settings) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(setting.command) + " " + c.argument.substr(0, 12));
            shown.clear();
            setting.write("old");
            commands::ExecuteFunction(std::string(setting.command) + " " + c.argument);
            EXPECT_EQ(commands::Interpreter.FunctionSucceeded, c.kept);
            EXPECT_EQ(setting.read(), c.stored);
            EXPECT_EQ(shown, c.message.empty() ? std::vector<std::string>{}
                                               : std::vector<std::string>{c.message});
        }

        SCOPED_TRACE(setting.command);
        static std::u16string seen;
        shown.clear();
        setting.write("Termin\xE9\x80");
        WhenDialogOpens([](HWND dialog) {
            wchar_t text[64] = {};
            GetDlgItemTextW(dialog, 4, text, 64);
            seen = reinterpret_cast<const char16_t*>(text);
            Press(dialog, IDOK);
        });
        ui::MenuDispatch.PendingCommand.clear();
        ui::HandleMenuCommand(setting.menuItem);
        EXPECT_EQ(seen, u"Termin\u00E9\u20AC");
        EXPECT_EQ(ui::MenuDispatch.PendingCommand, "") << "nothing changed, nothing to do";
        EXPECT_EQ(setting.read(), "Termin\xE9\x80");
        EXPECT_EQ(shown, std::vector<std::string>{});

        static bool stayedOpen;
        stayedOpen = false;
        WhenDialogOpens([](HWND dialog) {
            SetDlgItemTextW(dialog, 4, L"\x03A9mega");
            Press(dialog, IDOK);
            stayedOpen = IsWindow(dialog);
            Press(dialog, IDCANCEL);
        });
        ui::HandleMenuCommand(setting.menuItem);
        EXPECT_TRUE(stayedOpen) << "the dialog stays open for the text to be mended";
        EXPECT_EQ(ui::MenuDispatch.PendingCommand, "");
        EXPECT_EQ(setting.read(), "Termin\xE9\x80");
        EXPECT_EQ(shown, std::vector<std::string>{"THE ANSI CODE PAGE CANNOT SPELL: ?mega"});

        WhenDialogOpens([](HWND dialog) {
            SetDlgItemTextW(dialog, 4, L"\x00C9t\x00E9\x20AC");
            Press(dialog, IDOK);
        });
        ui::HandleMenuCommand(setting.menuItem);
        const std::string command = ui::MenuDispatch.PendingCommand;
        ui::MenuDispatch.PendingCommand.clear();
        EXPECT_EQ(command.substr(command.find(' ') + 1), "\xC3\x89t\xC3\xA9\xE2\x82\xAC");
        commands::ExecuteFunction(command);
        EXPECT_EQ(setting.read(), "\xC9t\xE9\x80");
        setting.write("");
    }
}

// OK on a prompt that shows a stored value of its field's full length keeps that value byte for
// byte: the prompt shows it whole and its edit field hands it back whole.
TEST_F(LanguageDialogs, OkOnAStoredValueOfFullLengthKeepsItWhole) {
    auto& s = commands::Settings;
    struct Field {
        const char* item;
        size_t capacity;
        std::function<std::string()> read;
        std::function<void(std::string_view)> write;
        std::function<void()> open;
    };
    const Field fields[] = {
        {"Host name", 255, [&] { return s.HostName.Str(); },
         [&](std::string_view v) { s.HostName = v; }, [] { ui::HostNamePrompt(); }},
        {"SOCKS host", 255, [&] { return s.SocksHost.Str(); },
         [&](std::string_view v) { s.SocksHost = v; }, [] { ui::HandleMenuCommand(594); }},
        {"Raw port", 255, [&] { return s.RawPortName.Str(); },
         [&](std::string_view v) { s.RawPortName = v; }, [] { ui::HandleMenuCommand(1210); }},
        {"Username", 255, [&] { return s.UserName.Str(); },
         [&](std::string_view v) { s.UserName = v; }, [] { ui::HandleMenuCommand(512); }},
        {"Environment", 255, [&] { return s.EnvironmentText.Str(); },
         [&](std::string_view v) { s.EnvironmentText = v; }, [] { ui::HandleMenuCommand(563); }},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.item);
        const std::string value(f.capacity, 'h');
        f.write(value);
        WhenDialogOpens([](HWND dialog) { Press(dialog, IDOK); });
        ui::MenuDispatch.PendingCommand.clear();
        f.open();
        if (!ui::MenuDispatch.PendingCommand.empty()) {
            const std::string command = ui::MenuDispatch.PendingCommand;
            ui::MenuDispatch.PendingCommand.clear();
            commands::ExecuteFunction(command);
        }
        EXPECT_EQ(f.read(), value);
        f.write("");
    }
}

TEST_F(LanguageDialogs, LoginPromptReturnsWhatWasTypedWithinTheMaximums) {
    static bool okEnabledWhileEmpty;
    WhenDialogOpens([](HWND dialog) {
        // The user name is known: the caret waits in the password field.
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 6));
        EXPECT_EQ(TextOf(GetDlgItem(dialog, 5)), "host.example");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 5)));
        EXPECT_EQ(TextOf(GetDlgItem(dialog, 4)), "carol");
        Type(dialog, 6, "");
        okEnabledWhileEmpty = IsWindowEnabled(GetDlgItem(dialog, IDOK));
        Press(dialog, IDOK);  // refused: the password is empty
        Type(dialog, 4, "bob-the-builder");
        Type(dialog, 6, std::string(150, 'w'));
        Press(dialog, IDOK);
    });
    std::string user = "carol", password = "old";
    ASSERT_TRUE(ui::LoginPasswordPrompt("host.example", true, user, 7, password, 120));
    EXPECT_EQ(driver.caption, "Login and Password");
    EXPECT_FALSE(okEnabledWhileEmpty);
    EXPECT_EQ(user, "bob-the");
    EXPECT_EQ(password, std::string(100, 'w'));

    WhenDialogOpens([](HWND dialog) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 4)));
        Type(dialog, 6, "pw");
        Press(dialog, IDOK);
    });
    user = "fixed";
    ASSERT_TRUE(ui::LoginPasswordPrompt("h", false, user, 60, password, 60));
    EXPECT_EQ(user, "fixed");
    EXPECT_EQ(password, "pw");

    WhenDialogOpens([](HWND dialog) {
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 4));  // no name yet: it is asked first
        Press(dialog, IDCANCEL);
    });
    user = "";
    EXPECT_FALSE(ui::LoginPasswordPrompt("h", true, user, 60, password, 60));
    EXPECT_EQ(password, "pw");
}

// The login prompt speaks UTF-8 both ways, whatever the ANSI code page holds: it shows the name it
// is given and returns what was typed exactly, never a best fit ("Ω" as "O") or "?"; PROMPTID,
// whose settings keep the ANSI code page, spells both there or has the dialog refuse them (left
// open, here then cancelled) and keeps the old.
TEST_F(LanguageDialogs, TheLoginPromptTakesEveryCharacterAndPromptIdKeepsTheCodePage) {
    ASSERT_EQ(GetACP(), 1252u) << "the cases are spelt in code page 1252";
    static std::u16string shownUser;
    static const wchar_t* typedUser;
    static const wchar_t* typedPassword;
    static bool refused = false;
    const auto typeLogin = [](HWND dialog) {
        wchar_t text[64] = {};
        GetDlgItemTextW(dialog, 4, text, 64);
        shownUser = reinterpret_cast<const char16_t*>(text);
        SetDlgItemTextW(dialog, 4, typedUser);
        SetDlgItemTextW(dialog, 6, typedPassword);
        Press(dialog, IDOK);
        if (refused) Press(dialog, IDCANCEL);
    };
    typedUser = L"J\x00FCrgen\xD83D\xDE00";
    typedPassword = L"p\x00E4\x03A9\xD83D\xDE00";
    WhenDialogOpens(typeLogin);
    std::string user = "\xCE\xA9mega", password;
    ASSERT_TRUE(ui::LoginPasswordPrompt("host.example", true, user, 60, password, 60));
    EXPECT_EQ(shownUser, u"\u03A9mega");
    EXPECT_EQ(user, "J\xC3\xBCrgen\xF0\x9F\x98\x80");
    EXPECT_EQ(password, "p\xC3\xA4\xCE\xA9\xF0\x9F\x98\x80");

    const RecordedBoxes boxes;
    auto& shown = RecordedBoxes::texts;
    auto& s = commands::Settings;
    const struct {
        const wchar_t* User;
        const wchar_t* Password;
        bool Kept;
        std::string Message;
    } cases[] = {
        {L"J\x00FCrgen", L"p\x00E4ss\x20AC", true, ""},
        // The message shows the name as the page spells it, each character it lacks as one "?".
        {L"J\x00FCrgen\xD83D\xDE00", L"pw", false, "THE ANSI CODE PAGE CANNOT SPELL: J\xFCrgen?"},
        {L"J\x00FCrgen", L"p\x03A9", false, "THE ANSI CODE PAGE CANNOT SPELL: *?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shown.size());
        shown.clear();
        s.UserName = "old";
        s.Password = commands::ScramblePassword("old");
        typedUser = c.User;
        typedPassword = c.Password;
        refused = !c.Kept;
        WhenDialogOpens(typeLogin);
        commands::ExecuteFunction("PROMPT-ID");
        EXPECT_EQ(commands::Interpreter.FunctionSucceeded, c.Kept);
        EXPECT_EQ(s.UserName.Str(), c.Kept ? "J\xFCrgen" : "old");
        EXPECT_EQ(commands::UnscramblePassword(s.Password.View()),
                  c.Kept ? "p\xE4ss\x80" : "old");
        EXPECT_EQ(shown, c.Message.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{c.Message});
    }
    s.UserName = "";
    s.Password = "";
}

// The password set by the menu's prompt, the login dialog and the command is kept alike: the
// clear text in the ANSI code page, spelt exactly. A character the page lacks is refused, the
// password masked in the message, and the dialog stays open; nothing is kept by its best fit.
TEST_F(LanguageDialogs, PasswordDialogsAndCommandKeepThePasswordAlike) {
    ASSERT_EQ(GetACP(), 1252u) << "the cases are spelt in code page 1252";
    const RecordedBoxes boxes;
    auto& shown = RecordedBoxes::texts;
    struct Road {
        const char* name;
        int field;
        std::function<void(const std::string& utf8)> set;
    };
    constexpr uint16_t kPasswordItem = 513;
    const Road roads[] = {
        {"menu", 4,
         [](const std::string&) {
             ui::MenuDispatch.PendingCommand.clear();
             ui::HandleMenuCommand(kPasswordItem);
             const std::string command = ui::MenuDispatch.PendingCommand;
             ui::MenuDispatch.PendingCommand.clear();
             if (!command.empty()) commands::ExecuteFunction(command);
         }},
        {"login dialog", 6, [](const std::string&) { commands::ExecuteFunction("PROMPT-ID"); }},
        {"command", 0,
         [](const std::string& utf8) { commands::ExecuteFunction("PASSWORD " + utf8); }},
    };
    struct Case {
        std::u16string typed;
        std::string kept;  // empty: refused
        std::string message;
    };
    const Case cases[] = {
        {u"p\u00E9", "p\xE9", ""},
        {u"\u20AC1", "\x80" "1", ""},
        {u"\u00C3\u00A9", "\xC3\xA9", ""},
        {u"p\u03A9", "", "THE ANSI CODE PAGE CANNOT SPELL: *?"},
    };
    static std::u16string typing;
    static int field;
    static bool stayedOpen;
    static bool refused;
    for (const Road& road : roads) {
        for (const Case& c : cases) {
            const std::string utf8 = console::WideToUtf8(c.typed);
            SCOPED_TRACE(std::string(road.name) + " " + utf8);
            shown.clear();
            commands::ExecuteFunction("PASSWORD old");
            typing = c.typed;
            field = road.field;
            stayedOpen = false;
            refused = c.kept.empty();
            if (field != 0) {
                WhenDialogOpens([](HWND dialog) {
                    SetDlgItemTextW(dialog, 4, field == 6 ? L"bob" : L"");
                    SetDlgItemTextW(dialog, field, reinterpret_cast<const wchar_t*>(typing.c_str()));
                    Press(dialog, IDOK);
                    if (!refused) return;
                    stayedOpen = IsWindow(dialog);
                    Press(dialog, IDCANCEL);
                });
            }
            road.set(utf8);
            const std::string expected = c.kept.empty() ? "old" : c.kept;
            EXPECT_EQ(commands::UnscramblePassword(commands::Settings.Password.View()), expected);
            EXPECT_EQ(shown, c.message.empty() ? std::vector<std::string>{}
                                               : std::vector<std::string>{c.message});
            if (field != 0 && refused) EXPECT_TRUE(stayedOpen) << "open for the text to be mended";
        }
    }
    // The menu's prompt shows the kept password and, OK with nothing changed, keeps its bytes.
    commands::ExecuteFunction("PASSWORD p\xC3\xA9");
    const std::string before = commands::Settings.Password.Str();
    static std::u16string seen;
    WhenDialogOpens([](HWND dialog) {
        wchar_t text[64] = {};
        GetDlgItemTextW(dialog, 4, text, 64);
        seen = reinterpret_cast<const char16_t*>(text);
        Press(dialog, IDOK);
    });
    ui::MenuDispatch.PendingCommand.clear();
    ui::HandleMenuCommand(kPasswordItem);
    EXPECT_EQ(seen, u"p\u00E9");
    EXPECT_EQ(ui::MenuDispatch.PendingCommand, "");
    EXPECT_EQ(commands::Settings.Password.Str(), before);
    commands::Settings.Password = "";
}

}  // namespace
