#pragma once
// The FTP window's PC tree over the Windows shell namespace: the desktop as
// its single root, below it drives, special folders, folders and files, each
// node one shell item. A folder is read when it first opens, each level is
// sorted as the shell sorts, and the owner filters every item before it is
// added. Icons are indexes into the shared system image list.

#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <cstdint>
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
    bool IsShared = false;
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
    // that were open; nullptr is the root, and a file's node stands for its
    // folder. The selected node stays selected when it is read again.
    void RefreshNode(HTREEITEM node);
    // The shell's change notices, each touching only the nodes it names: an
    // item made elsewhere is added where its folder has been read, a removed
    // one goes with its node (the selection moving on only when that node
    // held it), a renamed one keeps its node and the nodes below it.
    void ItemAdded(const std::string& path);
    void ItemRemoved(const std::string& path);
    void ItemRenamed(const std::string& oldPath, const std::string& newPath);
    // A medium inserted or removed, a folder shared or no longer shared: the
    // node shows the item's icon, overlay and name as the shell now gives them.
    void ItemUpdated(const std::string& path);

    const ShellItem* ItemOf(HTREEITEM node) const;
    const ShellItem* SelectedItem() const;
    HTREEITEM FindNodeByPath(const std::string& path) const;
    // The slots of the item list, taken and free.
    size_t ItemSlots() const { return items_.size(); }

  private:
    HTREEITEM AddNode(HTREEITEM parent, std::unique_ptr<ShellItem> item);
    void ShowItem(HTREEITEM node, const ShellItem& item);
    size_t StoreItem(std::unique_ptr<ShellItem> item);
    void FreeItems(HTREEITEM node, bool withNode);
    HTREEITEM ParentNodeOf(PCIDLIST_ABSOLUTE pidl) const;
    PIDLIST_ABSOLUTE ParsePath(const std::string& path) const;
    void FillFolder(HTREEITEM node);
    void SortChildren(HTREEITEM node);
    HTREEITEM FindNodeByPidl(PCIDLIST_ABSOLUTE pidl) const;
    static int CALLBACK Compare(LPARAM a, LPARAM b, LPARAM self);

    HWND tree_;
    ShellItemFilter filter_;
    bool showFiles_;
    IShellFolder* desktop_ = nullptr;
    // A node's lParam indexes its item; a slot is emptied when its node goes
    // and taken again by the next item, so refreshing does not grow the list.
    std::vector<std::unique_ptr<ShellItem>> items_;
    std::vector<size_t> freeSlots_;
};

// Whether shell attributes make an item a file to send: a file-system item
// that is no folder, or one the shell also opens as a folder but that is a
// stream of bytes (an archive).
bool ShellAttributesAreFile(uint32_t attributes);

// The item of an absolute id list, asking the shell for its names and
// attributes; nullptr when the shell knows none.
std::unique_ptr<ShellItem> ShellItemFromPidl(PCIDLIST_ABSOLUTE pidl);

}  // namespace ftp
