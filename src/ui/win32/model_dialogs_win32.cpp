/*
 * Drives dialogs and property sheets from platform-neutral models. Win32DialogControls wraps one
 * dialog window's controls by id, and the dialog procedures build a fresh wrapper for each message
 * they hand to the model. RunModelDialog passes the model as the WM_INITDIALOG parameter;
 * ModelDialogProc keeps it in DWLP_USER, calls Open, then forwards commands, timer ticks,
 * owner-draw paints and control colours until Ok, Cancel or Closes ends the dialog with a result.
 * RunSheetModel builds one property page per sheet page, each pointing back at the sheet, its
 * index and a shared applied flag. Brushes and the underline font live as window properties, freed
 * on WM_DESTROY.
 */
#include "ui/win32/model_dialogs_win32.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "console/file_names.h"
#include "console/system_services.h"
#include "ui/win32/language_dialogs.h"

namespace ui {

bool Win32DialogControls::Has(int id) {
    return GetDlgItem(dialog_, id) != nullptr;
}

void Win32DialogControls::SetCaption(std::string_view text) {
    // The copy gives the API a terminated string, which a string_view does not promise.
    SetWindowTextA(dialog_, std::string(text).c_str());
}

void Win32DialogControls::SetText(int id, std::string_view text) {
    SetDlgItemTextA(dialog_, id, std::string(text).c_str());
}

// Shortens the text with "..." in its middle until it fits the control's client width in the
// control's own font. Example: "abcdef" too wide splits into "abc" and "def", then shows
// "ab...def", then "ab...ef", then "a...ef", alternating sides.
void Win32DialogControls::SetEndsText(int id, std::string_view text) {
    HWND control = GetDlgItem(dialog_, id);
    RECT box{};
    // With no control or no client rectangle, the text is set unshortened.
    if (!control || !GetClientRect(control, &box)) return SetText(id, text);
    HDC dc = GetDC(control);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
    auto fits = [&](const std::string& s) {
        SIZE size{};
        GetTextExtentPoint32A(dc, s.c_str(), static_cast<int>(s.size()), &size);
        // A client rectangle starts at 0, so right is the usable width.
        return size.cx <= box.right;
    };
    // Characters go from the middle, one side then the other, until the rest fits.
    std::string head(text.substr(0, text.size() / 2)), tail(text.substr(text.size() / 2));
    std::string shown(text);
    // The loop stops when the text fits or both halves are used up, leaving just "..." shown even
    // if that is still too wide.
    for (bool fromHead = true; !fits(shown) && (!head.empty() || !tail.empty());
         fromHead = !fromHead) {
        // An empty half passes its turn to the other half, so shortening continues from whichever
        // side still has characters.
        if ((fromHead && !head.empty()) || tail.empty())
            head.pop_back();
        else
            tail.erase(0, 1);
        shown = head + "..." + tail;
    }
    // The old font goes back and the DC is released before the text is set, since SetText repaints
    // the control.
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    SetText(id, shown);
}

// Read wide and spelt in the ANSI code page the models keep: exactly, a path by its short form,
// else with "?" for what the page lacks, which names no file; never by a best fit, which names
// another ("\u03A9dir" as "Odir").
std::string Win32DialogControls::Text(int id) {
    HWND control = GetDlgItem(dialog_, id);
    if (!control) return {};
    // One more than the reported length leaves room for the terminator; the count actually copied
    // comes from GetWindowTextW.
    std::vector<wchar_t> text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    const int n = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    std::string spelt;
    // wchar_t is 16 bits on Windows, which is what makes the reinterpret to char16_t hold; a zero
    // or failed count yields an empty string.
    console::SystemPathFromWide(
        std::u16string(reinterpret_cast<const char16_t*>(text.data()), n > 0 ? size_t(n) : 0),
        spelt);
    return spelt;
}

// Applies to edit controls; the limit counts characters.
void Win32DialogControls::LimitText(int id, size_t max) {
    SendDlgItemMessageA(dialog_, id, EM_LIMITTEXT, max, 0);
}

void Win32DialogControls::SetChecked(int id, bool on) {
    CheckDlgButton(dialog_, id, on ? BST_CHECKED : BST_UNCHECKED);
}

bool Win32DialogControls::Checked(int id) {
    return IsDlgButtonChecked(dialog_, id) == BST_CHECKED;
}

// Decides by window class name, case-insensitively; any other class, and a missing control, is
// treated as a list box.
bool Win32DialogControls::IsCombo(int id) {
    char name[32] = {};
    GetClassNameA(GetDlgItem(dialog_, id), name, sizeof name);
    return lstrcmpiA(name, "ComboBox") == 0;
}

// Entries are appended in order, so list indexes match the vector's only while the control does
// not sort its items.
void Win32DialogControls::SetList(int id, const std::vector<std::string>& entries) {
    const bool combo = IsCombo(id);
    SendDlgItemMessageA(dialog_, id, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
    for (const auto& entry : entries)
        SendDlgItemMessageA(dialog_, id, combo ? CB_ADDSTRING : LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(entry.c_str()));
}

// Sent wide so that names outside the ANSI code page still show as they are.
void Win32DialogControls::SetNameList(int id, const std::vector<std::string>& names) {
    const bool combo = IsCombo(id);
    SendDlgItemMessageW(dialog_, id, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
    // Every name is added, one that is not UTF-8 as nothing, so that the list's indexes stay the
    // model's.
    for (const auto& name : names)
        SendDlgItemMessageW(dialog_, id, combo ? CB_ADDSTRING : LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(console::WideFileName(name).c_str()));
}

// An index of -1 clears the selection.
void Win32DialogControls::Select(int id, int index) {
    SendDlgItemMessageA(dialog_, id, IsCombo(id) ? CB_SETCURSEL : LB_SETCURSEL,
                        static_cast<WPARAM>(index), 0);
}

// Gives -1 when nothing is selected.
int Win32DialogControls::Selected(int id) {
    return static_cast<int>(
        SendDlgItemMessageA(dialog_, id, IsCombo(id) ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
}

// Enable, Show and Redraw quietly do nothing for an id the dialog lacks.
void Win32DialogControls::Enable(int id, bool on) {
    if (HWND control = GetDlgItem(dialog_, id)) EnableWindow(control, on);
}

void Win32DialogControls::Show(int id, bool on) {
    if (HWND control = GetDlgItem(dialog_, id)) ShowWindow(control, on ? SW_SHOW : SW_HIDE);
}

// Erases the background too, so an owner-drawn control is painted afresh from the model.
void Win32DialogControls::Redraw(int id) {
    if (HWND control = GetDlgItem(dialog_, id)) InvalidateRect(control, nullptr, TRUE);
}

void Win32DialogControls::SelectField(int id) {
    HWND control = GetDlgItem(dialog_, id);
    if (!control) return;
    SetFocus(control);
    char name[32] = {};
    GetClassNameA(control, name, sizeof name);
    // The range 0 to -1 selects the whole edit text, so typing replaces it.
    if (lstrcmpiA(name, "Edit") == 0) SendMessageA(control, EM_SETSEL, 0, -1);
}

namespace {

// Ticks every 500 ms while the model wants a timer; killed before each EndDialog.
constexpr UINT_PTR kBlinkTimer = 1;

// Null until WM_INITDIALOG has stored the model.
DialogModel* ModelOf(HWND dialog) {
    return reinterpret_cast<DialogModel*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// Maps a notification to the model's event by control class: an edit always gives Changed; for
// list and combo boxes only a double click gives DoubleClicked, any other code Selected; any other
// class gives Clicked.
ControlEvent EventOf(HWND control, WORD code) {
    char name[32] = {};
    GetClassNameA(control, name, sizeof name);
    if (lstrcmpiA(name, "Edit") == 0) return ControlEvent::Changed;
    if (lstrcmpiA(name, "ListBox") == 0 || lstrcmpiA(name, "ComboBox") == 0)
        return code == LBN_DBLCLK ? ControlEvent::DoubleClicked : ControlEvent::Selected;
    return ControlEvent::Clicked;
}

// Which notifications reach the model: clicks, edits and list choices.
bool Notifies(HWND control, WORD code) {
    char name[32] = {};
    GetClassNameA(control, name, sizeof name);
    if (lstrcmpiA(name, "Edit") == 0) return code == EN_CHANGE;
    if (lstrcmpiA(name, "ListBox") == 0) return code == LBN_SELCHANGE || code == LBN_DBLCLK;
    if (lstrcmpiA(name, "ComboBox") == 0) return code == CBN_SELCHANGE || code == CBN_EDITCHANGE;
    return code == BN_CLICKED;
}

// Draws text as large as the control in the face asked for (the system's choice when the face is
// not a font).
void DrawFilling(const DRAWITEMSTRUCT& item, const std::u16string& text, const std::string& face,
                 uint32_t ink, uint32_t paper, bool underline) {
    // The font is as tall as the item rectangle, with width 0 so the font mapper picks the aspect;
    // colours come as 0xRRGGBB.
    const RECT r = item.rcItem;
    // COLORREF keeps red in its low byte, so 0xFF0000 becomes RGB(255, 0, 0).
    const auto rgb = [](uint32_t c) { return RGB(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF); };
    HBRUSH brush = CreateSolidBrush(rgb(paper));
    FillRect(item.hDC, &r, brush);
    DeleteObject(brush);
    SetTextColor(item.hDC, rgb(ink));
    HFONT font = CreateFontA(r.bottom - r.top, 0, 0, 0, FW_NORMAL, FALSE, underline, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH, face.c_str());
    HGDIOBJ old = SelectObject(item.hDC, font);
    // Transparent text lets the paper just filled show behind the glyphs.
    SetBkMode(item.hDC, TRANSPARENT);
    RECT box = r;
    DrawTextW(item.hDC, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()),
              &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The font is selected out before it is deleted, since a GDI object must not be deleted while
    // selected into a DC.
    SelectObject(item.hDC, old);
    DeleteObject(font);
}

// Brushes and fonts made for a dialog's coloured controls, kept as window properties of the
// dialog and deleted with it.
constexpr const char* kPaintBrushes = "VzPaintBrushes";
constexpr const char* kUnderlineFont = "VzUnderlineFont";

// One brush per distinct colour, made on first use and kept for the dialog's life, because a brush
// returned for WM_CTLCOLOR must stay valid after the message.
struct PaintBrushes {
    std::vector<std::pair<COLORREF, HBRUSH>> made;
    HBRUSH For(COLORREF colour) {
        for (const auto& [c, b] : made)
            if (c == colour) return b;
        made.emplace_back(colour, CreateSolidBrush(colour));
        return made.back().second;
    }
};

COLORREF RgbOf(uint32_t c) {
    return RGB(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF);
}

// The dialog's own face, underlined, for the controls the model underlines.
void UnderlineControls(HWND dialog, DialogModel& model) {
    HFONT font = nullptr;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        DialogModel::ControlPaint paint;
        if (!model.ControlColours(GetDlgCtrlID(child), paint) || !paint.Underline) continue;
        if (!font) {
            LOGFONTW face{};
            auto shown = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
            if (!shown || !GetObjectW(shown, sizeof face, &face))
                GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
            face.lfUnderline = TRUE;
            font = CreateFontIndirectW(&face);
            // If the font cannot be made, the remaining controls keep their normal face.
            if (!font) return;
            SetPropA(dialog, kUnderlineFont, font);
        }
        // FALSE skips a redraw, as this runs in WM_INITDIALOG before the dialog is shown.
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
}

// A plain control in the colours its model gives; nullptr: the system's own.
HBRUSH ControlBrush(HWND dialog, HWND control, HDC dc) {
    DialogModel* model = ModelOf(dialog);
    DialogModel::ControlPaint paint;
    // A null brush leaves the control to the system's default colours.
    if (!model || !model->ControlColours(GetDlgCtrlID(control), paint)) return nullptr;
    auto* brushes = static_cast<PaintBrushes*>(GetPropA(dialog, kPaintBrushes));
    if (!brushes) {
        // The brush set is made on the first coloured control and freed by ForgetControlPaint.
        brushes = new PaintBrushes;
        SetPropA(dialog, kPaintBrushes, brushes);
    }
    // Without an ink the system's text colour stays; the background colour is set to match the
    // returned brush so text cells blend with it.
    if (paint.Ink) SetTextColor(dc, RgbOf(*paint.Ink));
    const COLORREF paper = paint.Paper ? RgbOf(*paint.Paper) : GetSysColor(COLOR_BTNFACE);
    SetBkColor(dc, paper);
    return brushes->For(paper);
}

// Runs on WM_DESTROY, so the brushes and font outlive every control that uses them.
void ForgetControlPaint(HWND dialog) {
    if (auto* brushes = static_cast<PaintBrushes*>(RemovePropA(dialog, kPaintBrushes))) {
        for (const auto& made : brushes->made) DeleteObject(made.second);
        delete brushes;
    }
    if (HANDLE font = RemovePropA(dialog, kUnderlineFont)) DeleteObject(font);
}

INT_PTR CALLBACK ModelDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* model = reinterpret_cast<DialogModel*>(lParam);
            // Stored before Open, so notifications raised while Open fills the controls already
            // find the model.
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            Win32DialogControls controls(dialog);
            model->Open(controls);
            UnderlineControls(dialog, *model);
            if (model->WantsTimer()) SetTimer(dialog, kBlinkTimer, 500, nullptr);
            // TRUE lets the system give focus to the first control.
            return TRUE;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            // For these messages a dialog procedure returns the brush itself rather than through
            // DWLP_MSGRESULT.
            HBRUSH brush = ControlBrush(dialog, reinterpret_cast<HWND>(lParam),
                                        reinterpret_cast<HDC>(wParam));
            return reinterpret_cast<INT_PTR>(brush);
        }
        case WM_DESTROY:
            ForgetControlPaint(dialog);
            return FALSE;
        case WM_DRAWITEM: {
            DialogModel* model = ModelOf(dialog);
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (!model || !item) return FALSE;
            const std::u16string text = model->OwnerDrawText(static_cast<int>(wParam));
            // With no text the item is left to the default handling.
            if (text.empty()) return FALSE;
            // Black on white unless the model gives other colours.
            uint32_t ink = 0, paper = 0xFFFFFF;
            model->OwnerDrawColours(static_cast<int>(wParam), ink, paper);
            DrawFilling(*item, text, model->OwnerDrawFace(static_cast<int>(wParam)), ink, paper,
                        model->OwnerDrawUnderline(static_cast<int>(wParam)));
            // The text grows only after the paint, so that a paint never waits on itself.
            PostMessageA(dialog, WM_USER + 1, wParam, 0);
            return TRUE;
        }
        case WM_USER + 1: {
            if (DialogModel* model = ModelOf(dialog)) {
                Win32DialogControls controls(dialog);
                const int id = static_cast<int>(wParam);
                // The model hears of the paint with the face used and may change the control's
                // text, which is why this runs only after the paint is done.
                model->Painted(controls, id, model->OwnerDrawFace(id));
            }
            return TRUE;
        }
        case WM_TIMER: {
            if (DialogModel* model = ModelOf(dialog)) {
                Win32DialogControls controls(dialog);
                model->Tick(controls);
            }
            return TRUE;
        }
        case WM_COMMAND: {
            DialogModel* model = ModelOf(dialog);
            if (!model) return FALSE;
            Win32DialogControls controls(dialog);
            const int id = LOWORD(wParam);
            if (id == IDOK) {
                // A disabled OK also refuses a confirmation that arrives as a message.
                if (HWND ok = GetDlgItem(dialog, IDOK); ok && !IsWindowEnabled(ok)) return TRUE;
                // An empty result from Ok keeps the dialog open, so the model can refuse a field.
                if (auto result = model->Ok(controls)) {
                    KillTimer(dialog, kBlinkTimer);
                    EndDialog(dialog, *result);
                }
                return TRUE;
            }
            if (id == IDCANCEL) {
                // Cancel always closes, with the result the model chooses.
                KillTimer(dialog, kBlinkTimer);
                EndDialog(dialog, model->Cancel());
                return TRUE;
            }
            HWND control = reinterpret_cast<HWND>(lParam);
            // A greyed button also refuses a click that arrives as a message.
            HWND button = GetDlgItem(dialog, id);
            // Closes is asked only on BN_CLICKED; a command id with no control window, as from an
            // accelerator, is still asked.
            if (HIWORD(wParam) == BN_CLICKED && (!button || IsWindowEnabled(button))) {
                if (auto result = model->Closes(id)) {
                    KillTimer(dialog, kBlinkTimer);
                    EndDialog(dialog, *result);
                    return TRUE;
                }
            }
            // lParam is null for menu and accelerator commands, so those reach the model only
            // through Closes.
            if (control && Notifies(control, HIWORD(wParam)))
                model->Command(controls, id, EventOf(control, HIWORD(wParam)));
            return TRUE;
        }
    }
    return FALSE;
}

// One per page, pointing at the sheet, the page's index and the applied flag that RunSheetModel
// shares among its pages.
struct SheetPageContext {
    SheetModel* Sheet;
    size_t Index;
    bool* Applied;
};

INT_PTR CALLBACK SheetPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG stores the context, which the checks below rely on.
    auto* context = reinterpret_cast<SheetPageContext*>(GetWindowLongPtrA(page, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            auto* sheetPage = reinterpret_cast<PROPSHEETPAGEA*>(lParam);
            // For a property page the WM_INITDIALOG parameter is its PROPSHEETPAGE, whose lParam
            // carries the context.
            context = reinterpret_cast<SheetPageContext*>(sheetPage->lParam);
            SetWindowLongPtrA(page, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
            Win32DialogControls controls(page);
            context->Sheet->Pages[context->Index].Model->Open(controls);
            return TRUE;
        }
        case WM_NOTIFY: {
            if (!context) return FALSE;
            const auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header->code == PSN_KILLACTIVE) {
                // A page that refuses a field keeps the sheet on it: neither another page nor
                // OK is taken.
                Win32DialogControls controls(page);
                const bool left =
                    context->Sheet->Pages[context->Index].Model->Ok(controls).has_value();
                if (left) context->Sheet->PageLeft(context->Index);
                // TRUE in DWLP_MSGRESULT keeps the page active.
                SetWindowLongPtrA(page, DWLP_MSGRESULT, left ? FALSE : TRUE);
                return TRUE;
            }
            if (header->code == PSN_APPLY) {
                *context->Applied = true;
                SetWindowLongPtrA(page, DWLP_MSGRESULT, PSNRET_NOERROR);
                return TRUE;
            }
            return FALSE;
        }
        case WM_COMMAND: {
            if (!context) return FALSE;
            HWND control = reinterpret_cast<HWND>(lParam);
            if (control && Notifies(control, HIWORD(wParam))) {
                Win32DialogControls controls(page);
                context->Sheet->Pages[context->Index].Model->Command(
                    controls, LOWORD(wParam), EventOf(control, HIWORD(wParam)));
            }
            return TRUE;
        }
    }
    return FALSE;
}

}  // namespace

// Returns -1 when any page's template cannot be found, before anything is shown; 1 when OK applied
// the sheet; 0 otherwise. PSH_NOAPPLYNOW removes the Apply button, so applying comes only with OK.
int RunSheetModel(SheetModel& sheet, HWND owner) {
    bool applied = false;
    std::vector<SheetPageContext> contexts;
    std::vector<PROPSHEETPAGEA> pages;
    // Reserved up front so push_back never moves the contexts; each page's lParam holds the
    // address of one.
    contexts.reserve(sheet.Pages.size());
    for (size_t i = 0; i < sheet.Pages.size(); ++i) {
        HMODULE module = nullptr;
        LPCDLGTEMPLATEA dialog = DialogTemplateInLanguage(sheet.Pages[i].Template.c_str(), module);
        if (!dialog) return -1;
        contexts.push_back({&sheet, i, &applied});
        PROPSHEETPAGEA page{};
        page.dwSize = sizeof page;
        page.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
        page.hInstance = module;
        page.pResource = dialog;
        // Titles point into the sheet's strings, which must stay unchanged until PropertySheetA
        // returns.
        page.pszTitle = sheet.Pages[i].Title.c_str();
        page.pfnDlgProc = SheetPageProc;
        page.lParam = reinterpret_cast<LPARAM>(&contexts.back());
        pages.push_back(page);
    }
    const std::string caption = sheet.Caption();
    PROPSHEETHEADERA header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    header.hwndParent = owner;
    header.hInstance = GetModuleHandleA(nullptr);
    header.pszCaption = caption.c_str();
    header.nPages = static_cast<UINT>(pages.size());
    header.nStartPage = static_cast<UINT>(sheet.StartPage());
    header.ppsp = pages.data();
    PropertySheetA(&header);
    // Confirmed follows only an applied sheet; Closed follows every run that got this far.
    if (applied) sheet.Confirmed();
    sheet.Closed();
    return applied ? 1 : 0;
}

// Returns the value passed to EndDialog, or LangDialogBox's own failure value.
int RunModelDialog(const char* templateName, DialogModel& model, HWND owner) {
    return static_cast<int>(LangDialogBox(GetModuleHandleA(nullptr), templateName, owner,
                                          ModelDialogProc, reinterpret_cast<LPARAM>(&model)));
}

}  // namespace ui
