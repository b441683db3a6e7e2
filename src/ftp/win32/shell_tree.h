#pragma once
// The FTP window's PC tree over the Windows shell namespace: the desktop as
// its single root, below it drives, special folders, folders and files, each
// node one shell item. A folder is read when it first opens, each level is
// sorted as the shell sorts, and the owner filters every item before it is
// added. Icons are indexes into the shared system image list.

#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

namespace ftp {

// One shell item: its absolute id list (owned) and what the shell says of it.
struct ShellItem {
    ShellItem() = default;
    ~ShellItem();
    ShellItem(const ShellItem&) = delete;
    ShellItem& operator=(const ShellItem&) = delete;

    PIDLIST_ABSOLUTE Pidl = nullptr;
    std::string Path;         // the parsing name ("::{...}" for a virtual folder)
    std::string DisplayName;  // as the shell shows it
    bool IsFile = false;      // file system, not a folder
    bool IsFolder = false;
    bool IsFileSystem = false;
    bool IsFileFolder = false;  // file system and folder
    bool IsLink = false;
    bool IsHidden = false;
    bool HasSubFolder = false;
};

// Decides whether an item is shown; nullptr shows every item.
using ShellItemFilter = bool (*)(const ShellItem& item);

class ShellTree {
  public:
    // The tree view window to fill; showFiles adds files below folders.
    ShellTree(HWND tree, ShellItemFilter filter, bool showFiles = true);
    ~ShellTree();
    ShellTree(const ShellTree&) = delete;
    ShellTree& operator=(const ShellTree&) = delete;

    // The desktop as the root, expanded one level.
    bool FillTree();
    // Reads a node's folder when it is about to open (TVN_ITEMEXPANDING).
    void Expanding(HTREEITEM node);
    // Opens the folders down to path and selects its node; false when the
    // shell cannot parse the path or its node cannot be reached.
    bool SelectPath(const std::string& path);
    // Reads a folder's children again and opens again the folders below it
    // that were open; nullptr is the root.
    void RefreshNode(HTREEITEM node);
    const ShellItem* ItemOf(HTREEITEM node) const;
    const ShellItem* SelectedItem() const;
    HTREEITEM FindNodeByPath(const std::string& path) const;

  private:
    HTREEITEM AddNode(HTREEITEM parent, std::unique_ptr<ShellItem> item);
    void FillFolder(HTREEITEM node);
    void SortChildren(HTREEITEM node);
    HTREEITEM FindNodeByPidl(PCIDLIST_ABSOLUTE pidl) const;
    static int CALLBACK Compare(LPARAM a, LPARAM b, LPARAM self);

    HWND tree_;
    ShellItemFilter filter_;
    bool showFiles_;
    IShellFolder* desktop_ = nullptr;
    // A node's lParam indexes its item; a slot is emptied when its node goes.
    std::vector<std::unique_ptr<ShellItem>> items_;
};

// The item of an absolute id list, asking the shell for its names and
// attributes; nullptr when the shell knows none.
std::unique_ptr<ShellItem> ShellItemFromPidl(PCIDLIST_ABSOLUTE pidl);

}  // namespace ftp
