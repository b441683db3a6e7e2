#pragma once
// Shell change notices for the FTP window's PC tree: a hidden window
// registered with the shell for every change in the namespace, its
// subfolders included. Notices wait in a short queue (at most five more
// while one is being handled) and are handed on one at a time as the items
// they name (virtual ones too) and a set of event flags; attribute changes
// go on at once.

#include <windows.h>

#include <shtypes.h>

#include <cstdint>
#include <memory>
#include <string>

#include "console/utility/utility_containers.h"
#include "ftp/win32/shell_item.h"

namespace ftp {

// The event flags (bit numbers as the notice component numbers them).
enum ShellNotifyEvent : uint32_t {
    neAssociationChange = 1u << 0,
    neAttributesChange = 1u << 1,
    neFileChange = 1u << 2,
    neFileCreate = 1u << 3,
    neFileDelete = 1u << 4,
    neFileRename = 1u << 5,
    neDriveAdd = 1u << 6,
    neDriveRemove = 1u << 7,
    neShellDriveAdd = 1u << 8,
    neDriveSpaceChange = 1u << 9,
    neMediaInsert = 1u << 10,
    neMediaRemove = 1u << 11,
    neFolderCreate = 1u << 12,
    neFolderDelete = 1u << 13,
    neFolderRename = 1u << 14,
    neFolderUpdate = 1u << 15,
    neNetShare = 1u << 16,
    neNetUnShare = 1u << 17,
    neServerDisconnect = 1u << 18,
    neImageListChange = 1u << 19,
};

// The shell's event bits for each flag, in the order notices are decoded.
uint32_t ShellEventsOf(uint32_t shcne);

struct ShellChange {
    // The first item named and the second (renames); nullptr when the notice
    // names none. An attribute change without a second id list carries an
    // empty item there. A medium's item is looked at anew before it comes.
    std::shared_ptr<const ShellItem> OldItem;
    std::shared_ptr<const ShellItem> NewItem;
    uint32_t Events = 0;     // ShellNotifyEvent flags
    uint32_t DriveMask = 0;  // free-space notices: the drives named
};

class ShellNotification {
  public:
    using Handler = void (*)(void* context, const ShellChange& change);
    // The items are made with the controller given, or with one of the
    // notification's own, made once.
    ShellNotification(Handler handler, void* context, int queueLimit = 5,
                      const ShellController* controller = nullptr);
    ~ShellNotification();
    ShellNotification(const ShellNotification&) = delete;
    ShellNotification& operator=(const ShellNotification&) = delete;

    bool Registered() const { return registration_ != 0; }
    HWND Window() const { return window_; }

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Received(const ITEMIDLIST* const* pidls, uint32_t event);
    void Drain();

    std::unique_ptr<ShellController> ownController_;
    const ShellController* controller_;
    Handler handler_;
    void* context_;
    int queueLimit_;
    HWND window_ = nullptr;
    ULONG registration_ = 0;
    console::TStDQue queue_;
};

}  // namespace ftp
