/*
 * Answers the command services' questions about the terminal window through Win32: the display's
 * resolution, the window's outer or client size, and maximise, restore or minimise requests. It
 * also rebuilds the screen's fallback fonts from the settings' list. InstallWindowCommandsWin32
 * hooks these into CommandServices, so it has to run before any command asks for them.
 */
#include "commands/win32/window_commands_win32.h"

#include <windows.h>

#include "commands/command_services.h"
#include "commands/settings_record.h"
#include "console/win32/glyph_draw_win32.h"
#include "console/win32/terminal_window_win32.h"

namespace commands {

namespace {

// MaxX and MaxY read the display's resolution from a screen DC. The other metrics measure the
// terminal window: Window* use its outer rectangle, Client* its client area, X gives the width and
// Y the height. Returns false, leaving value as it was, when there is no window or a query fails.
bool GetWindowMetric(WindowMetric metric, int32_t& value) {
    if (metric == WindowMetric::MaxX || metric == WindowMetric::MaxY) {
        HDC dc = GetDC(nullptr);
        if (!dc) return false;
        value = GetDeviceCaps(dc, metric == WindowMetric::MaxX ? HORZRES : VERTRES);
        ReleaseDC(nullptr, dc);
        return true;
    }
    HWND window = console::TerminalWindowHandle();
    RECT r{};
    const bool outer = metric == WindowMetric::WindowX || metric == WindowMetric::WindowY;
    if (!window || !(outer ? GetWindowRect(window, &r) : GetClientRect(window, &r))) return false;
    const bool across = metric == WindowMetric::WindowX || metric == WindowMetric::ClientX;
    value = across ? r.right - r.left : r.bottom - r.top;
    return true;
}

void RequestWindow(WindowRequest request) {
    HWND window = console::TerminalWindowHandle();
    if (!window) return;
    // Any request that is not Maximize or Restore becomes a minimise.
    const WPARAM command = request == WindowRequest::Maximize  ? SC_MAXIMIZE
                           : request == WindowRequest::Restore ? SC_RESTORE
                                                               : SC_MINIMIZE;
    // The command is posted, so this returns before the window has changed.
    PostMessageW(window, WM_SYSCOMMAND, command, 0);
}

}  // namespace

void InstallWindowCommandsWin32() {
    auto& s = CommandServices;
    s.GetWindowMetric = GetWindowMetric;
    s.RequestWindow = RequestWindow;
    s.RebuildFontFallbackList = [] {
        console::ParseScreenFallbackFonts(Settings.FontFallbackList.View());
    };
}

}  // namespace commands
