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

#include "ftp/win32/shell_item.h"
#include "ftp/win32/shell_notification.h"

namespace ftp {

// Decides whether an item is shown; nullptr shows every item.
using ShellItemFilter = bool (*)(const ShellItem& item);

class ShellTree {
  public:
    // The tree view window to fill; showFiles adds files below folders.
    ShellTree(HWND tree, ShellItemFilter filter, bool showFiles = true);
    ~ShellTree();
    ShellTree(const ShellTree&) = delete;
    ShellTree& operator=(const ShellTree&) = delete;

    // The special folders to show as the root (the desktop unless set) and
    // to open at start (none unless set); a folder the shell's version does
    // not have is refused (EStShellError, 110).
    void SetSpecialRootFolder(TStSpecialRootFolder folder);
    void SetSpecialStartInFolder(TStSpecialRootFolder folder);
    double ShellVersion() const { return shellVersion_; }

    // The root, expanded one level, and the start folder opened; a root the
    // shell gives no id list for raises EStShellError (110).
    void FillTree();
    // Reads a node's folder when it is about to open (TVN_ITEMEXPANDING).
    void Expanding(HTREEITEM node);
    // Opens the folders down to path and selects its node; a path the shell
    // cannot parse or whose node cannot be reached raises EStInvalidFolder
    // (240) and leaves the selection where it was.
    void SelectPath(const std::string& path);
    // Reads a folder's children again and opens again the folders below it
    // that were open; nullptr is the root, and a file's node stands for its
    // folder. The selected node stays selected when it is read again.
    void RefreshNode(HTREEITEM node);
    // A shell change notice, touching only the nodes it names: an item made
    // elsewhere is added where its folder has been read, a removed one goes
    // with its node (the selection moving on only when that node held it), a
    // renamed one keeps its node and the nodes below it, a medium put in or
    // taken out or a share made or ended shows on its node. Items are found
    // by their id lists, so virtual folders are reached too.
    void ShellChangeNotify(const ShellChange& change);

    const ShellItem* ItemOf(HTREEITEM node) const;
    const ShellItem* SelectedItem() const;
    HTREEITEM FindNodeByPath(const std::string& path) const;
    HTREEITEM FindNodeByPidl(PCIDLIST_ABSOLUTE pidl) const;
    const ShellController& Controller() const { return controller_; }
    // The slots of the item list, taken and free.
    size_t ItemSlots() const { return items_.size(); }

  private:
    void ItemAdded(const ShellItem& item);
    void ItemRemoved(const ShellItem& item);
    void RemoveNode(HTREEITEM node);
    void ItemRenamed(const ShellItem& old, const ShellItem& now);
    std::unique_ptr<ShellItem>* SlotOf(HTREEITEM node);
    void RebaseChildren(HTREEITEM node);
    void ExpandTo(PCIDLIST_ABSOLUTE pidl);
    bool MayExpand(const ShellItem& item) const;
    HTREEITEM AddNode(HTREEITEM parent, std::unique_ptr<ShellItem> item);
    void ShowItem(HTREEITEM node, const ShellItem& item);
    size_t StoreItem(std::unique_ptr<ShellItem> item);
    void FreeItems(HTREEITEM node, bool withNode);
    HTREEITEM ParentNodeOf(PCIDLIST_ABSOLUTE pidl) const;
    void FillFolder(HTREEITEM node);
    void SortChildren(HTREEITEM node);
    static int CALLBACK Compare(LPARAM a, LPARAM b, LPARAM self);

    HWND tree_;
    ShellItemFilter filter_;
    bool showFiles_;
    ShellController controller_;
    IShellFolder* desktop_;  // the controller's
    double shellVersion_;
    TStSpecialRootFolder rootFolder_ = TStSpecialRootFolder::sfDesktop;
    TStSpecialRootFolder startInFolder_ = TStSpecialRootFolder::sfNone;
    // A node's lParam indexes its item; a slot is emptied when its node goes
    // and taken again by the next item, so refreshing does not grow the list.
    std::vector<std::unique_ptr<ShellItem>> items_;
    std::vector<size_t> freeSlots_;
};

}  // namespace ftp
