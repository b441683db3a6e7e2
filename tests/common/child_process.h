#pragma once
// A program the tests start as a peer: run in a folder of its own with its
// standard error going to a file, its exit code awaited for a while, and the
// whole process group killed on every way out.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace test_process {

class Child {
  public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Kill(); }
    pid_t pid = -1;

    // In a child just forked: argv run in folder with its standard error
    // going to the file errors; never returns.
    [[noreturn]] static void Exec(const std::vector<std::string>& argv, const std::string& folder,
                                  const std::string& errors) {
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::dup2(::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }

    // Starts argv as Exec does, in a process group of its own, with one end
    // of a new socket pair as its standard input and output; returns the
    // other end, or -1 when there is no pair or no process.
    int StartOnSocket(const std::vector<std::string>& argv, const std::string& folder,
                      const std::string& errors) {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
        pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            ::dup2(sv[1], 0);
            ::dup2(sv[1], 1);
            Exec(argv, folder, errors);
        }
        ::close(sv[1]);
        if (pid < 0) {
            ::close(sv[0]);
            return -1;
        }
        return sv[0];
    }

    // The exit code once it ended by itself within the time, else -1 (and
    // it is killed: a sender that missed the last answer hangs); idle runs
    // between looks.
    template <typename Idle>
    int Wait(int milliseconds, Idle idle) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (pid > 0) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > end) break;
            idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Kill();
        return -1;
    }
    int Wait(int milliseconds) {
        return Wait(milliseconds, [] {});
    }

    void Kill() {
        if (pid <= 0) return;
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

}  // namespace test_process
