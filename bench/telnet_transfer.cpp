// File transfers over a real Telnet line: telnetd on loopback (socat starts
// it on each connection, on the connection itself) runs the host's side,
// lrzsz or C-Kermit on the pseudo-terminal it gives,
// and the composed program reaches it over its Telnet connection and runs
// its own Kermit, XMODEM, XMODEM-1K, YMODEM and ZMODEM each way. Beside each case the
// same host program moves the same file to or from its own counterpart behind
// a minimal Telnet client (binary both ways, nothing else), the pace the
// program is measured against. Kermit runs twice: the terminal's own, and
// the library engine (a host-started receive), on its default settings and
// on 1024-byte packets with 27 windows. Each case is one transfer (wall time); the
// counter MB/s is the figure. VZ_TELNET_BENCH_KB sets the file size (default
// 2048 KB). VZ_TELNET_BENCH_DELAY_US puts a link with that one-way delay
// between both clients and telnetd (default 0: loopback itself). Needs root
// (telnetd), socat, lrzsz and C-Kermit.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../tests/common/child_process.h"
#include "../tests/common/transfer_fixtures.h"
#include "../tests/console/fake_console_window.h"
#include "app/composition.h"
#include "commands/settings_record.h"
#include "connections/comm_interface.h"
#include "connections/posix_transport.h"
#include "transfer/transfer_front_end.h"
#include "transfer/transfer_interface.h"

namespace {

size_t FileSize() {
    const char* kb = std::getenv("VZ_TELNET_BENCH_KB");
    const long n = kb ? std::atol(kb) : 2048;
    return size_t(n > 0 ? n : 2048) * 1024;
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool SameFile(const std::string& a, const std::string& b) {
    return transfer_test::ReadFile(a) == transfer_test::ReadFile(b);
}

// A socket bound to a loopback port the system chose, and that port.
int BindLoopback(uint16_t& port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return s;
}

uint16_t FreePort() {
    uint16_t port = 0;
    ::close(BindLoopback(port));
    return port;
}

int ConnectLoopback(uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    ::close(s);
    return -1;
}

// A link slower than loopback: each connection to its port is relayed to
// telnetd's, every read passed on a fixed delay after it arrived, each way.
// Loopback answers in tens of microseconds, faster than any line a user
// has; a few hundred microseconds is a quiet local network. The host's
// urgent data are read in line and passed on as plain bytes (the Telnet
// clients take a Data Mark met in line as a no-op).
class DelayedLink {
  public:
    DelayedLink(uint16_t target, long delayUs) : target_(target), delay_(delayUs) {
        listener_ = BindLoopback(port);
        ::listen(listener_, 4);
        std::thread([this] { Accept(); }).detach();
    }
    uint16_t port = 0;

  private:
    void Accept() {
        for (;;) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            const int host = ConnectLoopback(target_);
            if (host < 0) {
                ::close(client);
                continue;
            }
            const int on = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            ::setsockopt(host, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
            auto closed = std::make_shared<std::atomic<int>>(0);
            auto pass = [this, closed](int from, int to) {
                Pass(from, to);
                if (++*closed == 2) {
                    ::close(from);
                    ::close(to);
                }
            };
            std::thread(pass, client, host).detach();
            std::thread(pass, host, client).detach();
        }
    }
    // One direction: what comes in is held for the delay, then sent; the
    // wait for input ends early when the oldest held chunk falls due.
    void Pass(int from, int to) {
        using clock = std::chrono::steady_clock;
        std::deque<std::pair<clock::time_point, std::vector<uint8_t>>> held;
        std::vector<uint8_t> in(65536);
        bool open = true;
        while (open || !held.empty()) {
            timespec wait{0, 20000000};
            if (!held.empty()) {
                const auto left = held.front().first - clock::now();
                const long ns = long(std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
                wait = {0, ns > 0 ? ns : 0};
            }
            pollfd p{from, POLLIN, 0};
            if (open && ::ppoll(&p, 1, &wait, nullptr) > 0) {
                const ssize_t n = ::recv(from, in.data(), in.size(), 0);
                if (n > 0) {
                    held.emplace_back(clock::now() + std::chrono::microseconds(delay_),
                                      std::vector<uint8_t>(in.begin(), in.begin() + n));
                } else {
                    open = false;
                }
            } else if (!open && !held.empty()) {
                std::this_thread::sleep_until(held.front().first);
            }
            while (!held.empty() && held.front().first <= clock::now()) {
                const auto& bytes = held.front().second;
                size_t sent = 0;
                while (sent < bytes.size()) {
                    const ssize_t w = ::send(to, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                    if (w <= 0) return;
                    sent += size_t(w);
                }
                held.pop_front();
            }
        }
        ::shutdown(to, SHUT_WR);
    }

    uint16_t target_;
    long delay_;
    int listener_ = -1;
};

long LinkDelayUs() {
    const char* us = std::getenv("VZ_TELNET_BENCH_DELAY_US");
    return us ? std::atol(us) : 0;
}

// The host: telnetd, started by socat, runs host.sh, which runs the command in the
// file "command" in the host's folder on a raw line. Files to send lie in
// host/, files received land there too; the local side's folder is local/.
struct TelnetHost {
    transfer_test::TempFolder folder;
    std::string host = folder / "host";
    std::string local = folder / "local";
    size_t size = FileSize();
    uint16_t port = FreePort();
    test_process::Child socat;
    bool ready = false;

    TelnetHost() {
        std::filesystem::create_directories(host);
        std::filesystem::create_directories(local);
        const transfer_test::Bytes data = transfer_test::RandomBytes(size, 23);
        transfer_test::WriteFile(host + "/down.bin", data);
        transfer_test::WriteFile(local + "/up.bin", data);
        {
            std::ofstream script(folder / "host.sh");
            script << "#!/bin/sh\ncd '" << host
                   << "' || exit 1\nstty raw -echo\nexec sh -c \"$(cat '" << (folder / "command")
                   << "')\"\n";
        }
        std::filesystem::permissions(folder / "host.sh", std::filesystem::perms::owner_all);
        if (::geteuid() != 0 || ::access("/usr/sbin/telnetd", X_OK) != 0) return;
        const std::string listen =
            "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork";
        const std::string exec = "EXEC:/usr/sbin/telnetd -h -E " + (folder / "host.sh") + ",nofork";
        socat.pid = ::fork();
        if (socat.pid == 0) {
            ::setpgid(0, 0);
            test_process::Child::Exec({"socat", listen, exec}, folder.path(), folder / "socat.log");
        }
        for (int i = 0; i < 250 && !ready; ++i) {
            const int s = ConnectLoopback(port);
            ready = s >= 0;
            if (ready) ::close(s);
            if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (ready && LinkDelayUs() > 0) link = std::make_unique<DelayedLink>(port, LinkDelayUs());
    }

    // Where the clients connect: telnetd itself, or the delayed link to it.
    uint16_t ClientPort() const { return link ? link->port : port; }
    std::unique_ptr<DelayedLink> link;

    void Command(const std::string& command) {
        // The line stays open a while after the host's program: a close at
        // once would cut the transfer's last exchange.
        std::ofstream(folder / "command") << command << "; sleep 3\n";
        for (const char* name : {"/up.bin", "/UP.BIN"}) std::filesystem::remove(host + name);
        for (const char* name : {"/down.bin", "/DOWN.BIN"}) std::filesystem::remove(local + name);
    }
};

TelnetHost& Host() {
    static TelnetHost host;
    return host;
}

// One transfer: what the host runs, what runs on this side, and which way
// the file goes.
struct Case {
    std::string hostCommand;
    // The program's side: a transfer command with its arguments.
    std::function<bool(const std::string& local)> ours;
    // The yardstick's side: a program on this end of the minimal client.
    std::vector<std::string> theirs;
    bool download;
};

// The received copy: C-Kermit may send the name in upper case.
std::string Received(const TelnetHost& h, bool download) {
    const std::string folder = download ? h.local : h.host;
    const std::string name = download ? "/down.bin" : "/up.bin";
    if (std::filesystem::exists(folder + name)) return folder + name;
    return download ? folder + "/DOWN.BIN" : folder + "/UP.BIN";
}

bool Arrived(const TelnetHost& h, bool download) {
    const std::string copy = Received(h, download);
    std::error_code error;
    if (std::filesystem::file_size(copy, error) != h.size || error) return false;
    return SameFile(download ? h.host + "/down.bin" : h.local + "/up.bin", copy);
}

// A receiver has the whole file when it exits, a sender not always (lrzsz's
// may miss the last answer and hang): the copy is watched instead.
bool AwaitCopy(const TelnetHost& h, bool download) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
        if (Arrived(h, download)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void Report(benchmark::State& state, double seconds, bool good) {
    if (!good) state.SkipWithError("the file did not arrive whole");
    state.SetIterationTime(seconds);
    state.counters["MB/s"] = double(Host().size) / 1e6 / seconds;
}

// A user starts the transfer once the host's program runs. telnetd starts
// it only when the options are agreed, and lrzsz may drop what came before
// it set up its line: an XMODEM receiver's first "C" sent at once is lost
// and the host waits for the repeat ten seconds later. So the connection is
// served, as the idle terminal would, until the line has been quiet for a
// while or the host's program speaks (its first byte is left for the
// transfer), and the clock starts with the transfer command.
void SettleLine() {
    auto quietSince = std::chrono::steady_clock::now();
    const auto end = quietSince + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end && Since(quietSince) < 0.3) {
        connections::CommWaitInput(20);
        if (connections::CommBytesWaiting() == 0) continue;
        quietSince = std::chrono::steady_clock::now();
        // Reading is what answers the host's options.
        if (connections::CommReadChar(false, false) != connections::CommNothingReceived) {
            (void)connections::CommUnreadBytes(1);
            return;
        }
    }
}

// A download that ends this long after its copy was whole waited out the
// sender's last word (a finish time-out is about a second).
constexpr double kEndLostSeconds = 0.8;

// The composed program over its Telnet connection.
void Ours(benchmark::State& state, const Case& c) {
    TelnetHost& h = Host();
    if (!h.ready) {
        state.SkipWithError("no telnetd on loopback (needs root, socat and telnetd)");
        return;
    }
    static console_test::FakeConsoleWindow window;
    for (auto _ : state) {
        commands::ResetSettingsToDefaults();
        console_test::ResetConsoleForTest(window);
        app::ComposeProgram();
        transfer::InitKermit();
        h.Command(c.hostCommand);
        commands::Settings.DownloadLock = 0;
        commands::Settings.DownloadDir = h.local + "/";
        commands::Settings.XferWriteFailAction.Set(2);
        connections::PosixTransport tcp;
        connections::AttachProgramConnection(&tcp);
        connections::ResetCommLayer();
        commands::Settings.CommMethod = connections::CommMethodTelnet;
        // The host is asked for binary, as the minimal client asks too (the
        // program's own direction stays the network virtual terminal).
        commands::Settings.TelnetBinary = 1;
        commands::Settings.HostName = "127.0.0.1:" + std::to_string(h.ClientPort());
        if (connections::CommOpen(true) != 0u) {
            state.SkipWithError("the program did not connect");
            break;
        }
        SettleLine();
        const auto start = std::chrono::steady_clock::now();
        // An upload is timed, as the yardstick's is, to the moment the host
        // holds the whole copy. lrzsz's receiver drops its last answer when
        // it leaves (the line is flushed as it restores it), so a sender may
        // not hear that the end arrived: the program's reply is kept apart,
        // in the counter "reply_ok", instead of failing a copy that is whole.
        // A download is timed to the program's end of the transfer. lrzsz's
        // sender flushes its line as it leaves too, just after writing its
        // closing "OO": when the flush comes before telnetd has read them,
        // the "OO" are gone and the receiver waits out its finish time-outs
        // (three of about a second at the defaults) with the whole copy
        // stored. Such a run is timed to the whole copy and counted apart:
        // "end_lost" 1, the wait it cost in "end_wait_s".
        std::atomic<bool> stop{false};
        std::atomic<double> wholeAt{0};
        std::thread watch([&] {
            while (!stop && wholeAt == 0) {
                if (Arrived(h, c.download)) wholeAt = Since(start);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        const bool replied = c.ours(h.local);
        bool ok = replied;
        if (!c.download) ok = AwaitCopy(h, false);
        double seconds = Since(start);
        stop = true;
        watch.join();
        if (!c.download && wholeAt > 0) seconds = wholeAt;
        if (c.download) {
            const bool endLost = wholeAt > 0 && seconds - wholeAt > kEndLostSeconds;
            state.counters["end_lost"] = endLost ? 1 : 0;
            state.counters["end_wait_s"] = endLost ? seconds - wholeAt : 0;
            if (endLost) seconds = wholeAt;
        }
        connections::CommClose();
        connections::AttachProgramConnection(nullptr);
        state.counters["reply_ok"] = replied ? 1 : 0;
        Report(state, seconds, ok && Arrived(h, c.download));
    }
    console::SetScreenWindow(nullptr);
}

// A minimal Telnet client: asks for binary both ways, lets the host echo and
// suppress go-ahead, refuses everything else, and relays the data between
// the socket and a local program, undoing and doing the IAC doubling.
class MinimalClient {
  public:
    MinimalClient(int tcp, int program) : tcp_(tcp), program_(program) {
        const uint8_t ask[] = {255, 253, 0, 255, 251, 0};  // DO BINARY, WILL BINARY
        Write(tcp_, ask, sizeof ask);
        thread_ = std::thread([this] { Run(); });
    }
    ~MinimalClient() {
        stop_ = true;
        thread_.join();
    }

  private:
    static bool Write(int fd, const uint8_t* bytes, size_t n) {
        while (n > 0) {
            const ssize_t w = ::send(fd, bytes, n, MSG_NOSIGNAL);
            if (w <= 0) {
                if (w < 0 && errno == EAGAIN) {
                    pollfd p{fd, POLLOUT, 0};
                    ::poll(&p, 1, 10);
                    continue;
                }
                return false;
            }
            bytes += w;
            n -= size_t(w);
        }
        return true;
    }
    void Answer(uint8_t command, uint8_t option) {
        const bool wanted = option == 0 || (command == 251 && (option == 1 || option == 3));
        uint8_t reply = 0;
        if (command == 253) reply = wanted ? 251 : 252;  // DO: WILL or WONT
        if (command == 251) reply = wanted ? 253 : 254;  // WILL: DO or DONT
        if (reply == 0) return;
        // Each option is answered once; repeats of an answer are ignored.
        const int key = (command == 253 ? 0 : 256) + option;
        if (answered_[key]) return;
        answered_[key] = true;
        const uint8_t bytes[] = {255, reply, option};
        Write(tcp_, bytes, 3);
    }
    void Run() {
        std::vector<uint8_t> in(65536), out;
        while (!stop_) {
            pollfd p[2] = {{tcp_, POLLIN, 0}, {program_, POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0) continue;
            if (p[0].revents & (POLLIN | POLLHUP)) {
                const ssize_t n = ::recv(tcp_, in.data(), in.size(), 0);
                if (n <= 0) return;
                out.clear();
                for (ssize_t i = 0; i < n; ++i) {
                    const uint8_t b = in[size_t(i)];
                    switch (state_) {
                        case 0:
                            if (b == 255) {
                                state_ = 1;
                            } else {
                                out.push_back(b);
                            }
                            break;
                        case 1:
                            if (b == 255) {
                                out.push_back(b);
                                state_ = 0;
                            } else if (b >= 251 && b <= 254) {
                                command_ = b;
                                state_ = 2;
                            } else {
                                state_ = b == 250 ? 3 : 0;
                            }
                            break;
                        case 2:
                            Answer(command_, b);
                            state_ = 0;
                            break;
                        default:  // in a subnegotiation, up to IAC SE
                            if (state_ == 4 && b == 240)
                                state_ = 0;
                            else
                                state_ = b == 255 ? 4 : 3;
                            break;
                    }
                }
                if (!Write(program_, out.data(), out.size())) return;
            }
            if (p[1].revents & (POLLIN | POLLHUP)) {
                const ssize_t n = ::read(program_, in.data(), in.size());
                if (n <= 0) return;
                out.clear();
                for (ssize_t i = 0; i < n; ++i) {
                    out.push_back(in[size_t(i)]);
                    if (in[size_t(i)] == 255) out.push_back(255);
                }
                if (!Write(tcp_, out.data(), out.size())) return;
            }
        }
    }

    int tcp_, program_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    int state_ = 0;
    uint8_t command_ = 0;
    bool answered_[512] = {};
};

void Theirs(benchmark::State& state, const Case& c) {
    TelnetHost& h = Host();
    if (!h.ready) {
        state.SkipWithError("no telnetd on loopback (needs root, socat and telnetd)");
        return;
    }
    for (auto _ : state) {
        h.Command(c.hostCommand);
        const int tcp = ConnectLoopback(h.ClientPort());
        if (tcp < 0) {
            state.SkipWithError("no connection to telnetd");
            break;
        }
        test_process::Child program;
        const auto start = std::chrono::steady_clock::now();
        const int end = program.StartOnSocket(c.theirs, h.local, h.folder / "theirs.log");
        bool ok = false;
        {
            MinimalClient client(tcp, end);
            ok = c.download ? program.Wait(120000) == 0 : AwaitCopy(h, false);
        }
        const double seconds = Since(start);
        ::close(end);
        ::close(tcp);
        Report(state, seconds, ok && Arrived(h, c.download));
    }
}

// C-Kermit wants a terminal: socat gives it one on the relay's socket.
std::vector<std::string> OnPty(const std::string& command) {
    return {"socat", "-", "EXEC:" + command + ",pty,rawer,ctty,setsid"};
}

void Register() {
    const std::string kermit = "kermit -Y -B -q -i";
    auto command = [](auto fn, std::string args) {
        return [fn, args](const std::string& local) {
            std::string reply;
            std::string expanded = args;
            const size_t at = expanded.find('@');
            if (at != std::string::npos) expanded.replace(at, 1, local);
            fn(expanded, reply);
            return reply == "00";
        };
    };
    // lrzsz's rx and rb throw away their unread input just after writing
    // each acknowledgement. A block that reaches the host's line in that
    // moment is lost: the receiver waits out its 5-second time-out, and a
    // further second after the sender's repeat, before the block is taken.
    // A sender that answers an acknowledgement quickly loses that race more
    // often than a slow one, so an upload's figure here can grow by about
    // six seconds a lost block from one run to the next.
    // lrzsz's notices ("rx: ready to receive", even with -q) go to its error
    // stream, which is the line: a user sees them on the screen before
    // starting the transfer, but here the transfer starts at once and an
    // engine (or the yardstick's lrzsz) would take them for its peer's first
    // answer. The host commands send that stream elsewhere.
    const Case cases[] = {
        {kermit + " -s down.bin",
         [](const std::string& local) {
             // The terminal's Kermit receives into the current folder.
             const auto here = std::filesystem::current_path();
             std::filesystem::current_path(local);
             const bool ok = transfer::KermitReceiveFiles("", false);
             std::filesystem::current_path(here);
             return ok;
         },
         OnPty(kermit + " -r"), true},
        {kermit + " -r",
         [](const std::string& local) {
             return transfer::KermitSendFiles(local + "/up.bin", false);
         },
         OnPty(kermit + " -s up.bin"), false},
        // The library engine, as the host's Kermit start meets it with
        // automatic receive on: on the settings' defaults, then on long
        // packets and windows.
        {kermit + " -s down.bin", command(transfer::KermitReceiveCommand, ""),
         OnPty(kermit + " -r"), true},
        {kermit + " -s down.bin",
         [receive = command(transfer::KermitReceiveCommand, "")](const std::string& local) {
             commands::Settings.KermitMaxLen.Set(1024);
             commands::Settings.KermitUseWindows = 1;
             commands::Settings.KermitWindows.Set(27);
             return receive(local);
         },
         OnPty(kermit + " -r"), true},
        {"sx -b down.bin 2>/dev/null",
         command(transfer::XmodemReceiveCommand, "-C \"@/down.bin\""),
         {"rx", "-b", "-c", "down.bin"},
         true},
        {"rx -b -c up.bin 2>/dev/null",
         command(transfer::XmodemSendCommand, "\"@/up.bin\""),
         {"sx", "-b", "up.bin"},
         false},
        {"sx -k -b down.bin 2>/dev/null",
         command(transfer::XmodemReceiveCommand, "-K \"@/down.bin\""),
         {"rx", "-b", "-c", "down.bin"},
         true},
        {"rx -b -c up.bin 2>/dev/null",
         command(transfer::XmodemSendCommand, "-K \"@/up.bin\""),
         {"sx", "-k", "-b", "up.bin"},
         false},
        {"sb -k -b down.bin 2>/dev/null",
         command(transfer::YmodemReceiveCommand, ""),
         {"rb", "-b", "-y"},
         true},
        {"rb -b -y 2>/dev/null",
         command(transfer::YmodemSendCommand, "\"@/up.bin\""),
         {"sb", "-k", "-b", "up.bin"},
         false},
        {"sz -b -q down.bin 2>/dev/null",
         command(transfer::ZmodemReceiveCommand, ""),
         {"rz", "-b", "-y", "-q"},
         true},
        {"rz -b -y -q 2>/dev/null",
         command(transfer::ZmodemSendCommand, "\"@/up.bin\""),
         {"sz", "-b", "-q", "up.bin"},
         false},
    };
    const char* const names[] = {"Kermit/download",
                                 "Kermit/upload",
                                 "KermitEngine/download",
                                 "KermitEngine1024w27/download",
                                 "Xmodem/download",
                                 "Xmodem/upload",
                                 "Xmodem1K/download",
                                 "Xmodem1K/upload",
                                 "Ymodem/download",
                                 "Ymodem/upload",
                                 "Zmodem/download",
                                 "Zmodem/upload"};
    static_assert(std::size(names) == std::size(cases));
    auto add = [](const std::string& name, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case c = cases[i];
        add(std::string(names[i]) + "/program", [c](benchmark::State& s) { Ours(s, c); });
        add(std::string(names[i]) + "/minimal_client", [c](benchmark::State& s) { Theirs(s, c); });
    }
}

const int registered = (Register(), 0);

}  // namespace
