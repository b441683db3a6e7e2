// Text picked from the screen reaches the shell only as a web or mail address.
#include "ui/menus/web_address.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace {

TEST(WebAddress, OnlyWebAndMailAddressesStartQuoted) {
    struct Case {
        const char* address;
        const char* command;
    };
    const Case cases[] = {
        {"http://example.com/a?b=c&d#e", "winstart \"http://example.com/a?b=c&d#e\""},
        {"HTTPS://x.org", "winstart \"HTTPS://x.org\""},
        {"ftp://user@files.example.net/pub", "winstart \"ftp://user@files.example.net/pub\""},
        {"www.example.org/x", "winstart \"http://www.example.org/x\""},
        {"someone@example.com", "winstart \"mailto:someone@example.com\""},
        {"a@b.c", "winstart \"mailto:a@b.c\""},
        {"mailto:a@b", "winstart \"mailto:a@b\""},
        // A mail address starts a message to it and nothing more.
        {"mailto:a.b@c.org?subject=hi", "winstart \"mailto:a.b@c.org\""},
        {"mailto:a@b.c?attach=C:/windows/win.ini", "winstart \"mailto:a@b.c\""},
        // Paths and programs, whatever they hold.
        {"C:\\windows\\system32\\notepad.exe", ""},
        {"\\\\evil.example\\share\\run@me.exe", ""},
        {"C:\\Users\\x@y\\payload.bat", ""},
        {"C:/Users/x@y/payload.bat", ""},
        {"file://c:/windows/notepad.exe", ""},
        {"readme.txt", ""},
        {"notepad.exe", ""},
        {"x@y", ""},
        {"@home", ""},
        {"a@.b.c", ""},
        {"http://", ""},
        {"www.", ""},
        // Nothing that could break the quoting or expand a variable.
        {"www.example.com/${OZM_WINNAME}", ""},
        {"http://example.com/\"x", ""},
        {"http://example.com/a b", ""},
        {"format c: /q", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::WebStartCommand(c.address), c.command) << c.address;
}

// The shell expands "%NAME%": a "%" reaches it only as an escape of two
// hexadecimal digits that opens no variable's name, else as "%25".
TEST(WebAddress, PercentSignsReachTheShellOnlyAsEscapes) {
    ASSERT_EQ(::setenv("ABVZ_SECRET", "root", 1), 0);
    struct Case {
        const char* address;
        const char* command;
    };
    const Case cases[] = {
        {"www.example.com/%USERNAME%", "winstart \"http://www.example.com/%25USERNAME%25\""},
        {"http://example.com/a%20b%2Fc", "winstart \"http://example.com/a%20b%2Fc\""},
        {"http://example.com/100%", "winstart \"http://example.com/100%25\""},
        {"http://example.com/%4", "winstart \"http://example.com/%254\""},
        {"http://example.com/%%PATH%", "winstart \"http://example.com/%25%25PATH%25\""},
        {"http://example.com/%ABVZ_SECRET%", "winstart \"http://example.com/%25ABVZ_SECRET%25\""},
        {"http://example.com/%ab%20", "winstart \"http://example.com/%ab%20\""},
        {"a%USERNAME%@b.c", "winstart \"mailto:a%25USERNAME%25@b.c\""},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::WebStartCommand(c.address), c.command) << c.address;
    ::unsetenv("ABVZ_SECRET");
}

}  // namespace
