// The program's connection over Winsock against a real telnet server on
// loopback (tests/win32/with_telnet_peer.sh starts it and names its port in
// VZ_TELNET_PORT): negotiation, escaping both ways, line ends and the host's
// close, with received data arriving through socket notices to a window.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "../common/peer_required.h"
#include "connections/connection_layer.h"
#include "connections/receive_ring.h"
#include "winsock_session.h"

namespace connections {
namespace {

// Real Winsock, with every byte that crosses the wire kept.
class RecordingWinsock : public WinsockTransport {
  public:
    std::string sent, received;
    int32_t Send(const uint8_t* bytes, int32_t count) override {
        const int32_t n = WinsockTransport::Send(bytes, count);
        if (n > 0) sent.append(bytes, bytes + n);
        return n;
    }
    int32_t Receive(uint8_t* bytes, int32_t count) override {
        const int32_t n = WinsockTransport::Receive(bytes, count);
        if (n > 0) received.append(bytes, bytes + n);
        return n;
    }
};

std::string Wire(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out += char(b);
    return out;
}

bool Holds(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

constexpr int IAC = 255, WILL = 251, DO = 253, SB = 250, SE = 240;

class WinsockTelnet : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* port = std::getenv("VZ_TELNET_PORT");
        if (port == nullptr || *port == 0) VZ_SKIP_WITHOUT_PEER("VZ_TELNET_PORT is not set");
        window_ = OpenWinsockSession(sockets_);
        commands::Settings.CommMethod = CommMethodTelnet;
        commands::Settings.HostName = std::string("127.0.0.1:") + port;
        commands::Settings.TelnetNegotiation = 1;
        commands::Settings.SendWindowSize = 1;
        commands::Settings.SrpAuthMode = 0;
        commands::Settings.SrpEncryptMode = 0;
        commands::Settings.TerminalType = "VT220";
        commands::Settings.CommDebug = 1;  // the checks read the negotiation's log
    }
    void TearDown() override {
        if (window_ != nullptr) CloseWinsockSession(sockets_, window_);
    }

    bool ReadUntil(const std::string& needle, DWORD milliseconds = 10000, bool poll = true) {
        return ReadSessionUntil(text_, needle, milliseconds, poll);
    }
    bool Ask(const std::string& line, const std::string& answer, bool poll = true) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            EXPECT_TRUE(CommSendString(line + "\r"));
            if (ReadUntil(answer, 4000, poll)) return true;
        }
        return false;
    }
    // Reads until the connection is no longer open or the deadline passes.
    void ReadUntilClosed() {
        const DWORD start = GetTickCount();
        while (CommIsOpen() && emulation::MainRoutine.ExitCode == 0 &&
               GetTickCount() - start < 20000) {
            ReadUntil("\x01never", 100);
        }
    }

    RecordingWinsock sockets_;
    HWND window_ = nullptr;
    std::string text_;
};

TEST_F(WinsockTelnet, NegotiatesReadsThroughNoticesAndSeesTheClose) {
    ASSERT_EQ(CommOpen(true), 0u) << CommDebugState.CommDebugText;
    EXPECT_TRUE(CommIsOpen());
    EXPECT_EQ(connectionLayer.LocalIpAddress, "127.0.0.1");
    ASSERT_TRUE(ReadUntil("READY TERM=")) << text_ << CommDebugState.CommDebugText;
    ASSERT_TRUE(ReadUntil("\n")) << text_;
    std::string ready = text_;
    for (char& ch : ready) ch = char(toupper(uint8_t(ch)));
    EXPECT_NE(ready.find("READY TERM=VT220"), std::string::npos) << text_;
    EXPECT_GT(socketNotices, 0);
    const std::string& log = CommDebugState.CommDebugText;
    EXPECT_TRUE(Holds(log, "[S:IAC SB TERMTYP 0 VT220 IAC SE]")) << log;
    // The host's ECHO and SUPPRESS-GO-AHEAD are accepted; its echo makes the
    // line full duplex.
    EXPECT_TRUE(Holds(sockets_.received, Wire({IAC, WILL, 1}))) << log;
    EXPECT_TRUE(Holds(sockets_.sent, Wire({IAC, DO, 1})));
    EXPECT_TRUE(Holds(sockets_.received, Wire({IAC, WILL, 3}))) << log;
    EXPECT_TRUE(Holds(sockets_.sent, Wire({IAC, DO, 3})));
    EXPECT_EQ(commands::Settings.FullDuplex, 1);
    EXPECT_TRUE(Holds(sockets_.sent, Wire({IAC, SB, 31, 0, 80, 0, 24, IAC, SE})));
    EXPECT_TRUE(Ask("size", "SIZE 24 80")) << text_;
    TelnetSendWindowSize(132, 43);
    EXPECT_TRUE(Ask("size", "SIZE 43 132")) << text_;

    // With no periodic check and no reader at all, the socket notices alone
    // bring the answer into the ring.
    ReadUntil("\x01never", 200);  // whatever was still on its way
    ASSERT_TRUE(CommReceiveRing().Empty());
    const int before = socketNotices;
    ASSERT_TRUE(CommSendString("hello\r"));
    const DWORD start = GetTickCount();
    while (CommReceiveRing().Empty() && GetTickCount() - start < 10000) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    EXPECT_GT(socketNotices, before);
    EXPECT_FALSE(CommReceiveRing().Empty());
    EXPECT_TRUE(ReadUntil("GOT[hello]", 4000, false)) << text_;
    EXPECT_EQ(std::count(text_.begin(), text_.end(), char(IAC)), 0);

    // The host's bare CR comes as CR NUL (this line is not binary) and reads
    // as CR alone; its line end CR LF reads as both. Our CR goes out as CR NUL.
    text_.clear();
    ASSERT_TRUE(Ask("cr", "B\r\n")) << text_;
    EXPECT_TRUE(Holds(sockets_.received, Wire({'A', 13, 0, 'B', 13, 10})));
    EXPECT_EQ(text_, "A\rB\r\n");
    EXPECT_TRUE(Holds(sockets_.sent, Wire({'c', 'r', 13, 0})));

    // The host ends the session: without reconnecting the program ends.
    ASSERT_TRUE(Ask("quit", "BYE")) << text_;
    ReadUntilClosed();
    EXPECT_EQ(emulation::MainRoutine.ExitCode, 4) << CommDebugState.CommDebugText;
    EXPECT_TRUE(Holds(log, "[WINSOCK recv returned 0, Error = ")) << log;
}

TEST_F(WinsockTelnet, DoublesIacBothWaysAndStaysClosedAfterTheHostCloses) {
    commands::Settings.TelnetBinary = 1;  // so that the host's 0xFF is not an NVT byte
    commands::Settings.ReconnectMode = 2;
    ASSERT_EQ(CommOpen(true), 0u) << CommDebugState.CommDebugText;
    ASSERT_TRUE(ReadUntil("READY TERM=")) << text_ << CommDebugState.CommDebugText;
    ASSERT_TRUE(ReadUntil("\n")) << text_;
    EXPECT_TRUE(Holds(sockets_.sent, Wire({IAC, DO, 0})));
    EXPECT_TRUE(Holds(sockets_.received, Wire({IAC, WILL, 0})));

    // A 0xFF from the host comes doubled and reads as one byte.
    ASSERT_TRUE(Ask("ff", "]\r\n")) << text_;
    EXPECT_TRUE(Holds(sockets_.received, Wire({'[', IAC, IAC, ']'})));
    EXPECT_TRUE(Holds(text_, "FF[\xFF]")) << text_;
    // The host asked us to send in binary as well, and we agreed: ours goes
    // out doubled and the host gets it whole between x and z, with the bytes
    // beyond ASCII around it (code page 1252 e acute and euro sign); our CR
    // goes out alone.
    EXPECT_TRUE(Holds(sockets_.received, Wire({IAC, DO, 0})));
    EXPECT_TRUE(Holds(sockets_.sent, Wire({IAC, WILL, 0})));
    ASSERT_TRUE(Ask(std::string("hex\xE9") + char(0xFF) + "\x80z", "HEX[")) << text_;
    EXPECT_TRUE(Holds(sockets_.sent, Wire({'x', 0xE9, IAC, IAC, 0x80, 'z', 13})));
    EXPECT_FALSE(Holds(sockets_.sent, Wire({'z', 13, 0})));
    EXPECT_TRUE(ReadUntil("HEX[686578e9ff807a]")) << text_;

    // The host ends the session: the connection closes and the program stays.
    ASSERT_TRUE(Ask("quit", "BYE")) << text_;
    ReadUntilClosed();
    EXPECT_FALSE(CommIsOpen()) << CommDebugState.CommDebugText;
    EXPECT_EQ(connectionLayer.CommState[CommMethodTelnet], kStateClosed);
    EXPECT_EQ(emulation::MainRoutine.ExitCode, 0);
    EXPECT_FALSE(CommSendByte('x'));
}

// The host's script flushes its output: telnetd sends a Synch, IAC DM with the IAC as TCP urgent
// data. Read in line it is one command, and no byte of it reaches the reader.
TEST_F(WinsockTelnet, TheHostsSynchIsReadAsACommand) {
    commands::Settings.TelnetBinary = 1;
    ASSERT_EQ(CommOpen(true), 0u) << CommDebugState.CommDebugText;
    ASSERT_TRUE(ReadUntil("READY TERM=")) << text_ << CommDebugState.CommDebugText;
    ASSERT_TRUE(ReadUntil("\n")) << text_;
    text_.clear();
    ASSERT_TRUE(Ask("synch", "TWO\r\n")) << text_;
    EXPECT_TRUE(Holds(CommDebugState.CommDebugText, "[R:IAC DM]")) << CommDebugState.CommDebugText;
    // What the host flushed may be gone; nothing else is there.
    EXPECT_TRUE(text_ == "ONE\r\nTWO\r\n" || text_ == "TWO\r\n") << text_;
}

// A transport connected to a listener on loopback, and the listener's side of the connection.
struct LoopbackPair {
    SOCKET listener = INVALID_SOCKET;
    SOCKET host = INVALID_SOCKET;
    WinsockTransport t;

    void Connect() {
        WSADATA data{};
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof at;
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length), 0);
        ASSERT_TRUE(t.Startup());
        ASSERT_TRUE(t.Open());
        int32_t error = 0;
        t.StartConnect(platform::Ipv4Address{{127, 0, 0, 1}}, ntohs(at.sin_port), error);
        host = ::accept(listener, nullptr, nullptr);
        ASSERT_NE(host, INVALID_SOCKET);
        platform::Progress state = platform::Progress::Pending;
        for (int i = 0; i < 200 && state == platform::Progress::Pending; ++i, Sleep(10))
            state = t.PollConnect(error);
        ASSERT_EQ(state, platform::Progress::Done);
    }
    ~LoopbackPair() {
        if (host != INVALID_SOCKET) ::closesocket(host);
        t.Close();
        if (listener != INVALID_SOCKET) ::closesocket(listener);
        WSACleanup();
    }
};

// Asked how many bytes wait, the transport of a non-blocking socket takes them off the socket
// ahead of the ring without waiting for any; the receives that follow get them, and then the
// host's close.
TEST(WinsockStaging, TakesWaitingBytesAheadAndThenTheClose) {
    LoopbackPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Connect());
    WinsockTransport& t = pair.t;

    EXPECT_EQ(t.BytesAvailable(), 0);  // nothing yet, and the question does not wait
    ASSERT_EQ(::send(pair.host, "abc", 3, 0), 3);
    int32_t waiting = 0;
    for (int i = 0; i < 200 && waiting == 0; ++i, Sleep(10)) waiting = t.BytesAvailable();
    EXPECT_EQ(waiting, 3);

    ::closesocket(pair.host);
    pair.host = INVALID_SOCKET;
    Sleep(200);
    uint8_t bytes[8] = {};
    EXPECT_EQ(t.Receive(bytes, 2), 2);
    EXPECT_EQ(t.BytesAvailable(), 1);
    EXPECT_EQ(t.Receive(bytes + 2, 6), 1);
    EXPECT_EQ(std::string(bytes, bytes + 3), "abc");
    EXPECT_EQ(t.BytesAvailable(), 0);
    EXPECT_EQ(t.Receive(bytes, 8), 0);
}

// Under socket notices a socket that a receive emptied is not asked again until the next
// notice is handled; then every byte that came meanwhile is there. A receive proper still goes
// to the socket and finds the host's close.
TEST(WinsockStaging, AnEmptiedSocketIsAskedAgainAfterItsNextNotice) {
    LoopbackPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Connect());
    WinsockTransport& t = pair.t;
    HWND window = MakeSocketNoticeWindow();
    ASSERT_NE(window, nullptr);
    t.SetNotifyWindow(window);
    ASSERT_EQ(t.EnsureNotifications(false, false), platform::NotifyResult::Registered);
    socketNotices = 0;
    auto awaitNotice = [&] {
        const int before = socketNotices;
        for (int i = 0; i < 500 && socketNotices == before; ++i) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            if (socketNotices == before)
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        return socketNotices > before;
    };

    ASSERT_EQ(::send(pair.host, "abc", 3, 0), 3);
    ASSERT_TRUE(awaitNotice());
    EXPECT_EQ(t.BytesAvailable(), 3);
    uint8_t bytes[16] = {};
    EXPECT_EQ(t.Receive(bytes, 16), 3);
    EXPECT_EQ(t.BytesAvailable(), 0);

    ASSERT_EQ(::send(pair.host, "de", 2, 0), 2);
    ASSERT_EQ(::send(pair.host, "fgh", 3, 0), 3);
    Sleep(100);
    EXPECT_EQ(t.BytesAvailable(), 0);  // the bytes wait for their notice
    ASSERT_TRUE(awaitNotice());
    EXPECT_EQ(t.BytesAvailable(), 5);
    EXPECT_EQ(t.Receive(bytes, 16), 5);
    EXPECT_EQ(std::string(bytes, bytes + 5), "defgh");

    ::closesocket(pair.host);
    pair.host = INVALID_SOCKET;
    Sleep(100);
    EXPECT_EQ(t.Receive(bytes, 16), 0);
    t.ForgetNotifications();
    t.SetNotifyWindow(nullptr);
    DestroyWindow(window);
}

}  // namespace
}  // namespace connections
