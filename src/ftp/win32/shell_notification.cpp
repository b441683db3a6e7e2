#include "ftp/win32/shell_notification.h"

#include <shlobj.h>

#include <cstring>

namespace ftp {

namespace {

constexpr UINT kShellNotice = WM_USER + 1;
constexpr UINT kDrainQueue = WM_USER + 2;
constexpr wchar_t kWindowClass[] = L"VzShellNotification";

// The twenty events with the shell's bit for each, in the order a notice's
// bits are decoded.
constexpr struct {
    uint32_t shcne;
    uint32_t event;
} kEvents[] = {
    {SHCNE_ASSOCCHANGED, neAssociationChange},
    {SHCNE_UPDATEITEM, neFileChange},
    {SHCNE_CREATE, neFileCreate},
    {SHCNE_DELETE, neFileDelete},
    {SHCNE_RENAMEITEM, neFileRename},
    {SHCNE_DRIVEADD, neDriveAdd},
    {SHCNE_DRIVEREMOVED, neDriveRemove},
    {SHCNE_DRIVEADDGUI, neShellDriveAdd},
    {SHCNE_MEDIAINSERTED, neMediaInsert},
    {SHCNE_MEDIAREMOVED, neMediaRemove},
    {SHCNE_MKDIR, neFolderCreate},
    {SHCNE_RMDIR, neFolderDelete},
    {SHCNE_RENAMEFOLDER, neFolderRename},
    {SHCNE_UPDATEDIR, neFolderUpdate},
    {SHCNE_NETSHARE, neNetShare},
    {SHCNE_NETUNSHARE, neNetUnShare},
    {SHCNE_SERVERDISCONNECT, neServerDisconnect},
    {SHCNE_UPDATEIMAGE, neImageListChange},
    {SHCNE_FREESPACE, neDriveSpaceChange},
    {SHCNE_ATTRIBUTES, neAttributesChange},
};
constexpr uint32_t kAllEvents = 0x0807FFFF;

struct Notice {
    PIDLIST_ABSOLUTE first;
    PIDLIST_ABSOLUTE second;
    uint32_t event;
};

void DisposeNotice(void* data) {
    auto* n = static_cast<Notice*>(data);
    if (n->first) ILFree(n->first);
    if (n->second) ILFree(n->second);
    delete n;
}

// The item of an id list the shell sent; an empty item when it sent none,
// and one holding only the id list when the shell no longer knows it.
std::shared_ptr<ShellItem> ItemWith(const ITEMIDLIST* pidl, const ShellController* controller) {
    std::shared_ptr<ShellItem> item = ShellItemFromPidl(pidl, controller);
    if (item) return item;
    item = std::make_shared<ShellItem>();
    if (pidl) item->Pidl = ILClone(pidl);
    return item;
}

// The drive mask of a free-space notice: the 32 bits after the first id's
// 2-byte length. A list too short to hold them carries no mask.
bool DriveMaskOf(const ITEMIDLIST* pidl, uint32_t& mask) {
    if (pidl == nullptr || pidl->mkid.cb < 2 + sizeof mask) return false;
    std::memcpy(&mask, pidl->mkid.abID, sizeof mask);
    return true;
}

ShellChange ChangeOf(const ITEMIDLIST* first, const ITEMIDLIST* second, uint32_t shcne,
                     const ShellController* controller) {
    ShellChange change;
    change.Events = ShellEventsOf(shcne);
    if (change.Events & neDriveSpaceChange) {
        if (!DriveMaskOf(first, change.DriveMask)) change.Events &= ~uint32_t(neDriveSpaceChange);
        return change;  // the id list is the mask, not an item
    }
    std::shared_ptr<ShellItem> old = first ? ItemWith(first, controller) : nullptr;
    // A medium put in or taken out: the shell is asked to look again, so
    // the drive shows what it holds now.
    if (old && (change.Events & (neMediaInsert | neMediaRemove))) old->Revalidate();
    change.OldItem = std::move(old);
    if (second) change.NewItem = ItemWith(second, controller);
    return change;
}

}  // namespace

uint32_t ShellEventsOf(uint32_t shcne) {
    uint32_t events = 0;
    for (const auto& e : kEvents)
        if (shcne & e.shcne) events |= e.event;
    return events;
}

ShellNotification::ShellNotification(Handler handler, void* context, int queueLimit,
                                     const ShellController* controller)
    : ownController_(controller ? nullptr : std::make_unique<ShellController>()),
      controller_(controller ? controller : ownController_.get()),
      handler_(handler),
      context_(context),
      queueLimit_(queueLimit) {
    queue_.SetDisposeData(DisposeNotice);
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    RegisterClassW(&wc);  // fails harmlessly when already registered
    window_ = CreateWindowW(kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                            nullptr);
    if (!window_) return;
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SHChangeNotifyEntry entry{nullptr, TRUE};  // the whole namespace, subfolders too
    registration_ = SHChangeNotifyRegister(window_, SHCNRF_InterruptLevel | SHCNRF_ShellLevel,
                                           kAllEvents, kShellNotice, 1, &entry);
}

ShellNotification::~ShellNotification() {
    if (registration_) SHChangeNotifyDeregister(registration_);
    if (window_) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    queue_.Clear();
}

LRESULT CALLBACK ShellNotification::WindowProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    auto* self = reinterpret_cast<ShellNotification*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message == kShellNotice) {
        self->Received(reinterpret_cast<const ITEMIDLIST* const*>(wParam), uint32_t(lParam));
        return 0;
    }
    if (self && message == kDrainQueue) {
        self->Drain();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void ShellNotification::Received(const ITEMIDLIST* const* pidls, uint32_t event) {
    if (queueLimit_ > 0 && queue_.Count() > queueLimit_) return;  // a burst: dropped
    const ITEMIDLIST* first = pidls ? pidls[0] : nullptr;
    const ITEMIDLIST* second = pidls ? pidls[1] : nullptr;
    if (event & SHCNE_ATTRIBUTES) {
        ShellChange change;
        change.OldItem = ItemWith(first, controller_);
        change.NewItem = ItemWith(second, controller_);
        change.Events = neAttributesChange;
        handler_(context_, change);
        return;
    }
    queue_.Append(
        new Notice{first ? ILClone(first) : nullptr, second ? ILClone(second) : nullptr, event});
    if (queue_.Count() == 1) PostMessageW(window_, kDrainQueue, 0, 0);
}

void ShellNotification::Drain() {
    while (auto* n = static_cast<Notice*>(queue_.Head())) {
        const ShellChange change = ChangeOf(n->first, n->second, n->event, controller_);
        // Taken off before the handler runs: a handler that pumps messages
        // may drain again, and must not see this notice a second time.
        queue_.PopHead();
        if (change.Events != 0) handler_(context_, change);
    }
}

}  // namespace ftp
