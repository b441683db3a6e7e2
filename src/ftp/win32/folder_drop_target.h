#pragma once
// The FTP window's PC tree as an OLE drop target: files dragged from the
// Explorer (or any source offering a file list, CF_HDROP) highlight the node
// under the mouse, a folder the mouse rests on opens, the tree scrolls near
// its edges, the first dragged file's icon follows the mouse, and the drop
// itself goes to the shell's own drop target of that
// folder (or file), which copies or moves as the Explorer would.

#include <windows.h>

#include <commctrl.h>
#include <ole2.h>

#include <string>

namespace ftp {

// The tree's node under a client point: its item's path (empty for none).
using TreePathAt = std::string (*)(HWND tree, HTREEITEM node);

// How long the mouse must rest on a folder before it opens, and the timer
// that measures it (on the tree's parent window).
inline constexpr UINT kDropHoverTimer = 55;
inline constexpr UINT kDropExpandInterval = 2000;

// The drop target the shell gives for a path (ShellDropTargetOf below).
using DropTargetOf = IDropTarget* (*)(HWND owner, const std::string& path);
IDropTarget* ShellDropTargetOf(HWND owner, const std::string& path);

class FolderTreeDropTarget : public IDropTarget {
  public:
    FolderTreeDropTarget(HWND tree, TreePathAt pathAt, DropTargetOf targetOf = ShellDropTargetOf);
    virtual ~FolderTreeDropTarget();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point,
                                        DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point,
                                   DWORD* effect) override;

    // The hover timer ran out: the highlighted folder opens.
    void HoverElapsed();

    // Set when the tree scrolled itself during the drag, until the highlight
    // next moves: the tree's background is not erased meanwhile, so the
    // scrolled rows are not wiped before the one repaint that follows.
    bool DragScrolled() const { return dragScrolled_; }

  private:
    static LRESULT CALLBACK TreeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR self);
    HTREEITEM NodeAt(POINTL screen) const;
    void StartDragImage(IDataObject* data, POINTL screen);
    void EndDragImage();
    POINT WindowPoint(POINTL screen) const;
    template <class Paint>
    void WithDragImageHidden(Paint paint);
    void Highlight(HTREEITEM node, bool scrolledNow);
    bool AutoScroll(POINT client, HTREEITEM node);

    ULONG references_ = 1;
    HWND tree_;
    TreePathAt pathAt_;
    DropTargetOf targetOf_;
    IDataObject* data_ = nullptr;  // held from DragEnter to DragLeave or Drop
    HTREEITEM dropNode_ = nullptr;
    bool dragging_ = false;
    bool dragScrolled_ = false;
    bool dragImage_ = false;  // the dragged file's icon is shown over the tree
};

// True when the data offers a file list in global memory.
bool OffersFileList(IDataObject* data);
// (ShellDropTargetOf: the shell's drop target of the file or folder at a
// path, from its parent folder; nullptr for none.)

}  // namespace ftp
