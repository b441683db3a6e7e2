// Names between the program (UTF-8) and an FTP server: UTF-8 to a server that announced it,
// the ANSI code page exactly to one that did not, refused where that page cannot spell them.
#include "ftp/server_names.h"

#include <gtest/gtest.h>

#include "../console/fake_system.h"

namespace {

TEST(FtpServerNames, GoInTheServersSetExactlyOrNotAtAll) {
    testing_support::Latin1System<> latin1;
    const struct {
        const char* name;
        const char* ansi;  // nullptr: the page cannot spell it
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"caf\xC3\xA9.txt", "caf\xE9.txt"},
        {"\xCE\xA9.txt", nullptr},                  // Omega
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", nullptr},  // two CJK characters
        {"\xF0\x9F\x98\x80.txt", nullptr},          // beyond the BMP
    };
    for (const auto& c : cases) {
        std::string wire;
        EXPECT_TRUE(ftp::NameToServer(c.name, true, wire)) << c.name;
        EXPECT_EQ(wire, c.name);
        EXPECT_EQ(ftp::NameToServer(c.name, false, wire), c.ansi != nullptr) << c.name;
        if (c.ansi) EXPECT_EQ(wire, c.ansi);
        // What the server lists comes back as the name it was sent as.
        EXPECT_EQ(ftp::NameFromServer(c.name, true), c.name);
        if (c.ansi) EXPECT_EQ(ftp::NameFromServer(c.ansi, false), c.name);
    }
    std::string wire;
    // Bytes that are no UTF-8 are no name of the program's to send.
    EXPECT_FALSE(ftp::NameToServer("caf\xE9", true, wire));
    // A UTF-8 server's "é" is one character; a server that is not UTF-8 has two of the page's.
    EXPECT_EQ(ftp::NameFromServer("\xC3\xA9", true), "\xC3\xA9");
    EXPECT_EQ(ftp::NameFromServer("\xC3\xA9", false), "\xC3\x83\xC2\xA9");
    // A server that announced UTF-8 and sends the page's bytes is read in the page.
    EXPECT_EQ(ftp::NameFromServer("caf\xE9", true), "caf\xC3\xA9");
}

}  // namespace
