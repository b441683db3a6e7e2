// The connection, terminal-behaviour and exit commands, run through the
// interpreter as the program composes them: their argument forms, the
// settings they change and their failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "../common/file_contents.h"
#include "command_test_fixture.h"
#include "commands/password_scramble.h"
#include "commands/settings_file.h"
#include "commands/settings_record.h"
#include "commands/terminal_commands.h"
#include "console/console_primitives.h"
#include "emulation/input/keys_file.h"
#include "emulation/main_routine.h"
#include "ui/menus/menu_dispatcher.h"
#include "ui/menus/menu_services.h"
#include "transfer/transfer_dialog_ids.h"
#include "transfer/transfer_interface.h"
#include "ui/dialog_fixture.h"
#include "ui/settings_dialogs.h"

namespace {

using command_test::CommandCase;
using command_test::Messages;
using commands::FunctionBadArgument;
using commands::Interpreter;
using commands::Settings;

class SettingCommands : public command_test::ComposedCommands {
  protected:
    void Reset() {
        commands::ResetSettingsToDefaults();
        Settings.CommMethod = 1;
        Interpreter.PendingInput = "";
        Interpreter.FunctionReply = "";
        emulation::MainRoutine.ExitCode = 0;
        Messages.clear();
    }
    // A fresh session that saves its settings to path and lets a host's commands run; its
    // settings, all the user's so far, are returned.
    commands::SettingsRecord StartSessionSavingTo(const std::filesystem::path& path) {
        std::filesystem::remove(path);
        Reset();
        transfer::ResetTransfer();
        Settings.RemoteCmd11 = 1;
        commands::SettingsFile.SettingsFileName = path.string();
        commands::CopyColorTablesToSettings();
        commands::SettingsFile.SavedSettings = Settings;
        commands::ResetUserSettings();
        return Settings;
    }
};

TEST_F(SettingCommands, ConnectionAndLoginTable) {
    const std::vector<CommandCase> cases = {
        {"BAUD 9600", true, 0, [] { EXPECT_EQ(Settings.SerialBaud.Get(), 9600); }},
        // The high rates go in their coded form; other rates past 16 bits are refused.
        {"BAUD 115200", true, 0, [] { EXPECT_EQ(Settings.SerialBaud.Get(), 1152); }},
        {"BAUD 256000", true, 0, [] { EXPECT_EQ(Settings.SerialBaud.Get(), 2560); }},
        {"BAUD 70000", false, 0, [] { EXPECT_EQ(Settings.SerialBaud.Get(), 1234); },
         [] { Settings.SerialBaud.Set(1234); }},
        {"BAUD FAST", false, 0, [] { EXPECT_EQ(Settings.SerialBaud.Get(), 1234); },
         [] { Settings.SerialBaud.Set(1234); }},
        {"PORT 2", true, 0,
         [] {
             EXPECT_EQ(Settings.SerialPort, 2);
             EXPECT_EQ(Settings.SerialIrq.Get(), 3);
         }},
        {"PORT 3", true, 0, [] { EXPECT_EQ(Settings.SerialIrq.Get(), 4); }},
        {"PORT 256", false, 0, [] { EXPECT_EQ(Settings.SerialPort, 1); },
         [] { Settings.SerialPort = 1; }},
        {"PORT 0", false, 0, [] {}},
        {"IRQ 15", true, 0, [] { EXPECT_EQ(Settings.SerialIrq.Get(), 15); }},
        {"IRQ 8", false, 0, [] {}},
        {"IRQ 9", false, 0, [] {}},
        {"8N1", true, 0,
         [] {
             EXPECT_EQ(Settings.SerialDataBits.Get(), 8);
             EXPECT_EQ(Settings.SerialParity, 'N');
             EXPECT_EQ(Settings.SerialStopBits.Get(), 1);
         }},
        {"7e2", true, 0,
         [] {
             EXPECT_EQ(Settings.SerialDataBits.Get(), 7);
             EXPECT_EQ(Settings.SerialParity, 'E');
             EXPECT_EQ(Settings.SerialStopBits.Get(), 2);
         }},
        {"PARITY ODD", true, 0, [] { EXPECT_EQ(Settings.SerialParity, 'O'); }},
        {"PARITY X", true, 0, [] { EXPECT_EQ(Messages.at(0), "INVALID FUNCTION"); }},
        {"DATA BITS 7", true, 0, [] { EXPECT_EQ(Settings.SerialDataBits.Get(), 7); }},
        {"DATA 9", true, 0, [] { EXPECT_EQ(Messages.at(0), "INVALID FUNCTION"); }},
        {"RTS-MODE 2", true, 0, [] { EXPECT_EQ(Settings.RtsMode, 2); }},
        {"RTS-MODE 3", false, 0, [] {}},
        {"COMMTYPE TEL", false, 0, [] { EXPECT_EQ(Settings.CommMethod, 1); }},
        // A malformed wait is told once, by the dialler, before anything is sent.
        {"DIAL 5550100 5x", true, 0,
         [] { EXPECT_EQ(Messages, std::vector<std::string>{"INVALID FUNCTION"}); }},
        // A dial string is ASCII: a number beyond it is refused as given, nothing dialled or kept.
        {"DIAL 555\xC3\xA9" "1", false, 0,
         [] {
             EXPECT_EQ(Messages, std::vector<std::string>{"A DIAL STRING IS ASCII, NOT: 555\xC3\xA9" "1"});
         }},
        {"DIAL 555\xF0\x9F\x98\x80", false, 0,
         [] {
             EXPECT_EQ(Settings.PhoneNumber.View(), "5550100");
             EXPECT_EQ(Messages.size(), 1u);
         },
         [] {
             Settings.CommMethod = 6;  // modem
             Settings.PhoneNumber = "5550100";
         }},
        {"RECONNECT STAY", true, 0, [] { EXPECT_EQ(Settings.ReconnectMode, 2); }},
        {"RECONNECT", true, 0, [] { EXPECT_EQ(Settings.ReconnectMode, 1); }},
        {"RECONNECT MAYBE", false, 0, [] {}},
        {"AUTO-CONNECT OFF", true, 0, [] { EXPECT_EQ(Settings.AutoConnect, 0); }},
        {"CLONE", false, 0, [] {}},
        {"HOSTNAME/S", true, 0, [] { EXPECT_EQ(Interpreter.FunctionReply.View(), "example:23"); },
         [] { Settings.HostName = "example:23"; }},
        {"USERNAME Fred", true, 0, [] { EXPECT_EQ(Settings.UserName.View(), "Fred"); }},
        {"TERMNAME vt220,ansi", true, 0,
         [] { EXPECT_EQ(Settings.TermNameList.View(), "vt220,ansi"); }},
        {"ENVIRONMENT   Name=Value", true, 0,
         [] { EXPECT_EQ(Settings.EnvironmentText.View(), "Name=Value"); }},
        // Text longer than its field is refused with a message and leaves the field as it was:
        // a cut name would be another user's, another terminal's.
        {"USERNAME " + std::string(256, 'u'), false, 0,
         [] {
             EXPECT_EQ(Settings.UserName.View(), "old");
             EXPECT_EQ(Messages, (std::vector<std::string>{
                                     ("THE TEXT IS LONGER THAN ITS FIELD: " + std::string(256, 'u'))
                                         .substr(0, 255)}));
         },
         [] { Settings.UserName = "old"; }},
        {"USERNAME " + std::string(255, 'u'), true, 0,
         [] { EXPECT_EQ(Settings.UserName.View(), std::string(255, 'u')); }},
        {"TERMNAME " + std::string(61, 't'), false, 0,
         [] {
             EXPECT_EQ(Settings.TermNameList.View(), "vt100");
             EXPECT_EQ(Messages, (std::vector<std::string>{"THE TEXT IS LONGER THAN ITS FIELD: " +
                                                           std::string(61, 't')}));
         },
         [] { Settings.TermNameList = "vt100"; }},
        {"TERMNAME " + std::string(60, 't'), true, 0,
         [] { EXPECT_EQ(Settings.TermNameList.View(), std::string(60, 't')); }},
        {"ENVIRONMENT A=" + std::string(254, 'e'), false, 0,
         [] {
             EXPECT_EQ(Settings.EnvironmentText.View(), "B=2");
             EXPECT_EQ(Messages.size(), 1u);
         },
         [] { Settings.EnvironmentText = "B=2"; }},
        {"TITLE " + std::string(81, 'w'), false, 0,
         [] { EXPECT_EQ(Settings.WindowTitle.View(), "Main"); },
         [] { Settings.WindowTitle = "Main"; }},
        // The ANSI code page spells what the command line gives in UTF-8 (a host's bytes that
        // are no UTF-8 in that page) or refuses it: no "?" and no raw UTF-8 is kept.
        {"TITLE Caf\xC3\xA9", true, 0, [] { EXPECT_EQ(Settings.WindowTitle.View(), "Caf\xE9"); }},
        {"USERNAME Jos\xC3\xA9", true, 0, [] { EXPECT_EQ(Settings.UserName.View(), "Jos\xE9"); }},
        {"USERNAME Jos\xE9", true, 0, [] { EXPECT_EQ(Settings.UserName.View(), "Jos\xE9"); }},
        {"TERMNAME vt\xC3\xA9", true, 0, [] { EXPECT_EQ(Settings.TermNameList.View(), "vt\xE9"); }},
        {"ENVIRONMENT LANG=fran\xC3\xA7" "ais", true, 0,
         [] { EXPECT_EQ(Settings.EnvironmentText.View(), "LANG=fran\xE7" "ais"); }},
        {"USERNAME \xCE\xA9mega", false, 0,
         [] {
             EXPECT_EQ(Settings.UserName.View(), "old");
             EXPECT_EQ(Messages,
                       (std::vector<std::string>{"THE ANSI CODE PAGE CANNOT SPELL: ?mega"}));
         },
         [] { Settings.UserName = "old"; }},
        {"TITLE \xCE\xA9mega", false, 0, [] { EXPECT_EQ(Settings.WindowTitle.View(), "Main"); },
         [] { Settings.WindowTitle = "Main"; }},
        // Without the registry's telnet key nothing is written and it fails.
        {"REGTELNET me", false, FunctionBadArgument, [] { EXPECT_TRUE(Messages.empty()); }},
        // The user part's first colon ends the name; the password keeps its own colons.
        {"CONNECT modem://bob:pa:ss@5551234", true, 0,
         [] {
             EXPECT_EQ(Settings.CommMethod, 6);
             EXPECT_EQ(Settings.PhoneNumber.View(), "5551234");
             EXPECT_EQ(Settings.UserName.View(), "bob");
             EXPECT_EQ(commands::UnscramblePassword(Settings.Password.View()), "pa:ss");
         }},
        // The user and password go into settings of the ANSI code page as the other text does:
        // spelt exactly, or refused with nothing changed or dialled.
        {"CONNECT modem://J\xC3\xBCrgen:p\xC3\xA4ss@5551234", true, 0,
         [] {
             EXPECT_EQ(Settings.UserName.View(), "J\xFCrgen");
             EXPECT_EQ(commands::UnscramblePassword(Settings.Password.View()), "p\xE4ss");
         }},
        {"CONNECT modem://J\xC3\xBCrgen\xF0\x9F\x98\x80@5551234", false, 0,
         [] {
             EXPECT_EQ(Settings.CommMethod, 1);
             EXPECT_EQ(Settings.UserName.View(), "old");
             EXPECT_EQ(Settings.PhoneNumber.View(), "");
             EXPECT_EQ(Messages, (std::vector<std::string>{
                                     "THE ANSI CODE PAGE CANNOT SPELL: modem://J\xFCrgen?@5551234"}));
         },
         [] { Settings.UserName = "old"; }},
    };
    command_test::RunCases(cases, [this] { Reset(); });
}

TEST_F(SettingCommands, TerminalBehaviourTable) {
    const std::vector<CommandCase> cases = {
        {"TERM LINUX", true, 0, [] { EXPECT_EQ(Settings.TerminalType.View(), "LINUX"); }},
        {"TERM NOSUCH", false, 0, [] { EXPECT_EQ(Settings.TerminalType.View(), "VT220"); },
         [] { Settings.TerminalType = "VT220"; }},
        {"UNIX", true, 0, [] { EXPECT_EQ(Settings.HostType, 7); }},
        {"TTY", true, 0, [] { EXPECT_EQ(Settings.HostType, 8); }},
        {"FULL D", true, 0, [] { EXPECT_EQ(Settings.FullDuplex, 1); }},
        {"HALF", true, 0, [] { EXPECT_EQ(Settings.FullDuplex, 0); }},
        {"FULL DUPLEX", false, 0, [] {}},
        {"BEEP", true, 0, [] { EXPECT_EQ(Settings.BeepMode, 1); }},
        {"BEEP SL", true, 0, [] { EXPECT_EQ(Settings.BeepMode, 2); }},
        {"BEEP IDLE", true, 0, [] { EXPECT_EQ(Settings.BeepIdle, 1); }},
        {"BEEP IDLE OFF", true, 0, [] { EXPECT_EQ(Settings.BeepIdle, 0); }},
        {"BEEP LOUD", false, 0, [] {}},
        {"NO BEEP", true, 0, [] { EXPECT_EQ(Settings.BeepMode, 0); }},
        {"NO BEEP IDLE", true, 0,
         [] {
             EXPECT_EQ(Settings.BeepIdle, 0);
             EXPECT_EQ(Settings.BeepMode, 1);
         },
         [] {
             Settings.BeepMode = 1;
             Settings.BeepIdle = 1;
         }},
        {"NO", false, 0, [] {}},
        {"LOCK OFF", true, 0,
         [] {
             EXPECT_EQ(Settings.NoKeyboardLock, 1);
             EXPECT_FALSE(emulation::ReceiveLoop.KeyboardLocked);
         },
         [] { emulation::ReceiveLoop.KeyboardLocked = true; }},
        {"LOCK ON", true, 0, [] { EXPECT_EQ(Settings.NoKeyboardLock, 0); }},
        {"JUMP", true, 0, [] { EXPECT_EQ(Settings.JumpScroll.Get(), 100); }},
        {"JUMP O", true, 0, [] { EXPECT_EQ(Settings.JumpScroll.Get(), 0); }},
        {"SYNC O", true, 0, [] { EXPECT_EQ(Settings.SyncMode, 0); }},
        {"SYNC ON", true, 0, [] { EXPECT_EQ(Settings.SyncMode, 1); }},
        {"BACKSPACE 127", true, 0, [] { EXPECT_EQ(Settings.BackspaceChar, 127); }},
        {"BACKSPACE 264", true, 0, [] { EXPECT_EQ(Settings.BackspaceChar, 8); }},
        {"BACKSPACE 0", false, 0, [] {}},
        {"HOLD ON", true, 0, [] { EXPECT_TRUE(emulation::Keyboard.OutputHold); }},
        {"MONITOR T", true, 0, [] { EXPECT_TRUE(emulation::ReceiveLoop.MonitorMode); }},
        {"PLAY NCR ON", true, 0, [] { EXPECT_TRUE(emulation::ReceiveLoop.NcrMode); }},
        {"PLAY X", false, 0, [] {}},
        {"ANSWERBACK HELLO|", true, 0, [] { EXPECT_EQ(Settings.AnswerBack.View(), "HELLO\r"); }},
        {"TAB OFF", true, 0, [] { EXPECT_EQ(Settings.TabAsTab, 1); }},
        {"TAB CH .", true, 0, [] { EXPECT_EQ(Settings.TabFillChar, '.'); }},
        // The fill is the first character whole, in the code page the Tab key's text is sent in.
        {"TAB CH \xC3\xA9", true, 0, [] { EXPECT_EQ(Settings.TabFillChar, 0xE9); }},
        {"TAB CH X\xC3\xA9", true, 0, [] { EXPECT_EQ(Settings.TabFillChar, 'X'); }},
        {"TAB CH \xE6\x97\xA5", false, 0, [] { EXPECT_EQ(Settings.TabFillChar, '.'); },
         [] { Settings.TabFillChar = '.'; }},
        {"TIMEOUT 50", true, 0, [] { EXPECT_EQ(emulation::Keyboard.KeyLockTimeout, 50u); }},
        {"C332_PREV", true, 0, [] { EXPECT_EQ(Interpreter.PendingInput.View(), "\x1D\x03"); }},
        {"C332_NEXT", true, 0, [] { EXPECT_EQ(Interpreter.PendingInput.View(), "\x1D\x01"); }},
    };
    command_test::RunCases(cases, [this] { Reset(); });
}

// A text stored over a longer one leaves its field as if the longer one had
// never been there: the exit check compares the record byte for byte, so a
// left-over tail would offer to save settings that did not change.
template <typename Field>
std::string FieldBytes(const Field& field) {
    return std::string(reinterpret_cast<const char*>(&field), sizeof field);
}

TEST_F(SettingCommands, ATextStoredOverALongerOneLeavesNoTail) {
    struct Case {
        std::string longer;
        std::string shorter;
        std::function<std::string()> field;
        uint8_t method = 1;
    };
    const std::vector<Case> cases = {
        {"ENVIRONMENT A=1 B=2 C=3 D=4 E=5", "ENVIRONMENT A=1",
         [] { return FieldBytes(Settings.EnvironmentText); }},
        {"TERMNAME VT220;VT100;ANSI", "TERMNAME VT220",
         [] { return FieldBytes(Settings.TermNameList); }},
        {"TITLE a much longer window title", "TITLE short",
         [] { return FieldBytes(Settings.WindowTitle); }},
        {"ANSWERBACK a much longer answer", "ANSWERBACK short",
         [] { return FieldBytes(Settings.AnswerBack); }},
        {"FONT-ALT Courier New,Lucida Console,Arial", "FONT-ALT Arial",
         [] { return FieldBytes(Settings.FontFallbackList); }},
        {"SCREENMODE 132X50", "SCREENMODE 80X25",
         [] { return FieldBytes(Settings.ScreenModeName); }},
        {"TERM SCOANSI", "TERM VT100", [] { return FieldBytes(Settings.TerminalType); }},
        // A modem of the telephony interface takes the number without dialling here.
        {"DIAL 0123456789012", "DIAL 123", [] { return FieldBytes(Settings.PhoneNumber); }, 6},
        {"BMP A-MUCH-LONGER-NAME.BMP", "BMP B.BMP",
         [] { return FieldBytes(Settings.BmpFileName); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longer + " / " + c.shorter);
        Reset();
        Settings.CommMethod = c.method;
        commands::ExecuteFunction(c.shorter);
        ASSERT_TRUE(Interpreter.FunctionSucceeded);
        const std::string onlyShorter = c.field();
        Reset();
        Settings.CommMethod = c.method;
        commands::ExecuteFunction(c.longer);
        ASSERT_TRUE(Interpreter.FunctionSucceeded);
        ASSERT_NE(c.field(), onlyShorter);
        commands::ExecuteFunction(c.shorter);
        EXPECT_EQ(c.field(), onlyShorter);
    }
}

// The sending delays take a number of milliseconds their 16-bit fields hold as given; any
// other number is refused and the delay stays (-1 kept to 16 bits would wait over a minute
// for every character).
TEST_F(SettingCommands, DelaysTakeOnlyWhatTheirFieldsHold) {
    const auto delays = [](uint16_t character, uint16_t line) {
        return [=] {
            EXPECT_EQ(Settings.AsciiCharDelay.Get(), character);
            EXPECT_EQ(Settings.AsciiLineDelay.Get(), line);
        };
    };
    const auto prepare = [] {
        Settings.AsciiCharDelay.Set(7);
        Settings.AsciiLineDelay.Set(9);
    };
    const std::vector<CommandCase> cases = {
        {"DELAY 0", true, 0, delays(0, 9), prepare},
        {"DELAY 65535", true, 0, delays(65535, 9), prepare},
        {"DELAY $FFFF", true, 0, delays(65535, 9), prepare},
        {"DELAY -1", false, 0, delays(7, 9), prepare},
        {"DELAY 65536", false, 0, delays(7, 9), prepare},
        {"DELAY 70000", false, 0, delays(7, 9), prepare},
        {"LINE D 500", true, 0, delays(7, 500), prepare},
        {"LINE -1", false, 0, delays(7, 9), prepare},
        {"LINE DELAY 65536", false, 0, delays(7, 9), prepare},
    };
    command_test::RunCases(cases, [this] { Reset(); });
}

// A number a command stores in a 16-bit field is refused when the field, read as the program
// reads it (signed or not), cannot hold it: the command fails and every value it would have set
// stays. Cut to the field's end or to its low 16 bits it would be kept as another number.
TEST_F(SettingCommands, NumbersPastTheirSixteenBitFieldsAreRefused) {
    const auto prepare = [] {
        Settings.FlushTimer.SetSigned(5);
        Settings.BeepPitch.Set(440);
        Settings.BmpAdjustX.SetSigned(1000);
        Settings.BmpAdjustY.SetSigned(1000);
        for (auto& v : Settings.BmpCellRect) v.SetSigned(7);
        for (auto& v : Settings.BmpViewRect) v.SetSigned(8);
        Settings.BmpMode = 1;
        commands::AssignZeroFilled(Settings.BmpFileName, "OLD.BMP");
    };
    const auto rect = [](const std::array<commands::Le16, 4>& r) {
        return std::array<int, 4>{r[0].GetSigned(), r[1].GetSigned(), r[2].GetSigned(),
                                  r[3].GetSigned()};
    };
    const auto kept = [&] {
        EXPECT_EQ(Settings.FlushTimer.GetSigned(), 5);
        EXPECT_EQ(Settings.BeepPitch.Get(), 440);
        EXPECT_EQ(Settings.BmpAdjustX.GetSigned(), 1000);
        EXPECT_EQ(Settings.BmpAdjustY.GetSigned(), 1000);
        EXPECT_EQ(rect(Settings.BmpCellRect), (std::array<int, 4>{7, 7, 7, 7}));
        EXPECT_EQ(rect(Settings.BmpViewRect), (std::array<int, 4>{8, 8, 8, 8}));
        EXPECT_EQ(Settings.BmpMode, 1);
        EXPECT_EQ(Settings.BmpFileName.View(), "OLD.BMP");
    };
    const auto flush = [](int seconds) {
        return [=] { EXPECT_EQ(Settings.FlushTimer.GetSigned(), seconds); };
    };
    const auto pitch = [](int hertz) {
        return [=] { EXPECT_EQ(Settings.BeepPitch.Get(), hertz); };
    };
    const std::vector<CommandCase> cases = {
        {"FLUSHTIMER 0", true, 0, flush(0), prepare},
        {"FLUSHTIMER 32767", true, 0, flush(32767), prepare},
        {"FLUSHTIMER -32768", true, 0, flush(-32768), prepare},
        {"FLUSHTIMER 32768", false, 0, kept, prepare},
        {"FLUSHTIMER 70000", false, 0, kept, prepare},
        {"FLUSHTIMER -32769", false, 0, kept, prepare},
        {"FLUSHTIMER $FFFF", false, 0, kept, prepare},
        {"PITCH 65535", true, 0, pitch(65535), prepare},
        {"PITCH 880", true, 0, pitch(880), prepare},
        {"PITCH -1", true, 0, pitch(65535), prepare},
        {"BMP-ADJUST -2000 500", true, 0,
         [] {
             EXPECT_EQ(Settings.BmpAdjustX.GetSigned(), -2000);
             EXPECT_EQ(Settings.BmpAdjustY.GetSigned(), 500);
         },
         prepare},
        {"BMP-ADJUST 500 40000", false, 0, kept, prepare},
        {"BMP-VIEW -5 0 100 32767", true, 0,
         [&] { EXPECT_EQ(rect(Settings.BmpViewRect), (std::array<int, 4>{-5, 0, 100, 32767})); },
         prepare},
        {"BMP-VIEW 1 2 3 32768", false, 0, kept, prepare},
        {"BMP-WINDOW WATER 1 -2 3 4", true, 0,
         [&] {
             EXPECT_EQ(Settings.BmpMode, 2);
             EXPECT_EQ(rect(Settings.BmpCellRect), (std::array<int, 4>{1, -2, 3, 4}));
         },
         prepare},
        {"BMP-WINDOW WATER 1 -2 70000 4", false, 0, kept, prepare},
        {"BMP-WINDOW -40000 1 2 3", false, 0, kept, prepare},
        {"BMP NEW.BMP 1 2 3 40000", false, 0, kept, prepare},
        {"BMP NEW.BMP CELL 1 2 3 4 5 6 7 8 9 99999", false, 0, kept, prepare},
        {"BMP NEW.BMP CELL 1 2 3 4 5 6 7 -32768 9 -9", true, 0,
         [&] {
             EXPECT_EQ(Settings.BmpFileName.View(), "NEW.BMP");
             EXPECT_EQ(rect(Settings.BmpViewRect), (std::array<int, 4>{5, 6, 7, -32768}));
             EXPECT_EQ(Settings.BmpAdjustY.GetSigned(), -9);
         },
         prepare},
    };
    command_test::RunCases(cases, [this] { Reset(); });
}

TEST_F(SettingCommands, TabResetGivesAscendingStopsThenNone) {
    ASSERT_EQ(commands::ExecuteFunction("TAB RESET"), 0u);
    EXPECT_EQ(Settings.TabStops[0], 1);
    EXPECT_EQ(Settings.TabStops[1], 9);
    EXPECT_EQ(Settings.TabStops[31], 249);
    for (std::size_t c = 32; c < Settings.TabStops.size(); ++c) EXPECT_EQ(Settings.TabStops[c], 0);
}

TEST_F(SettingCommands, ExitAndSettingsTable) {
    const std::vector<CommandCase> cases = {
        {"HEXPATCH 7 00", true, 0, [] { EXPECT_EQ(Settings.BeepMode, 0); },
         [] { Settings.BeepMode = 1; }},
        {"HEXPATCH 1C33 00", true, 0,
         [] { EXPECT_EQ(reinterpret_cast<uint8_t*>(&Settings)[0x1C33], 0); },
         [] { reinterpret_cast<uint8_t*>(&Settings)[0x1C33] = 5; }},
        {"HEXPATCH 1C33 0000", false, 0, [] {}},
        {"HEXPATCH 10 ABC", false, 0, [] {}},
        // An offset past the record is no offset on it: nothing at the record's start changes.
        {"HEXPATCH 10000 00", false, 0, [] { EXPECT_EQ(Settings.SerialParity, 'E'); },
         [] { Settings.SerialParity = 'E'; }},
        {"HEXPATCH 10007 00", false, 0, [] { EXPECT_EQ(Settings.BeepMode, 1); },
         [] { Settings.BeepMode = 1; }},
        {"HEXPATCH FFFFFFFF 0000", false, 0, [] { EXPECT_EQ(Settings.SerialParity, 'E'); },
         [] { Settings.SerialParity = 'E'; }},
        // A non-hexadecimal character changes nothing, not even the bytes before it.
        {"HEXPATCH 7 02ZZ", false, 0, [] { EXPECT_EQ(Settings.BeepMode, 1); },
         [] { Settings.BeepMode = 1; }},
        {"STOP 2", true, 0, [] { EXPECT_EQ(Settings.SerialStopBits.Get(), 2); }},
        {"STOP BITS 1.5", true, 0, [] { EXPECT_EQ(Settings.SerialStopBits.Get(), 3); }},
        {"STOP 3", true, 0, [] { EXPECT_EQ(Messages.at(0), "INVALID FUNCTION"); }},
        {"END", true, 0, [] { EXPECT_EQ(emulation::MainRoutine.ExitCode, 1); },
         [] { commands::SettingsFile.SavedSettings = Settings; }},
        {"DROPOUT", true, 0, [] { EXPECT_EQ(emulation::MainRoutine.ExitCode, 2); },
         [] { commands::SettingsFile.SavedSettings = Settings; }},
        {"STAY/G", true, 0, [] { EXPECT_EQ(emulation::MainRoutine.ExitCode, 3); },
         [] { commands::SettingsFile.SavedSettings = Settings; }},
        {"DEFAULTS", false, FunctionBadArgument, [] {},
         [] { commands::SettingsFile.SettingsFileName.clear(); }},
        {"ALLOW-QUIT OFF", true, 0, [] { EXPECT_EQ(Settings.AllowQuit, 0); }},
        {"MENULANGUAGE Klingon", false, FunctionBadArgument, [] {}},
        {"DATE", false, 0, [] {}},
        {"LOGOU", false, 0, [] {}},
    };
    command_test::RunCases(cases, [this] { Reset(); });
}

// Keys that cannot be written are no "saved": END stays, the definitions stay
// marked changed and the user is told.
TEST_F(SettingCommands, EndKeepsRunningWhenTheKeysFileCannotBeWritten) {
    struct AnswerSave final : platform::SettingsDialogs {
        bool keysMenu = true;
        char Ask(std::string_view, std::string_view, bool) override { return ui::kAnswerYes; }
        bool FirstRunDialog(ui::FirstRunChoice&) override { return true; }
        bool ChooseSettingsSaveName(std::string&) override { return false; }
        bool MenuOffers(uint16_t item) override { return item != 111 || keysMenu; }
        void DisplaySize(int& w, int& h) override { w = h = 0; }
    } dialogs;
    platform::SetSettingsDialogs(&dialogs);
    const auto dir = std::filesystem::temp_directory_path() / "vz-keys-unwritable";
    std::filesystem::remove_all(dir);
    for (const bool asked : {true, false}) {
        Reset();
        Settings.KeyFileName = (dir / "missing" / "user.kys").string();
        commands::SettingsFile.SavedSettings = Settings;
        emulation::Macros.KeysChanged = true;
        dialogs.keysMenu = asked;
        std::vector<std::string> status;
        auto shown = emulation::KeysFileServices.ShowStatusMessage;
        static std::vector<std::string>* seen;
        seen = &status;
        emulation::KeysFileServices.ShowStatusMessage = [](std::string_view t) {
            seen->emplace_back(t);
        };
        (void)commands::ExecuteFunction("END");
        emulation::KeysFileServices.ShowStatusMessage = shown;
        EXPECT_EQ(emulation::MainRoutine.ExitCode, 0) << asked;
        EXPECT_TRUE(emulation::Macros.KeysChanged) << asked;
        EXPECT_EQ(status, std::vector<std::string>{"DISK OR DIRECTORY FULL"}) << asked;
    }
    platform::SetSettingsDialogs(nullptr);
}

// What a host's sequences set lasts for the session: the exit neither asks
// about it nor writes it, and the user's own change is saved without it.
// The exit's question, answered "Save".
struct AnswerSave final : platform::SettingsDialogs {
    int asked = 0;
    char Ask(std::string_view, std::string_view, bool) override {
        ++asked;
        return ui::kAnswerYes;
    }
    bool FirstRunDialog(ui::FirstRunChoice&) override { return true; }
    bool ChooseSettingsSaveName(std::string&) override { return false; }
    bool MenuOffers(uint16_t) override { return true; }
    void DisplaySize(int& w, int& h) override { w = h = 0; }
};

void ExpectSavedAs(const std::filesystem::path& path, const commands::SettingsRecord& expected) {
    const std::vector<uint8_t> saved = test_files::ReadFileBytes(path);
    ASSERT_EQ(saved.size(), sizeof expected);
    const auto* want = reinterpret_cast<const uint8_t*>(&expected);
    for (size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(saved[i], want[i]) << "offset " << i;
}

TEST_F(SettingCommands, WhatTheHostSetsIsNeitherOfferedNorSavedAtExit) {
    AnswerSave dialogs;
    platform::SetSettingsDialogs(&dialogs);
    const auto path = std::filesystem::temp_directory_path() /
                      ("vz-host-session-" + std::to_string(::getpid()) + ".def");
    std::filesystem::remove(path);
    Reset();
    commands::SettingsFile.SettingsFileName = path.string();
    commands::CopyColorTablesToSettings();
    commands::SettingsFile.SavedSettings = Settings;
    const commands::SettingsRecord users = Settings;

    // AUX port and rate, AUX input on, local echo, DEL for backspace, UTF-8,
    // a palette colour, the status line off, 132 columns.
    Feed("\x1b[4;1;9600{\x1b[3{\x1b[12l\x1b[?67l\x1b%G\x1b]P1ff0000\x1b[0$~\x1b[?3h");
    EXPECT_EQ(Settings.FullDuplex, 0) << "the session takes what the host set";
    EXPECT_EQ(Settings.BackspaceChar, 127);
    EXPECT_EQ(Settings.StatusLine, 0);
    EXPECT_EQ(Settings.AuxEnabled, 1);
    EXPECT_NE(Settings.Palette[4].Get(), users.Palette[4].Get());

    EXPECT_TRUE(commands::ConfirmSaveSettings(true));
    EXPECT_EQ(dialogs.asked, 0) << "the user changed nothing";
    EXPECT_FALSE(std::filesystem::exists(path));

    // The user's own change, after the host's, is offered and saved alone;
    // the host's changes stay in the session.
    EXPECT_EQ(commands::ExecuteFunction("BACKSPACE 21"), 0u);
    Feed("\x1b[12l");
    EXPECT_TRUE(commands::ConfirmSaveSettings(true));
    EXPECT_EQ(dialogs.asked, 1);
    commands::SettingsRecord expected = users;
    expected.BackspaceChar = 21;
    ExpectSavedAs(path, expected);
    EXPECT_EQ(Settings.FullDuplex, 0);
    EXPECT_EQ(Settings.StatusLine, 0);
    std::filesystem::remove(path);
    platform::SetSettingsDialogs(nullptr);
}

// A print setting the user gives is the user's and is saved, even where it is the value a
// host's command set earlier in the session: by a typed command, a menu item or the font dialog.
TEST_F(SettingCommands, APrintSettingTheUserGivesIsSavedWhenTheHostSetTheSame) {
    AnswerSave dialogs;
    platform::SetSettingsDialogs(&dialogs);
    const auto path = std::filesystem::temp_directory_path() /
                      ("vz-user-print-" + std::to_string(::getpid()) + ".def");
    const auto chooseFont = ui::MenuServices.ChooseFont;
    // The font dialog's OK on the font it opened with.
    ui::MenuServices.ChooseFont = [](const ui::FontDialogRequest& r, ui::FontChoice& c) {
        c = r.Initial;
        return 1;
    };
    using Record = commands::SettingsRecord;
    struct Case {
        std::string Host;
        std::function<void()> User;
        std::function<void(Record&, const Record&)> Fields;
    };
    const auto typed = [](std::string line) {
        return [line] { EXPECT_EQ(commands::ExecuteFunction(line), 0u) << line; };
    };
    const auto menu = [](uint16_t item) { return [item] { ui::HandleMenuCommand(item); }; };
    const auto font = [](Record& to, const Record& from) {
        to.PrintFontName = from.PrintFontName;
        to.PrintFontCharset = from.PrintFontCharset;
        to.PrintFontSize = from.PrintFontSize;
        to.PrintFontWidth = from.PrintFontWidth;
    };
    const std::vector<Case> cases = {
        {"PRINTFONT Arial 13", typed("PRINTFONT Arial 13"), font},
        {"PRINTFONT Arial 13", menu(117),
         [](Record& to, const Record& from) {
             to.PrintFontName = from.PrintFontName;
             to.PrintFontCharset = from.PrintFontCharset;
             to.PrintFontSize = from.PrintFontSize;
         }},
        {"PRINTFONT-ALT Tahoma,Arial", typed("PRINTFONT-ALT Tahoma,Arial"),
         [](Record& to, const Record& from) { to.PrintFontFallbackList = from.PrintFontFallbackList; }},
        {"PRINTTOFILE", typed("PRINTTOFILE ON"),
         [](Record& to, const Record& from) {
             to.PrintToFile = from.PrintToFile;
             to.PrintFileName = from.PrintFileName;
         }},
        {"FLUSHTIMER 9", typed("FLUSHTIMER 9"),
         [](Record& to, const Record& from) { to.FlushTimer = from.FlushTimer; }},
        {"PRINTLOW RAW", typed("PRINTLOW RAW"),
         [](Record& to, const Record& from) { to.PrintLevel = from.PrintLevel; }},
        {"PRINTLOW RAW", menu(1204),
         [](Record& to, const Record& from) { to.PrintLevel = from.PrintLevel; }},
        {"PRINTLEVEL LOW", typed("PRINTLEVEL LOW"),
         [](Record& to, const Record& from) {
             to.PrintLevel = from.PrintLevel;
             to.PrintWizard = from.PrintWizard;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Host);
        std::filesystem::remove(path);
        Reset();
        Settings.RemoteCmd11 = 1;
        commands::SettingsFile.SettingsFileName = path.string();
        commands::CopyColorTablesToSettings();
        commands::SettingsFile.SavedSettings = Settings;
        commands::ResetUserSettings();
        const Record users = Settings;

        Feed("\x11" + c.Host + "\x13");
        Record host = users;
        c.Fields(host, Settings);
        ASSERT_NE(std::memcmp(&host, &users, sizeof users), 0) << "the host's command set nothing";
        c.User();
        Record expected = users;
        c.Fields(expected, Settings);
        EXPECT_EQ(std::memcmp(&expected, &host, sizeof host), 0) << "the user gave what the host set";

        dialogs.asked = 0;
        EXPECT_TRUE(commands::ConfirmSaveSettings(true));
        EXPECT_EQ(dialogs.asked, 1);
        ExpectSavedAs(path, expected);
    }
    std::filesystem::remove(path);
    ui::MenuServices.ChooseFont = chooseFont;
    platform::SetSettingsDialogs(nullptr);
}

// The screen's colour map is kept apart from the record: the colours a host's
// sequences choose are the session's too, and a colour the user sets (as the
// colour editor does, into the live map) is the user's.
TEST_F(SettingCommands, TheHostsColoursAreNotTheUsers) {
    AnswerSave dialogs;
    platform::SetSettingsDialogs(&dialogs);
    Start("SCOANSI", emulation_test::Line::RecordedRlogin);
    const auto path = std::filesystem::temp_directory_path() /
                      ("vz-host-colours-" + std::to_string(::getpid()) + ".def");
    std::filesystem::remove(path);
    Reset();
    Settings.TerminalType = "SCOANSI";
    commands::SettingsFile.SettingsFileName = path.string();
    commands::CopyColorTablesToSettings();
    commands::SettingsFile.SavedSettings = Settings;
    commands::ResetUserSettings();
    const commands::SettingsRecord users = Settings;
    auto& map = console::ConsoleLayer.AttrColorMap;

    Feed("\x1b[=2F\x1b[=1G\x1b[=5H\x1b[=6I");
    EXPECT_EQ(map[0], 0x12) << "the session shows the host's colours";
    EXPECT_TRUE(commands::ConfirmSaveSettings(true));
    EXPECT_EQ(dialogs.asked, 0) << "the user changed nothing";
    EXPECT_FALSE(std::filesystem::exists(path));

    map[3] = 0x4E;
    Feed("\x1b[=3F");
    EXPECT_TRUE(commands::ConfirmSaveSettings(true));
    EXPECT_EQ(dialogs.asked, 1);
    commands::SettingsRecord expected = users;
    expected.AttrColors[3].Set(0x4E);
    ExpectSavedAs(path, expected);
    EXPECT_EQ(map[0], 0x13) << "the session keeps the host's colours";
    std::filesystem::remove(path);
    platform::SetSettingsDialogs(nullptr);
}

// The transfer option forms answer the user even when a host's command opened them: what the
// user changes in them is saved, while a value the host set before, left as the form showed
// it, stays the session's. Opened by the user's own command they are saved alike.
TEST_F(SettingCommands, TransferOptionsTheUserChangesAreSavedWhenTheHostOpenedThem) {
    using dialog_test::Click;
    using dialog_test::FakeControls;
    using dialog_test::Pick;
    using dialog_test::Type;
    using Record = commands::SettingsRecord;
    using Edit = std::function<void(ui::DialogModel&, FakeControls&)>;
    AnswerSave dialogs;
    platform::SetSettingsDialogs(&dialogs);
    const auto runDialog = ui::MenuServices.RunDialog;
    ui::MenuServices.RunDialog = dialog_test::RunScripted;
    const auto path = std::filesystem::temp_directory_path() /
                      ("vz-transfer-options-" + std::to_string(::getpid()) + ".def");
    // The main dialog: Configure opens the form of the protocol picked, when one is.
    const auto configure = [](const char* protocol, Edit more = {}) -> Edit {
        return [protocol, more](ui::DialogModel& m, FakeControls& c) {
            if (more) more(m, c);
            if (!protocol) return;
            Pick(m, c, VZ_PO_PROTOCOL_TYPE, protocol);
            Click(m, c, VZ_PO_CONFIGURE);
        };
    };
    struct Case {
        const char* Name;
        const char* Protocol;  // the protocol's form, or none
        Edit Main, Form;
        std::function<void(Record&)> Users;  // what the user changed
    };
    const std::vector<Case> cases = {
        {"X/YModem block wait the host also set", "XModem", {},
         [](ui::DialogModel& m, FakeControls& c) {
             EXPECT_EQ(c.Text(VZ_XY_BLOCK_WAIT), "80") << "the form shows the host's";
             Type(m, c, VZ_XY_BLOCK_WAIT, "50");
         },
         [](Record& r) { r.XYBlockWait.Set(50); }},
        {"ZModem form, the host's finish retry left as shown", "ZModem", {},
         [](ui::DialogModel& m, FakeControls& c) {
             EXPECT_EQ(c.Text(VZ_ZM_FINISH_RETRY), "5");
             Click(m, c, VZ_ZM_USE_WINDOWS);
             Type(m, c, VZ_ZM_WINDOW_SIZE, "4096");
         },
         [](Record& r) {
             r.ZmodemUseWindows = 1;
             r.ZmodemWindowSize.Set(4096);
         }},
        {"ASCII form", "Ascii", {},
         [](ui::DialogModel& m, FakeControls& c) { Type(m, c, VZ_AS_CHAR_DELAY, "25"); },
         [](Record& r) { r.AsciiCharDelay.Set(25); }},
        {"Kermit form", "Kermit", {},
         [](ui::DialogModel& m, FakeControls& c) { Type(m, c, VZ_KM_MAX_LEN, "500"); },
         [](Record& r) { r.KermitMaxLen.Set(500); }},
        {"main dialog", nullptr,
         [](ui::DialogModel& m, FakeControls& c) {
             Type(m, c, VZ_PO_FINISH_WAIT, "40");
             Click(m, c, VZ_PO_DEBUG);
         },
         {},
         [](Record& r) {
             r.XferFinishWait.Set(40);
             r.XferDebug = 1;
         }},
    };
    for (const bool host : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (host ? ", opened by the host" : ", by the user"));
            const Record users = StartSessionSavingTo(path);
            // The host's own values for the session: a block wait of 80, a finish retry of 5.
            Feed("\x11HEXPATCH 1BFE 50000000\x13\x11HEXPATCH 1C2A 05000000\x13");
            ASSERT_EQ(Settings.XYBlockWait.Get(), 80u);

            dialog_test::script = {};
            dialog_test::script.Edits["PROTOCOLOPTIONS"] = configure(c.Protocol, c.Main);
            if (c.Form) {
                static const std::map<std::string, std::string> forms = {
                    {"XModem", "XYPROTOPTIONS"},
                    {"ZModem", "ZMODEMPROTOPTIONS"},
                    {"Ascii", "ASCIIPROTOPTIONS"},
                    {"Kermit", "KERMITPROTOPTIONS"}};
                dialog_test::script.Edits[forms.at(c.Protocol)] = c.Form;
            }
            if (host)
                Feed("\x11TRANSFER-OPT\x13");
            else
                EXPECT_EQ(commands::ExecuteFunction("TRANSFER-OPT"), 0u);
            ASSERT_EQ(dialog_test::script.Opened.size(), c.Form ? 2u : 1u);
            EXPECT_EQ(Settings.ZmodemFinishRetry.Get(), 5u) << "the session keeps the host's";

            ASSERT_TRUE(commands::SaveSettingsFile());
            Record expected = users;
            c.Users(expected);
            ExpectSavedAs(path, expected);
        }
    }
    std::filesystem::remove(path);
    dialog_test::script = {};
    ui::MenuServices.RunDialog = runDialog;
    platform::SetSettingsDialogs(nullptr);
}
}  // namespace

namespace {
// Every window a host's command can open answers the user: what the user changes in it and
// confirms is saved, while what the host set before stays the session's.
TEST_F(SettingCommands, EveryWindowAHostOpensSavesTheUsersAnswer) {
    using dialog_test::Click;
    using dialog_test::FakeControls;
    using dialog_test::Type;
    using Record = commands::SettingsRecord;
    using Edit = std::function<void(ui::DialogModel&, FakeControls&)>;
    AnswerSave dialogs;
    platform::SetSettingsDialogs(&dialogs);
    const auto runDialog = ui::MenuServices.RunDialog;
    ui::MenuServices.RunDialog = dialog_test::RunScripted;
    const auto path = std::filesystem::temp_directory_path() /
                      ("vz-host-windows-" + std::to_string(::getpid()) + ".def");
    struct Case {
        const char* Command;
        std::map<std::string, Edit> Edits;  // by template
        std::function<void(Record&)> Users;  // what the user changed
    };
    const std::vector<Case> cases = {
        {"TRANSFER-OPT",
         {{"PROTOCOLOPTIONS",
           [](ui::DialogModel& m, FakeControls& c) { Type(m, c, VZ_PO_FINISH_WAIT, "40"); }}},
         [](Record& r) { r.XferFinishWait.Set(40); }},
        {"COLOREDIT",
         {{"COLOREDIT",
           [](ui::DialogModel& m, FakeControls& c) {
               // Eight-bit colour with blink, not bright.
               c.Items[401].Checked = false;
               c.Items[406].Checked = false;
               Click(m, c, 402);
               Click(m, c, 404);
           }}},
         [](Record& r) { r.AttrUnderlineMode = 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Command);
        const Record users = StartSessionSavingTo(path);
        Feed("\x11HEXPATCH 1BFE 50000000\x13");
        ASSERT_EQ(Settings.XYBlockWait.Get(), 80u);

        dialog_test::script = {};
        for (const auto& [name, edit] : c.Edits) dialog_test::script.Edits[name] = edit;
        Feed(std::string("\x11") + c.Command + "\x13");
        ASSERT_EQ(dialog_test::script.Opened.size(), c.Edits.size());
        EXPECT_EQ(Settings.XYBlockWait.Get(), 80u) << "the session keeps the host's";

        ASSERT_TRUE(commands::SaveSettingsFile());
        Record expected = users;
        c.Users(expected);
        ExpectSavedAs(path, expected);
    }
    std::filesystem::remove(path);
    dialog_test::script = {};
    ui::MenuServices.RunDialog = runDialog;
    platform::SetSettingsDialogs(nullptr);
}
}  // namespace
