/*
 * Runs the print preview dialog, whose edit fields show the layout values as text and whose frame
 * control paints the page. At WM_INITDIALOG the frame's window procedure is swapped for
 * PageWindowProc, which keeps the old one for every other message. Each paint calls
 * DrawPreviewPage, which lends the dialog's context to the print engine between
 * BeginPrinterDrawingOn and EndPrinterDrawingOn. An edit's text is applied when the edit loses
 * focus, or when Print is pressed while it has focus. After that every field is refilled and the
 * page is repainted.
 */
#include "printing/win32/print_preview_win32.h"

#include <windows.h>

#include <string>

#include "console/system_services.h"
#include "printing/preview/print_preview.h"
#include "printing/win32/print_device_win32.h"

namespace printing {
namespace {

// IDs 1 and 2 are the same as IDOK and IDCANCEL, so Enter and Escape reach the same branch as the
// two buttons; 101 is the frame control that gets subclassed.
constexpr int kPrint = 1, kCancel = 2, kPageWindow = 101;
// The layout fields are numbered one after another, from PreviewLeft to PreviewCharsPerInch, and
// FillFields walks every ID in that range.
constexpr int kFirstField = PreviewLeft, kLastField = PreviewCharsPerInch;

// A single saved procedure for the frame, set at WM_INITDIALOG and used by PageWindowProc to
// forward every message except WM_PAINT.
WNDPROC frameProcedure = nullptr;

// Columns and Rows lie inside the field range but are not edits, so they are filled like the
// others but are never applied or selected on focus.
bool IsEdit(int id) {
    return id >= kFirstField && id <= kLastField && id != PreviewColumns && id != PreviewRows;
}

// Refills every field from PreviewFieldText, including the two that can't be edited, so an edit
// that changed nothing shows the kept value again.
void FillFields(HWND dialog) {
    for (int id = kFirstField; id <= kLastField; ++id)
        SetDlgItemTextA(dialog, id, PreviewFieldText(id).c_str());
}

// The typed number read wide: one the ANSI code page spells only by a best fit ("\uFF11" as
// "1") is no number here and changes nothing.
void ApplyEdit(HWND dialog, int id) {
    // Room for 100 characters plus the terminator; GetDlgItemTextW cuts anything longer.
    wchar_t text[101] = {};
    const UINT n = GetDlgItemTextW(dialog, id, text, 101);
    std::string spelt;
    // Only text that converts exactly reaches ApplyPreviewEdit; for any other text the field is
    // simply refilled below.
    if (platform::CurrentSystem().WideToAnsiExact(
            std::u16string(reinterpret_cast<const char16_t*>(text), n), spelt))
        ApplyPreviewEdit(id, spelt);
    // Refilling after each edit makes every field, the ones that can't be edited too, match the
    // kept layout, and the repaint shows the new page.
    FillFields(dialog);
    InvalidateRect(GetDlgItem(dialog, kPageWindow), nullptr, TRUE);
}

// The frame paints the page.
LRESULT CALLBACK PageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT) return CallWindowProcA(frameProcedure, window, message, wParam, lParam);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    // The whole client area is redrawn on each paint, whatever the update region is.
    DrawPreviewPage(dc, client.right, client.bottom);
    EndPaint(window, &paint);
    return 0;
}

INT_PTR CALLBACK PreviewDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            HWND frame = GetDlgItem(dialog, kPageWindow);
            // SetWindowLongPtrA returns the previous procedure, which is kept for forwarding.
            frameProcedure = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
                frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PageWindowProc)));
            FillFields(dialog);
            return TRUE;
        }
        case WM_COMMAND: {
            // LOWORD holds the control ID and HIWORD the notification code.
            const int id = LOWORD(wParam), code = HIWORD(wParam);
            if (id == kPrint || id == kCancel) {
                // Enter in an edit prints with what it holds.
                const int focused = GetDlgCtrlID(GetFocus());
                if (id == kPrint && IsEdit(focused)) ApplyEdit(dialog, focused);
                // The dialog result is 1 for Print and 0 for Cancel, so the caller only learns
                // whether to print.
                EndDialog(dialog, id == kPrint ? 1 : 0);
                return TRUE;
            }
            if (!IsEdit(id)) return FALSE;
            if (code == EN_SETFOCUS) {
                // Selects all the text when an edit gets focus, so typing replaces the value.
                SendDlgItemMessageA(dialog, id, EM_SETSEL, 0, -1);
                return TRUE;
            }
            if (code == EN_KILLFOCUS) {
                ApplyEdit(dialog, id);
                return TRUE;
            }
            return FALSE;
        }
        default:
            return FALSE;
    }
}

}  // namespace

// Exported wrapper around the procedure that is local to this unit.
INT_PTR CALLBACK PrintPreviewDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return PreviewDialogProc(dialog, message, wParam, lParam);
}

// The client area is first cleared to the button-face colour, so a size for which PreviewFrameFor
// gives no frame leaves the window blank. Otherwise the clip is the paper plus two pixels in width
// and height, and the viewport origin moves to the frame's origin so the engine draws in its own
// coordinates. SaveDC and RestoreDC undo the clip, the origin and the white brush afterwards.
void DrawPreviewPage(HDC dc, int32_t width, int32_t height) {
    const RECT client{0, 0, width, height};
    ::FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    PreviewFrame frame;
    if (!PreviewFrameFor(width, height, frame)) return;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, 0, 0, frame.PaperWidth + 2, frame.PaperHeight + 2);
    SetViewportOrgEx(dc, frame.OriginX, frame.OriginY, nullptr);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    BeginPrinterDrawingOn(dc);
    PaintPreviewPage(frame);
    EndPrinterDrawingOn();
    RestoreDC(dc, saved);
}

}  // namespace printing
