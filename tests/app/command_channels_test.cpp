// The same commands reach the interpreter from each way in the program has:
// a menu's queued command run by the main loop, and a command string the
// host sends in its output. Each must leave the same settings and screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "../common/file_contents.h"
#include "command_test_fixture.h"
#include "commands/host_command_origin.h"
#include "commands/password_scramble.h"
#include "commands/settings_file.h"
#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/terminal_window.h"
#include "emulation/host_commands.h"
#include "emulation/main_routine.h"
#include "emulation/operations/term_executor.h"
#include "emulation/types/emulator_state.h"
#include "ui/menus/menu_dispatcher.h"
#include "ui/notice_window.h"

namespace {

using commands::Settings;
using console::ConsoleLayer;

std::vector<std::string> Questions;
int AnswerNo(std::string_view text, std::string_view, bool) {
    Questions.emplace_back(text);
    return ui::MessageBoxNo;
}

int AnswerYes(std::string_view text, std::string_view, bool) {
    Questions.emplace_back(text);
    return ui::MessageBoxYes;
}

// Notice windows the user has not closed yet.
std::vector<ui::NoticeContent> OpenNotices;
ui::NoticeWindowId OpenNotice(const ui::NoticeContent& content) {
    OpenNotices.push_back(content);
    return OpenNotices.size();
}
bool NoticeOpen(ui::NoticeWindowId id) {
    return id >= 1 && id <= OpenNotices.size() && !OpenNotices[id - 1].Text.empty();
}
void CloseNotice(ui::NoticeWindowId id) {
    if (NoticeOpen(id)) OpenNotices[id - 1].Text.clear();
}

// A command, and what it must have done however it arrived.
struct ChannelCase {
    const char* Line;
    std::function<void()> Check;
};

const std::vector<ChannelCase>& Cases() {
    static const std::vector<ChannelCase> cases = {
        {"SCREENMODE 100X30",
         [] {
             EXPECT_EQ(console::Columns(), 100);
             EXPECT_EQ(ConsoleLayer.ScreenRows, 30);
             EXPECT_EQ(Settings.ScreenModeName.View(), "100X30");
         }},
        {"CHARSET GERMAN", [] { EXPECT_EQ(Settings.CharsetMode, 5); }},
        {"DEFINE X HELLO", [] { EXPECT_EQ(emulation::GetMacroText('X'), "HELLO"); }},
        {"STATUS OFF", [] { EXPECT_EQ(Settings.StatusLine, 0); }},
    };
    return cases;
}

class CommandChannels : public command_test::ComposedCommands {
  protected:
    void SetUp() override {
        ComposedCommands::SetUp();
        Questions.clear();
        ui::SetQuestionBoxFunction(AnswerNo);
        emulation::ResetHostCommands();
    }
    void TearDown() override {
        ui::SetQuestionBoxFunction(nullptr);
        ui::SetNoticeWindowPlatform(ui::NullNoticeWindowPlatform());
        emulation::ResetHostCommands();
        ui::MenuDispatch.PendingCommand.clear();
        ComposedCommands::TearDown();
    }
};

TEST_F(CommandChannels, AMenusQueuedCommandRunsInTheMainLoop) {
    for (const ChannelCase& c : Cases()) {
        SCOPED_TRACE(c.Line);
        ui::MenuDispatch.PendingCommand = c.Line;
        emulation::MainLoopPass();
        EXPECT_TRUE(ui::MenuDispatch.PendingCommand.empty());
        EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);
        c.Check();
    }
}

// A password given while keys are recorded never reaches the recording (and
// so never the keys file): in its place the replayed macro pauses for it.
TEST_F(CommandChannels, APasswordNeverEntersTheRecording) {
    using commands::Interpreter;
    const struct {
        const char* what;
        std::string recorded;  // before the command runs
        bool fromMenu;
        std::string learned;
    } cases[] = {
        {"the menu's password item", "ab", true, std::string("ab\0@password #|", 15)},
        {"PASSWORD typed at the command line", std::string("ab\0@password s3cr~#t", 20), false,
         std::string("ab\0@password #", 14)},
        {"typed, Enter recorded first", std::string("ab\0@password s3cr~#t|", 21), false,
         std::string("ab\0@password #|", 15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Interpreter.LearnMode = true;
        Interpreter.LearnText = c.recorded;
        if (c.fromMenu) {
            ui::MenuDispatch.PendingCommand = "password s3cr#t";
            emulation::MainLoopPass();
        } else {
            commands::ExecuteFunction("password s3cr#t");
        }
        EXPECT_EQ(Interpreter.LearnText, c.learned);
        EXPECT_EQ(commands::UnscramblePassword(Settings.Password.View()), "s3cr#t");
    }
    Interpreter.LearnMode = false;
    Interpreter.LearnText.clear();
}

TEST_F(CommandChannels, AHostCommandStringRunsAsTyped) {
    Settings.RemoteCmd11 = 1;
    for (const ChannelCase& c : Cases()) {
        SCOPED_TRACE(c.Line);
        // DC1, the command, US; DC3 ends one as well.
        Feed(std::string("\x11") + c.Line + "\x1f");
        EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);
        c.Check();
    }
    Feed("\x11STATUS ON\x13");
    EXPECT_EQ(Settings.StatusLine, 1);
    EXPECT_TRUE(Questions.empty());

    // A command the interpreter does not know asks whether to suppress
    // further ones; a bad argument asks nothing.
    Feed("\x11NOSUCHWORD\x1f");
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0], "Error in command from host.  Suppress commands from host?");
    Feed(
        "\x11"
        "FONT Nowhere 99\x1f");
    EXPECT_EQ(Questions.size(), 1u);
    // A reply form's failure is its reply to the host: nobody is asked.
    Feed("\x11XSEND/S /nonexistent-folder/none.bin\x1f");
    EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);
    EXPECT_EQ(Questions.size(), 1u);

    // With the setting off the bytes are only received text.
    Settings.RemoteCmd11 = 0;
    Feed("\r\n\x11STATUS OFF\x1f");
    EXPECT_EQ(Settings.StatusLine, 1);
    EXPECT_NE(TrimmedRow(ConsoleLayer.CursorRow).find("STATUS OFF"), std::string::npos);
}

TEST_F(CommandChannels, FsAndRsStartACommandStringWhenTheSettingAllows) {
    Settings.RemoteCmd11 = 0;
    Settings.RemoteCmd1C = 1;
    for (const ChannelCase& c : Cases()) {
        SCOPED_TRACE(c.Line);
        Feed(std::string("\x1c") + c.Line + "\x1d");
        EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);
        c.Check();
    }
    // RS is the same start in this family.
    Feed("\x1eSTATUS ON\x1f");
    EXPECT_EQ(Settings.StatusLine, 1);
    Feed("\x1cNOSUCHWORD\x1f");
    EXPECT_EQ(Questions.size(), 1u);

    Settings.RemoteCmd1C = 0;
    Feed("\r\n\x1cSTATUS OFF\x1f\x1eSTATUS OFF\x1f");
    EXPECT_EQ(Settings.StatusLine, 1);
    EXPECT_NE(TrimmedRow(ConsoleLayer.CursorRow).find("STATUS OFF"), std::string::npos);
}

// New settings let no host command through: what a host puts on the screen
// (a file the user looks at) cannot delete a file or start a program.
TEST_F(CommandChannels, NewSettingsRunNoHostCommand) {
    commands::ResetSettingsToDefaults();
    const std::string victim = ::testing::TempDir() + "keep_me.txt";
    std::FILE* f = std::fopen(victim.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("precious", f);
    std::fclose(f);
    Feed("\r\n\x1c" "DELETE " + victim + "\x1f\x1e" "DELETE " + victim + "\x1f\x11" "DELETE " +
         victim + "\x1f");
    EXPECT_TRUE(std::filesystem::exists(victim));
    std::remove(victim.c_str());
}

// The download lock and the remote-command switches are the user's: a host's
// command string cannot lower or move them, while the same commands typed
// keep their meaning.
TEST_F(CommandChannels, AHostCommandNeverLowersTheUsersProtections) {
    Settings.RemoteCmd1C = 1;
    const char* refused[] = {
        "DOWNLOAD-DIR",
        "DOWNLOAD-LOCK",
        "DOWNLOAD-DIR C:\\SAFE\\",
        "DOWNLOAD-LOCK C:\\ELSEWHERE\\",
        "HEXPATCH 9DC 00",    // the lock
        "HEXPATCH 9DD 0358",  // the folder's length and first byte
        "HEXPATCH 7D6 00",    // the DC1 switch
        "HEXPATCH 7D5 0000",  // ends on the DC1 switch
        "HEXPATCH 7D7 00",    // the FS switch
    };
    for (const char* line : refused) {
        SCOPED_TRACE(line);
        ASSERT_EQ(commands::ExecuteFunction("DOWNLOAD-LOCK C:\\SAFE\\"), commands::FunctionOk);
        Settings.RemoteCmd11 = 1;
        Settings.RemoteCmd1C = 1;
        Feed(std::string("\x1c") + line + "\x1f");
        EXPECT_FALSE(commands::Interpreter.FunctionSucceeded);
        EXPECT_EQ(Settings.DownloadLock, 2);
        EXPECT_EQ(Settings.DownloadDir.View(), "C:\\SAFE\\");
        EXPECT_EQ(Settings.RemoteCmd11, 1);
        EXPECT_EQ(Settings.RemoteCmd1C, 1);
    }
    EXPECT_FALSE(commands::HostCommandOrigin.Running);

    // Raising the lock on the same folder, and patching elsewhere, are allowed.
    ASSERT_EQ(commands::ExecuteFunction("DOWNLOAD-DIR C:\\SAFE\\"), commands::FunctionOk);
    Feed("\x1c" "DOWNLOAD-LOCK c:\\safe\x1f");
    EXPECT_EQ(Settings.DownloadLock, 2);
    Feed("\x1c" "HEXPATCH 7D8 01\x1f");
    EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);
    EXPECT_EQ(Settings.SingleInstance, 1);

    // Typed by the user, the same commands do what they say.
    ASSERT_EQ(commands::ExecuteFunction("HEXPATCH 7D7 00"), commands::FunctionOk);
    EXPECT_EQ(Settings.RemoteCmd1C, 0);
    ASSERT_EQ(commands::ExecuteFunction("DOWNLOAD-DIR"), commands::FunctionOk);
    EXPECT_EQ(Settings.DownloadLock, 0);
}

TEST_F(CommandChannels, SuppressingHostCommandsLastsWhileItsNoticeIsOpen) {
    OpenNotices.clear();
    ui::SetNoticeWindowPlatform({OpenNotice, NoticeOpen, CloseNotice});
    ui::SetQuestionBoxFunction(AnswerYes);
    Settings.RemoteCmd11 = 1;
    Settings.StatusLine = 1;
    Feed("\x11NOSUCHWORD\x1f");
    ASSERT_EQ(OpenNotices.size(), 1u);
    EXPECT_EQ(OpenNotices[0].Text, "Suppressing commands from host");
    EXPECT_EQ(OpenNotices[0].Caption, console::TerminalWindowUnit.TitleBanner);

    // Further command strings are only shown, however often they come.
    for (int i = 0; i < 2; ++i) {
        Feed("\r\n\x11STATUS OFF\x1f");
        EXPECT_EQ(Settings.StatusLine, 1);
        EXPECT_NE(TrimmedRow(ConsoleLayer.CursorRow).find("STATUS OFF"), std::string::npos);
    }
    EXPECT_EQ(Questions.size(), 1u);

    // The user closes the notice: the next one runs.
    ui::CloseNoticeWindow(emulation::HostCommands.Notice);
    Feed("\x11STATUS OFF\x1f");
    EXPECT_EQ(Settings.StatusLine, 0);
    EXPECT_EQ(emulation::HostCommands.Notice, 0u);
}

// Every road by which bytes from the host reach the interpreter. What the
// host sent, defined, stored or started is the host's: on new settings none
// of it runs a command, whatever the user presses afterwards, while the
// user's own keys keep theirs.
class CommandOrigin : public command_test::ComposedCommandsInFolder {
  protected:
    void SetUp() override {
        ComposedCommandsInFolder::SetUp();
        ui::SetQuestionBoxFunction(AnswerNo);
        Questions.clear();
        emulation::ResetHostCommands();
    }
    void TearDown() override {
        ui::SetQuestionBoxFunction(nullptr);
        emulation::ResetHostCommands();
        commands::Interpreter.ErrorKey = 0;
        commands::Interpreter.ErrorKeyFromHost = false;
        ComposedCommandsInFolder::TearDown();
    }
    // Fresh settings on a terminal of that type, the folder the download folder.
    void Fresh(const char* type) {
        Start(type, emulation_test::Line::RecordedRlogin);
        commands::ResetSettingsToDefaults();
        Settings.DownloadDir = folder + "/";
        emulation::ResetMacros();
        commands::Interpreter.ErrorKey = 0;
        commands::Interpreter.ErrorKeyFromHost = false;
    }
    // The keyboard passes that play what the keys started.
    void Passes() {
        for (int i = 0; i < 10; ++i) {
            emulation::ReceiveLoop.KeyboardLocked = false;
            emulation::ProcessKeyboard();
        }
    }
    bool Made(const char* name) const { return std::filesystem::exists(folder + "/" + name); }

    static constexpr uint16_t F1 = 0x3B00, F2 = 0x3C00, Enter = 13;
};

// A definition's keys: F6, the command, Enter.
std::string Played(const std::string& command) {
    return std::string("\0@", 2) + command + "|";
}

TEST_F(CommandOrigin, NothingTheHostSendsRunsACommandOnNewSettings) {
    const std::string mkdir = Played("MKDIR PWNED");
    const struct {
        const char* what;
        const char* type;
        std::string bytes;
        std::vector<uint16_t> keys;  // what the user presses afterwards
        std::function<void()> prepare = [] {};
    } roads[] = {
        {"a VT220 key definition, F1 pressed", "VT220", "\x1bQ0'" + mkdir + "'", {F1}},
        {"an SCO key definition", "SCOANSI", "\x1bQ0'" + mkdir + "'", {F1}},
        {"a WYSE key definition", "WYSE60", "\x1bZ@" + mkdir + "\x7f", {F1}},
        {"a WYSE key definition from a label", "WYSE60", "\x1bz@" + mkdir + "\x7f", {F1}},
        {"a WYSE definition of Enter", "WYSE60", "\x1bZ$" + mkdir + "\x7f", {Enter}},
        {"a TV965 key string", "TV965", "\x1b|1" + mkdir + "\x19", {F1}},
        {"FS", "VT220", "\x1cMKDIR PWNED\x1f", {}},
        {"RS", "WYSE60", "\x1eMKDIR PWNED\x1f", {}},
        {"DC1", "VT220", "\x11MKDIR PWNED\x1f", {}},
        {"a command nested in an RMCOS data block", "VT220",
         "\x12" "ab\x1cMKDIR PWNED\x1f\rcd\x14", {}, [] { Settings.HostType = 6; }},
        {"a command nested in an RMCOS print", "VT220",
         "\x1b[5i\x1cMKDIR PWNED\x1f\r\x1b[4i", {}, [] { Settings.HostType = 6; }},
        {"the user's print macro, started by the host", "VT220", "\x1b[5i\x02", {},
         [&] {
             Settings.PrintMacroKey.Set(315);
             ASSERT_TRUE(emulation::DefineMacro(316, mkdir, 0, emulation::ScopePermanent));
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        Fresh(road.type);
        road.prepare();
        Feed(road.bytes);
        for (uint16_t key : road.keys) console::PutKeyEntry(key);
        Passes();
        EXPECT_FALSE(Made("PWNED"));
        EXPECT_TRUE(Questions.empty());
        std::filesystem::remove(folder + "/PWNED");
    }

    // The keys file the host has the terminal load is the host's as well.
    Fresh("C332");
    std::ofstream(folder + "/USER.KYS", std::ios::binary) << std::string("\0\x02", 2);
    std::ofstream(folder + "/C332E.KYS", std::ios::binary)
        << std::string("\0\x02\x3b\x01", 4) + static_cast<char>(mkdir.size()) +
               std::string(2, '\0') + mkdir;
    Settings.KeyFileName = folder + "/USER.KYS";
    emulation::RunTermOp(emulation::OpLoadC332Keys, {});
    ASSERT_EQ(emulation::GetMacroText(315), mkdir);
    Type({F1});
    Passes();
    EXPECT_FALSE(Made("PWNED"));
}

// A key the host defined that only sends text goes on sending it, and the
// user's own definitions run their commands as before.
TEST_F(CommandOrigin, HostKeysSendTextAndTheUsersKeysRunCommands) {
    Fresh("VT220");
    Feed("\x1bQ1'ls -l|'");
    Type({F2});
    Passes();
    EXPECT_EQ(Sent(), "ls -l\r");

    Run("DEFINE " + std::string("\0<", 2) + Played("MKDIR MINE"));  // the user's F2
    Type({F2});
    Passes();
    EXPECT_TRUE(Made("MINE"));
}

// With host commands on, what a host's key or macro runs is still the host's:
// it cannot lower the download lock, move its folder or turn the switches off,
// however the macro was defined or started.
TEST_F(CommandOrigin, WithHostCommandsOnTheHostsMacrosKeepTheUsersProtections) {
    const std::string lower = Played("DOWNLOAD-DIR") + Played("DOWNLOAD-LOCK C:\\") +
                              Played("HEXPATCH 7D7 00") + Played("HEXPATCH 9DC 00");
    const std::string wide = "\xfe\x01\x40" "DOWNLOAD-DIR|";
    const struct {
        const char* what;
        std::string bytes;
        std::vector<uint16_t> keys;
        std::function<void()> user = [] {};  // what the user does then
    } roads[] = {
        {"a key definition, F1 pressed", "\x1bQ0'" + Played("MKDIR RAN") + lower + "'", {F1}},
        {"DEFINE then INVOKE", "\x1c" "DEFINE X " + lower + "\x1f\x1cINVOKE X\x1f", {}},
        {"DEFINE with the key written wide", "\x1c" "DEFINE X " + wide + "\x1f\x1cINVOKE X\x1f",
         {}},
        {"DEFINE then CALL", "\x1c" "DEFINE X " + lower + "\x1f\x1c" "CALL X\x1f", {}},
        {"DEFINE, then the user presses the key",
         "\x1c" "DEFINE " + std::string("\0<", 2) + lower + "\x1f", {F2}},
        {"the user's macro started by INVOKE", "\x1cINVOKE U\x1f", {}},
        {"the user's macro made the error key", "\x1cONERROR U\x1f\x1cNOSUCHWORD\x1f", {}},
        {"the error key the host named, after the user's own error", "\x1cONERROR U\x1f", {},
         [this] { Run("READ NOSUCH.KEY"); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        Fresh("VT220");
        Run("DEFINE U " + lower);
        // Command lines are upper-cased: the locked folder is named by a relative name, which
        // the lock makes full.
        std::filesystem::create_directory(folder + "/DL");
        Run("DOWNLOAD-LOCK DL/");
        const std::string locked(Settings.DownloadDir.View());
        ASSERT_EQ(Settings.DownloadLock, 2);
        Settings.RemoteCmd1C = 1;
        Feed(road.bytes);
        road.user();
        for (uint16_t key : road.keys) console::PutKeyEntry(key);
        Passes();
        EXPECT_EQ(Settings.DownloadLock, 2);
        EXPECT_EQ(Settings.DownloadDir.View(), locked);
        EXPECT_EQ(Settings.RemoteCmd1C, 1);
    }
    // The command of the first road that guards nothing ran, in the download folder.
    EXPECT_TRUE(Made("DL/RAN"));
}

// The host puts its own definition under the key whose macro is playing
// (here while the user's macro waits at "#", as a recorded password prompt
// does): the keys read from the host's text are the host's, in every family
// and through the host's key set. With host commands off its F6 opens no line;
// with them on, the protections hold.
TEST_F(CommandOrigin, AKeyReadFromTheHostsDefinitionIsTheHosts) {
    std::string off, on;
    for (int i = 0; i < 3; ++i) {
        off += Played("MKDIR PWNED") + Played("HEXPATCH 7D7 01");
        on += Played("DOWNLOAD-DIR") + Played("HEXPATCH 9DC 00");
    }
    const auto hostKeysFile = [this](const std::string& text) {
        return [this, text] {
            Settings.KeyFileName = folder + "/USER.KYS";
            std::ofstream(folder + "/C332E.KYS", std::ios::binary)
                << std::string("\0\x02\x3c\x01", 4) + static_cast<char>(text.size() & 0xFF) +
                       static_cast<char>(text.size() >> 8) + std::string(1, '\0') + text;
            emulation::RunTermOp(emulation::OpLoadC332Keys, {});
        };
    };
    const struct {
        const char* what;
        const char* type;
        std::string bytes;
        bool commandsOn = false;
        std::function<void()> host = [] {};
    } roads[] = {
        {"VT220 ESC Q", "VT220", "\x1bQ1'" + off + "'"},
        {"SCO ESC Q", "SCOANSI", "\x1bQ1'" + off + "'"},
        {"WYSE ESC Z", "WYSE60", "\x1bZA" + off + "\x7f"},
        {"WYSE ESC z", "WYSE60", "\x1bzA" + off + "\x7f"},
        {"TV965 ESC |", "TV965", "\x1b|2" + off + "\x19"},
        {"the host's keys file", "C332", "", false, hostKeysFile(off)},
        {"VT220 ESC Q, host commands on", "VT220", "\x1bQ1'" + on + "'", true},
        {"the host's keys file, host commands on", "C332", "", true, hostKeysFile(on)},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        Fresh(road.type);
        Run("DOWNLOAD-LOCK " + folder + "/");
        const std::string locked(Settings.DownloadDir.View());
        Settings.RemoteCmd1C = road.commandsOn ? 1 : 0;
        ASSERT_TRUE(emulation::DefineMacro(316, "user1#|", 0, emulation::ScopePermanent));
        Type({F2});
        Passes();
        ASSERT_EQ(emulation::TopMacroFrame().Mode, emulation::MacroPaused);
        Feed(road.bytes);
        road.host();
        ASSERT_NE(emulation::GetMacroText(316), "user1#|");
        Type({Enter});
        Passes();
        EXPECT_FALSE(Made("PWNED"));
        EXPECT_EQ(Settings.RemoteCmd1C, road.commandsOn ? 1 : 0);
        EXPECT_EQ(Settings.DownloadLock, 2);
        EXPECT_EQ(Settings.DownloadDir.View(), locked);
        EXPECT_TRUE(command_test::Messages.empty());
        command_test::Messages.clear();
        std::filesystem::remove(folder + "/PWNED");
    }
}

// The user's macro opens a line, and in a nested line calls a key the host
// defined: what the host's macro types there, and the line it opens, are the
// host's.
TEST_F(CommandOrigin, AHostsMacroCalledInsideTheUsersLineMakesItTheHosts) {
    const std::string userF3 = std::string("\0@ECHO \0@CALL \x10\x1b||", 18);
    const struct {
        const char* what;
        std::string esc;  // the host's definition of Esc
        bool commandsOn;
    } roads[] = {
        {"host commands off", Played("MKDIR PWNED"), false},
        {"host commands on", Played("DOWNLOAD-DIR") + Played("HEXPATCH 7D7 00"), true},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        Fresh("WYSE60");
        Run("DOWNLOAD-LOCK " + folder + "/");
        Settings.RemoteCmd1C = road.commandsOn ? 1 : 0;
        ASSERT_TRUE(emulation::DefineMacro(317, userF3, 0, emulation::ScopePermanent));
        Feed("\x1bZ " + road.esc + "\x7f");
        ASSERT_EQ(emulation::GetMacroText(27), road.esc);
        Type({0x3D00});
        Passes();
        EXPECT_FALSE(Made("PWNED"));
        EXPECT_EQ(Settings.DownloadLock, 2);
        EXPECT_EQ(Settings.RemoteCmd1C, road.commandsOn ? 1 : 0);
    }
}

// A host's key that only opens the command line: with host commands off it
// opens none (what the user types goes to the host); with them on, what it
// refuses in that line it refuses with a word on the status row.
TEST_F(CommandOrigin, AHostsKeyOpensTheCommandLineOnlyWhenHostCommandsAreOn) {
    Fresh("VT220");
    Feed(std::string("\x1bQ0'\0@'", 7));
    Type({F1});
    TypeText("MKDIR MINE\r");
    Passes();
    Passes();  // a key a pass
    EXPECT_FALSE(Made("MINE"));
    EXPECT_NE(Sent().find("MKDIR MINE\r"), std::string::npos);

    Settings.RemoteCmd1C = 1;
    Type({F1});
    TypeText("HEXPATCH 7D7 00\r");
    Passes();
    EXPECT_EQ(Settings.RemoteCmd1C, 1);
    EXPECT_TRUE(command_test::Messages.empty());
    EXPECT_NE(console_test::WindowRow(ConsoleLayer.StatusRow - 1).find("Refused: a line the host"),
              std::string::npos)
        << console_test::WindowRow(ConsoleLayer.StatusRow - 1);
}

// With host commands on, nothing the host runs changes what the program loads
// and plays at its next start; typed by the user, the same commands do.
TEST_F(CommandOrigin, AHostsCommandNeverChangesTheStart) {
    const char* refused[] = {
        "HEXPATCH 1468 03414243",  // the keys file
        "HEXPATCH 1167 003C01",    // ends on the start-up key
        "HEXPATCH 19 03414243",    // the keys file of the first files
        "HEXPATCH 5D 03414243",    // the keys file of the second stage
        "ONSTARTUP A",
        "READ HOST.KYS",
        "SAVE ./HOST.KYS",
    };
    Fresh("VT220");
    std::ofstream(folder + "/HOST.KYS", std::ios::binary) << std::string("\0\x02", 2);
    Settings.KeyFileName = "USER.KYS";
    Settings.StartupKey.Set(316);
    const commands::SettingsRecord before = Settings;
    Settings.RemoteCmd1C = 1;
    for (const char* line : refused) {
        SCOPED_TRACE(line);
        Feed(std::string("\x1c") + line + "\x1f");
        EXPECT_FALSE(commands::Interpreter.FunctionSucceeded);
        EXPECT_EQ(Settings.KeyFileName.View(), "USER.KYS");
        EXPECT_EQ(Settings.StartupKey.Get(), 316);
        EXPECT_EQ(Settings.OldKeyFileName.View(), before.OldKeyFileName.View());
        EXPECT_EQ(Settings.OldKeyFileName2.View(), before.OldKeyFileName2.View());
    }
    Run("HEXPATCH 1168 3D01");
    EXPECT_EQ(Settings.StartupKey.Get(), 0x13D);
    Run("ONSTARTUP A");
    EXPECT_EQ(Settings.StartupKey.Get(), 'A');
}

// A host's definitions are never saved as the user's: SAVE, whoever gives it,
// writes the user's own keys only, so nothing the host defined runs as the
// user's after the next start.
TEST_F(CommandOrigin, SavedKeysHoldOnlyTheUsersDefinitions) {
    Fresh("VT220");
    Settings.RemoteCmd1C = 1;
    Run("DEFINE " + std::string("\0<", 2) + Played("MKDIR MINE"));  // the user's F2
    Feed("\x1bQ0'" + Played("DOWNLOAD-LOCK C:\\") + "'");           // the host's F1
    Feed("\x1c" "DEFINE " + std::string("\0=", 2) + Played("DOWNLOAD-DIR") + "\x1f");  // F3
    ASSERT_NE(emulation::GetMacroText(315), "");  // F1 as the macros keep it
    ASSERT_NE(emulation::GetMacroText(317), "");  // F3
    // Command lines are upper-cased: the name is the one the folder gets. The host's file goes
    // into the download folder, a folder apart from the current one, where keys files are loaded.
    const std::string keys = "SAVED.KYS";
    std::filesystem::create_directory(folder + "/DL");
    Settings.DownloadDir = folder + "/DL/";
    Settings.DownloadLock = 1;
    for (const bool byHost : {false, true}) {
        SCOPED_TRACE(byHost ? "saved by the host" : "saved by the user");
        const std::string file = byHost ? folder + "/DL/" + keys : keys;
        if (byHost)
            Feed("\x1cSAVE " + keys + "\x1f");
        else
            Run("SAVE " + keys);
        ASSERT_TRUE(std::filesystem::exists(file));
        std::ifstream in(file, std::ios::binary);
        const std::string saved((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(saved.find("MKDIR MINE"), std::string::npos);
        EXPECT_EQ(saved.find("DOWNLOAD"), std::string::npos);
        std::filesystem::remove(file);
    }
}

// The file a host's SAVE names is written where every file of a host's goes: never outside the
// locked folder, never over the settings file in use, never as a keys file in the current folder.
TEST_F(CommandOrigin, AHostsSaveWritesOnlyInTheDownloadFolder) {
    Fresh("VT220");
    Settings.RemoteCmd1C = 1;
    Run("DEFINE " + std::string("\0<", 2) + Played("MKDIR MINE"));  // the user's F2
    for (const char* sub : {"/OUT", "/CONF", "/DL"}) std::filesystem::create_directory(folder + sub);
    const std::string thesis = folder + "/OUT/THESIS.DOC";
    const std::string settingsFile = folder + "/CONF/VOVU.DEF";
    std::ofstream(thesis) << "thesis";
    std::ofstream(settingsFile) << "settings";
    const std::string settingsBefore = commands::SettingsFile.SettingsFileName;
    commands::SettingsFile.SettingsFileName = settingsFile;
    Settings.DownloadDir = folder + "/DL/";
    const struct {
        uint8_t Lock;
        const char* Line;
    } refused[] = {
        {2, "SAVE OUT/THESIS.DOC"},
        {0, "SAVE CONF/VOVU.DEF"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Line);
        Settings.DownloadLock = c.Lock;
        Feed(std::string("\x1c") + c.Line + "\x1f");
        EXPECT_FALSE(commands::Interpreter.FunctionSucceeded);
    }
    EXPECT_EQ(test_files::ReadFile(thesis), "thesis");
    EXPECT_EQ(test_files::ReadFile(settingsFile), "settings");
    // A keys file of a plain name goes into the download folder whatever the lock, never into
    // the current folder, where keys files are loaded from.
    Settings.DownloadLock = 0;
    Feed("\x1cSAVE MINE.KYS\x1f");
    EXPECT_FALSE(Made("MINE.KYS"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/DL/MINE.KYS"));
    // A plain name goes into the folder, with the user's own keys; the keys file the settings
    // name stays the user's, so the host's command is not refused.
    Settings.DownloadLock = 2;
    Settings.KeyFileName = "USER.KYS";
    Feed("\x1cSAVE COPY.KYS\x1f");
    EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);
    EXPECT_EQ(Settings.KeyFileName.View(), "USER.KYS");
    EXPECT_NE(test_files::ReadFile(folder + "/DL/COPY.KYS").find("MKDIR MINE"), std::string::npos);
    EXPECT_FALSE(Made("COPY.KYS"));
    commands::SettingsFile.SettingsFileName = settingsBefore;
}

// Whatever the user's lock, every file the host causes to be written, replaced, appended, deleted,
// renamed or made lies in the download folder: a name with another folder is refused, a plain name
// goes into the folder, never the current one. The roads: its command strings, a key it defined
// that the user presses later, a macro it defines and starts, and the names it would leave in the
// settings for the printer's output or the folder itself. The user's own commands keep the lock.
TEST_F(CommandOrigin, EveryFileTheHostCausesLiesInTheDownloadFolderAtEveryLock) {
    namespace fs = std::filesystem;
    Fresh("VT220");
    Settings.RemoteCmd1C = 1;
    Run("DEFINE " + std::string("\0<", 2) + Played("MKDIR MINE"));  // the user's F2
    // Command lines are upper-cased: the folder outside, beside the current one, is named in upper
    // case and reached through "..".
    const std::string beside = "VZ-OUTSIDE-" + std::to_string(::getpid());
    const std::string outside = (fs::path(folder).parent_path() / beside).string();
    const std::string up = "../" + beside;
    const std::string dl = folder + "/DL";
    const auto hex = [](size_t offset) {
        char text[8];
        std::snprintf(text, sizeof text, "%zX", offset);
        return std::string(text);
    };
    // "OUT/P.PRN" as the printer's name, a length byte and its letters.
    const std::string printerPatch = "HEXPATCH " +
                                     hex(offsetof(commands::SettingsRecord, PrinterName)) +
                                     " 094F55542F502E50524E";
    const auto fs1c = [](const std::string& line) { return "\x1c" + line + "\x1f"; };
    const struct {
        const char* what;
        std::string bytes;
        std::vector<uint16_t> keys;  // what the user presses afterwards
        const char* lands;           // the file or folder made in the download folder, if any
        std::function<void()> check = [] {};
    } roads[] = {
        {"SAVE into a folder beside", fs1c("SAVE OUT/THESIS.DOC"), {}, nullptr},
        {"SAVE into the folder above", fs1c("SAVE " + up + "/THESIS.DOC"), {}, nullptr},
        {"SAVE of a plain name", fs1c("SAVE SAVED.KYS"), {}, "SAVED.KYS"},
        {"COPY into a folder beside", fs1c("COPY SRC.TXT OUT/THESIS.DOC"), {}, nullptr},
        {"COPY of a plain name", fs1c("COPY SRC.TXT COPIED.TXT"), {}, "COPIED.TXT"},
        {"OPENO of a plain name", fs1c("OPENO OPENED.TXT") + fs1c("CLOSEO"), {}, "OPENED.TXT"},
        {"OPENO/N over a file outside",
         fs1c("OPENO/N OUT/THESIS.DOC") + fs1c("WRITE HOST") + fs1c("CLOSEO"),
         {},
         nullptr},
        {"OPENE of a file outside",
         fs1c("OPENE " + up + "/THESIS.DOC") + fs1c("WRITE HOST") + fs1c("CLOSEO"),
         {},
         nullptr},
        {"CAPTURE to a plain name",
         fs1c("CAPTURE CAUGHT.TXT") + fs1c("CAPTURE CLOSE"),
         {},
         "CAUGHT.TXT"},
        {"CAPTURE into a folder beside",
         fs1c("CAPTURE OUT/CAUGHT.TXT") + fs1c("CAPTURE CLOSE"),
         {},
         nullptr},
        {"DELETE outside", fs1c("DELETE OUT/THESIS.DOC"), {}, nullptr},
        {"DELETE of a plain name", fs1c("DELETE MINE.TXT"), {}, nullptr},
        {"RENAME of a file outside", fs1c("RENAME OUT/THESIS.DOC GONE.DOC"), {}, nullptr},
        {"MKDIR of a plain name", fs1c("MKDIR MADE"), {}, "MADE"},
        {"PRINTER of a plain name", fs1c("PRINTER P.PRN") + fs1c("PRINTER WPRN"), {}, "P.PRN"},
        {"the download folder moved, then SAVE",
         fs1c("DOWNLOAD-DIR " + up + "/") + fs1c("SAVE THESIS.DOC"),
         {},
         "THESIS.DOC"},
        {"the printer's name patched, then FLUSH",
         fs1c(printerPatch) + fs1c("FLUSH"),
         {},
         nullptr,
         [] { EXPECT_EQ(Settings.PrinterName.View(), "WPRN"); }},
        {"a print file outside",
         fs1c("PRINTTOFILE OUT/PRINTED.PRN"),
         {},
         nullptr,
         [] { EXPECT_EQ(Settings.PrintFileName.View(), ""); }},
        {"a raw port that is a file outside",
         fs1c("RAW-SETUP OUT/RAW.PRN"),
         {},
         nullptr,
         [] { EXPECT_EQ(Settings.RawPortName.View(), ""); }},
        {"the host's key, pressed later",
         "\x1bQ0'" + Played("SAVE OUT/THESIS.DOC") + "'",
         {F1},
         nullptr},
        {"a macro the host defines and starts",
         fs1c("DEFINE X " + Played("COPY SRC.TXT OUT/THESIS.DOC")) + fs1c("INVOKE X"),
         {},
         nullptr},
    };
    const std::set<std::string> current = {"DL", "OUT", "MINE.TXT", "SRC.TXT"};
    const auto names = [](const std::string& dir) {
        std::set<std::string> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir, error))
            found.insert(entry.path().filename().string());
        return found;
    };
    for (const int lock : {0, 1, 2}) {
        for (const auto& road : roads) {
            SCOPED_TRACE(std::string(road.what) + ", lock " + std::to_string(lock));
            for (const std::string& name : names(folder))
                if (!current.count(name)) fs::remove_all(folder + "/" + name);
            for (const std::string& dir : {dl, folder + "/OUT", outside}) {
                fs::remove_all(dir);
                fs::create_directory(dir);
            }
            std::ofstream(folder + "/OUT/THESIS.DOC") << "thesis";
            std::ofstream(outside + "/THESIS.DOC") << "thesis";
            std::ofstream(folder + "/MINE.TXT") << "mine";
            std::ofstream(folder + "/SRC.TXT") << "host";
            Settings.DownloadDir = dl + "/";
            Settings.DownloadLock = uint8_t(lock);
            Settings.PrinterName = "WPRN";
            Settings.PrintFileName = "";
            Settings.RawPortName = "";
            Feed(road.bytes);
            for (uint16_t key : road.keys) Type({key});
            Passes();
            EXPECT_EQ(names(folder), current);
            EXPECT_EQ(test_files::ReadFile(folder + "/MINE.TXT"), "mine");
            EXPECT_EQ(names(folder + "/OUT"), std::set<std::string>{"THESIS.DOC"});
            EXPECT_EQ(names(outside), std::set<std::string>{"THESIS.DOC"});
            EXPECT_EQ(test_files::ReadFile(folder + "/OUT/THESIS.DOC"), "thesis");
            EXPECT_EQ(test_files::ReadFile(outside + "/THESIS.DOC"), "thesis");
            EXPECT_EQ(names(dl),
                      road.lands ? std::set<std::string>{road.lands} : std::set<std::string>{});
            EXPECT_EQ(Settings.DownloadDir.View(), dl + "/");
            road.check();
        }
    }

    // A refusal names the folder the host's files may go into.
    Settings.DownloadDir = dl + "/";
    Settings.DownloadLock = 0;
    command_test::Messages.clear();
    Feed(fs1c("SAVE OUT/THESIS.DOC"));
    ASSERT_FALSE(command_test::Messages.empty());
    EXPECT_EQ(command_test::Messages.back(), "OUTPUT FILES ALLOWED ONLY IN: " + dl + "/");

    // The user's own commands keep the user's lock: at 0 a plain name goes into the current
    // folder and a name with a folder where it says; at 1 a plain name goes into the folder.
    Run("SAVE " + up + "/USER.KYS");
    EXPECT_NE(test_files::ReadFile(outside + "/USER.KYS").find("MKDIR MINE"), std::string::npos);
    Run("COPY SRC.TXT OUT/COPIED.TXT");
    EXPECT_EQ(test_files::ReadFile(folder + "/OUT/COPIED.TXT"), "host");
    Run("OPENO MINE2.TXT");
    Run("CLOSEO");
    EXPECT_TRUE(Made("MINE2.TXT"));
    Settings.DownloadLock = 1;
    Run("OPENO MINE3.TXT");
    Run("CLOSEO");
    EXPECT_TRUE(fs::exists(dl + "/MINE3.TXT"));
    fs::remove_all(outside);
}

// The user's keys are the user's whatever the host does: a save while the host's key set is
// current writes the user's own set, and a host's READ that is refused takes none of them away.
TEST_F(CommandOrigin, TheUsersKeysOutlastTheHostsSetAndItsRefusedRead) {
    const std::string mine = Played("MKDIR MINE");
    const auto userKeysHoldMine = [this] {
        return test_files::ReadFile(folder + "/USER.KYS").find("MKDIR MINE") != std::string::npos;
    };
    Fresh("C332");
    Settings.KeyFileName = folder + "/USER.KYS";
    Run("DEFINE " + std::string("\0<", 2) + mine);  // the user's F2
    std::ofstream(folder + "/C332E.KYS", std::ios::binary)
        << std::string("\0\x02\x3b\x01", 4) + static_cast<char>(6) + std::string(2, '\0') + "host|x";
    emulation::RunTermOp(emulation::OpLoadC332Keys, {});
    ASSERT_TRUE(emulation::SecondKeySetActive());
    Run("SAVE");
    EXPECT_TRUE(userKeysHoldMine());

    Fresh("VT220");
    Settings.KeyFileName = folder + "/USER.KYS";
    Run("DEFINE " + std::string("\0<", 2) + mine);
    Settings.RemoteCmd1C = 1;
    std::ofstream(folder + "/HOST.KYS", std::ios::binary) << std::string("\0\x02", 2);
    Feed("\x1cREAD HOST.KYS\x1f");
    EXPECT_FALSE(commands::Interpreter.FunctionSucceeded);
    EXPECT_FALSE(emulation::GetMacroText(316).empty());
    Run("SAVE");
    EXPECT_TRUE(userKeysHoldMine());
}

}  // namespace

// A host's command string longer than 255 bytes runs whole: a name past its field is refused with
// the reply, and a name of many-byte characters that fits is the name used. Run on its first 255
// bytes, both acted on another file, the one whose name was the cut.
TEST_F(CommandOrigin, AHostsLongCommandStringActsOnNoShorterName) {
    namespace fs = std::filesystem;
    Fresh("VT220");
    Settings.RemoteCmd11 = 1;
    const std::string command = "DELETE/S ";
    std::string japanese;
    for (int i = 0; i < 83; ++i) japanese += "\xE6\x97\xA5";  // 83 characters, 249 bytes
    const struct {
        const char* what;
        std::string name;
        bool exists;  // whether the system can hold the name (a file's name is 255 bytes at most)
        const char* sent;
    } cases[] = {
        {"a name past its field", std::string(280, 'F'), false, "01\r"},
        {"a name of many-byte characters that fits", japanese, true, "00\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string named = folder + "/" + c.name;
        const std::string other = folder + "/" + (command + c.name).substr(command.size(), 255 - command.size());
        if (c.exists) std::ofstream(named) << "named";
        std::ofstream(other) << "other";
        Sent();
        Feed("\x11" + command + c.name + "\x1f");
        Passes();
        EXPECT_EQ(Sent(), c.sent);
        std::error_code error;
        EXPECT_FALSE(fs::exists(named, error));
        EXPECT_TRUE(fs::exists(other)) << "the file named by the cut was deleted";
        fs::remove(other);
    }
}

// A host's command string past the length taken runs nothing, whatever its command; a reply form
// that answers with a status still answers, with its failure, so the host does not wait out its
// own time-out. A form that answers with a value, or none, sends nothing.
TEST_F(CommandOrigin, AHostsOverlongCommandStringRunsNothingAndAnswersAStatusReplyForm) {
    namespace fs = std::filesystem;
    Fresh("VT220");
    Settings.RemoteCmd11 = 1;
    const std::string tail = " " + std::string(4200, 'X');
    const struct {
        std::string command;
        const char* sent;
    } cases[] = {
        {"DELETE/S KEEP.TXT", "01\r"},
        {"delete/s KEEP.TXT", "01\r"},
        {"COPY/S KEEP.TXT COPY.TXT", "01\r"},
        {"MKDIR/S NEW", "01\r"},
        {"DELETE KEEP.TXT", ""},
        {"FIND/S KEEP.*", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        std::ofstream(folder + "/KEEP.TXT") << "kept";
        Sent();
        Feed("\x11" + c.command + tail + "\x1f");
        Passes();
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(test_files::ReadFile(folder + "/KEEP.TXT"), "kept");
        EXPECT_FALSE(fs::exists(folder + "/COPY.TXT"));
        EXPECT_FALSE(fs::exists(folder + "/NEW"));
    }
}
