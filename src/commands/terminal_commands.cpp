/*
 * Implements the terminal-setting commands and binds each one to its function code in a
 * CommandHandlerTable. Each handler reads words from the FunctionCall, then writes the shared
 * Settings record or asks CommandServices. A refused argument is reported by clearing
 * call.Succeeded, and most handlers then leave the setting as it was. AddTerminalCommands must run
 * before any of these codes can be dispatched. ResetTabStopsEvery8 is exported as well, and TAB
 * RESET uses it.
 */
#include "commands/terminal_commands.h"

#include <algorithm>
#include <string>

#include "commands/command_file_names.h"
#include "commands/command_services.h"
#include "commands/command_support.h"
#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/text/utf8.h"

namespace commands {

namespace {

inline constexpr uint16_t MessageBadTabFormat = 28400;

void TermCommand(FunctionCall& call) {
    const std::string name = call.NextToken();
    // Direct writing ends and the saved cursor is restored before the type changes, even when the
    // change is then refused.
    if (console::ConsoleLayer.DirectWrite) console::EndDirectWrite();
    console::RestoreCursorState();
    if (!CommandServices.SetTerminalType(name)) {
        call.Succeeded = false;
        return;
    }
    // The name is stored only after SetTerminalType accepts it, cut to 20 bytes, so that RESET can
    // apply it again.
    AssignZeroFilled(Settings.TerminalType, std::string_view(name).substr(0, 20));
}

void ResetCommand(FunctionCall& call) {
    call.Succeeded = CommandServices.SetTerminalType(Settings.TerminalType.View());
}

// IMOS ... TTY: the command word's code names the host type.
void HostTypeCommand(FunctionCall& call) {
    struct HostType {
        int32_t Code;
        uint8_t Type;
    };
    static constexpr HostType kTypes[] = {{FunctionCodeOf("IMOS"), 1},  {FunctionCodeOf("IRX"), 3},
                                          {FunctionCodeOf("ITX"), 4},   {FunctionCodeOf("VRX"), 5},
                                          {FunctionCodeOf("RMCOS"), 6}, {FunctionCodeOf("UNIX"), 7},
                                          {FunctionCodeOf("TTY"), 8}};
    // A code missing from the table leaves HostType as it was; the codes are the same names
    // AddTerminalCommands binds to this handler.
    for (const HostType& t : kTypes)
        if (t.Code == call.Code) Settings.HostType = t.Type;
}

void DuplexCommand(FunctionCall& call, uint8_t full) {
    const std::string word = call.NextToken();
    // The word after FULL or HALF is optional, and any word that IsAbbreviation does not match to
    // DUP fails without touching FullDuplex.
    if (!word.empty() && !IsAbbreviation(word, "DUP")) {
        call.Succeeded = false;
        return;
    }
    Settings.FullDuplex = full;
}
void FullCommand(FunctionCall& call) {
    DuplexCommand(call, 1);
}
void HalfCommand(FunctionCall& call) {
    DuplexCommand(call, 0);
}

void AutoLfCommand(FunctionCall& call) {
    call.ParseSwitch(Settings.AutoLF);
}

void BeepCommand(FunctionCall& call) {
    const std::string word = call.NextToken();
    // Bare BEEP or ON gives mode 1, OFF gives 0 and SLOW gives 2; BEEP IDLE leaves the mode alone
    // and switches BeepIdle by the following word.
    if (word.empty() || word == "ON")
        Settings.BeepMode = 1;
    else if (word == "OFF")
        Settings.BeepMode = 0;
    else if (IsAbbreviation(word, "SLOW"))
        Settings.BeepMode = 2;
    else if (IsAbbreviation(word, "IDLE"))
        call.ParseSwitch(Settings.BeepIdle);
    else
        call.Succeeded = false;
}

void NoCommand(FunctionCall& call) {
    const std::string word = call.NextToken();
    if (IsAbbreviation(word, "LOCK")) {
        Settings.NoKeyboardLock = 1;
    } else if (IsAbbreviation(word, "BEEP")) {
        const std::string next = call.NextToken();
        // NO BEEP alone turns the beep mode off, while NO BEEP IDLE clears only the idle beep.
        if (next.empty())
            Settings.BeepMode = 0;
        else if (IsAbbreviation(next, "IDLE"))
            Settings.BeepIdle = 0;
        else
            call.Succeeded = false;
    } else {
        call.Succeeded = false;
    }
}

// An argument of -1 reaches BeepPitch as 65535 through the 16-bit cast.
void PitchCommand(FunctionCall& call) {
    // Taken as 16 bits on purpose: "PITCH -1" is how a user names the top value, the plain
    // message beep that the Advanced Options list also offers.
    Settings.BeepPitch.Set(static_cast<uint16_t>(call.ParseIntAt()));
}

void LockCommand(FunctionCall& call) {
    // The switch works on the inverse of NoKeyboardLock: it is seeded negated and stored negated
    // back, but only when the parse succeeds.
    uint8_t allowed = Settings.NoKeyboardLock != 0 ? 0 : 1;
    call.ParseSwitch(allowed);
    if (call.Succeeded) Settings.NoKeyboardLock = allowed != 0 ? 0 : 1;
    // Once locking is disallowed, a keyboard that is already locked is released rather than left
    // locked.
    if (Settings.NoKeyboardLock != 0)
        CommandServices.SetTerminalFlag(TerminalFlag::KeyboardLocked, false);
}

void TabCommand(FunctionCall& call) {
    const std::size_t start = call.Position;
    const std::string word = call.NextToken();
    // TAB ON stores TabAsTab 0 and TAB OFF stores 1; the keywords are checked before falling back
    // to a column list.
    if (word == "ON") {
        Settings.TabAsTab = 0;
    } else if (word == "OFF") {
        Settings.TabAsTab = 1;
    } else if (IsAbbreviation(word, "CHARACTER")) {
        const std::string fill = call.NextToken();
        if (fill.empty()) {
            Settings.TabFillChar = ' ';
            return;
        }
        // The Tab key sends the fill as typed text, a byte of the ANSI code page: the word's
        // first character whole (a byte alone where the word is not UTF-8), spelt in that page.
        std::size_t length = std::min<std::size_t>(
            console::Utf8SeqLength(static_cast<uint8_t>(fill[0])), fill.size());
        // If the lead byte gives no length, or the sequence is not valid UTF-8, only the first
        // byte is used; for é (C3 A9) both bytes go on.
        if (length == 0 || !console::IsValidUtf8(std::string_view(fill).substr(0, length)))
            length = 1;
        std::string spelt;
        // A false result returns with TabFillChar unchanged.
        if (!CommandSystemText(call, std::string_view(fill).substr(0, length), 1, spelt)) return;
        Settings.TabFillChar = static_cast<uint8_t>(spelt[0]);
    } else if (IsAbbreviation(word, "RESET")) {
        ResetTabStopsEvery8(Settings.TabStops);
    } else {
        // Any other word means a column list, so the position is rewound and the whole line, cut
        // to 255 bytes, reaches SetTabStopsFromLine.
        call.Position = start;
        if (!CommandServices.SetTabStopsFromLine(call.Line.substr(0, 255))) {
            DivertOrShowMessage(call, MessageBadTabFormat);
            call.Succeeded = false;
        }
    }
}

void SwitchCommand(FunctionCall& call, uint8_t& flag) {
    call.ParseSwitch(flag);
}

void JumpCommand(FunctionCall& call) {
    const std::string word = call.NextToken();
    // Bare JUMP or FAST sets 100, MEDIUM sets 50 and OFF sets 0.
    if (IsAbbreviation(word, "MEDIUM"))
        Settings.JumpScroll.Set(50);
    else if (IsAbbreviation(word, "OFF"))
        Settings.JumpScroll.Set(0);
    else if (word.empty() || IsAbbreviation(word, "FAST"))
        Settings.JumpScroll.Set(100);
    else
        call.Succeeded = false;
}

void SyncCommand(FunctionCall& call) {
    const std::string word = call.NextToken();
    // Bare SYNC or ON sets 1, OFF sets 0 and FAST sets 2.
    if (word.empty() || word == "ON")
        Settings.SyncMode = 1;
    else if (IsAbbreviation(word, "OFF"))
        Settings.SyncMode = 0;
    else if (IsAbbreviation(word, "FAST"))
        Settings.SyncMode = 2;
    else
        call.Succeeded = false;
}

void BackspaceCommand(FunctionCall& call) {
    // The number is cut to its low byte: 8 and 264 both give 8, while 0 and 256 both give 0 and
    // are refused.
    const uint8_t b = static_cast<uint8_t>(call.ParseIntAt());
    if (b == 0) {
        call.Succeeded = false;
        return;
    }
    Settings.BackspaceChar = b;
}

// A global flag switched as ParseSwitch switches a byte.
void FlagSwitch(FunctionCall& call, TerminalFlag flag) {
    // The switch is seeded from the current flag, and whatever ParseSwitch leaves in it is always
    // written back.
    uint8_t on = CommandServices.GetTerminalFlag(flag) ? 1 : 0;
    call.ParseSwitch(on);
    CommandServices.SetTerminalFlag(flag, on != 0);
}

void HoldCommand(FunctionCall& call) {
    FlagSwitch(call, TerminalFlag::OutputHold);
}

void MonitorCommand(FunctionCall& call) {
    FlagSwitch(call, TerminalFlag::MonitorMode);
    // The attribute selection returns to 0 on every MONITOR, whatever the switch did.
    console::ConsoleLayer.AttrSelection = 0;
}

void PlayCommand(FunctionCall& call) {
    // PLAY must be followed by NCR before its switch word.
    if (!IsAbbreviation(call.NextToken(), "NCR")) {
        call.Succeeded = false;
        return;
    }
    FlagSwitch(call, TerminalFlag::NcrMode);
}

void AnswerBackCommand(FunctionCall& call) {
    call.SkipBlanks();
    // The field keeps the user's UTF-8 text; a character that does not fit whole is left out.
    std::string text =
        console::FitUtf8(std::string(call.RestOfLine()), Settings.AnswerBack.Capacity);
    // After the fit, each '|' becomes a carriage return byte for byte, so the text still fits the
    // field.
    for (char& c : text)
        if (c == '|') c = '\r';
    AssignZeroFilled(Settings.AnswerBack, text);
}

void InterpretCommand(FunctionCall&) {
    CommandServices.ShowConsoleScreen(ConsoleScreen::Interpret);
}

void C332PageCommand(FunctionCall& call, bool next) {
    const int32_t page = CommandServices.CurrentPage();
    int32_t target = 0;
    // Pages cycle through 1 to 3: next from 3 wraps to 1, and previous from 1 wraps to 3; a page
    // of 0 goes to 1 forward and to 3 back.
    if (next)
        target = page >= 3 ? 1 : page + 1;
    else
        target = page <= 1 ? 3 : page - 1;
    (void)call;
    // The page change is not made here but queued as input: the byte 0x1D followed by the target
    // page number.
    Interpreter.PendingInput = std::string{'\x1D', static_cast<char>(target)};
}
void C332NextCommand(FunctionCall& call) {
    C332PageCommand(call, true);
}
void C332PrevCommand(FunctionCall& call) {
    C332PageCommand(call, false);
}

void TimeoutCommand(FunctionCall& call) {
    CommandServices.SetKeyLockTimeout(static_cast<uint32_t>(call.ParseIntAt()));
}

}  // namespace

void ResetTabStopsEvery8(std::array<uint8_t, 250>& stops) {
    for (std::size_t c = 1; c <= stops.size(); ++c) {
        // Stop c sits at column 8c-7, giving 1, 9, 17 and so on up to 249 for c = 32; from c = 33
        // the column passes 255 and the entry is 0.
        const std::size_t column = 8 * c - 7;
        stops[c - 1] = column <= 255 ? static_cast<uint8_t>(column) : 0;
    }
}

void AddTerminalCommands(CommandHandlerTable& t) {
    t.ByCode[FunctionCodeOf("TERM")] = TermCommand;
    t.ByCode[FunctionCodeOf("RESET")] = ResetCommand;
    // Every host-type name is bound to the same handler, which tells them apart by call.Code.
    for (const char* name : {"IMOS", "IRX", "ITX", "VRX", "RMCOS", "UNIX", "TTY"})
        t.ByCode[static_cast<std::size_t>(
            FunctionTable[static_cast<std::size_t>(LookupFunction(name))].Code)] = HostTypeCommand;
    t.ByCode[FunctionCodeOf("FULL")] = FullCommand;
    t.ByCode[FunctionCodeOf("HALF")] = HalfCommand;
    t.ByCode[FunctionCodeOf("AUTO-LF")] = AutoLfCommand;
    t.ByCode[FunctionCodeOf("BEEP")] = BeepCommand;
    t.ByCode[FunctionCodeOf("NO")] = NoCommand;
    t.ByCode[FunctionCodeOf("PITCH")] = PitchCommand;
    t.ByCode[FunctionCodeOf("LOCK")] = LockCommand;
    t.ByCode[FunctionCodeOf("TAB")] = TabCommand;
    // Each of these lambdas binds SwitchCommand to one Settings byte.
    t.ByCode[FunctionCodeOf("SCROLL")] = [](FunctionCall& c) {
        SwitchCommand(c, Settings.ScrollEnabled);
    };
    t.ByCode[FunctionCodeOf("JUMP")] = JumpCommand;
    t.ByCode[FunctionCodeOf("SYNC")] = SyncCommand;
    t.ByCode[FunctionCodeOf("IGNULL")] = [](FunctionCall& c) {
        SwitchCommand(c, Settings.IgnoreNul);
    };
    t.ByCode[FunctionCodeOf("PROPOGATE")] = [](FunctionCall& c) {
        SwitchCommand(c, Settings.Propagate);
    };
    t.ByCode[FunctionCodeOf("BACKSPACE")] = BackspaceCommand;
    t.ByCode[FunctionCodeOf("UPPERCASE")] = [](FunctionCall& c) {
        SwitchCommand(c, Settings.UpperCaseKeys);
    };
    t.ByCode[FunctionCodeOf("SCROLL-LOCK")] = [](FunctionCall& c) {
        SwitchCommand(c, Settings.ScrollLockKey);
    };
    t.ByCode[FunctionCodeOf("HOLD")] = HoldCommand;
    t.ByCode[FunctionCodeOf("MONITOR")] = MonitorCommand;
    t.ByCode[FunctionCodeOf("PLAY")] = PlayCommand;
    t.ByCode[FunctionCodeOf("ANSWERBACK")] = AnswerBackCommand;
    t.ByCode[FunctionCodeOf("INTERPRET")] = InterpretCommand;
    t.ByCode[FunctionCodeOf("C332_NEXT")] = C332NextCommand;
    t.ByCode[FunctionCodeOf("C332_PREV")] = C332PrevCommand;
    t.ByCode[FunctionCodeOf("TIMEOUT")] = TimeoutCommand;
}

}  // namespace commands
