#include "ftp/win32/folder_drop_target.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

namespace ftp {

bool OffersFileList(IDataObject* data) {
    if (data == nullptr) return false;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return data->QueryGetData(&format) == S_OK;
}

IDropTarget* ShellDropTargetOf(HWND owner, const std::string& path) {
    if (path.empty()) return nullptr;
    const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), n);
    PIDLIST_ABSOLUTE pidl = nullptr;
    if (FAILED(SHParseDisplayName(wide.c_str(), nullptr, &pidl, 0, nullptr)) || !pidl)
        return nullptr;
    IShellFolder* parent = nullptr;
    PCUITEMID_CHILD child = nullptr;
    IDropTarget* target = nullptr;
    if (SUCCEEDED(
            SHBindToParent(pidl, IID_IShellFolder, reinterpret_cast<void**>(&parent), &child))) {
        parent->GetUIObjectOf(owner, 1, &child, IID_IDropTarget, nullptr,
                              reinterpret_cast<void**>(&target));
        parent->Release();
    }
    CoTaskMemFree(pidl);
    return target;
}

FolderTreeDropTarget::FolderTreeDropTarget(HWND tree, TreePathAt pathAt, DropTargetOf targetOf)
    : tree_(tree), pathAt_(pathAt), targetOf_(targetOf) {
    SetWindowSubclass(tree_, TreeProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

FolderTreeDropTarget::~FolderTreeDropTarget() {
    EndDragImage();
    RemoveWindowSubclass(tree_, TreeProc, 0);
    if (data_) data_->Release();
}

LRESULT CALLBACK FolderTreeDropTarget::TreeProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam, UINT_PTR, DWORD_PTR self) {
    if (message == WM_ERASEBKGND && reinterpret_cast<FolderTreeDropTarget*>(self)->dragScrolled_)
        return 0;
    return DefSubclassProc(window, message, wParam, lParam);
}

HRESULT FolderTreeDropTarget::QueryInterface(REFIID riid, void** object) {
    if (riid == IID_IUnknown || riid == IID_IDropTarget) {
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG FolderTreeDropTarget::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HTREEITEM FolderTreeDropTarget::NodeAt(POINTL screen) const {
    TVHITTESTINFO hit{};
    hit.pt = {screen.x, screen.y};
    ScreenToClient(tree_, &hit.pt);
    SendMessageA(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    return (hit.flags & TVHT_ONITEM) ? hit.hItem : nullptr;
}

// The drag image as the common controls draw it: the icon of the first
// dragged file, from the system image list, over the tree's window.
void FolderTreeDropTarget::StartDragImage(IDataObject* data, POINTL screen) {
    EndDragImage();
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    HIMAGELIST images = nullptr;
    int icon = -1;
    if (data->GetData(&format, &medium) == S_OK) {
        // Read wide: the name the ANSI code page cannot spell is still the file's own.
        wchar_t first[MAX_PATH] = {};
        if (medium.tymed == TYMED_HGLOBAL &&
            DragQueryFileW(static_cast<HDROP>(medium.hGlobal), 0, first, MAX_PATH)) {
            SHFILEINFOW info{};
            images = reinterpret_cast<HIMAGELIST>(SHGetFileInfoW(
                first, 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
            icon = info.iIcon;
        }
        ReleaseStgMedium(&medium);
    }
    if (!images || icon < 0 || !ImageList_BeginDrag(images, icon, 0, 0)) return;
    const POINT at = WindowPoint(screen);
    dragImage_ = ImageList_DragEnter(tree_, at.x, at.y);
    if (!dragImage_) ImageList_EndDrag();
}

void FolderTreeDropTarget::EndDragImage() {
    if (!dragImage_) return;
    ImageList_DragLeave(tree_);
    ImageList_EndDrag();
    dragImage_ = false;
}

// The drag image's place: relative to the tree's window, not its client area.
POINT FolderTreeDropTarget::WindowPoint(POINTL screen) const {
    RECT window{};
    GetWindowRect(tree_, &window);
    return {screen.x - window.left, screen.y - window.top};
}

// The tree paints with the drag image hidden, so the image leaves no trace.
template <class Paint>
void FolderTreeDropTarget::WithDragImageHidden(Paint paint) {
    if (dragImage_) ImageList_DragShowNolock(FALSE);
    paint();
    if (dragImage_) ImageList_DragShowNolock(TRUE);
}

void FolderTreeDropTarget::Highlight(HTREEITEM node, bool scrolledNow) {
    if (node == dropNode_) return;
    WithDragImageHidden([&] {
        SendMessageA(tree_, TVM_SELECTITEM, TVGN_DROPHILITE, LPARAM(node));
        dropNode_ = node;
        // The background a scroll left stays until the highlight moves on
        // in a later step; then the whole tree is painted once, background
        // too.
        if (dragScrolled_ && !scrolledNow) {
            dragScrolled_ = false;
            InvalidateRect(tree_, nullptr, TRUE);
        }
        UpdateWindow(tree_);
    });
    if (node) SetTimer(GetParent(tree_), kDropHoverTimer, kDropExpandInterval, nullptr);
}

// Near the top edge the node before the top one comes into view, near the
// bottom the one after the last; a step every 30 ms while the mouse rests.
bool FolderTreeDropTarget::AutoScroll(POINT client, HTREEITEM node) {
    auto next = [this](UINT how, HTREEITEM from) {
        return reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_GETNEXTITEM, how, LPARAM(from)));
    };
    RECT r{};
    GetClientRect(tree_, &r);
    HTREEITEM newTop = nullptr;
    if (client.y < 10) {
        newTop = next(TVGN_PREVIOUSVISIBLE, node);
    } else if (client.y > r.bottom - 30 && next(TVGN_NEXTVISIBLE, node)) {
        newTop = next(TVGN_NEXTVISIBLE, next(TVGN_FIRSTVISIBLE, nullptr));
    }
    if (!newTop) return false;
    Sleep(30);
    WithDragImageHidden([&] {
        // Each step also brings the tree back to its left edge.
        const bool toLeft = GetScrollPos(tree_, SB_HORZ) != 1;
        if (toLeft) SendMessageA(tree_, WM_SETREDRAW, FALSE, 0);
        SendMessageA(tree_, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, LPARAM(newTop));
        if (toLeft) {
            SendMessageA(tree_, WM_HSCROLL, SB_LEFT, 0);
            // Some tree views know no SB_LEFT; the thumb at 0 is the same place.
            SendMessageA(tree_, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
            SendMessageA(tree_, WM_SETREDRAW, TRUE, 0);
        }
    });
    dragScrolled_ = true;
    return true;
}

HRESULT FolderTreeDropTarget::DragEnter(IDataObject* data, DWORD, POINTL point, DWORD* effect) {
    dragScrolled_ = false;
    if (data_) data_->Release();
    data_ = nullptr;
    EndDragImage();
    if (!OffersFileList(data)) {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    data_ = data;
    data_->AddRef();
    StartDragImage(data_, point);
    return S_OK;
}

HRESULT FolderTreeDropTarget::DragOver(DWORD keys, POINTL point, DWORD* effect) {
    if (!data_) {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    dragging_ = true;
    HTREEITEM node = NodeAt(point);
    if (!node) {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    POINT client{point.x, point.y};
    ScreenToClient(tree_, &client);
    const bool scrolled = AutoScroll(client, node);
    // The shell decides the effect; its target is told the drag left before
    // it is released, as a drag source would. Without a target, or when it
    // refuses, nothing can be dropped here.
    const DWORD offered = *effect;
    *effect = DROPEFFECT_NONE;
    if (IDropTarget* target = targetOf_(GetParent(tree_), pathAt_(tree_, node))) {
        DWORD answer = offered;
        if (SUCCEEDED(target->DragEnter(data_, keys, point, &answer))) {
            if (answer != DROPEFFECT_NONE) {
                answer = offered;
                if (SUCCEEDED(target->DragOver(keys, point, &answer))) *effect = answer & offered;
            }
            target->DragLeave();
        }
        target->Release();
    }
    Highlight(node, scrolled);
    if (dragImage_) {
        const POINT at = WindowPoint(point);
        ImageList_DragMove(at.x, at.y);
    }
    return S_OK;
}

HRESULT FolderTreeDropTarget::DragLeave() {
    KillTimer(GetParent(tree_), kDropHoverTimer);
    if (data_) data_->Release();
    data_ = nullptr;
    dragging_ = false;
    EndDragImage();
    if (dropNode_) {
        // The node's own mark is cleared too: a tree view may keep it when
        // only its drop target is cleared.
        TVITEMA item{};
        item.mask = TVIF_STATE;
        item.hItem = dropNode_;
        item.stateMask = TVIS_DROPHILITED;
        SendMessageA(tree_, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    SendMessageA(tree_, TVM_SELECTITEM, TVGN_DROPHILITE, 0);
    dropNode_ = nullptr;
    return S_OK;
}

HRESULT FolderTreeDropTarget::Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) {
    KillTimer(GetParent(tree_), kDropHoverTimer);
    if (!data_) return E_FAIL;
    // The data held since DragEnter is released here; the drop goes on with
    // the object the source hands to Drop.
    DragLeave();
    HTREEITEM node = NodeAt(point);
    if (!node) {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    // A drop is reported as done only with the effect the shell's target
    // answered for it: a source that deletes after a move must not lose
    // files that nothing took.
    const DWORD offered = *effect;
    *effect = DROPEFFECT_NONE;
    IDropTarget* target = targetOf_(GetParent(tree_), pathAt_(tree_, node));
    if (!target) return S_OK;
    DWORD answer = offered;
    HRESULT result = target->DragEnter(data, keys, point, &answer);
    if (FAILED(result) || answer == DROPEFFECT_NONE) {
        if (SUCCEEDED(result)) target->DragLeave();
        target->Release();
        return S_OK;
    }
    answer = offered;
    result = target->Drop(data, keys | MK_LBUTTON, point, &answer);
    target->Release();
    if (SUCCEEDED(result)) *effect = answer & offered;
    return result;
}

void FolderTreeDropTarget::HoverElapsed() {
    KillTimer(GetParent(tree_), kDropHoverTimer);
    if (!dropNode_) return;
    TVITEMA item{};
    item.mask = TVIF_STATE | TVIF_CHILDREN;
    item.hItem = dropNode_;
    item.stateMask = TVIS_EXPANDED;
    SendMessageA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    if (item.cChildren && !(item.state & TVIS_EXPANDED))
        WithDragImageHidden([&] {
            SendMessageA(tree_, TVM_EXPAND, TVE_EXPAND, LPARAM(dropNode_));
            UpdateWindow(tree_);
        });
}

}  // namespace ftp
