#pragma once
// An HTTP server on loopback that states a body's length: "/whole" gets all of
// it, "/e404" and "/e500" a whole error page of that status, any other path a
// tenth and then the close, as a server that stops halfway. One thread, one
// connection at a time.

#include <winsock2.h>

#include <cstddef>
#include <string>
#include <thread>

#include "loopback_listener.h"

namespace win32_test {

class LengthServer {
  public:
    static constexpr size_t kLength = 50000;
    LengthServer() {
        listener_ = ListenOnLoopback(port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LengthServer() {
        closesocket(listener_);
        thread_.join();
    }
    std::string Url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    void Serve() {
        std::string body;
        for (size_t i = 0; i < kLength; ++i) body += char('a' + i % 26);
        for (;;) {
            const SOCKET c = accept(listener_, nullptr, nullptr);
            if (c == INVALID_SOCKET) return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int n = recv(c, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, size_t(n));
            }
            const bool whole = request.rfind("GET /whole ", 0) == 0;
            std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(kLength) +
                                "\r\n\r\n" + body.substr(0, whole ? kLength : kLength / 10);
            for (const char* status : {"404", "500"}) {
                if (request.rfind(std::string("GET /e") + status + " ", 0) != 0) continue;
                const std::string page = "<html>error page</html>";
                reply = std::string("HTTP/1.0 ") + status +
                        " Error\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" +
                        page;
            }
            send(c, reply.data(), int(reply.size()), 0);
            shutdown(c, SD_SEND);
            closesocket(c);
        }
    }
    SOCKET listener_ = INVALID_SOCKET;
    uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace win32_test
