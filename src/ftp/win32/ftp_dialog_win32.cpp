#include "ftp/win32/ftp_dialog_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/download_folder.h"
#include "console/file_names.h"
#include "console/messages.h"
#include "console/system_services.h"
#include "console/text/utf8.h"
#include "console/utility/utility_errors.h"
#include "console/win32/terminal_window_win32.h"
#include "ftp/ftp_dialog_model.h"
#include "ftp/ftp_host.h"
#include "ftp/ftp_transfer.h"
#include "ftp/win32/folder_drop_target.h"
#include "ftp/win32/ftp_dialog_ids.h"
#include "ftp/win32/shell_notification.h"
#include "ftp/win32/shell_tree.h"

namespace ftp {

namespace {

constexpr console::MessageId kMsgBeyondCodePage = 618;

std::string Text(console::MessageId id) {
    return console::GetMessageText(id, true);
}

void SetText(HWND dialog, int id, const std::string& text) {
    SetDlgItemTextA(dialog, id, text.c_str());
}

// The host's names and the status line are UTF-8, shown whole through the wide calls.
std::wstring Wide(const std::string& utf8) {
    const std::u16string wide = console::Utf8ToWide(utf8);
    return std::wstring(wide.begin(), wide.end());
}
void SetUtf8Text(HWND dialog, int id, const std::string& text) {
    SetDlgItemTextW(dialog, id, Wide(text).c_str());
}

std::u16string WideText(HWND dialog, int id) {
    wchar_t buffer[1024] = {};
    const UINT n = GetDlgItemTextW(dialog, id, buffer, 1024);
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), n);
}

// A field's text in the ANSI code page the window and the FTP library keep it in, read wide:
// exactly (a path of the PC's by its short form where its own has characters beyond the page),
// never by a best fit, which names another file or user ("\u03A9mega.bin" as "Omega.bin"). A text
// the page cannot spell is refused with a message and reads as empty, so nothing acts on it.
bool SpeltText(HWND dialog, int id, std::string& text, bool pcPath = false) {
    const std::u16string wide = WideText(dialog, id);
    if (pcPath ? console::SystemPathFromWide(wide, text)
               : platform::CurrentSystem().WideToAnsiExact(wide, text))
        return true;
    const bool secret = id == VZ_FTPNC_PASSWORD;
    FtpHost.ShowMessageBox(Text(kMsgBeyondCodePage) + (secret ? std::string(wide.size(), '*') : text));
    text.clear();
    return false;
}

std::string GetText(HWND dialog, int id, bool pcPath = false) {
    std::string text;
    SpeltText(dialog, id, text, pcPath);
    return text;
}

// A host's name as typed, in UTF-8 exactly; empty (with a message) for text that holds a lone
// surrogate, which no UTF-8 spells.
std::string GetUtf8Text(HWND dialog, int id) {
    const std::u16string wide = WideText(dialog, id);
    std::string utf8 = console::WideToUtf8(wide);
    if (console::Utf8ToWide(utf8) == wide) return utf8;
    FtpHost.ShowMessageBox(Text(kMsgBeyondCodePage) + platform::CurrentSystem().WideToAnsi(wide));
    return {};
}

// The PC pane over the shell namespace, while the window is open.
ShellTree* shellTree = nullptr;

// The window's filter: folders and file-system items, without shortcuts.
bool AcceptItem(const ShellItem& item) {
    if (!(item.IsFolder() || item.IsFile || item.IsFileSystem)) return false;
    if (item.IsLink() || item.IsHidden()) {
        std::string ext = item.Path.size() >= 4 ? item.Path.substr(item.Path.size() - 4) : "";
        for (char& c : ext) c = char(toupper(uint8_t(c)));
        if (ext == ".LNK" || ext == ".PIF") return false;
    }
    return true;
}

std::string PathOfNode(HWND, HTREEITEM node) {
    const ShellItem* item = shellTree ? shellTree->ItemOf(node) : nullptr;
    return item ? item->Path : std::string();
}

// Set while the window itself changes the tree: the selection may pass
// over other nodes on the way, and only where it ends counts.
bool treeWork = false;

void ShowModel(HWND dialog);
void TakeEdits(HWND dialog);

// Runs a change of the tree; when the selected item is another one after
// it (its node went, or it was renamed), the PC folder follows.
template <class Work>
void ChangeTree(HWND dialog, Work work) {
    const ShellItem* before = shellTree->SelectedItem();
    const std::string pathBefore = before ? before->Path : std::string();
    treeWork = true;
    work();
    treeWork = false;
    const ShellItem* after = shellTree->SelectedItem();
    if (after && after->Path != pathBefore) {
        TakeEdits(dialog);
        FtpLocalItemSelected(after->Path, after->IsFile, after->IsFolder());
        ShowModel(dialog);
    }
}

// A file or folder made, removed or renamed elsewhere changes only its own
// node, so the folder the user chose stays chosen.
void TreeChanged(void* context, const ShellChange& change) {
    HWND tree = static_cast<HWND>(context);
    if (!shellTree || treeWork) return;
    ChangeTree(GetParent(tree), [&] { shellTree->ShellChangeNotify(change); });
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
    SetUtf8Text(dialog, VZ_FTP_HOST_DIR, p.HostDir);
    SetUtf8Text(dialog, VZ_FTP_STATUS, p.Status);
    SetUtf8Text(dialog, VZ_FTP_HOST_FILE, p.HostFile);
    SetText(dialog, VZ_FTP_PC_FILE, p.PcFile);
    HWND list = GetDlgItem(dialog, VZ_FTP_HOST_LIST);
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const HostEntry& e : p.HostList)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(e.Text).c_str()));
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

void TakeEdits(HWND dialog) {
    FtpConnParams.HostFile = GetUtf8Text(dialog, VZ_FTP_HOST_FILE);
    FtpConnParams.PcFile = GetText(dialog, VZ_FTP_PC_FILE, true);
    FtpConnParams.Binary = IsDlgButtonChecked(dialog, VZ_FTP_BINARY) == BST_CHECKED;
}

// Shows the status before a long step, as the window's own label would.
void ShowStatusNow(HWND dialog, const std::string& text) {
    SetUtf8Text(dialog, VZ_FTP_STATUS, text);
    UpdateWindow(GetDlgItem(dialog, VZ_FTP_STATUS));
}

// The window the model's status goes to while a transfer runs.
HWND statusDialog = nullptr;
void ShowModelStatus(const std::string& text) {
    if (statusDialog) ShowStatusNow(statusDialog, text);
}

INT_PTR CALLBACK FtpMainProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND tree = GetDlgItem(dialog, VZ_FTP_TREE);
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowTextA(dialog, Text(18001).c_str());
            const struct {
                int id;
                console::MessageId text;
            } captions[] = {{VZ_FTP_LBL_LOCAL, 18002},
                            {VZ_FTP_LBL_HOST, 18003},
                            {VZ_FTP_BINARY, 18005},
                            {VZ_FTP_LABEL1, 18006},
                            {VZ_FTP_LABEL3, 18007},
                            {VZ_FTP_CHDIR, 18009},
                            {IDOK, 18010}};
            for (const auto& c : captions) SetText(dialog, c.id, Text(c.text));
            CheckDlgButton(dialog, VZ_FTP_BINARY,
                           FtpConnParams.Binary ? BST_CHECKED : BST_UNCHECKED);
            statusDialog = dialog;
            SetFtpStatusHook(ShowModelStatus);
            shellTree = new ShellTree(tree, AcceptItem);
            // A tree that cannot show its root or the local folder says why
            // and the window stays open, its PC folder the one it was given:
            // where the selection passes while the tree fills is no choice.
            treeWork = true;
            try {
                shellTree->FillTree();
                shellTree->SelectPath(FtpConnParams.LocalFolder);
                SendMessageA(tree, TVM_EXPAND, TVE_EXPAND,
                             SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
            } catch (const console::EStException& e) {
                FtpHost.ShowMessageBox(e.what());
            }
            treeWork = false;
            shellNotification =
                new ShellNotification(TreeChanged, tree, 5, &shellTree->Controller());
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
            SetFtpStatusHook(nullptr);
            statusDialog = nullptr;
            if (dropTarget) {
                RevokeDragDrop(tree);
                dropTarget->Release();
                dropTarget = nullptr;
            }
            delete shellNotification;
            shellNotification = nullptr;
            delete shellTree;
            shellTree = nullptr;
            if (oleStarted) OleUninitialize();
            oleStarted = false;
            return FALSE;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header->idFrom != VZ_FTP_TREE) return FALSE;
            if (header->code == TVN_ITEMEXPANDINGA || header->code == TVN_ITEMEXPANDINGW) {
                auto* view = reinterpret_cast<NMTREEVIEWA*>(lParam);
                if (view->action == TVE_EXPAND && shellTree) {
                    SetCursor(LoadCursor(nullptr, IDC_WAIT));
                    shellTree->Expanding(view->itemNew.hItem);
                    SetCursor(LoadCursor(nullptr, IDC_ARROW));
                }
                return FALSE;
            }
            if (header->code == TVN_SELCHANGEDA || header->code == TVN_SELCHANGEDW) {
                if (treeWork) return FALSE;
                auto* view = reinterpret_cast<NMTREEVIEWA*>(lParam);
                // A tree with nothing selected selects a node of its own
                // when it takes the focus: that is no choice of the user's.
                if (view->action == TVC_UNKNOWN && view->itemOld.hItem == nullptr) return FALSE;
                if (const ShellItem* item =
                        shellTree ? shellTree->ItemOf(view->itemNew.hItem) : nullptr) {
                    TakeEdits(dialog);
                    FtpLocalItemSelected(item->Path, item->IsFile, item->IsFolder());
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
                        const LRESULT index =
                            SendDlgItemMessageA(dialog, VZ_FTP_HOST_LIST, LB_GETCURSEL, 0, 0);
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
                    ShowModel(dialog);
                    if (ok && shellTree)
                        ChangeTree(dialog, [&] {
                            shellTree->RefreshNode(reinterpret_cast<HTREEITEM>(
                                SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)));
                        });
                    return TRUE;
                }
                case VZ_FTP_PUT:
                    TakeEdits(dialog);
                    FtpPutClicked();
                    ShowModel(dialog);
                    return TRUE;
                case IDOK:
                case IDCANCEL:
                    // The window outlives its transfer: Done waits for the
                    // end, and Esc asks the transfer to stop.
                    if (FtpTransferRunning()) {
                        if (LOWORD(wParam) == IDCANCEL) FileXferProgress.Cancel = true;
                        return TRUE;
                    }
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
            } captions[] = {{VZ_FTPNC_LABEL1, 18022},  {VZ_FTPNC_LABEL2, 18023},
                            {VZ_FTPNC_LABEL3, 18024},  {VZ_FTPNC_LABEL4, 18025},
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
                // A field the code page cannot spell keeps the form open for a correction.
                if (!SpeltText(dialog, VZ_FTPNC_HOST, form->host) ||
                    !SpeltText(dialog, VZ_FTPNC_USER, form->user) ||
                    !SpeltText(dialog, VZ_FTPNC_PASSWORD, form->password))
                    return TRUE;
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
    // Kept wide: a folder the ANSI code page cannot spell is still the one gone back to.
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    // Without a download folder in the settings the PC side starts in the program's own, never
    // in the current folder, where settings files are read.
    if (!FtpDialogOpen(host, port, passive, user, password, console::DownloadFolder({})))
        return false;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    const INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), "FTPMAIN",
                                           console::TerminalWindowHandle(), FtpMainProc, 0);
    FtpDialogClose();
    SetCurrentDirectoryW(current);
    return result == IDOK;
}

}  // namespace

std::string LongFileNameWin32(const std::string& path) {
    const std::wstring wide = console::WideFileName(path);
    if (wide.empty()) return path;
    const DWORD size = GetLongPathNameW(wide.c_str(), nullptr, 0);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    const DWORD length = GetLongPathNameW(wide.c_str(), full.data(), size);
    if (length == 0 || length >= size) return path;
    full.resize(length);
    const std::string utf8 = console::FileNameFromWide(full);
    return utf8.empty() ? path : utf8;
}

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
