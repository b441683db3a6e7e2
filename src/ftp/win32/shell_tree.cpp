#include "ftp/win32/shell_tree.h"

#include "console/system_services.h"

#include <shellapi.h>

#include <cstring>

#include "console/utility/utility_errors.h"

namespace ftp {

ShellTree::ShellTree(HWND tree, ShellItemFilter filter, bool showFiles)
    : tree_(tree),
      filter_(filter),
      showFiles_(showFiles),
      desktop_(controller_.DesktopFolder()),
      shellVersion_(ReadShellVersion()) {
    if (HIMAGELIST images = controller_.SmallImages())
        SendMessageA(tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
}

ShellTree::~ShellTree() {
    if (IsWindow(tree_)) SendMessageA(tree_, TVM_DELETEITEM, 0, LPARAM(TVI_ROOT));
    items_.clear();
}

void ShellTree::SetSpecialRootFolder(TStSpecialRootFolder folder) {
    CheckSpecialFolder(folder, shellVersion_);
    rootFolder_ = folder;
}

void ShellTree::SetSpecialStartInFolder(TStSpecialRootFolder folder) {
    CheckSpecialFolder(folder, shellVersion_);
    startInFolder_ = folder;
}

const ShellItem* ShellTree::ItemOf(HTREEITEM node) const {
    if (!node) return nullptr;
    TVITEMA item{};
    item.mask = TVIF_PARAM;
    item.hItem = node;
    if (!SendMessageA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
    const size_t index = size_t(item.lParam);
    return index < items_.size() ? items_[index].get() : nullptr;
}

const ShellItem* ShellTree::SelectedItem() const {
    return ItemOf(reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_CARET, 0)));
}

namespace {

// A node's icons, overlay and text as the item gives them: icon indexes into
// the system image list, the overlay image the item's overlay index plus
// one (the shared hand is image 1, the shortcut arrow image 2).
// The text is the wide name, so that a name the ANSI code page cannot spell shows as itself.
TVITEMW NodeLook(const ShellItem& item) {
    TVITEMW look{};
    look.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
    look.pszText =
        const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(item.WideDisplayName.c_str()));
    look.iImage = item.IconIndex();
    look.iSelectedImage = item.OpenIconIndex();
    look.stateMask = TVIS_OVERLAYMASK;
    const int overlay = item.OverlayIconIndex();
    look.state = overlay >= 0 ? INDEXTOOVERLAYMASK(overlay + 1) : 0;
    return look;
}

}  // namespace

void ShellTree::ShowItem(HTREEITEM node, const ShellItem& item) {
    TVITEMW look = NodeLook(item);
    look.hItem = node;
    SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&look));
}

HTREEITEM ShellTree::AddNode(HTREEITEM parent, std::unique_ptr<ShellItem> item) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item = NodeLook(*item);
    insert.item.mask |= TVIF_PARAM | TVIF_CHILDREN;
    insert.item.cChildren = MayExpand(*item) ? 1 : 0;
    insert.item.lParam = LPARAM(StoreItem(std::move(item)));
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

size_t ShellTree::StoreItem(std::unique_ptr<ShellItem> item) {
    if (freeSlots_.empty()) {
        items_.push_back(std::move(item));
        return items_.size() - 1;
    }
    const size_t slot = freeSlots_.back();
    freeSlots_.pop_back();
    items_[slot] = std::move(item);
    return slot;
}

void ShellTree::FillTree() {
    SendMessageA(tree_, TVM_DELETEITEM, 0, LPARAM(TVI_ROOT));
    items_.clear();
    freeSlots_.clear();
    PIDLIST_ABSOLUTE rootPidl = nullptr;
    if (!desktop_ ||
        FAILED(SHGetSpecialFolderLocation(nullptr, SpecialFolderCsidl(rootFolder_), &rootPidl)) ||
        !rootPidl)
        console::RaiseStCodeError<console::EStShellError>(console::stscShellVersionError);
    std::unique_ptr<ShellItem> root = ShellItemFromPidl(rootPidl, &controller_);
    ILFree(rootPidl);
    if (!root) console::RaiseStCodeError<console::EStShellError>(console::stscShellVersionError);
    HTREEITEM node = AddNode(TVI_ROOT, std::move(root));
    FillFolder(node);
    SendMessageA(tree_, TVM_EXPAND, TVE_EXPAND, LPARAM(node));
    // The start folder and the folders above it open (none means the desktop).
    PIDLIST_ABSOLUTE start = nullptr;
    if (startInFolder_ != TStSpecialRootFolder::sfNone &&
        SUCCEEDED(SHGetSpecialFolderLocation(nullptr, SpecialFolderCsidl(startInFolder_), &start)) &&
        start) {
        ExpandTo(start);
        ILFree(start);
    }
}

// Opens the nodes of an id list's ancestors, from the root down, and its own.
void ShellTree::ExpandTo(PCIDLIST_ABSOLUTE pidl) {
    std::vector<PIDLIST_ABSOLUTE> chain;
    PIDLIST_ABSOLUTE copy = ILClone(pidl);
    while (copy) {
        chain.push_back(ILClone(copy));
        if (!ILRemoveLastID(copy)) break;
    }
    ILFree(copy);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (HTREEITEM node = FindNodeByPidl(*it)) {
            Expanding(node);
            SendMessageA(tree_, TVM_EXPAND, TVE_EXPAND, LPARAM(node));
        }
        ILFree(*it);
    }
}

void ShellTree::Expanding(HTREEITEM node) {
    if (!SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(node))) FillFolder(node);
}

void ShellTree::FillFolder(HTREEITEM node) {
    const ShellItem* item = ItemOf(node);
    if (!item || !item->IsFolder()) return;
    IShellFolder* folder = nullptr;
    if (item->IsDesktop) {
        folder = desktop_;
        folder->AddRef();
    } else if (FAILED(desktop_->BindToObject(item->Pidl, nullptr, IID_IShellFolder,
                                             reinterpret_cast<void**>(&folder)))) {
        folder = nullptr;
    }
    size_t added = 0;
    IEnumIDList* list = nullptr;
    const SHCONTF flags = SHCONTF_FOLDERS | (showFiles_ ? SHCONTF_NONFOLDERS : 0);
    // No owner window: a drive without its medium is passed over without a
    // question to the user.
    if (folder && folder->EnumObjects(nullptr, flags, &list) == S_OK && list) {
        PITEMID_CHILD child = nullptr;
        PIDLIST_ABSOLUTE base = ILClone(item->Pidl);  // items_ may grow below
        while (list->Next(1, &child, nullptr) == S_OK) {
            auto made = ShellItemInFolder(folder, base, child, &controller_);
            CoTaskMemFree(child);
            if (!made || (filter_ && !filter_(*made))) continue;
            AddNode(node, std::move(made));
            ++added;
        }
        ILFree(base);
        list->Release();
    }
    if (folder) folder->Release();
    if (added == 0) {
        // A folder that holds nothing to show loses its expand mark.
        TVITEMA clear{};
        clear.mask = TVIF_CHILDREN;
        clear.hItem = node;
        clear.cChildren = 0;
        SendMessageA(tree_, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&clear));
    }
    SortChildren(node);
}

// Whether a new node gets an expand mark. Removable, optical, network and
// unrooted paths that report subfolders get it without the medium being
// touched; other folders get it when they can be listed.
bool ShellTree::MayExpand(const ShellItem& item) const {
    if (item.IsDesktop) return true;
    const bool subFolders = item.HasSubFolder();
    if (subFolders) {
        switch (GetDriveTypeA(item.Path.c_str())) {
            case DRIVE_REMOVABLE:
            case DRIVE_NO_ROOT_DIR:
            case DRIVE_CDROM:
            case DRIVE_REMOTE:
                return true;
            default:
                break;
        }
    }
    if (!subFolders && !(showFiles_ && item.IsFolder())) return false;
    IShellFolder* folder = nullptr;
    if (!item.ParentFolder || !item.SimplePidl ||
        FAILED(item.ParentFolder->BindToObject(item.SimplePidl, nullptr, IID_IShellFolder,
                                               reinterpret_cast<void**>(&folder))) ||
        !folder)
        return false;
    IEnumIDList* list = nullptr;
    const bool listed = folder->EnumObjects(nullptr, SHCONTF_FOLDERS, &list) == S_OK && list;
    if (list) list->Release();
    folder->Release();
    return listed;
}

int CALLBACK ShellTree::Compare(LPARAM a, LPARAM b, LPARAM self) {
    auto* t = reinterpret_cast<ShellTree*>(self);
    const ShellItem* x = size_t(a) < t->items_.size() ? t->items_[size_t(a)].get() : nullptr;
    const ShellItem* y = size_t(b) < t->items_.size() ? t->items_[size_t(b)].get() : nullptr;
    if (!x || !y) return 0;
    const HRESULT order = t->desktop_->CompareIDs(0, x->Pidl, y->Pidl);
    return short(HRESULT_CODE(order));
}

void ShellTree::SortChildren(HTREEITEM node) {
    TVSORTCB sort{node, Compare, reinterpret_cast<LPARAM>(this)};
    SendMessageA(tree_, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort));
}

namespace {

// Every node in tree order.
template <class Visit>
bool Walk(HWND tree, HTREEITEM from, Visit visit) {
    for (HTREEITEM n = from; n; n = reinterpret_cast<HTREEITEM>(
                                    SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(n)))) {
        if (visit(n)) return true;
        if (Walk(tree,
                 reinterpret_cast<HTREEITEM>(
                     SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(n))),
                 visit))
            return true;
    }
    return false;
}

HTREEITEM FirstChild(HWND tree, HTREEITEM node) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(node)));
}

HTREEITEM ParentOf(HWND tree, HTREEITEM node) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageA(tree, TVM_GETNEXTITEM, TVGN_PARENT, LPARAM(node)));
}

bool Expanded(HWND tree, HTREEITEM node) {
    return SendMessageA(tree, TVM_GETITEMSTATE, WPARAM(node), TVIS_EXPANDED) & TVIS_EXPANDED;
}

}  // namespace

HTREEITEM ShellTree::FindNodeByPidl(PCIDLIST_ABSOLUTE pidl) const {
    HTREEITEM found = nullptr;
    Walk(tree_, FirstChild(tree_, TVI_ROOT), [&](HTREEITEM n) {
        const ShellItem* item = ItemOf(n);
        if (item && ILIsEqual(item->Pidl, pidl)) found = n;
        return found != nullptr;
    });
    return found;
}

HTREEITEM ShellTree::FindNodeByPath(const std::string& path) const {
    HTREEITEM found = nullptr;
    if (path.empty()) return nullptr;  // an item the shell names no path for is no file's
    Walk(tree_, FirstChild(tree_, TVI_ROOT), [&](HTREEITEM n) {
        const ShellItem* item = ItemOf(n);
        if (item && lstrcmpiA(item->Path.c_str(), path.c_str()) == 0) found = n;
        return found != nullptr;
    });
    return found;
}

void ShellTree::SelectPath(const std::string& path) {
    PIDLIST_ABSOLUTE full = controller_.ParsePath(path);
    if (!full) console::RaiseStCodeError<console::EStInvalidFolder>(console::stscInvalidFolder);
    // The id list and its ancestors up to the first one the tree already has.
    std::vector<PIDLIST_ABSOLUTE> kept;
    PIDLIST_ABSOLUTE copy = ILClone(full);
    HTREEITEM reached = nullptr;
    while (!(reached = FindNodeByPidl(copy))) {
        kept.push_back(ILClone(copy));
        if (!ILRemoveLastID(copy)) break;
    }
    ILFree(copy);
    SendMessageA(tree_, WM_SETREDRAW, FALSE, 0);
    if (reached) {
        Expanding(reached);
        SendMessageA(tree_, TVM_EXPAND, TVE_EXPAND, LPARAM(reached));
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        if (HTREEITEM node = FindNodeByPidl(*it); node && *it != kept.front()) {
            Expanding(node);
            SendMessageA(tree_, TVM_EXPAND, TVE_EXPAND, LPARAM(node));
        }
        ILFree(*it);
    }
    HTREEITEM node = FindNodeByPidl(full);
    ILFree(full);
    SendMessageA(tree_, WM_SETREDRAW, TRUE, 0);
    if (!node) console::RaiseStCodeError<console::EStInvalidFolder>(console::stscInvalidFolder);
    SendMessageA(tree_, TVM_ENSUREVISIBLE, 0, LPARAM(node));
    SendMessageA(tree_, TVM_SELECTITEM, TVGN_CARET, LPARAM(node));
}

HTREEITEM ShellTree::ParentNodeOf(PCIDLIST_ABSOLUTE pidl) const {
    PIDLIST_ABSOLUTE parent = ILClone(pidl);
    HTREEITEM node = parent && ILRemoveLastID(parent) ? FindNodeByPidl(parent) : nullptr;
    ILFree(parent);
    return node;
}

// The items of a node's subtree (and of the node itself when it goes too)
// give their slots back before the nodes are deleted.
void ShellTree::FreeItems(HTREEITEM node, bool withNode) {
    auto free = [&](HTREEITEM n) {
        TVITEMA item{};
        item.mask = TVIF_PARAM;
        item.hItem = n;
        if (SendMessageA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) &&
            size_t(item.lParam) < items_.size() && items_[size_t(item.lParam)]) {
            items_[size_t(item.lParam)].reset();
            freeSlots_.push_back(size_t(item.lParam));
        }
        return false;
    };
    Walk(tree_, FirstChild(tree_, node), free);
    if (withNode) {
        free(node);
        SendMessageA(tree_, TVM_DELETEITEM, 0, LPARAM(node));
        return;
    }
    while (HTREEITEM child = FirstChild(tree_, node))
        SendMessageA(tree_, TVM_DELETEITEM, 0, LPARAM(child));
}

void ShellTree::RefreshNode(HTREEITEM node) {
    if (!node) node = FirstChild(tree_, TVI_ROOT);
    if (!node) return;
    // A file's node holds nothing: the folder it lies in is read again.
    if (const ShellItem* item = ItemOf(node); item && !item->IsFolder()) {
        if (HTREEITEM parent = ParentOf(tree_, node)) node = parent;
    }
    // The folders open below the node, to open again once it is read anew.
    std::vector<PIDLIST_ABSOLUTE> open;
    Walk(tree_, FirstChild(tree_, node), [&](HTREEITEM n) {
        const ShellItem* item = ItemOf(n);
        if (item && Expanded(tree_, n)) open.push_back(ILClone(item->Pidl));
        return false;
    });
    const ShellItem* selectedItem = SelectedItem();
    PIDLIST_ABSOLUTE selected = selectedItem ? ILClone(selectedItem->Pidl) : nullptr;
    SendMessageA(tree_, WM_SETREDRAW, FALSE, 0);
    FreeItems(node, false);
    TVITEMA mark{};
    mark.mask = TVIF_CHILDREN;
    mark.hItem = node;
    mark.cChildren = 1;
    SendMessageA(tree_, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&mark));
    FillFolder(node);
    SendMessageA(tree_, TVM_EXPAND, TVE_EXPAND, LPARAM(node));
    for (PIDLIST_ABSOLUTE pidl : open) {
        if (HTREEITEM n = FindNodeByPidl(pidl)) {
            Expanding(n);
            SendMessageA(tree_, TVM_EXPAND, TVE_EXPAND, LPARAM(n));
        }
        ILFree(pidl);
    }
    // The user's choice survives the reading: its node is selected again.
    if (selected) {
        if (HTREEITEM n = FindNodeByPidl(selected))
            SendMessageA(tree_, TVM_SELECTITEM, TVGN_CARET, LPARAM(n));
        ILFree(selected);
    }
    SendMessageA(tree_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(tree_, nullptr, TRUE);
}

void ShellTree::ShellChangeNotify(const ShellChange& change) {
    const ShellItem* old = change.OldItem.get();
    if (!old || !old->Pidl) return;
    const uint32_t events = change.Events;
    if ((events & (neFolderCreate | neDriveAdd)) || ((events & neFileCreate) && showFiles_)) {
        ItemAdded(*old);
        return;
    }
    if ((events & (neFolderDelete | neDriveRemove)) || ((events & neFileDelete) && showFiles_)) {
        ItemRemoved(*old);
        return;
    }
    if (((events & neFolderRename) || ((events & neFileRename) && showFiles_)) &&
        change.NewItem && change.NewItem->Pidl) {
        // Renamed to the desktop: the item left the namespace the tree shows.
        if (change.NewItem->Pidl->mkid.cb == 0) {
            ItemRemoved(*old);
            return;
        }
        ItemRenamed(*old, *change.NewItem);
        return;
    }
    if (events & (neNetShare | neNetUnShare)) {
        if (HTREEITEM node = FindNodeByPidl(old->Pidl)) {
            TVITEMA look{};
            look.mask = TVIF_STATE;
            look.hItem = node;
            look.stateMask = TVIS_OVERLAYMASK;
            const int overlay = old->OverlayIconIndex();
            look.state = overlay >= 0 ? INDEXTOOVERLAYMASK(overlay + 1) : 0;
            SendMessageA(tree_, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&look));
        }
    }
    if (events & (neMediaInsert | neMediaRemove)) {
        HTREEITEM node = FindNodeByPidl(old->Pidl);
        if (!node) node = FindNodeByPath(old->Path);
        if (node) {
            TVITEMW look{};
            look.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
            look.hItem = node;
            look.pszText = const_cast<wchar_t*>(
                reinterpret_cast<const wchar_t*>(old->WideDisplayName.c_str()));
            look.iImage = old->IconIndex();
            look.iSelectedImage = old->OpenIconIndex();
            SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&look));
        }
    }
}

void ShellTree::ItemAdded(const ShellItem& added) {
    // A folder never read is left alone: it is read when it opens.
    HTREEITEM parent = ParentNodeOf(added.Pidl);
    if (!parent || !FirstChild(tree_, parent)) return;
    auto item = ShellItemFromPidl(added.Pidl, &controller_);
    if (!item || (filter_ && !filter_(*item))) return;
    HTREEITEM node = FindNodeByPidl(added.Pidl);
    if (!node) node = FindNodeByPath(item->Path);
    if (node) {
        // Known already: the node takes the item as the shell gives it now.
        TVITEMA data{};
        data.mask = TVIF_PARAM;
        data.hItem = node;
        if (SendMessageA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data)) &&
            size_t(data.lParam) < items_.size()) {
            items_[size_t(data.lParam)] = std::move(item);
            ShowItem(node, *items_[size_t(data.lParam)]);
        }
        return;
    }
    AddNode(parent, std::move(item));
    SortChildren(parent);
}

void ShellTree::ItemRemoved(const ShellItem& removed) {
    HTREEITEM node = FindNodeByPidl(removed.Pidl);
    if (!node) node = FindNodeByPath(removed.Path);
    if (node) RemoveNode(node);
}

void ShellTree::RemoveNode(HTREEITEM node) {
    if (!node || node == FirstChild(tree_, TVI_ROOT)) return;
    // Only when the selection is in what goes does it move on, to the node
    // that follows in tree order (or, at the end, the one before).
    HTREEITEM selected =
        reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_CARET, 0));
    bool inside = false;
    for (HTREEITEM n = selected; n && !inside; n = ParentOf(tree_, n)) inside = n == node;
    if (inside) {
        HTREEITEM next = nullptr;
        for (HTREEITEM n = node; n && !next; n = ParentOf(tree_, n))
            next = reinterpret_cast<HTREEITEM>(
                SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(n)));
        if (!next)
            next = reinterpret_cast<HTREEITEM>(
                SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_PREVIOUSVISIBLE, LPARAM(node)));
        SendMessageA(tree_, TVM_SELECTITEM, TVGN_CARET, LPARAM(next));
    }
    FreeItems(node, true);
}

namespace {

// A notice's item made from a path that is gone may carry no path of its
// own: its id list still names one.
std::string PathOf(const ShellItem& item) {
    if (!item.Path.empty() || !item.Pidl) return item.Path;
    // Read wide and spelt as the items' paths are: never by a best fit, which names another.
    wchar_t path[MAX_PATH] = {};
    if (!SHGetPathFromIDListW(item.Pidl, path)) return {};
    std::string spelt;
    console::SystemPathFromWide(
        std::u16string(reinterpret_cast<const char16_t*>(path), wcslen(path)), spelt);
    return spelt;
}

}  // namespace

std::unique_ptr<ShellItem>* ShellTree::SlotOf(HTREEITEM node) {
    TVITEMA item{};
    item.mask = TVIF_PARAM;
    item.hItem = node;
    if (!node || !SendMessageA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) ||
        size_t(item.lParam) >= items_.size() || !items_[size_t(item.lParam)])
        return nullptr;
    return &items_[size_t(item.lParam)];
}

void ShellTree::RebaseChildren(HTREEITEM node) {
    const ShellItem* parent = ItemOf(node);
    if (!parent || !parent->Pidl) return;
    for (HTREEITEM n = FirstChild(tree_, node); n;
         n = reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(n)))) {
        std::unique_ptr<ShellItem>* slot = SlotOf(n);
        if (!slot || !(*slot)->Pidl) continue;
        PIDLIST_ABSOLUTE moved = ILCombine(parent->Pidl, ILFindLastID((*slot)->Pidl));
        if (auto again = moved ? ShellItemFromPidl(moved, &controller_) : nullptr)
            *slot = std::move(again);
        ILFree(moved);
        RebaseChildren(n);
    }
}

void ShellTree::ItemRenamed(const ShellItem& old, const ShellItem& now) {
    HTREEITEM node = FindNodeByPidl(old.Pidl);
    if (!node) node = FindNodeByPath(PathOf(old));
    PIDLIST_ABSOLUTE oldParent = ILClone(old.Pidl), newParent = ILClone(now.Pidl);
    const bool sameFolder = oldParent && newParent && ILRemoveLastID(oldParent) &&
                            ILRemoveLastID(newParent) && ILIsEqual(oldParent, newParent);
    ILFree(oldParent);
    ILFree(newParent);
    if (!node || !sameFolder) {
        // Moved to another folder: gone here, new there.
        if (node) RemoveNode(node);
        ItemAdded(now);
        return;
    }
    // A rename reported by path carries ids made from the text alone; the
    // tree keeps the ids the shell gives for the new path.
    const std::string newPath = PathOf(now);
    PIDLIST_ABSOLUTE parsed = newPath.empty() ? nullptr : controller_.ParsePath(newPath);
    std::unique_ptr<ShellItem> renamed = ShellItemFromPidl(parsed ? parsed : now.Pidl, &controller_);
    ILFree(parsed);
    std::unique_ptr<ShellItem>* slot = SlotOf(node);
    if (!renamed || !slot) return;
    *slot = std::move(renamed);
    // The nodes below keep their places under the new name: each is made
    // again from its own last id under its parent's new id list.
    RebaseChildren(node);
    ShowItem(node, **slot);
    if (HTREEITEM parent = ParentOf(tree_, node)) SortChildren(parent);
}

}  // namespace ftp
