// PicLan over a fake library table: the host text, memory set-up, server
// search and port alternatives, results read from the low 16 bits, the
// bounded waits, and a failed open that leaves the next one free to work.
#include "connections/piclan.h"

#include <gtest/gtest.h>

#include <cstring>

#include "connection_fakes.h"
#include "connections/connection_layer.h"

namespace connections::testing {
namespace {

// The library's answers; each result comes with junk in the upper half, as
// the real library leaves the register.
struct FakePlan {
    std::vector<int16_t> initResults;  // taken in turn, the last one repeats
    int16_t allocResult = 7;
    int findZeros = 0;  // calls answering 0 before the answer
    bool findForever = false;
    int16_t serverCount = 1;
    std::vector<int16_t> openResults;  // per port tried
    // close answers 0 this many times, then 1; with the default of 2 the third close is the first
    // to succeed, which OpensAfterBusyMemoryAndARefusedPort counts.
    int closeZeros = 2;
    std::vector<std::string> calls;
    std::vector<std::string> hostsSearched;
    std::vector<uint16_t> portsOpened;
    std::deque<uint8_t> inbound;
    int16_t readError = 0;
    Bytes written;
};
// kFake's lambdas capture nothing, so they share their answers and records through this global;
// SetUp replaces it before each test.
FakePlan plan;

// Keeps v's 16 bits in the low half under a fixed nonzero upper half: -20 becomes 0x5A5AFFEC, a
// large positive number if read as 32 bits, so only code that reads the low 16 bits sees -20.
int32_t Junk(int16_t v) {
    return int32_t(0x5A5A0000u | uint16_t(v));
}

const platform::PlanFunctions kFake = {
    [](int16_t, int16_t, int16_t i, int16_t, int16_t) {
        plan.calls.push_back("init " + std::to_string(i));
        // Indexed by the third argument, clamped to the last entry: with {-20, -20, 4}, arguments
        // 0 and 1 get -20 and 2 or more get 4. SetUp always leaves at least one entry.
        const size_t k = std::min<size_t>(size_t(i), plan.initResults.size() - 1);
        return Junk(plan.initResults[k]);
    },
    [](int16_t, int16_t, int16_t) {
        plan.calls.push_back("alloc");
        return Junk(plan.allocResult);
    },
    [](int16_t, const char* host, int16_t* count) {
        plan.hostsSearched.emplace_back(host);
        // findZeros is decremented on every call, even past zero, so with findZeros = 2 the third
        // search is the first to answer 1 and set the count.
        if (plan.findForever || plan.findZeros-- > 0) return Junk(0);
        *count = plan.serverCount;
        return Junk(1);
    },
    [](int16_t, int16_t, uint8_t* server) {
        // All 40 bytes are marked, so the open below can check the whole record reached it, up to
        // its last byte.
        std::memset(server, 'S', 40);
        return Junk(0);
    },
    [](int16_t, int16_t, const uint8_t* server, uint16_t port, int16_t, uint8_t*) {
        EXPECT_EQ(server[39], 'S');
        plan.portsOpened.push_back(port);
        const size_t k = plan.portsOpened.size() - 1;
        // Answers are taken by attempt number; attempts past openResults answer 1.
        return Junk(k < plan.openResults.size() ? plan.openResults[k] : 1);
    },
    [](int16_t, uint8_t* bytes, int16_t room) {
        // A set readError answers every read without consuming inbound bytes.
        if (plan.readError != 0) return Junk(plan.readError);
        int16_t n = 0;
        for (; n < room && !plan.inbound.empty(); ++n) {
            bytes[n] = plan.inbound.front();
            plan.inbound.pop_front();
        }
        return Junk(n);
    },
    [](int16_t, const uint8_t* bytes, int16_t count) {
        plan.written.insert(plan.written.end(), bytes, bytes + count);
        return Junk(count);
    },
    [](int16_t) {
        plan.calls.push_back("break");
        return Junk(0);
    },
    [](int16_t) {
        plan.calls.push_back("close");
        return Junk(plan.closeZeros-- > 0 ? 0 : 1);
    },
    [](int16_t, int16_t) {
        plan.calls.push_back("term");
        return Junk(0);
    },
    [](int16_t code, char* text, int16_t size) {
        // -3 gets its own text and every other code a common one, giving the two wordings
        // SetUpFailures expects.
        std::snprintf(text, size_t(size), "%s", code == -3 ? "no memory" : "trouble");
        return Junk(0);
    },
};

class BoxHost : public FakeHost {
  public:
    std::vector<std::string> boxes;
    void CaptionedMessageBox(std::string_view text, std::string_view caption) override {
        // Recorded as caption|text, so one string checks both.
        boxes.push_back(std::string(caption) + "|" + std::string(text));
    }
};

class PicLanTest : public ::testing::Test {
  protected:
    // SetUpFailures calls this again after Reset, so it rebuilds the plan, both attachments and
    // the settings from scratch.
    void SetUp() override {
        plan = FakePlan{};
        plan.initResults = {5};
        layer.Attach(nullptr, &host, nullptr);
        layer.AttachPicLan(&kFake);
        layer.settings.CommMethod = kMethodPicLan;
        layer.settings.HostName = "pic.host:2000";
    }
    BoxHost host;
    ConnectionLayer layer;
};

TEST(PicLanTarget, HostTextAndPorts) {
    struct Case {
        const char* name;
        const char* host;
        std::vector<uint16_t> ports;
    };
    // Host text is upper-cased. Ports may be split by commas, colons or spaces, and 65535 is the
    // port when none is usable: no colon, nothing after it, or a number above 65535.
    const Case cases[] = {
        {"pic.host", "PIC.HOST", {65535}},
        {"Pic:2000", "PIC", {2000}},
        {"pic:2000,2001", "PIC", {2000, 2001}},
        {"pic:2000:2001 2002", "PIC", {2000, 2001, 2002}},
        {"pic:", "PIC", {65535}},
        {"pic:99999", "PIC", {65535}},
    };
    for (const Case& c : cases) {
        const PlanTarget t = ParsePlanTarget(c.name);
        EXPECT_EQ(t.host, c.host) << c.name;
        EXPECT_EQ(t.ports, c.ports) << c.name;
    }
}

TEST_F(PicLanTest, OpensAfterBusyMemoryAndARefusedPort) {
    // The two -20 answers must not end the open: it still succeeds, and exactly one init call
    // carries argument 2, the first one that answers 4.
    plan.initResults = {-20, -20, 4};
    plan.findZeros = 2;
    // Port 2000 is refused with -14, so 2001 is tried next and its answer 3 opens the connection.
    plan.openResults = {-14, 3};
    layer.settings.HostName = "pic.host:2000,2001";
    ASSERT_EQ(layer.CommOpen(1), 0);
    EXPECT_TRUE(layer.CommIsOpen());
    EXPECT_EQ(plan.portsOpened, (std::vector<uint16_t>{2000, 2001}));
    EXPECT_EQ(plan.hostsSearched.back(), "PIC.HOST");
    // Two searches answer 0 and the third finds the server, so the host is searched three times.
    EXPECT_EQ(plan.hostsSearched.size(), 3u);
    EXPECT_EQ(layer.ConnectedHostName, "PIC.HOST");
    EXPECT_EQ(std::count(plan.calls.begin(), plan.calls.end(), "init 2"), 1);

    // 0x80 checks that a high byte survives the trip into the layer.
    plan.inbound = {'h', 'i', 0x80};
    EXPECT_EQ(layer.CommReadChar(false, false), 'h');
    layer.CommReceive(0);
    const uint8_t out[] = {1, 255, 13};
    EXPECT_TRUE(layer.CommSendBlock(out, 3));
    EXPECT_EQ(plan.written, B({1, 255, 13}));
    layer.CommSendBreak();
    plan.readError = -9;
    layer.CommReceive(0);
    // The int32 cast shows the read error keeps its sign when stored.
    EXPECT_EQ(int32_t(layer.CommLastError), -9);
    layer.CommClose();
    // The fake fails the first two closes, so three closes show CommClose repeats the close until
    // it succeeds.
    EXPECT_EQ(std::count(plan.calls.begin(), plan.calls.end(), "close"), 3);
    EXPECT_FALSE(layer.CommIsOpen());
}

TEST_F(PicLanTest, SetUpFailures) {
    struct Case {
        int16_t init, alloc;
        uint8_t result;
        const char* box;
    };
    // Init failures give 5 for -3 and 6 otherwise; an alloc failure gives 7. Only that one follows
    // a successful init, so only it also calls term.
    const Case cases[] = {
        {-3, 1, 5, "PicLan error on plan_init_mem|-3: no memory"},
        {-8, 1, 6, "PicLan error on plan_init_mem|-8: trouble"},
        {4, -2, 7, "PicLan error on alloc|-2: trouble"},
    };
    for (const Case& c : cases) {
        layer.Reset();  // a memory failure leaves the method unavailable
        SetUp();
        host.boxes.clear();
        plan.initResults = {c.init};
        plan.allocResult = c.alloc;
        EXPECT_EQ(layer.CommOpen(1), c.result);
        EXPECT_EQ(host.boxes, std::vector<std::string>{c.box});
        EXPECT_EQ(std::count(plan.calls.begin(), plan.calls.end(), "term"), c.result == 7);
    }
}

// A search that finds several servers, none, or never ends gives "unknown
// host", and the next open can still work.
TEST_F(PicLanTest, FailedOpenLeavesTheNextFree) {
    plan.serverCount = 2;
    EXPECT_EQ(layer.CommOpen(1), kCommUnknownHost);
    plan.serverCount = 0;
    EXPECT_EQ(layer.CommOpen(1), kCommUnknownHost);
    plan.findForever = true;
    // Even with the host's clock moving 1000 ms per call, the endless search must stop, after
    // fewer than 100 tries.
    host.msPerCall = 1000;
    EXPECT_EQ(layer.CommOpen(1), kCommUnknownHost);
    EXPECT_LT(plan.hostsSearched.size(), 100u);
    plan.findForever = false;
    plan.serverCount = 1;
    EXPECT_EQ(layer.CommOpen(1), 0);
    // Each of the three failed opens calls term once; the successful open adds none.
    EXPECT_EQ(std::count(plan.calls.begin(), plan.calls.end(), "term"), 3);
}

// The method is offered from the library's presence alone; the library loads
// once PicLan is the method in use, and only once.
TEST_F(PicLanTest, TheLibraryLoadsOnlyForThePicLanMethod) {
    // Static so the capture-free Load lambda can count its calls.
    static int loads;
    loads = 0;
    layer.AttachPicLanLibrary({.Present = [] { return true; },
                               .Load = [] {
                                   ++loads;
                                   return &kFake;
                               }});
    EXPECT_TRUE(layer.PicLan().Available());
    layer.settings.CommMethod = kMethodTelnet;
    layer.CommOpen(1);
    // Opening with another method must not load the library; Present alone made it available
    // above.
    EXPECT_EQ(loads, 0);
    layer.settings.CommMethod = kMethodPicLan;
    ASSERT_EQ(layer.CommOpen(1), 0);
    layer.CommClose();
    ASSERT_EQ(layer.CommOpen(1), 0);
    // A second open after close reuses the loaded table rather than loading again.
    EXPECT_EQ(loads, 1);
}

TEST(PicLanMissing, MethodUnavailable) {
    ConnectionLayer layer;
    layer.settings.CommMethod = kMethodPicLan;
    // Without any attached table, the PicLan method reports no library.
    EXPECT_EQ(layer.CommOpen(1), kCommNoLibrary);
}

}  // namespace
}  // namespace connections::testing
