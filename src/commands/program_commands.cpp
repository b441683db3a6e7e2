/*
 * Implements the commands that start programs, open or print files through the shell, run scripts,
 * call OLE and DDE, send a fax, and play sounds, media and multimedia commands. AddProgramCommands
 * registers them by numeric function code. Each handler converts its words first with
 * CommandFileName, CommandWideText, CommandSystemFileName or SystemCodePageName, and returns at
 * once when one is refused. The five run forms share RunFamily, which writes directly to the
 * console from BeginDirectWrite until EndDirect and starts the program through RunProgram. A
 * failure becomes a reply, goes to the call's error key, or is shown as a message.
 */
#include "commands/program_commands.h"

#include <algorithm>
#include <cstdio>

#include "commands/command_services.h"
#include "commands/command_file_names.h"
#include "commands/command_support.h"
#include "commands/dde_client.h"
#include "commands/interpreter.h"
#include "commands/media_player.h"
#include "commands/ole_client.h"
#include "commands/outside_services.h"
#include "commands/script_runner.h"
#include "commands/settings_file.h"
#include "commands/shell_launch.h"
#include "commands/text_console.h"
#include "commands/variables.h"
#include "console/console_primitives.h"
#include "console/console_settings.h"
#include "console/file_names.h"
#include "console/messages.h"
#include "console/program_launch.h"
#include "console/screen_buffer.h"
#include "console/system_services.h"
#include "console/text/utf8.h"
#include "ui/message_box.h"

namespace commands {

namespace {

inline constexpr uint16_t MessageFileNotFound = 611;
inline constexpr uint16_t MessageDdeError = 623;
inline constexpr uint16_t MessageHitEnter = 602;
inline constexpr uint16_t MessageTypeExit = 927;
inline constexpr uint16_t MessagePathTooLongForSystem = 632;
// The shell's number for a file it cannot find.
constexpr int32_t kShellFileNotFound = 2;
// The system's error for a program that is there but whose path it cannot start in any form.
constexpr uint8_t kPathTooLongForSystem = 206;

// The rest of the line with no length limit.
std::string Rest(FunctionCall& call) {
    return call.RestOfLine(call.Line.size());
}

enum class RunForm : uint8_t { Run, RunQuiet, RunReply, Launch, LaunchReply };

// Ends the direct write, redraws the status line, then clears DirectWrite. RunFamily calls it once
// on each of its three exits.
void EndDirect() {
    console::EndDirectWrite();
    CommandServices.UpdateStatusLine();
    console::ConsoleLayer.DirectWrite = false;
}

void RunFamily(FunctionCall& call, RunForm form) {
    auto& layer = console::ConsoleLayer;
    console::BeginDirectWrite();
    // The attribute-cursor setting is switched off during the run and restored on every exit path.
    const bool attrCursor = console::AttrCursorSetting();
    // The program's run is shown on a blank window.
    console::ClrScr();
    // A name is read whole: its length is checked, never cut.
    std::string program = call.NextToken(std::string::npos);
    // Show defaults to 1. A first word starting with '/' is a window option: MIN gives 6, MAX 3,
    // HIDE 0, and any other word is parsed as a number. The program name is then the next word.
    uint16_t show = 1;
    if (!program.empty() && program[0] == '/') {
        std::string option = program.substr(1);
        UpperCaseAscii(option);
        if (option == "MIN")
            show = 6;
        else if (option == "MAX")
            show = 3;
        else if (option == "HIDE")
            show = 0;
        else
            show = static_cast<uint16_t>(ParseNumberWord(option).Value);
        program = call.NextToken(std::string::npos);
    }
    if (attrCursor) console::SetAttrCursorMode(false);
    const bool replyForm = form == RunForm::RunReply || form == RunForm::LaunchReply;
    // The line is UTF-8 (a host's bytes that are not, in the system's code page); the values
    // come in from the system's code page. A name or text no set reads is refused, not guessed.
    std::string name;
    std::u16string arguments;
    // When the program name or the argument text is refused, the reply forms get "-2", the shell's
    // file-not-found number, as their reply.
    if (!CommandFileName(call, program, name, !replyForm) ||
        !CommandWideText(call, Rest(call), arguments, !replyForm)) {
        EndDirect();
        if (replyForm) call.SetReply("-" + std::to_string(kShellFileNotFound));
        console::SetAttrCursorMode(attrCursor);
        return;
    }
    // Every form except Launch waits for the program, LaunchReply included.
    const uint8_t error = RunProgram(Utf8ToWide(name), arguments, form != RunForm::Launch, show);
    if (error != 0) {
        EndDirect();
        // The message is written from column 35 of the status row, with status mode on.
        console::GotoRowCol(layer.StatusRow, 35);
        layer.StatusMode = true;
        if (replyForm) {
            call.SetReply("-" + std::to_string(error));
        } else if (!call.DivertToErrorKey()) {
            // Error 2 shows file not found, kPathTooLongForSystem the path message, and 8
            // insufficient memory.
            if (error == 2) {
                ShowMessage(MessageFileNotFound, program);
            } else if (error == kPathTooLongForSystem) {
                ShowMessage(MessagePathTooLongForSystem, program);
            } else if (error == 8) {
                ShowMessage(MessageInsufficientMemory);
            } else {
                // Any other error is padded to two columns, so 5 shows "CALL ERROR:  5" and 206
                // "CALL ERROR: 206".
                char number[8];
                std::snprintf(number, sizeof number, "%2u", static_cast<unsigned>(error));
                ui::LangMessageBoxShort(std::string("CALL ERROR: ") + number);
            }
        }
    } else {
        RefreshCurrentDirText();
        const int32_t exitCode = console::dosState.DosExitCode;
        // RunReply replies with the exit code. Run always waits for a key after the hit-enter
        // message. RunQuiet and LaunchReply wait only for a non-zero exit code, and Launch never
        // waits.
        if (form == RunForm::RunReply) {
            call.SetReply(std::to_string(exitCode));
        } else if (form == RunForm::Run || (form != RunForm::Launch && exitCode != 0)) {
            console::GotoRowCol(layer.LastRow, 1);
            console::WriteString(console::GetMessageText(MessageHitEnter, true));
            CommandServices.ReadCharKey();
        }
        EndDirect();
    }
    console::SetAttrCursorMode(attrCursor);
}

void KillCommand(FunctionCall& call) {
    const auto& launch = console::programLaunch;
    // Only a last process that has a handle and is still running has its window closed. Otherwise
    // the command fails with FunctionBadArgument unless the error key takes it.
    if (launch.LastProcessHandle != 0 && console::ProcessRunning(launch.LastProcessHandle)) {
        console::CloseProcessWindow(launch.LastProcessId);
        return;
    }
    if (!call.DivertToErrorKey()) {
        call.Succeeded = false;
        call.Status = FunctionBadArgument;
    }
}

void ShellCommand(FunctionCall& call, bool print) {
    std::string file;
    if (!CommandFileName(call, call.NextToken(std::string::npos), file)) return;
    call.SkipBlanks();
    std::u16string rest;
    if (!call.AtEnd() && !CommandWideText(call, Rest(call), rest)) return;
    int32_t result;
    // What the shell opens may be a program: it is found as RUN finds one,
    // never in the current folder by a name without a folder.
    const std::u16string opened = print ? std::u16string() : console::ProgramByName(Utf8ToWide(file));
    // The open form needs the program found by ProgramByName, and an empty result counts as the
    // shell's file-not-found number. The print form prints the file as named, with "printto" and
    // the rest as its arguments when a rest is given.
    if (!print && opened.empty())
        result = kShellFileNotFound;
    else if (!print)
        result = ShellExecuteCompat(u"open", opened, rest, u"", 5);
    else if (rest.empty())
        result = ShellExecuteCompat(u"print", Utf8ToWide(file), u"", u"", 2);
    else
        result = ShellExecuteCompat(u"printto", Utf8ToWide(file), rest, u"", 2);
    // Shell results above 32 mean success.
    if (result > 32) return;
    if (result == platform::ShellPathTooLong) {
        ShowNameRefusal(call, MessagePathTooLongForSystem, file);
        return;
    }
    if (!call.DivertToErrorKey()) {
        call.Succeeded = false;
        // Other results are clamped into 0 to 32 to become the status, so 2 stays 2 and a negative
        // result becomes 0.
        call.Status = static_cast<FunctionStatus>(std::clamp(result, 0, 32));
    }
}

void ScriptCommand(FunctionCall& call) {
    call.SkipBlanks();
    std::u16string result;
    std::u16string script;
    if (!CommandWideText(call, Rest(call), script)) return;
    call.Succeeded = RunScript(script, result);
    // A non-empty script result is run as a command, converted to UTF-8.
    if (call.Succeeded && !result.empty()) call.RunResultCommand(WideToUtf8(result));
}

void OleLineCommand(FunctionCall& call) {
    std::u16string result;
    std::u16string line;
    // OLE gets the whole command line, not only the words after the command.
    if (!CommandWideText(call, call.Line, line, true, false)) return;
    if (OleCommand(line, result)) {
        // A non-empty OLE result is queued to be sent, with a CR added.
        if (!result.empty()) Interpreter.PendingSendText = result + u"\r";
        return;
    }
    if (!call.DivertToErrorKey()) call.Succeeded = false;
}

// A DDE call's failure: the error key, or the last DDE error shown.
void DdeOutcome(FunctionCall& call, bool ok) {
    // Nothing is shown when the call succeeded, when the user stopped the DDE client, or when the
    // error key takes the failure. Succeeded is left as it is in every case.
    if (ok || DdeClient.StoppedByUser || call.DivertToErrorKey()) return;
    TextConsolePort.ShowStatusMessage(console::GetMessageText(MessageDdeError, true) + ": " +
                                      std::to_string(DdeClient.LastError));
}

void DdeInitiateCommand(FunctionCall& call) {
    std::u16string service, topic;
    if (!CommandWideText(call, call.NextToken(), service) ||
        !CommandWideText(call, call.NextToken(), topic))
        return;
    DdeOutcome(call, DdeClientConnect(service, topic));
}

void DdeExecuteCommand(FunctionCall& call) {
    call.SkipBlanks();
    std::u16string text;
    if (!CommandWideText(call, Rest(call), text)) return;
    DdeOutcome(call, DdeClientExecute(text));
}

void DdePokeCommand(FunctionCall& call) {
    std::u16string item, data;
    if (!CommandWideText(call, call.NextToken(), item)) return;
    call.SkipBlanks();
    if (!CommandWideText(call, Rest(call), data)) return;
    DdeOutcome(call, DdeClientPoke(item, data));
}

void DdeRequestCommand(FunctionCall& call) {
    call.SkipBlanks();
    std::u16string item, data;
    if (!CommandWideText(call, Rest(call), item)) return;
    const bool ok = DdeClientRequest(item, data);
    // The requested data is queued to be sent as it is, with no CR added.
    if (ok) Interpreter.PendingSendText = data;
    DdeOutcome(call, ok);
}

void MapiFaxCommand(FunctionCall& call) {
    // The mail library takes its text in the system's code page.
    std::string number, file, profile;
    // The number and the profile are variable-expanded before conversion, and the file name goes
    // through CommandSystemFileName. Any refusal returns before the fax is sent.
    if (!SystemCodePageName(call, ExpandVariablesUtf8(call.NextToken()), number,
                            MessageTextBeyondCodePage) ||
        !CommandSystemFileName(call, call.NextToken(std::string::npos), file) ||
        !SystemCodePageName(call, ExpandVariablesUtf8(call.NextToken()), profile,
                            MessageTextBeyondCodePage))
        return;
    platform::CurrentShell().SendFax(number, file, profile);
}

void PlaySoundCommand(FunctionCall& call) {
    call.SkipBlanks();
    std::string name;
    // The sound device takes its name in the system's code page.
    if (!CommandSystemFileName(call, call.RestOfLine(call.Line.size()), name)) return;
    // A name containing "://" is played as a URL; any other name is played as a wave file.
    if (name.find("://") != std::string::npos)
        PlaySoundUrl(name);
    else
        platform::CurrentMedia().PlayWaveFile(name);
}

void PlayMediaCommand(FunctionCall& call) {
    // Direct writing is ended when it is on, but the DirectWrite flag is not cleared here.
    if (console::ConsoleLayer.DirectWrite) console::EndDirectWrite();
    std::string name;
    if (!CommandSystemFileName(call, call.NextToken(std::string::npos), name)) return;
    // With no words after the name, left stays NoPlacement. Otherwise left starts at 0 and four
    // numbers follow.
    int32_t left = NoPlacement, top = 0, right = 0, bottom = 0;
    bool cell = false;
    call.SkipBlanks();
    if (!call.AtEnd()) {
        left = 0;
        std::string word = call.NextToken();
        std::string upper = word;
        UpperCaseAscii(upper);
        // Any non-empty prefix of CELL in any case, such as "c" or "Ce", sets cell coordinates,
        // and the first number is the word after it, as in "CELL 1 2 40 20".
        if (!upper.empty() && std::string_view("CELL").substr(0, upper.size()) == upper) {
            cell = true;
            word = call.NextToken();
        }
        left = ParseNumberWord(word).Value;
        top = call.ParseIntAt();
        right = call.ParseIntAt();
        bottom = call.ParseIntAt();
    }
    if (!PlayMedia(name, left, top, right, bottom, cell)) {
        call.Succeeded = false;
        call.Status = FunctionBadArgument;
    }
}

void MciCommand(FunctionCall& call, bool reply) {
    call.SkipBlanks();
    // The multimedia interface takes its command, and the file names in it, in the system's
    // code page.
    std::string command;
    // A command text outside the code page gives the reply form "ERROR" as its reply.
    if (!SystemCodePageName(call, Rest(call), command, MessageTextBeyondCodePage)) {
        if (reply) call.SetReply("ERROR");
        return;
    }
    const std::string result = MciCommandString(command, reply);
    if (reply) {
        // The reply is cut to 255 bytes. The form without reply fails only on the result "ERROR".
        call.SetReply(std::string_view(result).substr(0, 255));
    } else if (result == "ERROR" && !call.DivertToErrorKey()) {
        call.Succeeded = false;
    }
}

}  // namespace

// An empty program name means the shell named by ComSpec. Running the shell with no parameters
// first prints the type-exit message, so the user knows how to come back.
uint8_t RunProgram(std::u16string_view program, std::u16string_view parameters, bool wait,
                   uint16_t show) {
    std::u16string name(program);
    const std::u16string shell = console::WideFromAnsi(SettingsFile.ComSpec);
    if (name.empty()) name = shell;
    // The shell's output is bound to the window: the user is told how to
    // come back before it starts.
    if (name == shell && parameters.empty()) {
        const std::string line = console::GetMessageText(MessageTypeExit, true) + "\r\n";
        console::TeletypeWrite(reinterpret_cast<const uint8_t*>(line.data()),
                               static_cast<int32_t>(line.size()));
    }
    console::ExecProgram(name, parameters, wait, show);
    // Only the low byte of DosError is returned, and RunFamily treats 0 as success.
    return static_cast<uint8_t>(console::dosState.DosError & 0xFF);
}

void AddProgramCommands(CommandHandlerTable& table) {
    auto& t = table.ByCode;
    // Codes 60, 82, 193, 136 and 232 map to the five run forms. 169 opens and 168 prints through
    // the shell. 253 and 254 are the multimedia command without and with reply.
    t[60] = [](FunctionCall& c) { RunFamily(c, RunForm::Run); };
    t[82] = [](FunctionCall& c) { RunFamily(c, RunForm::RunQuiet); };
    t[193] = [](FunctionCall& c) { RunFamily(c, RunForm::RunReply); };
    t[136] = [](FunctionCall& c) { RunFamily(c, RunForm::Launch); };
    t[232] = [](FunctionCall& c) { RunFamily(c, RunForm::LaunchReply); };
    t[236] = KillCommand;
    t[169] = [](FunctionCall& c) { ShellCommand(c, false); };
    t[168] = [](FunctionCall& c) { ShellCommand(c, true); };
    t[233] = ScriptCommand;
    t[240] = OleLineCommand;
    t[178] = DdeInitiateCommand;
    t[179] = [](FunctionCall& c) { DdeOutcome(c, DdeClientDisconnect()); };
    t[180] = DdeExecuteCommand;
    t[181] = DdePokeCommand;
    t[182] = DdeRequestCommand;
    t[200] = MapiFaxCommand;
    t[158] = PlaySoundCommand;
    t[250] = PlayMediaCommand;
    t[253] = [](FunctionCall& c) { MciCommand(c, false); };
    t[254] = [](FunctionCall& c) { MciCommand(c, true); };
}

}  // namespace commands
