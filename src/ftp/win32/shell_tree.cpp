#include "ftp/win32/shell_tree.h"

#include <shellapi.h>

#include <cstring>

namespace ftp {

namespace {

// A STRRET as text; a string the shell allocated is freed here.
std::string TakeStrRet(STRRET& s, PCUITEMID_CHILD child) {
    std::string text;
    switch (s.uType) {
        case STRRET_WSTR:
            if (s.pOleStr) {
                const int n =
                    WideCharToMultiByte(CP_ACP, 0, s.pOleStr, -1, nullptr, 0, nullptr, nullptr);
                text.resize(size_t(n > 0 ? n - 1 : 0));
                WideCharToMultiByte(CP_ACP, 0, s.pOleStr, -1, text.data(), n, nullptr, nullptr);
                CoTaskMemFree(s.pOleStr);
                s.pOleStr = nullptr;
            }
            break;
        case STRRET_OFFSET:
            if (child) text = reinterpret_cast<const char*>(child) + s.uOffset;
            break;
        case STRRET_CSTR:
            text.assign(s.cStr, strnlen(s.cStr, sizeof s.cStr));
            break;
    }
    return text;
}

std::string NameOf(IShellFolder* parent, PCUITEMID_CHILD child, SHGDNF flags) {
    STRRET s{};
    if (FAILED(parent->GetDisplayNameOf(child, flags, &s))) return {};
    return TakeStrRet(s, child);
}

std::unique_ptr<ShellItem> MakeItem(IShellFolder* parent, PCUITEMID_CHILD child,
                                    PCIDLIST_ABSOLUTE absolute) {
    auto item = std::make_unique<ShellItem>();
    item->Pidl = ILClone(absolute);
    SFGAOF attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER | SFGAO_LINK |
                        SFGAO_SHARE | SFGAO_HIDDEN | SFGAO_STREAM;
    if (FAILED(parent->GetAttributesOf(1, &child, &attributes))) attributes = 0;
    item->IsFolder = attributes & SFGAO_FOLDER;
    item->IsFileSystem = attributes & SFGAO_FILESYSTEM;
    item->IsFile = ShellAttributesAreFile(attributes);
    item->IsFileFolder = item->IsFolder && item->IsFileSystem && !item->IsFile;
    item->IsLink = attributes & SFGAO_LINK;
    item->IsShared = attributes & SFGAO_SHARE;
    item->IsHidden = attributes & SFGAO_HIDDEN;
    item->HasSubFolder = attributes & SFGAO_HASSUBFOLDER;
    item->Path = NameOf(parent, child, SHGDN_FORPARSING);
    item->DisplayName = NameOf(parent, child, SHGDN_NORMAL);
    // A network share shows without its server.
    if (item->Path.rfind("\\\\", 0) == 0) {
        const size_t on = item->DisplayName.find(" on ");
        if (on != std::string::npos) item->DisplayName.resize(on);
    }
    return item;
}

}  // namespace

bool ShellAttributesAreFile(uint32_t attributes) {
    return (attributes & SFGAO_FILESYSTEM) &&
           (!(attributes & SFGAO_FOLDER) || (attributes & SFGAO_STREAM));
}

ShellItem::~ShellItem() {
    if (Pidl) ILFree(Pidl);
}

std::unique_ptr<ShellItem> ShellItemFromPidl(PCIDLIST_ABSOLUTE pidl) {
    IShellFolder* parent = nullptr;
    PCUITEMID_CHILD child = nullptr;
    if (!pidl ||
        FAILED(SHBindToParent(pidl, IID_IShellFolder, reinterpret_cast<void**>(&parent), &child)))
        return nullptr;
    auto item = MakeItem(parent, child, pidl);
    parent->Release();
    return item;
}

ShellTree::ShellTree(HWND tree, ShellItemFilter filter, bool showFiles)
    : tree_(tree), filter_(filter), showFiles_(showFiles) {
    SHGetDesktopFolder(&desktop_);
    SHFILEINFOA info{};
    const auto images = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (images)
        SendMessageA(tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
}

ShellTree::~ShellTree() {
    if (IsWindow(tree_)) SendMessageA(tree_, TVM_DELETEITEM, 0, LPARAM(TVI_ROOT));
    items_.clear();
    if (desktop_) desktop_->Release();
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

// A node's icons, overlay and text as the shell gives them for an item: icon
// indexes into the system image list, the overlay the shared hand (image 1)
// or the shortcut arrow (image 2).
TVITEMA NodeLook(const ShellItem& item) {
    SHFILEINFOA closed{}, open{};
    SHGetFileInfoA(reinterpret_cast<LPCSTR>(item.Pidl), 0, &closed, sizeof closed,
                   SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    SHGetFileInfoA(reinterpret_cast<LPCSTR>(item.Pidl), 0, &open, sizeof open,
                   SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON);
    TVITEMA look{};
    look.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
    look.pszText = const_cast<char*>(item.DisplayName.c_str());
    look.iImage = closed.iIcon;
    look.iSelectedImage = item.IsFolder ? open.iIcon : closed.iIcon;
    look.stateMask = TVIS_OVERLAYMASK;
    look.state = item.IsShared ? INDEXTOOVERLAYMASK(1) : item.IsLink ? INDEXTOOVERLAYMASK(2) : 0;
    return look;
}

}  // namespace

void ShellTree::ShowItem(HTREEITEM node, const ShellItem& item) {
    TVITEMA look = NodeLook(item);
    look.hItem = node;
    SendMessageA(tree_, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&look));
}

HTREEITEM ShellTree::AddNode(HTREEITEM parent, std::unique_ptr<ShellItem> item) {
    TVINSERTSTRUCTA insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item = NodeLook(*item);
    insert.item.mask |= TVIF_PARAM | TVIF_CHILDREN;
    insert.item.cChildren = item->IsFolder && (item->HasSubFolder || showFiles_) ? 1 : 0;
    insert.item.lParam = LPARAM(StoreItem(std::move(item)));
    return reinterpret_cast<HTREEITEM>(
        SendMessageA(tree_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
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

bool ShellTree::FillTree() {
    SendMessageA(tree_, TVM_DELETEITEM, 0, LPARAM(TVI_ROOT));
    items_.clear();
    freeSlots_.clear();
    PIDLIST_ABSOLUTE desktopPidl = nullptr;
    if (!desktop_ || FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktopPidl)))
        return false;
    auto root = std::make_unique<ShellItem>();
    root->Pidl = desktopPidl;  // owned by the item, freed with it
    root->IsFolder = true;
    root->HasSubFolder = true;
    SHFILEINFOA info{};
    SHGetFileInfoA(reinterpret_cast<LPCSTR>(desktopPidl), 0, &info, sizeof info,
                   SHGFI_PIDL | SHGFI_DISPLAYNAME);
    root->DisplayName = info.szDisplayName;
    STRRET s{};
    if (SUCCEEDED(desktop_->GetDisplayNameOf(desktopPidl, SHGDN_FORPARSING, &s)))
        root->Path = TakeStrRet(s, desktopPidl);
    HTREEITEM node = AddNode(TVI_ROOT, std::move(root));
    FillFolder(node);
    SendMessageA(tree_, TVM_EXPAND, TVE_EXPAND, LPARAM(node));
    return true;
}

void ShellTree::Expanding(HTREEITEM node) {
    if (!SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(node))) FillFolder(node);
}

void ShellTree::FillFolder(HTREEITEM node) {
    const ShellItem* item = ItemOf(node);
    if (!item || !item->IsFolder) return;
    IShellFolder* folder = nullptr;
    if (item->Pidl->mkid.cb == 0) {
        folder = desktop_;
        folder->AddRef();
    } else if (FAILED(desktop_->BindToObject(item->Pidl, nullptr, IID_IShellFolder,
                                             reinterpret_cast<void**>(&folder)))) {
        folder = nullptr;
    }
    size_t added = 0;
    IEnumIDList* list = nullptr;
    const SHCONTF flags = SHCONTF_FOLDERS | (showFiles_ ? SHCONTF_NONFOLDERS : 0);
    if (folder && folder->EnumObjects(GetParent(tree_), flags, &list) == S_OK && list) {
        PITEMID_CHILD child = nullptr;
        const PCIDLIST_ABSOLUTE base = item->Pidl;  // items_ may grow below
        PIDLIST_ABSOLUTE baseCopy = ILClone(base);
        while (list->Next(1, &child, nullptr) == S_OK) {
            PIDLIST_ABSOLUTE absolute = ILCombine(baseCopy, child);
            auto made = MakeItem(folder, child, absolute);
            ILFree(absolute);
            CoTaskMemFree(child);
            if (filter_ && !filter_(*made)) continue;
            AddNode(node, std::move(made));
            ++added;
        }
        ILFree(baseCopy);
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
    Walk(tree_, FirstChild(tree_, TVI_ROOT), [&](HTREEITEM n) {
        const ShellItem* item = ItemOf(n);
        if (item && lstrcmpiA(item->Path.c_str(), path.c_str()) == 0) found = n;
        return found != nullptr;
    });
    return found;
}

bool ShellTree::SelectPath(const std::string& path) {
    const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), n);
    PIDLIST_RELATIVE parsed = nullptr;
    if (!desktop_ || FAILED(desktop_->ParseDisplayName(nullptr, nullptr, wide.data(), nullptr,
                                                       &parsed, nullptr)))
        return false;
    const auto full = reinterpret_cast<PIDLIST_ABSOLUTE>(parsed);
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
    if (!node) return false;
    SendMessageA(tree_, TVM_ENSUREVISIBLE, 0, LPARAM(node));
    SendMessageA(tree_, TVM_SELECTITEM, TVGN_CARET, LPARAM(node));
    return true;
}

HTREEITEM ShellTree::ParentNodeOf(PCIDLIST_ABSOLUTE pidl) const {
    PIDLIST_ABSOLUTE parent = ILClone(pidl);
    HTREEITEM node = parent && ILRemoveLastID(parent) ? FindNodeByPidl(parent) : nullptr;
    ILFree(parent);
    return node;
}

PIDLIST_ABSOLUTE ShellTree::ParsePath(const std::string& path) const {
    const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (n <= 1 || !desktop_) return nullptr;
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), n);
    PIDLIST_RELATIVE parsed = nullptr;
    if (FAILED(desktop_->ParseDisplayName(nullptr, nullptr, wide.data(), nullptr, &parsed, nullptr)))
        return nullptr;
    return reinterpret_cast<PIDLIST_ABSOLUTE>(parsed);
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
    if (const ShellItem* item = ItemOf(node); item && !item->IsFolder) {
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

void ShellTree::ItemAdded(const std::string& path) {
    PIDLIST_ABSOLUTE pidl = ParsePath(path);
    if (!pidl) return;
    // A folder never read is left alone: it is read when it opens.
    HTREEITEM parent = ParentNodeOf(pidl);
    if (parent && FirstChild(tree_, parent) && !FindNodeByPidl(pidl) && !FindNodeByPath(path)) {
        auto item = ShellItemFromPidl(pidl);
        if (item && (!filter_ || filter_(*item))) {
            AddNode(parent, std::move(item));
            SortChildren(parent);
        }
    }
    ILFree(pidl);
}

void ShellTree::ItemRemoved(const std::string& path) {
    HTREEITEM node = FindNodeByPath(path);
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

void ShellTree::ItemRenamed(const std::string& oldPath, const std::string& newPath) {
    HTREEITEM node = FindNodeByPath(oldPath);
    auto folderOf = [](const std::string& p) { return p.substr(0, p.find_last_of('\\') + 1); };
    if (!node || lstrcmpiA(folderOf(oldPath).c_str(), folderOf(newPath).c_str()) != 0) {
        // Moved to another folder: gone here, new there.
        if (node) ItemRemoved(oldPath);
        ItemAdded(newPath);
        return;
    }
    PIDLIST_ABSOLUTE pidl = ParsePath(newPath);
    std::unique_ptr<ShellItem> renamed = pidl ? ShellItemFromPidl(pidl) : nullptr;
    ILFree(pidl);
    if (!renamed) return;
    // The nodes below a renamed folder keep their places under the new name.
    Walk(tree_, FirstChild(tree_, node), [&](HTREEITEM n) {
        TVITEMA item{};
        item.mask = TVIF_PARAM;
        item.hItem = n;
        if (!SendMessageA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) ||
            size_t(item.lParam) >= items_.size() || !items_[size_t(item.lParam)])
            return false;
        std::unique_ptr<ShellItem>& slot = items_[size_t(item.lParam)];
        if (slot->Path.size() <= oldPath.size()) return false;
        PIDLIST_ABSOLUTE moved = ParsePath(newPath + slot->Path.substr(oldPath.size()));
        if (auto again = moved ? ShellItemFromPidl(moved) : nullptr) slot = std::move(again);
        ILFree(moved);
        return false;
    });
    TVITEMA item{};
    item.mask = TVIF_PARAM;
    item.hItem = node;
    if (!SendMessageA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) ||
        size_t(item.lParam) >= items_.size())
        return;
    std::unique_ptr<ShellItem>& slot = items_[size_t(item.lParam)];
    slot = std::move(renamed);
    ShowItem(node, *slot);
    if (HTREEITEM parent = ParentOf(tree_, node)) SortChildren(parent);
}

void ShellTree::ItemUpdated(const std::string& path) {
    HTREEITEM node = FindNodeByPath(path);
    if (!node) return;
    PIDLIST_ABSOLUTE pidl = ParsePath(path);
    std::unique_ptr<ShellItem> now = pidl ? ShellItemFromPidl(pidl) : nullptr;
    ILFree(pidl);
    TVITEMA item{};
    item.mask = TVIF_PARAM;
    item.hItem = node;
    if (!now || !SendMessageA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) ||
        size_t(item.lParam) >= items_.size())
        return;
    items_[size_t(item.lParam)] = std::move(now);
    ShowItem(node, *items_[size_t(item.lParam)]);
}

}  // namespace ftp
