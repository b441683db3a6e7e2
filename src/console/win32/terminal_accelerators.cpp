#include "console/win32/terminal_accelerators.h"

#include <vector>

namespace console {
namespace {

struct Table {
    HWND Window = nullptr;
    HACCEL Handle = nullptr;
    std::vector<ACCEL> Entries;
    AcceleratorKey Current;
};
Table table;

bool Down(int key) {
    return GetKeyState(key) < 0;
}

bool IsCharMessage(UINT message) {
    return message == WM_CHAR || message == WM_SYSCHAR;
}

}  // namespace

void SetTerminalAccelerators(HWND window, HACCEL handle) {
    table.Window = window;
    if (handle == table.Handle) return;
    table.Handle = handle;
    table.Entries.clear();
    if (!handle) return;
    const int count = CopyAcceleratorTableW(handle, nullptr, 0);
    if (count <= 0) return;
    table.Entries.resize(static_cast<size_t>(count));
    table.Entries.resize(
        static_cast<size_t>(CopyAcceleratorTableW(handle, table.Entries.data(), count)));
}

uint16_t TerminalAcceleratorCommand(const MSG& msg) {
    if (table.Entries.empty()) return 0;
    if (IsCharMessage(msg.message)) {
        // Bit 29 is the context code: Alt was down when the key was pressed.
        const bool alt = msg.message == WM_SYSCHAR && (msg.lParam & (1 << 29)) != 0;
        for (const ACCEL& a : table.Entries) {
            if ((a.fVirt & FVIRTKEY) != 0 || a.key != msg.wParam) continue;
            if (((a.fVirt & FALT) != 0) == alt) return a.cmd;
        }
        return 0;
    }
    if (msg.message != WM_KEYDOWN) return 0;
    BYTE held = 0;
    if (Down(VK_SHIFT)) held |= FSHIFT;
    if (Down(VK_CONTROL)) held |= FCONTROL;
    if (Down(VK_MENU)) held |= FALT;
    for (const ACCEL& a : table.Entries) {
        if ((a.fVirt & FVIRTKEY) == 0 || a.key != msg.wParam) continue;
        if ((a.fVirt & (FSHIFT | FCONTROL | FALT)) == held) return a.cmd;
    }
    return 0;
}

bool TranslateTerminalAccelerator(const MSG& msg) {
    HWND window = table.Window;
    if (!window) return false;
    const uint16_t command = TerminalAcceleratorCommand(msg);
    if (command == 0) return false;
    // As the system's translation does: a disabled window, or a menu item that is greyed once
    // the menu is brought up to date, takes no command, and the key is still used up.
    if (!IsWindowEnabled(window)) return true;
    if (HMENU menu = GetMenu(window)) {
        if (GetMenuState(menu, command, MF_BYCOMMAND) != static_cast<UINT>(-1)) {
            SendMessageW(window, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
            if (GetMenuState(menu, command, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED))
                return true;
        }
    }
    const AcceleratorKey saved = table.Current;
    table.Current.Alt = msg.message == WM_SYSCHAR && (msg.lParam & (1 << 29)) != 0;
    table.Current.Scan = static_cast<uint8_t>(msg.lParam >> 16);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(command, 1), 0);
    table.Current = saved;
    return true;
}

bool IsWaitStopKey(const MSG& msg) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) return true;
    if (!IsCharMessage(msg.message)) return false;
    // Before the terminal window has its table, the abort key is the one the program ships.
    if (table.Entries.empty())
        return msg.message == WM_SYSCHAR && (msg.wParam == 'a' || msg.wParam == 'A') &&
               (msg.lParam & (1 << 29)) != 0;
    return TerminalAcceleratorCommand(msg) == kAbortCommand;
}

AcceleratorKey CurrentAcceleratorKey() {
    return table.Current;
}

}  // namespace console
