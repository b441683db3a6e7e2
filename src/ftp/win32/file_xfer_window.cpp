/*
 * Shows a file transfer's progress in a modeless dialog whose fields are read from the shared
 * FileXferProgress state. OpenFileXferWindow creates the dialog, replacing any already open, and
 * WM_INITDIALOG fills the from, to, size and byte fields and adds a 0–100 progress bar.
 * RefreshFileXferWindow posts kXferRefresh so the dialog rereads the state. Cancel only sets
 * FileXferProgress.Cancel and leaves the window open.
 */
#include "ftp/win32/file_xfer_window.h"

#include <commctrl.h>

#include <string>

#include "console/text/utf8.h"
#include "console/win32/terminal_window_win32.h"
#include "ftp/ftp_host.h"
#include "ftp/ftp_transfer.h"

namespace ftp {

namespace {

constexpr int kProgressBarId = 1;
// Handle of the open dialog; nullptr after CloseFileXferWindow.
HWND xferWindow = nullptr;

// The texts are UTF-8, so that a name the ANSI code page cannot spell shows as
// itself; bytes that are not UTF-8 are read in that code page.
void SetField(HWND window, int id, const std::string& text) {
    const UINT page = console::IsValidUtf8(text) ? CP_UTF8 : CP_ACP;
    // Bytes plus one is enough: neither code page yields more UTF-16 units than input bytes, so 5
    // bytes get a 6-unit buffer.
    std::wstring wide(text.size() + 1, L'\0');
    const int n = MultiByteToWideChar(page, 0, text.data(), int(text.size()), wide.data(),
                                      int(wide.size()));
    // A failed conversion (n = 0) leaves the field empty.
    wide.resize(n > 0 ? size_t(n) : 0);
    SetDlgItemTextW(window, id, wide.c_str());
}

void Refresh(HWND window) {
    const ProgressTexts t = FormatProgress(FileXferProgress, FtpHost.Milliseconds());
    // The size is learnt after the window opens (the listing, or the local
    // file), so it is shown afresh with the count.
    SetField(window, kXferFileSize, std::to_string(FileXferProgress.FileSize));
    SetField(window, kXferBytes, t.BytesTransferred);
    if (t.PercentValue < 0) return;  // an unknown size leaves them as they are
    SetField(window, kXferPercent, t.Percent);
    SendDlgItemMessageA(window, kProgressBarId, PBM_SETPOS, WPARAM(t.PercentValue), 0);
    // An empty TimeLeft keeps the previous estimate on screen.
    if (!t.TimeLeft.empty()) SetField(window, kXferTimeLeft, t.TimeLeft);
}

}  // namespace

INT_PTR CALLBACK FileXferDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            const FileXferProgressState& p = FileXferProgress;
            SetField(window, kXferFrom, p.FromText);
            SetField(window, kXferTo, p.ToText);
            SetField(window, kXferFileSize, std::to_string(p.FileSize));
            SetField(window, kXferBytes, std::to_string(p.BytesTransferred));
            SetField(window, kXferPercent, "0");
            // The bar's place in dialog units, mapped to pixels for the template's font.
            RECT r{20, 90, 172, 102};
            MapDialogRect(window, &r);
            HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, r.left, r.top,
                                       r.right - r.left, r.bottom - r.top, window,
                                       reinterpret_cast<HMENU>(INT_PTR(kProgressBarId)),
                                       GetModuleHandleA(nullptr), nullptr);
            // The range 0–100 matches PercentValue, which Refresh passes straight as the position.
            SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
            SendMessageA(bar, PBM_SETPOS, 0, 0);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL) {
                FileXferProgress.Cancel = true;
                return TRUE;
            }
            return FALSE;
        case kXferRefresh:
            Refresh(window);
            return TRUE;
        default:
            return FALSE;
    }
}

void OpenFileXferWindow() {
    if (xferWindow != nullptr) DestroyWindow(xferWindow);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    xferWindow = CreateDialogParamA(GetModuleHandleA(nullptr), "FILEXFER",
                                    console::TerminalWindowHandle(), FileXferDialogProc, 0);
}

void RefreshFileXferWindow() {
    // Posted, not sent, so the transfer does not wait for the repaint.
    if (xferWindow != nullptr) PostMessageA(xferWindow, kXferRefresh, 0, 0);
}

void CloseFileXferWindow() {
    if (xferWindow != nullptr) DestroyWindow(xferWindow);
    xferWindow = nullptr;
}

HWND FileXferWindow() {
    return xferWindow;
}

}  // namespace ftp
