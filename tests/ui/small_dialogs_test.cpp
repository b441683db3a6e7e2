// The small dialogs opened from their menu items: what they show from the
// settings, and what OK queues or stores; Cancel leaves both alone.
#include "ui/dialogs/small_dialogs.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "commands/command_services.h"
#include "commands/interpreter.h"
#include "console/fake_system.h"
#include "console/globals.h"
#include "console/terminal_window.h"
#include "dialog_fixture.h"

namespace {

using commands::Settings;
using dialog_test::DialogFixture;
using dialog_test::FakeControls;
using dialog_test::script;
using dialog_test::Type;

// SmallDialogs adds nothing to the fixture; its Choose returns what the dialog left behind, such
// as "queue " and a command, or "box " and a message.
class SmallDialogs : public DialogFixture {};

TEST_F(SmallDialogs, ItemsQueueWhatTheDialogWasGiven) {
    struct Case {
        uint16_t Item;
        const char* Template;
        std::map<int, std::string> Typed;
        const char* Queued;
    };
    // The number is quoted unless it holds a quote; an empty wait and count leave only the quoted
    // number and a trailing blank.
    const Case cases[] = {
        {580, "DIAL", {{4, "5551234"}, {5, "50"}, {6, "3"}}, "Dial \"5551234\" 50 3"},
        {580, "DIAL", {{4, "5551234"}, {5, ""}, {6, ""}}, "Dial \"5551234\" "},
        // A quote in the number: a plain word, since quotes have no escape.
        {580, "DIAL", {{4, "9,\"555"}, {5, "50"}, {6, "3"}}, "Dial 9,\"555 50 3"},
        // With a blank too it cannot be a word: stored, and the stored number dialled.
        {580, "DIAL", {{4, "\"9 555"}, {5, "50"}, {6, "3"}}, "Dial"},
        {3055, "SCREENSIZE", {{4, "100"}, {5, "40"}}, "SCREENMODE 100x40"},
        {121, "INTIN", {{4, "12"}}, "flushtimer 12"},
        {6101, "SENDKERMITCOMM", {{104, std::string(300, 'f')}}, "ksend "},
    };
    for (const auto& c : cases) {
        script = {};
        script.Edits[c.Template] = [&](ui::DialogModel& m, FakeControls& f) {
            for (const auto& [id, text] : c.Typed) Type(m, f, id, text);
        };
        std::string expected = c.Queued;
        // The text is cut to 250 characters, the queued command to 255.
        if (c.Item == 6101) expected = (expected + std::string(250, 'f')).substr(0, 255);
        EXPECT_EQ(Choose(c.Item), expected.empty() ? "" : "queue " + expected) << c.Template;
        // Exactly one template opened shows that the item opened only its own dialog.
        EXPECT_EQ(script.Opened, std::vector<std::string>{c.Template});
        if (c.Item == 580) {
            // The Dial command reads back the number as typed.
            commands::FunctionCall call(expected);
            call.Position = 4;
            const std::string number = c.Typed.at(4);
            EXPECT_EQ(expected == "Dial" ? Settings.PhoneNumber.Str() : call.NextToken(), number);
        }
        // Cancel queues nothing.
        script.PressOk = false;
        // The script keeps its Edits, so the same typing happens and only the button differs.
        EXPECT_EQ(Choose(c.Item), "") << c.Template;
    }
}

TEST_F(SmallDialogs, FieldsStartFromTheSettings) {
    Settings.PhoneNumber = "0123";
    Settings.DialRetryWait.Set(70);
    Settings.DialRetryCount.Set(4);
    Settings.ScreenColumns = 132;
    // The rows come from the console layer, not from Settings, so the dialog shows the screen's
    // current height.
    console::ConsoleLayer.ScreenRows = 27;
    Settings.FlushTimer.Set(9);
    // The dialogs run with OK; script.Seen keeps what each one showed, and that is checked below.
    Choose(580);
    // OK on the size shown keeps the screen mode as it is (no mode name written for it).
    EXPECT_EQ(Choose(3055), "");
    Choose(121);
    auto& dial = script.Seen["DIAL"].Items;
    EXPECT_EQ(dial[4].Text, "0123");
    // The number field takes at most 60 characters.
    EXPECT_EQ(dial[4].Limit, 60u);
    EXPECT_EQ(dial[5].Text, "70");
    EXPECT_EQ(dial[6].Text, "4");
    EXPECT_EQ(script.Seen["SCREENSIZE"].Items[4].Text, "132");
    EXPECT_EQ(script.Seen["SCREENSIZE"].Items[5].Text, "27");
    // Only the rows change, so the mode is built from the shown 132 columns and the typed 28 rows.
    script.Edits["SCREENSIZE"] = [](ui::DialogModel& m, FakeControls& f) { Type(m, f, 5, "28"); };
    EXPECT_EQ(Choose(3055), "queue SCREENMODE 132x28");
    EXPECT_EQ(script.Seen["INTIN"].Items[4].Text, "9");
    // The flush timer is signed: a disabled one (below 0) is shown and given back as it is, not
    // as its 16 bits read without sign, a number the command refuses.
    Settings.FlushTimer.SetSigned(-1);
    // INTIN has no edit, so OK gives back the shown -1 unchanged.
    script.PressOk = true;
    EXPECT_EQ(Choose(121), "queue flushtimer -1");
    EXPECT_EQ(script.Seen["INTIN"].Items[4].Text, "-1");
}

TEST_F(SmallDialogs, DelaysStoreOnlyNumbersTheSettingHolds) {
    struct Case {
        const char* Char;
        const char* Line;
        uint16_t WantChar, WantLine;
    };
    // What they cannot hold is refused: ANumberAFieldCannotTakeIsRefusedAndNothingChanges.
    const Case cases[] = {{"20", "300", 20, 300}, {" 65535 ", "0", 65535, 0}};
    // Each case sets the delays to 5 and 6 first, so a changed value proves the OK pass stored it;
    // " 65535 " shows that surrounding blanks are dropped and that the top of the range is
    // accepted.
    for (const auto& c : cases) {
        Settings.AsciiCharDelay.Set(5);
        Settings.AsciiLineDelay.Set(6);
        script.Edits["DELAYS"] = [&](ui::DialogModel& m, FakeControls& f) {
            // The shown value is checked only in the OK pass, because in the Cancel pass the
            // setting already holds the OK pass's number.
            if (script.PressOk) EXPECT_EQ(f.Items[4].Text, "5");
            Type(m, f, 4, c.Char);
            Type(m, f, 5, c.Line);
        };
        script.PressOk = true;
        EXPECT_EQ(Choose(620), "");
        EXPECT_EQ(Settings.AsciiCharDelay.Get(), c.WantChar) << c.Char;
        EXPECT_EQ(Settings.AsciiLineDelay.Get(), c.WantLine) << c.Line;
        script.PressOk = false;
        // Cancel types the same numbers but must leave the values stored by the OK pass.
        Choose(620);
        EXPECT_EQ(Settings.AsciiCharDelay.Get(), c.WantChar) << "Cancel stored " << c.Char;
    }
}

TEST_F(SmallDialogs, ANumberAFieldCannotTakeIsRefusedAndNothingChanges) {
    // Choose returns the message box text followed by "; ", and each of these ranges belongs to
    // one kind of field.
    const std::string word = "box Please type a number from 0 to 65535.; ";
    const std::string columns = "box Please type a number from 80 to 255.; ";
    const std::string rows = "box Please type a number from 1 to 254.; ";
    const std::string port = "box Please type a number from 1 to 255.; ";
    struct Case {
        uint16_t Item;
        const char* Template;
        std::map<int, std::string> Typed;
        int Refused;
        // Said refers to the strings above, which outlive the cases array.
        const std::string& Said;
    };
    // 70000 and 4294967296 are above 65535 (the second is 2^32, which would become 0 if cut to 32
    // bits), -1 is below 0, and "5s", " " and words are not numbers; rows must be 1 to 254,
    // columns 80 to 255 and ports 1 to 255.
    const Case cases[] = {
        {620, "DELAYS", {{4, "x"}, {5, "7"}}, 4, word},
        {620, "DELAYS", {{4, "7"}, {5, ""}}, 5, word},
        {620, "DELAYS", {{4, "70000"}, {5, "7"}}, 4, word},
        {620, "DELAYS", {{4, "7"}, {5, "-1"}}, 5, word},
        {620, "DELAYS", {{4, "4294967296"}, {5, "7"}}, 4, word},
        {580, "DIAL", {{4, "5551234"}, {5, "5s"}, {6, "3"}}, 5, word},
        {580, "DIAL", {{4, "5551234"}, {5, "50"}, {6, "65536"}}, 6, word},
        {580, "DIAL", {{4, "5551234"}, {5, " "}, {6, ""}}, 5, word},
        // Stored directly when the number holds a quote and a blank: nothing may be stored.
        {580, "DIAL", {{4, "\"9 555"}, {5, "70000"}, {6, "3"}}, 5, word},
        {580, "DIAL", {{4, "\"9 555"}, {5, "50"}, {6, "three"}}, 6, word},
        // The screen keeps a status row: 254 text rows at most.
        {3055, "SCREENSIZE", {{4, "100"}, {5, "forty"}}, 5, rows},
        {3055, "SCREENSIZE", {{4, "100"}, {5, "255"}}, 5, rows},
        {3055, "SCREENSIZE", {{4, "100"}, {5, "0"}}, 5, rows},
        {3055, "SCREENSIZE", {{4, "79"}, {5, "40"}}, 4, columns},
        {3055, "SCREENSIZE", {{4, "256"}, {5, "40"}}, 4, columns},
        {3055, "SCREENSIZE", {{4, ""}, {5, "40"}}, 4, columns},
        // Communication settings of a template with the port combo box (no port list).
        {576, "COMMSETTINGS", {{210, "COM2"}}, 210, port},
        {576, "COMMSETTINGS", {{210, "0"}}, 210, port},
        {576, "COMMSETTINGS", {{210, "256"}}, 210, port},
        {576, "COMMSETTINGS", {{210, ""}}, 210, port},
    };
    // Every setting these dialogs could touch gets a known value before the copy is taken, so the
    // memcmp below catches any write at all.
    for (const auto& c : cases) {
        Settings.AsciiCharDelay.Set(5);
        Settings.AsciiLineDelay.Set(6);
        Settings.PhoneNumber = "0123";
        Settings.DialRetryWait.Set(70);
        Settings.DialRetryCount.Set(4);
        Settings.CommMethod = 1;
        Settings.SerialPort = 3;
        const commands::SettingsRecord before = Settings;
        script = {};
        // Removing 121 gives COMMSETTINGS the port combo-box form described by its cases; the
        // other templates are not affected.
        script.Missing["COMMSETTINGS"] = {121};
        script.Edits[c.Template] = [&](ui::DialogModel& m, FakeControls& f) {
            for (const auto& [id, text] : c.Typed) Type(m, f, id, text);
        };
        EXPECT_EQ(Choose(c.Item), c.Said) << c.Template << " " << c.Refused;
        // FieldSelected is the control focused after a refusal, so the user is put back on the
        // field that was refused.
        EXPECT_EQ(script.Seen[c.Template].FieldSelected, c.Refused) << c.Template;
        // A refused Dial must never show the dialing caption.
        EXPECT_NE(script.Seen[c.Template].Caption, "Dialing. Please wait ........");
        // The whole record is compared byte by byte, so even storing only the valid fields counts
        // as a change.
        EXPECT_TRUE(std::memcmp(&before, &Settings, sizeof before) == 0)
            << c.Template << " " << c.Refused << " stored";
    }
}

TEST_F(SmallDialogs, AboutBoxNamesTheSettingsAndKeysFiles) {
    struct Case {
        const char* File;
        uint8_t Source;
        const char* Keys;
        const char* SettingsLine;
        const char* KeysLine;
    };
    // A named file is shown upper-cased, a failed open adds NOT FOUND, no source shows NONE, and
    // an empty keys name gives the "No Keys" line.
    const Case cases[] = {
        {"c:\\vz\\site.def", commands::kSettingsSourceNamed, "vt.kys",
         "Default File:   C:\\VZ\\SITE.DEF", "Keys File:  VT.KYS"},
        {"c:\\vz\\gone.def", commands::kSettingsSourceOpenFailed, "",
         "Default File:   C:\\VZ\\GONE.DEF   NOT FOUND", "No Keys file in use"},
        {"", commands::kSettingsSourceNone, "", "Default File:   NONE", "No Keys file in use"},
    };
    // The version text must appear somewhere in item 104.
    console::globals.VersionText = "Version 12.6f";
    for (const auto& c : cases) {
        commands::SettingsFile.SettingsFileName = c.File;
        commands::SettingsFile.SettingsSource = c.Source;
        Settings.KeyFileName = c.Keys;
        Choose(902);
        auto& about = script.Seen["ABOUTBOX"];
        EXPECT_EQ(about.Items[110].Text, c.SettingsLine);
        EXPECT_EQ(about.Items[111].Text, c.KeysLine);
        EXPECT_NE(about.Items[104].Text.find("Version 12.6f"), std::string::npos);
    }
}

// The settings' 0 is the default greeting, not "no greeting".
TEST(StartupGreeting, StaysFiveSecondsWithItsButtonUnlessTheSettingsGiveATime) {
    // A setting of 0 gives five seconds with an OK button; any other value gives that many seconds
    // without the button.
    const struct {
        uint16_t Setting;
        uint32_t Seconds;
        bool OkButton;
    } cases[] = {{0, 5, true}, {1, 1, false}, {30, 30, false}};
    for (const auto& c : cases) {
        const ui::GreetingTerms terms = ui::StartupGreeting(c.Setting);
        EXPECT_EQ(terms.Seconds, c.Seconds) << c.Setting;
        EXPECT_EQ(terms.OkButton, c.OkButton) << c.Setting;
    }
}

TEST_F(SmallDialogs, TheSettingsChooserListsTheFolderSortedIgnoringCase) {
    const auto dir = std::filesystem::temp_directory_path() / "vz-chooser";
    std::filesystem::create_directories(dir);
    // other.txt checks that only .def files are listed, and that they are shown without their
    // extension.
    for (const char* name : {"Gamma.def", "beta.def", "Alpha.def", "other.txt"})
        std::ofstream(dir / name) << "x";
    const auto old = std::filesystem::current_path();
    // The chooser lists the current folder, so the folder is changed here and changed back before
    // it is removed.
    std::filesystem::current_path(dir);
    script.Edits["LISTBOX"] = [](ui::DialogModel& m, FakeControls& f) {
        EXPECT_EQ(f.Items[202].Entries, (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
        EXPECT_EQ(f.SelectedText(202), "Alpha");
        dialog_test::Pick(m, f, 202, "beta");
    };
    // Picking beta stores the full path with .def added and queues nothing, because choosing a
    // file only sets the name.
    EXPECT_TRUE(ui::ChooseSettingsFile());
    EXPECT_EQ(commands::SettingsFile.SettingsFileName, (dir / "beta").string() + ".def");
    EXPECT_TRUE(ui::MenuDispatch.PendingCommand.empty());
    script.PressOk = false;
    commands::SettingsFile.SettingsFileName = "kept";
    // On Cancel the chooser returns false and leaves the stored name as it was.
    EXPECT_FALSE(ui::ChooseSettingsFile());
    EXPECT_EQ(commands::SettingsFile.SettingsFileName, "kept");
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

// Both buttons say so when the system's telnet key is missing or locked; nothing is said when the
// handler was written.
TEST_F(SmallDialogs, TheTelnetHandlerButtonsTellOfAKeyTheyCannotWrite) {
    // The handler lambda captures nothing, so the state it reports through is kept in statics
    // shared with the test.
    static std::vector<std::string> asked;
    static bool written;
    // The previous handler is saved so it can be put back after both passes.
    const auto previous = commands::CommandServices.RegisterTelnetHandler;
    commands::CommandServices.RegisterTelnetHandler = [](std::string_view argument) {
        asked.emplace_back(argument);
        return written;
    };
    for (const bool ok : {false, true}) {
        written = ok;
        asked.clear();
        menu_test::Log.clear();
        script.Edits["REGTELNET"] = [](ui::DialogModel& m, FakeControls& f) {
            // Clicking 201 registers with an empty argument and 202 with RESET, as the asked list
            // expects.
            dialog_test::Click(m, f, 201);
            dialog_test::Click(m, f, 202);
        };
        ui::MenuServices.RunDialog("REGTELNET");
        EXPECT_EQ(asked, (std::vector<std::string>{"", "RESET"}));
        const std::string box =
            "box THE PROGRAM WAS NOT MADE THE TELNET HANDLER: THE SYSTEM HAS NO TELNET KEY, OR IT "
            "MAY NOT BE CHANGED: HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\telnet\\shell\\open\\command";
        const std::vector<std::string> told =
            ok ? std::vector<std::string>{} : std::vector<std::string>{box, box};
        EXPECT_EQ(menu_test::Log, told);
    }
    commands::CommandServices.RegisterTelnetHandler = previous;
}

// A full path past 255 characters is kept whole: cut, it would name another file, which a later
// save would make.
TEST_F(SmallDialogs, TheSettingsChooserKeepsTheWholePathOfALongName) {
    const auto dir = std::filesystem::temp_directory_path() / "vz-chooser-long";
    std::filesystem::create_directories(dir);
    // 236 l's plus ".def" is a 240-character name, so with the folder "vz-chooser-long" and its
    // separators the full path is already past 255 characters.
    const std::string stem(236, 'l');
    std::ofstream(dir / (stem + ".def")) << "x";
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // OK takes the selected entry, which is the only .def file in the folder.
    EXPECT_TRUE(ui::ChooseSettingsFile());
    EXPECT_EQ(commands::SettingsFile.SettingsFileName, (dir / stem).string() + ".def");
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

TEST_F(SmallDialogs, TheDownloadFolderListsSubfoldersAndQueuesTheChoice) {
    const auto dir = std::filesystem::temp_directory_path() / "vz-downdir";
    std::filesystem::create_directories(dir / "inbox");
    std::filesystem::create_directories(dir / "Archive");
    Settings.DownloadLock = 0;
    script.Edits["DOWNDIR"] = [&](ui::DialogModel& m, FakeControls& f) {
        // Subfolders are sorted ignoring case after "..", so Archive comes before inbox.
        EXPECT_EQ(f.Items[103].Entries, (std::vector<std::string>{"..", "Archive", "inbox"}));
        dialog_test::Pick(m, f, 103, "inbox");
        // With 120 clicked the choice is queued as DOWNLOAD-LOCK; in the second pass, where 120 is
        // left alone, it is queued as DOWNLOAD-DIR.
        dialog_test::Click(m, f, 120);
    };
    Settings.DownloadLock = 1;
    Settings.DownloadDir = dir.string();
    // The queued path is the chosen subfolder with a trailing separator, in quotes.
    EXPECT_EQ(Choose(605), "queue DOWNLOAD-LOCK \"" + (dir / "inbox").string() + "/\"");

    // The system's drives follow the folders; one picked stands for its root.
    testing_support::FakeSystem system;
    // The fake system's drives C and Z appear after the folders as lowercase bracketed entries.
    system.drives = "CZ";
    script.Edits["DOWNDIR"] = [&](ui::DialogModel& m, FakeControls& f) {
        EXPECT_EQ(f.Items[103].Entries,
                  (std::vector<std::string>{"..", "Archive", "inbox", "[-c-]", "[-z-]"}));
        dialog_test::Pick(m, f, 103, "[-z-]");
        // Picking a drive writes its root, z:\, into the path field 100.
        EXPECT_EQ(f.Items[100].Text, "z:\\");
    };
    // The box left as a lock of 1 shows it (clear) keeps that lock.
    EXPECT_EQ(Choose(605), "queue DOWNLOAD-DIR \"z:\\\"");
    std::filesystem::remove_all(dir);
}

}  // namespace
