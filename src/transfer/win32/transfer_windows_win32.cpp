/*
 * Provides the Win32 side of the protocol status window: a modeless dialog opened through the
 * services passed in, holding a hand-drawn segmented progress bar. UpdateStatusWindow stores each
 * view as pending. It applies the view at once when the status text changes or a refresh period
 * has passed; otherwise it arms a one-shot timer whose WM_TIMER reaches StatusProc and calls
 * RefreshTimerFired. ApplyView rewrites only the lines whose text differs from shown_, and the
 * meter repaints only when its drawn segments change. The dialog reaches this object through
 * DWLP_USER.
 */
#include "transfer/win32/transfer_windows_win32.h"

#include <algorithm>
#include <vector>

#include "transfer/status_window_model.h"
#include "transfer/transfer_dialog_ids.h"
#include "transfer/transfer_front_end.h"

namespace transfer {

namespace {

// ---- the segmented progress bar ----

constexpr wchar_t kMeterClass[] = L"VzMeter";

// State for each meter window, created at WM_NCCREATE, freed at WM_NCDESTROY and reached through
// GWLP_USERDATA.
struct MeterState {
    int Position = 0;
    int Minimum = 0;
    int Maximum = 100;
    // Segments start Step pixels apart and are Step - 2 wide, leaving a 2-pixel gap between them.
    int Step = kMeterStep;
    int BevelStyle = 0;  // 0 lowered, 1 raised
};

MeterState* MeterOf(HWND meter) {
    return reinterpret_cast<MeterState*>(GetWindowLongPtrW(meter, GWLP_USERDATA));
}

MeterSegments SegmentsOf(HWND meter, const MeterState& m) {
    RECT r;
    GetClientRect(meter, &r);
    return MeterSegmentsFor(r.right - r.left, m.Step, m.Position, m.Minimum, m.Maximum);
}

void FillColour(HDC dc, const RECT& r, int sysColour) {
    FillRect(dc, &r, GetSysColorBrush(sysColour));
}

void PaintMeter(HWND meter, HDC dc, const MeterState& m) {
    RECT client;
    GetClientRect(meter, &client);
    const int width = client.right, height = client.bottom;
    // The whole client area is filled here because WM_ERASEBKGND is skipped.
    FillColour(dc, client, COLOR_BTNFACE);
    // The one-pixel bevel: a lowered bar has its shadow at the top and left.
    const int topLeft = m.BevelStyle == 0 ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT;
    const int bottomRight = m.BevelStyle == 0 ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW;
    FillColour(dc, RECT{0, 0, width, 1}, topLeft);
    FillColour(dc, RECT{0, 0, 1, height}, topLeft);
    FillColour(dc, RECT{0, height - 1, width, height}, bottomRight);
    FillColour(dc, RECT{width - 1, 0, width, height}, bottomRight);
    const MeterSegments s = MeterSegmentsFor(width, m.Step, m.Position, m.Minimum, m.Maximum);
    for (int i = 1; i <= s.Whole; ++i) {
        // Example: with Step 10, segment 3 covers x from 22 up to 30.
        const int x = (i - 1) * m.Step + 2;
        FillColour(dc, RECT{x, 2, x + m.Step - 2, height - 2}, COLOR_HIGHLIGHT);
    }
    if (s.PartialWidth > 0) {
        // The partial segment starts where the next whole one would.
        const int x = s.Whole * m.Step + 2;
        FillColour(dc, RECT{x, 2, x + s.PartialWidth, height - 2}, COLOR_HIGHLIGHT);
    }
}

LRESULT CALLBACK MeterProc(HWND meter, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE:
            SetWindowLongPtrW(meter, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new MeterState));
            break;
        case WM_NCDESTROY:
            // MeterOf gives null before WM_NCCREATE and after this point, which is why the paint
            // cases test it.
            delete MeterOf(meter);
            SetWindowLongPtrW(meter, GWLP_USERDATA, 0);
            break;
        case WM_ERASEBKGND:
            // Reporting the background as erased avoids a second fill under PaintMeter, which
            // covers every pixel.
            return 1;
        case WM_PRINTCLIENT:
            if (const MeterState* m = MeterOf(meter))
                PaintMeter(meter, reinterpret_cast<HDC>(wParam), *m);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(meter, &ps);
            if (const MeterState* m = MeterOf(meter)) PaintMeter(meter, dc, *m);
            EndPaint(meter, &ps);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(meter, message, wParam, lParam);
}

void SetItemText(HWND dialog, int id, const std::string& text) {
    // The ANSI call has the system code page read the text's bytes.
    SetDlgItemTextA(dialog, id, text.c_str());
}

Win32TransferWindows* WindowsOf(HWND dialog) {
    return reinterpret_cast<Win32TransferWindows*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// ---- the protocol status window ----

constexpr UINT_PTR kRefreshTimer = 1;
// This allows at most about ten redraws of the figures per second.
constexpr DWORD kRefreshMs = 100;

INT_PTR CALLBACK StatusProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            // Returning FALSE keeps the system from setting the focus in the dialog.
            return FALSE;
        case WM_TIMER:
            if (wParam == kRefreshTimer) {
                // Killing the timer makes it fire once per arming; UpdateStatusWindow arms it
                // again when needed.
                KillTimer(dialog, kRefreshTimer);
                if (Win32TransferWindows* w = WindowsOf(dialog)) w->RefreshTimerFired();
            }
            return TRUE;
        case WM_COMMAND:
            // Cancel stops the engine at its next abort test; the window
            // stays until the transfer ends.
            if (LOWORD(wParam) == IDCANCEL) {
                RequestCancel();
                SetItemText(dialog, VZ_PS_VALUE_FIRST + 13, FrontEnd.StatusText);
                return TRUE;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

}  // namespace

void RegisterMeterClass() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSW c{};
    c.lpfnWndProc = MeterProc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    c.lpszClassName = kMeterClass;
    // A class that some other path has already registered also counts as done.
    registered = RegisterClassW(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void SetMeterPosition(HWND meter, int position) {
    MeterState* m = meter ? MeterOf(meter) : nullptr;
    if (!m) return;
    // Example: position 150 with Maximum 100 is drawn as 100.
    position = std::clamp(position, m->Minimum, m->Maximum);
    if (position == m->Position) return;
    const MeterSegments before = SegmentsOf(meter, *m);
    m->Position = position;
    const MeterSegments after = SegmentsOf(meter, *m);
    // Many positions draw the same segments, so an invalidation only happens when the picture
    // changes.
    if (before.Whole != after.Whole || before.PartialWidth != after.PartialWidth)
        InvalidateRect(meter, nullptr, FALSE);
}

int MeterPosition(HWND meter) {
    const MeterState* m = meter ? MeterOf(meter) : nullptr;
    return m ? m->Position : 0;
}

Win32TransferWindows::Win32TransferWindows(const TransferWindowServices& services)
    : services_(services) {}

Win32TransferWindows::~Win32TransferWindows() {
    // Closing here destroys the dialog before its DWLP_USER pointer to this object can outlive it.
    CloseStatusWindow();
}

void Win32TransferWindows::OpenStatusWindow(const StatusView& view) {
    CloseStatusWindow();
    if (!services_.ModelessDialog) return;
    RegisterMeterClass();
    HWND owner = services_.Owner ? services_.Owner() : nullptr;
    status_ = services_.ModelessDialog("PROTOCOLSTATUS", owner, StatusProc,
                                       reinterpret_cast<LPARAM>(this));
    if (!status_) return;
    // The bar sits at its fixed place inside the progress panel.
    RECT panel{};
    // Without the panel, the rectangle stays zero and the meter is placed from the dialog's own
    // corner.
    if (HWND frame = GetDlgItem(status_, VZ_PS_PROGRESS_PANEL)) {
        GetWindowRect(frame, &panel);
        // Converts the panel's two screen-coordinate corners into dialog client coordinates.
        MapWindowPoints(nullptr, status_, reinterpret_cast<POINT*>(&panel), 2);
    }
    CreateWindowExW(0, kMeterClass, L"", WS_CHILD | WS_VISIBLE, panel.left + kMeterLeft,
                    panel.top + kMeterTop, kMeterWidth, kMeterHeight, status_,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(VZ_PS_METER)),
                    GetModuleHandleW(nullptr), nullptr);
    // Nothing is shown yet: every value differs from a text no line has.
    for (std::string& s : shown_) s.assign(1, '\x01');
    // Since every shown_ entry holds "\x01", this first apply writes all the lines.
    ApplyView(view);
    // Shown without taking the keyboard from the terminal, whose abort key
    // must keep working.
    SetWindowPos(status_, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void Win32TransferWindows::UpdateStatusWindow(const StatusView& view) {
    if (!status_ || view.ProtocolNumber == 0) return;
    pending_ = view;
    viewPending_ = true;
    // A new status shows at once; the figures at most every refresh period,
    // so a transfer of small blocks does not spend its time drawing them.
    const DWORD now = GetTickCount();
    // The unsigned subtraction survives GetTickCount wrapping: a last value of 0xFFFFFFF0 and a
    // now of 0x50 give 96 ms.
    if (view.StatusText != shown_[13] || now - lastApplied_ >= kRefreshMs) {
        ApplyPendingView();
    } else if (!refreshArmed_) {
        // The timer is set once a period: an engine may report every packet,
        // and each setting would cost a call into the system.
        refreshArmed_ = SetTimer(status_, kRefreshTimer, kRefreshMs, nullptr) != 0;
    }
}

void Win32TransferWindows::RefreshTimerFired() {
    // Cleared first so that a later update can arm the timer again.
    refreshArmed_ = false;
    ApplyPendingView();
}

void Win32TransferWindows::ApplyPendingView() {
    // A timer that fires after an immediate apply finds nothing pending and draws nothing.
    if (!status_ || !viewPending_) return;
    viewPending_ = false;
    ApplyView(pending_);
}

void Win32TransferWindows::ApplyView(const StatusView& view) {
    lastApplied_ = GetTickCount();
    const std::vector<StatusLine> lines = StatusLines(view);
    for (size_t i = 0; i < lines.size() && i < std::size(shown_); ++i) {
        if (lines[i].Value == shown_[i]) continue;
        shown_[i] = lines[i].Value;
        SetItemText(status_, VZ_PS_VALUE_FIRST + int(i), shown_[i]);
    }
    SetMeterPosition(GetDlgItem(status_, VZ_PS_METER),
                     ProgressPosition(view.BytesTransferred, view.FileSize));
}

void Win32TransferWindows::CloseStatusWindow() {
    if (!status_) return;
    HWND window = status_;
    // status_ is cleared before destruction so that any call made while the window is destroyed
    // finds no window.
    status_ = nullptr;
    viewPending_ = false;
    refreshArmed_ = false;
    KillTimer(window, kRefreshTimer);
    DestroyWindow(window);
}

}  // namespace transfer
