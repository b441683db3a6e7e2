#pragma once
// Shell namespace items for the FTP window's PC tree and its change notices:
// one object per drive, folder, file or virtual folder, with its id lists,
// names and cached icon indexes, answering attribute questions by asking the
// folder that holds it; and the controller that holds the desktop folder,
// the system image list and what it learnt of the shell's icons.

#include <shlobj.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

namespace ftp {

class ShellController;

// Whether shell attributes make an item a file to send: a file-system item
// that is no folder, or one the shell also opens as a folder but that is a
// stream of bytes (an archive).
bool ShellAttributesAreFile(uint32_t attributes);

struct ShellItem {
    ShellItem() = default;
    ~ShellItem();
    ShellItem(const ShellItem&) = delete;
    ShellItem& operator=(const ShellItem&) = delete;

    PIDLIST_ABSOLUTE Pidl = nullptr;       // owned; the desktop is the empty list
    PITEMID_CHILD SimplePidl = nullptr;    // owned; the last id, within ParentFolder
    IShellFolder* ParentFolder = nullptr;  // held; the desktop for its direct children
    std::string Path;                      // the parsing name ("::{...}" for a virtual folder)
    std::string DisplayName;               // as the shell shows it, in the ANSI code page
    std::u16string WideDisplayName;        // the same as the shell gives it; the tree shows this
    bool IsDesktop = false;
    bool IsFile = false;  // file system, not a folder (an archive counts as a file)
    bool IsFileSystem = false;
    bool IsFileFolder = false;  // file system and folder

    // Attribute questions, each asked of the parent folder when put; the
    // desktop answers the first five with no without asking.
    bool CanRename() const { return !IsDesktop && Has(SFGAO_CANRENAME); }
    bool HasSubFolder() const { return !IsDesktop && Has(SFGAO_HASSUBFOLDER); }
    bool IsCompressed() const { return !IsDesktop && Has(SFGAO_COMPRESSED); }
    bool IsHidden() const { return !IsDesktop && Has(SFGAO_HIDDEN); }
    bool IsLink() const { return !IsDesktop && Has(SFGAO_LINK); }
    bool IsShared() const { return Has(SFGAO_SHARE); }
    bool IsFolder() const { return IsDesktop || Has(SFGAO_FOLDER); }

    // System image list indexes, read from the shell once and then kept: the
    // icon, the open-state icon (a folder's; else the icon) and the overlay
    // (0 shared, 1 shortcut, -1 none).
    int IconIndex() const;
    int OpenIconIndex() const;
    int OverlayIconIndex() const;
    // Asks the shell to look at the item again (a medium put in or taken
    // out) and takes its name and icons anew.
    void Revalidate();

    bool Has(SFGAOF attribute) const;
    int substituteIcon = -1;  // the controller's stand-in for the plain application icon

  private:
    void ReadIcons() const;
    mutable int iconIndex_ = -1;
    mutable int openIconIndex_ = -1;
    mutable int overlayIconIndex_ = -1;
};

// The item of an absolute id list (the desktop's empty list included),
// asking the shell for its names and attributes; nullptr for no list.
std::unique_ptr<ShellItem> ShellItemFromPidl(PCIDLIST_ABSOLUTE pidl,
                                             const ShellController* controller);
// The item of a child id within a folder whose absolute list is given.
std::unique_ptr<ShellItem> ShellItemInFolder(IShellFolder* folder, PCIDLIST_ABSOLUTE folderPidl,
                                             PCUITEMID_CHILD child,
                                             const ShellController* controller);

class ShellController {
  public:
    // Takes the desktop folder and the system image lists, and on NT learns
    // the shell's shortcut overlay and the icon that stands in for the
    // plain application icon (index 2).
    ShellController();
    ~ShellController();
    ShellController(const ShellController&) = delete;
    ShellController& operator=(const ShellController&) = delete;

    IShellFolder* DesktopFolder() const { return desktop_; }
    HIMAGELIST SmallImages() const { return smallImages_; }
    int SubstituteAppIcon() const { return substituteIcon_; }
    int ShortcutOverlay() const { return shortcutOverlay_; }

    // Icon and open icon of an absolute id list (index 2 becomes the
    // substitute when there is one), its display name and its folder, link
    // and share attributes.
    void GetItemInfo(PCIDLIST_ABSOLUTE pidl, SFGAOF& attributes, std::string& name, int& openIcon,
                     int& icon) const;
    // An absolute id list for a path, nullptr when the shell cannot parse it.
    PIDLIST_ABSOLUTE ParsePath(const std::string& path) const;
    PIDLIST_ABSOLUTE ParseWidePath(const wchar_t* path) const;

  private:
    void ProbeIcons();

    IShellFolder* desktop_ = nullptr;
    HIMAGELIST smallImages_ = nullptr;
    HIMAGELIST largeImages_ = nullptr;
    int substituteIcon_ = -1;
    int shortcutOverlay_ = 0;
};

// The icon index an item shows: the shell's, except that the plain
// application icon gives way to the substitute the controller found.
inline int SubstitutedIcon(int shellIcon, int substitute) {
    return shellIcon == 2 && substitute != -1 ? substitute : shellIcon;
}

// The version of the shell (shell32.dll in the system folder) as a number,
// 0 when it cannot be read.
double ReadShellVersion();

// Special folders a tree can start at, with the shell's folder number of
// each (sfNone stands for the desktop wherever it is looked up).
enum class TStSpecialRootFolder {
    sfAltStartup,
    sfAppData,
    sfBitBucket,
    sfCommonAltStartup,
    sfCommonDesktopDir,
    sfCommonFavorites,
    sfCommonPrograms,
    sfCommonStartMenu,
    sfCommonStartup,
    sfConnections,
    sfControls,
    sfCookies,
    sfDesktop,
    sfDesktopDir,
    sfDrives,
    sfFavorites,
    sfFonts,
    sfHistory,
    sfInternet,
    sfInternetCache,
    sfNetHood,
    sfNetwork,
    sfNone,
    sfPersonal,
    sfPrinters,
    sfPrintHood,
    sfPrograms,
    sfRecentFiles,
    sfSendTo,
    sfStartMenu,
    sfStartup,
    sfTemplates,
};
int SpecialFolderCsidl(TStSpecialRootFolder folder);
// Refuses (EStShellError, 110) a special folder the shell of that version
// does not have.
void CheckSpecialFolder(TStSpecialRootFolder folder, double shellVersion);

}  // namespace ftp
