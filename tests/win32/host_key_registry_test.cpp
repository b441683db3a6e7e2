// The host-key cache in the registry: a key accepted once is found again by
// a later lookup, under the machine's key or the user's.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "connections/ssh/host_key_cache.h"
#include "connections/win32/host_key_registry_win32.h"
#include "console/terminal_window.h"

namespace {

using namespace connections::ssh;

TEST(HostKeyRegistry, AcceptedKeysAreFoundAgain) {
    // The cache lives under the window's title, which earlier tests may change.
    const std::u16string savedTitle = console::TerminalWindowUnit.TitleBanner;
    console::TerminalWindowUnit.TitleBanner = u"VovuzIva  ";
    connections::InstallRegistryHostKeyStore();
    const std::string host = "registry-test.example";
    HostKeyRemember(host, 2222, "dss", "0x1,0x2");
    EXPECT_EQ(HostKeyLookup(host, 2222, "dss", "0x1,0x2"), HostKeyMatch::kSame);
    EXPECT_EQ(HostKeyLookup(host, 2222, "dss", "0x1,0x2,0x3"), HostKeyMatch::kChanged);
    EXPECT_EQ(HostKeyLookup(host, 2223, "dss", "0x1,0x2"), HostKeyMatch::kUnknown);
    HostKeyRemember(host, 2222, "dss", "0x7");
    EXPECT_EQ(HostKeyLookup(host, 2222, "dss", "0x7"), HostKeyMatch::kSame);
    const std::string path = "SOFTWARE\\Quorvane Software, Inc.\\VovuzIva\\SshHostKeys";
    const std::string name = HostKeyValueName(host, 2222, "dss");
    bool found = false;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) continue;
        found = found || RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) ==
                             ERROR_SUCCESS;
        RegDeleteValueA(key, name.c_str());
        RegCloseKey(key);
    }
    EXPECT_TRUE(found);
    SetHostKeyStore(nullptr);
    console::TerminalWindowUnit.TitleBanner = savedTitle;
}

// A key accepted where the machine's hive was read-only lives in the user's:
// it is found, and an older value in the machine's hive does not hide it.
TEST(HostKeyRegistry, TheUsersHiveIsReadFirst) {
    const std::u16string savedTitle = console::TerminalWindowUnit.TitleBanner;
    console::TerminalWindowUnit.TitleBanner = u"VovuzIva";
    connections::InstallRegistryHostKeyStore();
    const std::string path = "SOFTWARE\\Quorvane Software, Inc.\\VovuzIva\\SshHostKeys";
    const std::string name = HostKeyValueName("hive-test.example", 22, "dss");
    const auto put = [&](HKEY root, const char* text) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       DWORD(strlen(text) + 1));
        RegCloseKey(key);
    };
    put(HKEY_LOCAL_MACHINE, "0xold");
    put(HKEY_CURRENT_USER, "0xnew");
    EXPECT_EQ(HostKeyLookup("hive-test.example", 22, "dss", "0xnew"), HostKeyMatch::kSame);
    // Accepting again keeps both hives in step.
    HostKeyRemember("hive-test.example", 22, "dss", "0xnewer");
    EXPECT_EQ(HostKeyLookup("hive-test.example", 22, "dss", "0xnewer"), HostKeyMatch::kSame);
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) continue;
        RegDeleteValueA(key, name.c_str());
        RegCloseKey(key);
    }
    SetHostKeyStore(nullptr);
    console::TerminalWindowUnit.TitleBanner = savedTitle;
}

}  // namespace
