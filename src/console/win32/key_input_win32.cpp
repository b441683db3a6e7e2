#include "console/win32/key_input_win32.h"

#include <imm.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "commands/settings_record.h"
#include "connections/comm_interface.h"
#include "connections/win32/socket_notify.h"
#include "console/exit_chain.h"
#include "console/key_codes.h"
#include "console/key_input.h"
#include "console/key_queue.h"
#include "console/messages.h"
#include "console/program_launch.h"
#include "console/terminal_window.h"
#include "console/win32/paint_win32.h"
#include "console/win32/terminal_accelerators.h"
#include "console/win32/terminal_window_win32.h"
#include "console/window_paint.h"

namespace console {
namespace {

constexpr UINT kMsgWaitingForProgram = 327;
constexpr UINT kMsgWarning = 328;

struct KeyInputWin32 {
    HWND Window = nullptr;
    HHOOK Hook = nullptr;
    HWND KeyWindow = nullptr;         // the window of the key being handled (for posted characters)
    bool PumpOfferedKeyDown = false;  // the key-down being dispatched went through our handler
};
KeyInputWin32 Win32Keys;

// The lock keys' toggles as last read. The main loop asks for them on every pass and the status
// line on every idle turn, and each reading is a round trip to the window system; they change
// only with a key message this thread takes (the hook sees each) or while another window has the
// keyboard, which the age bound (one tick of the main loop's clock) covers.
struct LockToggleCache {
    uint8_t Flags = 0;
    DWORD ReadAt = 0;
    bool Valid = false;
};
LockToggleCache lockToggles;
constexpr DWORD kLockTogglesMaxAgeMs = 55;

// A key look that found no key, and when (performance counter). Under Wine every look is a
// round trip to the server, and one that finds nothing also flushes the window's pixels, reads
// the display connection and yields the processor. The main loop's idle turn asks twice in a
// row (the key reader, then the idle wait's own check right before it waits): the second ask
// within a moment of an empty look is answered from it. The wait returns at once while input
// waits and the next pump takes it, and a key this program posts itself clears the note. While
// host output streams in, a full pump's last look, which found no message at all, counts as an
// empty key look too: the keyboard poll asks for a key right after its pump, and the main loop
// pumps again before it reads host output, so a key that comes in between is still taken in the
// same pass.
struct EmptyKeyLook {
    LARGE_INTEGER At{};
    bool Valid = false;
};
EmptyKeyLook emptyKeyLook;
constexpr LONGLONG kEmptyKeyLookMaxAgeUs = 1000;

// The last full pump went on until it found no message.
bool lastPumpEmptiedQueue = true;

void NoteEmptyKeyLook() {
    emptyKeyLook.Valid = QueryPerformanceCounter(&emptyKeyLook.At) != FALSE;
}

bool EmptyKeyLookJustMade() {
    if (!emptyKeyLook.Valid) return false;
    static LONGLONG maxAge = [] {
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        return std::max<LONGLONG>(frequency.QuadPart * kEmptyKeyLookMaxAgeUs / 1000000, 1);
    }();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart - emptyKeyLook.At.QuadPart < maxAge;
}

// The window's idle timer keeps the main loop turning at the settings' interval (a millisecond
// by default). While host output streams in, the socket's notices turn the loop, and every
// timer message would cost a round trip to the window system and a turn of the loop of its
// own: the timer runs at the paint interval while bytes keep coming, which still hands over the
// paint held back for the burst, and returns to the settings' interval when they stop.
constexpr DWORD kStreamingIdleMs = 20;
constexpr DWORD kStreamEndsAfterMs = 50;
HWND slowIdleTimerWindow = nullptr;

bool HostOutputStreaming() {
    return GetTickCount() - connections::LastSocketBytesTick() < kStreamEndsAfterMs;
}

void PaceIdleTimer() {
    HWND window = TerminalWindowHandle();
    if (!window) return;
    const bool streaming = HostOutputStreaming();
    if (streaming == (slowIdleTimerWindow == window)) return;
    const UINT interval =
        streaming ? kStreamingIdleMs
                  : std::max<UINT>(commands::Settings.MainTimerInterval.Get(), 1);
    if (!SetTimer(window, kIdleTimer, interval, nullptr)) return;
    slowIdleTimerWindow = streaming ? window : nullptr;
}

bool Down(int virtualKey) {
    return GetKeyState(virtualKey) < 0;
}

KeyMessage KeyMessageFrom(WPARAM wParam, LPARAM lParam) {
    KeyMessage key;
    key.Code = static_cast<uint16_t>(wParam);
    key.Scan = static_cast<uint8_t>(lParam >> 16);
    key.Extended = (lParam & (1 << 24)) != 0;
    key.Shift = Down(VK_SHIFT);
    key.Ctrl = Down(VK_CONTROL);
    key.Alt = Down(VK_MENU);
    key.NumLock = (GetKeyState(VK_NUMLOCK) & 1) != 0;
    return key;
}

bool RunKeyDown(HWND window, WPARAM wParam, LPARAM lParam) {
    HWND saved = Win32Keys.KeyWindow;
    Win32Keys.KeyWindow = window;
    bool handled = KeyDownHandler(KeyMessageFrom(wParam, lParam));
    Win32Keys.KeyWindow = saved;
    return handled;
}

// The pumps' handling of one message.
// The modeless dialog whose control has the message, or nullptr.
HWND ModelessDialogOf(const MSG& msg) {
    if (!msg.hwnd || msg.hwnd == Win32Keys.Window || msg.message < WM_KEYFIRST ||
        msg.message > WM_KEYLAST)
        return nullptr;
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    wchar_t kind[8] = {};
    const bool dialog = root && root != Win32Keys.Window && GetClassNameW(root, kind, 8) > 0 &&
                        wcscmp(kind, L"#32770") == 0;
    return dialog ? root : nullptr;
}

// True when a control of the dialog is named with the letter as its mnemonic.
bool DialogHasMnemonic(HWND dialog, wchar_t letter) {
    struct Search {
        wchar_t Lower, Upper;
        bool Found = false;
    } search{static_cast<wchar_t>(towlower(letter)), static_cast<wchar_t>(towupper(letter))};
    EnumChildWindows(
        dialog,
        [](HWND control, LPARAM p) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(p);
            wchar_t text[128] = {};
            GetWindowTextW(control, text, 128);
            for (const wchar_t* c = text; *c != 0 && c[1] != 0; ++c) {
                if (*c != L'&') continue;
                if (c[1] == s.Lower || c[1] == s.Upper) s.Found = true;
                ++c;  // "&&" is a plain ampersand
            }
            return !s.Found;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// A modeless dialog (the transfer status window) takes its keys the dialog
// way, so Esc is its Cancel and Tab moves between its controls. The abort
// key (Alt-A) is the terminal window's even there, unless the dialog names a
// control with it: a wait shown in such a window ends at it as anywhere.
bool ModelessDialogMessage(MSG& msg) {
    HWND dialog = ModelessDialogOf(msg);
    if (!dialog) return false;
    if (msg.message == WM_SYSCHAR && Win32Keys.Window && (msg.lParam & (1 << 29)) != 0 &&
        (msg.wParam == 'a' || msg.wParam == 'A') && !DialogHasMnemonic(dialog, L'a')) {
        msg.hwnd = Win32Keys.Window;
        return false;
    }
    return IsDialogMessageW(dialog, &msg);
}

void ProcessMessage(MSG& msg) {
    if (ModelessDialogMessage(msg)) return;
    if (commands::Settings.AllowAccelerators != 0) {
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
            keyInput.LastKey = static_cast<uint16_t>(msg.wParam);
        if (TranslateTerminalAccelerator(msg)) return;
    }
    // Keys meant for another window (a dialog's control) are left to it.
    const bool ourKeyDown =
        msg.message == WM_KEYDOWN && Win32Keys.Window && msg.hwnd == Win32Keys.Window;
    if (ourKeyDown && RunKeyDown(msg.hwnd, msg.wParam, msg.lParam)) return;
    TranslateMessage(&msg);
    const bool saved = Win32Keys.PumpOfferedKeyDown;
    Win32Keys.PumpOfferedKeyDown = ourKeyDown;
    DispatchMessageW(&msg);
    Win32Keys.PumpOfferedKeyDown = saved;
}

// A key-down that reached the window procedure without passing our pump (another loop
// dispatched it, after translating it): a character made from a key the handler took is removed.
bool KeyDownFromOtherLoop(HWND window, WPARAM wParam, LPARAM lParam) {
    MSG pending;
    const bool charWaits =
        PeekMessageW(&pending, window, WM_CHAR, WM_CHAR, PM_NOREMOVE | PM_NOYIELD) &&
        ((pending.lParam >> 16) & 0xFF) == ((lParam >> 16) & 0xFF);
    if (!RunKeyDown(window, wParam, lParam)) return false;
    if (charWaits) PeekMessageW(&pending, window, WM_CHAR, WM_CHAR, PM_REMOVE | PM_NOYIELD);
    return true;
}

// Alt+keypad digits build the Alt code; the platform's menu characters for them are not keys.
bool KeypadDigitScan(LPARAM lParam) {
    const unsigned scan = (lParam >> 16) & 0xFF;
    const bool extended = (lParam & (1 << 24)) != 0;
    return !extended && scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4E;
}

void ImeComposition(HWND window) {
    HIMC context = ImmGetContext(window);
    if (!context) return;
    LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
    if (bytes > 0) {
        std::u16string text(static_cast<size_t>(bytes) / sizeof(wchar_t), u'\0');
        ImmGetCompositionStringW(context, GCS_RESULTSTR, text.data(), static_cast<DWORD>(bytes));
        ImeResultString(text);
    }
    ImmReleaseContext(window, context);
}

LRESULT CALLBACK KeyboardHookProc(int code, WPARAM wParam, LPARAM lParam) {
    // A message only peeked at comes again when it is removed; act then.
    if (code != HC_ACTION) return CallNextHookEx(Win32Keys.Hook, code, wParam, lParam);
    lockToggles.Valid = false;
    const bool keyUp = (lParam & 0x80000000u) != 0;
    // Every system this program runs on is of the NT family.
    KeyboardHookAction action = KeyboardHook(static_cast<uint16_t>(wParam), keyUp, true);
    if (action.RestoreNumLockState) {
        BYTE state[256];
        if (GetKeyboardState(state)) {
            state[VK_NUMLOCK] ^= 1;
            SetKeyboardState(state);
        }
    }
    if (action.ReplayNumLock) {
        INPUT input[2] = {};
        for (INPUT& in : input) {
            in.type = INPUT_KEYBOARD;
            in.ki.wVk = VK_NUMLOCK;
            in.ki.wScan = 0x45;
            in.ki.dwFlags = KEYEVENTF_EXTENDEDKEY;
        }
        input[1].ki.dwFlags |= KEYEVENTF_KEYUP;
        emptyKeyLook.Valid = false;
        SendInput(2, input, sizeof(INPUT));
    }
    if (action.Swallow) return 1;
    return CallNextHookEx(Win32Keys.Hook, code, wParam, lParam);
}

bool WarnLaunchedProgramBox() {
    std::u16string text = GetMessageW(kMsgWaitingForProgram, true);
    std::u16string caption = GetMessageW(kMsgWarning, true);
    int answer = MessageBoxW(Win32Keys.Window, reinterpret_cast<const wchar_t*>(text.c_str()),
                             reinterpret_cast<const wchar_t*>(caption.c_str()),
                             MB_OKCANCEL | MB_ICONWARNING);
    return answer == IDCANCEL;
}

[[noreturn]] void HaltProgramWin32() {
    connections::CommShutdown();
    RunExitChain(255);
    ExitProcess(255);
}

}  // namespace

bool HandleKeyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (!Win32Keys.Window) Win32Keys.Window = window;
    result = 0;
    switch (message) {
        case WM_KEYDOWN:
            return !Win32Keys.PumpOfferedKeyDown && KeyDownFromOtherLoop(window, wParam, lParam);
        case WM_CHAR: {
            HWND saved = Win32Keys.KeyWindow;
            Win32Keys.KeyWindow = window;
            CharHandler(KeyMessageFrom(wParam, lParam), IsWindowUnicode(window) != FALSE);
            Win32Keys.KeyWindow = saved;
            return true;
        }
        case WM_SYSKEYDOWN: {
            HWND saved = Win32Keys.KeyWindow;
            Win32Keys.KeyWindow = window;
            bool handled = SysKeyDownHandler(KeyMessageFrom(wParam, lParam));
            Win32Keys.KeyWindow = saved;
            return handled;
        }
        case WM_SYSCHAR:
            if (keyInput.AltCode != 0 || KeypadDigitScan(lParam)) return true;
            return SysCharHandler(KeyMessageFrom(wParam, lParam));
        case WM_MENUCHAR: {
            KeyMessage key = KeyMessageFrom(LOWORD(wParam), 0);
            if (!MenuCharHandler(key)) return false;
            result = MAKELRESULT(0, MNC_CLOSE);
            return true;
        }
        case WM_IME_COMPOSITION:
            if ((lParam & GCS_RESULTSTR) == 0) return false;
            ImeComposition(window);
            return true;
        case WM_IME_CHAR:
            ImeCharHandler(KeyMessageFrom(wParam, lParam), IsWindowUnicode(window) != FALSE);
            return true;
        default:
            return false;
    }
}

void SetKeyInputWindow(HWND window, HACCEL accelerators) {
    emptyKeyLook.Valid = false;
    // A new window starts its idle timer at the settings' interval.
    slowIdleTimerWindow = nullptr;
    Win32Keys.Window = window;
    SetTerminalAccelerators(window, accelerators);
}

void PumpKeyInputMessages() {
    EnsureTerminalWindow();
    FlushInvalidCellsWhenDue();
    // A pump after one that emptied the queue ends right after a socket notice that filled the
    // receive ring: the receive that follows takes those bytes, and the next pump takes what
    // came behind the notice. That pump empties the queue again, so every message waits at
    // most one receive pass (which ends within a tick of the clock), and the look that would
    // have found the queue empty is saved.
    const bool mayEndAtNotice = lastPumpEmptiedQueue;
    lastPumpEmptiedQueue = false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD)) {
        if (msg.message == WM_QUIT) keyInputHooks.HaltProgram();
        ProcessMessage(msg);
        if (mayEndAtNotice && msg.message == WM_SOCKETNOTIFY &&
            !connections::CommReceiveRing().Empty()) {
            PaceIdleTimer();
            return;
        }
    }
    lastPumpEmptiedQueue = true;
    if (HostOutputStreaming()) NoteEmptyKeyLook();
    PaceIdleTimer();
}

void PumpOneKeyboardMessage() {
    // Host output asks whether a key waits many times a second; the cells it
    // marked meanwhile stay gathered until a key is handled or the next full
    // pump, so that the question costs no repaint request.
    if (EmptyKeyLookJustMade()) return;
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE | PM_NOYIELD)) {
        NoteEmptyKeyLook();
        return;
    }
    emptyKeyLook.Valid = false;
    FlushInvalidCells();
    // A system key other than these would open menus inside a wait: it waits for the next full
    // pump instead.
    if (msg.message == WM_SYSKEYDOWN && msg.wParam != VK_MENU && msg.wParam != 'A' &&
        msg.wParam != VK_NUMPAD1) {
        PostMessageW(Win32Keys.Window ? Win32Keys.Window : msg.hwnd, msg.message, msg.wParam,
                     msg.lParam);
        return;
    }
    ProcessMessage(msg);
}

void InstallKeyboardHook() {
    if (Win32Keys.Hook) return;
    Win32Keys.Hook =
        SetWindowsHookExW(WH_KEYBOARD, KeyboardHookProc, nullptr, GetCurrentThreadId());
}

void RemoveKeyboardHook() {
    if (!Win32Keys.Hook) return;
    UnhookWindowsHookEx(Win32Keys.Hook);
    Win32Keys.Hook = nullptr;
}

uint8_t LockKeyToggles() {
    auto& c = lockToggles;
    const DWORD now = GetTickCount();
    if (c.Valid && now - c.ReadAt < kLockTogglesMaxAgeMs) return c.Flags;
    // One reading of the whole keyboard costs one round trip where three keys cost three.
    BYTE state[256] = {};
    if (!GetKeyboardState(state)) {
        for (int key : {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL}) state[key] = BYTE(GetKeyState(key) & 1);
    }
    uint8_t flags = 0;
    if ((state[VK_CAPITAL] & 1) != 0) flags |= 64;
    if ((state[VK_NUMLOCK] & 1) != 0) flags |= 32;
    if ((state[VK_SCROLL] & 1) != 0) flags |= 16;
    c = {flags, now, true};
    return flags;
}

void InstallKeyInputWin32() {
    auto& h = keyInputHooks;
    h.HaltProgram = [] { HaltProgramWin32(); };
    h.KeyForChar = [](char16_t ch) -> int32_t {
        SHORT r = VkKeyScanExW(static_cast<wchar_t>(ch), GetKeyboardLayout(0));
        return r == -1 ? -1 : (r & 0xFFFF);
    };
    h.ScanCodeForVirtualKey = [](uint16_t virtualKey) -> uint8_t {
        return static_cast<uint8_t>(
            MapVirtualKeyExW(virtualKey, MAPVK_VK_TO_VSC, GetKeyboardLayout(0)));
    };
    h.PostCharMessage = [](char16_t ch, uint8_t scan) {
        HWND target = Win32Keys.KeyWindow ? Win32Keys.KeyWindow : Win32Keys.Window;
        emptyKeyLook.Valid = false;
        if (target) PostMessageW(target, WM_CHAR, ch, static_cast<LPARAM>(scan) << 16 | 1);
    };
    h.ScanCodeChar = [](uint8_t scanCode) -> char16_t {
        HKL layout = GetKeyboardLayout(0);
        UINT virtualKey = MapVirtualKeyExW(scanCode, MAPVK_VSC_TO_VK, layout);
        if (virtualKey == 0) return 0;
        // Dead keys carry their flag in the top bit.
        return static_cast<char16_t>(MapVirtualKeyExW(virtualKey, MAPVK_VK_TO_CHAR, layout) &
                                     0x7FFFFFFF);
    };
    h.CheckBreak = [] { return TerminalWindowUnit.CheckBreak; };
    h.KeyboardCodePage = [] { return TerminalWindowUnit.KeyboardCodePage; };
    h.KeyWaitStarted = [] { WindowPaint.KeyWaitStarted = true; };
    h.ClearIdleTick = [] { TerminalWindowUnit.IdleTick = false; };
    h.PumpKeyboardMessage = PumpOneKeyboardMessage;
    // Returns when a message waits, seen before or not. The window's idle timer
    // sends one within a tick, and a paint held back for a burst is handed over
    // by it; the bound keeps a program whose window is gone from sleeping for
    // ever.
    h.WaitForMessage = [] {
        constexpr DWORD kOneTickMs = 55;
        FlushInvalidCellsWhenDue();
        if (HostOutputStreaming()) {
            // The program has caught up with output that streams in: the socket's notice
            // would wake it for the first few kilobytes to come. It waits a moment for input,
            // paint, timer and sent messages only, and the next pump takes the notice with all
            // that came meanwhile in one receive (under Wine every wake-up and every receive
            // is a round trip to the server).
            constexpr DWORD kGatherMs = 2;
            MsgWaitForMultipleObjectsEx(0, nullptr, kGatherMs, QS_ALLINPUT & ~QS_POSTMESSAGE,
                                        MWMO_INPUTAVAILABLE);
            return;
        }
        MsgWaitForMultipleObjectsEx(0, nullptr, kOneTickMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    };
    h.WarnLaunchedProgram = WarnLaunchedProgramBox;

    // The terminal window installs the hook when it is made and removes it when it goes, and
    // reads the last key and queues keys for accelerators whose key has a macro.
    WindowHandlers.InstallKeyboardHook = InstallKeyboardHook;
    WindowHandlers.RemoveKeyboardHook = RemoveKeyboardHook;
    WindowHandlers.LastKey = [] { return keyInput.LastKey; };
    WindowHandlers.QueueExtendedKey = [](uint8_t scan) {
        PutExtendedKey(scan, false, false, false);
    };

    TerminalWindowSeam seam = SetTerminalWindowSeam(TerminalWindowSeam{});
    seam.PumpWindowMessages = PumpKeyInputMessages;
    SetTerminalWindowSeam(seam);
    programLaunch.pumpWindowMessages = PumpKeyInputMessages;

    InstallWindowKeySource();
}

}  // namespace console
