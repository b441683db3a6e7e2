// The program's own Windows services for the program, automation and media
// commands, against what the Wine prefix offers: its registry, the command
// shell, Scripting.Dictionary, the script control and MCI.
#include "commands/outside_services.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands/command_services.h"
#include "commands/command_support.h"
#include "commands/dde_client.h"
#include "commands/interpreter.h"
#include "commands/media_player.h"
#include "commands/ole_client.h"
#include "commands/program_commands.h"
#include "commands/script_runner.h"
#include "commands/settings_record.h"
#include "commands/shell_launch.h"
#include "commands/variables.h"
#include "commands/win32/mapi_fax.h"
#include "commands/win32/outside_services_win32.h"
#include "commands/win32/variables_win32.h"
#include "console/messages.h"
#include "console/program_launch.h"
#include "console/system_services.h"
#include "console/win32/install_services.h"
#include "dialog_driving.h"
#include "ui/message_box.h"

namespace {

class OutsideServicesWin32 : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::InstallWin32Services();
        platform::InstallOutsideServicesWin32();
    }
    void TearDown() override {
        platform::SetShellServices(nullptr);
        platform::SetMediaServices(nullptr);
        platform::SetDdeServices(nullptr);
        platform::SetAutomationServices(nullptr);
        platform::SetScriptServices(nullptr);
        commands::ResetOleClient();
    }
};

std::wstring ReadDefault(const wchar_t* key) {
    wchar_t value[512] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return L"<none>";
    return value;
}

TEST_F(OutsideServicesWin32, TelnetHandlerInTheMachineRegistry) {
    const wchar_t* key = L"SOFTWARE\\Classes\\telnet\\shell\\open\\command";
    const wchar_t* missing = L"SOFTWARE\\Classes\\vztelnetmissing\\shell\\open\\command";
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &created, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(created);
    ASSERT_TRUE(commands::RegisterTelnetHandler(""));
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring lower = self;
    for (auto& c : lower) c = static_cast<wchar_t>(towlower(c));
    EXPECT_EQ(ReadDefault(key), L"\"" + lower + L"\" %1");
    ASSERT_TRUE(commands::RegisterTelnetHandler("RESET"));
    EXPECT_EQ(ReadDefault(key), L"rundll32.exe url.dll,TelnetProtocolHandler %1");
    // A key that is not there is not made.
    EXPECT_FALSE(platform::CurrentShell().SetMachineKeyDefault(
        "SOFTWARE\\Classes\\vztelnetmissing\\shell\\open\\command", u"x"));
    EXPECT_EQ(ReadDefault(missing), L"<none>");
}

TEST_F(OutsideServicesWin32, RunReplyGivesTheExitCodeOrMinusTheError) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"RUN/S cmd.exe /c exit 3", "3"},
        {"RUN/S cmd.exe /c exit 0", "0"},
        {"RUN/S vz_no_such_program_here.exe", "-2"},
    };
    for (auto& [line, reply] : cases) {
        commands::Interpreter.FunctionReply = "";
        commands::ExecuteFunction(line);
        EXPECT_EQ(commands::Interpreter.FunctionReply.View(), reply) << line;
    }
}

// A program named from the current folder whose full path passes the system's MAX_PATH is
// started by its short form where the system takes that, and otherwise refused as too long for
// the system: RUN/S replies the program's exit code or the system's number for a name too long,
// LAUNCH shows nothing or says why in words. Where even the short form is too long (folders whose
// names are short already) it is refused. Neither says the file is not there.
TEST_F(OutsideServicesWin32, ProgramsWhosePathIsTooLongForTheSystem) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring base = std::wstring(L"\\\\?\\") + temp + L"vz_long";
    // Folders and files at any length, through the prefix that lifts the limit.
    auto folder = [](const std::wstring& path) {
        CreateDirectoryW(path.c_str(), nullptr);
        return path;
    };
    auto batch = [](const std::wstring& path, const char* text) {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(h, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
        CloseHandle(h);
    };
    folder(base);
    // A 250-character name in a folder of 60: the whole path passes 260.
    const std::wstring longFolder = folder(base + L"\\" + std::wstring(60, L'F'));
    const std::string longName = std::string(246, 'n') + ".BAT";
    batch(longFolder + L"\\" + std::wstring(longName.begin(), longName.end()), "@exit 7\r\n");
    // Folders of eight letters have no shorter form: 35 of them keep the short path past 260.
    std::wstring deep = base;
    std::string deepName = ".";
    for (int i = 0; i < 35; ++i) {
        deep = folder(deep + L"\\DDDDDDDD");
        if (i >= 15) deepName += "\\DDDDDDDD";
    }
    deepName += "\\a_program_of_a_long_name.BAT";
    batch(deep + L"\\a_program_of_a_long_name.BAT", "@exit 8\r\n");
    std::wstring cwd = base;
    for (int i = 0; i < 15; ++i) cwd += L"\\DDDDDDDD";

    static std::vector<std::string> shown;
    shown.clear();
    const auto previous = ui::SetMessageBoxFunction([](std::string_view text) {
        shown.emplace_back(text);
        return int{ui::MessageBoxOk};
    });
    wchar_t saved[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH, saved);
    const std::string tooLong = "THE PATH IS TOO LONG FOR THE SYSTEM: ";
    const struct {
        const std::wstring* folder;
        std::string line;
        std::vector<std::string> replies;  // the replies that may come, none for LAUNCH
        bool mayStart;                     // LAUNCH may start it, with no box
    } cases[] = {
        {&longFolder, "RUN/S .\\" + longName, {"7", "-206"}, true},
        {&longFolder, "LAUNCH .\\" + longName, {}, true},
        {&cwd, "RUN/S " + deepName, {"-206"}, false},
        {&cwd, "LAUNCH " + deepName, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        // The current folder is set without the prefix, as a user's CD sets it.
        ASSERT_TRUE(SetCurrentDirectoryW(c.folder->substr(4).c_str()));
        shown.clear();
        commands::Interpreter.FunctionReply = "";
        commands::ExecuteFunction(c.line);
        if (!c.replies.empty()) {
            const std::string reply(commands::Interpreter.FunctionReply.View());
            EXPECT_NE(std::find(c.replies.begin(), c.replies.end(), reply), c.replies.end())
                << reply;
        } else if (!(c.mayStart && shown.empty())) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].rfind(tooLong, 0), 0u) << shown[0];
        }
    }
    SetCurrentDirectoryW(saved);
    ui::SetMessageBoxFunction(previous);
}

TEST_F(OutsideServicesWin32, ShellNumberForAnUnassociatedFile) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string file = std::string(folder) + "vz_unassociated.vzq";
    std::ofstream(file) << "x";
    const uint32_t status = commands::ExecuteFunction("WINSTART " + file);
    EXPECT_FALSE(commands::Interpreter.FunctionSucceeded);
    EXPECT_GT(status, 0u);
    EXPECT_LE(status, 32u);
    DeleteFileA(file.c_str());
}

TEST_F(OutsideServicesWin32, OleDrivesScriptingDictionary) {
    std::u16string result;
    ASSERT_TRUE(commands::OleCommand(u"OLE INIT Scripting.Dictionary", result));
    EXPECT_TRUE(commands::OleCommand(u"OLE Scripting.Add \"a key\" value", result));
    EXPECT_TRUE(commands::OleCommand(u"OLE Scripting.Add k2 v2", result));
    ASSERT_TRUE(commands::OleCommand(u"OLE GET Scripting.Count", result));
    EXPECT_EQ(result, u"2");
    EXPECT_FALSE(commands::OleCommand(u"OLE Scripting.NoSuchMember", result));
    EXPECT_TRUE(commands::OleCommand(u"OLE TERM", result));
}

TEST_F(OutsideServicesWin32, ScriptControlRunsVbScriptAndJScript) {
    auto engine = platform::CurrentScripting().CreateEngine();
    if (!engine) GTEST_SKIP() << "no script control in this prefix";
    std::vector<platform::ScriptProcedure> list;
    ASSERT_TRUE(engine->Prepare(u"VBScript", -1,
                                u"Function Main\r\nMain = \"BEEP ON\"\r\nEnd Function\r\n"
                                u"Sub Quiet\r\nEnd Sub\r\n"
                                u"Function Echo(x)\r\nEcho = \"got \" & x\r\nEnd Function\r\n"));
    ASSERT_TRUE(engine->Procedures(list));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Name, u"Main");
    EXPECT_TRUE(list[0].HasReturnValue);
    EXPECT_FALSE(list[1].HasReturnValue);
    EXPECT_EQ(list[2].NumArgs, 1);
    std::u16string value;
    ASSERT_TRUE(engine->Run(u"Main", {}, value));
    EXPECT_EQ(value, u"BEEP ON");
    ASSERT_TRUE(engine->Run(u"Echo", {u"it"}, value));
    EXPECT_EQ(value, u"got it");

    auto js = platform::CurrentScripting().CreateEngine();
    ASSERT_TRUE(js->Prepare(u"JScript", -1, u"function Main() { return 'BEEP ON'; }\r\n"));
    ASSERT_TRUE(js->Run(u"Main", {}, value));
    EXPECT_EQ(value, u"BEEP ON");
}

TEST_F(OutsideServicesWin32, ScriptCommandRunsTheFunctionsResult) {
    if (!platform::CurrentScripting().CreateEngine()) GTEST_SKIP() << "no script control";
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string vbs = std::string(folder) + "vz_script.vbs";
    const std::string js = std::string(folder) + "vz_script.js";
    std::ofstream(vbs) << "Function Main\r\nMain = \"BEEP ON\"\r\nEnd Function\r\n"
                          "Function Start(x)\r\nStart = \"BEEP \" & x\r\nEnd Function\r\n";
    std::ofstream(js) << "function Main() { return 'BEEP ON'; }\r\n";
    const std::vector<std::string> lines = {"SCRIPT " + vbs, "SCRIPT " + vbs + " M:Start on",
                                            "SCRIPT " + js + " E:JScript"};
    for (const std::string& line : lines) {
        commands::Settings.BeepMode = 0;
        commands::ExecuteFunction(line);
        EXPECT_TRUE(commands::Interpreter.FunctionSucceeded) << line;
        EXPECT_EQ(commands::Settings.BeepMode, 1) << line;
    }
    DeleteFileA(vbs.c_str());
    DeleteFileA(js.c_str());
}

// The real script control behind boxes that are recorded instead of shown.
class RecordedScripting final : public platform::ScriptServices {
  public:
    explicit RecordedScripting(platform::ScriptServices& real) : real_(real) {}
    std::unique_ptr<platform::ScriptEngine> CreateEngine() override {
        return real_.CreateEngine();
    }
    bool InputBox(std::u16string_view, std::u16string&) override { return false; }
    void ErrorBox(std::u16string_view text) override { Boxes.emplace_back(text); }
    void InfoBox(std::u16string_view text) override { Boxes.emplace_back(text); }
    std::vector<std::u16string> Boxes;

  private:
    platform::ScriptServices& real_;
};

std::u16string DialogFile;
int DialogAsked = 0;
int ProceduresOffered = 0;

TEST_F(OutsideServicesWin32, ScriptLanguageWithoutAnEngineIsNamedAndNothingRuns) {
    if (!platform::CurrentScripting().CreateEngine()) GTEST_SKIP() << "no script control";
    CLSID clsid;
    if (SUCCEEDED(CLSIDFromProgID(L"PerlScript", &clsid)))
        GTEST_SKIP() << "this prefix has a PerlScript engine";
    RecordedScripting recorded(platform::CurrentScripting());
    platform::SetScriptServices(&recorded);
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string file = std::string(folder) + "vz_script.pl";
    std::ofstream(file) << "sub Main { return 'BEEP ON'; }\r\n";
    DialogFile.assign(file.begin(), file.end());
    DialogAsked = ProceduresOffered = 0;
    commands::ScriptDialog.AskRun = [](std::u16string& f, int32_t& language, int32_t& timeOut) {
        f = DialogFile;
        language = 2;  // the dialog's third language
        timeOut = 0;
        return DialogAsked++ == 0;
    };
    commands::ScriptDialog.ChooseProcedure = [](const std::vector<platform::ScriptProcedure>&) {
        ++ProceduresOffered;
        return 0;
    };
    // The runner dialog and the command form.
    for (const std::string line : {std::string("SCRIPT"), "SCRIPT " + file + " E:PerlScript"}) {
        recorded.Boxes.clear();
        commands::Settings.BeepMode = 0;
        commands::ExecuteFunction(line);
        ASSERT_EQ(recorded.Boxes.size(), 1u) << line;
        const std::u16string& box = recorded.Boxes[0];
        EXPECT_EQ(box.find(u"Script Error"), std::u16string::npos) << line;
        EXPECT_NE(box.find(console::WideFromAnsi(console::GetMessageText(15002, true))), std::u16string::npos) << line;
        EXPECT_NE(box.find(u"\"PerlScript\": "), std::u16string::npos) << line;
        EXPECT_GT(box.size(), box.find(u"\"PerlScript\": ") + 14) << line;  // and why
        EXPECT_EQ(ProceduresOffered, 0) << line;
        EXPECT_EQ(commands::Settings.BeepMode, 0) << line;
    }
    commands::ResetScriptDialog();
    DeleteFileA(file.c_str());
}

// Boxes that name what the user gave show it whole and stay on the screen: a word of 200 or 240
// letters has no blank for the box to break at. The script runner's refusal and the variables list.
TEST_F(OutsideServicesWin32, ALongWordIsShownWholeWithinTheScreen) {
    if (!platform::CurrentScripting().CreateEngine()) GTEST_SKIP() << "no script control";
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string file = std::string(folder) + "vz_script_long.vbs";
    std::ofstream(file) << "Function Main\r\nMain = \"BEEP ON\"\r\nEnd Function\r\n";
    const std::string language(240, 'L');
    const std::string value(200, 'V');
    struct Case {
        std::string Before, Line, Shown;
    };
    const Case cases[] = {
        {"", "SCRIPT " + file + " E:" + language, "\"" + language + "\""},
        {"SET LONGV=" + value, "SET SHOW", "LONGV=" + value},
    };
    commands::InstallWin32VariableSources();
    for (const Case& c : cases) {
        static std::string text;
        static RECT box;
        text.clear();
        box = RECT{};
        if (!c.Before.empty()) commands::ExecuteFunction(c.Before);
        dialog_test::WhenDialogOpens(
            [](HWND dialog) {
                text = dialog_test::Field(dialog, 0xFFFF);
                GetWindowRect(dialog, &box);
                dialog_test::PostPress(dialog, IDOK);
            },
            50);
        commands::ExecuteFunction(c.Line);

        ASSERT_FALSE(text.empty()) << c.Line << ": no box";
        EXPECT_GE(box.left, 0) << c.Line;
        EXPECT_LE(box.right, GetSystemMetrics(SM_CXSCREEN)) << c.Line;
        std::string joined;
        for (char ch : text)
            if (ch != '\r' && ch != '\n') joined += ch;
        EXPECT_NE(joined.find(c.Shown), std::string::npos) << joined;
    }
    commands::ResetSetVariableStore();
    commands::ResetVariableSources();
    DeleteFileA(file.c_str());
}

TEST_F(OutsideServicesWin32, MciAnswersAndPlaybackFailsCleanly) {
    const std::string answer = commands::MciCommandString("sysinfo all quantity", true);
    EXPECT_EQ(answer.rfind("OK:", 0), 0u) << answer;
    EXPECT_EQ(commands::MciCommandString("open nosuchdevice alias x", false), "ERROR");
    EXPECT_FALSE(
        commands::PlayMedia("C:\\no\\such\\clip.avi", commands::NoPlacement, 0, 0, 0, false));
    EXPECT_FALSE(commands::MediaPlayer.MediaOpen);
}

}  // namespace

namespace {

std::string ReadLog(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PumpFor(DWORD ms) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(10);
    }
}

// The tests' own DDE server made findable by its service name, logging to the file returned.
std::string UseTestDdeServer() {
    const std::string folder = std::string(VZ_BUILD_DIR) + "/tests/dde_server";
    std::string windowsFolder = folder;
    for (char& c : windowsFolder)
        if (c == '/') c = '\\';
    if (windowsFolder[0] == '\\') windowsFolder = "Z:" + windowsFolder;
    char path[8192];
    GetEnvironmentVariableA("PATH", path, sizeof path);
    if (std::strstr(path, windowsFolder.c_str()) == nullptr)
        SetEnvironmentVariableA("PATH", (windowsFolder + ";" + path).c_str());
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string log = std::string(temp) + "vzdde_log.txt";
    DeleteFileA(log.c_str());
    SetEnvironmentVariableA("VZDDE_LOG", log.c_str());
    return log;
}

TEST_F(OutsideServicesWin32, DdeWithTheTestsOwnServer) {
    const std::string log = UseTestDdeServer();

    // Not running: started by its service name, then the conversation.
    commands::ExecuteFunction("DDEINITIATE vzdde Topic");
    ASSERT_NE(commands::DdeClient.Conversation, 0u) << commands::DdeClient.LastError;
    EXPECT_EQ(commands::ExecuteFunction("DDEPOKE Item  h\xC3\xA9llo world"), 0u);
    commands::Interpreter.PendingSendText.clear();
    commands::ExecuteFunction("DDEREQUEST/S Item");
    EXPECT_EQ(commands::Interpreter.PendingSendText, u"h\u00E9llo world");
    // The command arrives whole with its terminator (11 characters and the
    // zero, as UTF-16 for a Unicode server).
    commands::ExecuteFunction("DDEEXECUTE [open(\"x\")]");
    EXPECT_NE(ReadLog(log).find("execute 24 [open(\"x\")]"), std::string::npos)
        << ReadLog(log) << commands::DdeClient.LastError;
    // The conversation answers on after an execute: the poked value, and the next command.
    commands::Interpreter.PendingSendText.clear();
    commands::ExecuteFunction("DDEREQUEST/S Item");
    EXPECT_EQ(commands::Interpreter.PendingSendText, u"h\u00E9llo world")
        << commands::DdeClient.LastError;
    commands::ExecuteFunction("DDEEXECUTE [open(\"z\")]");
    EXPECT_NE(ReadLog(log).find("execute 24 [open(\"z\")]"), std::string::npos)
        << ReadLog(log) << commands::DdeClient.LastError;

    // The abort key gives up an execute the server keeps its answer to; once the server is
    // back, the same conversation pokes, requests and executes as before.
    static DWORD abortAt = 0;
    abortAt = GetTickCount() + 300;
    const auto previousAbort = commands::CommandServices.AbortRequested;
    commands::CommandServices.AbortRequested = [] {
        return static_cast<LONG>(GetTickCount() - abortAt) >= 0;
    };
    commands::ExecuteFunction("DDEEXECUTE [hang]");
    commands::CommandServices.AbortRequested = previousAbort;
    EXPECT_TRUE(commands::DdeClient.StoppedByUser);
    for (int i = 0; i < 300 && ReadLog(log).find("woke") == std::string::npos; ++i) PumpFor(100);
    ASSERT_NE(ReadLog(log).find("woke"), std::string::npos) << ReadLog(log);
    PumpFor(500);  // the server's late answer, which nothing awaits any more
    EXPECT_EQ(commands::ExecuteFunction("DDEPOKE Item  again"), 0u)
        << commands::DdeClient.LastError;
    commands::Interpreter.PendingSendText.clear();
    commands::ExecuteFunction("DDEREQUEST/S Item");
    EXPECT_EQ(commands::Interpreter.PendingSendText, u"again") << commands::DdeClient.LastError;
    commands::ExecuteFunction("DDEEXECUTE [open(\"w\")]");
    EXPECT_NE(ReadLog(log).find("execute 24 [open(\"w\")]"), std::string::npos)
        << ReadLog(log) << commands::DdeClient.LastError;

    // A poke and a request the server keeps its answer to are given up at once too, quietly,
    // and the conversation answers on.
    struct HeldBack {
        const char* command;
        const char* woke;
    };
    for (const HeldBack& held : {HeldBack{"DDEPOKE hang  x", "poke woke"},
                                 HeldBack{"DDEREQUEST/S hang", "request woke"}}) {
        SCOPED_TRACE(held.command);
        abortAt = GetTickCount() + 300;
        commands::CommandServices.AbortRequested = [] {
            return static_cast<LONG>(GetTickCount() - abortAt) >= 0;
        };
        const DWORD start = GetTickCount();
        commands::ExecuteFunction(held.command);
        const DWORD took = GetTickCount() - start;
        commands::CommandServices.AbortRequested = previousAbort;
        EXPECT_TRUE(commands::DdeClient.StoppedByUser);
        EXPECT_LT(took, 3000u);
        for (int i = 0; i < 300 && ReadLog(log).find(held.woke) == std::string::npos; ++i)
            PumpFor(100);
        ASSERT_NE(ReadLog(log).find(held.woke), std::string::npos) << ReadLog(log);
        PumpFor(500);
        EXPECT_EQ(commands::ExecuteFunction(std::string("DDEPOKE Item  ") + held.woke), 0u)
            << commands::DdeClient.LastError;
        commands::Interpreter.PendingSendText.clear();
        commands::ExecuteFunction("DDEREQUEST/S Item");
        EXPECT_EQ(commands::Interpreter.PendingSendText,
                  std::u16string(held.woke, held.woke + std::strlen(held.woke)))
            << commands::DdeClient.LastError;
        commands::ExecuteFunction("DDEEXECUTE [open(\"v\")]");
        EXPECT_NE(ReadLog(log).find("execute 24 [open(\"v\")]"), std::string::npos)
            << ReadLog(log) << commands::DdeClient.LastError;
        DeleteFileA(log.c_str());
    }

    // The server ends the conversation: the client forgets it and runs on.
    commands::ExecuteFunction("DDEEXECUTE [quit]");
    for (int i = 0; i < 50 && ReadLog(log).find("closed") == std::string::npos; ++i) PumpFor(100);
    EXPECT_NE(ReadLog(log).find("closed"), std::string::npos);
    // Wine does not always tell the client of the close at once: the next
    // transactions find the conversation gone and the client forgets it.
    for (int i = 0; i < 20 && commands::DdeClient.Conversation != 0; ++i) {
        commands::ExecuteFunction("DDEEXECUTE [open(\"y\")]");
        PumpFor(100);
    }
    EXPECT_EQ(commands::DdeClient.Conversation, 0u) << ReadLog(log);

    commands::DdeClientShutdown();
    DeleteFileA(log.c_str());
}

// The server ends the conversation on a command. Whichever command comes next fails for want of
// a conversation (the server never sees it), and a new DDEINITIATE talks with the same server
// afresh: after such a failure, and straight after the close.
TEST_F(OutsideServicesWin32, DdeAfterTheServerEndsTheConversation) {
    const std::string log = UseTestDdeServer();
    const auto closedByServer = [&] {
        commands::ExecuteFunction("DDEEXECUTE [close]");
        // The server's terminate waits in the queue, not yet seen by the client's library.
        for (int i = 0; i < 100 && ReadLog(log).find("closed") == std::string::npos; ++i) Sleep(50);
        ASSERT_NE(ReadLog(log).find("closed"), std::string::npos) << ReadLog(log);
        DeleteFileA(log.c_str());
    };
    for (const char* next : {"DDEEXECUTE [next]", "DDEPOKE Item  next", "DDEREQUEST/S Item"}) {
        SCOPED_TRACE(next);
        commands::DdeClient.LastError = 0;
        commands::ExecuteFunction("DDEINITIATE vzdde Topic");
        ASSERT_NE(commands::DdeClient.Conversation, 0u) << commands::DdeClient.LastError;
        closedByServer();
        commands::Interpreter.PendingSendText.clear();
        commands::ExecuteFunction(next);
        EXPECT_EQ(commands::DdeClient.LastError, commands::DdeNoConversation);
        EXPECT_EQ(commands::DdeClient.Conversation, 0u);
        EXPECT_EQ(commands::Interpreter.PendingSendText, u"");
        EXPECT_EQ(ReadLog(log), "");
    }
    commands::ExecuteFunction("DDEINITIATE vzdde Topic");
    ASSERT_NE(commands::DdeClient.Conversation, 0u) << commands::DdeClient.LastError;
    closedByServer();
    commands::DdeClient.LastError = 0;
    commands::ExecuteFunction("DDEINITIATE vzdde Topic");
    ASSERT_NE(commands::DdeClient.Conversation, 0u) << commands::DdeClient.LastError;
    commands::ExecuteFunction("DDEEXECUTE [open(\"n\")]");
    EXPECT_NE(ReadLog(log).find("execute 24 [open(\"n\")]"), std::string::npos)
        << ReadLog(log) << commands::DdeClient.LastError;

    commands::ExecuteFunction("DDEEXECUTE [quit]");
    for (int i = 0; i < 50 && ReadLog(log).find("closed") == std::string::npos; ++i) PumpFor(100);
    commands::DdeClientShutdown();
    DeleteFileA(log.c_str());
}

// The tests' own mail library, logging its calls to the file returned.
std::string UseTestMapiLibrary() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string log = std::string(temp) + "vz_mapi_cmd_log.txt";
    DeleteFileA(log.c_str());
    SetEnvironmentVariableA("VZ_MAPI_LOG", log.c_str());
    SetEnvironmentVariableA("VZ_MAPI_LOGON_RESULT", "0");
    SetEnvironmentVariableA("VZ_MAPI_SEND_RESULT", "0");
    std::string library = std::string(VZ_BUILD_DIR) + "/tests/mapi_double/mapi_double.dll";
    for (char& c : library)
        if (c == '/') c = '\\';
    commands::MapiFax.libraryName = "Z:" + library;
    return log;
}

TEST_F(OutsideServicesWin32, MapiFaxCommandThroughTheTestMapiLibrary) {
    const std::string log = UseTestMapiLibrary();
    commands::ExecuteFunction("MAPISENDFAX 5551234 C:\\docs\\page.tif Work");
    commands::ResetMapiFaxState();
    const std::string calls = ReadLog(log);
    EXPECT_NE(calls.find("logon profile=WORK"), std::string::npos) << calls;
    EXPECT_NE(calls.find("address=FAX:5551234"), std::string::npos) << calls;
    EXPECT_NE(calls.find("path=C:\\DOCS\\PAGE.TIF"), std::string::npos) << calls;
    DeleteFileA(log.c_str());
}

// The mail library takes its text in the ANSI code page (here 1252): typed letters it spells
// reach it as that page's bytes; a name or text it cannot spell is refused with a message (which
// shows "?" for what that page lacks, never a look-alike that names another file) and nothing is sent.
TEST_F(OutsideServicesWin32, MapiFaxCommandSendsTheCodePagesTextOrRefusesIt) {
    static std::vector<std::string> shown;
    shown.clear();
    const auto previous = ui::SetMessageBoxFunction([](std::string_view text) {
        shown.emplace_back(text);
        return int{ui::MessageBoxOk};
    });
    const std::string log = UseTestMapiLibrary();
    const struct {
        const char* line;
        const char* called;  // in the log, or "" for no call at all
        const char* message;
    } cases[] = {
        {"MAPISENDFAX 5551234 C:\\docs\\café.tif Büro", "logon profile=B\xFCRO", ""},
        {"MAPISENDFAX 5551234 C:\\docs\\café.tif Büro", "path=C:\\DOCS\\CAF\xE9.TIF", ""},
        {"MAPISENDFAX 5551234 C:\\docs\\Ωmega.tif Work", "",
         "THE ANSI CODE PAGE CANNOT SPELL THE FILE NAME: C:\\DOCS\\?MEGA.TIF"},
        {"MAPISENDFAX 5551234 page.tif Ωffice", "", "THE ANSI CODE PAGE CANNOT SPELL: ?FFICE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        DeleteFileA(log.c_str());
        shown.clear();
        commands::ExecuteFunction(c.line);
        const std::string calls = ReadLog(log);
        if (*c.called)
            EXPECT_NE(calls.find(c.called), std::string::npos) << calls;
        else
            EXPECT_EQ(calls, "");
        EXPECT_EQ(shown,
                  *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
    commands::ResetMapiFaxState();
    ui::SetMessageBoxFunction(previous);
    DeleteFileA(log.c_str());
}

TEST_F(OutsideServicesWin32, LaunchThenKillClosesTheProgramsWindow) {
    ASSERT_EQ(commands::ExecuteFunction("LAUNCH notepad.exe"), 0u);
    const uint64_t process = console::programLaunch.LastProcessHandle;
    ASSERT_NE(process, 0u);
    // The window exists a little after the start.
    PumpFor(1500);
    EXPECT_TRUE(console::ProcessRunning(process));
    EXPECT_EQ(commands::ExecuteFunction("KILL"), 0u);
    for (int i = 0; i < 50 && console::ProcessRunning(process); ++i) PumpFor(100);
    EXPECT_FALSE(console::ProcessRunning(process));
    // Nothing runs now: KILL fails.
    EXPECT_EQ(commands::ExecuteFunction("KILL"), commands::FunctionBadArgument);
}

TEST_F(OutsideServicesWin32, PlaySoundWithoutAnAudioDeviceEnds) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string wav = std::string(temp) + "vz_tone.wav";
    {
        // A tenth of a second of 8-bit mono silence at 8000 Hz.
        std::ofstream out(wav, std::ios::binary);
        const uint32_t samples = 800;
        auto le32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto le16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out << "RIFF";
        le32(36 + samples);
        out << "WAVEfmt ";
        le32(16);
        le16(1);
        le16(1);
        le32(8000);
        le32(8000);
        le16(1);
        le16(8);
        out << "data";
        le32(samples);
        out << std::string(samples, '\x80');
    }
    const DWORD start = GetTickCount();
    commands::ExecuteFunction("PLAYSOUND " + wav);
    EXPECT_TRUE(commands::Interpreter.FunctionSucceeded);
    EXPECT_LT(GetTickCount() - start, 5000u);
    DeleteFileA(wav.c_str());
}

// A test extension whose open, print and printto verbs record their verb and
// arguments: WINSTART and WINPRINT through the shell.
TEST_F(OutsideServicesWin32, ShellVerbsOfATestExtension) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string log = std::string(temp) + "vz_verbs.txt";
    const std::string doc = std::string(temp) + "vz_doc.vzt";
    std::ofstream(doc) << "x";
    DeleteFileA(log.c_str());
    auto set = [](const std::string& key, const std::string& value) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(k);
    };
    set(".vzt", "vztfile");
    for (const char* verb : {"open", "print", "printto"})
        set(std::string("vztfile\\shell\\") + verb + "\\command",
            std::string("cmd.exe /c echo ") + verb + " \"%1\" %2>>" + log);
    auto waitForLines = [&](size_t n) {
        for (int i = 0; i < 100; ++i) {
            std::ifstream in(log);
            size_t lines = 0;
            for (std::string l; std::getline(in, l);) ++lines;
            if (lines >= n) return;
            Sleep(50);
        }
    };
    EXPECT_EQ(commands::ExecuteFunction("WINSTART " + doc), 0u);
    waitForLines(1);
    EXPECT_EQ(commands::ExecuteFunction("WINPRINT " + doc), 0u);
    waitForLines(2);
    EXPECT_EQ(commands::ExecuteFunction("WINPRINT " + doc + " OfficeLaser"), 0u);
    waitForLines(3);
    const std::string calls = ReadLog(log);
    EXPECT_NE(calls.find("open \"" + doc + "\""), std::string::npos) << calls;
    EXPECT_NE(calls.find("print \"" + doc + "\""), std::string::npos) << calls;
    EXPECT_NE(calls.find("printto \"" + doc + "\" OfficeLaser"), std::string::npos) << calls;
    DeleteFileA(log.c_str());
    DeleteFileA(doc.c_str());
}

}  // namespace
