// Shell items and the shell controller as the FTP window's tree sees them:
// what the desktop, a drive, a file, a shortcut and a virtual folder say of
// themselves, and the controller's icon probe in the temporary folder.

#include "ftp/win32/shell_item.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include "console/utility/utility_errors.h"
#include "console/win32/utility_resources_win32.h"
#include "shell_shortcut.h"

namespace {

class ShellItems : public ::testing::Test {
  protected:
    void SetUp() override {
        OleInitialize(nullptr);
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        tempDir = temp;
        base = tempDir + "vz-items-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(base.c_str(), nullptr);
        std::ofstream(base + "\\plain.txt") << "plain";
        win32_test::MakeShortcut(base + "\\link.lnk", base + "\\plain.txt");
    }
    void TearDown() override {
        for (const char* f : {"\\plain.txt", "\\link.lnk"}) DeleteFileA((base + f).c_str());
        RemoveDirectoryA(base.c_str());
        OleUninitialize();
    }
    std::unique_ptr<ftp::ShellItem> At(const ftp::ShellController& controller,
                                       const std::string& path) {
        PIDLIST_ABSOLUTE pidl = controller.ParsePath(path);
        auto item = ftp::ShellItemFromPidl(pidl, &controller);
        ILFree(pidl);
        return item;
    }
    std::string tempDir, base;
};

TEST_F(ShellItems, EachKindOfItemSaysWhatItIs) {
    ftp::ShellController controller;
    PIDLIST_ABSOLUTE desktopPidl = nullptr, drivesPidl = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktopPidl)));
    ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drivesPidl)));
    auto desktop = ftp::ShellItemFromPidl(desktopPidl, &controller);
    auto computer = ftp::ShellItemFromPidl(drivesPidl, &controller);
    ILFree(desktopPidl);
    ILFree(drivesPidl);
    ASSERT_TRUE(desktop && computer);

    // The desktop answers no to what only a child can be, without asking.
    EXPECT_EQ(desktop->Pidl->mkid.cb, 0);
    EXPECT_TRUE(desktop->IsDesktop);
    EXPECT_NE(desktop->ParentFolder, nullptr);
    EXPECT_TRUE(desktop->IsFolder());
    EXPECT_FALSE(desktop->CanRename() || desktop->HasSubFolder() || desktop->IsCompressed() ||
                 desktop->IsHidden() || desktop->IsLink());

    auto drive = At(controller, "C:\\");
    auto file = At(controller, base + "\\plain.txt");
    auto link = At(controller, base + "\\link.lnk");
    ASSERT_TRUE(drive && file && link);
    struct Case {
        const char* name;
        const ftp::ShellItem& item;
        bool fileSystem, fileFolder, isFile;
        int overlay;
    } cases[] = {
        {"drive", *drive, true, true, false, -1},
        {"file", *file, true, false, true, -1},
        {"shortcut", *link, true, false, true, 1},
        {"virtual folder", *computer, false, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.item.IsDesktop);
        EXPECT_EQ(c.item.IsFileSystem, c.fileSystem);
        EXPECT_EQ(c.item.IsFileFolder, c.fileFolder);
        EXPECT_EQ(c.item.IsFile, c.isFile);
        EXPECT_EQ(c.item.OverlayIconIndex(), c.overlay);
        EXPECT_GE(c.item.IconIndex(), 0);
        EXPECT_FALSE(c.item.IsShared());
        EXPECT_FALSE(c.item.IsCompressed());
    }
    EXPECT_EQ(drive->Path, "C:\\");
    EXPECT_EQ(computer->Path.rfind("::", 0), 0u) << computer->Path;
    EXPECT_TRUE(link->IsLink());
    EXPECT_FALSE(file->IsLink());
    EXPECT_TRUE(file->CanRename());
    EXPECT_EQ(file->OpenIconIndex(), file->IconIndex());
}

// The plain application icon gives way to the controller's substitute, when
// it found one; every other icon stays.
TEST(ShellIcons, OnlyThePlainApplicationIconIsSubstituted) {
    struct Case {
        int shell, substitute, shown;
    } cases[] = {{2, 40, 40}, {2, -1, 2}, {3, 40, 3}, {0, 40, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ftp::SubstitutedIcon(c.shell, c.substitute), c.shown)
            << c.shell << " " << c.substitute;
}

// The controller's probe file in the temporary folder goes again, and a file
// of that name the user had there is left as it was.
TEST_F(ShellItems, TheIconProbeLeavesTheTemporaryFolderAsItWas) {
    const std::string probe = tempDir + "temp.lnk";
    DeleteFileA(probe.c_str());
    { ftp::ShellController controller; }
    EXPECT_EQ(GetFileAttributesA(probe.c_str()), INVALID_FILE_ATTRIBUTES);

    std::ofstream(probe, std::ios::binary) << "the user's own";
    { ftp::ShellController controller; }
    std::ifstream kept(probe, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's own");
    kept.close();
    DeleteFileA(probe.c_str());
}

// The special folders that came with shell 4.7 are refused on an older
// shell with message 110; the others, and every folder on a newer shell,
// are taken.
TEST(ShellVersion, NewerSpecialFoldersNeedANewerShell) {
    using F = ftp::TStSpecialRootFolder;
    struct Case {
        F folder;
        double version;
        bool refused;
    } cases[] = {
        {F::sfInternet, 4.0, true},         {F::sfAltStartup, 4.0, true},
        {F::sfCommonAltStartup, 4.0, true}, {F::sfCommonFavorites, 4.0, true},
        {F::sfInternetCache, 4.0, true},    {F::sfCookies, 4.0, true},
        {F::sfHistory, 4.0, true},          {F::sfHistory, 4.71, false},
        {F::sfDesktop, 4.0, false},         {F::sfNone, 0, false},
        {F::sfDrives, 4.0, false},          {F::sfFavorites, 4.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.folder));
        if (c.refused) {
            try {
                ftp::CheckSpecialFolder(c.folder, c.version);
                ADD_FAILURE() << "taken";
            } catch (const console::EStShellError& e) {
                EXPECT_EQ(e.ErrorCode, 110);
                EXPECT_STREQ(e.what(), "Operation not supported in this version of the shell");
            }
        } else {
            EXPECT_NO_THROW(ftp::CheckSpecialFolder(c.folder, c.version));
        }
    }
    // The shell here is newer than 4.7.
    console::InstallWin32UtilityResources();
    EXPECT_GE(ftp::ReadShellVersion(), 4.7);
}

}  // namespace
