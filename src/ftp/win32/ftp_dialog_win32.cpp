#include "ftp/win32/ftp_dialog_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/messages.h"
#include "console/win32/terminal_window_win32.h"
#include "ftp/ftp_dialog_model.h"
#include "ftp/ftp_host.h"
#include "ftp/win32/folder_drop_target.h"
#include "ftp/win32/ftp_dialog_ids.h"
#include "ftp/win32/shell_notification.h"

namespace ftp {

namespace {

std::string Text(console::MessageId id) {
    return console::GetMessageText(id, true);
}

void SetText(HWND dialog, int id, const std::string& text) {
    SetDlgItemTextA(dialog, id, text.c_str());
}

std::string GetText(HWND dialog, int id) {
    char buffer[1024] = {};
    GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
    return buffer;
}

// The PC pane: the drives and, below them, folders and files, each read
// when its folder first opens. A node's lParam indexes its item here.
struct LocalItem {
    std::string Path;
    bool IsFile = false;
};
std::vector<LocalItem> localItems;

bool Filtered(const WIN32_FIND_DATAA& f) {
    if (f.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) return true;
    std::string name = f.cFileName;
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = char(toupper(uint8_t(c)));
    return ext == ".LNK" || ext == ".PIF";  // shortcuts are not files to send
}

HTREEITEM AddNode(HWND tree, HTREEITEM parent, const std::string& text, const LocalItem& item) {
    localItems.push_back(item);
    TVINSERTSTRUCTA insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
    insert.item.pszText = const_cast<char*>(text.c_str());
    insert.item.lParam = LPARAM(localItems.size() - 1);
    insert.item.cChildren = item.IsFile ? 0 : 1;
    return reinterpret_cast<HTREEITEM>(
        SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

const LocalItem* ItemOf(HWND tree, HTREEITEM node) {
    TVITEMA item{};
    item.mask = TVIF_PARAM;
    item.hItem = node;
    if (!node || !SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
    return size_t(item.lParam) < localItems.size() ? &localItems[size_t(item.lParam)] : nullptr;
}

// Folders first, then files, each by name without regard to case.
void FillFolder(HWND tree, HTREEITEM node) {
    const LocalItem* item = ItemOf(tree, node);
    if (!item || item->IsFile) return;
    std::string folder = item->Path;
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    struct Entry {
        std::string name;
        bool file;
    };
    std::vector<Entry> entries;
    WIN32_FIND_DATAA f;
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &f);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = f.cFileName;
            if (name == "." || name == ".." || Filtered(f)) continue;
            entries.push_back({name, !(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)});
        } while (FindNextFileA(find, &f));
        FindClose(find);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.file != b.file) return !a.file;
        return lstrcmpiA(a.name.c_str(), b.name.c_str()) < 0;
    });
    for (const Entry& e : entries) AddNode(tree, node, e.name, {folder + e.name, e.file});
    if (entries.empty()) {
        // An empty folder loses its expand mark.
        TVITEMA clear{};
        clear.mask = TVIF_CHILDREN;
        clear.hItem = node;
        clear.cChildren = 0;
        SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&clear));
    }
}

void FillRoots(HWND tree) {
    SendMessageA(tree, TVM_DELETEITEM, 0, LPARAM(TVI_ROOT));
    localItems.clear();
    char drives[512] = {};
    GetLogicalDriveStringsA(sizeof drives, drives);
    for (const char* d = drives; *d; d += strlen(d) + 1) AddNode(tree, TVI_ROOT, d, {d, false});
}

HTREEITEM ChildNamed(HWND tree, HTREEITEM parent, const std::string& path) {
    for (auto child = reinterpret_cast<HTREEITEM>(
             SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(parent)));
         child; child = reinterpret_cast<HTREEITEM>(
                    SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(child)))) {
        const LocalItem* item = ItemOf(tree, child);
        if (!item) continue;
        std::string a = item->Path, b = path;
        while (a.size() > 3 && a.back() == '\\') a.pop_back();
        while (b.size() > 3 && b.back() == '\\') b.pop_back();
        if (lstrcmpiA(a.c_str(), b.c_str()) == 0) return child;
        // A path below this node: go on from it.
        if (b.size() > a.size() && lstrcmpiA(b.substr(0, a.size()).c_str(), a.c_str()) == 0 &&
            (a.back() == '\\' || b[a.size()] == '\\'))
            return child;
    }
    return nullptr;
}

// Opens the folders down to path and selects the deepest one reached.
void SelectPath(HWND tree, std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    HTREEITEM node = TVI_ROOT, found = nullptr;
    for (int depth = 0; depth < 64; ++depth) {
        HTREEITEM next = ChildNamed(tree, node, path);
        if (!next) break;
        found = next;
        const LocalItem* item = ItemOf(tree, next);
        std::string a = item->Path;
        while (a.size() > 3 && a.back() == '\\') a.pop_back();
        if (lstrcmpiA(a.c_str(), path.c_str()) == 0) break;
        SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(next));
        node = next;
    }
    if (found) {
        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(found));
        SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(found));
        SendMessageA(tree, TVM_ENSUREVISIBLE, 0, LPARAM(found));
    }
}

// Reads a folder's children again, after a download into it.
void RefreshNode(HWND tree, HTREEITEM node) {
    const LocalItem* item = ItemOf(tree, node);
    if (item && item->IsFile)
        node = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_PARENT, LPARAM(node)));
    if (!node) return;
    SendMessageA(tree, WM_SETREDRAW, FALSE, 0);
    while (HTREEITEM child = reinterpret_cast<HTREEITEM>(
               SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(node))))
        SendMessageA(tree, TVM_DELETEITEM, 0, LPARAM(child));
    FillFolder(tree, node);
    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(node));
    SendMessageA(tree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(tree, nullptr, TRUE);
}

std::string PathOfNode(HWND tree, HTREEITEM node) {
    const LocalItem* item = ItemOf(tree, node);
    return item ? item->Path : std::string();
}

// The node of a folder already read into the tree, without reading more.
HTREEITEM FilledNodeOf(HWND tree, const std::string& path) {
    HTREEITEM node = TVI_ROOT, found = nullptr;
    for (int depth = 0; depth < 64; ++depth) {
        HTREEITEM next = ChildNamed(tree, node, path);
        if (!next) return nullptr;
        found = next;
        std::string a = ItemOf(tree, next)->Path;
        while (a.size() > 3 && a.back() == '\\') a.pop_back();
        if (lstrcmpiA(a.c_str(), path.c_str()) == 0) return found;
        node = next;
    }
    return nullptr;
}

// A file or folder made, removed or renamed elsewhere: the folders that
// hold it are read again where the tree has read them already.
void TreeChanged(void* context, const ShellChange& change) {
    HWND tree = static_cast<HWND>(context);
    constexpr uint32_t kShapes = neFileCreate | neFolderCreate | neFileDelete | neFolderDelete |
                                 neFileRename | neFolderRename;
    if (!(change.Events & kShapes)) return;
    for (const std::string& path : {change.OldPath, change.NewPath}) {
        if (path.empty()) continue;
        std::string folder = path.substr(0, path.find_last_of('\\'));
        if (folder.size() == 2 && folder[1] == ':') folder += '\\';
        HTREEITEM node = FilledNodeOf(tree, folder);
        if (node && SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(node))) RefreshNode(tree, node);
    }
}
ShellNotification* shellNotification = nullptr;

// The tree's drop target while the window is open.
FolderTreeDropTarget* dropTarget = nullptr;
bool oleStarted = false;

void ShowModel(HWND dialog) {
    const FtpConnParamsState& p = FtpConnParams;
    SetText(dialog, VZ_FTP_PC_DIR, p.PcDir);
    SetText(dialog, VZ_FTP_PCDD, p.PcDownLabel);
    SetText(dialog, VZ_FTP_PC_DOWN_DIR, p.PcDownDir);
    SetText(dialog, VZ_FTP_HOST_DIR, p.HostDir);
    SetText(dialog, VZ_FTP_STATUS, p.Status);
    SetText(dialog, VZ_FTP_HOST_FILE, p.HostFile);
    SetText(dialog, VZ_FTP_PC_FILE, p.PcFile);
    HWND list = GetDlgItem(dialog, VZ_FTP_HOST_LIST);
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const HostEntry& e : p.HostList)
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.Text.c_str()));
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

void TakeEdits(HWND dialog) {
    FtpConnParams.HostFile = GetText(dialog, VZ_FTP_HOST_FILE);
    FtpConnParams.PcFile = GetText(dialog, VZ_FTP_PC_FILE);
    FtpConnParams.Binary = IsDlgButtonChecked(dialog, VZ_FTP_BINARY) == BST_CHECKED;
}

// Shows the status before a long step, as the window's own label would.
void ShowStatusNow(HWND dialog, const std::string& text) {
    SetText(dialog, VZ_FTP_STATUS, text);
    UpdateWindow(GetDlgItem(dialog, VZ_FTP_STATUS));
}

INT_PTR CALLBACK FtpMainProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND tree = GetDlgItem(dialog, VZ_FTP_TREE);
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowTextA(dialog, Text(18001).c_str());
            const struct {
                int id;
                console::MessageId text;
            } captions[] = {{VZ_FTP_LBL_LOCAL, 18002}, {VZ_FTP_LBL_HOST, 18003},
                            {VZ_FTP_BINARY, 18005},    {VZ_FTP_LABEL1, 18006},
                            {VZ_FTP_LABEL3, 18007},    {VZ_FTP_CHDIR, 18009},
                            {IDOK, 18010}};
            for (const auto& c : captions) SetText(dialog, c.id, Text(c.text));
            CheckDlgButton(dialog, VZ_FTP_BINARY, FtpConnParams.Binary ? BST_CHECKED : BST_UNCHECKED);
            FillRoots(tree);
            SelectPath(tree, FtpConnParams.LocalFolder);
            shellNotification = new ShellNotification(TreeChanged, tree);
            // Files dropped on the tree go to the shell's target of the node.
            oleStarted = SUCCEEDED(OleInitialize(nullptr));
            dropTarget = new FolderTreeDropTarget(tree, PathOfNode);
            if (FAILED(RegisterDragDrop(tree, dropTarget))) {
                dropTarget->Release();
                dropTarget = nullptr;
            }
            FtpRefreshFolderLabels();
            ShowModel(dialog);
            return TRUE;
        }
        case WM_TIMER:
            if (wParam == kDropHoverTimer && dropTarget) dropTarget->HoverElapsed();
            return TRUE;
        case WM_DESTROY:
            if (dropTarget) {
                RevokeDragDrop(tree);
                dropTarget->Release();
                dropTarget = nullptr;
            }
            delete shellNotification;
            shellNotification = nullptr;
            if (oleStarted) OleUninitialize();
            oleStarted = false;
            return FALSE;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header->idFrom != VZ_FTP_TREE) return FALSE;
            if (header->code == TVN_ITEMEXPANDINGA || header->code == TVN_ITEMEXPANDINGW) {
                auto* view = reinterpret_cast<NMTREEVIEWA*>(lParam);
                if (view->action == TVE_EXPAND &&
                    !SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(view->itemNew.hItem))) {
                    SetCursor(LoadCursor(nullptr, IDC_WAIT));
                    FillFolder(tree, view->itemNew.hItem);
                    SetCursor(LoadCursor(nullptr, IDC_ARROW));
                }
                return FALSE;
            }
            if (header->code == TVN_SELCHANGEDA || header->code == TVN_SELCHANGEDW) {
                auto* view = reinterpret_cast<NMTREEVIEWA*>(lParam);
                if (const LocalItem* item = ItemOf(tree, view->itemNew.hItem)) {
                    TakeEdits(dialog);
                    FtpLocalItemSelected(item->Path, item->IsFile, !item->IsFile);
                    ShowModel(dialog);
                }
                return FALSE;
            }
            return FALSE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case VZ_FTP_HOST_LIST:
                    if (HIWORD(wParam) == LBN_SELCHANGE) {
                        TakeEdits(dialog);
                        const LRESULT index = SendDlgItemMessageA(dialog, VZ_FTP_HOST_LIST,
                                                                  LB_GETCURSEL, 0, 0);
                        if (index >= 0) FtpHostEntryClicked(size_t(index));
                        ShowModel(dialog);
                    }
                    return TRUE;
                case VZ_FTP_CHDIR:
                    TakeEdits(dialog);
                    FtpChangeDirectoryClicked();
                    ShowModel(dialog);
                    return TRUE;
                case VZ_FTP_GET: {
                    TakeEdits(dialog);
                    ShowStatusNow(dialog, "");
                    const bool ok = FtpGetClicked();
                    if (ok) RefreshNode(tree, reinterpret_cast<HTREEITEM>(SendMessageA(
                                                  tree, TVM_GETNEXTITEM, TVGN_CARET, 0)));
                    ShowModel(dialog);
                    return TRUE;
                }
                case VZ_FTP_PUT:
                    TakeEdits(dialog);
                    FtpPutClicked();
                    ShowModel(dialog);
                    return TRUE;
                case IDOK:
                case IDCANCEL:
                    EndDialog(dialog, LOWORD(wParam));
                    return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

struct NewConnection {
    std::string host, user, password;
    uint16_t port = 21;
    bool passive = false;
};

INT_PTR CALLBACK FtpNewConnProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            auto* form = reinterpret_cast<NewConnection*>(lParam);
            SetWindowTextA(dialog, Text(18021).c_str());
            const struct {
                int id;
                console::MessageId text;
            } captions[] = {{VZ_FTPNC_LABEL1, 18022}, {VZ_FTPNC_LABEL2, 18023},
                            {VZ_FTPNC_LABEL3, 18024}, {VZ_FTPNC_LABEL4, 18025},
                            {VZ_FTPNC_PASSIVE, 18026}, {IDOK, 18027},
                            {IDCANCEL, 18028}};
            for (const auto& c : captions) SetText(dialog, c.id, Text(c.text));
            SetText(dialog, VZ_FTPNC_HOST, form->host);
            SetText(dialog, VZ_FTPNC_PORT, "21");
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                auto* form = reinterpret_cast<NewConnection*>(GetWindowLongPtrA(dialog, DWLP_USER));
                const std::string port = GetText(dialog, VZ_FTPNC_PORT);
                // A port that is no number from 1 to 65535 is named and
                // nothing connects; the form stays for a correction.
                if (!FtpParsePortField(port, form->port)) {
                    FtpHost.ShowMessageBox(Text(18023) + ": " + port);
                    return TRUE;
                }
                form->host = GetText(dialog, VZ_FTPNC_HOST);
                form->user = GetText(dialog, VZ_FTPNC_USER);
                form->password = GetText(dialog, VZ_FTPNC_PASSWORD);
                form->passive = IsDlgButtonChecked(dialog, VZ_FTPNC_PASSIVE) == BST_CHECKED;
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

bool FtpConnect(const std::string& host, uint16_t port, bool passive, const std::string& user,
                const std::string& password) {
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, current);
    if (!FtpDialogOpen(host, port, passive, user, password, current)) return false;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    const INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), "FTPMAIN",
                                           console::TerminalWindowHandle(), FtpMainProc, 0);
    FtpDialogClose();
    localItems.clear();
    SetCurrentDirectoryA(current);
    return result == IDOK;
}

}  // namespace

bool FtpOpenSessionWin32(const std::string& host, const std::string& user,
                         const std::string& password, const std::string& options) {
    std::string u = user, pw = password;
    if ((u.empty() || pw.empty()) && !FtpHost.AskLogin(host, u, pw)) return false;
    FtpConnect(host, 21, FtpOptionsArePassive(options), u, pw);  // a failure shows its own message
    return true;
}

bool FtpNewConnectionWin32(const std::string& host, const std::string&, const std::string&) {
    NewConnection form;
    form.host = host;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    if (DialogBoxParamA(GetModuleHandleA(nullptr), "FTPNEWCONN", console::TerminalWindowHandle(),
                        FtpNewConnProc, reinterpret_cast<LPARAM>(&form)) != IDOK)
        return true;  // cancelled: nothing happens
    FtpConnect(form.host, form.port, form.passive, form.user, form.password);
    return true;
}

}  // namespace ftp
