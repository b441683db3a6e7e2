/*
 * Wraps a RichEdit20W window, subclassing it and finding the wrapper through a window property.
 * Send routes every message; before attaching it just answers its wParam, so settings made early
 * are only stored and are applied by Attach. Two line views sit over the same window:
 * RichEditStrings converts lines through the control's code page, while WideRichEditStrings keeps
 * them as UTF-16. Both read lines with EM_GETLINE and append at the end with EM_REPLACESEL. Redraw
 * is switched off around bulk updates.
 */
#include "ui/key_editor/win32/rich_edit_win32.h"

#include <algorithm>
#include <vector>

#include "console/code_pages.h"

namespace ui {

namespace {

// Property name holding the RichEditControl pointer; Proc looks it up for each message.
constexpr wchar_t kControlProp[] = L"VzRichEditControl";
// The longest line a list reads; a longer one comes back cut.
constexpr int32_t kLineUnits = 8192;
// The notice the class library's controls send themselves after their text changed.
constexpr UINT kTextChangedNotice = 0xB012;

std::wstring W(std::u16string_view s) {
    return std::wstring(s.begin(), s.end());
}

// Lines of the window, less an empty last one: a text that ends in a line
// break has no line after it.
int32_t LineCount(const RichEditControl& c) {
    if (!c.Window()) return 0;
    auto n = static_cast<int32_t>(c.Send(EM_GETLINECOUNT));
    if (n > 0) {
        const LRESULT start = c.Send(EM_LINEINDEX, static_cast<WPARAM>(n - 1));
        // Example: "ab\r" reports 2 lines, the last of length 0, so the count is 1.
        if (c.Send(EM_LINELENGTH, static_cast<WPARAM>(start)) == 0) --n;
    }
    return n;
}

std::u16string WideLine(const RichEditControl& c, int32_t index) {
    // An index outside the counted lines gives an empty line.
    if (index < 0 || index >= LineCount(c)) return {};
    std::vector<wchar_t> buffer(kLineUnits + 1, 0);
    // EM_GETLINE reads the buffer's first word as its capacity in units.
    buffer[0] = static_cast<wchar_t>(kLineUnits);
    const LRESULT got = c.Send(EM_GETLINE, static_cast<WPARAM>(index),
                               reinterpret_cast<LPARAM>(buffer.data()));
    // EM_GETLINE writes no terminator; the returned count, clamped, gives the length.
    std::u16string line(buffer.begin(), buffer.begin() + std::clamp<LRESULT>(got, 0, kLineUnits));
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    return line;
}

// A line after the last one, the text ending in a line break after it.
void AppendLine(const RichEditControl& c, std::u16string_view text) {
    if (!c.Window()) return;
    const auto lines = static_cast<int32_t>(c.Send(EM_GETLINECOUNT));
    // Example: "ab\r" places the caret at 3 and appends "cd\r". For "ab", with no final break,
    // "\rcd\r" is appended at 2.
    const LRESULT start = c.Send(EM_LINEINDEX, static_cast<WPARAM>(lines > 0 ? lines - 1 : 0));
    const LRESULT length = c.Send(EM_LINELENGTH, static_cast<WPARAM>(start));
    CHARRANGE end{static_cast<LONG>(start + length), static_cast<LONG>(start + length)};
    c.Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
    std::u16string added = length > 0 ? u"\r" : u"";
    added.append(text);
    added += u'\r';
    // wParam 1 makes the append undoable.
    c.Send(EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(W(added).c_str()));
}

void SetUpdating(const RichEditControl& c, bool updating) {
    if (!c.Window()) return;
    // Redraw is off while updating. When updating ends, the whole window repaints and the change
    // notice is sent once.
    c.Send(WM_SETREDRAW, updating ? FALSE : TRUE);
    if (updating) return;
    InvalidateRect(c.Window(), nullptr, TRUE);
    c.Send(kTextChangedNotice);
}

// Runs f with the notices of mask taken out of the window's event mask.
template <typename F>
void WithoutNotices(const RichEditControl& c, DWORD mask, F f) {
    // With no window, Send answers 0 here and the mask is left untouched.
    const auto kept = static_cast<DWORD>(c.Send(EM_GETEVENTMASK));
    if (c.Window()) c.Send(EM_SETEVENTMASK, 0, static_cast<LPARAM>(kept & ~mask));
    f();
    if (c.Window()) c.Send(EM_SETEVENTMASK, 0, static_cast<LPARAM>(kept));
}

}  // namespace

// --- 8-bit lines ---

int32_t RichEditStrings::GetCount() const {
    return LineCount(control_);
}

std::string RichEditStrings::Get(int32_t index) const {
    // The wide line is converted to bytes in the control's code page.
    return platform::WideToBytes(control_.CodePage(), WideLine(control_, index));
}

int32_t RichEditStrings::Add(std::string_view text) {
    // The new line's index is the count before appending.
    const int32_t index = GetCount();
    AppendLine(control_, platform::BytesToWide(control_.CodePage(), text, 0));
    return index;
}

void RichEditStrings::Clear() {
    control_.SetWideText(u"");
}

std::string RichEditStrings::GetTextStr() const {
    std::string out;
    // Every line, the last included, ends in CRLF.
    for (int32_t i = 0, n = GetCount(); i < n; ++i) out += Get(i) + "\r\n";
    return out;
}

// Splits on CR, LF or CRLF, e.g. "a\r\nb\n\nc" gives a, b, an empty line and c. A final break adds
// no empty line.
void RichEditStrings::SetTextStr(std::string_view text) {
    BeginUpdate();
    Clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        Add(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\r') ++end;
        if (end < text.size() && text[end] == '\n') ++end;
        start = end;
    }
    EndUpdate();
}

void RichEditStrings::BeginUpdate() {
    // Nested calls count; only the outermost begin and end switch redraw. An unmatched EndUpdate
    // is ignored.
    if (updateCount_++ == 0) SetUpdating(control_, true);
}

void RichEditStrings::EndUpdate() {
    if (updateCount_ > 0 && --updateCount_ == 0) SetUpdating(control_, false);
}

// --- Wide lines ---

std::u16string WideRichEditStrings::Get(int32_t index) const {
    return WideLine(control_, index);
}

int32_t WideRichEditStrings::GetCount() const {
    return LineCount(control_);
}

void WideRichEditStrings::Insert(int32_t index, std::u16string_view text) {
    if (index == GetCount()) AppendLine(control_, text);
}

void WideRichEditStrings::Clear() {
    control_.SetWideText(u"");
}

void WideRichEditStrings::SetUpdateState(bool updating) {
    SetUpdating(control_, updating);
}

void WideRichEditStrings::SetTextStr(std::u16string_view text) {
    // Loading text raises no change notices.
    WithoutNotices(control_, ENM_CHANGE, [&] { WideStrings::SetTextStr(text); });
}

void WideRichEditStrings::AddStrings(const console::WideStrings& other) {
    // Adding lines raises no selection-change notices.
    WithoutNotices(control_, ENM_SELCHANGE, [&] { WideStrings::AddStrings(other); });
}

// --- The control ---

RichEditControl::RichEditControl() : Lines(*this), WideLines(*this) {
    // The code page starts from the system default language.
    SetLanguage(static_cast<uint16_t>(LANGIDFROMLCID(GetSystemDefaultLCID())));
}

RichEditControl::~RichEditControl() {
    // The old procedure is restored only while the window lives; after WM_NCDESTROY window_ is
    // already null.
    if (window_ && IsWindow(window_)) {
        RemovePropW(window_, kControlProp);
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(windowProc_));
    }
}

bool RichEditControl::Attach(HWND window) {
    wchar_t className[32] = {};
    // Refuses a second attach, a null window, or any class other than RichEdit20W, compared
    // without case.
    if (window_ || !window || !GetClassNameW(window, className, 32) ||
        lstrcmpiW(className, L"RichEdit20W") != 0)
        return false;
    window_ = window;
    // The property is set before subclassing so Proc finds the wrapper from the first message.
    SetPropW(window, kControlProp, this);
    windowProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RichEditControl::Proc)));
    // Settings stored before attaching take effect here.
    Send(EM_SETEVENTMASK, 0, static_cast<LPARAM>(kEventMask));
    const auto options = static_cast<LPARAM>(Send(EM_GETOPTIONS));
    Send(EM_SETOPTIONS, ECOOP_SET,
         showSelectionBar_ ? (options | ECO_SELECTIONBAR) : (options & ~ECO_SELECTIONBAR));
    Send(EM_SETLANGOPTIONS, 0, langOptions_);
    Send(EM_SETUNDOLIMIT, static_cast<WPARAM>(undoLimit_));
    return true;
}

void RichEditControl::SetShowSelectionBar(bool on) {
    if (on == showSelectionBar_) return;
    showSelectionBar_ = on;
    if (!window_) return;
    const auto options = static_cast<LPARAM>(Send(EM_GETOPTIONS));
    Send(EM_SETOPTIONS, ECOOP_SET, on ? (options | ECO_SELECTIONBAR) : (options & ~ECO_SELECTIONBAR));
}

void RichEditControl::SetUndoLimit(int32_t limit) {
    undoLimit_ = limit;
    // Without a window this only stores the limit, which Attach applies later.
    Send(EM_SETUNDOLIMIT, static_cast<WPARAM>(limit));
}

void RichEditControl::SetLanguage(uint16_t language) {
    language_ = language;
    codePage_ = console::LocaleCodePage(language);
    WideLines.Language = language;
}

void RichEditControl::SetLangOptions(uint8_t options) {
    langOptions_ = options;
    Send(EM_SETLANGOPTIONS, 0, options);
}

void RichEditControl::SetText(std::string_view text) {
    SetWideText(platform::BytesToWide(codePage_, text, 0));
}

std::string RichEditControl::Text() const {
    return platform::WideToBytes(codePage_, GetWideText());
}

void RichEditControl::SetWideText(std::u16string_view text) {
    Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(W(text).c_str()));
}

std::u16string RichEditControl::GetWideText() const {
    if (!window_) return {};
    GETTEXTLENGTHEX length{GTL_DEFAULT, 1200};
    const LRESULT n = Send(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length));
    if (n <= 0) return {};
    std::vector<wchar_t> buffer(static_cast<size_t>(n) + 1);
    // Room for n units plus a terminator; cb is in bytes.
    GETTEXTEX get{static_cast<DWORD>((n + 1) * 2), GT_DEFAULT, 1200, nullptr, nullptr};
    const LRESULT got =
        Send(EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(buffer.data()));
    return std::u16string(buffer.begin(), buffer.begin() + std::clamp<LRESULT>(got, 0, n));
}

std::u16string RichEditControl::GetSelWideText() const {
    if (!window_) return {};
    CHARRANGE selection{};
    Send(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    // An empty selection returns nothing without asking the control.
    if (selection.cpMax <= selection.cpMin) return {};
    std::vector<wchar_t> buffer(static_cast<size_t>(selection.cpMax - selection.cpMin) + 1);
    const LRESULT got = Send(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buffer.data()));
    return std::u16string(buffer.begin(),
                          buffer.begin() + std::clamp<LRESULT>(got, 0, buffer.size() - 1));
}

void RichEditControl::InsertWideText(std::u16string_view text) {
    Send(EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(W(text).c_str()));
}

LRESULT RichEditControl::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
    // Before the window exists a message answers its first parameter.
    return window_ ? SendMessageW(window_, message, wParam, lParam) : static_cast<LRESULT>(wParam);
}

LRESULT RichEditControl::PassOn(UINT message, WPARAM wParam, LPARAM lParam) const {
    return CallWindowProcW(windowProc_, window_, message, wParam, lParam);
}

LRESULT CALLBACK RichEditControl::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* control = static_cast<RichEditControl*>(GetPropW(window, kControlProp));
    // A window whose property is gone gets default handling.
    if (!control) return DefWindowProcW(window, message, wParam, lParam);
    return control->Handle(message, wParam, lParam);
}

LRESULT RichEditControl::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETFONT:
            // The text's face and size come only from its character formats.
            return 0;
        case WM_GETTEXTLENGTH: {
            // Gives the same count GetWideText uses.
            GETTEXTLENGTHEX length{GTL_DEFAULT, 1200};
            return PassOn(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
        }
        case EM_REPLACESEL:
            // Every replacement can be undone.
            return PassOn(EM_REPLACESEL, 1, lParam);
        case EM_GETSELTEXT: {
            CHARRANGE selection{};
            PassOn(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
            // An empty selection answers 0 before the control touches the buffer.
            if (selection.cpMax <= selection.cpMin) return 0;
            return PassOn(message, wParam, lParam);
        }
        case WM_NCDESTROY: {
            // Unhooks before the original sees the last message and clears window_, so the
            // destructor and later Send calls leave the freed window alone.
            const WNDPROC kept = windowProc_;
            HWND window = window_;
            RemovePropW(window, kControlProp);
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(kept));
            window_ = nullptr;
            return CallWindowProcW(kept, window, message, wParam, lParam);
        }
        default:
            return PassOn(message, wParam, lParam);
    }
}

}  // namespace ui
