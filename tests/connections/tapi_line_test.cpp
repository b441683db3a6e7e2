// The modem dialler over a scripted telephony library: result mapping, the
// stored configuration block's bounds, one owner for the call's handle, line
// settings that keep a connected call, and failed dials that do not end the
// program.
#include "connections/tapi_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "connection_fakes.h"
#include "connections/connection_layer.h"

namespace connections::testing {
namespace {

// One modem; the dial ends in the call state the test chooses.
struct Script {
    // The call state and disconnect mode the scripted library reports for a dial; a test sets them
    // before CommOpen to make the dial connect or fail.
    uint32_t finalState = kCallConnected;
    uint32_t disconnectMode = 0;
    // Counts every Drop call, so a test can tell how many times a call was hung up.
    int drops = 0;
    // The device's own configuration block as GetDevConfig hands it out; SetDevConfig replaces it
    // and also appends each block to applied, so a test sees both what was written and whether the
    // original came back afterwards.
    std::vector<uint8_t> config = std::vector<uint8_t>(8, 7);
    std::vector<std::vector<uint8_t>> applied;
    // Reported by GetCommHandle for the connected call; 77 equals CountingDevice's open handle,
    // and tests put 0, -1 or 0xFFFFFFFF here to see a handle refused.
    int64_t handle = 77;
    // The library's lambdas capture nothing, so they reach the layer under test through this
    // pointer, which SetUp sets to the fixture's layer.
    ConnectionLayer* layer = nullptr;
} script;

// Last handle given to AdoptHandle; a test presets it to a value the library never reports, to
// learn whether AdoptHandle ran at all.
int64_t handedHandle = -1;

platform::TapiFunctions Library() {
    platform::TapiFunctions t{};
    t.Load = [] { return true; };
    t.Free = [] {};
    t.Initialize = [](uint32_t& app, uint32_t& devices) {
        app = 1;
        devices = 1;
        return int32_t(0);
    };
    t.Shutdown = [](uint32_t) { return int32_t(0); };
    t.NegotiateApiVersion = [](uint32_t, uint32_t, uint32_t& v) {
        v = 0x10004;
        return int32_t(0);
    };
    t.GetDevCaps = [](uint32_t, uint32_t, uint32_t, uint32_t& media, std::string& name) {
        media = kMediaDataModem;
        name = "Modem";
        return int32_t(0);
    };
    t.Open = [](uint32_t, uint32_t, uint32_t, uint32_t& line) {
        line = 5;
        return int32_t(0);
    };
    t.MakeCall = [](uint32_t, uint32_t& call, const std::string&, uint32_t) {
        call = 9;
        return int32_t(3);
    };
    t.DeallocateCall = [](uint32_t) { return int32_t(0); };
    t.Drop = [](uint32_t) {
        ++script.drops;
        return int32_t(4);
    };
    t.Close = [](uint32_t) { return int32_t(0); };
    t.ConfigDialog = [](uint32_t) { return int32_t(0); };
    t.GetDevConfig = [](uint32_t, std::vector<uint8_t>& c) {
        c = script.config;
        return int32_t(0);
    };
    t.SetDevConfig = [](uint32_t, const std::vector<uint8_t>& c) {
        script.applied.push_back(c);
        script.config = c;
        return int32_t(0);
    };
    t.GetCommHandle = [](uint32_t, uint32_t, int64_t& h) {
        h = script.handle;
        return int32_t(0);
    };
    t.GetCallRate = [](uint32_t, uint32_t& rate) {
        rate = 9600;
        return int32_t(0);
    };
    // The library's messages arrive while the window waits.
    t.RunWait = [](std::u16string_view, uint32_t (*check)()) -> uint32_t {
        // RunWait delivers the reply and then the call state for call 9, then polls check up to
        // ten times and returns its first answer other than kTapiWaitOn, or kTapiCancelled if all
        // ten say to wait on.
        ConnectionLayer& l = *script.layer;
        // Modem state 4 with call state 0 is taken as a dial awaiting its answer: reply 3, then
        // finalState and disconnectMode. Any other wait is taken as a hang-up: reply 4, then the
        // call idle.
        if (l.Modem().State() == 4 && l.Modem().CallState() == 0) {
            l.ModemCallback(0, kLineReplyMessage, 3, 0, 0);
            l.ModemCallback(9, kLineCallStateMessage, script.finalState, script.disconnectMode, 0);
        } else {
            l.ModemCallback(0, kLineReplyMessage, 4, 0, 0);
            l.ModemCallback(9, kLineCallStateMessage, kCallIdle, 0, 0);
        }
        for (int i = 0; i < 10; ++i)
            if (const uint32_t r = check(); r != kTapiWaitOn) return r;
        return kTapiCancelled;
    };
    // Records the handle and opens the counting device in its place, so the serial line now holds
    // the call's line and every later close of it is counted.
    t.AdoptHandle = [](int64_t h) {
        handedHandle = h;
        return script.layer->Serial().Device()->Open("modem");
    };
    return t;
}

// A line that counts how often it is closed while open.
class CountingDevice : public platform::SerialDevice {
  public:
    // Counts only closes of an open device, so closes after the first add nothing and a test sees
    // how often the line was really closed.
    int closes = 0;
    bool open = false;
    bool Open(std::string_view) override { return open = true; }
    void Close() override {
        if (open) ++closes;
        open = false;
    }
    bool IsOpen() const override { return open; }
    int64_t Handle() const override { return open ? 77 : -1; }
    uint32_t LastError() const override { return 0; }
    bool GetState(platform::DeviceControl&) override { return open; }
    bool SetState(const platform::DeviceControl&) override { return open; }
    // Zeroes the error count and returns 0, by the comma operator.
    uint32_t ClearErrors(int32_t& count) override { return count = 0, 0u; }
    int32_t Read(uint8_t*, int32_t) override { return 0; }
    // Writes accept the whole count while open and fail with -1 when closed, so CommSendString
    // shows whether the line is still open.
    int32_t Write(const uint8_t*, int32_t count) override { return open ? count : -1; }
    void SetDtr(bool) override {}
    void SetBreak(bool) override {}
    void SetXon() override {}
    void WaitWritable(int32_t) override {}
};

class TapiLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // script is global, so it is reset for each test and pointed at this test's layer before
        // any library call can reach it.
        script = Script{};
        script.layer = &layer;
        library = Library();
        // No socket and no security: only the serial line and the modem are attached, and the
        // modem method and a number make CommOpen(1) dial.
        layer.Attach(nullptr, &host, nullptr);
        layer.AttachSerial(&device);
        layer.AttachModem(&library);
        layer.settings.CommMethod = kMethodModem;
        layer.settings.PhoneNumber = "5550100";
    }
    // Declared before layer, so they are destroyed after it: members go in reverse order, and the
    // layer keeps pointers to all three.
    platform::TapiFunctions library{};
    FakeHost host;
    CountingDevice device;
    ConnectionLayer layer;
};

TEST(TapiResults, MapToConnectionErrors) {
    // 19001 to 19009 and 19011 to 19013 map in sequence, 19010 gives 13, and 19014 and 0x80000048
    // both give 27.
    const std::pair<uint32_t, uint8_t> cases[] = {
        {19001, 18}, {19002, 19}, {19003, 20}, {19004, 21}, {19005, 22}, {19006, 23},
        {19007, 24}, {19008, 25}, {19009, 26}, {19010, 13}, {19011, 28}, {19012, 29},
        {19013, 30}, {19014, 27}, {0x80000048, 27},
    };
    for (auto [tapi, error] : cases) EXPECT_EQ(ModemOpenError(tapi), error) << tapi;
}

TEST(TapiBlock, ItsSizeStaysWithinTheField) {
    // The block's first four bytes hold its stored size; the content taken is clamped to 4..200
    // bytes, so 0 and 3 become 4, 201 and 0xFFFFFFFF become 200, and 4, 40 and 200 pass unchanged.
    const std::pair<uint32_t, size_t> cases[] = {
        {0, 4}, {3, 4}, {4, 4}, {40, 40}, {200, 200}, {201, 200}, {0xFFFFFFFF, 200},
    };
    for (auto [stored, applied] : cases) {
        TapiBlockBytes block{};
        std::memcpy(block.data(), &stored, 4);
        EXPECT_EQ(TapiBlockContent(block).size(), applied) << stored;
    }
}

TEST_F(TapiLineTest, AConnectedCallsHandleIsClosedOnceByTheLine) {
    // Dial, adopt handle 77, reach modem state 5; the first close closes the device and drops the
    // call once each and leaves state 2, and a second close plus shutdown must do neither again.
    ASSERT_EQ(layer.CommOpen(1), kCommOk);
    EXPECT_EQ(handedHandle, 77);
    EXPECT_TRUE(layer.CommIsOpen());
    EXPECT_EQ(layer.Modem().State(), 5);
    layer.CommClose();
    EXPECT_EQ(device.closes, 1);
    EXPECT_EQ(script.drops, 1);
    EXPECT_EQ(layer.Modem().State(), 2);
    layer.CommClose();
    layer.CommShutdown();
    EXPECT_EQ(device.closes, 1);
    EXPECT_EQ(script.drops, 1);
}

// A null or invalid handle for the connected call is never given to the
// serial line, however wide the library wrote it: the call is dropped.
TEST_F(TapiLineTest, AnInvalidCallHandleIsNotAdopted) {
    // As int64_t, 0xFFFFFFFF is positive and not -1, so a 32-bit all-ones value is checked apart
    // from the 64-bit -1.
    for (int64_t bad : {int64_t(0), int64_t(-1), int64_t(0xFFFFFFFF)}) {
        SCOPED_TRACE(bad);
        script.handle = bad;
        // All three passes share one fixture, so the drop count and the sentinel are reset each
        // time.
        script.drops = 0;
        handedHandle = 12345;
        EXPECT_NE(layer.CommOpen(1), kCommOk);
        EXPECT_EQ(handedHandle, 12345);
        EXPECT_FALSE(device.IsOpen());
        EXPECT_EQ(script.drops, 1);
    }
}

TEST_F(TapiLineTest, LineSettingsWithTheFlagClearKeepTheCall) {
    ASSERT_EQ(layer.CommOpen(1), kCommOk);
    // Flag 0 on a connected call only reapplies the line settings: no drop, the device stays open
    // and writes still go through.
    EXPECT_EQ(layer.CommOpen(0), kCommOk);
    EXPECT_EQ(script.drops, 0);
    EXPECT_TRUE(device.IsOpen());
    EXPECT_TRUE(layer.CommSendString("x"));
    // Opening with the flag set hangs up and dials again.
    EXPECT_EQ(layer.CommOpen(1), kCommOk);
    EXPECT_EQ(script.drops, 1);
    EXPECT_EQ(device.closes, 1);
}

TEST_F(TapiLineTest, AFailedDialIsReportedWithoutEndingTheProgram) {
    script.finalState = kCallDisconnected;
    script.disconnectMode = kDisconnectBusy;
    // A busy disconnect fails the open with 28, the error 19011 maps to, and leaves exitCode at
    // -1; the device was never opened, so it has no close.
    EXPECT_EQ(layer.CommOpen(1), 28);
    EXPECT_EQ(host.exitCode, -1);
    EXPECT_EQ(device.closes, 0);

    // The host hanging up a connected call is a drop: with ReconnectMode 0
    // the program ends.
    script.finalState = kCallConnected;
    ASSERT_EQ(layer.CommOpen(1), kCommOk);
    // A disconnected state with mode 1 for the current call 9 ends the program with code 4 and
    // closes the line once.
    layer.ModemCallback(9, kLineCallStateMessage, kCallDisconnected, 1, 0);
    EXPECT_EQ(host.exitCode, 4);
    EXPECT_FALSE(layer.CommIsOpen());
    EXPECT_EQ(device.closes, 1);
}

// The library may tell the end of a call dropped before late, under that
// call's handle: it does not end the call now under way.
TEST_F(TapiLineTest, AnEarlierCallsLateEndLeavesTheCall) {
    ASSERT_EQ(layer.CommOpen(1), kCommOk);
    // Messages under handle 8, not the current call 9, change nothing: no exit, no drop, modem
    // still at state 5.
    layer.ModemCallback(8, kLineCallStateMessage, kCallDisconnected, 1, 0);
    layer.ModemCallback(8, kLineCallStateMessage, kCallIdle, 0, 0);
    EXPECT_EQ(host.exitCode, -1);
    EXPECT_TRUE(layer.CommIsOpen());
    EXPECT_EQ(layer.Modem().State(), 5);
    EXPECT_EQ(script.drops, 0);
}

TEST_F(TapiLineTest, AStoredBlockRulesTheCallAndTheDeviceGetsItsOwnBack) {
    TapiBlockBytes& block = layer.settings.TapiBlock;
    // 0x7FFF is far past the block's 200-byte bound; the rate is written at byte 24.
    const uint32_t size = 0x7FFF, rate = 19200;  // a size from a damaged file
    std::memcpy(block.data(), &size, 4);
    std::memcpy(block.data() + 24, &rate, 4);
    const std::vector<uint8_t> own = script.config;
    ASSERT_EQ(layer.CommOpen(1), kCommOk);
    ASSERT_EQ(script.applied.size(), 1u);
    // The stored block is applied once, clamped to 200 bytes, and closing puts the device's own
    // block, copied before the dial, back.
    EXPECT_EQ(script.applied[0].size(), 200u);
    layer.CommClose();
    EXPECT_EQ(script.config, own);
}

TEST_F(TapiLineTest, AnEmptyNumberMakesNoCall) {
    layer.settings.PhoneNumber.clear();
    // With no number the open fails with 18 before any dial, leaving the modem at state 0.
    EXPECT_EQ(layer.CommOpen(1), 18);
    EXPECT_EQ(layer.Modem().State(), 0);
}

}  // namespace
}  // namespace connections::testing
