// ZMODEM framing (headers, escaping, subpackets, cancel runs), the ZFILE
// reader, and the engine's two halves against each other in one process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/transfer_fixtures.h"
#include "transfer/host_link.h"
#include "transfer/transfer_files.h"
#include "transfer/xmodem_engine.h"
#include "transfer/zmodem/zmodem_engine.h"

namespace {

using namespace transfer;
using transfer_test::Bytes;
using transfer_test::RandomBytes;
using transfer_test::ReadFile;
using transfer_test::TempFolder;
using transfer_test::WriteFile;

// A MemoryWire with a TransferPort opened on each end. What portA sends arrives in aToB, and what
// portB sends arrives in bToA.
struct Wire : transfer_test::MemoryWire {
    std::unique_ptr<TransferPort> portA, portB;
    Wire() {
        uint16_t status = 0;
        portA = TransferPort::OpenOnLink(a, status);
        portB = TransferPort::OpenOnLink(b, status);
    }
    // Flushes portA's batch first, because written bytes may still be held there. It then takes
    // aToB and clears it, so each call returns only the bytes sent since the previous call.
    Bytes Sent() {
        portA->FlushBatch();
        Bytes out(aToB.begin(), aToB.end());
        aToB.clear();
        return out;
    }
};

// ---- framing ----

TEST(ZmodemFraming, HeadersOfEveryFormReadBack) {
    // Each header is sent in hex, 16-bit binary and 32-bit binary form, and a second framing
    // object on the other port reads it back.
    enum Form { kHex, kBin16, kBin32 };
    const struct {
        uint8_t type;
        uint32_t position;
    } headers[] = {{kZrinit, 0x27000000},
                   {kZack, 0x12345678},
                   {kZdata, 0x0000FFFF},
                   {kZfin, 0},
                   {kZrpos, 0x18181818}};
    for (Form form : {kHex, kBin16, kBin32}) {
        for (const auto& h : headers) {
            SCOPED_TRACE(std::to_string(form) + " type " + std::to_string(h.type));
            Wire wire;
            ZmodemFraming out(*wire.portA, nullptr);
            uint8_t bytes[4];
            // Packs the 32-bit position into the four header bytes. GetPosition reverses this on
            // the reading side.
            PutPosition(bytes, h.position);
            if (form == kHex) {
                out.SendHexHeader(h.type, bytes);
            } else {
                // Crc32Allowed chooses between the two binary forms. The reader's RxBinary32 must
                // report the same choice.
                out.Crc32Allowed = form == kBin32;
                out.SendBinaryHeader(h.type, bytes);
            }
            const Bytes sent = wire.Sent();
            if (form == kHex) {
                // XON after a hex header, except after ZACK and ZFIN.
                const bool xon = h.type != kZack && h.type != kZfin;
                EXPECT_EQ(sent.back() == kXon, xon);
                EXPECT_EQ(sent[sent.size() - (xon ? 2 : 1)], 0x8A);
            }
            ZmodemFraming in(*wire.portB, nullptr);
            uint16_t r = kZPending;
            // Bytes are fed only until FeedHeader stops returning kZPending, so anything after the
            // header's end, such as the XON, is never fed.
            for (uint8_t c : sent)
                if (r == kZPending) r = in.FeedHeader(c);
            EXPECT_EQ(r, kZHeaderDone);
            EXPECT_EQ(in.RxType, h.type);
            EXPECT_EQ(GetPosition(in.RxHeader), h.position);
            EXPECT_EQ(in.RxBinary32, form == kBin32);
        }
    }
}

TEST(ZmodemFraming, UpperCaseHexDigitsFailTheCheck) {
    Wire wire;
    ZmodemFraming out(*wire.portA, nullptr);
    const uint8_t h[4] = {0xAB, 0xCD, 0xEF, 0x01};
    out.SendHexHeader(kZrpos, h);
    Bytes sent = wire.Sent();
    // Every byte from index 4 on is upper-cased. The reader must refuse the result with
    // kZBadCheck.
    for (size_t i = 4; i < sent.size(); ++i) sent[i] = uint8_t(std::toupper(sent[i]));
    ZmodemFraming in(*wire.portB, nullptr);
    uint16_t r = kZPending;
    for (uint8_t c : sent)
        if (r == kZPending) r = in.FeedHeader(c);
    EXPECT_EQ(r, kZBadCheck);
}

TEST(ZmodemFraming, EscapingRules) {
    const struct {
        bool escapeAll;
        Bytes data;
        Bytes wire;  // the escaped data, without end and CRC
    } cases[] = {
        {false,
         {0x18, 0x10, 0x11, 0x13, 0x90, 0x91, 0x93},
         {0x18, 0x58, 0x18, 0x50, 0x18, 0x51, 0x18, 0x53, 0x18, 0xD0, 0x18, 0xD1, 0x18, 0xD3}},
        {false, {0x98, 0x00, 0x0D, 0x7F}, {0x98, 0x00, 0x0D, 0x7F}},
        {false, {'@', 0x0D, 'A', 0x0D, 0xC0, 0x8D}, {'@', 0x18, 0x4D, 'A', 0x0D, 0xC0, 0x18, 0xCD}},
        {true, {0x9B, 0x01, 0x20, 0x80, 0xA0}, {0x18, 0xDB, 0x18, 0x41, 0x20, 0x18, 0xC0, 0xA0}},
    };
    for (const auto& c : cases) {
        Wire wire;
        ZmodemFraming out(*wire.portA, nullptr);
        out.EscapeAll = c.escapeAll;
        uint8_t buf[kZEscapedMax];
        // The escaped data comes first, then ZDLE and the end byte, then the CRC. The test
        // compares only through the end byte.
        const size_t n = out.BuildSubpacket(c.data.data(), c.data.size(), kZcrcg, buf);
        ASSERT_GE(n, c.wire.size() + 2);
        EXPECT_EQ(Bytes(buf, buf + c.wire.size()), c.wire);
        EXPECT_EQ(buf[c.wire.size()], kZdle);
        EXPECT_EQ(buf[c.wire.size() + 1], kZcrcg);
    }
}

TEST(ZmodemFraming, SubpacketsReadBackAndDamageIsCaught) {
    // Every byte value once, plus 1024 random bytes, each tried with both CRC widths, both escape
    // modes and all four subpacket ends.
    const Bytes every = [] {
        Bytes b(256);
        for (int i = 0; i < 256; ++i) b[i] = uint8_t(i);
        return b;
    }();
    const Bytes random = RandomBytes(1024, 3);
    for (bool crc32 : {false, true}) {
        for (bool escapeAll : {false, true}) {
            for (uint8_t end : {kZcrce, kZcrcg, kZcrcq, kZcrcw}) {
                for (const Bytes* data : {&every, &random}) {
                    SCOPED_TRACE(std::to_string(crc32) + std::to_string(escapeAll) + char(end));
                    Wire wire;
                    ZmodemFraming out(*wire.portA, nullptr);
                    out.UseCrc32 = crc32;
                    out.EscapeAll = escapeAll;
                    out.SendSubpacket(data->data(), data->size(), end);
                    const Bytes sent = wire.Sent();
                    ZmodemFraming in(*wire.portB, nullptr);
                    // The reader takes the largest block and the same CRC width as the sender.
                    in.StartData(kZBlockMax, crc32);
                    uint16_t r = kZPending;
                    size_t used = 0;
                    for (uint8_t c : sent)
                        if (r == kZPending) r = in.FeedData(c), ++used;
                    const uint16_t expected = end == kZcrce   ? kZEndE
                                              : end == kZcrcg ? kZEndG
                                              : end == kZcrcq ? kZEndQ
                                                              : kZEndW;
                    EXPECT_EQ(r, expected);
                    EXPECT_EQ(Bytes(in.Data, in.Data + in.DataCount), *data);
                    // The same wire read as runs of any length (an escape
                    // split between two of them, or whole in one) reads
                    // back the same and stops where it did; flow control
                    // bytes a line put in are dropped.
                    Bytes noisy = sent;
                    // XOFF with its high bit set and XON are inserted before the subpacket's end.
                    // The reader must drop them, so the stop point moves by the number of inserted
                    // bytes.
                    noisy.insert(noisy.begin() + 90, uint8_t(kXoff | 0x80));
                    noisy.insert(noisy.begin() + 17, kXon);
                    for (const Bytes* wireBytes :
                         std::initializer_list<const Bytes*>{&sent, &noisy}) {
                        const Bytes& w = *wireBytes;
                        const size_t stop = used + (w.size() - sent.size());
                        for (size_t run : {size_t(1), size_t(3), size_t(8), size_t(13), w.size()}) {
                            in.StartData(kZBlockMax, crc32);
                            size_t at = 0;
                            r = kZPending;
                            // FeedDataRun returns how many bytes it used and sets r. The loop
                            // advances by that count until a result arrives.
                            while (r == kZPending && at < w.size())
                                at +=
                                    in.FeedDataRun(w.data() + at, std::min(run, w.size() - at), r);
                            EXPECT_EQ(r, expected) << run;
                            EXPECT_EQ(at, stop) << run;
                            EXPECT_EQ(Bytes(in.Data, in.Data + in.DataCount), *data) << run;
                        }
                    }

                    // One data bit changed on the way.
                    Bytes damaged = sent;
                    damaged[100] ^= damaged[100] == 'A' ? 0x02 : 0x01;
                    // Cases where the original or the changed byte is ZDLE are skipped, since the
                    // change would then fall on an escape rather than on a data byte.
                    if (damaged[100] == kZdle || sent[100] == kZdle) continue;
                    in.StartData(kZBlockMax, crc32);
                    r = kZPending;
                    for (uint8_t c : damaged)
                        if (r == kZPending) r = in.FeedData(c);
                    EXPECT_EQ(r, kZBadCheck);

                    // Longer than the block the reader takes.
                    in.StartData(data->size() - 1, crc32);
                    r = kZPending;
                    for (uint8_t c : sent)
                        if (r == kZPending) r = in.FeedData(c);
                    EXPECT_EQ(r, kZOverlong);
                }
            }
        }
    }
}

TEST(ZmodemFraming, RunsOfCanEndTheTransfer) {
    Wire wire;
    ZmodemFraming in(*wire.portB, nullptr);
    // Five CANs in a row, read as a header, cancel the transfer.
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(in.FeedHeader(0x18), i < 5 ? kZPending : kZCancelled);
    // Inside data a CAN after ZDLE is a data byte: the run ends at its seventh.
    in.CanCount = 0;
    in.StartData(kZBlockMax, true);
    EXPECT_EQ(in.FeedData('x'), kZPending);
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(in.FeedData(0x18), i < 7 ? kZPending : kZCancelled);
}

// ---- the ZFILE subpacket ----

TEST(ZmodemFileInfo, FieldsAreReadWithinTheirBounds) {
    const struct {
        std::string text;
        std::string name;
        int32_t size;
        bool hasDate;
        int32_t date;
    } cases[] = {
        {std::string("a.txt\0"
                     "1234 14223634045 100644 0 3 4567",
                     32),
         "a.txt", 1234, true, 01422363404 * 8 + 5},
        {std::string("b\0"
                     "77",
                     4),
         "b", 77, false, 0},
        {std::string("c\0"
                     "99999999999 0",
                     15),
         "c", 0x7FFFFFFF, true, 0},
        {std::string("d\0"
                     "12x4",
                     6),
         "d", 0, false, 0},
        {std::string(300, 'n') + std::string("\0"
                                             "5",
                                             2),
         std::string(254, 'n'), 5, false, 0},
        {std::string("e"), "e", 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The parser gets an explicit length, so the NUL bytes embedded in the text are read as
        // separators and do not end the text.
        const ZfileInfo info =
            ParseZfileInfo(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size());
        EXPECT_EQ(info.Name, c.name);
        EXPECT_EQ(info.Size, c.size);
        EXPECT_EQ(info.HasDate, c.hasDate);
        if (c.hasDate) {
            EXPECT_EQ(info.Date, c.date);
        }
    }
}

// ---- the engine against itself ----

void RunPair(ZmodemEngine& sender, ZmodemEngine& receiver) {
    // Alternates one step of each engine until both report kStepFinished, for at most 30 seconds.
    // The ASSERT returns from this helper only, but the failure is still recorded on the test.
    bool sent = false, received = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(sent && received) && std::chrono::steady_clock::now() < end) {
        if (!sent) sent = sender.TransmitStep() == kStepFinished;
        if (!received) received = receiver.ReceiveStep() == kStepFinished;
    }
    ASSERT_TRUE(sent && received);
}

TEST(ZmodemEngines, FileManagementBetweenTwoEngines) {
    // The same seed gives the same bytes every time. The protect test later relies on this when it
    // rebuilds the expected contents with RandomBytes(10, 7).
    const Bytes old = RandomBytes(3000, 1), incoming = RandomBytes(9000, 2);
    Bytes appended = old;
    appended.insert(appended.end(), incoming.begin(), incoming.end());
    const Bytes lines = {'a', '\n', 'b', '\n'};
    const struct {
        const char* what;
        uint8_t rule;
        uint8_t conversion;
        Bytes existing;  // empty: no file
        Bytes sent;
        Bytes expected;
    } cases[] = {
        {"append writes the whole file after the old data", kZmAppend, 0, old, incoming, appended},
        {"resume goes on from the existing size", 0, kZconvResume,
         Bytes(incoming.begin(), incoming.begin() + 1000), incoming, incoming},
        {"protect keeps the file", kZmProtect, 0, old, incoming, old},
        {"replace", kZmReplace, 0, old, incoming, incoming},
        {"newline conversion",
         kZmReplace,
         kZconvNewlines,
         {},
         lines,
         {'a', '\r', '\n', 'b', '\r', '\n'}},
        {"skip when absent", kZmReplace | kZmSkipNoLocal, 0, {}, incoming, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder here, there;
        WriteFile(here / "f.bin", c.sent);
        if (!c.existing.empty()) WriteFile(there / "f.bin", c.existing);
        Wire wire;
        ZmodemOptions options;
        options.DestDir = there.path();
        auto sender = ZmodemEngine::Create(*wire.portA);
        auto receiver = ZmodemEngine::Create(*wire.portB, options);
        // c.rule & 7 passes the management rule without the skip-if-absent bit, which goes
        // separately as the second argument.
        sender->SetFileOptions(false, c.rule & kZmSkipNoLocal, c.rule & 7);
        sender->SetConversion(c.conversion);
        sender->Proto().SetFileMask(here / "f.bin");
        sender->PrepareTransmit();
        receiver->PrepareReceive();
        RunPair(*sender, *receiver);
        EXPECT_EQ(sender->Proto().Status(), kStatusOk);
        EXPECT_EQ(receiver->Proto().Status(), kStatusOk);
        // An empty expected result means the receiver must not create the file at all.
        if (c.expected.empty()) {
            EXPECT_FALSE(std::filesystem::exists(there / "f.bin"));
        } else {
            EXPECT_EQ(ReadFile(there / "f.bin"), c.expected);
        }
    }
}

// Both files match *.bin. a.bin already exists at the receiver, so under protect it keeps its 10
// bytes, and b.bin still arrives whole.
TEST(ZmodemEngines, ProtectedFileSkippedAndTheNextOneTaken) {
    TempFolder here, there;
    WriteFile(here / "a.bin", RandomBytes(100, 5));
    WriteFile(here / "b.bin", RandomBytes(2000, 6));
    WriteFile(there / "a.bin", RandomBytes(10, 7));
    Wire wire;
    ZmodemOptions options;
    options.DestDir = there.path();
    auto sender = ZmodemEngine::Create(*wire.portA);
    auto receiver = ZmodemEngine::Create(*wire.portB, options);
    sender->SetFileOptions(false, false, kZmProtect);
    sender->Proto().SetFileMask(here / "*.bin");
    sender->PrepareTransmit();
    receiver->PrepareReceive();
    RunPair(*sender, *receiver);
    EXPECT_EQ(ReadFile(there / "a.bin"), RandomBytes(10, 7));
    EXPECT_EQ(ReadFile(there / "b.bin"), RandomBytes(2000, 6));
}

TEST(ZmodemEngines, ALinkThatCannotSendEndsTheTransferAtOnce) {
    // A link that never has input and whose every Send fails. Both directions must end within 2
    // seconds with kStatusSendFailed.
    class DeadLink final : public HostLink {
      public:
        void Poll() override {}
        bool ByteReady() override { return false; }
        int ReadByte() override { return kNoLinkByte; }
        uint32_t BytesWaiting() override { return 0; }
        // Only a count of 0 can be unread, since nothing was ever read.
        bool Unread(uint32_t count) override { return count == 0; }
        bool Send(const uint8_t*, size_t) override { return false; }
        void SendBreak() override {}
        void WaitForInput(uint32_t) override {}
    } dead;
    TempFolder here;
    WriteFile(here / "f", RandomBytes(10, 1));
    for (bool sending : {true, false}) {
        SCOPED_TRACE(sending);
        uint16_t status = 0;
        auto port = TransferPort::OpenOnLink(dead, status);
        auto engine = ZmodemEngine::Create(*port);
        engine->Proto().SetFileMask(here / "f");
        const auto start = std::chrono::steady_clock::now();
        if (sending)
            engine->Transmit();
        else
            engine->Receive();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(engine->Proto().Status(), kStatusSendFailed);
    }
}

// A receiver handed the sender's ZFIN and then the bytes given, run to its
// end: its status, and what it left on the line for the terminal.
struct AfterZfin {
    uint16_t status;
    std::string left;
};
// The ZFIN is flushed before the raw bytes are pushed into aToB, so those bytes follow the header.
// Whatever the receiver leaves unread in aToB is what the terminal would be given.
AfterZfin ReceiveAfterZfin(std::string_view after) {
    Wire wire;
    auto receiver = ZmodemEngine::Create(*wire.portB);
    receiver->PrepareReceive();
    ZmodemFraming host(*wire.portA, nullptr);
    const uint8_t none[4] = {};
    host.SendHexHeader(kZfin, none);
    wire.portA->FlushBatch();
    for (char b : after) wire.aToB.push_back(uint8_t(b));
    while (receiver->ReceiveStep() != kStepFinished) {
    }
    return {receiver->Proto().Status(), std::string(wire.aToB.begin(), wire.aToB.end())};
}

TEST(ZmodemEngines, TheSendersLastWordsAreTakenAndTheHostsOutputLeft) {
    // A Telnet line puts a NUL after the header's CR.
    const AfterZfin end = ReceiveAfterZfin(std::string_view("\0OOafter", 8));
    EXPECT_EQ(end.status, kStatusOk);
    EXPECT_EQ(end.left, "after");
}

// What follows the sender's ZFIN: the "OO" is the sender's and goes, whatever
// line-end or Telnet leftovers come around it; the first byte of anything
// else is the host's and stays for the terminal, with all after it.
TEST(ZmodemEngines, TheSendersClosingBytesNeverReachTheTerminal) {
    const struct {
        std::string_view after;
        std::string_view left;
    } cases[] = {
        {std::string_view("\r\0\x8aOO$ ", 7), "$ "},
        // A Telnet server's flush at the sender's exit: a lone Data Mark, before or after.
        {"\xf2OO$ ", "$ "},
        {"\r\xf2\nOO$ ", "$ "},
        {"OO\xf2$ ", "\xf2$ "},
        {"*OO", ""},
        {"-OO$ ", "-OO$ "},
        {"$ ", "$ "},
    };
    for (const auto& c : cases) {
        // PrintToString writes the bytes with escapes, so the control bytes show in the trace.
        SCOPED_TRACE(testing::PrintToString(std::string(c.after)));
        const AfterZfin end = ReceiveAfterZfin(c.after);
        EXPECT_EQ(end.status, kStatusOk);
        EXPECT_EQ(end.left, c.left);
    }
}

// Finish wait and retry settings larger than the engine holds take its
// largest: a wait of 65536 ticks is not "no wait", 256 tries are not 3.
TEST(ZmodemEngines, FinishSettingsPastTheirRangeTakeTheLargest) {
    const struct {
        int32_t wait, retry;
        size_t fewestZfins;  // sent within the half second, still waiting for "OO"
    } cases[] = {{65536, 1, 1}, {1, 256, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.wait) + "/" + std::to_string(c.retry));
        Wire wire;
        ZmodemOptions options;
        options.FinishWait = c.wait;
        options.FinishRetry = c.retry;
        auto receiver = ZmodemEngine::Create(*wire.portB, options);
        receiver->PrepareReceive();
        ZmodemFraming host(*wire.portA, nullptr);
        const uint8_t none[4] = {};
        host.SendHexHeader(kZfin, none);
        wire.portA->FlushBatch();
        bool finished = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (!finished && std::chrono::steady_clock::now() < end)
            finished = receiver->ReceiveStep() == kStepFinished;
        wire.portB->FlushBatch();
        const std::string heard(wire.bToA.begin(), wire.bToA.end());
        size_t zfins = 0;
        // Counts each place in the receiver's output where the byte pattern of its ZFIN hex header
        // begins.
        for (size_t at = heard.find("\x18" "B08"); at != std::string::npos;
             at = heard.find("\x18" "B08", at + 1))
            ++zfins;
        EXPECT_FALSE(finished);
        EXPECT_GE(zfins, c.fewestZfins);
    }
}

TEST(ZmodemEngines, AttentionStringIsCutToItsField) {
    Wire wire;
    auto receiver = ZmodemEngine::Create(*wire.portB);
    receiver->PrepareReceive();
    ZmodemFraming host(*wire.portA, nullptr);
    // kEscapeControls in the fourth flag byte must turn on EscapeAll. The 100-character attention
    // string must be cut to 31.
    const uint8_t flags[4] = {0, 0, 0, kEscapeControls};
    host.SendBinaryHeader(kZsinit, flags);
    const Bytes attention(100, 'A');
    host.SendSubpacket(attention.data(), attention.size(), kZcrcw);
    wire.portA->FlushBatch();
    // The first invitation waits half a second; the ZSINIT is read after it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Steps the receiver until the first attention byte is set, or 5 seconds have passed.
    while (receiver->Attention()[0] == 0 && std::chrono::steady_clock::now() < end)
        receiver->ReceiveStep();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(receiver->Attention())),
              std::string(31, 'A'));
    EXPECT_TRUE(receiver->Framing().EscapeAll);
}

// ---- hostile peers ----

// A host scripted against one engine: after each of the engine's steps it
// sees what the engine sent (perhaps nothing) and may answer.
template <class Step, class Host>
bool Converse(Wire& wire, Step step, Host host, std::chrono::seconds limit) {
    // Each round runs one step, flushes portB so the engine's batched output shows, hands the host
    // those bytes (and clears them), then flushes the host's answers from portA. It returns true
    // only if the engine finishes within the limit.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (step() == kStepFinished) return true;
        wire.portB->FlushBatch();
        Bytes heard(wire.bToA.begin(), wire.bToA.end());
        wire.bToA.clear();
        host(heard);
        wire.portA->FlushBatch();
    }
    return false;
}

TEST(ZmodemHostilePeers, AReceiverGivesUpOnASenderThatNeverGetsAnywhere) {
    static constexpr uint8_t none[4] = {};
    const struct {
        const char* what;
        // The host's answer to anything the receiver says.
        void (*answer)(Wire&, ZmodemFraming&, const Bytes& heard);
        uint16_t status;
        const char* why;
    } cases[] = {
        {"ZRQINIT again and again",
         [](Wire&, ZmodemFraming& host, const Bytes& heard) {
             // Any output from the receiver is answered with a new ZRQINIT.
             if (!heard.empty()) host.SendHexHeader(kZrqinit, none);
         },
         kStatusZmodemHandshake, "The sender keeps restarting"},
        {"a ZFILE whose data always fail their check",
         [](Wire& wire, ZmodemFraming& host, const Bytes& heard) {
             if (heard.empty()) return;
             const uint8_t flags[4] = {};
             host.SendBinaryHeader(kZfile, flags);
             wire.portA->FlushBatch();
             // Records where the subpacket begins, so the XOR damages its first byte ('f' becomes
             // 'g') and the check always fails.
             const size_t at = wire.aToB.size();
             const Bytes info = {'f', 0, '1', 0};
             host.SendSubpacket(info.data(), info.size(), kZcrcw);
             wire.portA->FlushBatch();
             wire.aToB[at] ^= 0x01;
         },
         kStatusZmodemHandshake, "The sender keeps restarting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder there;
        Wire wire;
        ZmodemOptions options;
        options.DestDir = there.path();
        auto receiver = ZmodemEngine::Create(*wire.portB, options);
        receiver->PrepareReceive();
        ZmodemFraming host(*wire.portA, nullptr);
        ASSERT_TRUE(Converse(
            wire, [&] { return receiver->ReceiveStep(); },
            [&](const Bytes& heard) { c.answer(wire, host, heard); }, std::chrono::seconds(20)));
        EXPECT_EQ(receiver->Proto().Status(), c.status);
        EXPECT_EQ(receiver->Proto().Port->LastError(), c.why);
    }
}

// A sender that never stops: the file is ended at the largest size the
// offsets count (the receive resumes a file just short of it, which costs no
// disk as a sparse file), with a clear reason.
TEST(ZmodemHostilePeers, AFileThatNeverEndsStopsAtTheLargestSize) {
    TempFolder there;
    // The existing file is 5000 bytes short of the limit and is extended with resize_file.
    const int64_t existing = kMaxReceivedFileSize - 5000;
    {
        WriteFile(there / "f.bin", Bytes(1, 'x'));
        std::filesystem::resize_file(there / "f.bin", uintmax_t(existing));
    }
    Wire wire;
    ZmodemOptions options;
    options.DestDir = there.path();
    auto receiver = ZmodemEngine::Create(*wire.portB, options);
    receiver->PrepareReceive();
    ZmodemFraming host(*wire.portA, nullptr);
    bool fileSent = false, streaming = false;
    const Bytes chunk(1024, 'y');
    const bool ended = Converse(
        wire, [&] { return receiver->ReceiveStep(); },
        [&](const Bytes& heard) {
            // The first answer is a ZFILE with the resume flag and a size field of 2147483647.
            if (!fileSent && !heard.empty()) {
                const uint8_t flags[4] = {0, 0, 0, kZconvResume};
                host.SendBinaryHeader(kZfile, flags);
                const std::string info = std::string("f.bin") + '\0' + "2147483647 0 0";
                // size() + 1 also sends the string's terminating NUL.
                host.SendSubpacket(reinterpret_cast<const uint8_t*>(info.data()), info.size() + 1,
                                   kZcrcw);
                fileSent = true;
            } else if (fileSent && !streaming && !heard.empty()) {
                // The second answer starts ZDATA at the existing size. From then on, subpackets of
                // 1024 bytes are added while less than 4096 bytes are waiting on the wire.
                uint8_t at[4];
                PutPosition(at, uint32_t(existing));
                host.SendBinaryHeader(kZdata, at);
                streaming = true;
            }
            if (streaming && wire.aToB.size() < 4096)
                host.SendSubpacket(chunk.data(), chunk.size(), kZcrcg);
        },
        std::chrono::seconds(20));
    ASSERT_TRUE(ended);
    EXPECT_EQ(receiver->Proto().Status(), kStatusFileTooLarge);
    EXPECT_EQ(receiver->Proto().Port->LastError(), "File too large (2 GB)");
    const auto size = std::filesystem::file_size(there / "f.bin");
    // The file grew past its old size but not beyond kMaxReceivedFileSize.
    EXPECT_GT(size, uintmax_t(existing));
    EXPECT_LE(size, uintmax_t(kMaxReceivedFileSize));
}

// A receiver that asks for the same place over and over never takes what it
// is sent: the sender stops after a bounded number of tries.
TEST(ZmodemHostilePeers, ASenderGivesUpOnAReceiverThatRepeatsOnePosition) {
    TempFolder here;
    WriteFile(here / "f.bin", RandomBytes(50000, 3));
    Wire wire;
    // The receiver's side of this wire is port B; the host answers on A.
    auto sender = ZmodemEngine::Create(*wire.portB);
    sender->Proto().SetFileMask(here / "f.bin");
    sender->PrepareTransmit();
    ZmodemFraming host(*wire.portA, nullptr);
    int answered = 0;
    const bool ended = Converse(
        wire, [&] { return sender->TransmitStep(); },
        [&](const Bytes& heard) {
            if (heard.empty()) return;
            uint8_t flags[4] = {0, 0, 0, kZrinitFlags};
            // The first output is answered with ZRINIT, and every later one with ZRPOS at 0.
            if (answered++ == 0) {
                host.SendHexHeader(kZrinit, flags);
                return;
            }
            // Reuses the flags buffer, overwriting its four bytes with position 0.
            PutPosition(flags, 0);
            host.SendHexHeader(kZrpos, flags);
        },
        std::chrono::seconds(20));
    ASSERT_TRUE(ended);
    EXPECT_EQ(sender->Proto().Status(), kStatusZmodemTooManyErrors);
    EXPECT_EQ(sender->Proto().Port->LastError(), "Receiver repeats ZRPOS 0");
}

}  // namespace
