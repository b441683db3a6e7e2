#pragma once
// The program's connection over real Winsock, as the peer tests drive it: composed as the program
// composes it, with the socket notices going to a hidden window standing in for the terminal
// window.

#include <windows.h>

#include <string>

#include "app/connection_wiring.h"
#include "commands/settings_record.h"
#include "connections/comm_debug_log.h"
#include "connections/comm_interface.h"
#include "connections/win32/socket_notify.h"
#include "connections/win32/winsock_transport.h"
#include "console/screen_buffer.h"
#include "emulation/main_routine.h"

namespace connections {

// Socket notices the hidden window has handled.
inline int socketNotices = 0;

inline LRESULT CALLBACK SocketNoticeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (HandleSocketNotify(message, wParam, lParam)) {
        ++socketNotices;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

inline HWND MakeSocketNoticeWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = SocketNoticeProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VzSocketNoticeTest";
    RegisterClassW(&wc);
    return CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                         nullptr);
}

// Settings at their defaults and the connection composed over sockets, whose notices reach a
// fresh hidden window; the window is returned for CloseWinsockSession.
inline HWND OpenWinsockSession(WinsockTransport& sockets) {
    commands::ResetSettingsToDefaults();
    emulation::ResetMainRoutine();
    console::ResetConsoleScreen();
    app::ComposeConnection();
    AttachProgramConnection(&sockets);
    ResetCommLayer();
    ResetCommDebugLog();
    HWND window = MakeSocketNoticeWindow();
    sockets.SetNotifyWindow(window);
    socketNotices = 0;
    return window;
}

inline void CloseWinsockSession(WinsockTransport& sockets, HWND window) {
    CommClose();
    CommShutdown();
    sockets.SetNotifyWindow(nullptr);
    DestroyWindow(window);
    AttachProgramConnection(nullptr);
    SetProgramConnectionHost(nullptr);
    ResetCommLayer();
    ResetCommDebugLog();
}

// Pumps messages and reads as the emulator does, appending to text, until it holds needle or the
// deadline passes. Without poll only the socket notices bring bytes in.
inline bool ReadSessionUntil(std::string& text, const std::string& needle,
                             DWORD milliseconds = 10000, bool poll = true) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (poll) CommPoll();
        while (CommInputReady(0)) {
            uint8_t run[245];
            const uint32_t n = CommReadRun(run, 245, 32, 126);
            text.append(run, run + n);
            if (n > 0) continue;
            const int b = CommReadChar(false, false);
            if (b == CommNothingReceived) break;
            text += char(b);
        }
        if (text.find(needle) != std::string::npos) return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return false;
}

}  // namespace connections
