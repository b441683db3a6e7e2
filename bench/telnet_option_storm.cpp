// A host that turns options on and off without end: DO and WILL of an option
// this side refuses, over and over, each answered by the negotiation table.
// The connection layer reads the storm from a loopback socket through its
// byte reader, as the terminal does, while the host drains the answers.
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

// Range 0: requests in the storm; range 1: 1 sends plain text of the same
// size instead, the pace the storm is measured against.
void BM_TelnetOptionStorm(benchmark::State& state) {
    const int requests = int(state.range(0));
    const bool plain = state.range(1) != 0;
    std::string storm;
    for (int i = 0; i < requests / 2; ++i)
        storm += plain ? "abcdef" : "\xFF\xFD\x63\xFF\xFB\x63";  // DO 99, WILL 99
    storm += "END";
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
        std::string tail;
        while (tail != "END") {
            if (!layer.CommInputReady(0)) {
                if (!layer.CommIsOpen()) break;
                socket.Wait(20);
                continue;
            }
            const int c = layer.CommReadChar(false, false);
            if (c < 0) continue;
            tail = (tail + char(c)).substr(tail.size() >= 2 ? tail.size() - 2 : 0);
        }
        layer.CommClose();
        host.join();
        close(listener);
    }
    state.counters["answer_bytes"] = double(answered);
    state.SetItemsProcessed(state.iterations() * requests);
}

}  // namespace

BENCHMARK(BM_TelnetOptionStorm)
    ->Args({600000, 0})
    ->Args({600000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
