/*
 * Supplies the Windows side of the menu services. InstallWin32Menus fills menuBarHooks and
 * MenuServices with functions defined here and installs the clipboard, so it must run before any
 * of those are called. Menu state takes the same round trip each time: the items of a live menu
 * are collected in order, the program's state rules fill them in, and they are written back to the
 * same positions. Named dialogs come first from a registry filled by RegisterNamedDialog, then
 * from the dialog models. File, folder, font, colour and message-box requests go to the system's
 * common dialogs, mostly through the wide calls.
 */
#include "ui/win32/menus_win32.h"
#include "ui/key_editor/win32/key_editor_win32.h"

#include <commdlg.h>
#include <shlobj.h>
#include <winspool.h>

#include <map>
#include <string>
#include <vector>

#include "commands/settings_record.h"
#include "console/code_pages.h"
#include "console/file_names.h"
#include "console/system_services.h"
#include "console/text/utf8.h"
#include "console/messages.h"
#include "console/win32/message_text_win32.h"
#include "console/win32/screen_font_win32.h"
#include "console/win32/terminal_window_win32.h"
#include "console/window_paint.h"
#include "ui/clipboard/clipboard.h"
#include "ui/dialogs/dialog_model.h"
#include "ui/menus/menu_dispatcher.h"
#include "ui/menus/menu_services.h"
#include "ui/menus/menu_state.h"
#include "ui/message_box.h"
#include "ui/win32/file_dialogs_win32.h"
#include "ui/win32/font_dialogs_win32.h"
#include "ui/win32/language_dialogs.h"
#include "ui/win32/model_dialogs_win32.h"

namespace ui {
namespace {

constexpr uint16_t kMsgNameBeyondCodePage = 617;

std::map<std::string, NamedDialogRunner, std::less<>>& NamedDialogs() {
    // Created on first use, so registrations from other start-up code find it whatever order
    // statics are built in. std::less<> lets find take a string_view without building a string.
    static std::map<std::string, NamedDialogRunner, std::less<>> dialogs;
    return dialogs;
}

HWND Window() {
    return console::TerminalWindowHandle();
}

std::string Msg(uint16_t id) {
    return console::GetMessageText(id, true);
}

// Every item of the menu and its submenus, with where it sits.
struct FoundItem {
    // The bar or popup that holds the item; Position counts within it.
    HMENU Menu;
    UINT Position;
    MenuItem Item;
};
// Depth first, so items come in the menus' reading order. Popups themselves are not collected,
// only their items.
void CollectItems(HMENU menu, std::vector<FoundItem>& out) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            CollectItems(sub, out);
            continue;
        }
        const UINT id = GetMenuItemID(menu, i);
        // Separators give 0 and popups give -1; neither is a command.
        if (id == 0 || id == static_cast<UINT>(-1)) continue;
        char text[256] = {};
        // Text longer than 255 bytes is cut. The buffer starts zeroed, so a failed read gives
        // empty text.
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        MenuItem item{static_cast<uint16_t>(id), text};
        item.Enabled = (state & (MF_GRAYED | MF_DISABLED)) == 0;
        item.Checked = (state & MF_CHECKED) != 0;
        out.push_back({menu, static_cast<UINT>(i), item});
    }
}

// items must match found entry for entry, as UpdateMenuBar and TrackPopup build them from it; each
// index is written back to the same menu and position.
void ApplyItems(const std::vector<FoundItem>& found, const std::vector<MenuItem>& items) {
    for (size_t i = 0; i < found.size(); ++i) {
        const FoundItem& f = found[i];
        const MenuItem& item = items[i];
        // Only changed texts are rewritten; the others keep the text their resource gave them.
        if (item.TextChanged)
            ModifyMenuA(f.Menu, f.Position, MF_BYPOSITION | MF_STRING, item.Id, item.Text.c_str());
        EnableMenuItem(f.Menu, f.Position, MF_BYPOSITION | (item.Enabled ? MF_ENABLED : MF_GRAYED));
        CheckMenuItem(f.Menu, f.Position,
                      MF_BYPOSITION | (item.Checked ? MF_CHECKED : MF_UNCHECKED));
    }
}

void UpdateMenuBar() {
    HWND window = Window();
    HMENU menu = window ? GetMenu(window) : nullptr;
    if (!menu) return;
    std::vector<FoundItem> found;
    CollectItems(menu, found);
    std::vector<MenuItem> items;
    for (const auto& f : found) items.push_back(f.Item);
    ComputeMenuState(items);
    ApplyItems(found, items);
    // The bar is not repainted for changes to its own items until it is drawn again.
    DrawMenuBar(window);
}

bool MenuBarHolds(uint16_t id) {
    HMENU menu = Window() ? GetMenu(Window()) : nullptr;
    // GetMenuState gives -1 for an id the bar does not hold.
    return menu && GetMenuState(menu, id, MF_BYCOMMAND) != static_cast<UINT>(-1);
}

// Whether the popup holds anything to choose: separators alone do not.
bool HoldsChoice(HMENU popup) {
    // A submenu counts as a choice even when it is empty itself.
    for (int i = 0, n = GetMenuItemCount(popup); i < n; ++i)
        if (GetSubMenu(popup, i) || !(GetMenuState(popup, i, MF_BYPOSITION) & MF_SEPARATOR))
            return true;
    return false;
}

void SetupMenuBar() {
    HWND window = Window();
    if (!window) return;
    HMENU old = GetMenu(window);
    HMENU menu = nullptr;
    const int32_t kiosk = MenuServices.KioskLevel();
    // Kiosk level 0 leaves menu null, so SetMenu removes the bar. Any other level loads the full
    // bar and prunes it for that level.
    if (kiosk != 0) {
        menu = LoadMenuInLanguage(MenuServices.WindowMenuName().c_str());
        if (menu) PruneKioskMenu(menu, kiosk);
    }
    SetMenu(window, menu);
    // An old bar that is still the attached one is not destroyed.
    if (old && old != menu) DestroyMenu(old);
}

void TrackPopup(int x, int y) {
    HWND window = Window();
    if (!window) return;
    // The popup is the first submenu of the MOUSEMENU bar. Destroying the bar afterwards destroys
    // the popup with it.
    HMENU bar = LoadMenuInLanguage("MOUSEMENU");
    if (!bar) return;
    HMENU popup = GetSubMenu(bar, 0);
    std::vector<FoundItem> found;
    CollectItems(popup, found);
    std::vector<MenuItem> items;
    for (const auto& f : found) items.push_back(f.Item);
    // MenuBarHolds lets the popup's rules look at what the window's bar holds.
    ComputePopupState(items, MenuBarHolds);
    ApplyItems(found, items);
    POINT at{x, y};
    // x and y are the window's client coordinates, while TrackPopupMenu takes screen ones.
    ClientToScreen(window, &at);
    // Without TPM_RETURNCMD, the choice reaches the window as WM_COMMAND. The call returns once
    // the popup closes, so the bar is destroyed only after that.
    TrackPopupMenu(popup, TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr);
    DestroyMenu(bar);
}

int RunNamedDialog(std::string_view name) {
    auto& dialogs = NamedDialogs();
    // A dialog opened from another one is owned by it.
    HWND owner = GetActiveWindow();
    // With no active window on this thread, the terminal window owns the dialog.
    if (!owner || GetWindowThreadProcessId(owner, nullptr) != GetCurrentThreadId())
        owner = Window();
    // The order is a registered runner, then a sheet model, then a dialog model; -1 when none of
    // them knows the name.
    if (auto found = dialogs.find(name); found != dialogs.end()) return found->second(owner);
    if (auto sheet = MakeSheetModel(name)) return RunSheetModel(*sheet, owner);
    if (auto model = MakeDialogModel(name))
        return RunModelDialog(std::string(name).c_str(), *model, owner);
    return -1;
}

// The texts of the program's own strings, in the system's code page, as the wide calls take them.
std::wstring WideText(std::string_view text) {
    const std::u16string wide = console::WideFromAnsi(text);
    return std::wstring(wide.begin(), wide.end());
}

// The filter is the description and the pattern as one pair. The names are UTF-8 both ways and
// the dialog is the wide one, so that the name chosen is the file's own, whatever the ANSI code
// page can spell.
bool FileDialog(const FileDialogRequest& r, std::string& path) {
    // Appending L'\0' to a wstring keeps it, so the filter reads description, NUL, pattern, NUL,
    // NUL: the double terminator that ends the dialog's list.
    std::wstring filter = WideText(Msg(r.FilterId)) + L'\0' + WideText(r.Pattern) + L'\0' + L'\0';
    const std::wstring title = WideText(Msg(r.TitleId));
    wchar_t file[MAX_PATH] = {};
    std::wstring folder = console::WideFileName(r.StartPath);
    // "C:\\Data\\log.txt" gives folder "C:\\Data" and name "log.txt". "C:\\log.txt" keeps "C:\\",
    // since that folder is only three characters long.
    const size_t slash = folder.find_last_of(L"\\/");
    std::wstring name;
    if (slash != std::wstring::npos) {
        name = folder.substr(slash + 1);
        folder.resize(slash + 1);
        // A drive's root keeps its backslash; other folders lose it.
        if (folder.size() > 3) folder.pop_back();
    } else {
        // A bare name leaves no start folder, so the dialog opens on its own default.
        name = folder;
        folder.clear();
    }
    const std::wstring pattern = WideText(r.Pattern);
    const std::wstring defaultExt = WideText(r.DefaultExt);
    // Saving offers the current name in the name box; opening offers the pattern instead.
    lstrcpynW(file, r.Save ? name.c_str() : pattern.c_str(), MAX_PATH);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = Window();
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = title.c_str();
    if (r.Save) {
        ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
        if (name.find(L'.') != std::wstring::npos && !r.DefaultExt.empty())
            ofn.lpstrDefExt = defaultExt.c_str();
    } else {
        ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
        // When the user types a name without an extension, the dialog adds this one.
        if (!r.DefaultExt.empty()) ofn.lpstrDefExt = defaultExt.c_str();
    }
    const BOOL ok = r.Save ? SaveFileDialog(ofn) : OpenFileDialog(ofn);
    if (!ok) {
        // Cancel leaves CommDlgExtendedError at 0, so only real errors show a message; both cases
        // return false.
        if (const DWORD error = CommDlgExtendedError())
            LangMessageBoxShort("Dialog error " + std::to_string(error));
        return false;
    }
    // The buffer holds the full path that was chosen, returned in UTF-8.
    path = console::WideToUtf8(std::u16string(file, file + wcslen(file)));
    return true;
}

// The browser opens on the folder given. The selection is asked for twice: Wine's browser, the
// first time it opens in a run, lets the first request go by for a folder it has not yet shown
// (one on Z:, one just made) and stays on the desktop; selecting the same folder again is no
// change anywhere else.
int CALLBACK BrowseStart(HWND window, UINT message, LPARAM, LPARAM data) {
    if (message != BFFM_INITIALIZED || !data) return 0;
    for (int i = 0; i < 2; ++i) SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

// The folders chosen here are kept in the settings, in the system's code page: the wide dialog
// gives the folder's own name, and one that page cannot spell is refused, not replaced by its
// best fit.
std::string BrowseForFolder(uint16_t titleId, const std::string& start) {
    const std::wstring title = WideText(Msg(titleId));
    wchar_t current[MAX_PATH] = {};
    // With no start folder, the browser opens on the current folder.
    if (start.empty()) GetCurrentDirectoryW(MAX_PATH, current);
    // A start folder comes from the settings in the ANSI code page, so it is widened from that
    // page.
    const std::wstring from = start.empty() ? std::wstring(current) : WideText(start);
    BROWSEINFOW info{};
    info.hwndOwner = Window();
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = BrowseStart;
    info.lParam = reinterpret_cast<LPARAM>(from.c_str());
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    // Cancel gives a null item list and an empty result.
    if (!chosen) return {};
    wchar_t path[MAX_PATH] = {};
    SHGetPathFromIDListW(chosen, path);
    // The item list comes from the COM allocator and is freed once its path has been read.
    CoTaskMemFree(chosen);
    const std::string name = console::WideToUtf8(std::u16string(path, path + wcslen(path)));
    std::string kept;
    // SystemFileName gives the name in the code page. When it cannot, the user is told, and the
    // empty result is the same as a cancel.
    if (console::SystemFileName(name, kept)) return kept;
    LangMessageBoxShort(console::GetMessageText(kMsgNameBeyondCodePage, true) +
                        console::ShownName(name));
    return {};
}

int Ask(std::string_view text, std::string_view caption, AskButtons buttons) {
    // The value returned is MessageBoxA's: IDOK, IDCANCEL, IDYES or IDNO, depending on the
    // buttons.
    UINT style = MB_OK;
    if (buttons == AskButtons::OkCancel) style = MB_OKCANCEL;
    if (buttons == AskButtons::YesNo) style = MB_YESNO;
    std::string title(caption);
    if (title.empty())
        title = platform::WideToBytes(
            platform::kAnsiCodePage,
            std::u16string(console::TitleBanner().begin(), console::TitleBanner().end()));
    // MB_SETFOREGROUND brings the box to the front even when the terminal window is not in front.
    return MessageBoxA(Window(), console::FitMessageTextAnsi(text).c_str(), title.c_str(),
                       style | MB_SETFOREGROUND);
}

std::string MenuItemText(uint16_t id) {
    HMENU menu = Window() ? GetMenu(Window()) : nullptr;
    char text[256] = {};
    // With no bar, or no item with that id, the buffer stays zeroed and the text is empty.
    if (menu) GetMenuStringA(menu, id, text, sizeof text, MF_BYCOMMAND);
    return text;
}

void ZoomWindow() {
    HWND window = Window();
    if (!window) return;
    // The command is posted, so the change happens when the window handles it. Each call switches
    // between maximized and restored.
    PostMessageA(window, WM_SYSCOMMAND, IsZoomed(window) ? SC_RESTORE : SC_MAXIMIZE, 0);
}

void ShowHelp(bool helpOnHelp) {
    // The help file sits beside the program; the system's viewer shows it.
    // Only one that is there is shown: given a path it cannot open, the
    // viewer looks for the name elsewhere, the current folder among those.
    wchar_t program[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
    // A name cut off at MAX_PATH would give a wrong help path, so no help is shown.
    if (n == 0 || n >= MAX_PATH) return;
    std::wstring help(program, n);
    const size_t slash = help.find_last_of(L"\\/");
    // The extension is dropped only when its dot follows the last separator. "C:\\App\\prog.exe"
    // gives "C:\\App\\prog.HLP", and "C:\\v1.2\\prog" gives "C:\\v1.2\\prog.HLP".
    if (const size_t dot = help.find_last_of(L'.'); dot != std::wstring::npos &&
                                                      (slash == std::wstring::npos || dot > slash))
        help.resize(dot);
    help += L".HLP";
    if (GetFileAttributesW(help.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    WinHelpW(Window(), help.c_str(), helpOnHelp ? HELP_HELPONHELP : HELP_CONTENTS, 0);
}

int ScreenBits() {
    HDC screen = GetDC(nullptr);
    // Planar displays spread colour over planes: 4 planes of 1 bit give 4, and a 32-bit display
    // gives 32 × 1.
    const int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    return bits;
}

// The display position of each character of a right-to-left row in the screen
// font, read right to left; when the system cannot place the wide text, the
// text is placed again in the Arabic or Hebrew code page.
bool VisualOrder(std::u16string_view text, uint32_t flags, bool arabic, std::vector<int>& order) {
    // Empty text gives false, since there is nothing to place.
    if (text.empty()) return false;
    HDC dc = GetDC(Window());
    // The screen font is selected so the positions match what the window draws. The old font is
    // put back before the DC is released.
    HGDIOBJ oldFont = console::ScreenFontUnit.ScreenFont
                          ? SelectObject(dc, console::ScreenFontUnit.ScreenFont)
                          : nullptr;
    const UINT oldAlign = SetTextAlign(dc, TA_RTLREADING);
    std::vector<UINT> places(text.size());
    GCP_RESULTSW results{};
    results.lStructSize = sizeof results;
    results.lpOrder = places.data();
    results.nGlyphs = static_cast<UINT>(text.size());
    const std::wstring wide(text.begin(), text.end());
    bool placed = GetCharacterPlacementW(dc, wide.c_str(), static_cast<int>(wide.size()), 0,
                                         &results, flags) != 0;
    // The narrow retry runs only when placement flags were asked for.
    if (!placed && flags != 0) {
        const std::string bytes = platform::WideToBytes(arabic ? 1256 : 1255, std::u16string(text));
        // Only a one-byte-per-character conversion keeps byte positions equal to character
        // positions. Any other length leaves placed false.
        if (bytes.size() == text.size()) {
            GCP_RESULTSA narrow{};
            narrow.lStructSize = sizeof narrow;
            narrow.lpOrder = places.data();
            narrow.nGlyphs = static_cast<UINT>(bytes.size());
            placed = GetCharacterPlacementA(dc, bytes.c_str(), static_cast<int>(bytes.size()), 0,
                                            &narrow, flags) != 0;
        }
    }
    SetTextAlign(dc, oldAlign);
    if (oldFont) SelectObject(dc, oldFont);
    ReleaseDC(Window(), dc);
    if (!placed) return false;
    // A placement that is no permutation of the positions (some systems count
    // each right-to-left run from 0) would name the wrong characters.
    std::vector<bool> taken(places.size(), false);
    for (UINT place : places) {
        // {1,0,2} passes. {0,0,1} fails at its second 0, and any value at or beyond the size
        // fails.
        if (place >= taken.size() || taken[place]) return false;
        taken[place] = true;
    }
    order.assign(places.begin(), places.end());
    return true;
}

// Wide throughout, so that a desktop folder or a name outside the ANSI code
// page makes its link.
bool CreateShortcut(std::string_view settingsFile, std::u16string_view name) {
    wchar_t desktop[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE)) return false;
    wchar_t program[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    std::wstring folder = program;
    // Keeps the trailing backslash; the link's working folder is the program's own folder.
    folder.resize(folder.find_last_of(L'\\') + 1);
    // Allows one unit more than the bytes, since each byte makes at most one UTF-16 unit. A failed
    // conversion resizes to 0 and gives no arguments.
    std::wstring arguments(settingsFile.size() + 1, L'\0');
    arguments.resize(static_cast<size_t>(
        MultiByteToWideChar(CP_ACP, 0, settingsFile.data(), static_cast<int>(settingsFile.size()),
                            arguments.data(), static_cast<int>(arguments.size()))));
    // The program splits its command line at blanks outside quotes: a name
    // holding one goes in quotes, so that it stays one argument.
    if (arguments.find_first_of(L" \t") != std::wstring::npos) arguments = L'"' + arguments + L'"';
    const std::wstring target =
        std::wstring(desktop) + L"\\" + std::wstring(name.begin(), name.end()) + L".lnk";
    // S_FALSE (COM already started on this thread) also counts and must be matched by
    // CoUninitialize; a failure is not matched.
    const bool started = SUCCEEDED(CoInitialize(nullptr));
    bool saved = false;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        link->SetPath(program);
        link->SetArguments(arguments.c_str());
        link->SetWorkingDirectory(folder.c_str());
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            // TRUE makes the saved file the link's current file. The result is true only when this
            // save succeeded.
            saved = SUCCEEDED(file->Save(target.c_str(), TRUE));
            file->Release();
        }
        link->Release();
    }
    if (started) CoUninitialize();
    return saved;
}

bool ChooseColour(uint32_t& rgb) {
    // Static, so custom colours picked once stay offered for the rest of the run.
    static COLORREF custom[16] = {};
    CHOOSECOLORA choice{};
    choice.lStructSize = sizeof choice;
    HWND owner = GetActiveWindow();
    choice.hwndOwner = owner ? owner : Window();
    // rgb is 0xRRGGBB, while COLORREF keeps red in its lowest byte: 0x102030 gives RGB(0x10, 0x20,
    // 0x30). The result is packed back the same way.
    choice.rgbResult = RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
    choice.lpCustColors = custom;
    choice.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (!ChooseColorA(&choice)) return false;
    rgb = uint32_t{GetRValue(choice.rgbResult)} << 16 | uint32_t{GetGValue(choice.rgbResult)} << 8 |
          GetBValue(choice.rgbResult);
    return true;
}

std::vector<std::string> PrinterNames() {
    constexpr DWORD kWhich = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0, count = 0;
    // The first call only sizes the buffer. A needed of 0 gives an empty list.
    EnumPrintersW(kWhich, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<std::string> names;
    if (needed == 0) return names;
    std::vector<BYTE> buffer(needed);
    // This second call sets count.
    if (!EnumPrintersW(kWhich, nullptr, 2, buffer.data(), needed, &needed, &count)) return names;
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    // Read wide, so that a name the ANSI code page cannot spell is listed as the system has it.
    for (DWORD i = 0; i < count; ++i) {
        if (printers[i].pPrinterName == nullptr) continue;
        std::string name = console::FileNameFromWide(printers[i].pPrinterName);
        // Names that convert to nothing are left out.
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

void MenuCommand(HWND, UINT, WPARAM wParam, LPARAM) {
    // The low word of wParam is the command id.
    HandleMenuCommand(LOWORD(wParam));
}

// The system clipboard, owned by the terminal window while it is open.
class Win32Clipboard final : public platform::SystemClipboard {
  public:
    // The terminal window owns the clipboard while it is open. Callers run Open, Empty, the
    // setters, then Close.
    bool Open() override { return OpenClipboard(Window()) != 0; }
    void Close() override { CloseClipboard(); }
    void Empty() override { EmptyClipboard(); }
    bool SetAnsi(std::string_view text) override { return SetBytes(CF_TEXT, text); }
    bool SetOem(std::string_view text) override { return SetBytes(CF_OEMTEXT, text); }
    bool SetUnicode(std::u16string_view text) override {
        // One unit more than the text, for the terminator the format needs.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
        if (!block) return false;
        auto* units = static_cast<char16_t*>(GlobalLock(block));
        std::copy(text.begin(), text.end(), units);
        units[text.size()] = 0;
        GlobalUnlock(block);
        // On success the system owns the block. On failure the block is freed here, and the comma
        // expression gives false after GlobalFree.
        return SetClipboardData(CF_UNICODETEXT, block) != nullptr || (GlobalFree(block), false);
    }
    void SetCellPicture(const ScreenCellRect& cells, bool inverted) override {
        HWND window = Window();
        if (!window) return;
        // Cells count from 1 and the pixel conversion from 0, so each edge is lowered by one.
        const console::PixelRect r = console::CellRectToPixels(cells.Left - 1, cells.Top - 1,
                                                               cells.Right - 1, cells.Bottom - 1);
        const int width = r.Right - r.Left;
        const int height = r.Bottom - r.Top;
        if (width <= 0 || height <= 0) return;
        HDC dc = GetDC(window);
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP picture = CreateCompatibleBitmap(dc, width, height);
        HGDIOBJ old = SelectObject(memory, picture);
        // Copies the window's pixels as drawn; inverted copies the complement of each pixel.
        BitBlt(memory, 0, 0, width, height, dc, r.Left, r.Top, inverted ? NOTSRCCOPY : SRCCOPY);
        // The bitmap is taken out of the memory DC before that DC is deleted and before the bitmap
        // is handed to the clipboard.
        SelectObject(memory, old);
        DeleteDC(memory);
        ReleaseDC(window, dc);
        // The clipboard keeps the bitmap on success; otherwise it is deleted here.
        if (!SetClipboardData(CF_BITMAP, picture)) DeleteObject(picture);
        // The cells' colours are read through the screen's palette where it has one.
        if (console::WindowHandlers.CopyPalette) {
            HPALETTE palette = console::WindowHandlers.CopyPalette();
            if (palette && !SetClipboardData(CF_PALETTE, palette)) DeleteObject(palette);
        }
    }
    bool HasText() override {
        return IsClipboardFormatAvailable(CF_TEXT) || IsClipboardFormatAvailable(CF_UNICODETEXT);
    }
    std::optional<std::u16string> GetUnicode() override {
        HANDLE data = GetClipboardData(CF_UNICODETEXT);
        const auto* units = data ? static_cast<const char16_t*>(GlobalLock(data)) : nullptr;
        if (!units) return std::nullopt;
        // Reading stops at the first NUL or at the block's end, so a block without a terminator is
        // not read past.
        const size_t max = GlobalSize(data) / sizeof(char16_t);
        std::u16string text(units, std::find(units, units + max, u'\0'));
        GlobalUnlock(data);
        return text;
    }
    std::optional<std::u16string> GetAnsi() override {
        HANDLE data = GetClipboardData(CF_TEXT);
        const auto* bytes = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
        if (!bytes) return std::nullopt;
        const size_t max = GlobalSize(data);
        std::string text(bytes, std::find(bytes, bytes + max, '\0'));
        GlobalUnlock(data);
        // Converted from the ANSI code page, using precomposed characters where they exist.
        return platform::BytesToWide(platform::kAnsiCodePage, text, MB_PRECOMPOSED);
    }
    void HideCaret(bool hide) override {
        if (hide)
            ::HideCaret(Window());
        else
            ::ShowCaret(Window());
    }

  private:
    static bool SetBytes(UINT format, std::string_view text) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        if (!block) return false;
        auto* bytes = static_cast<char*>(GlobalLock(block));
        std::copy(text.begin(), text.end(), bytes);
        bytes[text.size()] = 0;
        GlobalUnlock(block);
        // Same ownership as SetUnicode: the clipboard keeps the block, or it is freed and false is
        // returned.
        return SetClipboardData(format, block) != nullptr || (GlobalFree(block), false);
    }
};

}  // namespace

void PruneKioskMenu(HMENU menu, int32_t kioskLevel) {
    // KioskRemovedItems names the commands this level takes away.
    for (uint16_t id : KioskRemovedItems(kioskLevel)) DeleteMenu(menu, id, MF_BYCOMMAND);
    // Runs backwards, so deleting a popup does not shift positions still to be visited. Only
    // top-level popups are checked, after the items are gone, so popups emptied by those deletions
    // go too.
    for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
        HMENU sub = GetSubMenu(menu, i);
        if (sub && !HoldsChoice(sub)) DeleteMenu(menu, i, MF_BYPOSITION);
    }
}

void RegisterNamedDialog(std::string_view templateName, NamedDialogRunner run) {
    // A second registration of the same name replaces the first. RunNamedDialog tries these before
    // any model.
    NamedDialogs()[std::string(templateName)] = run;
}

void InstallWin32Menus() {
    menuBarHooks.UpdateMenuState = UpdateMenuBar;
    menuBarHooks.SetupMainMenu = SetupMenuBar;
    menuBarHooks.ShowMousePopup = TrackPopup;
    auto& t = MenuServices;
    t.RunDialog = RunNamedDialog;
    t.FileDialog = FileDialog;
    t.BrowseForFolder = BrowseForFolder;
    t.ChooseFont = ChooseFontWin32;
    t.Ask = Ask;
    t.MenuItemText = MenuItemText;
    t.CaretShapeChanged = [] {
        // Only destroys and hides the current caret; no caret in a new shape is created here.
        DestroyCaret();
        ::HideCaret(Window());
    };
    t.ZoomWindow = ZoomWindow;
    t.ShowHelp = ShowHelp;
    // FALSE: the background is not erased before the repaint.
    t.InvalidateWindow = [] { InvalidateRect(Window(), nullptr, FALSE); };
    t.ScreenBitsPerPixel = ScreenBits;
    t.CreateDesktopShortcut = CreateShortcut;
    t.VisualOrder = VisualOrder;
    t.ChooseColour = ChooseColour;
    t.PrinterNames = PrinterNames;
    console::WindowHandlers.MenuCommand = MenuCommand;
    // Static, so it outlives every use after SetSystemClipboard takes its address.
    static Win32Clipboard clipboard;
    platform::SetSystemClipboard(&clipboard);
    InstallKeyEditorWin32();
}

}  // namespace ui
