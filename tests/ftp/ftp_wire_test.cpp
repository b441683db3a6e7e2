// What the native Internet client reads from servers: replies, the passive
// address, listing lines, HTTP heads and URLs.
#include "ftp/ftp_wire.h"

#include <gtest/gtest.h>

namespace {

using namespace ftp;

TEST(FtpReply, JoinsContinuationLinesUntilTheSameCodeEndsThem) {
    // AddLine returns true for each line that belongs to a reply. Inside a multi-line reply, a
    // line with another code is kept as text, and only the opening code followed by a space, or
    // the bare code as in "200", completes the reply.
    FtpReplyReader r;
    EXPECT_FALSE(r.AddLine("hello"));  // no code: no reply starts
    EXPECT_TRUE(r.AddLine("220-Welcome"));
    EXPECT_FALSE(r.Complete);
    EXPECT_TRUE(r.AddLine("230 inside text with another code"));
    EXPECT_FALSE(r.Complete);
    EXPECT_TRUE(r.AddLine("220-still going"));
    EXPECT_FALSE(r.Complete);
    EXPECT_TRUE(r.AddLine("220 ready"));
    EXPECT_TRUE(r.Complete);
    EXPECT_EQ(r.Code, 220);
    // Text keeps every line with CRLF appended, so the last 11 bytes are the closing line.
    EXPECT_EQ(r.Text.substr(r.Text.size() - 11), "220 ready\r\n");

    FtpReplyReader one;
    one.AddLine("200");
    EXPECT_TRUE(one.Complete);
    EXPECT_EQ(one.Code, 200);
}

TEST(FtpReply, PassiveAddressAndDirectoryName) {
    const auto a = ParsePasvReply("227 Entering passive mode (127,0,0,1,111,222).");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Host[0], 127);
    // The port is the last two numbers as high * 256 + low: 111 * 256 + 222 = 28638.
    EXPECT_EQ(a->Port, 111 * 256 + 222);
    EXPECT_TRUE(ParsePasvReply("227 =10,1,2,3,4,5"));
    // Refused inputs are: five numbers, a host byte over 255, port 0, a port byte over 255, and no
    // address at all.
    for (const char* bad : {"227 (1,2,3,4,5)", "227 (256,0,0,1,1,1)", "227 (1,2,3,4,0,0)",
                            "227 (1,2,3,4,5,6666)", "227", ""})
        EXPECT_FALSE(ParsePasvReply(bad)) << bad;

    // A doubled quote inside the quoted name stands for one quote; an unclosed quote or no quote
    // gives no name.
    EXPECT_EQ(ParsePwdReply("257 \"/a \"\"b\"\"\" is current"), "/a \"b\"");
    EXPECT_FALSE(ParsePwdReply("257 \"/unterminated"));
    EXPECT_FALSE(ParsePwdReply("257 no quotes"));
}

TEST(FtpList, ReadsUnixAndDosLinesAndKeepsTheWholeName) {
    struct Case {
        const char* line;
        bool ok;
        uint32_t attributes;
        // 64-bit so that the 5000000000-byte case fits.
        uint64_t size;
        const char* name;
    } cases[] = {
        {"drwxr-xr-x   2 ftp ftp  4096 Jan 01 12:00 sub dir", true, 0x10, 4096, "sub dir"},
        {"-rw-r--r--   1 ftp ftp 5000000000 Mar 3  2021 big.bin", true, 0x80, 5000000000ull,
         "big.bin"},
        {"-rw-r--r--   1 owner 17 Jan 1 12:00 nogroup", true, 0x80, 17, "nogroup"},
        {"lrwxrwxrwx   1 u g 7 Jan 1 12:00 link -> target", true, 0x80, 7, "link"},
        {"-rw-r--r--   1 u g 3 Jan 1 12:00 HOME <DIR>", true, 0x80, 3, "HOME <DIR>"},
        {"01-31-20  10:00AM       <DIR>          Folder", true, 0x10, 0, "Folder"},
        {"01-31-20  10:00AM                 1234 file name.txt", true, 0x80, 1234, "file name.txt"},
        {"total 12", false, 0, 0, ""},
        {"", false, 0, 0, ""},
        {"-rw-r--r-- 1 u g x Jan 1 12:00 f", false, 0, 0, ""},
        {"-rw-r--r-- 1 u g 1 Jan 1 12:00", false, 0, 0, ""},
    };
    // Attributes 0x10 marks a directory and 0x80 any other entry, including the symlink, whose
    // name stops before " -> ". Names keep inner spaces, and a non-numeric size or a missing name
    // refuses the line.
    for (const Case& c : cases) {
        const auto d = ParseListLine(c.line);
        ASSERT_EQ(bool(d), c.ok) << c.line;
        if (!d) continue;
        EXPECT_EQ(d->Attributes, c.attributes) << c.line;
        EXPECT_EQ(d->Size, c.size) << c.line;
        EXPECT_EQ(d->Name, c.name) << c.line;
    }
}

TEST(HttpHead, StatusLengthLocationAndRefusals) {
    // Content-Length is trimmed of surrounding spaces, and Location is read even with status 200.
    const auto h =
        ParseHttpHead("HTTP/1.0 200 OK\r\nServer: x\r\nContent-Length:  42 \r\nLocation: /y");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->Status, 200);
    EXPECT_EQ(h->ContentLength, 42u);
    EXPECT_EQ(h->Location, "/y");
    EXPECT_TRUE(ParseHttpHead("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked")->Chunked);
    // Refused inputs are: no status, the wrong protocol, a non-numeric status, a negative length,
    // and a length too large for 64 bits.
    for (const char* bad : {"", "HTTP/1.0", "FTP/1.0 200 OK", "HTTP/1.0 2x0 OK",
                            "HTTP/1.0 200 OK\r\nContent-Length: -1",
                            "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999"})
        EXPECT_FALSE(ParseHttpHead(bad)) << bad;
}

// FEAT replies as servers here send them: pyftpdlib lists UTF8, vsftpd without its UTF-8
// setting does not, and a library that keeps only the last line leaves no feature to read.
TEST(FtpFeatures, UTF8IsAFeatureLineOfItsOwn) {
    const struct {
        const char* reply;
        bool listed, utf8;
    } cases[] = {
        {"211-Features supported:\r\n EPRT\r\n MLST type*;size*;\r\n UTF8\r\n211 End FEAT.\r\n",
         true, true},
        {"211-Features:\r\n EPSV\r\n PASV\r\n SIZE\r\n TVFS\r\n211 End\r\n", true, false},
        {"211-Extensions\n utf8\n211 End", true, true},
        {"211-x\r\n UTF8X\r\n LANG EN*;UTF8\r\n211 End\r\n", true, false},
        {"211-UTF8\r\n211 UTF8\r\n", false, false},
        {"211 End FEAT.", false, false},
        {"500 FEAT not understood\r\n", false, false},
        {"", false, false},
    };
    // A reply counts as listed only with a 211- opening, at least one feature line and a closing
    // 211 line. UTF8 counts only as a whole feature line, matched without regard to case, so
    // UTF8X, UTF8 inside LANG, or UTF8 on the 211 lines do not count.
    for (const auto& c : cases) {
        EXPECT_EQ(FeaturesListed(c.reply), c.listed) << c.reply;
        EXPECT_EQ(FeaturesListUtf8(c.reply), c.utf8) << c.reply;
    }
}

TEST(Url, SplitsTheAddressAndRefusesBadPorts) {
    // The scheme is lowercased, the password runs to the last '@' so it may contain '@', and the
    // path keeps its query.
    const auto u = ParseUrl("HTTP://us:p@w@host:8080/a/b?c");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->Scheme, "http");
    EXPECT_EQ(u->User, "us");
    EXPECT_EQ(u->Password, "p@w");
    EXPECT_EQ(u->Host, "host");
    EXPECT_EQ(u->Port, 8080);
    EXPECT_EQ(u->Path, "/a/b?c");
    // ftp defaults to port 21, and an absent path becomes "/".
    EXPECT_EQ(ParseUrl("ftp://h")->Port, 21);
    EXPECT_EQ(ParseUrl("ftp://h")->Path, "/");
    // Refused inputs are: a port above 65535, a non-numeric or empty port, an empty host, an empty
    // scheme, and no scheme at all.
    for (const char* bad :
         {"http://h:65536/", "http://h:x/", "http://h:/", "http:///p", "://h", "nothing"})
        EXPECT_FALSE(ParseUrl(bad)) << bad;
}

}  // namespace
