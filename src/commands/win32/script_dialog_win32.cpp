/*
 * Provides two modal Win32 dialogs behind the ScriptDialog seams: "SCRIPTRUN" asks for a script
 * file, a language and a timeout, and "SCRIPTSTART" lists script procedures so one can be picked.
 * Each entry point passes a small struct through DialogBoxParamW's lParam, and the dialog
 * procedure stores it in DWLP_USER on WM_INITDIALOG so later messages can find it. RunDialogProc
 * writes the caller's variables only when OK is accepted. In the list dialog, CloseList is the
 * single exit: Enter, Esc, double-click, OK and Cancel all route through it, and it records the
 * chosen row in ProcedureList. InstallScriptDialogWin32 points the seams at AskRun and
 * ChooseProcedure.
 */
#include "commands/win32/script_dialog_win32.h"

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <commdlg.h>

#include <string>
#include <vector>

#include "commands/script_runner.h"
#include "commands/settings_file.h"
#include "console/globals.h"
#include "console/messages.h"
#include "console/system_services.h"
#include "console/terminal_window.h"
#include "console/win32/message_text_win32.h"
#include "console/win32/terminal_window_win32.h"
#include "ui/message_box.h"
#include "ui/win32/file_dialogs_win32.h"

namespace commands {

namespace {

// Controls of "SCRIPTRUN".
constexpr int kFileLabel = 101, kFile = 102, kBrowse = 103, kTimeOutLabel = 104, kTimeOut = 105,
              kTimeOutSpin = 106, kLanguageLabel = 107, kLanguage = 108, kAbout = 109,
              kStatus = 110;
// Controls of "SCRIPTSTART".
constexpr int kList = 201, kListStatus = 202;

// The spin range is 0 to this value, which fits the four characters the timeout edit box is
// limited to.
constexpr int kMaxTimeOut = 9999;

// Copies each UTF-16 code unit into a wchar_t, which is 16 bits on Windows, so surrogate pairs
// pass through unchanged; U does the reverse.
std::wstring W(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}
std::u16string U(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}
std::wstring Msg(console::MessageId id) {
    return W(console::GetMessageW(id, true));
}

// Strips spaces and tabs from both ends; text that is all blanks becomes empty, e.g. L"  a b\t"
// gives first 2, last 4, so substr(2, 3) is L"a b".
std::wstring Trimmed(std::wstring text) {
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// The buffer holds the reported length plus a terminator, then shrinks to the count actually
// copied so the result carries no trailing NUL.
std::wstring ItemText(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The title the runner's boxes carry: the terminal window's.
std::wstring AppTitle() {
    // Titles longer than 127 characters are cut; an empty title or a failed read falls back to the
    // unit's banner.
    wchar_t title[128] = {};
    if (GetWindowTextW(console::TerminalWindowHandle(), title, 128) > 0) return title;
    return W(console::TerminalWindowUnit.TitleBanner);
}

// Each box is reported through NoteMessageBoxShown before it is shown, and its text is passed
// through FitMessageText first.
void Box(HWND owner, const std::wstring& text, UINT icon) {
    ui::NoteMessageBoxShown();
    MessageBoxW(owner, console::FitMessageText(text).c_str(), AppTitle().c_str(), MB_OK | icon);
}

// Points at the caller's own variables, so the dialog edits them in place; they change only when
// OK succeeds.
struct RunChoice {
    std::u16string* File;
    int32_t* Language;
    int32_t* TimeOut;
};

// A status bar of one panel across the whole width.
void OnePanel(HWND dialog, int status) {
    // One part whose right edge is -1 stretches to the window's right border.
    int right = -1;
    SendDlgItemMessageW(dialog, status, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(&right));
}

void SetStatus(HWND dialog, int status, const std::wstring& text) {
    SendDlgItemMessageW(dialog, status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The control that took the focus puts its hint on the status bar.
void ShowHint(HWND dialog, int control) {
    // Controls not in this table leave the status text as it was.
    static constexpr struct {
        int Control;
        console::MessageId Hint;
    } kHints[] = {{kFile, 15010},     {kBrowse, 15011}, {kTimeOut, 15012}, {kLanguage, 15013},
                  {IDOK, 15014},      {IDCANCEL, 15015}, {kAbout, 15016}};
    for (const auto& h : kHints)
        if (h.Control == control) SetStatus(dialog, kStatus, Msg(h.Hint));
}

// Starts browsing in the folder part of the typed path, e.g. "C:\s\a.vbs" gives "C:\s"; text with
// no slash, or a folder that is not an existing directory, falls back to the program folder.
void Browse(HWND dialog) {
    std::wstring folder = Trimmed(ItemText(dialog, kFile));
    const size_t slash = folder.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
    const DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        folder = W(console::WideFromAnsi(SettingsFile.ProgramFolder));
    wchar_t chosen[MAX_PATH] = {};
    static const wchar_t kFilter[] = L"Text Files (*.txt)\0*.txt\0All Files (*.*)\0*.*\0";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = dialog;
    ofn.lpstrFilter = kFilter;
    ofn.lpstrFile = chosen;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = L"Open Script File";
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    // Only a confirmed choice replaces the file text; cancelling leaves it as typed.
    if (ui::OpenFileDialog(ofn)) SetDlgItemTextW(dialog, kFile, chosen);
}

// choice is read from DWLP_USER on every message; before WM_INITDIALOG stores it, it is null, so
// only the cases after initialization dereference it.
INT_PTR CALLBACK RunDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* choice = reinterpret_cast<RunChoice*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            choice = reinterpret_cast<RunChoice*>(lParam);
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            SetWindowTextW(dialog, AppTitle().c_str());
            static constexpr struct {
                int Control;
                console::MessageId Caption;
            } kCaptions[] = {{kFileLabel, 15100}, {kTimeOutLabel, 15101}, {kLanguageLabel, 15102},
                             {IDOK, 15103},       {IDCANCEL, 15104},      {kAbout, 15105}};
            for (const auto& c : kCaptions) SetDlgItemTextW(dialog, c.Control, Msg(c.Caption).c_str());
            for (const wchar_t* name : {L"VB Script", L"Java Script", L"Perl Script"})
                SendDlgItemMessageW(dialog, kLanguage, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
            // The index follows the order of the three names just added; a stored language outside
            // 0..2 selects the first.
            SendDlgItemMessageW(dialog, kLanguage, CB_SETCURSEL,
                                *choice->Language >= 0 && *choice->Language < 3 ? *choice->Language : 0, 0);
            SendDlgItemMessageW(dialog, kTimeOut, EM_LIMITTEXT, 4, 0);
            SendDlgItemMessageW(dialog, kTimeOutSpin, UDM_SETRANGE32, 0, kMaxTimeOut);
            // A zero or negative timeout is shown as 0.
            SendDlgItemMessageW(dialog, kTimeOutSpin, UDM_SETPOS32, 0,
                                *choice->TimeOut > 0 ? *choice->TimeOut : 0);
            OnePanel(dialog, kStatus);
            SetDlgItemTextW(dialog, kFile, W(*choice->File).c_str());
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            // Focus notifications only refresh the status hint; they do not count as clicks.
            if (code == EN_SETFOCUS || code == CBN_SETFOCUS || code == BN_SETFOCUS) {
                ShowHint(dialog, id);
                return TRUE;
            }
            if (code != BN_CLICKED) return FALSE;
            if (id == kBrowse) {
                Browse(dialog);
            } else if (id == kAbout) {
                Box(dialog, AppTitle() + L"\r\n" + W(console::WideFromAnsi(console::globals.VersionText)),
                    MB_ICONINFORMATION);
            } else if (id == IDOK) {
                const std::wstring file = Trimmed(ItemText(dialog, kFile));
                if (file.empty()) {
                    // An empty file name shows the file hint as a message, refocuses the field and
                    // keeps the dialog open with the caller's values untouched.
                    Box(dialog, Msg(15010), MB_ICONINFORMATION);
                    SetFocus(GetDlgItem(dialog, kFile));
                    return TRUE;
                }
                BOOL failed = FALSE;
                // UDM_GETPOS32 sets failed when the edit text is not a valid position, e.g. left
                // empty, and the timeout then becomes 0.
                const LRESULT seconds =
                    SendDlgItemMessageW(dialog, kTimeOutSpin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed));
                *choice->File = U(file);
                *choice->TimeOut = failed ? 0 : static_cast<int32_t>(seconds);
                const LRESULT language = SendDlgItemMessageW(dialog, kLanguage, CB_GETCURSEL, 0, 0);
                *choice->Language = language == CB_ERR ? 0 : static_cast<int32_t>(language);
                EndDialog(dialog, IDOK);
            } else if (id == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
            }
            return TRUE;
        }
    }
    return FALSE;
}

// An empty file is replaced by the demo script before the dialog opens, and that default stays in
// the caller's string even if the user cancels. The common control classes are registered first so
// the status bar, up-down and list view in both dialogs can be created. Only IDOK gives true; a
// failed DialogBoxParamW returns -1 and gives false.
bool AskRun(std::u16string& file, int32_t& language, int32_t& timeOut) {
    if (file.empty())
        file = console::WideFromAnsi(SettingsFile.ProgramFolder + "script\\demo.vbs");
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_UPDOWN_CLASS |
                                                       ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    RunChoice choice{&file, &language, &timeOut};
    return DialogBoxParamW(GetModuleHandleW(nullptr), L"SCRIPTRUN", console::TerminalWindowHandle(),
                           RunDialogProc, reinterpret_cast<LPARAM>(&choice)) == IDOK;
}

// Chosen stays -1 unless CloseList records a row.
struct ProcedureList {
    const std::vector<platform::ScriptProcedure>* Procedures;
    int32_t Chosen = -1;
};

// Searching from -1 finds the first selected row; -1 means none is selected.
int32_t SelectedRow(HWND dialog) {
    return static_cast<int32_t>(
        SendDlgItemMessageW(dialog, kList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// A zero state under the selected and focused mask, applied to item -1, clears every row.
void ClearSelection(HWND dialog) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendDlgItemMessageW(dialog, kList, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(&item));
}

// Closes the list with the selected row, unless that procedure wants more
// than one argument: then it says so, clears the selection and stays.
void CloseList(HWND dialog) {
    // Cancel paths clear the selection first, so row is -1, Chosen becomes -1 and the dialog ends
    // with IDCANCEL. The bounds check keeps the vector index valid before NumArgs is read.
    auto* list = reinterpret_cast<ProcedureList*>(GetWindowLongPtrW(dialog, DWLP_USER));
    const int32_t row = SelectedRow(dialog);
    if (row >= 0 && row < static_cast<int32_t>(list->Procedures->size()) &&
        (*list->Procedures)[static_cast<size_t>(row)].NumArgs > 1) {
        Box(dialog, Msg(15017), MB_ICONINFORMATION);
        ClearSelection(dialog);
        return;
    }
    list->Chosen = row;
    EndDialog(dialog, row >= 0 ? IDOK : IDCANCEL);
}

// The status bar repositions itself at the bottom on WM_SIZE, and the list then fills what is
// left, e.g. a 400-pixel client with a 20-pixel bar gives a 380-pixel list.
void LayOutList(HWND dialog) {
    RECT client{}, bar{};
    GetClientRect(dialog, &client);
    HWND status = GetDlgItem(dialog, kListStatus);
    SendMessageW(status, WM_SIZE, 0, 0);
    GetWindowRect(status, &bar);
    MoveWindow(GetDlgItem(dialog, kList), 0, 0, client.right,
               client.bottom - (bar.bottom - bar.top), TRUE);
}

// The list's keys: Enter takes the row, Esc leaves without one.
LRESULT CALLBACK ListKeys(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                          DWORD_PTR) {
    // Claiming Enter and Esc keydowns stops the dialog manager from turning them into
    // default-button and cancel commands, so they reach the WM_KEYDOWN cases below.
    if (message == WM_GETDLGCODE && lParam) {
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
            return DLGC_WANTMESSAGE;
    }
    if (message == WM_KEYDOWN && wParam == VK_RETURN) {
        CloseList(GetParent(list));
        return 0;
    }
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        ClearSelection(GetParent(list));
        CloseList(GetParent(list));
        return 0;
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

INT_PTR CALLBACK ListDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            // The vector belongs to ChooseProcedure's caller and is only read while the modal
            // dialog runs.
            const auto& procedures = *reinterpret_cast<ProcedureList*>(lParam)->Procedures;
            SetWindowTextW(dialog, Msg(15109).c_str());
            OnePanel(dialog, kListStatus);
            SetStatus(dialog, kListStatus, Msg(15108));
            HWND list = GetDlgItem(dialog, kList);
            SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT,
                         LVS_EX_FULLROWSELECT);
            const std::wstring headings[] = {Msg(15110), Msg(15111)};
            const int widths[] = {150, 120};
            for (int i = 0; i < 2; ++i) {
                LVCOLUMNW column{};
                column.mask = LVCF_TEXT | LVCF_WIDTH;
                column.pszText = const_cast<wchar_t*>(headings[i].c_str());
                column.cx = widths[i];
                SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i),
                             reinterpret_cast<LPARAM>(&column));
            }
            // Each row shows the kind and name, e.g. "Function Foo", with the argument count in
            // the second column; a row with more than one argument is listed but refused by
            // CloseList.
            for (size_t i = 0; i < procedures.size(); ++i) {
                const auto& p = procedures[i];
                std::wstring caption = (p.HasReturnValue ? L"Function " : L"Sub ") + W(p.Name);
                std::wstring args = std::to_wstring(p.NumArgs);
                LVITEMW item{};
                item.mask = LVIF_TEXT;
                item.iItem = static_cast<int>(i);
                item.pszText = caption.data();
                SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
                item.iSubItem = 1;
                item.pszText = args.data();
                // The row index i and iSubItem 1 address the second column of the row just
                // inserted.
                SendMessageW(list, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
            }
            // Subclass id 1 must match the id used when removing it in WM_DESTROY.
            SetWindowSubclass(list, ListKeys, 1, 0);
            LayOutList(dialog);
            return TRUE;
        }
        case WM_SIZE:
            LayOutList(dialog);
            return TRUE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // A double-click on empty space selects no row and so leaves the dialog open.
            if (header->idFrom == kList && header->code == NM_DBLCLK && SelectedRow(dialog) >= 0)
                CloseList(dialog);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL) {
                ClearSelection(dialog);
                CloseList(dialog);
            } else if (LOWORD(wParam) == IDOK) {
                CloseList(dialog);
            }
            return TRUE;
        case WM_DESTROY:
            RemoveWindowSubclass(GetDlgItem(dialog, kList), ListKeys, 1);
            // Returning FALSE lets default destruction continue.
            return FALSE;
    }
    return FALSE;
}

int32_t ChooseProcedure(const std::vector<platform::ScriptProcedure>& procedures) {
    ProcedureList list{&procedures};
    // The active window is preferred as owner, so the list stays over whatever window is active;
    // without one the terminal window owns it.
    HWND owner = GetActiveWindow();
    DialogBoxParamW(GetModuleHandleW(nullptr), L"SCRIPTSTART",
                    owner ? owner : console::TerminalWindowHandle(), ListDialogProc,
                    reinterpret_cast<LPARAM>(&list));
    // -1 means the user cancelled, or the dialog never ran.
    return list.Chosen;
}

}  // namespace

void InstallScriptDialogWin32() {
    ScriptDialog.AskRun = AskRun;
    ScriptDialog.ChooseProcedure = ChooseProcedure;
}

}  // namespace commands
