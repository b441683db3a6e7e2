// The FTP window's PC tree over the shell namespace, in a temporary folder:
// the desktop is the single root, folders fill when they open, in the
// shell's order, shortcuts are filtered out, SelectPath opens a deep path
// and RefreshNode keeps the folder's siblings and what was open.

#include "ftp/win32/shell_tree.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "console/utility/utility_errors.h"
#include "console/win32/install_services.h"
#include "shell_shortcut.h"

namespace {

bool NoShortcuts(const ftp::ShellItem& item) {
    std::string ext = item.Path.size() >= 4 ? item.Path.substr(item.Path.size() - 4) : "";
    for (char& c : ext) c = char(toupper(uint8_t(c)));
    return !((item.IsLink() || item.IsHidden()) && (ext == ".LNK" || ext == ".PIF"));
}

// The item of a path as a notice carries it.
std::shared_ptr<const ftp::ShellItem> ItemAt(ftp::ShellTree& shell, const std::string& path) {
    PIDLIST_ABSOLUTE pidl = shell.Controller().ParsePath(path);
    std::shared_ptr<const ftp::ShellItem> item = ftp::ShellItemFromPidl(pidl, &shell.Controller());
    ILFree(pidl);
    return item;
}

ftp::ShellChange Notice(ftp::ShellTree& shell, uint32_t events, const std::string& path) {
    ftp::ShellChange change;
    change.Events = events;
    change.OldItem = ItemAt(shell, path);
    return change;
}

class ShellTreeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        OleInitialize(nullptr);
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        base = std::string(temp) + "vz-tree-" + std::to_string(GetCurrentProcessId());
        for (const char* f : {"", "\\b_dir", "\\a_dir", "\\a_dir\\deep", "\\a_dir\\deep\\deeper"})
            CreateDirectoryA((base + f).c_str(), nullptr);
        std::ofstream(base + "\\z.txt") << "z";
        std::ofstream(base + "\\c.txt") << "c";
        win32_test::MakeShortcut(base + "\\link.lnk", base + "\\z.txt");
        parent = CreateWindowExA(0, "STATIC", "tree", WS_OVERLAPPEDWINDOW, 0, 0, 400, 600, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
        tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, 0, 0,
                               380, 580, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    void TearDown() override {
        DestroyWindow(parent);
        for (const char* f : {"\\z.txt", "\\c.txt", "\\link.lnk"}) DeleteFileA((base + f).c_str());
        for (const char* f : {"\\a_dir\\deep\\deeper", "\\a_dir\\deep", "\\a_dir", "\\b_dir", ""})
            RemoveDirectoryA((base + f).c_str());
        OleUninitialize();
    }
    std::vector<std::string> ChildNames(HTREEITEM node, ftp::ShellTree& shell) {
        std::vector<std::string> names;
        for (auto n = reinterpret_cast<HTREEITEM>(
                 SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(node)));
             n; n = reinterpret_cast<HTREEITEM>(
                    SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(n))))
            names.push_back(shell.ItemOf(n)->DisplayName);
        return names;
    }
    std::string base;
    HWND parent = nullptr, tree = nullptr;
};

TEST_F(ShellTreeTest, TheDesktopIsTheRootAndAFolderFillsInShellOrderWithoutShortcuts) {
    ftp::ShellTree shell(tree, NoShortcuts);
    shell.FillTree();
    auto root = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(root)), 0);  // the only root
    EXPECT_EQ(shell.ItemOf(root)->Pidl->mkid.cb, 0);                             // the desktop

    shell.SelectPath(base + "\\a_dir\\deep\\deeper");
    const ftp::ShellItem* selected = shell.SelectedItem();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(lstrcmpiA(selected->Path.c_str(), (base + "\\a_dir\\deep\\deeper").c_str()), 0)
        << selected->Path;
    EXPECT_TRUE(selected->IsFileFolder);

    HTREEITEM folder = shell.FindNodeByPath(base);
    ASSERT_NE(folder, nullptr);
    // Folders before files, each by name; the shortcut is left out.
    EXPECT_EQ(ChildNames(folder, shell),
              (std::vector<std::string>{"a_dir", "b_dir", "c.txt", "z.txt"}));
    // A path the shell cannot parse is refused with its message, and the
    // selection stays.
    try {
        shell.SelectPath(base + "\\no\\such\\folder");
        ADD_FAILURE() << "no exception";
    } catch (const console::EStInvalidFolder& e) {
        EXPECT_EQ(e.ErrorCode, 240);
        EXPECT_STREQ(e.what(), "Invalid folder");
    }
    EXPECT_EQ(shell.SelectedItem(), selected);
}

// Names the ANSI code page cannot spell show as themselves, each told apart from the others,
// whether the folder is first filled or read again; the folder opens by its path.
TEST_F(ShellTreeTest, NamesBeyondTheCodePageShowAsThemselves) {
    // The system as the program has it, which spells such a path by its short form.
    platform::InstallWin32Services();
    const std::wstring wideBase(base.begin(), base.end());
    const std::wstring names[] = {L"\x65E5\x672C", L"\x03A9", L"\xD83D\xDE00", L"\x00E9t\x00E9"};
    for (const std::wstring& name : names)
        ASSERT_TRUE(CreateDirectoryW((wideBase + L"\\" + name).c_str(), nullptr));
    const auto shown = [&](ftp::ShellTree& shell) {
        std::vector<std::wstring> texts;
        HTREEITEM folder = shell.FindNodeByPath(base);
        for (auto n = reinterpret_cast<HTREEITEM>(
                 SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(folder)));
             n; n = reinterpret_cast<HTREEITEM>(
                    SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(n)))) {
            wchar_t text[MAX_PATH] = {};
            TVITEMW item{};
            item.mask = TVIF_TEXT;
            item.hItem = n;
            item.pszText = text;
            item.cchTextMax = MAX_PATH;
            SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
            texts.emplace_back(text);
        }
        return texts;
    };
    {
        ftp::ShellTree shell(tree, NoShortcuts);
        shell.FillTree();
        shell.SelectPath(base + "\\a_dir");
        HTREEITEM folder = shell.FindNodeByPath(base);
        ASSERT_NE(folder, nullptr);
        std::vector<std::wstring> first = shown(shell);
        shell.RefreshNode(folder);
        std::vector<std::wstring> again = shown(shell);
        for (const std::wstring& name : names) {
            EXPECT_EQ(std::count(first.begin(), first.end(), name), 1) << "first fill";
            EXPECT_EQ(std::count(again.begin(), again.end(), name), 1) << "read again";
        }
        // Each is known by a path that opens it.
        for (HTREEITEM n = reinterpret_cast<HTREEITEM>(
                 SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(folder)));
             n; n = reinterpret_cast<HTREEITEM>(
                    SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(n))))
            EXPECT_NE(GetFileAttributesA(shell.ItemOf(n)->Path.c_str()), INVALID_FILE_ATTRIBUTES)
                << shell.ItemOf(n)->Path;
    }
    for (const std::wstring& name : names) RemoveDirectoryW((wideBase + L"\\" + name).c_str());
}

TEST_F(ShellTreeTest, RefreshNodeReadsTheFolderAgainAndKeepsWhatWasOpen) {
    ftp::ShellTree shell(tree, NoShortcuts);
    shell.FillTree();
    shell.SelectPath(base + "\\a_dir\\deep");
    HTREEITEM folder = shell.FindNodeByPath(base);
    ASSERT_NE(folder, nullptr);
    HTREEITEM outside = reinterpret_cast<HTREEITEM>(
        SendMessageA(tree, TVM_GETNEXTITEM, TVGN_PARENT, LPARAM(folder)));
    const std::vector<std::string> siblings = ChildNames(outside, shell);
    std::ofstream(base + "\\new.txt") << "new";
    shell.RefreshNode(folder);
    EXPECT_EQ(ChildNames(outside, shell), siblings);  // nothing outside the folder changes
    EXPECT_EQ(ChildNames(folder, shell),
              (std::vector<std::string>{"a_dir", "b_dir", "c.txt", "new.txt", "z.txt"}));
    HTREEITEM deep = shell.FindNodeByPath(base + "\\a_dir\\deep");
    ASSERT_NE(deep, nullptr);  // a_dir was open, so deep is there again
    DeleteFileA((base + "\\new.txt").c_str());
}

// A file's node stands for its folder: the folder is read again, the file
// keeps no expand mark, the new file shows and the selection stays.
TEST_F(ShellTreeTest, RefreshingAFileReadsItsFolderAndKeepsTheSelection) {
    ftp::ShellTree shell(tree, NoShortcuts);
    shell.FillTree();
    shell.SelectPath(base + "\\c.txt");
    HTREEITEM file = shell.FindNodeByPath(base + "\\c.txt");
    std::ofstream(base + "\\d.txt") << "d";
    shell.RefreshNode(file);
    HTREEITEM folder = shell.FindNodeByPath(base);
    EXPECT_EQ(ChildNames(folder, shell),
              (std::vector<std::string>{"a_dir", "b_dir", "c.txt", "d.txt", "z.txt"}));
    file = shell.FindNodeByPath(base + "\\c.txt");
    TVITEMA item{};
    item.mask = TVIF_CHILDREN;
    item.hItem = file;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(item.cChildren, 0);
    ASSERT_NE(shell.SelectedItem(), nullptr);
    EXPECT_EQ(lstrcmpiA(shell.SelectedItem()->Path.c_str(), (base + "\\c.txt").c_str()), 0);
    // Reading the folder again and again takes no more slots.
    const size_t slots = shell.ItemSlots();
    for (int i = 0; i < 3; ++i) shell.RefreshNode(folder);
    EXPECT_EQ(shell.ItemSlots(), slots);
    DeleteFileA((base + "\\d.txt").c_str());
}

// Shell notices change only the nodes they name: the selection stays where
// the user put it unless its own node goes.
TEST_F(ShellTreeTest, ChangesTouchOnlyTheirNodesAndKeepTheSelection) {
    ftp::ShellTree shell(tree, NoShortcuts);
    shell.FillTree();
    shell.SelectPath(base + "\\a_dir\\deep");
    HTREEITEM selected =
        reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    HTREEITEM folder = shell.FindNodeByPath(base);
    auto selectedPath = [&] { return shell.SelectedItem() ? shell.SelectedItem()->Path : ""; };

    std::ofstream(base + "\\new.txt") << "new";
    shell.ShellChangeNotify(Notice(shell, ftp::neFileCreate, base + "\\new.txt"));
    std::ofstream(base + "\\b_dir\\inside.txt") << "x";
    // b_dir was never read
    shell.ShellChangeNotify(Notice(shell, ftp::neFileCreate, base + "\\b_dir\\inside.txt"));
    EXPECT_EQ(ChildNames(folder, shell),
              (std::vector<std::string>{"a_dir", "b_dir", "c.txt", "new.txt", "z.txt"}));
    EXPECT_EQ(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD,
                           LPARAM(shell.FindNodeByPath(base + "\\b_dir"))),
              0);
    EXPECT_EQ(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0), LPARAM(selected));

    ftp::ShellChange renamed = Notice(shell, ftp::neFolderRename, base + "\\a_dir");
    ASSERT_TRUE(MoveFileA((base + "\\a_dir").c_str(), (base + "\\a_ren").c_str()));
    renamed.NewItem = ItemAt(shell, base + "\\a_ren");
    shell.ShellChangeNotify(renamed);
    EXPECT_EQ(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0), LPARAM(selected));
    EXPECT_EQ(lstrcmpiA(selectedPath().c_str(), (base + "\\a_ren\\deep").c_str()), 0)
        << selectedPath();

    const ftp::ShellChange deleted = Notice(shell, ftp::neFileDelete, base + "\\new.txt");
    DeleteFileA((base + "\\new.txt").c_str());
    shell.ShellChangeNotify(deleted);
    EXPECT_EQ(ChildNames(folder, shell),
              (std::vector<std::string>{"a_ren", "b_dir", "c.txt", "z.txt"}));
    EXPECT_EQ(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0), LPARAM(selected));

    // The selected folder itself goes: the selection moves to the node
    // after it in tree order.
    const ftp::ShellChange gone = Notice(shell, ftp::neFolderDelete, base + "\\a_ren\\deep");
    RemoveDirectoryA((base + "\\a_ren\\deep\\deeper").c_str());
    RemoveDirectoryA((base + "\\a_ren\\deep").c_str());
    shell.ShellChangeNotify(gone);
    EXPECT_EQ(lstrcmpiA(selectedPath().c_str(), (base + "\\b_dir").c_str()), 0) << selectedPath();
    DeleteFileA((base + "\\b_dir\\inside.txt").c_str());
    RemoveDirectoryA((base + "\\a_ren").c_str());
}

// Notices reach the tree through the notice window, by id list: a virtual
// folder's node goes when the shell says it went, and a drive whose medium
// changed shows the name and icon the shell now gives.
TEST_F(ShellTreeTest, NoticesReachVirtualFoldersAndDrives) {
    ftp::ShellTree shell(tree, NoShortcuts);
    shell.FillTree();
    shell.SelectPath(base);
    ftp::ShellNotification notices(
        [](void* context, const ftp::ShellChange& change) {
            static_cast<ftp::ShellTree*>(context)->ShellChangeNotify(change);
        },
        &shell, 5, &shell.Controller());
    PIDLIST_ABSOLUTE drives = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives)));
    HTREEITEM computer = shell.FindNodeByPidl(drives);
    ASSERT_NE(computer, nullptr);
    HTREEITEM drive = shell.FindNodeByPath("C:\\");
    ASSERT_NE(drive, nullptr);
    const std::string driveName = shell.ItemOf(drive)->DisplayName;
    char stale[] = "stale";
    TVITEMA look{};
    look.mask = TVIF_TEXT | TVIF_IMAGE;
    look.hItem = drive;
    look.pszText = stale;
    look.iImage = 12345;
    SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&look));

    SHChangeNotify(SHCNE_MEDIAINSERTED, SHCNF_PATHA, "C:\\", nullptr);
    for (int i = 0; i < 30; ++i) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        Sleep(10);
    }
    char text[MAX_PATH] = {};
    look.mask = TVIF_TEXT | TVIF_IMAGE;
    look.pszText = text;
    look.cchTextMax = sizeof text;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&look));
    EXPECT_EQ(std::string(text), driveName);
    EXPECT_EQ(look.iImage, shell.ItemOf(drive)->IconIndex());

    SHChangeNotify(SHCNE_RMDIR, SHCNF_IDLIST, drives, nullptr);
    for (int i = 0; i < 30; ++i) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        Sleep(10);
    }
    EXPECT_EQ(shell.FindNodeByPidl(drives), nullptr);
    ILFree(drives);
}

// The root is the special folder set; one the shell has no id list for
// leaves the tree empty with message 110.
TEST_F(ShellTreeTest, TheRootIsTheSpecialFolderSet) {
    ftp::ShellTree shell(tree, nullptr);
    shell.SetSpecialRootFolder(ftp::TStSpecialRootFolder::sfDrives);
    shell.FillTree();
    auto root = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    PIDLIST_ABSOLUTE drives = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives)));
    ASSERT_NE(shell.ItemOf(root), nullptr);
    EXPECT_TRUE(ILIsEqual(shell.ItemOf(root)->Pidl, drives));
    EXPECT_NE(shell.FindNodeByPath("C:\\"), nullptr);
    ILFree(drives);

    // The folders above the start folder are opened, so its node is there.
    shell.SetSpecialRootFolder(ftp::TStSpecialRootFolder::sfDesktop);
    shell.SetSpecialStartInFolder(ftp::TStSpecialRootFolder::sfPersonal);
    shell.FillTree();
    PIDLIST_ABSOLUTE personal = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &personal)));
    HTREEITEM start = shell.FindNodeByPidl(personal);
    ILFree(personal);
    ASSERT_NE(start, nullptr);
    auto parentOf = [&](HTREEITEM n) {
        return reinterpret_cast<HTREEITEM>(
            SendMessageA(tree, TVM_GETNEXTITEM, TVGN_PARENT, LPARAM(n)));
    };
    for (HTREEITEM n = parentOf(start); n; n = reinterpret_cast<HTREEITEM>(SendMessageA(
                                               tree, TVM_GETNEXTITEM, TVGN_PARENT, LPARAM(n))))
        EXPECT_TRUE(SendMessageA(tree, TVM_GETITEMSTATE, WPARAM(n), TVIS_EXPANDED) & TVIS_EXPANDED);

    PIDLIST_ABSOLUTE none = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_CONNECTIONS, &none)) && none) {
        ILFree(none);
        GTEST_SKIP() << "this shell has the network connections folder";
    }
    shell.SetSpecialRootFolder(ftp::TStSpecialRootFolder::sfConnections);
    try {
        shell.FillTree();
        ADD_FAILURE() << "no exception";
    } catch (const console::EStShellError& e) {
        EXPECT_EQ(e.ErrorCode, 110);
    }
    EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 0);
}

// A shortcut shown (no filter) carries the shortcut arrow as its overlay.
TEST_F(ShellTreeTest, AShortcutShowsTheArrowOverlay) {
    ftp::ShellTree shell(tree, nullptr);
    shell.FillTree();
    shell.SelectPath(base + "\\c.txt");
    HTREEITEM link = shell.FindNodeByPath(base + "\\link.lnk");
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(shell.ItemOf(link)->IsLink());
    EXPECT_EQ(SendMessageA(tree, TVM_GETITEMSTATE, WPARAM(link), TVIS_OVERLAYMASK),
              LRESULT(INDEXTOOVERLAYMASK(2)));
    HTREEITEM plain = shell.FindNodeByPath(base + "\\c.txt");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(SendMessageA(tree, TVM_GETITEMSTATE, WPARAM(plain), TVIS_OVERLAYMASK), 0);
}

TEST(ShellAttributes, ArchivesTheShellOpensAsFoldersAreFiles) {
    struct Case {
        uint32_t attributes;
        bool file;
    } cases[] = {{SFGAO_FILESYSTEM, true},
                 {SFGAO_FILESYSTEM | SFGAO_STREAM, true},
                 {SFGAO_FILESYSTEM | SFGAO_FOLDER, false},
                 {SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_STREAM, true},  // a .zip
                 {SFGAO_FOLDER | SFGAO_STREAM, false},                    // not on a disk
                 {SFGAO_FOLDER, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ftp::ShellAttributesAreFile(c.attributes), c.file) << std::hex << c.attributes;
}

}  // namespace
