/*
 * Opens and runs a connection through the PicLan client library's function table. The line keeps
 * the library's memory handle and connection block, and the method's state byte lives in the
 * caller's slot. Open sets up memory, allocates a block, polls a server search, then polls an open
 * for each requested port. Any failure after allocation hands everything back through Release.
 * Close and Shutdown both release and reset the state to loaded.
 */
#include "connections/piclan.h"

#include <algorithm>
#include <cctype>

#include "connections/connection_host.h"

namespace connections {

namespace {

// Library result codes, compared with results after PlanResult has sign-extended their low half.
constexpr int16_t kMemoryBusy = -20;
constexpr int16_t kNoMemory = -3;
constexpr int16_t kPortRefused = -14;
// The library's searches and opens are polled; a server that never answers
// must not hold the program for ever.
constexpr uint32_t kSearchLimitMs = 30000;
constexpr int kCloseAttempts = 100;
constexpr int kMemoryAttempts = 1000;
// Values written to the caller's state byte: loaded before Open and after Release, allocated once
// a block exists, open after success, unavailable when memory setup fails.
constexpr uint8_t kStateLoaded = 1;
constexpr uint8_t kStateAllocated = 2;
constexpr uint8_t kStateOpen = 3;
constexpr uint8_t kStateUnavailable = 4;

bool Passed(uint32_t now, uint32_t deadline) {
    // Compares through a signed difference so a wrapping millisecond clock still works: with
    // deadline 0xFFFFFFF0 and now 0x10 the difference is 0x20, so the deadline has passed.
    return int32_t(now - deadline) >= 0;
}

}  // namespace

PlanTarget ParsePlanTarget(std::string_view hostName) {
    PlanTarget t;
    const size_t colon = hostName.find(':');
    for (char c : hostName.substr(0, colon)) t.host += char(std::toupper(uint8_t(c)));
    if (colon != std::string_view::npos) {
        uint32_t value = 0;
        bool digits = false;
        for (char c : hostName.substr(colon + 1)) {
            if (c >= '0' && c <= '9') {
                // Each digit folds into the value, capped at 65535, so "99999" gives 65535. Any
                // non-digit ends a port, so "host:23,24" gives HOST with ports 23 and 24, and runs
                // of separators add nothing.
                value = std::min<uint32_t>(value * 10 + uint32_t(c - '0'), 65535);
                digits = true;
            } else if (digits) {
                t.ports.push_back(uint16_t(value));
                value = 0;
                digits = false;
            }
        }
        if (digits) t.ports.push_back(uint16_t(value));
    }
    // With no colon, or no digits after it as in "host:x", the single port is 65535.
    if (t.ports.empty()) t.ports.push_back(65535);
    return t;
}

void PicLanLine::ErrorBox(int16_t code, std::string_view caption, ConnectionHost& host) {
    char text[256] = {};
    // One byte less than the buffer is offered and the last byte is zeroed again, so the text ends
    // in a terminator whatever the library writes.
    plan_->plan_error_message_win(code, text, int16_t(sizeof text - 1));
    text[sizeof text - 1] = 0;
    host.CaptionedMessageBox(std::to_string(code) + ": " + text, caption);
}

uint8_t PicLanLine::Open(std::string_view hostName, uint8_t& state, std::string& connectedHost,
                         ConnectionHost& host) {
    if (plan_ == nullptr || state != kStateLoaded) return 6;
    int16_t memory = kMemoryBusy;
    // The attempt number goes to the library on each try. After kMemoryAttempts busy answers,
    // memory is still kMemoryBusy and is reported like any other failure, returning 6.
    for (int16_t i = 0; memory == kMemoryBusy && i < kMemoryAttempts; ++i)
        memory = PlanResult(plan_->plan_init_mem(1, 16, i, 16, 0));
    if (memory < 0) {
        ErrorBox(memory, "PicLan error on plan_init_mem", host);
        state = kStateUnavailable;
        return memory == kNoMemory ? 5 : 6;
    }
    memory_ = memory;
    const int16_t connection = PlanResult(plan_->plan_alloc_plcb(memory_, 2, 2));
    if (connection < 0) {
        ErrorBox(connection, "PicLan error on alloc", host);
        // An allocation failure gives the memory back but leaves the state at loaded.
        plan_->plan_term_mem(memory_, 0);
        memory_ = -1;
        return 7;
    }
    connection_ = connection;
    state = kStateAllocated;
    auto fail = [&] {
        // The block and memory go back, so that the next open can work.
        Release(state);
        return uint8_t(8);
    };
    if (hostName.empty()) return fail();
    const PlanTarget target = ParsePlanTarget(hostName);
    connectedHost = target.host;
    // One deadline covers both the server search and every port's open, so the whole wait is
    // bounded by kSearchLimitMs.
    const uint32_t deadline = host.Milliseconds() + kSearchLimitMs;
    int16_t count = 0;
    while (PlanResult(plan_->plan_find_servers(connection_, target.host.c_str(), &count)) == 0) {
        if (Passed(host.Milliseconds(), deadline) || !host.KeepWaiting()) return fail();
    }
    // Only a search that finds exactly one server goes on; none or several fail.
    if (count != 1) return fail();
    uint8_t server[40] = {};
    plan_->plan_get_server(connection_, 0, server);
    int16_t result = 0;
    for (size_t p = 0; p < target.ports.size(); ++p) {
        while ((result = PlanResult(plan_->plan_open(connection_, 2, server, target.ports[p], 0,
                                                     connectionRecord_))) == 0) {
            if (Passed(host.Milliseconds(), deadline) || !host.KeepWaiting()) return fail();
        }
        // Only a refusal moves on to the next port; any other answer, success or error, ends the
        // loop.
        if (result != kPortRefused) break;
    }
    if (result <= 0) return fail();
    state = kStateOpen;
    host.UpdateWindowTitle();
    return 0;
}

int32_t PicLanLine::Read(uint8_t* bytes, int32_t room) {
    LastResult = PlanResult(plan_->plan_read(connection_, bytes, int16_t(std::min(room, 32767))));
    return LastResult;
}

int32_t PicLanLine::Write(const uint8_t* bytes, int32_t count) {
    LastResult = PlanResult(plan_->plan_write(connection_, bytes, int16_t(std::min(count, 32767))));
    return LastResult;
}

void PicLanLine::Break() {
    if (plan_ != nullptr && connection_ >= 0) plan_->plan_break(connection_);
}

void PicLanLine::Release(uint8_t& state) {
    if (plan_ == nullptr) return;
    if (connection_ >= 0) {
        // The close is polled while it answers 0, at most kCloseAttempts times; the block and
        // memory are dropped whatever the last answer was.
        for (int i = 0; i < kCloseAttempts && PlanResult(plan_->plan_close(connection_)) == 0;
             ++i) {
        }
    }
    connection_ = -1;
    if (memory_ >= 0) plan_->plan_term_mem(memory_, 0);
    memory_ = -1;
    state = kStateLoaded;
}

void PicLanLine::Close(uint8_t& state) {
    Release(state);
}

void PicLanLine::Shutdown(uint8_t& state) {
    Release(state);
}

}  // namespace connections
