// COPY from a URL as the composed program runs it, against Python's
// http.server and a server that stops sending before the length it gave or
// answers with an error page: the reply says whether the whole file arrived.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../emulation/terminal_test_fixture.h"
#include "app/composition.h"
#include "commands/interpreter.h"
#include "ftp/internet_library.h"
#include "ftp/posix_internet.h"
#include "ftp_peers.h"

namespace {

using namespace ftp_peers;

// Answers "/e404" and "/e500" with an error page of that status and any other
// path with a length of a megabyte and 5000 bytes of body.
constexpr const char* kShortServer = R"(
import socket
s = socket.socket()
s.bind(('127.0.0.1', 0))
s.listen(5)
print('Serving HTTP on port %d' % s.getsockname()[1], flush=True)
while True:
    c, _ = s.accept()
    path = c.recv(65536).split(b' ')[1]
    if path in (b'/e404', b'/e500'):
        page = b'<html>error page</html>'
        c.sendall(b'HTTP/1.0 ' + path[2:] + b' Error\r\nContent-Length: %d\r\n\r\n' % len(page) + page)
    else:
        c.sendall(b'HTTP/1.0 200 OK\r\nContent-Length: 1000000\r\n\r\n' + b'x' * 5000)
    c.close()
)";

class UrlCopy : public emulation_test::TerminalTest {
  protected:
    void BeforeType() override { app::ComposeProgram(); }
    void SetUp() override {
        root = TempFolder("vz-urlcopy");
        local = TempFolder("vz-urlcopy-local");
        Start("VT220");
        ftp::SetInternetLibraryLoader(ftp::LoadPosixInternet);
    }
    void TearDown() override {
        ftp::SetInternetLibraryLoader(nullptr);
        TerminalTest::TearDown();
        http.Stop();
        std::filesystem::remove_all(root);
        std::filesystem::remove_all(local);
    }
    std::string Reply() { return commands::Interpreter.FunctionReply.Str(); }

    PortServer http;
    std::string root, local;
};

// Past the 16 MB that the copy once held in memory, and not a whole number of pieces.
TEST_F(UrlCopy, AFileOfSeventeenMegabytesArrivesWhole) {
    std::string data = BinaryBytes((17u << 20) + 12345);
    WriteFile(root + "/big.bin", data);
    ASSERT_TRUE(StartHttpServer(http, root));
    const std::string target = local + "/big.bin";
    commands::ExecuteFunction("COPY/S http://127.0.0.1:" + std::to_string(http.Port()) +
                              "/big.bin " + target);
    EXPECT_EQ(Reply(), "00");
    ASSERT_EQ(std::filesystem::file_size(target), data.size());
    EXPECT_TRUE(ReadFile(target) == data);
}

// A stream that stops early and an error page: the copy fails, and the file it
// would have replaced is left as it was (or not made).
TEST_F(UrlCopy, AStreamThatStopsEarlyOrAnErrorPageIsAFailedCopy) {
    ASSERT_TRUE(http.Start({"/usr/bin/python3", "-u", "-c", kShortServer}, root, "Serving HTTP"));
    for (const char* path : {"/cut.bin", "/e404", "/e500"}) {
        for (const bool existed : {false, true}) {
            SCOPED_TRACE(std::string(path) + (existed ? ", an old target" : ", no target"));
            const std::string target = local + "/OLD.BIN";
            std::filesystem::remove(target);
            if (existed) WriteFile(target, "the old content");
            commands::ExecuteFunction("COPY/S http://127.0.0.1:" + std::to_string(http.Port()) +
                                      path + " " + target);
            EXPECT_EQ(Reply(), "01");
            EXPECT_EQ(std::filesystem::exists(target), existed);
            if (existed) EXPECT_EQ(ReadFile(target), "the old content");
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(local),
                                    std::filesystem::directory_iterator()),
                      existed ? 1 : 0);
        }
    }
}

}  // namespace
