#pragma once
// The terminal window's accelerators ("ACC1"), matched the same way by every message pump of
// the program: the main loop, the waits inside host output, the inactive window's loop and the
// loops of the program's own modeless dialogs.
#include <windows.h>

#include <cstdint>

namespace console {

// The window the commands go to and its table (nullptr for none).
void SetTerminalAccelerators(HWND window, HACCEL table);

// The command the table gives this message, 0 for none. A character entry matches a character
// by the Alt state it was typed with, read from the message itself: the key state has moved on
// when the character is taken after Alt was let go. A key-down matches only the table's
// virtual-key entries.
uint16_t TerminalAcceleratorCommand(const MSG& msg);

// Sends the terminal window the command of the message's accelerator; true when the message
// was one (and so is used up). A system key-down is never taken: the default procedure must
// see every key pressed while Alt is down, or letting Alt go opens the menu bar and the next
// key typed goes to it.
bool TranslateTerminalAccelerator(const MSG& msg);

// The command of the abort key (Alt-A in the program's own table).
inline constexpr uint16_t kAbortCommand = 608;

// A key that ends any wait of the program's own windows: Esc pressed, or the abort key's
// accelerator, whichever window of the thread it is meant for.
bool IsWaitStopKey(const MSG& msg);

// While the command of an accelerator is being sent: whether it was typed with Alt, and the
// scan code of its key (0 outside a translation).
struct AcceleratorKey {
    bool Alt = false;
    uint8_t Scan = 0;
};
AcceleratorKey CurrentAcceleratorKey();

}  // namespace console
