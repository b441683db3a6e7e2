// The file-or-URL stream reading URLs from Python's http.server and an FTP
// server through the native Internet functions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ftp/file_url_stream.h"
#include "ftp/internet_library.h"
#include "ftp/posix_internet.h"
#include "ftp_peers.h"

namespace {

using namespace ftp_peers;

// The tests share one HTTP server serving one folder, set up once for the whole suite.
class UrlStream : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        root = TempFolder("vz-url");
        // The same bytes are written to disk and kept in data, so the tests can compare whatever
        // the stream delivers against them.
        data = BinaryBytes(100000);  // several buffers' worth
        WriteFile(root + "/big.bin", data);
        WriteFile(root + "/four", "abcd");
        ASSERT_TRUE(StartHttpServer(http, root));
        // The base ends in a slash, so a file name appended to it forms the URL.
        base = "http://127.0.0.1:" + std::to_string(http.Port()) + "/";
    }
    static void TearDownTestSuite() {
        http.Stop();
        std::filesystem::remove_all(root);
    }
    // Each test installs the POSIX Internet loader, and TearDown removes it.
    // OpenFailuresSetResultOne also clears it partway through.
    void SetUp() override { ftp::SetInternetLibraryLoader(ftp::LoadPosixInternet); }
    void TearDown() override { ftp::SetInternetLibraryLoader(nullptr); }

    static inline PortServer http;
    static inline std::string root, data, base;
};

TEST_F(UrlStream, ReadsAWholeFileInPiecesAndReportsItsPosition) {
    ftp::UrlFile s;
    ftp::StreamAssign(s, base + "big.bin");
    ASSERT_TRUE(s.isUrl);
    ASSERT_EQ(ftp::StreamReset(s, 1), 0);
    std::string got;
    std::vector<uint8_t> buffer(5000);
    for (;;) {
        size_t done = 0;
        // The overload with a count returns 0 and sets done; a done of 0 ends the loop as end of
        // data.
        ASSERT_EQ(ftp::StreamRead(s, buffer.data(), buffer.size(), done), 0);
        if (done == 0) break;
        got.append(reinterpret_cast<char*>(buffer.data()), done);
        // After each read, the position equals the total bytes received so far.
        EXPECT_EQ(ftp::StreamPos(s), int64_t(got.size()));
    }
    EXPECT_TRUE(got == data) << got.size() << " bytes of " << data.size();
    EXPECT_EQ(ftp::StreamClose(s), 0);
}

TEST_F(UrlStream, AReadWithoutCountTakesMoreThanTheBufferWhole) {
    ftp::UrlFile s;
    ftp::StreamAssign(s, base + "big.bin");
    ASSERT_EQ(ftp::StreamReset(s, 1), 0);
    std::vector<uint8_t> buffer(40000);
    // Without a count, the read must fill all 40000 bytes or fail; here it fills them, spanning
    // several of the stream's buffers.
    ASSERT_EQ(ftp::StreamRead(s, buffer.data(), buffer.size()), 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), data.substr(0, buffer.size()));
    EXPECT_EQ(ftp::StreamPos(s), 40000);
    ftp::StreamClose(s);
}

TEST_F(UrlStream, SeeksForwardOnlyAndStopsAtTheEnd) {
    ftp::UrlFile s;
    ftp::StreamAssign(s, base + "big.bin");
    ASSERT_EQ(ftp::StreamReset(s, 1), 0);
    uint8_t b[10];
    size_t done = 0;
    ASSERT_EQ(ftp::StreamRead(s, b, 10, done), 0);
    EXPECT_EQ(ftp::StreamSeek(s, ftp::StreamPos(s)), 0);  // where it stands
    // Seeking to 70001 skips ahead from the current position without any backward move.
    EXPECT_EQ(ftp::StreamSeek(s, 70001), 0);              // across several buffers
    ASSERT_EQ(ftp::StreamRead(s, b, 3), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 3), data.substr(70001, 3));
    EXPECT_EQ(ftp::StreamSeek(s, 100), ftp::kIoUrlFailed);     // backwards
    EXPECT_EQ(ftp::StreamSeek(s, 200000), ftp::kIoUrlFailed);  // past the end: ends, fails
    ftp::StreamClose(s);
}

TEST_F(UrlStream, AShortDeliveryCountsWithACountAndFailsWithoutOne) {
    ftp::UrlFile s;
    ftp::StreamAssign(s, base + "four");
    ASSERT_EQ(ftp::StreamReset(s, 1), 0);
    uint8_t b[10];
    // Asking for 10 bytes when only "abcd" exists fails without a count and leaves the position
    // where it was.
    EXPECT_EQ(ftp::StreamRead(s, b, 10), ftp::kIoUrlFailed);
    EXPECT_EQ(ftp::StreamPos(s), 0);  // the four bytes wait
    size_t done = 0;
    EXPECT_EQ(ftp::StreamRead(s, b, 10, done), 0);
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(ftp::StreamPos(s), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 4), "abcd");
    ftp::StreamClose(s);
}

// These URLs use a closed port on loopback, a scheme other than http, a port above 65535, and no
// host. Each one must fail to open and leave the library's last error set.
TEST_F(UrlStream, OpenFailuresSetResultOne) {
    for (const std::string url : {"http://127.0.0.1:1/x", "gopher://127.0.0.1/x",
                                  "http://127.0.0.1:99999/x", "http:///x"}) {
        ftp::UrlFile s;
        ftp::StreamAssign(s, url);
        EXPECT_EQ(ftp::StreamReset(s, 1), ftp::kIoUrlFailed) << url;
        EXPECT_NE(ftp::InternetLibrary.InetLastError, 0u) << url;
    }
    // Without the Internet library every URL fails the same way.
    ftp::SetInternetLibraryLoader(nullptr);
    ftp::UrlFile s;
    ftp::StreamAssign(s, base + "four");
    EXPECT_EQ(ftp::StreamReset(s, 1), ftp::kIoUrlFailed);
}

// This test uses a local file and needs neither the server nor the fixture.
TEST(FileStream, ReadsRecordsSeeksAndKnowsItIsNoUrl) {
    const std::string folder = TempFolder("vz-file");
    WriteFile(folder + "/f", "12345");
    for (const char* name : {"C:\\dir\\file.def", "/tmp/x", "relative.def"}) {
        ftp::UrlFile s;
        ftp::StreamAssign(s, name);
        EXPECT_FALSE(s.isUrl) << name;
    }
    ftp::UrlFile s;
    // A name containing "://" counts as a URL even when the rest of it is a local path.
    ftp::StreamAssign(s, "x" + folder + "://");
    EXPECT_TRUE(s.isUrl);
    ftp::StreamAssign(s, folder + "/f");
    // With record size 2, counts and positions are in records. Asking for 4 records (8 bytes) of
    // "12345" yields 2 whole records ("1234"), so done is 2 and the position is 2.
    ASSERT_EQ(ftp::StreamReset(s, 2), 0);
    uint8_t b[8] = {};
    size_t done = 0;
    EXPECT_EQ(ftp::StreamRead(s, b, 4, done), 0);
    EXPECT_EQ(done, 2u);  // whole records only
    EXPECT_EQ(ftp::StreamPos(s), 2);
    // Record 1 starts at byte 2, so reading one record from there gives "34".
    EXPECT_EQ(ftp::StreamSeek(s, 1), 0);
    EXPECT_EQ(ftp::StreamRead(s, b, 1), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 2), "34");
    EXPECT_NE(ftp::StreamRead(s, b, 2), 0);  // one byte left: no whole record
    ftp::StreamClose(s);
    ftp::StreamAssign(s, folder + "/missing");
    // A missing local file reports file-not-found, which is distinct from the URL failure code.
    EXPECT_EQ(ftp::StreamReset(s, 1), ftp::kIoFileNotFound);
    std::filesystem::remove_all(folder);
}

}  // namespace
