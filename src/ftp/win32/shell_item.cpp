/*
 * Wraps items of the shell namespace for a folder tree. A ShellItem owns its absolute id list, its
 * id within its parent and one reference on that parent folder. Describe fills in its path,
 * display names and file-system flags when it is made. Its icons are read only when first asked
 * for, and Revalidate reads them and its name again. ShellController holds the desktop folder and
 * the shared system image lists, probes the shortcut overlay and substitute icon once, and parses
 * paths into absolute id lists that the caller frees. Free functions read the shell's version and
 * refuse special folders that version lacks.
 */
#include "ftp/win32/shell_item.h"

#include <shellapi.h>

#include <cstring>

#include "console/system_services.h"
#include "console/utility/utility_errors.h"
#include "console/utility/version_info.h"

namespace ftp {

namespace {

// A STRRET as text in the ANSI code page; a string the shell allocated is freed here. Never by a
// best fit, which would name another file ("Ωdir" as "Odir"): a path is spelt exactly, by its
// short form where the page lacks a character of its own, else with "?", which names no file.
// The wide text, when asked for, is the name as the shell gave it.
std::string TakeStrRet(STRRET& s, PCUITEMID_CHILD child, bool path,
                       std::u16string* wideText = nullptr) {
    std::string text;
    switch (s.uType) {
        case STRRET_WSTR:
            // A null wide string falls through to the end and returns empty text.
            if (s.pOleStr) {
                const std::u16string wide(s.pOleStr, s.pOleStr + wcslen(s.pOleStr));
                if (path)
                    console::SystemPathFromWide(wide, text);
                else
                    text = console::AnsiFromWide(wide);
                if (wideText) *wideText = wide;
                // The shell's string is freed here and the pointer cleared, so the caller frees
                // nothing and a second take of the same STRRET does not free it twice.
                CoTaskMemFree(s.pOleStr);
                s.pOleStr = nullptr;
                return text;
            }
            break;
        case STRRET_OFFSET:
            // The name lies inside the child id's own bytes at the given offset; without a child
            // the text stays empty.
            if (child) text = reinterpret_cast<const char*>(child) + s.uOffset;
            break;
        case STRRET_CSTR:
            // Bounded by the array, so a name that fills the buffer without a terminator stops at
            // its end.
            text.assign(s.cStr, strnlen(s.cStr, sizeof s.cStr));
            break;
    }
    // For offset and inline names, the wide text is converted back from the ANSI text.
    if (wideText) *wideText = console::WideFromAnsi(text);
    return text;
}

std::string NameOf(IShellFolder* parent, PCUITEMID_CHILD child, SHGDNF flags,
                   std::u16string* wide = nullptr) {
    STRRET s{};
    // On failure both the narrow and the wide name are empty.
    if (FAILED(parent->GetDisplayNameOf(child, flags, &s))) {
        if (wide) wide->clear();
        return {};
    }
    // Only exactly SHGDN_FORPARSING counts as a path; any combined flags take the display-name
    // route.
    return TakeStrRet(s, child, flags == SHGDN_FORPARSING, wide);
}

// A network share shows without its server.
void CutNetworkName(ShellItem& item) {
    // A prefix test for a UNC path; for example, a display name "docs on srv" becomes "docs", cut
    // separately in the narrow and wide names.
    if (item.Path.rfind("\\\\", 0) == 0) {
        const size_t on = item.DisplayName.find(" on ");
        if (on != std::string::npos) item.DisplayName.resize(on);
        const size_t wideOn = item.WideDisplayName.find(u" on ");
        if (wideOn != std::u16string::npos) item.WideDisplayName.resize(wideOn);
    }
}

// The names and file-system flags of an item whose id lists and parent are set.
void Describe(ShellItem& item) {
    // An empty id list (cb 0) is the desktop.
    item.IsDesktop = item.Pidl->mkid.cb == 0;
    item.Path = NameOf(item.ParentFolder, item.SimplePidl, SHGDN_FORPARSING);
    item.DisplayName =
        NameOf(item.ParentFolder, item.SimplePidl, SHGDN_NORMAL, &item.WideDisplayName);
    CutNetworkName(item);
    // The attributes go in as the ones asked for and come back as the ones the item has.
    SFGAOF attributes = SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_STREAM;
    PCUITEMID_CHILD child = item.SimplePidl;
    // A failed query leaves the item neither file system nor file.
    if (FAILED(item.ParentFolder->GetAttributesOf(1, &child, &attributes))) attributes = 0;
    item.IsFileSystem = attributes & SFGAO_FILESYSTEM;
    item.IsFile = ShellAttributesAreFile(attributes);
    // A file-system folder with a stream counts as a file, not a file folder; for example
    // FILESYSTEM|FOLDER|STREAM gives IsFile and not IsFileFolder.
    item.IsFileFolder = (attributes & SFGAO_FOLDER) && item.IsFileSystem && !item.IsFile;
}

void ItemInfo(PCIDLIST_ABSOLUTE pidl, int substitute, SFGAOF& attributes, std::u16string& name,
              int& openIcon, int& icon) {
    SHFILEINFOW info{};
    // With SHGFI_ATTR_SPECIFIED these are the only attributes asked for.
    info.dwAttributes = SFGAO_FOLDER | SFGAO_LINK | SFGAO_SHARE;
    SHGetFileInfoW(reinterpret_cast<LPCWSTR>(pidl), 0, &info, sizeof info,
                   SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_DISPLAYNAME |
                       SHGFI_ATTRIBUTES | SHGFI_ATTR_SPECIFIED);
    icon = SubstitutedIcon(info.iIcon, substitute);
    name.assign(info.szDisplayName, info.szDisplayName + wcslen(info.szDisplayName));
    attributes = info.dwAttributes;
    // Items that are not folders use one icon for both states.
    openIcon = icon;
    if (attributes & SFGAO_FOLDER) {
        SHFILEINFOA open{};
        // Folders need a second lookup for the open icon.
        SHGetFileInfoA(reinterpret_cast<LPCSTR>(pidl), 0, &open, sizeof open,
                       SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON);
        openIcon = open.iIcon;
    }
}

}  // namespace

bool ShellAttributesAreFile(uint32_t attributes) {
    // A file-system item counts as a file unless it is a folder without a stream: FILESYSTEM alone
    // gives true, FILESYSTEM|FOLDER gives false.
    return (attributes & SFGAO_FILESYSTEM) &&
           (!(attributes & SFGAO_FOLDER) || (attributes & SFGAO_STREAM));
}

ShellItem::~ShellItem() {
    // The item owns both id lists and one reference on its parent.
    if (Pidl) ILFree(Pidl);
    if (SimplePidl) ILFree(SimplePidl);
    if (ParentFolder) ParentFolder->Release();
}

bool ShellItem::Has(SFGAOF attribute) const {
    // False when the item has no parent or child id, or when the query fails.
    if (!ParentFolder || !SimplePidl) return false;
    SFGAOF attributes = attribute;
    PCUITEMID_CHILD child = SimplePidl;
    return SUCCEEDED(ParentFolder->GetAttributesOf(1, &child, &attributes)) &&
           (attributes & attribute);
}

void ShellItem::ReadIcons() const {
    // An icon index of -1 means not yet read, so the shell is asked at most once per item.
    if (iconIndex_ != -1 || !Pidl) return;
    SFGAOF attributes = 0;
    std::u16string name;
    ItemInfo(Pidl, substituteIcon, attributes, name, openIconIndex_, iconIndex_);
    // A share wins over a link: the overlay is 0 for a share, 1 for a link, and -1 for neither.
    overlayIconIndex_ = (attributes & SFGAO_SHARE) ? 0 : (attributes & SFGAO_LINK) ? 1 : -1;
}

int ShellItem::IconIndex() const {
    ReadIcons();
    return iconIndex_;
}

int ShellItem::OpenIconIndex() const {
    ReadIcons();
    return openIconIndex_;
}

int ShellItem::OverlayIconIndex() const {
    ReadIcons();
    return overlayIconIndex_;
}

void ShellItem::Revalidate() {
    if (!Pidl) return;
    Has(SFGAO_VALIDATE);  // the shell drops what it kept of the item
    SFGAOF attributes = 0;
    std::u16string name;
    // Unlike ReadIcons, this reads again even when icons were already cached.
    ItemInfo(Pidl, substituteIcon, attributes, name, openIconIndex_, iconIndex_);
    overlayIconIndex_ = (attributes & SFGAO_SHARE) ? 0 : (attributes & SFGAO_LINK) ? 1 : -1;
    // An empty name from the shell keeps the old names; the path is not read again.
    if (!name.empty()) {
        WideDisplayName = name;
        DisplayName = console::AnsiFromWide(name);
        CutNetworkName(*this);
    }
}

std::unique_ptr<ShellItem> ShellItemInFolder(IShellFolder* folder, PCIDLIST_ABSOLUTE folderPidl,
                                             PCUITEMID_CHILD child,
                                             const ShellController* controller) {
    // Returns null on missing input; the unique_ptr frees any id list already made.
    if (!folder || !folderPidl || !child) return nullptr;
    auto item = std::make_unique<ShellItem>();
    item->Pidl = ILCombine(folderPidl, child);
    item->SimplePidl = ILClone(child);
    if (!item->Pidl || !item->SimplePidl) return nullptr;
    // The parent is set only after both lists exist, so an early return never releases a folder
    // this call did not AddRef; the AddRef balances the destructor's Release.
    item->ParentFolder = folder;
    folder->AddRef();
    item->substituteIcon = controller ? controller->SubstituteAppIcon() : -1;
    Describe(*item);
    return item;
}

std::unique_ptr<ShellItem> ShellItemFromPidl(PCIDLIST_ABSOLUTE pidl,
                                             const ShellController* controller) {
    if (!pidl) return nullptr;
    auto item = std::make_unique<ShellItem>();
    item->Pidl = ILClone(pidl);
    if (!item->Pidl) return nullptr;
    if (pidl->mkid.cb == 0) {
        // The desktop is its own parent; its id within it is the empty list.
        if (FAILED(SHGetDesktopFolder(&item->ParentFolder))) return nullptr;
        item->SimplePidl = static_cast<PITEMID_CHILD>(ILClone(pidl));
    } else {
        PCUITEMID_CHILD child = nullptr;
        // SHBindToParent's child points into pidl and is not owned, hence the clone.
        if (FAILED(SHBindToParent(pidl, IID_IShellFolder,
                                  reinterpret_cast<void**>(&item->ParentFolder), &child)))
            return nullptr;
        item->SimplePidl = ILClone(child);
    }
    if (!item->SimplePidl) return nullptr;
    item->substituteIcon = controller ? controller->SubstituteAppIcon() : -1;
    Describe(*item);
    return item;
}

ShellController::ShellController() {
    // desktop_ may stay null on failure; ProbeIcons and ParseWidePath check for that.
    SHGetDesktopFolder(&desktop_);
    SHFILEINFOA info{};
    // Any path gives the shared lists; a drive root is one every shell knows.
    smallImages_ = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    largeImages_ = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX));
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    // The probe runs only on the NT platform; elsewhere the overlay and substitute icon keep their
    // initial values.
    if (GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT) ProbeIcons();
}

ShellController::~ShellController() {
    if (desktop_) desktop_->Release();
}

// Learns the shortcut overlay from a shortcut made for the purpose in the
// temporary folder, and the stand-in for the plain application icon. The
// probe's file is removed again only when the probe made it: a file of that
// name that was there before is the user's.
void ShellController::ProbeIcons() {
    if (!desktop_) return;
    // Wide: a temporary folder the ANSI code page cannot spell is still the one probed, never
    // the folder its best fit names.
    wchar_t temp[MAX_PATH] = {};
    if (!GetTempPathW(MAX_PATH, temp)) return;
    const std::wstring probe = std::wstring(temp) + L"temp.lnk";
    // CREATE_NEW fails when the file exists, so made is true only for a file this call created.
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool made = file != INVALID_HANDLE_VALUE;
    if (made) CloseHandle(file);
    IShellFolder* folder = nullptr;
    // The shortcut is looked for in the temporary folder; if that folder cannot be parsed or
    // bound, the desktop is used.
    if (PIDLIST_ABSOLUTE tempPidl = ParseWidePath(temp)) {
        if (FAILED(desktop_->BindToObject(tempPidl, nullptr, IID_IShellFolder,
                                          reinterpret_cast<void**>(&folder))))
            folder = nullptr;
        ILFree(tempPidl);
    }
    if (!folder) {
        folder = desktop_;
        // AddRef here lets the single Release at the end balance both ways of getting the folder.
        folder->AddRef();
    }
    IShellIconOverlay* overlay = nullptr;
    if (SUCCEEDED(
            folder->QueryInterface(IID_IShellIconOverlay, reinterpret_cast<void**>(&overlay))) &&
        overlay) {
        wchar_t name[] = L"temp.lnk";
        PIDLIST_RELATIVE link = nullptr;
        if (SUCCEEDED(folder->ParseDisplayName(nullptr, nullptr, name, nullptr, &link, nullptr)) &&
            link) {
            int index = 0;
            // The overlay is set only on success and otherwise keeps its previous value.
            if (SUCCEEDED(overlay->GetOverlayIndex(static_cast<PCUITEMID_CHILD>(link), &index)))
                shortcutOverlay_ = index;
            ILFree(link);
        }
        overlay->Release();
        char bootDir[MAX_PATH] = {};
        // One less than the buffer, so a value that fills it still ends with a zero.
        DWORD size = sizeof bootDir - 1;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup",
                          0, KEY_READ, &key) == ERROR_SUCCESS) {
            DWORD type = 0;
            if (RegQueryValueExA(key, "BootDir", nullptr, &type, reinterpret_cast<BYTE*>(bootDir),
                                 &size) != ERROR_SUCCESS ||
                type != REG_SZ)
                bootDir[0] = 0;
            RegCloseKey(key);
        }
        const std::string ntdetect = std::string(bootDir) + "ntdetect.com";
        SHFILEINFOA info{};
        // A nonzero result means the lookup succeeded.
        if (SHGetFileInfoA(ntdetect.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX))
            substituteIcon_ = info.iIcon;
    }
    folder->Release();
    if (made) DeleteFileW(probe.c_str());
}

void ShellController::GetItemInfo(PCIDLIST_ABSOLUTE pidl, SFGAOF& attributes, std::string& name,
                                  int& openIcon, int& icon) const {
    std::u16string wide;
    ItemInfo(pidl, substituteIcon_, attributes, wide, openIcon, icon);
    // The name is narrowed to the ANSI code page.
    name = console::AnsiFromWide(wide);
}

PIDLIST_ABSOLUTE ShellController::ParsePath(const std::string& path) const {
    const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    // n counts the terminator, so 1 or less means an empty path or a failed conversion.
    if (n <= 1) return nullptr;
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), n);
    return ParseWidePath(wide.c_str());
}

PIDLIST_ABSOLUTE ShellController::ParseWidePath(const wchar_t* path) const {
    if (!desktop_ || !path || !*path) return nullptr;
    // Copied because ParseDisplayName takes a writable string.
    std::wstring wide(path);
    PIDLIST_RELATIVE parsed = nullptr;
    if (FAILED(
            desktop_->ParseDisplayName(nullptr, nullptr, wide.data(), nullptr, &parsed, nullptr)))
        return nullptr;
    // The caller owns the returned list and frees it with ILFree, as ProbeIcons does.
    return reinterpret_cast<PIDLIST_ABSOLUTE>(parsed);
}

double ReadShellVersion() {
    char system[MAX_PATH] = {};
    // A version of 0 means unknown.
    if (!GetSystemDirectoryA(system, MAX_PATH)) return 0;
    try {
        console::TStVersionInfo version;
        version.SetFileName(std::string(system) + "\\shell32.dll");
        return version.FileVersionFloat();
    } catch (const console::EStException&) {
        return 0;  // an unreadable version allows only what every shell has
    }
}

int SpecialFolderCsidl(TStSpecialRootFolder folder) {
    // Indexed by the enum's order, so this table must follow that order entry for entry.
    static constexpr int kCsidl[] = {
        CSIDL_ALTSTARTUP,
        CSIDL_APPDATA,
        CSIDL_BITBUCKET,
        CSIDL_COMMON_ALTSTARTUP,
        CSIDL_COMMON_DESKTOPDIRECTORY,
        CSIDL_COMMON_FAVORITES,
        CSIDL_COMMON_PROGRAMS,
        CSIDL_COMMON_STARTMENU,
        CSIDL_COMMON_STARTUP,
        CSIDL_CONNECTIONS,
        CSIDL_CONTROLS,
        CSIDL_COOKIES,
        CSIDL_DESKTOP,
        CSIDL_DESKTOPDIRECTORY,
        CSIDL_DRIVES,
        CSIDL_FAVORITES,
        CSIDL_FONTS,
        CSIDL_HISTORY,
        CSIDL_INTERNET,
        CSIDL_INTERNET_CACHE,
        CSIDL_NETHOOD,
        CSIDL_NETWORK,
        CSIDL_DESKTOP /* sfNone */,
        CSIDL_PERSONAL,
        CSIDL_PRINTERS,
        CSIDL_PRINTHOOD,
        CSIDL_PROGRAMS,
        CSIDL_RECENT,
        CSIDL_SENDTO,
        CSIDL_STARTMENU,
        CSIDL_STARTUP,
        CSIDL_TEMPLATES,
    };
    const size_t index = size_t(folder);
    // A value past the table gives 0.
    return index < sizeof kCsidl / sizeof kCsidl[0] ? kCsidl[index] : 0;
}

void CheckSpecialFolder(TStSpecialRootFolder folder, double shellVersion) {
    // The folders that came with shell 4.7.
    switch (SpecialFolderCsidl(folder)) {
        case CSIDL_INTERNET:
        case CSIDL_ALTSTARTUP:
        case CSIDL_COMMON_ALTSTARTUP:
        case CSIDL_COMMON_FAVORITES:
        case CSIDL_INTERNET_CACHE:
        case CSIDL_COOKIES:
        case CSIDL_HISTORY:
            // A version read as 0 also fails this test, so these folders are refused when the
            // version is unknown.
            if (shellVersion < 4.7)
                console::RaiseStCodeError<console::EStShellError>(console::stscShellVersionError);
            break;
        default:
            break;
    }
}

}  // namespace ftp
