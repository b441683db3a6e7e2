#pragma once
// The servers the FTP and URL tests talk to, each started on a free port of
// loopback in a private folder and killed on every way out: pyftpdlib (with
// an optional throttle), vsftpd under a system user of the test's own, and
// Python's http.server.

#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../common/child_process.h"
#include "../common/peer_required.h"
#include "peer_support.h"
#include "../common/file_contents.h"

namespace ftp_peers {

inline std::string TempFolder(const char* stem) {
    std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
    return ::mkdtemp(pattern.data());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

using test_files::ReadFile;

// Every byte value, in an order that shows a lost, doubled or moved piece.
inline std::string BinaryBytes(size_t size) {
    std::string s(size, '\0');
    uint32_t x = 0x9E3779B9u;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = char(x >> 24);
    }
    return s;
}

// A program whose first line of output, on a socket, is the port it took.
class PortServer {
  public:
    ~PortServer() { Stop(); }
    bool Start(const std::vector<std::string>& argv, const std::string& folder,
               const std::string& marker = {}) {
        fd_ = child_.StartOnSocket(argv, folder, folder + "/.server.err");
        if (fd_ < 0) return false;
        std::string line;
        while (port_ == 0) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) return false;
            char c;
            if (::read(fd_, &c, 1) != 1) return false;
            if (c != '\n') {
                line += c;
                continue;
            }
            // The port is the last number on the line that carries the marker.
            if (line.find(marker) != std::string::npos) {
                size_t end = line.find_last_of("0123456789");
                size_t start = end;
                while (start > 0 && std::isdigit(uint8_t(line[start - 1]))) --start;
                if (end != std::string::npos)
                    port_ = uint16_t(std::stoi(line.substr(start, end - start + 1)));
            }
            line.clear();
        }
        return true;
    }
    void Stop() {
        child_.Kill();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    uint16_t Port() const { return port_; }

  private:
    test_process::Child child_;
    int fd_ = -1;
    uint16_t port_ = 0;
};

inline bool HavePyftpdlib() {
    return std::system("/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null") == 0;
}

// pyftpdlib serving root to user/password; rate limits the data connections;
// options are the server script's own ("--bind=127.0.0.2", "--pass-log=FILE").
inline bool StartPyftpdlib(PortServer& server, const std::string& root, const std::string& user,
                           const std::string& password, int rate = 0,
                           const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv = {"/usr/bin/python3", VZ_SOURCE_DIR "/tests/peers/ftp_server.py"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {root, user, password});
    if (rate > 0) argv.push_back(std::to_string(rate));
    return server.Start(argv, root);
}

// Python's http.server serving root.
inline bool StartHttpServer(PortServer& server, const std::string& root) {
    return server.Start({"/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                         "--directory", root},
                        root, "Serving HTTP");
}

}  // namespace ftp_peers
