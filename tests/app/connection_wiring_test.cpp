// The connection, the command language and the start-up as the program
// composes them: what app::ComposeProgram() puts behind their ports.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../connections/connection_fakes.h"
#include "../console/fake_console_window.h"
#include "app/composition.h"
#include "app/connection_wiring.h"
#include "commands/gset_code.h"
#include "commands/interpreter.h"
#include "commands/password_scramble.h"
#include "commands/settings_record.h"
#include "commands/variables.h"
#include "connections/comm_debug_log.h"
#include "connections/comm_interface.h"
#include "connections/connection_layer.h"
#include "connections/ssh/os_random.h"
#include "connections/ssh/random_pool.h"
#include "console/console_primitives.h"
#include "console/key_input.h"
#include "console/key_queue.h"
#include "console/screen_buffer.h"
#include "console/terminal_window.h"
#include "console/window_paint.h"
#include "emulation/input/keyboard.h"
#include "emulation/text/charsets.h"
#include "emulation/input/macros.h"
#include "emulation/line_errors.h"
#include "emulation/main_routine.h"
#include "emulation/receive_loop.h"
#include "emulation/session_services.h"
#include "ui/message_box.h"

namespace {

std::vector<std::string> boxes;

int RecordBox(std::string_view text) {
    boxes.emplace_back(text);
    return ui::MessageBoxOk;
}

void ResetUnits() {
    commands::ResetSettingsToDefaults();
    commands::ResetInterpreter();
    commands::ResetInterpreterHooks();
    commands::ResetVariableSources();
    emulation::ResetSessionServices();
    emulation::ResetMainRoutine();
    emulation::ResetReceiveLoop();
    emulation::ResetKeyboard();
    emulation::ResetMacros();
    emulation::ResetLineErrors();
    console::ResetConsoleScreen();
}

class ProgramWiring : public ::testing::Test {
  protected:
    void SetUp() override {
        boxes.clear();
        ResetUnits();
        console_test::ResetConsoleForTest(window);
        app::ComposeProgram();
        previousBox_ = ui::SetMessageBoxFunction(RecordBox);
        connections::AttachProgramConnection(&socket);
        connections::ResetCommLayer();
        commands::Settings.CommMethod = connections::CommMethodTelnet;
        commands::Settings.TelnetNegotiation = 0;
        commands::Settings.HostName = "10.1.2.3";
    }
    void TearDown() override {
        connections::ResetCommLayer();
        connections::AttachProgramConnection(nullptr);
        connections::ResetCommLayer();
        ui::SetMessageBoxFunction(previousBox_);
        console::SetScreenWindow(nullptr);
        ResetUnits();
    }

    std::string Sent() {
        const connections::testing::Bytes bytes = socket.TakeSent();
        return std::string(bytes.begin(), bytes.end());
    }

    connections::testing::FakeTransport socket;
    console_test::FakeConsoleWindow window;

  private:
    ui::MessageBoxFunction previousBox_ = nullptr;
};

// "/C" asks for a settings file to be chosen; while there is no dialog for
// it, the program says so before it ends.
TEST_F(ProgramWiring, ChoosingASettingsFileSaysWhyItCannot) {
    EXPECT_FALSE(emulation::Services.ChooseSettingsFile());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("(/C)"), std::string::npos) << boxes[0];
}

// The login wizard answers the host's prompts after the connection opens and
// again after the program reconnects to a host that dropped the line.
TEST_F(ProgramWiring, AutoLoginStartsAtStartUpAndOnReconnect) {
    commands::Settings.LoginWizard = 1;
    commands::Settings.UserName = "ann";
    commands::Settings.ReconnectMode = 1;
    emulation::Services.StartAutoLogin();
    EXPECT_EQ(emulation::ReceiveLoop.AutoLoginState, 1);

    emulation::ReceiveLoop.AutoLoginState = 0;
    ASSERT_EQ(connections::CommOpen(true), 0u);
    socket.hostClosed = true;
    connections::connectionLayer.ReceiveMode = 0;
    connections::CommPollReceive();
    EXPECT_EQ(socket.opens, 2);
    EXPECT_EQ(emulation::ReceiveLoop.AutoLoginState, 1);
}

// Rlogin's window-size message carries the window's client area in pixels
// beside the rows and columns.
TEST_F(ProgramWiring, RloginWindowSizeCarriesThePixels) {
    commands::Settings.CommMethod = connections::CommMethodRlogin;
    console::WindowPaint.ClientWidth = 800;
    console::WindowPaint.ClientHeight = 600;
    ASSERT_EQ(connections::CommOpen(true), 0u);
    Sent();
    connections::connectionLayer.RloginSendWindowSize(80, 24);
    EXPECT_EQ(Sent(), std::string("\xFF\xFFss\x00\x18\x00\x50\x03\x20\x02\x58", 12));
    console::ResetWindowPaint();
}

// "." in a command's coordinates stands for the cursor's column or row.
TEST_F(ProgramWiring, RelativeCoordinatesStartAtTheCursor) {
    console::ConsoleLayer.CursorRow = 3;
    console::ConsoleLayer.CursorCol = 5;
    commands::FunctionCall call(". .2 .-1 .");
    commands::CellRectangle r;
    ASSERT_TRUE(call.ParseCoordinates(r));
    EXPECT_EQ(r.FirstColumn, 5);
    EXPECT_EQ(r.LastColumn, 7);
    EXPECT_EQ(r.FirstRow, 2);
    EXPECT_EQ(r.LastRow, 3);
    // The pending-wrap position past the last column counts as the last column.
    console::ConsoleLayer.CursorCol = console::Columns() + 1;
    EXPECT_EQ(commands::InterpreterHooks.CursorColumn(), console::Columns());
}

// A failing command runs the error key's macro instead of its message.
TEST_F(ProgramWiring, ErrorKeyRunsItsMacro) {
    constexpr uint16_t kKey = 0x3B00;  // F1
    ASSERT_TRUE(emulation::DefineMacro(kKey, "x", 0, 0));
    commands::Interpreter.ErrorKey = kKey;
    EXPECT_TRUE(commands::InterpreterHooks.RunErrorKeyMacro());
    EXPECT_TRUE(emulation::MacroIsPlaying());
}

// NEW-ENVIRON answers with the settings' environment text, its variables
// expanded.
TEST_F(ProgramWiring, EnvironmentAnswersExpandVariables) {
    ASSERT_EQ(connections::CommOpen(true), 0u);
    Sent();
    socket.Arrive({255, 253, 39, 255, 250, 39, 1, 255, 240});  // DO NEW-ENVIRON, SEND
    connections::CommPollReceive();
    EXPECT_EQ(connections::CommReadChar(false, false), connections::CommNothingReceived);
    const std::string sent = Sent();
    EXPECT_NE(sent.find("OZMEL\x01" + commands::ExpandVariables("${OZM_PROGRAM}")),
              std::string::npos);
    EXPECT_EQ(sent.find("${"), std::string::npos) << sent;
}

// A host's own NEW-ENVIRON IS, and ENVIRON SEND after DO ENVIRON was refused,
// get no answer: only the agreement and the refusal leave.
TEST_F(ProgramWiring, EnvironmentIsNotAnsweredOutOfTurn) {
    ASSERT_EQ(connections::CommOpen(true), 0u);
    Sent();
    socket.Arrive({255, 253, 39,                                            // DO NEW-ENVIRON
                   255, 250, 39, 0, 0, 'U', 'S', 'E', 'R', 1, 'x', 255, 240,  // NEW-ENVIRON IS
                   255, 253, 36,                                            // DO ENVIRON
                   255, 250, 36, 1, 255, 240});                             // ENVIRON SEND
    connections::CommPollReceive();
    EXPECT_EQ(connections::CommReadChar(false, false), connections::CommNothingReceived);
    EXPECT_EQ(Sent(), std::string("\xFF\xFB\x27\xFF\xFC\x24"));  // WILL 39, WONT 36
}

// A host's AUTHENTICATION REPLY counts only inside an SRP login of ours:
// unasked rejections open no box, however many come, and in a login the
// rejection is shown once, with the host's text given as the host's.
TEST_F(ProgramWiring, SrpRepliesCountOnlyInALoginOfOurs) {
    commands::Settings.UserName = "someone";
    ASSERT_EQ(connections::CommOpen(true), 0u);
    Sent();
    const std::string words = "Your password has expired. Call the help desk.";
    std::vector<uint8_t> reject{255, 250, 37, 2, 5, 0, 1};  // REPLY SRP REJECT
    reject.insert(reject.end(), words.begin(), words.end());
    reject.insert(reject.end(), {255, 240});
    const auto arrive = [&](std::vector<uint8_t> bytes, int rejects) {
        for (int i = 0; i < rejects; ++i) bytes.insert(bytes.end(), reject.begin(), reject.end());
        socket.Arrive(bytes);
        connections::CommPollReceive();
        EXPECT_EQ(connections::CommReadChar(false, false), connections::CommNothingReceived);
    };
    arrive({255, 253, 37}, 10);  // DO AUTHENTICATION, no SEND
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(connections::CommSrpLastReply(), 0);

    arrive({255, 250, 37, 1, 5, 0, 255, 240}, 3);  // SEND SRP: a login of ours starts
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("\nThe host says: " + words), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].rfind(words), 0u);
}

// A line error found by the periodic check is written on the status row (at
// the cursor in monitor mode) and kept there for its time.
TEST_F(ProgramWiring, LineErrorsReachTheStatusRow) {
    ASSERT_EQ(connections::CommOpen(true), 0u);
    console::ConsoleLayer.CursorRow = 5;
    console::ConsoleLayer.CursorCol = 7;
    connections::connectionLayer.CommLastError = connections::kReplyNotSent;
    connections::CommPoll();
    const int32_t statusRow = console::ConsoleLayer.StatusRow;
    EXPECT_EQ(console_test::WindowRow(statusRow - 1).substr(9, 16), "COMM ERROR 12001");
    EXPECT_EQ(console::ConsoleLayer.CursorRow, 5);
    EXPECT_EQ(console::ConsoleLayer.CursorCol, 7);
    EXPECT_TRUE(emulation::Keyboard.Hooks.StatusMessageShown());
    EXPECT_FALSE(emulation::Keyboard.Hooks.TakeExpiredStatusMessage());

    emulation::ReceiveLoop.MonitorMode = true;
    connections::connectionLayer.CommLastError = 10050;
    connections::CommPoll();
    EXPECT_EQ(console_test::WindowRow(4).substr(6, 16), "COMM ERROR 10050");
}

// Received bytes start a quiet wait's silence again.
TEST_F(ProgramWiring, ArrivingDataRestartsTheQuietWait) {
    ASSERT_EQ(connections::CommOpen(true), 0u);
    emulation::Keyboard.QuietWaitStart = 1;
    socket.Arrive({'a'});
    connections::CommPollReceive();
    // The keyboard's clock, in 55 ms steps.
    EXPECT_LE(emulation::Keyboard.Hooks.Milliseconds() - emulation::Keyboard.QuietWaitStart, 110u);
}

// Telnet offers AUTHENTICATION and ENCRYPT only where it can carry them out:
// with no system random generator it refuses them, and an open that
// requires them is refused with its reason before a socket opens.
TEST_F(ProgramWiring, OnlyWhatCanBeCarriedOutIsOfferedOrOpened) {
    commands::Settings.TelnetNegotiation = 1;
    ASSERT_EQ(connections::CommOpen(true), 0u);
    std::string offers = Sent();
    EXPECT_NE(offers.find("\xFF\xFB\x26\xFF\xFD\x26"), std::string::npos);  // WILL, DO ENCRYPT
    EXPECT_NE(offers.find("\xFF\xFB\x25"), std::string::npos);                // WILL AUTHENTICATION
    connections::CommClose();

    connections::ssh::InstallOsRandom([](uint8_t*, size_t) { return false; });
    ASSERT_EQ(connections::CommOpen(true), 0u);
    offers = Sent();
    for (const char option : {37, 38}) {
        EXPECT_EQ(offers.find(std::string("\xFB") + option), std::string::npos);
        EXPECT_EQ(offers.find(std::string("\xFD") + option), std::string::npos);
    }
    socket.Arrive({255, 253, 37, 255, 251, 38});  // DO AUTHENTICATION, WILL ENCRYPT
    connections::CommPollReceive();
    EXPECT_EQ(connections::CommReadChar(false, false), connections::CommNothingReceived);
    EXPECT_EQ(Sent(), "\xFF\xFC\x25\xFF\xFE\x26");  // WONT, DONT
    connections::CommClose();

    struct Case {
        uint8_t method;
        uint8_t auth, encrypt;
        uint32_t error;
        const char* text;
    } cases[] = {
        {connections::CommMethodTelnet, 2, 1, 33, "authentication or encryption is required"},
        {connections::CommMethodTelnet, 0, 2, 33, "authentication or encryption is required"},
    };
    for (const Case& c : cases) {
        commands::Settings.CommMethod = c.method;
        commands::Settings.SrpAuthMode = c.auth;
        commands::Settings.SrpEncryptMode = c.encrypt;
        const int opens = socket.opens;
        EXPECT_EQ(connections::CommOpen(true), c.error);
        EXPECT_EQ(socket.opens, opens);
        EXPECT_NE(connections::CommErrorText(uint8_t(c.error)).find(c.text), std::string::npos);
    }
    connections::ssh::InstallOsRandom(connections::ssh::PosixOsRandom);
    // SSH can be carried out: the program has a system random generator for
    // its secrets, so the socket opens and the login runs (here the host
    // closes before it says anything).
    commands::Settings.CommMethod = connections::CommMethodSsh;
    socket.hostClosed = true;
    const int opens = socket.opens;
    EXPECT_EQ(connections::CommOpen(true), 31u);
    EXPECT_EQ(socket.opens, opens + 1);
    EXPECT_TRUE(boxes.empty());
}

// A host that drops the line is handled once, not again at every poll.
TEST_F(ProgramWiring, ADroppedLineIsHandledOnce) {
    for (uint8_t mode : {0, 2}) {
        commands::Settings.ReconnectMode = mode;
        ASSERT_EQ(connections::CommOpen(true), 0u);
        connections::connectionLayer.ReceiveMode = 0;  // read at once, as after a notice
        socket.receiveError = platform::kSockConnectionReset;
        connections::CommPollReceive();
        connections::CommPoll();
        EXPECT_EQ(emulation::MainRoutine.ExitCode, mode == 0 ? 4 : 0);
        // The code that was acted on is gone, so the next poll does not act again.
        EXPECT_EQ(connections::CommLastError(), 0) << int(mode);
        emulation::MainRoutine.ExitCode = 0;
        const int closes = socket.closes;
        for (int i = 0; i < 3; ++i) {
            connections::CommPollReceive();
            connections::CommPoll();
        }
        EXPECT_EQ(emulation::MainRoutine.ExitCode, 0) << int(mode);
        EXPECT_EQ(socket.closes, closes) << int(mode);
        socket.receiveError = 0;
        connections::CommClose();
    }
}

// Settings a command changes while the connection is open take effect on it:
// the next time the host asks, or closes, the connection acts on the new value.
TEST_F(ProgramWiring, SettingsChangedWhileConnectedApplyAtOnce) {
    commands::Settings.TelnetNegotiation = 1;
    ASSERT_EQ(connections::CommOpen(true), 0u);
    Sent();
    // A command, the main loop's next pass, then the host's request.
    const auto answer = [&](const char* command, connections::testing::Bytes request) {
        EXPECT_EQ(commands::ExecuteFunction(command), 0u) << command;
        connections::CommPoll();
        socket.Arrive(request);
        connections::CommPollReceive();
        EXPECT_EQ(connections::CommReadChar(false, false), connections::CommNothingReceived);
        return Sent();
    };
    EXPECT_EQ(answer("TERMNAME XTERM", {255, 250, 24, 1, 255, 240}),  // TERMINAL-TYPE SEND
              std::string("\xFF\xFA\x18\x00XTERM\xFF\xF0", 11));
    EXPECT_NE(answer("ENVIRONMENT ZZ=1", {255, 250, 39, 1, 255, 240})  // NEW-ENVIRON SEND
                  .find("\x00ZZ\x01\x31\xFF\xF0"),
              std::string::npos);

    EXPECT_EQ(commands::ExecuteFunction("RECONNECT STAY"), 0u);
    connections::CommPoll();
    socket.hostClosed = true;
    connections::connectionLayer.ReceiveMode = 0;
    connections::CommPollReceive();
    EXPECT_EQ(emulation::MainRoutine.ExitCode, 0);
    EXPECT_FALSE(connections::CommIsOpen());
}

// A host name whose port is none is refused with a message that names it, on the CONNECT
// command and on an open of the host name in the settings (the road of the start, the command
// line and the dialogs); nothing is connected to another port instead. The SOCKS server's port
// likewise.
TEST_F(ProgramWiring, AHostPortThatIsNoneIsRefused) {
    const char* const bad[] = {"h:0",  "h:65536", "h:99999", "h:4294967319",
                               "h:-1", "h:abc",   "h:",      "h:23x"};
    for (const std::string text : bad) {
        SCOPED_TRACE(text);
        for (const uint8_t method : {connections::CommMethodTelnet, connections::CommMethodRlogin,
                                     connections::CommMethodSsh}) {
            commands::Settings.CommMethod = method;
            boxes.clear();
            const int opens = socket.opens;
            EXPECT_EQ(commands::ExecuteFunction("CONNECT " + text), 0u);
            EXPECT_EQ(socket.opens, opens) << int(method);
            ASSERT_EQ(boxes.size(), 1u) << int(method);
            EXPECT_EQ(boxes[0], "Bad port number (1 to 65535) in the host name: " + text);
            commands::Settings.HostName = text;
            EXPECT_EQ(connections::CommOpen(true), connections::kCommBadHostPort);
            EXPECT_EQ(socket.opens, opens);
        }
        commands::Settings.CommMethod = connections::CommMethodTelnet;
        commands::Settings.HostName = "10.1.2.3";
        commands::Settings.SocksHost = "s" + text.substr(1);
        EXPECT_EQ(connections::CommOpen(true), connections::kCommBadHostPort);
        EXPECT_EQ(connections::CommErrorText(connections::kCommBadHostPort),
                  "Bad port number (1 to 65535) in the host name: s" + text.substr(1));
        commands::Settings.SocksHost = "";
    }
    // A port of its range still connects there.
    boxes.clear();
    EXPECT_EQ(commands::ExecuteFunction("CONNECT 10.1.2.3:65535"), 0u);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    EXPECT_TRUE(connections::CommIsOpen());
}

// A terminal-name list with empty entries, set by the command: every request of the host is
// answered with a name.
TEST_F(ProgramWiring, TerminalNameListNeverAnswersAnEmptyName) {
    commands::Settings.TelnetNegotiation = 1;
    ASSERT_EQ(commands::ExecuteFunction("TERMNAME A;"), 0u);
    ASSERT_EQ(connections::CommOpen(true), 0u);
    Sent();
    for (int i = 0; i < 4; ++i) {
        socket.Arrive({255, 250, 24, 1, 255, 240});  // TERMINAL-TYPE SEND
        connections::CommPollReceive();
        EXPECT_EQ(connections::CommReadChar(false, false), connections::CommNothingReceived);
        EXPECT_EQ(Sent(), std::string("\xFF\xFA\x18\x00" "A\xFF\xF0", 7)) << i;
    }
}

// The host asks this side to send in binary: agreed only when the user asked for binary, and
// then text typed beyond ASCII goes out as it is, IAC doubled and the Return key's CR alone.
TEST_F(ProgramWiring, TelnetBinaryIsAgreedWhenAskedForAndCarriesCrAlone) {
    using S = std::string;
    const struct {
        uint8_t binary;
        std::string answer, typed;
    } cases[] = {{1, S("\xFF\xFB\x00", 3), "\xE9\xFF\xFF\x80\r"},
                 {0, S("\xFF\xFC\x00", 3), S("\xE9\xFF\xFF\x80\r\0", 6)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.binary));
        connections::ResetCommLayer();
        commands::Settings.TelnetNegotiation = 1;
        commands::Settings.TelnetBinary = c.binary;
        ASSERT_EQ(connections::CommOpen(true), 0u);
        Sent();
        socket.Arrive({255, 253, 0});  // DO BINARY
        connections::CommPollReceive();
        EXPECT_EQ(connections::CommReadChar(false, false), connections::CommNothingReceived);
        EXPECT_EQ(Sent(), c.answer);
        for (const char* key : {"\xE9", "\xFF", "\x80", "\r"})
            ASSERT_TRUE(emulation::TransmitString(key, emulation::kEncodingUnchanged));
        EXPECT_EQ(Sent(), c.typed);
    }
}

// A busy line of Telnet commands is logged within the cap, while debugging
// is off as well: the window opened later shows the newest lines.
TEST_F(ProgramWiring, DebugLogKeepsTheNewestLinesWithinItsCap) {
    ASSERT_EQ(connections::CommOpen(true), 0u);
    connections::testing::Bytes block;
    for (int i = 0; i < 2000; ++i) block.insert(block.end(), {255, 241});  // IAC NOP
    auto receive = [&](int blocks) {
        for (int i = 0; i < blocks; ++i) {
            socket.Arrive(block);
            while (!socket.inbound.empty() || connections::CommInputReady(0)) {
                connections::CommPollReceive();
                EXPECT_EQ(connections::CommReadChar(false, false),
                          connections::CommNothingReceived);
            }
        }
    };
    const std::string& text = connections::CommDebugState.CommDebugText;
    for (const uint8_t debug : {0, 1}) {
        commands::Settings.CommDebug = debug;
        receive(100);  // 400 kB
        EXPECT_LE(text.size(), connections::kDebugTextLimit);
        EXPECT_GE(text.size(), connections::kDebugTextLimit / 2);
        EXPECT_EQ(text.substr(text.size() - 13), "[R:IAC NOP]\r\n");
    }
}

// The SSH login waits on the server with the user's way out: Esc or Alt-A typed during it ends
// it at once; other keys wait for the session.
TEST_F(ProgramWiring, EscOrTheAbortKeyEndsTheSshLogin) {
    connections::ConnectionHost& host = app::ProgramConnectionHost();
    console::ResetKeyQueue();
    console::InstallWindowKeySource();
    const struct {
        const char* Name;
        uint16_t Key;
        bool GoesOn;
    } cases[] = {{"a letter", 'x', true},
                 {"Esc", 27, false},
                 {"Alt-A", 0x1E00, false}};  // the key queue's word of Alt-A
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(host.SshLoginWait()) << "the login ended without a key";
        ASSERT_TRUE(console::PutKeyEntry(c.Key));
        EXPECT_EQ(host.SshLoginWait(), c.GoesOn);
        EXPECT_FALSE(emulation::Keyboard.AbortRequested) << "the stop outlived the login";
        emulation::Keyboard.KeyRing.Clear();
    }
}

// A name the settings keep (in the ANSI code page) reaches the host in the host's set, the bytes
// typing it would send, on every road that carries one: Telnet's terminal type and environment,
// Rlogin's connection string, SRP's user name and the auto-login. A set that cannot spell it gets
// none of it (the field empty, the item left out, nothing typed) and the user is told: a
// decomposed "u" would name another user.
TEST_F(ProgramWiring, StoredNamesReachTheHostInItsSetExactlyOrNotAtAll) {
    using commands::Settings;
    const std::string stored = "J\xFCrgen";  // "Jürgen" in code page 1252
    const struct Host {
        const char* Name;
        uint32_t CodePage;  // 0: the settings' default, the ANSI code page
        const char* Bytes;  // nullptr: the set cannot spell the name
    } hosts[] = {{"ANSI code page", 0, "J\xFCrgen"},
                 {"UTF-8", 65001, "J\xC3\xBCrgen"},
                 {"code page 437", 437, "J\x81rgen"},
                 {"code page 1251, which lacks the u with diaeresis", 1251, nullptr}};
    const struct Road {
        const char* Name;
        uint8_t Method;
        std::function<void(const std::string&)> Store;
        std::vector<uint8_t> Asks;  // what the host sends for it
        // The bytes the road sends with the name's bytes, or with none.
        std::function<std::string(const std::string&)> Sends;
        std::function<std::string(const std::string&)> SendsNone;
        const char* Command = nullptr;  // a command that sends it, once connected
        const char* Shown = "J\xFC" "rgen";  // how the refusal shows it
    } roads[] = {
        {"Telnet terminal type", connections::CommMethodTelnet,
         [](const std::string& n) { Settings.TermNameList = n; },
         {255, 253, 24, 255, 250, 24, 1, 255, 240},
         [](const std::string& b) { return "\xFF\xFA\x18" + std::string(1, '\0') + b + "\xFF\xF0"; },
         [](const std::string&) { return std::string("\xFF\xFA\x18\x00\xFF\xF0", 6); }},
        {"Telnet NEW-ENVIRON", connections::CommMethodTelnet,
         [](const std::string& n) { Settings.EnvironmentText = "USER=" + n; },
         {255, 253, 39, 255, 250, 39, 1, 255, 240},
         [](const std::string& b) { return std::string(1, '\0') + "USER\x01" + b + "\xFF\xF0"; },
         [](const std::string&) { return std::string("\xFF\xFA\x27\x00\xFF\xF0", 6); }},
        {"Rlogin connection string", connections::CommMethodRlogin,
         [](const std::string& n) { Settings.UserName = n; },
         {},
         [](const std::string& b) { return std::string(1, '\0') + b + '\0' + b + '\0'; },
         [](const std::string&) { return std::string(3, '\0'); }},
        {"SRP user name", connections::CommMethodTelnet,
         [](const std::string& n) { Settings.UserName = n; },
         {255, 253, 37, 255, 250, 37, 1, 5, 0, 255, 240},
         [](const std::string& b) { return "\xFF\xFA\x25\x03" + b + "\xFF\xF0"; },
         [](const std::string&) { return std::string("\xFF\xFA\x25\x03\xFF\xF0"); }},
        {"auto-login", connections::CommMethodTelnet,
         [](const std::string& n) {
             Settings.UserName = n;
             Settings.LoginWizard = 1;
         },
         {'l', 'o', 'g', 'i', 'n', ':'},
         [](const std::string& b) { return b + "\r"; },
         [](const std::string&) { return std::string(); }},
        {"USERNAME/S", connections::CommMethodTelnet,
         [](const std::string& n) { Settings.UserName = n; },
         {},
         [](const std::string& b) { return b + "\r"; },
         [](const std::string&) { return std::string(); },
         "USERNAME/S"},
        {"PASSWORD/S", connections::CommMethodTelnet,
         [](const std::string& n) { Settings.Password = commands::ScramblePassword(n); },
         {},
         [](const std::string& b) { return b + "\r"; },
         [](const std::string&) { return std::string(); },
         "PASSWORD/S", "******"},
        {"ENV/S", connections::CommMethodTelnet,
         [](const std::string& n) { Settings.UserName = n; },
         {},
         [](const std::string& b) { return b + "\r"; },
         [](const std::string&) { return std::string(); },
         "ENV/S OZM_USERNAME"},
    };
    for (const Road& road : roads) {
        for (const Host& host : hosts) {
            SCOPED_TRACE(std::string(road.Name) + " to a host of the " + host.Name);
            TearDown();
            SetUp();
            commands::Settings.CommMethod = road.Method;
            if (host.CodePage != 0) {
                Settings.CharsetKind = commands::kGSetCodePage;
                Settings.CodePage.Set(host.CodePage);
            }
            road.Store(stored);
            ASSERT_EQ(connections::CommOpen(true), 0u);
            emulation::Services.StartAutoLogin();  // as the opened connection starts it
            std::string sent = road.Asks.empty() ? Sent() : (Sent(), std::string());
            if (road.Command != nullptr) {
                sent.clear();
                commands::ExecuteFunction(road.Command);
                for (int i = 0; i < 4; ++i) emulation::ProcessKeyboard();
                sent = Sent();
            }
            if (!road.Asks.empty()) {
                socket.Arrive(road.Asks);
                // A pass ends at the clock's next tick: read until the prompt is all taken.
                do {
                    connections::CommPollReceive();
                    emulation::ReceiveFromHost();
                } while (connections::CommInputReady(0));
                for (int i = 0; i < 4; ++i) emulation::ProcessKeyboard();
                sent = Sent();
            }
            if (host.Bytes != nullptr) {
                EXPECT_NE(sent.find(road.Sends(host.Bytes)), std::string::npos) << sent;
                EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
            } else {
                const std::string none = road.SendsNone(stored);
                if (!none.empty()) EXPECT_NE(sent.find(none), std::string::npos) << sent;
                for (const char* spelt : {"Jurgen", "J?rgen", "J\xFCrgen"})
                    EXPECT_EQ(sent.find(spelt), std::string::npos) << spelt;
                EXPECT_EQ(boxes, std::vector<std::string>{
                                     std::string("THE HOST'S CHARACTER SET CANNOT SPELL: ") +
                                     road.Shown});
            }
        }
    }
}

TEST_F(ProgramWiring, WindowTitleVariable) {
    console::TerminalWindowUnit.CurrentWindowTitle = u"Host - CONNECTED";
    EXPECT_EQ(commands::ExpandVariables("[${OZM_TITLE}]"), "[Host - CONNECTED]");
}

}  // namespace

namespace {

std::string lastQuestion;
bool lastWithCancel = false;
int questionAnswer = ui::MessageBoxYes;

int RecordQuestion(std::string_view text, std::string_view, bool withCancel) {
    lastQuestion = text;
    lastWithCancel = withCancel;
    return questionAnswer;
}

// The changed-key question names the buttons its box has, and each button
// does what the text says.
TEST_F(ProgramWiring, ChangedHostKeyQuestionMatchesItsButtons) {
    const auto previous = ui::SetQuestionBoxFunction(RecordQuestion);
    struct Case {
        int button, answer;
    } cases[] = {{ui::MessageBoxYes, 2}, {ui::MessageBoxNo, 1}, {ui::MessageBoxCancel, 0}};
    for (const Case& c : cases) {
        questionAnswer = c.button;
        EXPECT_EQ(app::ProgramConnectionHost().SshHostKeyQuestion(true, "h", 22, "1024 aa"),
                  c.answer);
        EXPECT_TRUE(lastWithCancel);
        EXPECT_NE(lastQuestion.find("To accept permanently, press Yes."), std::string::npos)
            << lastQuestion;
        EXPECT_EQ(lastQuestion.find("press OK"), std::string::npos) << lastQuestion;
    }
    ui::SetQuestionBoxFunction(previous);
}

}  // namespace
