// What a server says on the native FTP client's control connection: the
// input is served on loopback as the server's every word, the client logs in,
// asks for and changes its directory, and the last reply is read back into
// the program's response buffer, as a failure shows it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

#include "ftp/internet_library.h"
#include "ftp/posix_internet.h"

namespace {

// A listener on a free loopback port; its port, or 0.
int Listen(uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Says everything, then listens to the client until it hangs up.
void Serve(int listener, const uint8_t* data, size_t size) {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) break;
        data += n;
        size -= size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
    char sink[1024];
    while (::recv(fd, sink, sizeof sink, 0) > 0) {
    }
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool loaded = [] {
        ftp::SetInternetLibraryLoader(ftp::LoadPosixInternet);
        return ftp::LoadWinInet();
    }();
    if (!loaded) return 0;
    uint16_t port = 0;
    const int listener = Listen(port);
    if (listener < 0) return 0;
    std::thread server(Serve, listener, data, size);
    const ftp::InternetFunctions& f = ftp::InternetLibrary.Functions;
    const ftp::InetHandle internet = f.InternetOpen("fuzz", 0, nullptr, nullptr, 0);
    const ftp::InetHandle connection =
        f.InternetConnect(internet, "127.0.0.1", port, "u", "p", ftp::kInternetServiceFtp, 0, 0);
    if (connection != 0) {
        char directory[64];
        uint32_t length = sizeof directory;
        if (f.FtpGetCurrentDirectory(connection, directory, &length) && length >= sizeof directory)
            __builtin_trap();
        f.FtpSetCurrentDirectory(connection, "sub");
    }
    ftp::InetLastResponse();
    if (std::strlen(ftp::InternetLibrary.InetResponseText) >= sizeof ftp::InternetLibrary.InetResponseText)
        __builtin_trap();
    if (connection != 0) f.InternetCloseHandle(connection);
    f.InternetCloseHandle(internet);
    server.join();
    ::close(listener);
    return 0;
}
