// The transfers' port layer as the program composes it: over the real
// connection layer and a loopback socket to a host played by the test.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../common/peer_required.h"
#include "../common/transfer_fixtures.h"
#include "../console/fake_console_window.h"
#include "app/composition.h"
#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "connections/comm_interface.h"
#include "connections/posix_transport.h"
#include "console/console_primitives.h"
#include "console/key_codes.h"
#include "console/key_input.h"
#include "console/key_queue.h"
#include "emulation/input/keyboard.h"
#include "emulation/input/macros.h"
#include "transfer/host_link.h"
#include "transfer/kermit/terminal_kermit.h"
#include "transfer/port_layer.h"
#include "transfer/transfer_interface.h"
#include "transfer/transfer_ui.h"
#include "ui/menus/menu_services.h"
#include "ui/message_box.h"

namespace {

class TransferLink : public ::testing::Test {
  protected:
    void SetUp() override {
        commands::ResetSettingsToDefaults();
        console_test::ResetConsoleForTest(window);
        app::ComposeProgram();
        ASSERT_TRUE(loopback.ConnectProgram(socket));
        host = loopback.Socket();

        uint16_t status = 1;
        port = transfer::TransferPort::OpenDefault(1, 19200, status);
        ASSERT_EQ(status, transfer::kStatusOk);
        ASSERT_TRUE(port);
    }
    void TearDown() override {
        port.reset();
        connections::CommClose();
        connections::AttachProgramConnection(nullptr);
        connections::ResetCommLayer();
        console::SetScreenWindow(nullptr);
        commands::ResetSettingsToDefaults();
    }

    // What the host receives within the wait, at most count bytes.
    std::string HostReads(size_t count, int waitMs = 1000) {
        std::string got;
        while (got.size() < count) {
            pollfd p{host, POLLIN, 0};
            if (::poll(&p, 1, waitMs) <= 0) break;
            char buffer[4096];
            const ssize_t n = ::read(host, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, size_t(n));
        }
        return got;
    }
    void HostWrites(const std::string& bytes) {
        ASSERT_EQ(::write(host, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    int Receive() {
        transfer::TickTimer timer;
        transfer::StartTickTimer(timer, 18);
        return port->ReceiveByte(timer);
    }

    connections::PosixTransport socket;
    console_test::FakeConsoleWindow window;
    transfer_test::LoopbackTelnetHost loopback;
    int host = -1;
    std::unique_ptr<transfer::TransferPort> port;
};

TEST_F(TransferLink, BatchesReachTheHostWholeAndInOrder) {
    // Every byte value, more than two batches' worth; on a Telnet connection
    // outside binary mode a data 0xFF goes out doubled and CR as CR NUL.
    std::string block, wire;
    for (int i = 0; i < 5000; ++i) {
        block += char(i * 13);
        wire += block.back();
        if (uint8_t(block.back()) == 0xFF) wire += char(0xFF);
        if (block.back() == '\r') wire += '\0';
    }
    port->PutString(block.substr(0, 100));
    EXPECT_EQ(HostReads(1, 100).size(), 0u);  // nothing leaves before the flush
    uint16_t written = 0;
    port->PutBlock(reinterpret_cast<const uint8_t*>(block.data()) + 100, uint16_t(4900), written);
    EXPECT_EQ(written, 4900);
    port->FlushBatch();
    EXPECT_EQ(port->Status(), transfer::kStatusOk);
    const std::string got = HostReads(wire.size());
    EXPECT_TRUE(got == wire) << got.size() << " bytes of " << wire.size();
}

TEST_F(TransferLink, ReceivesEveryByteValueAndTimesOut) {
    // On a Telnet connection a data 0xFF travels doubled; the transfer sees
    // it once, and all other values as they were sent.
    std::string wire, expected;
    for (int b = 0; b < 256; ++b) {
        expected += char(b);
        wire += char(b);
        if (b == 0xFF) wire += char(0xFF);
    }
    HostWrites(wire);
    std::string got;
    for (size_t i = 0; i < expected.size(); ++i) {
        const int b = Receive();
        if (b == transfer::kNoLinkByte) break;
        got += char(b);
    }
    EXPECT_EQ(got, expected);

    EXPECT_EQ(Receive(), transfer::kNoLinkByte);
    EXPECT_EQ(port->Status(), transfer::kStatusTimeout);
}

TEST_F(TransferLink, StepsBackOnlyOverBytesStillHeld) {
    HostWrites(std::string(300, 'a'));
    for (int i = 0; i < 300; ++i) ASSERT_EQ(Receive(), 'a');
    EXPECT_FALSE(port->UngetChars(301));  // more than were read
    ASSERT_TRUE(port->UngetChars(300));
    for (int i = 0; i < 300; ++i) ASSERT_EQ(Receive(), 'a');

    // With 8000 new bytes waiting, the ring keeps only 191 of the old ones
    // whole: stepping back further would reach bytes already overwritten or
    // make a full ring look empty.
    HostWrites(std::string(8000, 'b'));
    for (int tries = 0; tries < 200 && connections::CommBytesWaiting() < 8000; ++tries)
        ::usleep(5000);
    ASSERT_EQ(connections::CommBytesWaiting(), 8000u);
    EXPECT_FALSE(port->UngetChars(192));
    EXPECT_EQ(connections::CommBytesWaiting(), 8000u);
    ASSERT_TRUE(port->UngetChars(191));
    std::string got;
    for (int i = 0; i < 8191; ++i) got += char(Receive());
    EXPECT_EQ(got, std::string(191, 'a') + std::string(8000, 'b'));
}

// The composed program sends a file with XSEND/S to lrzsz's rx, which
// stands as the host behind a Telnet relay (data 0xFF doubled, CR followed
// by NUL, as the program's Telnet connection sends and expects them). The
// command's text is UTF-8 and the engines open the name as it is, with
// characters the ANSI code page has ("é") and lacks ("Ω").
TEST_F(TransferLink, XsendCommandReachesRxThroughTheProgramsConnection) {
    if (::access("/usr/bin/rx", X_OK) != 0) VZ_SKIP_WITHOUT_PEER("lrzsz is not installed");
    port.reset();
    char folder[] = "/tmp/vz-xsend-XXXXXX";
    const std::string dir = ::mkdtemp(folder);
    std::string data;
    for (int i = 0; i < 3000; ++i) data += char((i * 7919) >> 3);
    const std::string name = "/\xCE\xA9mega caf\xC3\xA9.bin";
    std::ofstream(dir + name, std::ios::binary) << data;

    ASSERT_TRUE(loopback.Run(dir, {"rx", "-b", "-c", "got"}));

    commands::ExecuteFunction("XSEND/S \"" + dir + name + "\"");
    const std::string reply(commands::Interpreter.FunctionReply.View());
    loopback.WaitProgram(3000);
    loopback.Stop();

    EXPECT_EQ(reply, "00");
    std::ifstream in(dir + "/got", std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(got.size(), data.size());
    EXPECT_EQ(got.substr(0, data.size()), data);
    EXPECT_EQ(got.substr(data.size()), std::string(got.size() - data.size(), '\x1A'));
    std::filesystem::remove_all(dir);
}

// Sends that wait for no answer between blocks (XMODEM streaming after the
// receiver's "G", ASCII) still do the window's work between them: the abort
// key typed during the send, and a CAN from a streaming receiver, stop it
// within a few blocks rather than after the whole file.
TEST_F(TransferLink, SendsWithoutAnswersStopForTheAbortKeyAndTheReceiversCancel) {
    port.reset();
    char folder[] = "/tmp/vz-xsendg-XXXXXX";
    const std::string dir = ::mkdtemp(folder);
    const std::string file = dir + "/big.txt";
    {
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 16 * 1024; ++i) out << std::string(63, 'g') << '\n';
    }
    console::InstallWindowKeySource();
    const struct {
        const char* command;
        const char* handshake;
        bool abortKey;
    } cases[] = {
        // The plain form: the /S form tells its failure in the reply alone.
        {"XSEND -K ", "G", true},
        {"XSEND -K ", "G", false},  // the receiver's CAN
        {"ASEND ", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.abortKey ? "abort key" : "CAN"));
        emulation::ResetKeyboard();
        console::ResetKeyQueue();
        if (c.abortKey) console::PutKeyEntry(27);
        // The handshake is waiting before the command runs, so the abort key
        // is first read between data blocks.
        const uint32_t waiting = uint32_t(std::strlen(c.handshake));
        if (waiting > 0) HostWrites(c.handshake);
        for (int tries = 0; tries < 200 && connections::CommBytesWaiting() < waiting; ++tries)
            ::usleep(5000);
        ASSERT_EQ(connections::CommBytesWaiting(), waiting);
        size_t received = 0;
        std::thread receiver([&] {
            bool cancelled = false;
            pollfd p{host, POLLIN, 0};
            while (::poll(&p, 1, 1000) > 0) {
                char buffer[4096];
                const ssize_t n = ::read(host, buffer, sizeof buffer);
                if (n <= 0) break;
                received += size_t(n);
                if (!c.abortKey && !cancelled && received >= 4096) {
                    cancelled = true;
                    EXPECT_EQ(::write(host, "\x18\x18\x18", 3), 3);
                }
            }
        });
        commands::ExecuteFunction(c.command + ("\"" + file + "\""));
        receiver.join();
        EXPECT_FALSE(commands::Interpreter.FunctionSucceeded);
        EXPECT_GT(received, 0u);  // the send had started
        EXPECT_LT(received, 512u * 1024u);
        // What the cancelled exchange left is not taken into the next case.
        while (connections::CommBytesWaiting() > 0) connections::CommReadChar(false, false);
    }
    emulation::ResetKeyboard();
    console::ResetKeyQueue();
    std::filesystem::remove_all(dir);
}

// A library transfer command ends the window's direct output and puts the
// cursor where it was saved before the transfer runs, then saves it where
// the transfer left it: a saved place below the screen comes back on it.
TEST_F(TransferLink, ATransferCommandRestoresTheSavedCursorBeforeAndSavesItAfter) {
    auto& l = console::ConsoleLayer;
    console::BeginDirectWrite();
    l.CursorRow = 5;
    l.CursorCol = 7;
    l.SavedCursorRow = 200;
    l.SavedCursorCol = 3;

    commands::ExecuteFunction("XSEND/S /nonexistent-folder/none.bin");

    EXPECT_EQ(commands::Interpreter.FunctionReply.View(), "02");
    EXPECT_FALSE(l.DirectWrite);
    EXPECT_EQ(l.CursorRow, l.ScreenRows);
    EXPECT_EQ(l.CursorCol, 3);
    EXPECT_EQ(l.SavedCursorRow, l.ScreenRows);
    EXPECT_EQ(l.SavedCursorCol, 3);
}

// A receive into a name relative to the current folder leaves the full path
// as the last received file. (A name without a folder goes into the download
// folder, which is not the current folder unless the settings say so.)
TEST_F(TransferLink, XreceiveLeavesTheFullPathOfTheReceivedFile) {
    if (::access("/usr/bin/sx", X_OK) != 0) VZ_SKIP_WITHOUT_PEER("lrzsz is not installed");
    port.reset();
    char folder[] = "/tmp/vz-xrecv-XXXXXX";
    const std::string dir = ::mkdtemp(folder);
    std::ofstream(dir + "/sent.bin", std::ios::binary) << std::string(1000, 'x');
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    ASSERT_TRUE(loopback.Run(dir, {"sx", "-b", "sent.bin"}));

    commands::ExecuteFunction("XRECEIVE/S ./got.bin");
    const std::string reply(commands::Interpreter.FunctionReply.View());
    loopback.WaitProgram(3000);
    loopback.Stop();
    std::filesystem::current_path(before);

    EXPECT_EQ(reply, "00");
    EXPECT_TRUE(std::filesystem::exists(dir + "/got.bin"));
    EXPECT_EQ(transfer::Transfer.LastReceivedFile, dir + "/got.bin");
    std::filesystem::remove_all(dir);
}

// A variable's value goes into a transfer command's name in the system's
// code page once: a folder named with a letter beyond ASCII is found.
TEST_F(TransferLink, AVariableNamingAFolderBeyondAsciiIsFound) {
    if (::access("/usr/bin/sx", X_OK) != 0) VZ_SKIP_WITHOUT_PEER("lrzsz is not installed");
    port.reset();
    char folder[] = "/tmp/vz-xenv-XXXXXX";
    const std::string dir = ::mkdtemp(folder);
    const std::string down = dir + "/d\xC3\xB3wn";
    std::filesystem::create_directory(down);
    std::ofstream(dir + "/sent.bin", std::ios::binary) << std::string(1000, 'x');
    ::setenv("VZ_TEST_DLDIR", down.c_str(), 1);
    ASSERT_TRUE(loopback.Run(dir, {"sx", "-b", "sent.bin"}));

    commands::ExecuteFunction("XRECEIVE/S \"${VZ_TEST_DLDIR}/got env.bin\"");
    const std::string reply(commands::Interpreter.FunctionReply.View());
    loopback.WaitProgram(3000);
    loopback.Stop();
    ::unsetenv("VZ_TEST_DLDIR");

    EXPECT_EQ(reply, "00");
    EXPECT_TRUE(std::filesystem::exists(down + "/got env.bin"));
    std::filesystem::remove_all(dir);
}

// Under the download lock an XMODEM receive writes only into the locked
// folder, whatever name it is given; the folder is joined to a plain name
// with a separator though the settings keep it without one.
TEST_F(TransferLink, XreceiveKeepsToALockedDownloadFolder) {
    if (::access("/usr/bin/sx", X_OK) != 0) VZ_SKIP_WITHOUT_PEER("lrzsz is not installed");
    port.reset();
    char folder[] = "/tmp/vz-xlock-XXXXXX";
    const std::string dir = ::mkdtemp(folder);
    std::filesystem::create_directory(dir + "/dl");
    std::ofstream(dir + "/sent.bin", std::ios::binary) << std::string(1000, 'x');
    commands::Settings.DownloadDir = dir + "/dl";
    commands::Settings.DownloadLock = 2;
    static std::vector<std::string> messages;
    messages.clear();
    ui::SetMessageBoxFunction([](std::string_view text) {
        messages.emplace_back(text);
        return int{ui::MessageBoxOk};
    });
    ASSERT_TRUE(loopback.Run(dir, {"sx", "-b", "sent.bin"}));

    for (const std::string refused : {dir + "/evil.bin", dir + "/dl/../evil.bin", std::string("sub/evil.bin")}) {
        SCOPED_TRACE(refused);
        commands::ExecuteFunction("XRECEIVE/S \"" + refused + "\"");
        EXPECT_EQ(commands::Interpreter.FunctionReply.View(), "03");
    }
    commands::ExecuteFunction("XRECEIVE \"" + dir + "/evil.bin\"");
    EXPECT_FALSE(commands::Interpreter.FunctionSucceeded);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "OUTPUT FILES ALLOWED ONLY IN: " + dir + "/dl");

    commands::ExecuteFunction("XRECEIVE/S got.bin");
    const std::string reply(commands::Interpreter.FunctionReply.View());
    loopback.WaitProgram(3000);
    loopback.Stop();
    ui::SetMessageBoxFunction(nullptr);

    EXPECT_EQ(reply, "00");
    EXPECT_TRUE(std::filesystem::exists(dir + "/dl/got.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/evil.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/dlgot.bin"));
    std::filesystem::remove_all(dir);
}

// The name the user picks in the file dialog of an XMODEM receive the host started is the user's:
// the file is written where the user chose, under the user's lock (off), and not refused as a name
// of the host's would be.
TEST_F(TransferLink, TheNameTheUserPicksForTheHostsReceiveIsTheUsers) {
    if (::access("/usr/bin/sx", X_OK) != 0) VZ_SKIP_WITHOUT_PEER("lrzsz is not installed");
    port.reset();
    char folder[] = "/tmp/vz-xpick-XXXXXX";
    const std::string dir = ::mkdtemp(folder);
    std::filesystem::create_directory(dir + "/dl");
    std::ofstream(dir + "/sent.bin", std::ios::binary) << std::string(1000, 'x');
    commands::Settings.DownloadDir = dir + "/dl/";
    static std::string picked;
    picked = dir + "/mine.bin";
    const auto dialog = ui::MenuServices.FileDialog;
    ui::MenuServices.FileDialog = [](const ui::FileDialogRequest&, std::string& path) {
        path = picked;
        return true;
    };
    ASSERT_TRUE(loopback.Run(dir, {"sx", "-b", "sent.bin"}));
    {
        const commands::HostTurn turn;
        commands::ExecuteFunction("XRECEIVE/S");
    }
    const std::string reply(commands::Interpreter.FunctionReply.View());
    loopback.WaitProgram(3000);
    loopback.Stop();
    ui::MenuServices.FileDialog = dialog;

    EXPECT_EQ(reply, "00");
    EXPECT_TRUE(std::filesystem::exists(picked));
    EXPECT_FALSE(std::filesystem::exists(dir + "/dl/mine.bin"));
    std::filesystem::remove_all(dir);
}

// A transfer's packet leaves as one send, its CR NUL and doubled 0xFF
// included, on a socket that does not hold small writes back: a packet split
// in two would wait for the host's delayed acknowledgement of the first part.
TEST(TransferLinkSends, APacketLeavesInOneSendWithoutDelay) {
    struct CountingTransport : connections::PosixTransport {
        int sends = 0;
        int32_t Send(const uint8_t* bytes, int32_t count) override {
            ++sends;
            return PosixTransport::Send(bytes, count);
        }
    };
    console_test::FakeConsoleWindow window;
    commands::ResetSettingsToDefaults();
    console_test::ResetConsoleForTest(window);
    app::ComposeProgram();
    CountingTransport socket;
    transfer_test::LoopbackTelnetHost loopback;
    ASSERT_TRUE(loopback.ConnectProgram(socket));
    int32_t noDelay = 0;
    EXPECT_TRUE(socket.GetOption(platform::SocketOption::NoDelay, noDelay));
    EXPECT_EQ(noDelay, 1);

    uint16_t status = 1;
    auto port = transfer::TransferPort::OpenDefault(1, 19200, status);
    ASSERT_TRUE(port);
    const std::string packet = "\x01# Y\xFF\xFFz\r";
    const std::string wire = "\x01# Y\xFF\xFF\xFF\xFFz\r";
    socket.sends = 0;
    port->PutString(packet);
    port->FlushBatch();
    EXPECT_EQ(socket.sends, 1);
    std::string got;
    pollfd p{loopback.Socket(), POLLIN, 0};
    while (got.size() < wire.size() + 1 && ::poll(&p, 1, 1000) > 0) {
        char buffer[64];
        const ssize_t n = ::read(loopback.Socket(), buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, size_t(n));
    }
    EXPECT_EQ(got, wire + std::string(1, '\0'));
    port.reset();
    connections::CommClose();
    connections::AttachProgramConnection(nullptr);
    connections::ResetCommLayer();
    console::SetScreenWindow(nullptr);
    commands::ResetSettingsToDefaults();
}

}  // namespace

namespace {

// Keys typed while a transfer runs: the protocols' cancel keys cancel it
// rather than wait in the key ring and reach the host after the transfer.
TEST(TransferKeys, CancelKeysTypedDuringATransferCancelIt) {
    const struct {
        uint16_t key;
        bool cancels;
    } cases[] = {{24, true}, {27, true}, {'a', false}};
    console_test::FakeConsoleWindow window;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        commands::ResetSettingsToDefaults();
        console_test::ResetConsoleForTest(window);
        emulation::ResetKeyboard();
        app::ComposeProgram();
        console::ResetKeyQueue();
        console::InstallWindowKeySource();
        console::PutKeyEntry(c.key);
        transfer::CurrentTransferUi().Background();
        EXPECT_EQ(transfer::CurrentTransferUi().AbortKeyPressed(), c.cancels);
        EXPECT_EQ(emulation::Keyboard.KeyRing.Empty(), c.cancels);
        emulation::ResetKeyboard();
        console::ResetKeyQueue();
    }
    console::SetScreenWindow(nullptr);
}

// F9 in every shift state and Alt-A cancel the terminal's own Kermit, macros
// on the keys or not.
TEST_F(TransferLink, EveryF9AndAltACancelTheTerminalKermit) {
    namespace tk = transfer::terminal_kermit;
    const struct {
        const char* name;
        uint16_t raw;  // scan code x 256
    } keys[] = {{"F9", 0x4300},
                {"Shift+F9", 0x5C00},
                {"Ctrl+F9", 0x6600},
                {"Alt+F9", 0x7000},
                {"Alt+A", 0x1E00}};
    emulation::ResetMacros();
    ASSERT_TRUE(emulation::DefineMacro(console::kKeyF9, "f9|", 0, emulation::ScopePermanent));
    ASSERT_TRUE(emulation::DefineMacro(console::kKeyAltA, "aa|", 0, emulation::ScopePermanent));
    console::ResetKeyQueue();
    console::InstallWindowKeySource();
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        tk::KermitDefaults();
        tk::Kermit.Remote.Timeout = 1;
        console::PutKeyEntry(key.raw);
        uint8_t c = 0;
        EXPECT_FALSE(tk::KermitTimedRead(c));
        EXPECT_EQ(tk::Kermit.InterruptCode, tk::kCancelBatch);
    }
    emulation::ResetMacros();
    console::ResetKeyQueue();
}

}  // namespace
