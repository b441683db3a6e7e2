// A host that turns options on and off without end: DO and WILL of an option
// this side refuses, over and over, each answered by the negotiation table.
// The connection layer reads the storm from a loopback socket through its
// byte reader, as the terminal does, while the host drains the answers.
// Beside it, floods of commands that need no answer: IAC NOP, a subnegotiation
// far too long to keep, and a NEW-ENVIRON one full of junk, each against plain
// text of the same size; and the NOP flood and the text again inside a session
// the host encrypts with CAST-128 in 64-bit cipher feedback.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "connections/connection_layer.h"
#include "connections/posix_transport.h"
#include "connections/telnet_security/cast_feedback.h"

namespace {

struct QuietHost : connections::ConnectionHost {};

// The host: writes the storm and an end mark, and reads every answer, both at
// once so that neither side's socket buffer fills for good.
void RunHost(int listener, const std::string& storm, size_t& answered) {
    const int fd = accept(listener, nullptr, nullptr);
    size_t written = 0;
    answered = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        pollfd p{fd, short(POLLIN | (written < storm.size() ? POLLOUT : 0)), 0};
        if (poll(&p, 1, 5000) <= 0) break;
        if (p.revents & POLLOUT) {
            const ssize_t n =
                send(fd, storm.data() + written, storm.size() - written, MSG_NOSIGNAL);
            if (n > 0) written += size_t(n);
        }
        if (p.revents & (POLLIN | POLLHUP)) {
            const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            answered += size_t(n);
        }
    }
    close(fd);
}

enum Flood : int64_t { OptionStorm, PlainText, NopFlood, LongSubnegotiation, EnvironJunk };

namespace telsec = connections::telsec;

// The session key both ends agreed, and the host's initial vector.
constexpr uint8_t kSessionKey[40] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                     15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                     29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40};
constexpr uint8_t kHostIv[8] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};

// The bytes as the host sends them encrypted: it encrypts with the second
// half of the key, which this side decrypts with.
std::string Encrypted(const std::string& plain) {
    telsec::CastStreamProbe host;
    std::memcpy(host.key, kSessionKey + 16, 16);
    std::memcpy(host.iv, kHostIv, 8);
    std::string out(plain.size(), '\0');
    telsec::CastStreamRun(host, true, reinterpret_cast<const uint8_t*>(plain.data()),
                          reinterpret_cast<uint8_t*>(out.data()), plain.size());
    return out;
}

// This side's decryption, started as the ENCRYPT option starts it: the
// session key, then the host's initial vector.
void StartDecrypting(connections::ConnectionLayer& layer) {
    telsec::CastInit(telsec::kCast128Cfb64);
    telsec::CastSession(telsec::kCast128Cfb64, kSessionKey, 40, false);
    uint8_t is[9] = {telsec::kFb64Iv};
    std::memcpy(is + 1, kHostIv, 8);
    telsec::CastIs(telsec::kCast128Cfb64, is, 9);
    layer.EncryptInputHook = telsec::CastDecryptHook(telsec::kCast128Cfb64);
}

// The bytes of one flood of about the given size, followed by the end mark.
std::string MakeFlood(Flood kind, size_t size) {
    std::string bytes;
    bytes.reserve(size + 16);
    switch (kind) {
        case OptionStorm:
            while (bytes.size() < size) bytes += "\xFF\xFD\x63\xFF\xFB\x63";  // DO 99, WILL 99
            break;
        case PlainText:
            while (bytes.size() < size) bytes += "abcdef";
            break;
        case NopFlood:
            while (bytes.size() < size) bytes += "\xFF\xF1";
            break;
        case LongSubnegotiation:
        case EnvironJunk: {
            // IAC SB of an option nobody asked about, or NEW-ENVIRON IS, then
            // bytes without an IAC; only the final IAC SE ends it.
            bytes += kind == EnvironJunk ? std::string("\xFF\xFA\x27\x00", 4) : "\xFF\xFA\x63";
            for (size_t i = 0; bytes.size() < size; ++i) bytes += char('A' + i % 26);
            bytes += "\xFF\xF0";
            break;
        }
    }
    return bytes + "END";
}

// Range 0: the kind of flood; range 1: its size in bytes; range 2: 1 when the
// host encrypts it.
void BM_TelnetOptionStorm(benchmark::State& state) {
    const bool encrypted = state.range(2) != 0;
    std::string storm = MakeFlood(Flood(state.range(0)), size_t(state.range(1)));
    if (encrypted) storm = Encrypted(storm);
    size_t answered = 0;
    for (auto _ : state) {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 1);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        std::thread host(RunHost, listener, std::cref(storm), std::ref(answered));

        QuietHost neighbours;
        connections::PosixTransport socket;
        connections::ConnectionLayer layer;
        layer.Attach(&socket, &neighbours, nullptr);
        layer.settings.CommMethod = connections::kMethodTelnet;
        layer.settings.HostName = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        if (layer.CommOpen(1) != connections::kCommOk) {
            state.SkipWithError("connect failed");
            host.join();
            close(listener);
            return;
        }
        if (encrypted) StartDecrypting(layer);
        // The last three bytes read, kept without allocating: the reader's
        // own cost must not hide the layer's.
        uint32_t tail = 0;
        constexpr uint32_t kEnd = ('E' << 16) | ('N' << 8) | 'D';
        while (tail != kEnd) {
            if (!layer.CommInputReady(0)) {
                if (!layer.CommIsOpen()) break;
                socket.Wait(20);
                continue;
            }
            const int c = layer.CommReadChar(false, false);
            if (c < 0) continue;
            tail = ((tail << 8) | uint32_t(c)) & 0xFFFFFF;
        }
        layer.CommClose();
        host.join();
        close(listener);
    }
    state.counters["answer_bytes"] = double(answered);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(storm.size()));
}

}  // namespace

// The option storm is 600000 requests of three bytes each.
BENCHMARK(BM_TelnetOptionStorm)
    ->ArgNames({"flood", "bytes", "encrypted"})
    ->Args({OptionStorm, 1800000, 0})
    ->Args({PlainText, 1800000, 0})
    ->Args({NopFlood, 4 << 20, 0})
    ->Args({PlainText, 4 << 20, 0})
    ->Args({LongSubnegotiation, 8 << 20, 0})
    ->Args({PlainText, 8 << 20, 0})
    ->Args({EnvironJunk, 4 << 20, 0})
    ->Args({NopFlood, 4 << 20, 1})
    ->Args({PlainText, 4 << 20, 1})
    ->Args({LongSubnegotiation, 8 << 20, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
