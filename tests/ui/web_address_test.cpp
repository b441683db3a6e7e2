// Text picked from the screen reaches the shell only as a web or mail address.
#include "ui/menus/web_address.h"

#include <gtest/gtest.h>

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
        {"mailto:a.b@c.org?subject=hi", "winstart \"mailto:a.b@c.org?subject=hi\""},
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

}  // namespace
