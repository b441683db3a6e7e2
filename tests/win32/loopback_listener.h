#pragma once
// A listening socket on a free loopback port, for the tests' own small servers.

#include <winsock2.h>

#include <cstdint>

namespace win32_test {

// Starts Winsock and listens on 127.0.0.1 at a port the system picks, which
// is put in port.
inline SOCKET ListenOnLoopback(uint16_t& port) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int size = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
    port = ntohs(a.sin_port);
    listen(listener, 4);
    return listener;
}

}  // namespace win32_test
