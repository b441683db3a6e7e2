/*
 * Stands in for a network connection: setup, connect, options and sends all succeed at once, while
 * lookups and NameOf fail. Receive serves the bytes from pos onwards in pieces of at most chunk
 * bytes, so the default of 1 delivers a byte per call; data and size must be set before use.
 */
#pragma once

// A socket for the fuzz targets: the host sends the fuzz input in chunks and
// every reply is taken.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "connections/transport.h"

namespace fuzzing {

using platform::Progress;

class ScriptedSocket : public platform::Transport {
  public:
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    size_t chunk = 1;

    bool Startup() override { return true; }
    void Shutdown() override {}
    // Always would-block, so a -1 from Receive reads as no data yet rather than an error.
    int32_t LastError() override { return platform::kSockWouldBlock; }
    bool Open() override { return true; }
    bool Bind(uint16_t) override { return true; }
    void Close() override {}
    Progress StartLookup(std::string_view, platform::Ipv4Address&, int32_t&) override {
        return Progress::Failed;
    }
    Progress PollLookup(platform::Ipv4Address&, int32_t&) override { return Progress::Failed; }
    Progress LookupNow(std::string_view, platform::Ipv4Address&, int32_t&) override {
        return Progress::Failed;
    }
    Progress StartConnect(const platform::Ipv4Address&, uint16_t, int32_t&) override {
        return Progress::Done;
    }
    Progress PollConnect(int32_t&) override { return Progress::Done; }
    void CancelPending() override {}
    int32_t Send(const uint8_t*, int32_t count) override { return count; }
    int32_t Receive(uint8_t* bytes, int32_t count) override {
        if (pos >= size) return -1;  // would block: the host is silent, not gone
        // The smallest of the bytes left, chunk and count: with size 10, pos 8, chunk 4 and count
        // 100, two bytes are copied.
        size_t n = std::min({size - pos, chunk, size_t(count)});
        for (size_t i = 0; i < n; ++i) bytes[i] = data[pos + i];
        pos += n;
        return int32_t(n);
    }
    int32_t Peek(uint8_t*, int32_t) override { return -1; }
    // Reports no more than the next Receive would return.
    int32_t BytesAvailable() override { return int32_t(std::min(size - pos, chunk)); }
    int Readable() override { return pos < size; }
    bool SetNonBlocking() override { return true; }
    bool SetOption(platform::SocketOption, int32_t) override { return true; }
    // Every option reads back as 0 and succeeds.
    bool GetOption(platform::SocketOption, int32_t& v) override { return v = 0, true; }
    bool LocalAddress(platform::Ipv4Address&, uint16_t&) override { return true; }
    bool NameOf(const platform::Ipv4Address&, std::string&) override { return false; }
    platform::NotifyResult EnsureNotifications(bool, bool) override {
        return platform::NotifyResult::Polled;
    }
    void ForgetNotifications() override {}
    void Wait(int32_t) override {}
    void WaitWritable(int32_t) override {}
};

}  // namespace fuzzing
