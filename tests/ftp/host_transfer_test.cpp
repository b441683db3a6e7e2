// Host-started FTP: addresses, the local name rules and the progress texts.
#include "ftp/host_transfer.h"

#include <gtest/gtest.h>

#include "ftp/ftp_transfer.h"

namespace {

using namespace ftp;

// A percent sign is decoded only when two hex digits follow it, in either case ("%6a" and "%6A"
// both give "j"). A cut-short "%4" or a trailing "%" stays as it is. An invalid "%zz" is kept and
// scanning goes on, so the "%41" after it still becomes "A". Decoding is a single pass, so "%2541"
// gives "%41" and not "A".
TEST(UrlDecode, ReplacesOnlyWholeEscapes) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"%41", "A"},       {"a%20b", "a b"}, {"%4", "%4"},    {"x%", "x%"},
                 {"%zz%41", "%zzA"}, {"%2541", "%41"}, {"%6a%6A", "jj"}};
    for (const Case& c : cases) {
        std::string s = c.in;
        UrlDecodeInPlace(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(FtpAddressParse, FillsWhatIsMissingAndRefusesBadAddresses) {
    FtpAddress defaults;
    defaults.User = "me";
    defaults.Password = "pw";
    defaults.Host = "connected";
    // The password is percent-decoded ("pa%20ss" becomes "pa ss"), and the text after the first
    // slash becomes the remote path without that slash.
    const auto a = ParseFtpAddress("user:pa%20ss@127.0.0.1:2121/dir/f.bin", defaults);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->User, "user");
    EXPECT_EQ(a->Password, "pa ss");
    EXPECT_EQ(a->Host, "127.0.0.1");
    EXPECT_EQ(a->Port, 2121);
    EXPECT_EQ(a->RemotePath, "dir/f.bin");

    // With no "@", the whole text is the path, and user, host and password come from defaults with
    // port 21.
    const auto bare = ParseFtpAddress("sub/f.txt", defaults);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->User, "me");
    EXPECT_EQ(bare->Host, "connected");
    EXPECT_EQ(bare->Port, 21);
    EXPECT_EQ(bare->RemotePath, "sub/f.txt");

    // The stored password goes only to the connection's own host.
    struct PasswordCase {
        const char* address;
        const char* password;
    } passwords[] = {{"u@connected/f", "pw"},   {"u@CONNECTED:2121/f", "pw"},
                     {"u@otherhost/f", ""},     {"u@127.0.0.1/f", ""},
                     {"u:given@otherhost/f", "given"}, {"u:@otherhost/f", ""},
                     {"@otherhost/f", ""},      {"u@/f", ""}};
    // The default password is handed out only when the host equals defaults.Host, compared without
    // case and whatever the port. Another name, even an IP address, gets an empty password. A
    // password written in the address wins, even an empty one ("u:@"), and an empty host gets
    // none.
    for (const PasswordCase& c : passwords) {
        const auto parsed = ParseFtpAddress(c.address, defaults);
        ASSERT_TRUE(parsed) << c.address;
        EXPECT_EQ(parsed->Password, c.password) << c.address;
    }

    // Refused: no "/path" after the host, and ports that are empty, zero, above 65535, out of
    // 32-bit range or not digits.
    for (const char* bad : {"u@host", "u@host:65536/f", "u@host:99999999/f", "u@host:x21/f",
                            "u@host:/f", "u@host:0/f"})
        EXPECT_FALSE(ParseFtpAddress(bad, defaults)) << bad;
}

TEST(LocalName, FollowsTheLockAndRefusesWhatCouldLeaveTheFolder) {
    struct Case {
        const char* local;
        const char* remote;
        bool download;
        // The values 0, 1 and 2 are the ones exercised. Only 2 keeps written files inside
        // "C:\\DL", and only 2 joins a bare name to it ("x.bin" becomes "C:\\DL\\x.bin"). Under 0,
        // "COM10" stays "COM10".
        uint8_t lock;
        bool ok;
        // With an empty local name, the last part of the remote name after "/" or "\\" goes into
        // the download folder. A remote ending in a separator has no name and is refused.
        const char* result;
    } cases[] = {
        // The host's name goes into the download folder under every lock.
        {"", "dir/sub/f.bin", true, 0, true, "C:\\DL\\f.bin"},
        {"", "dir\\..\\f.bin", true, 0, true, "C:\\DL\\f.bin"},
        {"", "dir/", true, 0, false, ""},
        {"", "f.bin", true, 1, true, "C:\\DL\\f.bin"},
        {"", "f.bin", true, 2, true, "C:\\DL\\f.bin"},
        {"x.bin", "f", true, 2, true, "C:\\DL\\x.bin"},
        {"c:\\dl\\x.bin", "f", true, 2, true, "c:\\dl\\x.bin"},
        {"C:/DL/x.bin", "f", true, 2, true, "C:/DL/x.bin"},
        {"C:\\other\\x.bin", "f", true, 2, false, ""},
        {"C:\\other\\x.bin", "f", true, 1, true, "C:\\other\\x.bin"},
        {"C:\\other\\x.bin", "f", true, 0, true, "C:\\other\\x.bin"},
        {"C:\\DL\\..\\x.bin", "f", true, 2, false, ""},
        {"..\\x.bin", "f", true, 0, false, ""},
        {"x.bin:stream", "f", true, 0, false, ""},
        {"", "dir/NUL", true, 0, false, ""},
        {"", "con.txt", true, 1, false, ""},
        {"COM1", "f", false, 0, false, ""},
        {"lpt9.log", "f", true, 0, false, ""},
        {"COM10", "f", true, 0, true, "COM10"},
        {"COM\xB9", "f", false, 0, false, ""},  // superscript digits name the ports too
        {"", "dir/lpt\xC2\xB2.txt", true, 0, false, ""},
        {"d\\Com\xB3 .log", "f", true, 0, false, ""},
        {"C:x.bin", "f", true, 1, true, "C:x.bin"},  // a drive's current folder is a folder
        {"C:x.bin", "f", true, 2, false, ""},
        {"C:\\x\\y.bin", "f", false, 2, true, "C:\\x\\y.bin"},  // a source, not written
        // A host's name holds no drive and no stream, under every lock.
        {"", "dir/C:evil.txt", true, 0, false, ""},
        {"", "C:evil.txt", true, 1, false, ""},
        {"", "x:ads", false, 0, false, ""},
    };
    // The resulting name is compared only for accepted cases.
    for (const Case& c : cases) {
        std::string local = c.local;
        const auto verdict = ReduceLocalName(local, c.remote, c.download, c.lock, "C:\\DL");
        EXPECT_EQ(verdict == LocalNameVerdict::Ok, c.ok) << c.local << " / " << c.remote;
        if (c.ok) {
            EXPECT_EQ(local, c.result) << c.local << " / " << c.remote;
        }
    }
}

// Only a folder the lock refuses is the lock's refusal; a name is refused
// for itself under every lock.
TEST(LocalName, TellsAFolderTheLockRefusesFromANameRefusedForItself) {
    // Every case runs with lock 2 and as a download. Only "C:\\other" and the drive-relative
    // "C:x.bin" get FolderRefused. "..", an empty name and a drive-letter remote are Refused.
    const struct {
        const char* local;
        const char* remote;
        LocalNameVerdict verdict;
    } cases[] = {
        {"C:\\other\\x.bin", "f", LocalNameVerdict::FolderRefused},
        {"C:x.bin", "f", LocalNameVerdict::FolderRefused},
        {"..\\x.bin", "f", LocalNameVerdict::Refused},
        {"C:\\DL\\..\\x.bin", "f", LocalNameVerdict::Refused},
        {"", "", LocalNameVerdict::Refused},
        {"", "dir/C:evil.txt", LocalNameVerdict::Refused},
        {"", "dir/f.bin", LocalNameVerdict::Ok},
    };
    for (const auto& c : cases) {
        std::string local = c.local;
        EXPECT_EQ(ReduceLocalName(local, c.remote, true, 2, "C:\\DL"), c.verdict)
            << c.local << " / " << c.remote;
    }
}

TEST(ProgressTexts, PercentAndTimeLeftStayInBounds) {
    FileXferProgressState p;
    // The start sits 4096 ticks below the 32-bit limit, so 10000 ticks later the counter has
    // wrapped. Elapsed time still comes out as 10000 through unsigned subtraction. With 500 of
    // 1000 bytes done, the result is 50 percent, and the other 500 bytes at the same rate take 10
    // more seconds, giving "0:10".
    p.StartTick = 0xFFFFF000u;  // the counter wraps during the transfer
    p.FileSize = 1000;
    p.BytesTransferred = 500;
    auto t = FormatProgress(p, 0xFFFFF000u + 10000);
    EXPECT_EQ(t.Percent, "50");
    EXPECT_EQ(t.TimeLeft, "0:10");

    // 1500 of 1000 bytes is capped at 100 percent with nothing left to wait.
    p.BytesTransferred = 1500;  // the server under-reported the size
    t = FormatProgress(p, 0xFFFFF000u + 10000);
    EXPECT_EQ(t.PercentValue, 100);
    EXPECT_EQ(t.TimeLeft, "0:00");

    p.FileSize = 0;  // unknown size: percent and time stay as they were
    t = FormatProgress(p, 0xFFFFF000u + 10000);
    EXPECT_EQ(t.Percent, "");
    EXPECT_EQ(t.PercentValue, -1);
    EXPECT_EQ(t.TimeLeft, "");
    EXPECT_EQ(t.BytesTransferred, "1500");

    p.FileSize = 6000000000ull;  // sizes beyond 32 bits
    p.BytesTransferred = 3000000000ull;
    // 3e9 of 6e9 must give 50, so the percent arithmetic cannot be done in 32 bits.
    EXPECT_EQ(FormatProgress(p, 0xFFFFF000u + 1000).Percent, "50");

    // Under an hour the text is m:ss, and from an hour on it is h:mm:ss. For example, 11107
    // seconds gives "3:05:07".
    EXPECT_EQ(FormatTimeLeft(3 * 3600 + 5 * 60 + 7), "3:05:07");
    EXPECT_EQ(FormatTimeLeft(59), "0:59");
    EXPECT_EQ(FormatTimeLeft(3600), "1:00:00");
}

}  // namespace
