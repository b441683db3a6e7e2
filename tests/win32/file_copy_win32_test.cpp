// COPY through the command interpreter under Windows names: the same file reached by
// another spelling of its name (the long-path prefix, another drive letter)
// is refused and kept, and a URL cut short of its stated length or answered
// with an error page leaves the old target as it was.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <fstream>
#include <string>

#include "commands/interpreter.h"
#include "console/system_services.h"
#include "console/win32/install_services.h"
#include "ftp/internet_library.h"
#include "ftp/win32/wininet_library.h"
#include "../common/file_contents.h"
#include "length_server.h"

namespace {

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The same folder by the drive that maps the Unix root (Z: under Wine); empty
// when the system has no such drive.
std::string ByUnixRoot(const std::string& windowsPath) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) return {};
    const std::wstring wide(windowsPath.begin(), windowsPath.end());
    char* name = unixName(wide.c_str());
    if (name == nullptr) return {};
    std::string path = std::string("Z:") + name;
    HeapFree(GetProcessHeap(), 0, name);
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

class FileCopyWin32 : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::InstallWin32Services();
        ftp::SetInternetLibraryLoader(ftp::LoadWinInetLibrary);
        folder = "C:\\vzcopy" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    void TearDown() override {
        ftp::SetInternetLibraryLoader(nullptr);
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do DeleteFileA((folder + "\\" + found.cFileName).c_str());
            while (FindNextFileA(search, &found));
            FindClose(search);
        }
        RemoveDirectoryA(folder.c_str());
    }
    std::string Copy(const std::string& source, const std::string& target) {
        commands::Interpreter.FunctionReply = "";
        commands::ExecuteFunction("COPY/S " + source + " " + target);
        return std::string(commands::Interpreter.FunctionReply.View());
    }
    std::string folder;
};

TEST_F(FileCopyWin32, ACopyOntoItselfUnderAnotherSpellingIsRefusedAndKeepsTheFile) {
    const std::string file = folder + "\\A.TXT";
    WriteAll(file, "the only copy");
    const std::string unixRoot = ByUnixRoot(file);
    std::vector<std::string> spellings = {file, "\\\\?\\" + file, folder + "\\.\\a.txt"};
    if (!unixRoot.empty()) spellings.push_back(unixRoot);
    for (const std::string& target : spellings) {
        SCOPED_TRACE(target);
        EXPECT_EQ(Copy(file, target), "01");
        EXPECT_EQ(test_files::ReadFile(file), "the only copy");
    }
    EXPECT_EQ(Copy(file, folder + "\\B.TXT"), "00");
    EXPECT_EQ(test_files::ReadFile(folder + "\\B.TXT"), "the only copy");
    EXPECT_EQ(Copy(file, folder + "\\B.TXT"), "00") << "an existing target is replaced";
}

TEST_F(FileCopyWin32, AUrlCutShortOrAnErrorPageLeavesTheOldTargetAsItWas) {
    win32_test::LengthServer server;
    const std::string target = folder + "\\OLD.BIN";
    for (const char* path : {"/cut.bin", "/e404", "/e500"}) {
        SCOPED_TRACE(path);
        WriteAll(target, "the old content");
        EXPECT_EQ(Copy(server.Url(path), target), "01");
        EXPECT_EQ(test_files::ReadFile(target), "the old content");
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "\\OLD.BIN.~*").c_str(), &found);
        EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "left beside it: " << found.cFileName;
        if (search != INVALID_HANDLE_VALUE) FindClose(search);
    }
    ftp::UnloadWinInet();
}

}  // namespace
