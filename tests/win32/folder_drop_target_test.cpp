// The FTP window's tree as a drop target, called directly as OLE would with
// the test's own data objects: a file list from the shell goes to the shell's
// drop target of the folder under the mouse, text alone is refused.

#include "ftp/win32/folder_drop_target.h"

#include <windows.h>

#include <commctrl.h>
#include <ole2.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// The folder that every tree item stands for in these tests; SetUp sets it to base\target before
// any test builds a drop target, and PathAt hands it out.
std::string dropFolder;

// The path callback given to FolderTreeDropTarget: it ignores both the window and the item, so
// whichever node lies under the mouse, the drop is aimed at dropFolder.
std::string PathAt(HWND, HTREEITEM) {
    return dropFolder;
}

// A data object offering text only.
class TextOnly : public IDataObject {
  public:
    // Hands out this object only for IUnknown and IDataObject, adding a reference each time so
    // that the caller's later Release balances it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IDataObject) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The count only goes up and down and never deletes the object, which lives on the test's
    // stack; a count back at 1 shows that the drop target kept no reference.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    // Every format is refused here, even text, so nothing can actually be read from this object;
    // only QueryGetData claims text.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    // Only CF_TEXT is claimed, so any check for a file list on this object finds none and the drag
    // must be refused.
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override {
        return f->cfFormat == CF_TEXT ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    // Starts at 1 for the test's own hold on the object.
    ULONG references = 1;
};

// The shell's data object for a file, as the Explorer hands it to a drag.
IDataObject* ShellDataObjectOf(const std::wstring& path) {
    // Turns the path into an absolute item ID list, binds to its parent folder and asks that
    // folder for a data object of the one child; the result is null if parsing, binding or
    // GetUIObjectOf fails, and a non-null result is the caller's to Release.
    PIDLIST_ABSOLUTE pidl = nullptr;
    if (FAILED(SHParseDisplayName(path.c_str(), nullptr, &pidl, 0, nullptr))) return nullptr;
    IShellFolder* parent = nullptr;
    PCUITEMID_CHILD child = nullptr;
    IDataObject* data = nullptr;
    if (SUCCEEDED(
            SHBindToParent(pidl, IID_IShellFolder, reinterpret_cast<void**>(&parent), &child))) {
        parent->GetUIObjectOf(nullptr, 1, &child, IID_IDataObject, nullptr,
                              reinterpret_cast<void**>(&data));
        // The parent folder is only needed to make the data object, so it is released here.
        parent->Release();
    }
    // The child ID that SHBindToParent returns points into pidl, so pidl is freed only after
    // GetUIObjectOf has used it.
    CoTaskMemFree(pidl);
    return data;
}

class FolderDropTarget : public ::testing::Test {
  protected:
    // OLE is started once for the whole suite on the test thread, since RegisterDragDrop,
    // DoDragDrop and the shell's data objects all need it.
    static void SetUpTestSuite() { OleInitialize(nullptr); }
    static void TearDownTestSuite() { OleUninitialize(); }
    void SetUp() override {
        // The tree view window class must be registered before CreateWindowExA can make a
        // WC_TREEVIEWA window.
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // The process id in the name keeps runs in separate processes from sharing the folder that
        // holds dragged.txt and the target folder.
        base = std::string(temp) + "vz-drop-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(base.c_str(), nullptr);
        dropFolder = base + "\\target";
        CreateDirectoryA(dropFolder.c_str(), nullptr);
        // dragged.txt, holding the single word "dragged", is the file that every shell data object
        // in these tests stands for.
        std::ofstream(base + "\\dragged.txt") << "dragged";
        // The parent stays hidden in most tests; only the test that runs a real OLE drag shows it.
        parent = CreateWindowExA(0, "STATIC", "drop", WS_OVERLAPPEDWINDOW, 10, 10, 300, 300,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE, 0, 0, 280, 260, parent,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
        TVINSERTSTRUCTA insert{};
        insert.hParent = TVI_ROOT;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = const_cast<char*>("target");
        // A single root item; because PathAt ignores the item, this node means dropFolder.
        node = reinterpret_cast<HTREEITEM>(
            SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
        RECT r{};
        *reinterpret_cast<HTREEITEM*>(&r) = node;
        SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
        // The centre of the item's text, turned into screen coordinates, because IDropTarget
        // receives its points in screen coordinates.
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(tree, &p);
        onNode = {p.x, p.y};
        // A client point well below the one item in the 260-pixel-high tree, so that no node lies
        // under it.
        POINT empty{140, 240};
        ClientToScreen(tree, &empty);
        offNodes = {empty.x, empty.y};
    }
    void TearDown() override {
        // Destroying the parent also destroys the tree, its child. The copy of dragged.txt in the
        // target folder goes first, because a folder that is not empty cannot be removed.
        DestroyWindow(parent);
        DeleteFileA((dropFolder + "\\dragged.txt").c_str());
        RemoveDirectoryA(dropFolder.c_str());
        DeleteFileA((base + "\\dragged.txt").c_str());
        RemoveDirectoryA(base.c_str());
    }

    std::string base;
    HWND parent = nullptr, tree = nullptr;
    HTREEITEM node = nullptr;
    // Both points are in screen coordinates, ready to pass as drag positions.
    POINTL onNode{}, offNodes{};
};

// Text alone is refused at every stage: DragEnter and DragOver still answer S_OK but set the
// effect to none, while Drop fails outright.
TEST_F(FolderDropTarget, TextAloneIsRefusedEverywhere) {
    ftp::FolderTreeDropTarget target(tree, PathAt);
    TextOnly text;
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(target.DragEnter(&text, MK_LBUTTON, onNode, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(target.DragOver(MK_LBUTTON, onNode, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(target.Drop(&text, 0, onNode, &effect), E_FAIL);
    // The count back at its starting value shows that the drop target holds on to nothing from the
    // refused drag.
    EXPECT_EQ(text.references, 1u);  // nothing kept
}

// Uses the real shell data object and the real shell target, so the test accepts either outcome
// (copied or not) and prints which one it got.
TEST_F(FolderDropTarget, AFileListGoesToTheShellsTargetOfTheFolder) {
    std::wstring path(base.begin(), base.end());
    IDataObject* data = ShellDataObjectOf(path + L"\\dragged.txt");
    ASSERT_NE(data, nullptr);
    // A precondition: the drag is only meaningful if the shell's object is recognised as carrying
    // a file list.
    ASSERT_TRUE(ftp::OffersFileList(data));
    ftp::FolderTreeDropTarget target(tree, PathAt);
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(target.DragEnter(data, MK_LBUTTON, onNode, &effect), S_OK);
    effect = DROPEFFECT_COPY;
    // Over an empty part of the tree there is no folder to drop into, so the effect must be none
    // even though the data is acceptable.
    EXPECT_EQ(target.DragOver(MK_LBUTTON, offNodes, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));  // no node under the mouse
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(target.DragOver(MK_LBUTTON, onNode, &effect), S_OK);
    // This value is used only in the printout below.
    const bool shellHasTarget = ftp::ShellDropTargetOf(nullptr, dropFolder) != nullptr;
    effect = DROPEFFECT_COPY;
    const HRESULT dropped = target.Drop(data, 0, onNode, &effect);
    std::ifstream copied(dropFolder + "\\dragged.txt");
    std::string text;
    copied >> text;
    std::printf("shell drop target: %s, drop result 0x%08lx, copied: %s\n",
                shellHasTarget ? "yes" : "no", static_cast<unsigned long>(dropped),
                text.empty() ? "no" : text.c_str());
    // The drop is reported as done exactly when the file arrived.
    if (text.empty()) {
        EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    } else {
        EXPECT_EQ(text, "dragged");
        EXPECT_TRUE(SUCCEEDED(dropped));
        EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    }
    // Either way the held data is given back.
    EXPECT_EQ(data->Release(), 0u);
}

// A drag source that lets OLE track the mouse for a few polls and then drops.
class DropAfterPolls : public IDropSource {
  public:
    // No AddRef here, because this object's reference counts are fixed at 1; it lives on the stack
    // and is never deleted.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IDropSource) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL, DWORD) override {
        // The first five polls go on with the drag and the sixth drops it, wherever the cursor
        // then is; the test places the cursor on the node beforehand.
        return ++polls > 5 ? DRAGDROP_S_DROP : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override {
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }
    int polls = 0;
};

}  // namespace

namespace {

// A stand-in for the shell's target that notes what it is told.
class RecordingTarget : public IDropTarget {
  public:
    // Refuses every interface. AddRef and Release return a fixed 1 because this is one global
    // object, and Release writes to the log so that the order of the release can be checked.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override {
        calls += "Release ";
        return 1;
    }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        calls += "DragEnter ";
        entered = data;
        *effect = enterAnswer;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        calls += "DragOver ";
        *effect = DROPEFFECT_MOVE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        calls += "DragLeave ";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL, DWORD* effect) override {
        calls += "Drop ";
        dropped = data;
        dropKeys = keys;
        // A failing drop returns before touching the effect, so the effect the caller ends with is
        // whatever FolderTreeDropTarget leaves there.
        if (FAILED(dropResult)) return dropResult;
        *effect = DROPEFFECT_MOVE;
        return S_OK;
    }
    DWORD enterAnswer = DROPEFFECT_MOVE;
    HRESULT dropResult = S_OK;
    std::string calls;
    IDataObject* entered = nullptr;
    IDataObject* dropped = nullptr;
    DWORD dropKeys = 0;
};

// Global, so that the plain function Recorder can return it; each test resets it before use so
// that the logs start empty.
RecordingTarget recorder;
IDropTarget* Recorder(HWND, const std::string& path) {
    // An empty path gets no target, while any other path gets the recorder; PathAt never gives an
    // empty path.
    return path.empty() ? nullptr : &recorder;
}

// The shell's target is told of the drag and released after DragLeave; the
// drop goes on with the object handed to Drop, not the one held before.
TEST_F(FolderDropTarget, TheDropIsForwardedWithItsOwnDataObject) {
    std::wstring path(base.begin(), base.end());
    IDataObject* entered = ShellDataObjectOf(path + L"\\dragged.txt");
    IDataObject* dropped = ShellDataObjectOf(path + L"\\dragged.txt");
    ASSERT_TRUE(entered && dropped);
    recorder = RecordingTarget{};
    ftp::FolderTreeDropTarget target(tree, PathAt, Recorder);
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    target.DragEnter(entered, MK_LBUTTON, onNode, &effect);
    target.DragOver(MK_LBUTTON, onNode, &effect);
    // After the tree's DragEnter and DragOver, the recorder has already been entered, hovered,
    // left and released, all in that order.
    EXPECT_EQ(recorder.calls, "DragEnter DragOver DragLeave Release ");
    EXPECT_EQ(effect, DWORD(DROPEFFECT_MOVE));  // the shell decides
    recorder.calls.clear();
    EXPECT_EQ(target.Drop(dropped, 0, onNode, &effect), S_OK);
    // Drop enters the recorder afresh, drops on it and releases it, so this log no longer holds
    // the earlier steps that were cleared.
    EXPECT_EQ(recorder.calls, "DragEnter Drop Release ");
    EXPECT_EQ(recorder.dropped, dropped);
    // Drop was called with no keys, yet the shell's target must see the left button.
    EXPECT_EQ(recorder.dropKeys & MK_LBUTTON, DWORD(MK_LBUTTON));
    // A return of 0 means the test held the last reference, so the drop target gave back the
    // object from DragEnter.
    EXPECT_EQ(entered->Release(), 0u);  // the held one was given back
    EXPECT_EQ(dropped->Release(), 0u);
}

// Stands for a folder for which the shell has no drop target.
IDropTarget* NoTarget(HWND, const std::string&) {
    return nullptr;
}

// A drop that nothing takes answers no effect, so a source that deletes
// after a move keeps its files: no shell target, a target that refuses the
// drag, a target whose drop fails.
TEST_F(FolderDropTarget, ADropNothingTakesHasNoEffect) {
    std::wstring path(base.begin(), base.end());
    struct Case {
        const char* what;
        ftp::DropTargetOf targetOf;
        DWORD enterAnswer;
        HRESULT dropResult;
    } cases[] = {{"no target", NoTarget, DROPEFFECT_MOVE, S_OK},
                 {"refused", Recorder, DROPEFFECT_NONE, S_OK},
                 {"failed", Recorder, DROPEFFECT_MOVE, E_FAIL}};
    for (const Case& c : cases) {
        IDataObject* data = ShellDataObjectOf(path + L"\\dragged.txt");
        ASSERT_NE(data, nullptr);
        recorder = RecordingTarget{};
        recorder.enterAnswer = c.enterAnswer;
        recorder.dropResult = c.dropResult;
        ftp::FolderTreeDropTarget target(tree, PathAt, c.targetOf);
        DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        target.DragEnter(data, MK_LBUTTON, onNode, &effect);
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        target.DragOver(MK_LBUTTON, onNode, &effect);
        // Only a missing target or a refusal at entry shows in DragOver; the failing case still
        // looks acceptable until Drop.
        if (c.targetOf == NoTarget || c.enterAnswer == DROPEFFECT_NONE) {
            EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE)) << c.what;
        }
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        target.Drop(data, 0, onNode, &effect);
        // All three cases must end with no effect after Drop.
        EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE)) << c.what;
        EXPECT_EQ(data->Release(), 0u);
    }
}

// Resting near the bottom scrolls a node at a time and back to the left
// edge; until the highlight next moves the tree's background is kept, then
// the whole tree is painted once.
TEST_F(FolderDropTarget, ScrollingKeepsTheBackgroundUntilTheHighlightMoves) {
    // Forty items with 300-character texts give the 280 by 260 tree room to scroll both down and
    // sideways.
    const std::string wide(300, 'w');
    for (int i = 0; i < 40; ++i) {
        const std::string text = "node " + std::to_string(i) + " " + wide;
        TVINSERTSTRUCTA insert{};
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = const_cast<char*>(text.c_str());
        SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert));
    }
    HTREEITEM first = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    // The left edge of the first root item's text measures how far the tree is scrolled sideways.
    auto left = [&] {
        RECT r{};
        *reinterpret_cast<HTREEITEM*>(&r) = first;
        SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
        return r.left;
    };
    const LONG atLeftEdge = left();
    for (int i = 0; i < 5; ++i) SendMessageA(tree, WM_HSCROLL, SB_PAGERIGHT, 0);
    // Proves that the tree really scrolled right before the drag starts.
    ASSERT_LT(left(), atLeftEdge);
    std::wstring path(base.begin(), base.end());
    IDataObject* data = ShellDataObjectOf(path + L"\\dragged.txt");
    ASSERT_NE(data, nullptr);
    recorder = RecordingTarget{};
    ftp::FolderTreeDropTarget target(tree, PathAt, Recorder);
    RECT client{};
    GetClientRect(tree, &client);
    auto screen = [&](int y) {
        POINT p{20, y};
        ClientToScreen(tree, &p);
        return POINTL{p.x, p.y};
    };
    const LRESULT topBefore = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0);
    DWORD effect = DROPEFFECT_COPY;
    // Five pixels above the bottom is close enough to the edge that one DragOver must scroll down
    // and bring the tree back to its left edge.
    target.DragEnter(data, MK_LBUTTON, screen(client.bottom - 5), &effect);
    target.DragOver(MK_LBUTTON, screen(client.bottom - 5), &effect);
    EXPECT_NE(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0), topBefore);
    EXPECT_EQ(left(), atLeftEdge);
    EXPECT_TRUE(target.DragScrolled());
    HDC dc = GetDC(tree);
    // A return of 0 from WM_ERASEBKGND means the background was not erased while DragScrolled is
    // true.
    EXPECT_EQ(SendMessageA(tree, WM_ERASEBKGND, WPARAM(dc), 0), 0);
    // Moving to mid height moves the highlight, which must clear DragScrolled so that the next
    // erase goes ahead.
    target.DragOver(MK_LBUTTON, screen(client.bottom / 2), &effect);
    EXPECT_FALSE(target.DragScrolled());  // the highlight moved: painted whole
    EXPECT_NE(SendMessageA(tree, WM_ERASEBKGND, WPARAM(dc), 0), 0);
    ReleaseDC(tree, dc);
    target.DragLeave();
    EXPECT_EQ(data->Release(), 0u);
}

// A folder the drag rests on opens when the hover time runs out; a drag
// that leaves clears the highlight.
TEST_F(FolderDropTarget, RestingOnAFolderOpensIt) {
    // The child gives the node something to expand; a node with no children would have nothing to
    // open.
    TVINSERTSTRUCTA insert{};
    insert.hParent = node;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<char*>("inside");
    SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert));
    auto expanded = [&] {
        return (SendMessageA(tree, TVM_GETITEMSTATE, WPARAM(node), TVIS_EXPANDED) &
                TVIS_EXPANDED) != 0;
    };
    ASSERT_FALSE(expanded());
    std::wstring path(base.begin(), base.end());
    IDataObject* data = ShellDataObjectOf(path + L"\\dragged.txt");
    ASSERT_NE(data, nullptr);
    recorder = RecordingTarget{};
    ftp::FolderTreeDropTarget target(tree, PathAt, Recorder);
    DWORD effect = DROPEFFECT_COPY;
    target.DragEnter(data, MK_LBUTTON, onNode, &effect);
    target.DragOver(MK_LBUTTON, onNode, &effect);
    EXPECT_EQ(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0), LPARAM(node));
    // Called directly in place of waiting for the hover time to run out.
    target.HoverElapsed();
    EXPECT_TRUE(expanded());
    target.DragLeave();
    EXPECT_EQ(
        SendMessageA(tree, TVM_GETITEMSTATE, WPARAM(node), TVIS_DROPHILITED) & TVIS_DROPHILITED, 0);
    EXPECT_EQ(data->Release(), 0u);
}

// The first dragged file's icon follows the mouse over the tree and is gone
// once the drag leaves or drops; text brings no image.
TEST_F(FolderDropTarget, TheDraggedFilesIconFollowsTheMouseUntilTheDragEnds) {
    std::wstring path(base.begin(), base.end());
    IDataObject* data = ShellDataObjectOf(path + L"\\dragged.txt");
    ASSERT_NE(data, nullptr);
    recorder = RecordingTarget{};
    ftp::FolderTreeDropTarget target(tree, PathAt, Recorder);
    RECT window{};
    GetWindowRect(tree, &window);
    POINT at{}, hotspot{};
    DWORD effect = DROPEFFECT_COPY;
    target.DragEnter(data, MK_LBUTTON, offNodes, &effect);
    // The image appears as soon as the drag enters, even when no node lies under the mouse.
    EXPECT_NE(ImageList_GetDragImage(&at, &hotspot), nullptr);
    effect = DROPEFFECT_COPY;
    target.DragOver(MK_LBUTTON, onNode, &effect);
    ASSERT_NE(ImageList_GetDragImage(&at, &hotspot), nullptr);
    // The image's position is measured from the tree's window rectangle, not from its client area.
    EXPECT_EQ(at.x, onNode.x - window.left);
    EXPECT_EQ(at.y, onNode.y - window.top);
    target.DragLeave();
    EXPECT_EQ(ImageList_GetDragImage(&at, &hotspot), nullptr);

    effect = DROPEFFECT_COPY;
    target.DragEnter(data, MK_LBUTTON, onNode, &effect);
    target.DragOver(MK_LBUTTON, onNode, &effect);
    target.Drop(data, 0, onNode, &effect);
    EXPECT_EQ(ImageList_GetDragImage(&at, &hotspot), nullptr);

    TextOnly text;
    effect = DROPEFFECT_COPY;
    target.DragEnter(&text, MK_LBUTTON, onNode, &effect);
    EXPECT_EQ(ImageList_GetDragImage(&at, &hotspot), nullptr);
    target.DragLeave();
    EXPECT_EQ(data->Release(), 0u);
}

// The drag image is the icon of the dragged file by its own name, read wide: a name the ANSI code
// page cannot spell, read by its best fit, named no file and the drag showed no image.
TEST_F(FolderDropTarget, TheDraggedFilesIconIsFoundWhateverItsName) {
    const std::wstring folder(base.begin(), base.end());
    // Both names hold characters that the ANSI code page cannot spell.
    for (const std::wstring name : {L"t\xD83D\xDE00\x00E9\x20AC.txt", L"\x03A9mega.txt"}) {
        // Each wide character is narrowed here, so the trace is only a label and not the real
        // name.
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        const std::wstring path = folder + L"\\" + name;
        // Makes an empty file under the wide name; the handle is closed straight away.
        CloseHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        IDataObject* data = ShellDataObjectOf(path);
        ASSERT_NE(data, nullptr);
        ftp::FolderTreeDropTarget target(tree, PathAt, Recorder);
        POINT at{}, hotspot{};
        DWORD effect = DROPEFFECT_COPY;
        target.DragEnter(data, MK_LBUTTON, offNodes, &effect);
        EXPECT_NE(ImageList_GetDragImage(&at, &hotspot), nullptr);
        target.DragLeave();
        data->Release();
        DeleteFileW(path.c_str());
    }
}

// The tree as OLE finds it: registered on its window, reached by a drag that OLE runs.
TEST_F(FolderDropTarget, ADragThroughTheRegistrationReachesTheShellsTargetOfTheNode) {
    // Shown and painted so that OLE's drag finds the tree under the cursor.
    ShowWindow(parent, SW_SHOW);
    UpdateWindow(parent);
    std::wstring path(base.begin(), base.end());
    IDataObject* data = ShellDataObjectOf(path + L"\\dragged.txt");
    ASSERT_NE(data, nullptr);
    recorder = RecordingTarget();
    // Made on the heap because RegisterDragDrop takes its own reference; the test gives back its
    // reference after RevokeDragDrop.
    auto* target = new ftp::FolderTreeDropTarget(tree, PathAt, Recorder);
    ASSERT_EQ(RegisterDragDrop(tree, target), S_OK);
    SetCursorPos(onNode.x, onNode.y);
    DropAfterPolls source;
    DWORD effect = DROPEFFECT_NONE;
    // DoDragDrop polls DropAfterPolls until it drops at the cursor, which sits on the node.
    const HRESULT done = DoDragDrop(data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    RevokeDragDrop(tree);
    target->Release();
    EXPECT_EQ(done, DRAGDROP_S_DROP);
    EXPECT_NE(recorder.calls.find("Drop "), std::string::npos) << recorder.calls;
    EXPECT_EQ(recorder.dropped, data);
    // Move is the effect that RecordingTarget's Drop sets, and it must come back through the tree.
    EXPECT_EQ(effect, DWORD(DROPEFFECT_MOVE));
    data->Release();
}

}  // namespace
