/*
 * Runs the modal key editor, where a key is named in a combo box and the text it types is edited
 * in a rich-edit area. One Form, reached through the file-wide pointer `form`, holds every handle,
 * subclassed procedure, key state and the KeyEditorModel while RunKeyEditor's dialog is open.
 * InitForm builds the text area and subclasses it with TextAreaProc and the combo's edit with
 * KeyEditProc. Those procedures turn key presses into tokens inserted into the text, or into key
 * names. Naming a key goes through ChooseKey, which first stores the current text through the
 * model and then shows the new key's text. OK, Play and Delete report the model's StoreResult
 * through StoreMessage.
 */
#include "ui/key_editor/win32/key_editor_win32.h"

// After windows.h.
#include <richedit.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "commands/settings_record.h"
#include "console/glyphs/font_tables.h"
#include "console/glyphs/glyph_fallback.h"
#include "console/messages.h"
#include "console/win32/glyph_draw_win32.h"
#include "console/win32/library_load.h"
#include "console/win32/screen_font_win32.h"
#include "ui/key_editor/key_editor.h"
#include "ui/key_editor/key_text.h"
#include "ui/key_editor/key_tokens.h"
#include "ui/key_editor/win32/rich_edit_win32.h"
#include "ui/menus/menu_services.h"
#include "ui/message_box.h"
#include "ui/win32/language_dialogs.h"
#include "ui/win32/menus_win32.h"

namespace ui {

namespace {

// Dialog control ids. Each token button's id minus kFirstToken is its TokenButton value, so
// TokenClicked relies on the buttons keeping enum order.
constexpr int kKeyBox = 101;
constexpr int kListDefined = 102;
constexpr int kListAll = 103;
constexpr int kDelete = 104;
constexpr int kPlay = 105;
constexpr int kFirstToken = 110;
constexpr int kLastToken = 123;
constexpr int kBeginCommand = 130;
constexpr int kEndCommand = 131;
constexpr int kKeyLabel = 1001;
// Id given to the rich-edit window created at run time; its EN_CHANGE reaches KeyEditorProc in
// WM_COMMAND under this id.
constexpr int kTextArea = 200;
// The face set on the whole text area; ApplyFontFallback tests each character against this face's
// coverage first.
constexpr wchar_t kEditingFace[] = L"Courier New";

// Pairs a control id with the id of the message text InitForm sets on that control.
struct Caption {
    int Control;
    uint16_t Message;
};
constexpr Caption kCaptions[] = {
    {kKeyLabel, 26102}, {IDOK, 26103}, {IDCANCEL, 26104}, {119, 26105}, {117, 26106}, {118, 26107},
    {116, 26108},       {115, 26109},  {114, 26110},      {112, 26111}, {110, 26112}, {113, 26113},
    {122, 26116},       {120, 26117},  {111, 26119},      {123, 26120}, {121, 26121},
};

// The form's state while it is open; one form at a time.
struct Form {
    // The dialog; every helper finds its controls through it with GetDlgItem.
    HWND Dialog = nullptr;
    HWND Text = nullptr;
    // Wraps Text once MakeTextArea attaches it; all text reads and writes go through it.
    RichEditControl Control;
    HWND KeyEdit = nullptr;
    // The procedure TextAreaProc replaced. Attach subclasses first, so this chains to
    // RichEditControl::Proc.
    WNDPROC TextProc = nullptr;
    // The combo's edit child's own procedure, which KeyEditProc passes unhandled messages to.
    WNDPROC KeyEditProc = nullptr;
    KeyEditorModel Model;
    // True only inside SetWideText, so an EN_CHANGE from loading a key's text does not mark the
    // key modified.
    bool SettingText = false;
    // True while ApplyFontFallback runs. It blocks re-entry from the EN_CHANGE its own formatting
    // raises and keeps that change from marking the key modified.
    bool InFallback = false;
    // Key state the rich-edit handlers share.
    KeyModifiers LastShift;
    // Armed by a Ctrl dead key in WM_KEYDOWN and disarmed by the next WM_CHAR that is neither a
    // control character nor a token.
    bool DeadKeyPending = false;
    char DeadKeyChar = 0;
    // Drops exactly one following WM_CHAR, for a key whose keydown already did all its work.
    bool SuppressNextChar = false;
};
// Points at RunKeyEditor's stack Form only while the dialog runs; every handler dereferences it
// without a check.
Form* form = nullptr;
// Loaded on the first run and kept for later runs.
HMODULE richEditLibrary = nullptr;

// GetKeyState is negative while a key is down, as of the message being handled.
KeyModifiers HeldModifiers() {
    return {GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0};
}

// Widens unit by unit; wchar_t is 16-bit on Windows, so surrogate pairs pass through unchanged.
std::wstring W(std::u16string_view s) {
    return std::wstring(s.begin(), s.end());
}

// Id 0 means the model has nothing to report.
void ShowMessage(uint16_t id) {
    if (id != 0) LangMessageBoxShort(console::GetMessageText(id, true));
}

// The window argument is ignored; the text always comes from the form's control.
std::u16string GetWideText(HWND) {
    return form->Control.GetWideText();
}

void SetWideText(std::u16string_view text) {
    form->SettingText = true;
    form->Control.SetWideText(text);
    form->SettingText = false;
}

void InsertWideText(std::u16string_view text) {
    form->Control.InsertWideText(text);
}

// Reads at most 255 units of the combo's text.
std::u16string KeyBoxText() {
    wchar_t text[256] = {};
    GetDlgItemTextW(form->Dialog, kKeyBox, text, 256);
    return std::u16string(text, text + wcslen(text));
}

// Token and command-mark buttons are usable only while a key is named.
void EnableTokens(bool on) {
    for (int id = kFirstToken; id <= kLastToken; ++id)
        EnableWindow(GetDlgItem(form->Dialog, id), on);
    EnableWindow(GetDlgItem(form->Dialog, kBeginCommand), on);
    EnableWindow(GetDlgItem(form->Dialog, kEndCommand), on);
}

void EnablePlayDelete(bool on) {
    EnableWindow(GetDlgItem(form->Dialog, kPlay), on);
    EnableWindow(GetDlgItem(form->Dialog, kDelete), on);
}

// The typed name is kept and put back after rebuilding, so refreshing the list does not change the
// name shown.
void FillKeyList() {
    HWND box = GetDlgItem(form->Dialog, kKeyBox);
    const std::u16string keep = KeyBoxText();
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    // The "all" radio lists every key; otherwise only defined keys are listed.
    const bool all = IsDlgButtonChecked(form->Dialog, kListAll) == BST_CHECKED;
    for (const std::u16string& entry : form->Model.KeyList(all))
        SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(entry).c_str()));
    SetWindowTextW(box, W(keep).c_str());
}

// The current key's edit is stored before another key is shown; a refusal
// is shown and the text stays.
StoreResult StoreCurrent() {
    const StoreResult result = form->Model.Store(GetWideText(form->Text));
    if (result == StoreResult::TooLong || result == StoreResult::Failed)
        ShowMessage(StoreMessage(result));
    return result;
}

// keepText is true when nothing was stored under a key. Example: text typed before any key was
// named returns NoKey, then pressing F3 names an undefined key, Choose returns empty, and the
// typed text stays for F3.
void ChooseKey(const std::u16string& name) {
    const StoreResult before = StoreCurrent();
    const bool keepText = before == StoreResult::NoKey || before == StoreResult::NotAKey ||
                          before == StoreResult::TooLong || before == StoreResult::Failed;
    const std::u16string shown = form->Model.Choose(name);
    EnableTokens(!name.empty());
    // Play and Delete are off first and come back only when the chosen key has text to show.
    EnablePlayDelete(false);
    if (keepText && shown.empty()) {
        // Text typed before a key was named goes to the key now named.
        form->Model.SetModified(true);
    } else {
        SetWideText(shown);
        EnablePlayDelete(!shown.empty());
    }
}

// Characters the editing face lacks are given a face from the fallback list
// that has them. Each face's coverage is read once per pass.
void ApplyFontFallback() {
    // EN_CHANGE from the formatting below would call back in here.
    if (form->InFallback) return;
    form->InFallback = true;
    const std::u16string text = GetWideText(form->Text);
    // A memory DC used only to select fonts and read their coverage.
    HDC dc = CreateCompatibleDC(nullptr);
    std::map<std::wstring, console::UnicodeRangeTable> coverage;
    // Caches coverage per face for this pass. A face whose font cannot be created caches an empty
    // table and so counts as covering nothing.
    auto rangesOf = [&](const std::wstring& face) -> const console::UnicodeRangeTable& {
        auto found = coverage.find(face);
        if (found != coverage.end()) return found->second;
        console::UnicodeRangeTable ranges;
        HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                 face.c_str());
        if (font) {
            HGDIOBJ old = SelectObject(dc, font);
            console::ReadFontRanges(dc, ranges);
            SelectObject(dc, old);
            DeleteObject(font);
        }
        // std::map references stay valid across later emplaces, so returned tables stay usable.
        return coverage.emplace(face, std::move(ranges)).first->second;
    };
    console::FontBank list;
    console::ParseFontList(list, commands::Settings.FontFallbackList.Str());
    const console::UnicodeRangeTable& editing = rangesOf(kEditingFace);
    // Fallback moves the selection one character at a time; the user's selection is saved here and
    // restored at the end.
    CHARRANGE saved{};
    SendMessageW(form->Text, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&saved));
    bool moved = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i];
        // Control characters, including the CR line breaks, and characters the editing face has
        // are left alone.
        if (ch < 32 || console::RangeTableContains(ch, &editing)) continue;
        // Each character is selected alone so its own face can be read and changed.
        CHARRANGE one{static_cast<LONG>(i), static_cast<LONG>(i + 1)};
        SendMessageW(form->Text, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&one));
        moved = true;
        CHARFORMAT2W format{};
        format.cbSize = sizeof format;
        format.dwMask = CFM_FACE;
        SendMessageW(form->Text, EM_GETCHARFORMAT, SCF_SELECTION,
                     reinterpret_cast<LPARAM>(&format));
        // A character already in a face that covers it, such as one set on an earlier pass, is
        // left alone.
        if (console::RangeTableContains(ch, &rangesOf(format.szFaceName))) continue;
        for (const console::FontItem& item : list.Items) {
            // Disabled and automatic items are skipped. The first listed face that covers the
            // character wins; with none, the character keeps its face.
            if (item.Disabled || console::IsAutoItem(item)) continue;
            const std::wstring face(item.Name.begin(), item.Name.end());
            if (!console::RangeTableContains(ch, &rangesOf(face))) continue;
            lstrcpynW(format.szFaceName, face.c_str(), LF_FACESIZE);
            format.dwMask = CFM_FACE;
            SendMessageW(form->Text, EM_SETCHARFORMAT, SCF_SELECTION,
                         reinterpret_cast<LPARAM>(&format));
            break;
        }
    }
    // The selection is restored only if the loop changed it.
    if (moved) SendMessageW(form->Text, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&saved));
    DeleteDC(dc);
    form->InFallback = false;
}

// Ctrl+A, C, I, V and X; with Ctrl up nothing is dropped.
bool FormDropsKey(WPARAM key) {
    if (GetKeyState(VK_CONTROL) >= 0) return false;
    return key == 'A' || key == 'C' || key == 'I' || key == 'V' || key == 'X';
}

LRESULT CALLBACK TextAreaProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // Wanting all keys keeps Tab, Enter and Esc in the text area instead of moving focus or
        // closing the dialog.
        case WM_GETDLGCODE:
            return CallWindowProcW(form->TextProc, window, message, wParam, lParam) |
                   DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            const auto key = static_cast<uint16_t>(wParam);
            const KeyModifiers m = HeldModifiers();
            // Only an edit marks the text changed (EN_CHANGE): a key that
            // moves the caret must not store the key again.
            form->LastShift = m;
            // A lone Shift, Ctrl or Alt passes through without disarming a pending dead key.
            if (IsModifierKey(key)) break;
            // Returning 0 keeps the rich edit's own select-all, copy, paste and cut shortcuts from
            // acting.
            if (FormDropsKey(wParam)) {
                // The other dropped keys still type their control token; a paste types nothing.
                if (wParam == 'V') form->SuppressNextChar = true;
                return 0;
            }
            // Arming does not return, so the same key still goes through the checks below.
            if (m.Ctrl) {
                if (const char dead = DeadKeyFor(key, m.Shift)) {
                    form->DeadKeyPending = true;
                    form->DeadKeyChar = dead;
                }
            }
            if (IsFormattingShortcut(key, m)) return 0;
            // Function keys, Esc and keypad operators insert a token, e.g. Ctrl+F3 inserts
            // "<^f3>".
            if (const std::u16string token = KeyToken(key, m); !token.empty()) {
                InsertWideText(token);
                // A keypad operator also queues its character, e.g. '*', which would otherwise
                // follow the token.
                if (IsKeypadOperator(key)) form->SuppressNextChar = true;
                return 0;
            }
            // Tab types nothing, whatever the modifiers.
            if (key == VK_TAB) return 0;
            break;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP:
            // After each key release, Play and Delete follow whether the area has any text.
            EnablePlayDelete(!GetWideText(window).empty());
            break;
        case WM_CHAR:
        case WM_SYSCHAR: {
            auto ch = static_cast<char16_t>(wParam);
            if (form->SuppressNextChar) {
                form->SuppressNextChar = false;
                return 0;
            }
            // The Tab character is dropped here too.
            if (ch == 9) return 0;
            // A control character a dead key's Ctrl combination types leaves it armed.
            if (form->DeadKeyPending && ch < 32) return 0;
            // Shift is read from the keydown that produced this character, e.g. Ctrl+A gives
            // "<^A>" and Ctrl+Shift+A gives "<aA>".
            if (const std::u16string token = ControlCharToken(ch, form->LastShift.Shift);
                !token.empty()) {
                InsertWideText(token);
                return 0;  // the token stands for it; the character itself would store twice
            }
            // Only WM_CHAR composes. When ComposeDeadKey gives 0, the dead key is still disarmed
            // and the typed character passes on unchanged.
            if (form->DeadKeyPending && message == WM_CHAR) {
                form->DeadKeyPending = false;
                const char16_t composed =
                    ComposeDeadKey(form->DeadKeyChar, ch, MenuServices.ComposeChars);
                if (composed != 0) {
                    InsertWideText(std::u16string(1, composed));
                    return 0;
                }
            }
            break;
        }
        // Pasting by message is refused as well as by shortcut.
        case WM_PASTE:
            return 0;
        default:
            break;
    }
    return CallWindowProcW(form->TextProc, window, message, wParam, lParam);
}

// The key-name box: pressing a key names it.
LRESULT CALLBACK KeyEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_GETDLGCODE: {
            // Esc names the Esc key here rather than cancelling the form; with the list dropped
            // down it closes the list as usual.
            const LRESULT code =
                CallWindowProcW(form->KeyEditProc, window, message, wParam, lParam);
            // lParam is the message being checked and may be null.
            const auto* msg = reinterpret_cast<const MSG*>(lParam);
            if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE &&
                !SendMessageW(GetDlgItem(form->Dialog, kKeyBox), CB_GETDROPPEDSTATE, 0, 0))
                return code | DLGC_WANTMESSAGE;
            return code;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            const auto key = static_cast<uint16_t>(wParam);
            const KeyModifiers m = HeldModifiers();
            form->LastShift = m;
            if (IsModifierKey(key)) break;
            // Ctrl+A, C, I, V and X name no key here either.
            if (FormDropsKey(wParam)) return 0;
            // With the list dropped down, Esc closes the list.
            if (key == VK_ESCAPE &&
                SendMessageW(GetDlgItem(form->Dialog, kKeyBox), CB_GETDROPPEDSTATE, 0, 0))
                break;
            // The low word holds the key's unshifted character; the flag bits above it are
            // dropped.
            const auto keyChar =
                static_cast<char16_t>(MapVirtualKeyW(key, MAPVK_VK_TO_CHAR) & 0xFFFF);
            const std::u16string name = KeyBoxName(key, m, keyChar);
            if (name.empty()) break;
            // Stores first so the edit goes to the old key, then refills the list so a newly
            // stored key appears before the new name is chosen.
            StoreCurrent();
            FillKeyList();
            SetWindowTextW(window, W(name).c_str());
            ChooseKey(name);
            // The character the key types, already queued for the box, is dropped with it.
            MSG typed;
            // WM_CHAR through WM_SYSDEADCHAR spans the plain and system character and
            // dead-character messages.
            while (PeekMessageW(&typed, window, WM_CHAR, WM_SYSDEADCHAR, PM_REMOVE)) {
            }
            return 0;
        }
        case WM_CHAR:
        case WM_SYSCHAR: {
            const auto ch = static_cast<char16_t>(wParam);
            // Backspace, Tab, Return and Esc keep their usual editing in the box.
            if (ch == 8 || ch == 9 || ch == 13 || ch == 27) break;
            // A control character is named by its token, any other character by itself. The name
            // is added to the list if absent.
            std::u16string name = ControlCharToken(ch, form->LastShift.Shift);
            if (name.empty()) name = std::u16string(1, ch);
            HWND box = GetDlgItem(form->Dialog, kKeyBox);
            if (SendMessageW(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(W(name).c_str())) == CB_ERR)
                SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(name).c_str()));
            SetWindowTextW(window, W(name).c_str());
            ChooseKey(name);
            return 0;
        }
        default:
            break;
    }
    return CallWindowProcW(form->KeyEditProc, window, message, wParam, lParam);
}

// The terminal font's size in points (10 without a font); a display that
// reports no resolution counts as 100 pixels per inch.
int TerminalFontPoints() {
    LOGFONTW font{};
    // A missing screen font, a failed read or a zero height all give 10.
    if (!console::ScreenFontUnit.ScreenFont ||
        !GetObjectW(console::ScreenFontUnit.ScreenFont, sizeof font, &font) || font.lfHeight == 0)
        return 10;
    HDC screen = GetDC(nullptr);
    int perInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    if (perInch == 0) perInch = 100;
    // Rounds to the nearest point, e.g. lfHeight -16 at 96 per inch gives (1152+48)/96 = 12.
    const int points = (std::abs(font.lfHeight) * 72 + perInch / 2) / perInch;
    return points > 0 ? points : 10;
}

void MakeTextArea(HWND dialog) {
    // In dialog units; MapDialogRect turns them into pixels.
    RECT area{6, 30, 394, 162};
    MapDialogRect(dialog, &area);
    form->Text =
        CreateWindowExW(WS_EX_CLIENTEDGE, L"RICHEDIT20W", L"",
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_HSCROLL | WS_VSCROLL |
                            ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN |
                            ES_SAVESEL | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                        area.left, area.top, area.right - area.left, area.bottom - area.top, dialog,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextArea)),
                        GetModuleHandleW(nullptr), nullptr);
    if (!form->Text) return;
    // Inserted after Play in the z-order, which is also the tab order.
    SetWindowPos(form->Text, GetDlgItem(dialog, kPlay), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Must precede the subclassing below so TextAreaProc sits on top of RichEditControl::Proc.
    form->Control.Attach(form->Text);
    SendMessageW(form->Text, EM_SETEDITSTYLE, SES_USEAIMM, SES_USEAIMM);
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_COLOR;
    // yHeight is in twips, 20 per point, e.g. 12 points gives 240.
    format.yHeight = TerminalFontPoints() * 20;
    format.crTextColor = GetSysColor(COLOR_WINDOWTEXT);
    lstrcpynW(format.szFaceName, kEditingFace, LF_FACESIZE);
    // SCF_ALL formats existing text; SCF_DEFAULT formats what is typed into an empty area.
    SendMessageW(form->Text, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
    SendMessageW(form->Text, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    form->TextProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(form->Text, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TextAreaProc)));
}

void InitForm(HWND dialog) {
    form->Dialog = dialog;
    SetWindowTextA(dialog, console::GetMessageText(26101, true).c_str());
    for (const Caption& c : kCaptions)
        SetDlgItemTextA(dialog, c.Control, console::GetMessageText(c.Message, true).c_str());
    CheckRadioButton(dialog, kListDefined, kListAll, kListDefined);
    MakeTextArea(dialog);
    EnableTokens(false);
    EnablePlayDelete(false);
    // The combo's edit is its first child. Without one, keys pressed in the box are not
    // intercepted.
    if (HWND edit = GetWindow(GetDlgItem(dialog, kKeyBox), GW_CHILD)) {
        form->KeyEdit = edit;
        form->KeyEditProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KeyEditProc)));
    }
    FillKeyList();
}

void TokenClicked(int id) {
    std::u16string token;
    // Begin and end marks are single characters. Other buttons read modifiers at click time: Ctrl
    // gives the control form, Ctrl+Shift the Alt form.
    if (id == kBeginCommand)
        token = std::u16string(1, kBeginCommandMark);
    else if (id == kEndCommand)
        token = std::u16string(1, kEndCommandMark);
    else
        token = ButtonToken(static_cast<TokenButton>(id - kFirstToken), HeldModifiers());
    InsertWideText(token);
    // The insert counts as an edit, and the area now has text, so Play and Delete are enabled.
    form->Model.SetModified(true);
    EnablePlayDelete(true);
    // Focus returns to the text so typing carries on after the click.
    SetFocus(form->Text);
}

INT_PTR CALLBACK KeyEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            InitForm(dialog);
            return TRUE;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            if (id == kTextArea && code == EN_CHANGE) {
                // Only a user edit marks the key modified, but fallback runs after every change,
                // including loaded text.
                if (!form->SettingText && !form->InFallback) form->Model.SetModified(true);
                ApplyFontFallback();
                return TRUE;
            }
            if (id == kKeyBox && (code == CBN_SELCHANGE || code == CBN_EDITCHANGE)) {
                std::u16string name = KeyBoxText();
                // During CBN_SELCHANGE the edit still shows the old text, so the name is read from
                // the list item. An item of 256 or more units gives an empty name.
                if (code == CBN_SELCHANGE) {
                    HWND box = GetDlgItem(dialog, kKeyBox);
                    const auto index = SendMessageW(box, CB_GETCURSEL, 0, 0);
                    wchar_t text[256] = {};
                    if (index != CB_ERR && SendMessageW(box, CB_GETLBTEXTLEN, index, 0) < 256)
                        SendMessageW(box, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
                    name.assign(text, text + wcslen(text));
                }
                ChooseKey(name);
                return TRUE;
            }
            // Only button clicks are handled past here.
            if (code != BN_CLICKED) return FALSE;
            if ((id >= kFirstToken && id <= kLastToken) || id == kBeginCommand ||
                id == kEndCommand) {
                TokenClicked(id);
            } else if (id == kListDefined || id == kListAll) {
                FillKeyList();
            } else if (id == IDOK) {
                // Without a key, MissingKey supplies the refusal. Any message keeps the form open;
                // no message closes it with 1.
                const StoreResult result = form->Model.Key()
                                               ? form->Model.Store(GetWideText(form->Text))
                                               : form->Model.MissingKey();
                if (const uint16_t shown = StoreMessage(result)) {
                    ShowMessage(shown);
                } else {
                    EndDialog(dialog, 1);
                }
            } else if (id == IDCANCEL) {
                EndDialog(dialog, 0);
            } else if (id == kDelete) {
                // Deleting needs a named key.
                if (!form->Model.Key()) {
                    ShowMessage(StoreMessage(form->Model.MissingKey()));
                } else {
                    // Clearing through SetWideText does not mark the key modified before Delete
                    // runs.
                    SetWideText(u"");
                    ShowMessage(StoreMessage(form->Model.Delete()));
                    FillKeyList();
                    EnablePlayDelete(false);
                }
            } else if (id == kPlay) {
                StoreResult stored{};
                // Play stores and plays the text. On failure, stored holds the result whose
                // message is shown.
                if (form->Model.Play(GetWideText(form->Text), stored))
                    EndDialog(dialog, 1);
                else
                    ShowMessage(StoreMessage(stored));
            }
            return TRUE;
        }
        default:
            return FALSE;
    }
}

}  // namespace

// Null whenever no form is open.
RichEditControl* KeyEditorTextControl() {
    return form ? &form->Control : nullptr;
}

int RunKeyEditor(HWND owner) {
    // A second call while a form is open returns -1 at once.
    if (form != nullptr) return -1;
    if (!richEditLibrary) {
        // No system error box appears if the library is missing; the previous error mode is
        // restored.
        const UINT mode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
        richEditLibrary = console::LoadSystemLibrary(L"RICHED20.DLL");
        SetErrorMode(mode);
    }
    Form state;
    form = &state;
    const INT_PTR result =
        LangDialogBox(GetModuleHandleW(nullptr), "KEYEDITOR", owner, KeyEditorProc, 0);
    // Cleared before state goes out of scope, so no handler can reach a destroyed Form.
    form = nullptr;
    return static_cast<int>(result);
}

void InstallKeyEditorWin32() {
    // Registers RunKeyEditor under the dialog name "KEYEDITOR".
    RegisterNamedDialog("KEYEDITOR", RunKeyEditor);
}

}  // namespace ui
