// The program, shell, script, automation, DDE, media and registration
// commands run through the interpreter as the program composes them, the
// Windows services faked at their one seam each.
#include "ftp/internet_library.h"
#include "commands/program_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>

#include "../common/installed_clock.h"
#include "command_test_fixture.h"
#include "commands/command_support.h"
#include "commands/dde_client.h"
#include "commands/media_player.h"
#include "commands/ole_client.h"
#include "commands/script_runner.h"
#include "commands/settings_record.h"
#include "commands/shell_launch.h"
#include "commands/text_console.h"
#include "console/console_primitives.h"
#include "console/fake_system.h"
#include "console/program_launch.h"
#include "emulation/session_services.h"
#include "ftp/file_url_stream.h"
#include "outside_fakes.h"
#include "ui/dialogs/small_dialogs.h"
#include "ui/menus/menu_dispatcher.h"
#include "ui/menus/menu_services.h"
#include "ui/text_prompts.h"
#include "../ftp/inert_internet_library.h"

namespace {

using command_test::CommandCase;
using command_test::Messages;
using commands::FunctionBadArgument;
using commands::Interpreter;
using commands::Settings;
using outside_test::FakeAutomation;
using outside_test::FakeDde;
using outside_test::FakeMedia;
using outside_test::FakeScripting;
using outside_test::FakeShell;

// Programs by name: a missing one is not found, others end with their exit
// code after a few polls; the show value and window closes are recorded.
class ProgramSystem : public testing_support::FakeSystem {
  public:
    std::vector<uint16_t> Shows;
    std::vector<uint32_t> ClosedWindows;
    platform::StartedProcess StartProcess(std::u16string_view line, uint16_t show) override {
        Shows.push_back(show);
        started.emplace_back(line);
        if (line.find(u"missing") != std::u16string_view::npos) return {false, 2, 0, 0};
        const uint64_t handle = started.size() + 10;
        pollsLeft[handle] = 2;
        exitCodes[handle] = line.find(u"exit3") != std::u16string_view::npos ? 3 : 0;
        return {true, 0, handle, static_cast<uint32_t>(handle + 1000)};
    }
    void CloseProcessWindow(uint32_t id) override { ClosedWindows.push_back(id); }
    // A program that lies only in the current folder is not found by the search.
    std::u16string FindProgram(std::u16string_view name) override {
        return name.starts_with(u"here") ? std::u16string() : std::u16string(name);
    }
};

std::vector<std::string> StatusMessages;

class OutsideCommands : public command_test::ComposedCommands {
  protected:
    void SetUp() override {
        ComposedCommands::SetUp();
        commands::TextConsolePort.ShowStatusMessage = [](std::string_view t) {
            StatusMessages.emplace_back(t);
        };
        Reset();
    }
    void TearDown() override {
        commands::ResetDdeClient();
        commands::ResetOleClient();
        commands::ResetMediaPlayer();
        commands::ResetCalculator();
        console::ResetProgramLaunch();
        ComposedCommands::TearDown();
    }
    void Reset() {
        Messages.clear();
        StatusMessages.clear();
        Interpreter.FunctionReply = "";
        Interpreter.PendingSendText.clear();
        Interpreter.PendingInput = "";
        Interpreter.ErrorKey = 0;
    }
    std::string Reply() const { return Interpreter.FunctionReply.Str(); }
};

TEST_F(OutsideCommands, ProgramRunsAndTheirOutcomes) {
    ProgramSystem system;
    const std::vector<CommandCase> cases = {
        {"RUN/S tool exit3", true, 0,
         [&] {
             EXPECT_EQ(Interpreter.FunctionReply.View(), "3");
             EXPECT_EQ(system.started.back(), u"tool  exit3");
         }},
        {"RUN/S missing", true, 0,
         [] {
             EXPECT_EQ(Interpreter.FunctionReply.View(), "-2");
             EXPECT_TRUE(Messages.empty());
         }},
        {"RUN missing", true, 0,
         [] { EXPECT_EQ(Messages, std::vector<std::string>{"FILE NOT FOUND: missing"}); }},
        {"LAUNCH missing.exe", true, 0,
         [] { EXPECT_EQ(Messages, std::vector<std::string>{"FILE NOT FOUND: missing.exe"}); }},
        {"LAUNCH/S missing", true, 0, [] { EXPECT_EQ(Interpreter.FunctionReply.View(), "-2"); }},
        {"RUN /MIN notepad", true, 0, [&] { EXPECT_EQ(system.Shows.back(), 6); },
         [] { console::PutKeyEntry(13); }},
        {"RUN/N /max tool", true, 0, [&] { EXPECT_EQ(system.Shows.back(), 3); }},
        {"RUN/N /HIDE tool", true, 0, [&] { EXPECT_EQ(system.Shows.back(), 0); }},
        // A number that does not convert gives the digits before the fault.
        {"RUN/N /7x tool", true, 0, [&] { EXPECT_EQ(system.Shows.back(), 7); }},
        // Expanded arguments reach the program after the program word.
        {"RUN/S tool ${OZM_PROGRAM}", true, 0,
         [&] { EXPECT_EQ(system.started.back(), u"tool  VOVUZIVA"); }},
        {"LAUNCH tool", true, 0, [&] { EXPECT_EQ(system.pollsLeft.rbegin()->second, 2); }},
        // Named without a folder, a program of the current folder is not started; named
        // with it, it is.
        {"RUN/S heretool", true, 0,
         [&] {
             EXPECT_EQ(Interpreter.FunctionReply.View(), "-2");
             EXPECT_EQ(system.started.back(), u"none");
         },
         [&] { system.started.push_back(u"none"); }},
        {"LAUNCH/S heretool", true, 0,
         [&] {
             EXPECT_EQ(Interpreter.FunctionReply.View(), "-2");
             EXPECT_EQ(system.started.back(), u"none");
         },
         [&] { system.started.push_back(u"none"); }},
        {"RUN/S .\\heretool", true, 0,
         [&] { EXPECT_EQ(system.started.back(), u".\\heretool "); }},
    };
    command_test::RunCases(cases, [this] { Reset(); });
    // The cursor is back and direct output ended after every form.
    EXPECT_FALSE(console::ConsoleLayer.DirectWrite);
}

// A variable's value comes from the system in its code page: it reaches a program
// or the shell as the same characters, not as broken UTF-8.
TEST_F(OutsideCommands, VariablesFromTheSystemsCodePageReachProgramsAndTheShell) {
    testing_support::Latin1System<ProgramSystem> system;
    system.environment["VZ_DIR"] = "C:\\Jos\xE9";
    FakeShell shell;
    commands::ExecuteFunction("WINSTART ${VZ_DIR}\\a.txt ${VZ_DIR}");
    ASSERT_EQ(shell.Calls.size(), 1u);
    EXPECT_EQ(shell.Calls[0].File, u"C:\\Jos\u00E9\\a.txt");
    EXPECT_EQ(shell.Calls[0].Parameters, u"C:\\Jos\u00E9");
    commands::ExecuteFunction("RUN/S ${VZ_DIR}\\tool.exe");
    ASSERT_FALSE(system.started.empty());
    EXPECT_EQ(system.started.back(), u"C:\\Jos\u00E9\\tool.exe ");
}

// A host's bytes that are no UTF-8 name the program or file, and reach it as its arguments, in the
// system's code page, as every command's names are read; dropped, they named another program. A
// name longer than its field is refused and nothing starts.
TEST_F(OutsideCommands, AHostsCodePageBytesReachTheProgramWhole) {
    testing_support::Latin1System<ProgramSystem> system;
    FakeShell shell;
    commands::ExecuteFunction("RUN/S C:\\t\xE9.exe a\xE9");
    ASSERT_FALSE(system.started.empty());
    EXPECT_EQ(system.started.back(), u"C:\\t\u00E9.exe  a\u00E9");
    commands::ExecuteFunction("WINSTART C:\\r\xE9.txt b\xE9");
    ASSERT_EQ(shell.Calls.size(), 1u);
    EXPECT_EQ(shell.Calls[0].File, u"C:\\r\u00E9.txt");
    EXPECT_EQ(shell.Calls[0].Parameters, u"b\u00E9");
    system.started.push_back(u"none");
    commands::ExecuteFunction("LAUNCH/S C:\\" + std::string(300, 'x') + ".exe");
    EXPECT_EQ(Interpreter.FunctionReply.View(), "-2");
    EXPECT_EQ(system.started.back(), u"none");
}

// The settings, the picture readers and the mail library take names in the system's code page:
// typed letters and a variable's value reach them as the same characters, and a name or text
// that page cannot spell is refused with a message, never kept or sent as its best fit.
TEST_F(OutsideCommands, NamesKeptInTheSystemsCodePageAreSpelledInItOrRefused) {
    testing_support::Latin1System<ProgramSystem> system;
    system.environment["VZ_DIR"] = "C:\\Jos\xE9";
    FakeShell shell;
    const std::string name = "THE ANSI CODE PAGE CANNOT SPELL THE FILE NAME: ";
    const auto refused = [&shell](const std::string& message) {
        return [&shell, message] {
            EXPECT_EQ(Messages, std::vector<std::string>{message});
            EXPECT_TRUE(shell.Faxes.empty());
            EXPECT_EQ(Settings.BmpFileName.View(), "old.bmp");
            EXPECT_EQ(Settings.PrintToFile, 0);
            EXPECT_EQ(Settings.PrintInitFile.View(), "old.txt");
            EXPECT_EQ(Settings.DownloadDir.View(), "C:\\OLD\\");
        };
    };
    const std::vector<CommandCase> cases = {
        {"BMP ${VZ_DIR}\\café.bmp", true, 0,
         [] { EXPECT_EQ(Settings.BmpFileName.View(), "C:\\Jos\xE9\\caf\xE9.bmp"); }},
        {"BMP Ωmega.bmp", false, 0, refused(name + "?mega.bmp")},
        {"PRINTTOFILE café.prn", true, 0,
         [] { EXPECT_EQ(Settings.PrintFileName.View(), "CAF\xE9.PRN"); }},
        {"PRINTTOFILE Ωmega.prn", false, 0, refused(name + "?MEGA.PRN")},
        {"PRINTFILE Ωmega.bmp", false, 0, refused(name + "?mega.bmp")},
        {"PRINTINIT café.txt", true, 0,
         [] { EXPECT_EQ(Settings.PrintInitFile.View(), "CAF\xE9.TXT"); }},
        {"PRINTINIT Ωmega.txt", false, 0, refused(name + "?MEGA.TXT")},
        {"DOWNLOAD-DIR C:\\Téléchargements", true, 0,
         [] { EXPECT_EQ(Settings.DownloadDir.View(), "C:\\T\xE9L\xE9" "CHARGEMENTS\\"); }},
        {"DOWNLOAD-DIR C:\\Ωmega", false, 0, refused(name + "C:\\?MEGA")},
        {"MAPISENDFAX 5551234 ${VZ_DIR}\\café.tif Büro", true, 0,
         [&] {
             EXPECT_EQ(shell.Faxes,
                       std::vector<std::string>{"5551234|C:\\Jos\xE9\\CAF\xE9.TIF|B\xFCRO"});
         }},
        {"MAPISENDFAX 5551234 Ωmega.tif Work", false, 0, refused(name + "?MEGA.TIF")},
        {"MAPISENDFAX 5551234 page.tif Ωffice", false, 0,
         refused("THE ANSI CODE PAGE CANNOT SPELL: ?FFICE")},
    };
    command_test::RunCases(cases, [&] {
        Reset();
        shell.Faxes.clear();
        Settings.BmpFileName = "old.bmp";
        Settings.PrintToFile = 0;
        Settings.PrintInitFile = "old.txt";
        Settings.DownloadDir = "C:\\OLD\\";
        Settings.DownloadLock = 0;
    });
    Settings.DownloadDir = "";
}

TEST_F(OutsideCommands, KillClosesTheLaunchedProgramOrFails) {
    ProgramSystem system;
    EXPECT_EQ(commands::ExecuteFunction("KILL"), FunctionBadArgument);
    EXPECT_FALSE(Interpreter.FunctionSucceeded);
    commands::ExecuteFunction("LAUNCH tool");
    EXPECT_EQ(commands::ExecuteFunction("KILL"), 0u);
    EXPECT_TRUE(Interpreter.FunctionSucceeded);
    ASSERT_EQ(system.ClosedWindows.size(), 1u);
    EXPECT_EQ(system.ClosedWindows[0], console::programLaunch.LastProcessId);
}

TEST_F(OutsideCommands, ShellStartAndPrint) {
    FakeShell shell;
    const std::vector<CommandCase> cases = {
        {"WINSTART report.txt", true, 0,
         [&] {
             auto& c = shell.Calls.back();
             EXPECT_EQ(c.Operation, u"open");
             EXPECT_EQ(c.File, u"report.txt");
             EXPECT_EQ(c.Parameters, u"");
             EXPECT_EQ(c.Show, 5);
             EXPECT_FALSE(c.Directory.empty());  // the current folder
         }},
        {"WINSTART tool.exe -a  b", true, 0,
         [&] { EXPECT_EQ(shell.Calls.back().Parameters, u"-a  b"); }},
        {"WINPRINT report.txt", true, 0,
         [&] {
             EXPECT_EQ(shell.Calls.back().Operation, u"print");
             EXPECT_EQ(shell.Calls.back().Show, 2);
         }},
        {"WINPRINT report.txt Office Laser", true, 0,
         [&] {
             EXPECT_EQ(shell.Calls.back().Operation, u"printto");
             EXPECT_EQ(shell.Calls.back().Parameters, u"Office Laser");
         }},
        // The shell's number is the status; 0 (out of resources) too.
        {"WINSTART unknown.zzz", false, 31, [] {}, [&] { shell.Result = 31; }},
        {"WINSTART x", false, 0, [] {}, [&] { shell.Result = 0; }},
        {"MAPISENDFAX 5551234 c:\\doc.txt ${OZM_PROGRAM}", true, 0,
         [&] { EXPECT_EQ(shell.Faxes.back(), "5551234|C:\\DOC.TXT|VOVUZIVA"); }},
    };
    command_test::RunCases(cases, [&] {
        Reset();
        shell.Result = 42;
    });
}

TEST_F(OutsideCommands, RegisterTelnetHandlerWritesTheExistingKeyOnly) {
    FakeShell shell;
    testing_support::FakeSystem system;
    system.moduleFileName = u"C:\\Program Files\\VZ\\VOVUZIVA.EXE";
    EXPECT_EQ(commands::ExecuteFunction("REGTELNET"), FunctionBadArgument);
    EXPECT_TRUE(shell.Keys.empty());
    auto& value = shell.Keys[std::string(commands::TelnetCommandKey)];
    EXPECT_EQ(commands::TelnetCommandKey.front(), 'S');
    EXPECT_EQ(commands::ExecuteFunction("REGTELNET"), 0u);
    EXPECT_EQ(value, u"\"c:\\program files\\vz\\vovuziva.exe\" %1");
    EXPECT_EQ(commands::ExecuteFunction("REGTELNET reset"), 0u);
    EXPECT_EQ(value, u"rundll32.exe url.dll,TelnetProtocolHandler %1");
}

class ScriptFile {
  public:
    ScriptFile() : path_(std::filesystem::temp_directory_path() / "vz_script_test.vbs") {
        std::ofstream(path_) << "Function Main\nMain = \"BEEP ON\"\nEnd Function\n";
    }
    ~ScriptFile() { std::filesystem::remove(path_); }
    std::string Name() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

TEST_F(OutsideCommands, ScriptRunsAProcedureAndItsResult) {
    FakeScripting scripting;
    ScriptFile file;
    const std::string f = file.Name();
    // The lines outlive the table that points at them.
    std::deque<std::string> lines;
    auto L = [&](std::string text) { return lines.emplace_back(std::move(text)).c_str(); };
    const std::vector<CommandCase> cases = {
        {L("SCRIPT " + f), true, 0,
         [&] {
             EXPECT_EQ(Settings.BeepMode, 1);
             EXPECT_EQ(scripting.Language, u"vbscript");
             EXPECT_EQ(scripting.Runs, std::vector<std::u16string>{u"Main"});
             EXPECT_NE(scripting.Code.find(u"BEEP ON"), std::u16string::npos);
         }},
        {L("SCRIPT " + f + " E:jscript T:5000 M:quiet"), true, 0,
         [&] {
             EXPECT_EQ(scripting.Language, u"jscript");
             EXPECT_EQ(scripting.TimeOut, 5000);
             EXPECT_EQ(scripting.Runs, std::vector<std::u16string>{u"Quiet"});
             EXPECT_EQ(Settings.BeepMode, 0);  // a Sub gives no command
         }},
        {L("SCRIPT " + f + " M:Echo \"a b\" ignored"), false, 0,
         [&] { EXPECT_EQ(scripting.Runs, std::vector<std::u16string>{u"Echo(a b)"}); }},
        {L("SCRIPT " + f + " M:Echo on"), true, 0, [&] { EXPECT_EQ(Settings.BeepMode, 1); }},
        // No argument token: asked for; an empty answer runs nothing.
        {L("SCRIPT " + f + " M:Echo"), true, 0,
         [&] {
             EXPECT_EQ(scripting.Prompts.size(), 1u);
             EXPECT_TRUE(scripting.Runs.empty());
         }},
        {L("SCRIPT " + f + " M:Two x"), true, 0, [&] { EXPECT_TRUE(scripting.Runs.empty()); }},
        {L("SCRIPT " + f + " M:Absent"), true, 0, [&] { EXPECT_EQ(scripting.Errors.size(), 1u); }},
        {L("SCRIPT " + f), true, 0,
         [&] {
             ASSERT_EQ(scripting.Errors.size(), 1u);
             EXPECT_EQ(scripting.Errors[0],
                       u"Script error found: \r\n\r\nError code: 1002\r\nDescription : Syntax "
                       u"error\r\nOn script Line : 3, Column : 7");
             EXPECT_EQ(Settings.BeepMode, 0);
         },
         [&] { scripting.BrokenCode = true; }},
        {"SCRIPT \"\"", true, 0,
         [&] {
             EXPECT_EQ(scripting.Infos,
                       std::vector<std::u16string>{u"Please include script file name"});
         }},
        // The dialog closed with Cancel runs nothing, whatever ran before.
        {"SCRIPT", true, 0, [&] { EXPECT_EQ(Settings.BeepMode, 0); },
         [] { commands::ScriptResult = u"BEEP ON"; }},
    };
    command_test::RunCases(cases, [&] {
        Reset();
        Settings.BeepMode = 0;
        scripting.Runs.clear();
        scripting.Errors.clear();
        scripting.Infos.clear();
        scripting.Prompts.clear();
        scripting.BrokenCode = false;
    });
}

// The runner as the program composes it: the file asked for in the text
// prompt, the procedure picked from the list dialog.
TEST_F(OutsideCommands, ScriptRunnerThroughTheProgramsPrompts) {
    FakeScripting scripting;
    ScriptFile file;
    struct Prompts : platform::PromptDialogs {
        std::string File;
        int StringIn(bool) override {
            ui::MenuDispatch.PendingCommand = File;
            return ui::kPromptOk;
        }
        int LoginPassword() override { return 0; }
        bool OwnMenuHoldsItem(uint16_t) override { return false; }
    } prompts;
    prompts.File = file.Name();
    platform::SetPromptDialogs(&prompts);
    static std::vector<std::string> offered;
    const auto savedRun = ui::MenuServices.RunDialog;
    ui::MenuServices.RunDialog = [](std::string_view) {
        offered = ui::SmallDialogs.ListBoxLines;
        ui::QueuePendingCommand("Function Main (0)");
        return 1;
    };
    Settings.BeepMode = 0;
    commands::ExecuteFunction("SCRIPT");
    ui::MenuServices.RunDialog = savedRun;
    platform::SetPromptDialogs(nullptr);
    EXPECT_EQ(offered, (std::vector<std::string>{"Function Main (0)", "Sub Quiet (0)",
                                                 "Function Echo (1)", "Function Two (2)"}));
    EXPECT_EQ(scripting.Language, u"VBScript");
    EXPECT_EQ(scripting.Runs, std::vector<std::u16string>{u"Main"});
    EXPECT_EQ(Settings.BeepMode, 1);
}

TEST_F(OutsideCommands, ScriptDialogRunsThePickedFunction) {
    FakeScripting scripting;
    ScriptFile file;
    static std::u16string name;
    static int asks;
    name = commands::Utf8ToWide(file.Name());
    asks = 0;
    commands::ScriptDialog.AskRun = [](std::u16string& f, int32_t& lang, int32_t& t) {
        f = name;
        lang = 1;
        t = 0;
        return asks++ < 2;
    };
    static std::vector<int32_t> picks;
    // No pick leaves the dialog for another try; a two-argument procedure is refused in the
    // list, then Main runs and ends the dialog.
    picks = {-1, 3, 0};
    commands::ScriptDialog.ChooseProcedure = [](const std::vector<platform::ScriptProcedure>&) {
        const int32_t p = picks.front();
        picks.erase(picks.begin());
        return p;
    };
    Settings.BeepMode = 0;
    EXPECT_EQ(commands::ExecuteFunction("SCRIPT"), 0u);
    commands::ResetScriptDialog();
    EXPECT_EQ(asks, 2);
    EXPECT_EQ(scripting.Language, u"JavaScript");
    EXPECT_EQ(scripting.TimeOut, -1);
    ASSERT_EQ(scripting.Infos.size(), 2u);
    EXPECT_EQ(scripting.Infos[0],
              u"More than one argument in startup subroutine is not allowed; please select "
              u"another one");
    EXPECT_EQ(scripting.Infos[1], u"Value returned from function Main = \"BEEP ON\"");
    EXPECT_EQ(Settings.BeepMode, 1);
}

TEST_F(OutsideCommands, OleDrivesOneAutomationObject) {
    FakeAutomation ole;
    using Kind = platform::AutomationValue::Kind;
    ole.Objects[1][u"VISIBLE"] = {Kind::Boolean, true, u"", 0};
    ole.Objects[1][u"CAPTION"] = {Kind::Text, false, u"Doc", 0};
    ole.Objects[1][u"DOCUMENTS"] = {Kind::Object, false, u"", 2};
    ole.Objects[1][u"QUIT"] = {Kind::Empty, false, u"", 0};
    ole.Objects[2][u"ITEM"] = {Kind::Object, false, u"", 3};
    ole.Objects[3][u"NAME"] = {Kind::Text, false, u"report.doc", 0};
    const std::vector<CommandCase> cases = {
        {"OLE GET WORD.CAPTION", false, 0, [&] { EXPECT_TRUE(ole.Log.empty()); }},
        {"OLE INIT Excel.Application", false, 0,
         [] {
             EXPECT_EQ(Messages,
                       std::vector<std::string>{"OLE application not present: Excel.Application"});
         }},
        {"OLE INIT Word.Application", true, 0, [&] { EXPECT_EQ(ole.Initialized, 1); }},
        {"OLE INIT Word.Application", false, 0,
         [] {
             EXPECT_EQ(Messages, std::vector<std::string>{"An OLE instance already initialized"});
         }},
        {"OLE GET word.Visible", true, 0,
         [] { EXPECT_EQ(Interpreter.PendingSendText, u"True\r"); }},
        {"ole get Word.Documents.Item(\"a.b\").Name", true, 0,
         [&] {
             EXPECT_EQ(Interpreter.PendingSendText, u"report.doc\r");
             EXPECT_EQ(ole.Log.at(1), "2 ITEM 0 [a.b]");
             EXPECT_EQ(ole.Live, 1);  // only the application object is held
         }},
        {"OLE GET Excel.Caption", false, 0, [&] { EXPECT_TRUE(ole.Log.empty()); }},
        {"OLE GET Word", false, 0, [] {}},
        {"OLE Word.Visible = false", true, 0,
         [&] { EXPECT_EQ(ole.Log.back(), "1 VISIBLE 1 <false>"); }},
        {"OLE Word.Caption = \"x y\"", true, 0,
         [&] { EXPECT_EQ(ole.Log.back(), "1 CAPTION 1 [\"x y\"]"); }},
        {"OLE Word.Quit \"a b\" c", true, 0,
         [&] { EXPECT_EQ(ole.Log.back(), "1 QUIT 2 [a b] [c]"); }},
        {"OLE Word.Missing", false, 0, [] {}},
        {"OLE TERM", true, 0,
         [&] {
             EXPECT_EQ(ole.Initialized, 0);
             EXPECT_EQ(ole.Live, 0);
         }},
        // Without an object TERM succeeds and leaves COM alone.
        {"OLE TERM", true, 0, [&] { EXPECT_EQ(ole.Initialized, 0); }},
    };
    command_test::RunCases(cases, [&] {
        Reset();
        ole.Log.clear();
    });
}

TEST_F(OutsideCommands, DdeConversation) {
    FakeDde dde;
    const std::vector<CommandCase> cases = {
        // Nothing reaches the library before a conversation exists.
        {"DDEEXECUTE [open]", true, 0,
         [&] {
             EXPECT_TRUE(dde.Log.empty());
             EXPECT_EQ(StatusMessages.size(), 1u);
         }},
        {"DDEINITIATE Server Topic", true, 0,
         [&] {
             EXPECT_EQ(dde.Log, (std::vector<std::string>{"init", "connect Server Topic"}));
         }},
        {"DDEINITIATE Server Other", true, 0,
         [&] {
             EXPECT_EQ(dde.Log,
                       (std::vector<std::string>{"disconnect 101", "connect Server Other"}));
         }},
        {"DDEEXECUTE [open(\"x\")]", true, 0,
         [&] {
             const std::string sent(dde.LastData.begin(), dde.LastData.end());
             EXPECT_EQ(sent, std::string("[open(\"x\")]\0", 12));
         }},
        {"DDEPOKE Item", true, 0,
         [&] {
             EXPECT_EQ(dde.LastData, (std::vector<uint8_t>{0, 0}));
             EXPECT_EQ(dde.LastFormat, platform::DdeFormatUnicodeText);
         }},
        {"DDEPOKE Item  Ab", true, 0,
         [&] {
             EXPECT_EQ(dde.LastData, (std::vector<uint8_t>{'A', 0, 'b', 0, 0, 0}));
         }},
        // Data without their terminating zero stay inside; an odd last byte
        // pairs with the zero after it.
        {"DDEREQUEST/S Item", true, 0, [&] { EXPECT_EQ(Interpreter.PendingSendText, u"hi"); },
         [&] {
             dde.RequestData = {'h', 0, 'i', 0};
         }},
        {"DDEREQUEST/S Item", true, 0, [&] { EXPECT_EQ(Interpreter.PendingSendText, u"hix"); },
         [&] {
             dde.RequestData = {'h', 0, 'i', 0, 'x'};
         }},
        {"DDEREQUEST/S Item", true, 0, [&] { EXPECT_EQ(Interpreter.PendingSendText, u"plain"); },
         [&] {
             dde.UnicodeRequests = false;
             dde.RequestData = {'p', 'l', 'a', 'i', 'n'};
         }},
        // A text reply of no bytes is no answer: the library's error, or "not processed".
        {"DDEREQUEST/S Item", true, 0,
         [] {
             EXPECT_EQ(StatusMessages, std::vector<std::string>{"DDE Error: 16393"});
             EXPECT_TRUE(Interpreter.PendingSendText.empty());
         },
         [&] {
             dde.UnicodeRequests = false;
             dde.RequestData.clear();
         }},
        {"DDEREQUEST/S Item", true, 0,
         [] { EXPECT_EQ(StatusMessages, std::vector<std::string>{"DDE Error: 16393"}); },
         [&] {
             dde.UnicodeRequests = true;
             dde.Error = 0;
             dde.RequestData.clear();
         }},
        {"DDETERMINATE", true, 0, [&] { EXPECT_EQ(commands::DdeClient.Conversation, 0u); }},
        // Without a conversation each call reports that, not an earlier call's error.
        {"DDEREQUEST/S Item", true, 0,
         [] { EXPECT_EQ(StatusMessages, std::vector<std::string>{"DDE Error: 16394"}); },
         [] { commands::DdeClient.LastError = 16999; }},
        {"DDEEXECUTE [x]", true, 0,
         [] { EXPECT_EQ(StatusMessages, std::vector<std::string>{"DDE Error: 16394"}); },
         [] { commands::DdeClient.LastError = 16999; }},
        {"DDEPOKE Item v", true, 0,
         [] { EXPECT_EQ(StatusMessages, std::vector<std::string>{"DDE Error: 16394"}); },
         [] { commands::DdeClient.LastError = 16999; }},
    };
    command_test::RunCases(cases, [&] {
        Reset();
        dde.Log.clear();
    });
}

// What WINSTART opens and the server DDEINITIATE starts are programs by name, taken as RUN takes
// them: never from the current folder by a name without a folder, by the path the search found
// otherwise, and as named when the name has a folder.
TEST_F(OutsideCommands, WinstartAndDdeServersAreFoundAsRunFindsPrograms) {
    struct SearchingSystem : ProgramSystem {
        std::u16string FindProgram(std::u16string_view name) override {
            const std::u16string found = ProgramSystem::FindProgram(name);
            return found.empty() ? found : u"C:\\BIN\\" + found;
        }
    } system;
    FakeShell shell;
    FakeDde dde;
    const std::vector<CommandCase> cases = {
        {"WINSTART heretool", false, 2, [&] { EXPECT_TRUE(shell.Calls.empty()); }},
        {"WINSTART tool -a", true, 0,
         [&] {
             ASSERT_EQ(shell.Calls.size(), 1u);
             EXPECT_EQ(shell.Calls[0].File, u"C:\\BIN\\tool");
             EXPECT_EQ(shell.Calls[0].Parameters, u"-a");
         }},
        {"WINSTART .\\heretool", true, 0,
         [&] { EXPECT_EQ(shell.Calls.at(0).File, u".\\heretool"); }},
        {"DDEINITIATE heresrv Topic", true, 0,
         [&] {
             EXPECT_TRUE(shell.Calls.empty());
             EXPECT_EQ(StatusMessages.back(), "DDE Error: 16999");
         },
         [&] { dde.ServerRunning = false; }},
        {"DDEINITIATE Srv Topic", true, 0,
         [&] { EXPECT_EQ(shell.Calls.at(0).File, u"C:\\BIN\\Srv"); },
         [&] { dde.ConnectsUntilUp = 2; }},
    };
    command_test::RunCases(cases, [&] {
        Reset();
        shell.Calls.clear();
        dde.ServerRunning = true;
        commands::DdeClient.Conversation = 0;
    });
}

TEST_F(OutsideCommands, DdeStartsAMissingServerAndSurvivesItsClose) {
    FakeDde dde;
    FakeShell shell;
    dde.ConnectsUntilUp = 3;
    EXPECT_EQ(commands::ExecuteFunction("DDEINITIATE Srv Topic"), 0u);
    EXPECT_EQ(shell.Calls.at(0).File, u"Srv");
    EXPECT_EQ(shell.Calls.at(0).Parameters, u"Topic");
    EXPECT_NE(commands::DdeClient.Conversation, 0u);
    EXPECT_TRUE(StatusMessages.empty());
    // The partner ends it: the conversation is gone, the program runs on.
    commands::DdePartnerDisconnected(commands::DdeClient.Conversation);
    EXPECT_EQ(commands::DdeClient.Conversation, 0u);
    // A server that cannot be started: its own error number.
    dde.ServerRunning = false;
    shell.Result = 2;
    commands::ExecuteFunction("DDEINITIATE Gone Topic");
    EXPECT_EQ(StatusMessages.back(), "DDE Error: 16999");
    // The close-down ends the library.
    dde.Log.clear();
    emulation::Services.DdeClientShutdown();
    EXPECT_EQ(dde.Log, std::vector<std::string>{"uninit"});
}

// A server that never answers is given up after about ten seconds, at any
// time of day: the last ten seconds before the tick count wraps as well.
TEST_F(OutsideCommands, AServerThatNeverAnswersIsGivenUpEvenAtTheDaysEnd) {
    struct SteppingClock : testclock::InstalledClock {
        uint32_t now = 0;
        uint32_t Milliseconds() override { return now += 55; }
        void Sleep(uint32_t ms) override { now += ms; }
    };
    for (const uint32_t fromDayEnd : {uint32_t{100000}, uint32_t{5000}, uint32_t{55}}) {
        SCOPED_TRACE(fromDayEnd);
        SteppingClock clock;
        clock.now = static_cast<uint32_t>(console::TicksPerDay) * 55u - fromDayEnd;
        FakeDde dde;
        FakeShell shell;
        dde.ConnectsUntilUp = 100000;
        commands::ExecuteFunction("DDEINITIATE Slow Topic");
        EXPECT_EQ(commands::DdeClient.Conversation, 0u);
        // Each connect costs a tick here: 180 of them are the ten seconds.
        EXPECT_LT(dde.Log.size(), 400u);
        commands::ResetDdeClient();
    }
}

TEST_F(OutsideCommands, MediaPlaybackAndMciStrings) {
    testing_support::Latin1System<> system;
    FakeMedia media;
    media.Returns["where"] = "0 0 160 120";
    media.Returns["status"] = "stopped";
    const std::vector<CommandCase> cases = {
        {"PLAYMEDIA clip.avi", true, 0,
         [&] {
             EXPECT_EQ(media.Commands,
                       (std::vector<std::string>{
                           "open \"clip.avi\" alias mysound style child parent 1234",
                           "play mysound notify"}));
         }},
        // The second closes the first device; cells 1 1 40 12 keep the
        // picture's proportions inside the rectangle.
        {"PLAYMEDIA clip.avi CELL 1 1 40 12", true, 0,
         [&] {
             EXPECT_EQ(media.Commands.front(), "close mysound");
             EXPECT_EQ(media.Commands.at(3), "put mysound window at 2 3 255 191");
         }},
        // Only the right edge: stretched across to it and down to the text
        // area's bottom.
        {"PLAYMEDIA clip.avi c -1 -1 40", true, 0,
         [&] { EXPECT_EQ(media.Commands.at(3), "put mysound window at 0 0 321 386"); }},
        {"PLAYMEDIA a\"b.avi", false, FunctionBadArgument,
         [&] {
             for (auto& c : media.Commands) EXPECT_NE(c.rfind("open", 0), 0u) << c;
         }},
        {"PLAYMEDIA clip.avi", false, FunctionBadArgument,
         [&] { EXPECT_EQ(media.Commands.back(), "close mysound"); },
         [&] { media.Errors["play"] = 277; }},
        {"MCISENDSTRING/S status cd mode", true, 0,
         [] { EXPECT_EQ(Interpreter.FunctionReply.View(), "OK:stopped"); }},
        {"MCISENDSTRING/S set cd door open", true, 0,
         [] { EXPECT_EQ(Interpreter.FunctionReply.View(), "OK"); }},
        {"MCISENDSTRING/S bogus", true, 0,
         [] { EXPECT_EQ(Interpreter.FunctionReply.View(), "error 263"); },
         [&] { media.Errors["bogus"] = 263; }},
        {"MCISENDSTRING bogus", false, 0, [] {}, [&] { media.Errors["bogus"] = 263; }},
        // A file name beyond ASCII reaches the device in the system's code page (here Latin-1);
        // one the page cannot hold is refused, not sent with a "?" for a letter.
        {"MCISENDSTRING/S open caf\xC3\xA9.wav alias s", true, 0,
         [&] {
             EXPECT_EQ(media.Commands, std::vector<std::string>{"open caf\xE9.wav alias s"});
             EXPECT_EQ(Interpreter.FunctionReply.View(), "OK");
         }},
        {"MCISENDSTRING/S open \xCE\xA9.wav alias s", false, 0,
         [&] {
             EXPECT_TRUE(media.Commands.empty());
             EXPECT_EQ(Interpreter.FunctionReply.View(), "ERROR");
         }},
        {"PLAYSOUND  ding.wav", true, 0,
         [&] { EXPECT_EQ(media.Played, std::vector<std::string>{"ding.wav"}); }},
    };
    command_test::RunCases(cases, [&] {
        Reset();
        media.Commands.clear();
        media.Errors.clear();
        media.Played.clear();
    });
    // The close-down closes the open device.
    commands::ExecuteFunction("PLAYMEDIA clip.avi");
    media.Commands.clear();
    emulation::Services.PlayMedia("");
    EXPECT_EQ(media.Commands, std::vector<std::string>{"close mysound"});
    EXPECT_FALSE(commands::MediaPlayer.MediaOpen);
}

constexpr uint64_t kMediaBytes = (17u << 20) + 3;

TEST(MediaPlayer, DownloadedMediaAreDeletedOnceTheDeviceLetsGo) {
    FakeMedia media;
    // An Internet library whose every URL holds 17 MB of "R".
    ftp::SetInternetLibraryLoader([](ftp::InternetFunctions& t) {
        ftp_test::FillInertInternetLibrary(t);
        t.InternetOpen = [](const char*, uint32_t, const char*, const char*, uint32_t) {
            return ftp::InetHandle(1);
        };
        t.InternetOpenUrl = [](ftp::InetHandle, const char*, const char*, uint32_t, uint32_t,
                               uintptr_t) { return ftp::InetHandle(2); };
        // Past the 16 MB a download was once cut at, in the pieces asked for.
        t.InternetReadFile = [](ftp::InetHandle, void* b, uint32_t count, uint32_t* read) {
            static uint64_t left = kMediaBytes;
            *read = static_cast<uint32_t>(std::min<uint64_t>(count, left));
            std::fill_n(static_cast<char*>(b), *read, 'R');
            left = *read == 0 ? kMediaBytes : left - *read;
            return true;
        };
        return true;
    });
    media.TempFolder = std::filesystem::temp_directory_path().string();
    media.DeleteWorks = false;
    ASSERT_TRUE(
        commands::PlayMedia("http://h/x/clip.a$v?q=1", commands::NoPlacement, 0, 0, 0, false));
    const std::string temp = media.TempFolder + "/OZM1.tmp";
    EXPECT_EQ(std::filesystem::file_size(temp), kMediaBytes);
    EXPECT_EQ(media.Commands.at(0), "open \"" + temp + "\" alias mysound style child parent 1234");
    ASSERT_EQ(commands::MediaPlayer.TempFiles.size(), 1u);
    media.DeleteWorks = true;
    EXPECT_TRUE(commands::PlayMedia("", 0, 0, 0, 0, false));
    EXPECT_TRUE(commands::MediaPlayer.TempFiles.empty());
    std::filesystem::remove(temp);
    ftp::UnloadWinInet();
    ftp::SetInternetLibraryLoader(nullptr);
    commands::ResetMediaPlayer();
}

TEST(MediaPlayer, TempExtensionsAndWaveClamp) {
    const std::vector<std::pair<const char*, const char*>> ext = {
        {"http://h/a/b.WAV", "WAV"}, {"http://h/a.b/c", ""},       {"http://h/c.wav?x=1", "wav"},
        {"http://h/c.w;v", ""},      {"http://h/c.abcdefghi", ""}, {"http://h/c.", ""},
        {"http://host.com", ""},     {"http://h/c.mp3#t", "mp3"},
    };
    for (auto& [url, e] : ext) EXPECT_EQ(commands::TempExtensionOf(url), e) << url;

    // A header that claims more than was read is cut to the bytes there are.
    std::vector<uint8_t> wave = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0x7F, 'W', 'A', 'V',
                                 'E', 'f', 'm', 't', ' ',  2,    0,    0,    0,   1,   0,
                                 'd', 'a', 't', 'a', 0xFF, 0xFF, 0,    0,    9,   9,   9};
    commands::ClampWaveImage(wave);
    EXPECT_EQ(wave[4] | wave[5] << 8, static_cast<int>(wave.size() - 8));
    EXPECT_EQ(wave[26] | wave[27] << 8 | wave[28] << 16, 3);
    std::vector<uint8_t> tiny = {'R', 'I', 'F', 'F', 1};
    commands::ClampWaveImage(tiny);
    EXPECT_EQ(tiny.size(), 5u);
}

TEST_F(OutsideCommands, CalculatorByKeys) {
    struct Case {
        const char* Keys;
        double Accumulator;
        std::string Sent;  // after F1 ('!' stands for F1, '~' for Ctrl-X)
    };
    const std::vector<Case> cases = {
        {"5*3=\x1b", 15, ""}, {"2+5*3=\x1b", 15, ""},    {"5*3-\x1b", -15, ""},
        {"7=-\x1b", -7, ""},  {"10/0=\x1b", 1.0E13, ""}, {"4+12~\x1b", 4, ""},
        {"4+~\x1b", 0, ""},   {"15=!", 15, "15"},        {"2.5=!", 2.5, "2.5"},
        // U+013B is typed text, not F1: it only rings the bell.
        {"7\xC4\xBB=\x1b", 7, ""},
        // A zero made negative, or a negative value below the six places, sends a plain zero.
        {"-!", 0, "0"},       {"0*5-!", 0, "0"},         {"1/10000000-!", -1e-7, "0"},
        // What follows a division by zero sends the error text, until a typed number or a clear.
        {"10/0=!", 1.0E13, "ERROR"}, {"10/0=9999999999999-!", 1, "ERROR"},
        {"10/0=~7=!", 7, "7"},       {"10/0=4*2=!", 8, "8"},
        {"1..2=\x1b", 0, ""}, {"HFF=H\x1b", 255, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        commands::ResetCalculator();
        Interpreter.PendingInput = "";
        for (const char* k = c.Keys; *k; ++k) {
            if (*k == '!')
                console::PutKeyEntry(0x3B00);
            else if (*k == '~')
                console::PutKeyEntry(24);
            else
                console::PutKeyEntry(static_cast<uint8_t>(*k));
        }
        ASSERT_EQ(commands::ExecuteFunction("CALC"), 0u);
        EXPECT_DOUBLE_EQ(commands::Calculator.Accumulator, c.Accumulator);
        EXPECT_EQ(Interpreter.PendingInput.View(), c.Sent);
        EXPECT_FALSE(commands::Calculator.HexMode);
    }
    // A second CALC starts from what the first left; the status row shows it.
    console::PutKeyEntry('1');
    console::PutKeyEntry('=');
    console::PutKeyEntry(27);
    commands::ExecuteFunction("CALC");
    EXPECT_DOUBLE_EQ(commands::Calculator.Accumulator, 256);
    EXPECT_EQ(commands::CalculatorResultText(10, true), "A");
    EXPECT_EQ(commands::CalculatorResultText(-2.5, false), "-2.5");
}

// At its bounds the calculator sends the accumulator's own digits, or the error text when its
// form cannot carry them; the hexadecimal form is 32 bits, a point and seven places.
TEST_F(OutsideCommands, CalculatorSendsTrueDigitsOrTheErrorText) {
    auto run = [](const std::string& keys, bool hex) {
        commands::ResetCalculator();
        commands::Calculator.HexMode = hex;
        Interpreter.PendingInput = "";
        for (const char k : keys) console::PutKeyEntry(k == '!' ? 0x3B00 : static_cast<uint8_t>(k));
        EXPECT_EQ(commands::ExecuteFunction("CALC"), 0u);
        return std::string(Interpreter.PendingInput.View());
    };
    std::string power63, power135;
    for (int i = 0; i < 6; ++i) power63 += "1000000000*";
    power63 += "1000000000=!";
    for (int i = 0; i < 15; ++i) power135 += "1000000000*";
    power135 += "1=!";
    const std::string large = run(power63, false);
    EXPECT_EQ(large.size(), 64u) << large;
    EXPECT_EQ(large.substr(0, 16), "1000000000000000");
    EXPECT_EQ(run(power135, false), "ERROR");
    // Past the 32 bits of the hexadecimal form, after H from decimal.
    EXPECT_EQ(run("99999999*99999999*999999=H!", false), "ERROR");
    EXPECT_EQ(run("FFFFFFFF*FFFFFFFF=!", true), "ERROR");
    EXPECT_EQ(run("1A=!", true), "1A");
    EXPECT_EQ(run("1.8=!", true), "1.8");
    // A negative value keeps its sign in the 32 bits, its fraction too.
    EXPECT_EQ(run("1/2-!", true), "FFFFFFFF.8");
    EXPECT_EQ(run("3/2-!", true), "FFFFFFFE.8");

    const struct {
        double Value;
        const char* Shown;
    } hex[] = {{255, "FF."}, {0.5, ".8"}, {1.0 / 3, ".5555555"}, {-1, "FFFFFFFF."}, {0, "0."}};
    for (const auto& h : hex) EXPECT_EQ(commands::CalculatorText(h.Value, true), h.Shown);
    EXPECT_EQ(commands::CalculatorText(1e9 * 1e9, false), "1000000000000000000.0");
}

TEST_F(OutsideCommands, TabStopsFromALine) {
    const std::vector<CommandCase> cases = {
        {"TAB 25 9 17", true, 0,
         [] {
             EXPECT_EQ(Settings.TabStops[0], 9);
             EXPECT_EQ(Settings.TabStops[1], 17);
             EXPECT_EQ(Settings.TabStops[2], 25);
             EXPECT_EQ(Settings.TabStops[3], 0);
         }},
        {"TAB 0 300 40 40", true, 0,
         [] {
             EXPECT_EQ(Settings.TabStops[0], 40);
             EXPECT_EQ(Settings.TabStops[1], 0);
         }},
        // A sign, a fraction or letters make a word no column: none of its digits is a stop.
        {"TAB 0 -1 2147483648 300 1.5 9x 12,-7", true, 0,
         [] {
             EXPECT_EQ(Settings.TabStops[0], 12);
             EXPECT_EQ(Settings.TabStops[1], 0);
         }},
        {"TAB", false, 0,
         [] {
             EXPECT_EQ(Settings.TabStops[0], 1);
             EXPECT_EQ(Messages, std::vector<std::string>{"BAD TAB FORMAT"});
         }},
    };
    command_test::RunCases(cases, [this] {
        Reset();
        Settings.TabStops.fill(0);
        Settings.TabStops[0] = 1;
    });
    std::string line = "TAB";
    for (int i = 255; i >= 1; --i) line += " " + std::to_string(i);
    ASSERT_TRUE(commands::SetTabStops(line));
    EXPECT_EQ(Settings.TabStops[0], 1);
    EXPECT_EQ(Settings.TabStops[249], 250);
}

}  // namespace
