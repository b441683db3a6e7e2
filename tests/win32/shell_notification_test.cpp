// Shell change notices as the FTP window's tree receives them: a change made
// with SHChangeNotify in this process arrives once, a rename names both
// paths, a burst beyond the queue's limit is cut, and a free-space notice
// without its drive mask is ignored.

#include "ftp/win32/shell_notification.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::vector<ftp::ShellChange> changes;

void Record(void*, const ftp::ShellChange& change) {
    changes.push_back(change);
}

void PumpFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    do {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        Sleep(10);
    } while (GetTickCount() - start < milliseconds);
}

class ShellNotice : public ::testing::Test {
  protected:
    void SetUp() override {
        changes.clear();
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        base = std::string(temp) + "vz-notice-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(base.c_str(), nullptr);
    }
    void TearDown() override {
        for (const char* name :
             {"\\made", "\\renamed", "\\b0", "\\b1", "\\b2", "\\b3", "\\b4", "\\b5", "\\b6"})
            RemoveDirectoryA((base + name).c_str());
        RemoveDirectoryA(base.c_str());
    }
    std::string base;
};

TEST_F(ShellNotice, AFolderMadeArrivesOnceAndARenameNamesBothPaths) {
    ftp::ShellNotification notices(Record, nullptr);
    ASSERT_TRUE(notices.Registered());
    const std::string made = base + "\\made", renamed = base + "\\renamed";
    CreateDirectoryA(made.c_str(), nullptr);
    SHChangeNotify(SHCNE_MKDIR, SHCNF_PATHA, made.c_str(), nullptr);
    PumpFor(300);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].Events, uint32_t(ftp::neFolderCreate));
    ASSERT_TRUE(changes[0].OldItem);
    EXPECT_EQ(lstrcmpiA(changes[0].OldItem->Path.c_str(), made.c_str()), 0)
        << changes[0].OldItem->Path;

    changes.clear();
    MoveFileA(made.c_str(), renamed.c_str());
    SHChangeNotify(SHCNE_RENAMEFOLDER, SHCNF_PATHA, made.c_str(), renamed.c_str());
    PumpFor(300);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].Events & ftp::neFolderRename);
    ASSERT_TRUE(changes[0].OldItem && changes[0].NewItem);
    EXPECT_EQ(lstrcmpiA(changes[0].NewItem->Path.c_str(), renamed.c_str()), 0)
        << changes[0].NewItem->Path;
    EXPECT_FALSE(changes[0].OldItem->Path.empty());
}

// A virtual folder has no file path: the notice still names it, by its id
// list and parsing name. A medium's drive comes looked at anew, with its
// name and icon.
TEST_F(ShellNotice, VirtualFoldersAndMediaArriveAsItems) {
    ftp::ShellNotification notices(Record, nullptr);
    PIDLIST_ABSOLUTE drives = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives)));
    SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_IDLIST, drives, nullptr);
    SHChangeNotify(SHCNE_MEDIAINSERTED, SHCNF_PATHA, "C:\\", nullptr);
    PumpFor(300);
    ASSERT_EQ(changes.size(), 2u);
    const ftp::ShellItem* folder = changes[0].OldItem.get();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(changes[0].Events, uint32_t(ftp::neFolderUpdate));
    EXPECT_TRUE(ILIsEqual(folder->Pidl, drives));
    EXPECT_EQ(folder->Path.rfind("::", 0), 0u) << folder->Path;
    EXPECT_FALSE(folder->IsFileSystem);
    EXPECT_FALSE(folder->DisplayName.empty());
    EXPECT_EQ(changes[0].NewItem, nullptr);

    const ftp::ShellItem* drive = changes[1].OldItem.get();
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(changes[1].Events, uint32_t(ftp::neMediaInsert));
    EXPECT_EQ(lstrcmpiA(drive->Path.c_str(), "C:\\"), 0) << drive->Path;
    EXPECT_FALSE(drive->DisplayName.empty());
    EXPECT_GE(drive->IconIndex(), 0);
    ILFree(drives);
}

// An attribute change names its item and, for the second id list the shell
// did not send, an empty one.
TEST_F(ShellNotice, AnAttributeChangeCarriesAnEmptySecondItem) {
    ftp::ShellNotification notices(Record, nullptr);
    SHChangeNotify(SHCNE_ATTRIBUTES, SHCNF_PATHA, base.c_str(), nullptr);
    PumpFor(300);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].Events, uint32_t(ftp::neAttributesChange));
    ASSERT_TRUE(changes[0].OldItem && changes[0].NewItem);
    EXPECT_EQ(lstrcmpiA(changes[0].OldItem->Path.c_str(), base.c_str()), 0)
        << changes[0].OldItem->Path;
    EXPECT_EQ(changes[0].NewItem->Pidl, nullptr);
    EXPECT_TRUE(changes[0].NewItem->Path.empty());
}

TEST_F(ShellNotice, ABurstBeyondTheLimitIsCut) {
    ftp::ShellNotification notices(Record, nullptr, 5);
    for (int i = 0; i < 7; ++i) {
        const std::string folder = base + "\\b" + std::to_string(i);
        CreateDirectoryA(folder.c_str(), nullptr);
        SHChangeNotify(SHCNE_MKDIR, SHCNF_PATHA, folder.c_str(), nullptr);
    }
    PumpFor(300);
    EXPECT_EQ(changes.size(), 6u);
}

TEST_F(ShellNotice, AFreeSpaceNoticeWithoutItsMaskIsIgnored) {
    ftp::ShellNotification notices(Record, nullptr);
    // An id list of one empty id: no room for the drive mask.
    const unsigned char shortList[] = {2, 0, 0, 0};
    SHChangeNotify(SHCNE_FREESPACE, SHCNF_IDLIST, shortList, nullptr);
    // One id holding the mask of drives C and D.
    const unsigned char withMask[] = {6, 0, 0x0C, 0, 0, 0, 0, 0};
    SHChangeNotify(SHCNE_FREESPACE, SHCNF_IDLIST, withMask, nullptr);
    PumpFor(300);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].Events, uint32_t(ftp::neDriveSpaceChange));
    EXPECT_EQ(changes[0].DriveMask, 0x0Cu);
}

}  // namespace
