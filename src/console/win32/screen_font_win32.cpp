// The screen font and the window's layout around the cells: the font is made
// from the settings' face and cell size (or a fixed-pitch face every system
// has when the system would give another face), its sizes are enumerated for
// the FONT command, and the window is fitted, resized and maximised around it.
#include "console/win32/screen_font_win32.h"

#include <algorithm>
#include <array>
#include <string>

#include "commands/settings_record.h"
#include "console/console_neighbours.h"
#include "console/glyphs/screen_font_model.h"
#include "console/screen_buffer.h"
#include "console/terminal_window.h"
#include "console/win32/glyph_draw_win32.h"
#include "console/window_paint.h"

namespace console {

// The one state shared by every function here: the font handle, the face actually made, the
// metrics MeasureScreenFont reads, the maximised flag from WM_SIZE and the FONT command's last
// step.
ScreenFontUnitState ScreenFontUnit;

namespace {

// Used when the mode's cell height falls outside 4..200, and as the height of the probe font in
// SetTerminalFont.
constexpr int32_t kDefaultFontHeight = 16;
// Faces tried when the system has no fixed-pitch font of the settings' face.
constexpr std::array<const wchar_t*, 2> kFallbackFaces = {L"Courier New", L"DejaVu Sans Mono"};

// Converts through the system ANSI code page in two passes: the first call only counts the wide
// characters, the second fills them. A failed count gives 0, so the result is an empty string.
std::wstring AnsiToWide(std::string_view text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(std::max(n, 0)), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// The face cut to what the font API takes.
std::wstring ApiFace(const std::wstring& face) {
    // wchar_t is 16 bits on Windows, so the face's buffer is read as char16_t for CutFaceName and
    // widened back one unit at a time.
    std::u16string cut = CutFaceName(
        std::u16string_view(reinterpret_cast<const char16_t*>(face.data()), face.size()));
    return std::wstring(cut.begin(), cut.end());
}

// The caller owns the returned font and must delete it; the result is null when CreateFontW fails.
// Weight follows ScreenFontUnit.FontBold and the charset follows the settings, so these must be
// set before a font is made.
HFONT MakeFont(const std::wstring& face, int32_t height, int32_t width, bool underline = false) {
    const auto& s = commands::Settings;
    DWORD pitch = s.VariableFonts ? DEFAULT_PITCH : FIXED_PITCH;
    return CreateFontW(height, width, 0, 0, ScreenFontUnit.FontBold ? FW_BOLD : FW_NORMAL, FALSE,
                       underline, FALSE, s.ScreenFontCharset, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, pitch | FF_MODERN,
                       ApiFace(face).c_str());
}

// Selects font into a screen DC for the callback.
template <typename F>
auto WithScreenDC(HFONT font, F&& f) {
    // The old object is selected back before the DC is released, so the font is no longer selected
    // anywhere and the caller may delete it afterwards.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    auto result = f(dc);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return result;
}

// True when the system gave the face asked for, and (unless variable fonts are
// allowed) it is fixed pitch.
bool FaceAsAskedFor(HFONT font, const std::wstring& face, std::wstring& got) {
    TEXTMETRICW metrics{};
    got = WithScreenDC(font, [&](HDC dc) {
        wchar_t name[LF_FACESIZE] = {};
        GetTextFaceW(dc, LF_FACESIZE, name);
        GetTextMetricsW(dc, &metrics);
        return std::wstring(name);
    });
    // TMPF_FIXED_PITCH set means a variable-pitch font.
    bool fixed = (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
    // Both tests must hold: the face name the system reports matches the one asked for (case
    // ignored), and the font is fixed pitch unless variable fonts are allowed.
    return (fixed || commands::Settings.VariableFonts) && lstrcmpiW(got.c_str(), face.c_str()) == 0;
}

// A font of the face, or of a face every system has when the system would
// substitute another; the face made goes to ScreenFontUnit.FontFace.
HFONT MakeScreenFont(const std::wstring& face, int32_t height, int32_t width) {
    // Tries the given face, then the two fallbacks. Each font made replaces and deletes the
    // previous one, so the last one made is kept even when none is exact. The loop stops at the
    // first exact match. Example: a face the system lacks comes back as another face, which is not
    // exact; Courier New is tried next and, if exact, kept with FontFace "Courier New". An empty
    // face is skipped.
    HFONT chosen = nullptr;
    std::wstring chosenFace;
    std::array<std::wstring, 3> faces = {face, kFallbackFaces[0], kFallbackFaces[1]};
    for (const std::wstring& f : faces) {
        if (f.empty()) continue;
        HFONT font = MakeFont(f, height, width);
        if (!font) continue;
        std::wstring got;
        bool exact = FaceAsAskedFor(font, f, got);
        if (chosen) DeleteObject(chosen);
        chosen = font;
        chosenFace = got;
        if (exact) break;
    }
    // chosenFace is the name the system reported, not the name asked for. A null result leaves
    // FontFace as it was.
    if (chosen) ScreenFontUnit.FontFace = chosenFace;
    return chosen;
}

// Replaces the screen font; the old one and the fallback fonts made from it go.
bool ReplaceScreenFont(HFONT font) {
    // A null font changes nothing. The fallback fonts and the font ranges are dropped before the
    // switch, and the new font is measured at the end, so WindowPaint's cell metrics always
    // describe the font now held. A failed delete only shows a message; the result is still true.
    if (!font) return false;
    FreeFallbackFonts();
    HFONT old = ScreenFontUnit.ScreenFont;
    ScreenFontUnit.ScreenFont = font;
    ForgetScreenFontRanges();
    if (old && !DeleteObject(old)) Neighbours.MessageBox("Cannot delete font");
    MeasureScreenFont();
    return true;
}

// Modes of up to 80 columns use Zoomed80; wider modes use Zoomed132.
bool ModeZoomed() {
    const auto& s = commands::Settings;
    return (ConsoleScreen.Cols <= 80 ? s.Zoomed80 : s.Zoomed132) != 0;
}

// The mode's cell size from the settings: height and width for 80 columns, then the wide mode.
void ModeCellSize(int32_t& height, int32_t& width) {
    // FontCellSize holds {height, width} for 80 columns at 0..1 and for the wide mode at 2..3. A
    // wide pair with height 0 borrows the 80-column pair. Example: {16, 8, 0, 0} in a 132-column
    // mode gives height 16, width 8. A width below 0 or above the height becomes 0, which lets
    // CreateFontW pick the width.
    const auto& s = commands::Settings;
    size_t at = ConsoleScreen.Cols <= 80 ? 0 : 2;
    height = s.FontCellSize[at].Get();
    width = s.FontCellSize[at + 1].Get();
    if (at == 2 && height == 0) {
        height = s.FontCellSize[0].Get();
        width = s.FontCellSize[1].Get();
    }
    if (height < 4 || height > 200) height = kDefaultFontHeight;
    if (width < 0 || width > height) width = 0;
}

RECT WorkArea() {
    RECT area{};
    // With several monitors this is the whole virtual screen, taskbar included. With one monitor
    // it is the work area, or the full screen size if that query fails.
    if (GetSystemMetrics(SM_CMONITORS) > 1) {
        area.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
        area.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        area.right = area.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
        area.bottom = area.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    } else if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
        area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    return area;
}

bool BarShown(HWND window, LONG style) {
    return (GetWindowLongPtrW(window, GWL_STYLE) & style) != 0;
}

// The face is captured by value, so the callback outlives the caller's string. Each call makes a
// throwaway font, reads its metrics and deletes it; the result is false when no font could be
// made.
FontMeasure Measurer(const std::wstring& face) {
    return [face](int32_t height, int32_t width, FontMetrics& m) {
        HFONT font = MakeFont(face, height, width);
        if (!font) return false;
        TEXTMETRICW tm = WithScreenDC(font, [](HDC dc) {
            TEXTMETRICW t{};
            GetTextMetricsW(dc, &t);
            return t;
        });
        DeleteObject(font);
        m = {tm.tmHeight, tm.tmExternalLeading, tm.tmAveCharWidth, tm.tmAscent};
        return true;
    };
}

// Carries the table and the TrueType flag through the enumeration's LPARAM.
struct SizeEnumeration {
    FontSizeTableState* Table;
    bool TrueType = false;
};

// Adds each enumerated font's logical height and width. TrueType reflects only the last font
// reported. Returning 0 stops the enumeration once the table holds kMaxFontSizes - 1 entries.
int CALLBACK AddFontSize(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM param) {
    auto& e = *reinterpret_cast<SizeEnumeration*>(param);
    e.TrueType = (type & TRUETYPE_FONTTYPE) != 0;
    InsertFontSize(*e.Table, lf->lfHeight, lf->lfWidth);
    return e.Table->Count < kMaxFontSizes - 1 ? 1 : 0;
}

// The size and face the screen font was made with.
MadeFont ScreenFontMade() {
    // Reads the LOGFONT back from the handle, giving the size that was requested rather than the
    // cell that was measured. The result is empty when there is no font or the read is short. The
    // face is copied up to its terminator or LF_FACESIZE.
    LOGFONTW lf{};
    if (!ScreenFontUnit.ScreenFont ||
        GetObjectW(ScreenFontUnit.ScreenFont, sizeof lf, &lf) != sizeof lf)
        return {};
    std::u16string face;
    for (const wchar_t* c = lf.lfFaceName; *c != 0 && c < lf.lfFaceName + LF_FACESIZE; ++c)
        face.push_back(static_cast<char16_t>(*c));
    return {{lf.lfHeight, lf.lfWidth}, face};
}

}  // namespace

// Both values are 0 when there is no screen font.
void ScreenFontRequestSize(int32_t& height, int32_t& width) {
    const MadeFont made = ScreenFontMade();
    height = made.Size.Height;
    width = made.Size.Width;
}

// Without a font, the previous metrics stay. MeasureCell takes the maximised flag and
// ZoomCellHeight, so both must be current before this is called after a resize.
void MeasureScreenFont() {
    auto& u = ScreenFontUnit;
    if (!u.ScreenFont) return;
    TEXTMETRICW tm = WithScreenDC(u.ScreenFont, [](HDC dc) {
        TEXTMETRICW t{};
        GetTextMetricsW(dc, &t);
        return t;
    });
    CellSize cell = MeasureCell({tm.tmHeight, tm.tmExternalLeading, tm.tmAveCharWidth, tm.tmAscent},
                                u.Maximised, u.ZoomCellHeight);
    auto& p = WindowPaint;
    p.CellWidth = cell.CellWidth;
    p.FontHeight = cell.FontHeight;
    p.CellHeight = cell.CellHeight;
    u.LineHeight = cell.LineHeight;
    u.FontAscent = tm.tmAscent;
    u.FontCharset = tm.tmCharSet;
}

// The fallback list is parsed only while no fallbacks are held, so a changed list in the settings
// is not read again until they are gone.
bool CreateScreenFont() {
    auto& u = ScreenFontUnit;
    const auto& s = commands::Settings;
    u.FontBold = s.FontOption[0] != 0;
    if (ScreenGlyphs.Fallbacks.Items.empty()) ParseScreenFallbackFonts(s.FontFallbackList.View());
    int32_t height = 0;
    int32_t width = 0;
    ModeCellSize(height, width);
    return ReplaceScreenFont(MakeScreenFont(AnsiToWide(s.ScreenFontName.View()), height, width));
}

// The handle is cleared even when DeleteObject fails. With no font, the result is true.
bool DeleteScreenFont() {
    FreeFallbackFonts();
    ForgetScreenFontRanges();
    if (!ScreenFontUnit.ScreenFont) return true;
    bool deleted = DeleteObject(ScreenFontUnit.ScreenFont) != 0;
    ScreenFontUnit.ScreenFont = nullptr;
    return deleted;
}

// Enumerates the face that was actually made, under DEFAULT_CHARSET, and rebuilds the table from
// scratch.
void BuildFontSizeTable() {
    auto& table = FontSizeTable;
    table.Count = 0;
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    std::wstring face = ApiFace(ScreenFontUnit.FontFace);
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    SizeEnumeration e{&table};
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &lf, AddFontSize, reinterpret_cast<LPARAM>(&e), 0);
    ReleaseDC(nullptr, dc);
    // Stays false when the enumeration reports nothing.
    ScreenFontUnit.TrueTypeFont = e.TrueType;
    // A scalable face reports one size: its sizes are found by making them.
    if (table.Count <= 1) BuildScalableSizes(table, Measurer(ScreenFontUnit.FontFace));
}

bool SetTerminalFont(HWND window, const std::string& word1, const std::string& word2,
                     const std::string& word3) {
    auto& u = ScreenFontUnit;
    auto& s = commands::Settings;
    // Glyph ranges of the current font are dropped first, since the face or size may change below.
    ForgetScreenFontRanges();
    std::wstring face = AnsiToWide(s.ScreenFontName.View());
    if (!face.empty()) u.FontFace = face;
    // The sizes are those of the face the font is made in: a face the system
    // lacks would list none, or the sizes of whatever face it stands in for.
    if (HFONT probe = MakeScreenFont(u.FontFace, kDefaultFontHeight, 0)) DeleteObject(probe);
    // Built from the face the probe just settled in FontFace.
    BuildFontSizeTable();
    const std::string words[] = {word1, word2, word3};
    FontRequest request;
    bool parsed = ApplyFontWords(FontSizeTable, WindowPaint.CellWidth, WindowPaint.FontHeight,
                                 words, request);
    // Bold is taken from the request even when the words fail to parse.
    u.FontBold = request.Bold;
    // The last step is read and then cleared, so any command that is not itself a step breaks the
    // chain that UndoesLastStep checks.
    const FontStep last = u.LastStep;
    u.LastStep = {};
    if (!parsed) return false;
    const MadeFont before = ScreenFontMade();
    const int32_t step = LoneSizeStep(words);
    // An undoing step restores the exact size recorded before the last step. LARGER then SMALLER
    // therefore returns to the font that was made, not to a neighbour in the table.
    const bool stepBack = UndoesLastStep(last, step, before);
    if (stepBack) {
        request.Height = last.Before.Size.Height;
        request.Width = last.Before.Size.Width;
    }
    const FontSize cellBefore{WindowPaint.FontHeight, WindowPaint.CellWidth};
    // True when the request would give the cell already shown, even though a step was asked for.
    const bool stays =
        !stepBack && step != 0 && FontSize{request.Height, request.Width} == cellBefore;
    if (stays && before.Size.Height != 0) {
        // No size that way: the font is made again as it was made, not at its
        // measure, which a scalable face may turn into a pixel less.
        request.Height = before.Size.Height;
        request.Width = before.Size.Width;
    }
    // A face word replaces the settings' face and charset, so CreateScreenFont later makes the
    // same face.
    if (!request.Face.empty()) {
        s.ScreenFontName = request.Face;
        s.ScreenFontCharset = 1;
        u.FontFace = AnsiToWide(request.Face);
    }
    // On failure the old font stays in place.
    if (!ReplaceScreenFont(MakeScreenFont(u.FontFace, request.Height, request.Width))) return false;
    // A scalable face may make an entry a pixel smaller than it measured, the
    // same cell as before: the step goes on to the next entry that way.
    FontSize at{request.Height, request.Width};
    // Steps on through the table while the cell still measures as before. The loop stops when
    // NextFontSize returns a negative index, which ends it at the table's end.
    while (step != 0 && !stepBack && !stays &&
           FontSize{WindowPaint.FontHeight, WindowPaint.CellWidth} == cellBefore) {
        const int32_t next = NextFontSize(FontSizeTable, at, step);
        if (next < 0) break;
        at = FontSizeTable.Entries[next];
        if (!ReplaceScreenFont(MakeScreenFont(u.FontFace, at.Height, at.Width))) return false;
    }
    // Records the step with the sizes before and after, for UndoesLastStep on the next command.
    if (step != 0 && !stepBack) u.LastStep = {step, before, ScreenFontMade()};
    // With no window, only the font changes.
    if (!window) return true;
    // Maximising an unmaximised window brings a WM_SIZE that refits the font. A window already
    // maximised gets no size change, so WindowSized is called directly with its client size.
    if (!ModeZoomed()) {
        FitWindowToScreen(window);
    } else if (!IsZoomed(window)) {
        ShowWindow(window, SW_MAXIMIZE);
    } else {
        RECT client{};
        GetClientRect(window, &client);
        WindowSized(window, client.right, client.bottom, true);
        InvalidateRect(window, nullptr, TRUE);
    }
    return true;
}

// The window is restored and Maximised cleared before measuring, so MeasureCell gives the
// unmaximised cell. The cell height is then set to the font height.
void FitWindowToScreen(HWND window) {
    if (!window) return;
    auto& p = WindowPaint;
    const auto& s = ConsoleScreen;
    const auto& settings = commands::Settings;
    int32_t fx = GetSystemMetrics(SM_CXSIZEFRAME);
    int32_t fy = GetSystemMetrics(SM_CYSIZEFRAME);
    RECT area = WorkArea();
    if (IsZoomed(window)) ShowWindow(window, SW_RESTORE);
    ScreenFontUnit.Maximised = false;
    MeasureScreenFont();
    p.CellHeight = p.FontHeight;
    CellSize cell{p.CellWidth, p.CellHeight, p.FontHeight, ScreenFontUnit.LineHeight};
    FitPlan plan =
        PlanFitWindow(s.Cols, s.Rows, cell, fx, fy, area.right - area.left, area.bottom - area.top);
    p.LeftPad = plan.LeftPad;
    p.TopPad = p.BottomPad = plan.VerticalPad;
    RECT frame{0, 0, plan.ClientWidth, plan.ClientHeight};
    DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    // The frame without scroll bars: the layout shows them when the cells need them.
    AdjustWindowRectEx(&frame, style & ~(WS_HSCROLL | WS_VSCROLL), GetMenu(window) != nullptr,
                       exStyle);
    int32_t width = frame.right - frame.left;
    int32_t height = frame.bottom - frame.top;
    RECT now{};
    GetWindowRect(window, &now);
    int32_t left = now.left;
    int32_t top = now.top;
    // A first saved value of 0x8000 means no saved position. The values are read as int16_t, so
    // positions left of or above the primary monitor stay negative.
    const auto& saved = s.Cols <= 80 ? settings.WindowRect80 : settings.WindowRectWide;
    if (settings.TrackWindow && saved[0].Get() != 0x8000) {
        left = static_cast<int16_t>(saved[0].Get());
        top = static_cast<int16_t>(saved[1].Get());
    }
    // The window is pushed into the work area. One too large still starts no further out than the
    // frame width. Example: area 0..1920, width 2000, fx 4 gives left = max(-4, -80) = -4.
    left = std::max<int32_t>(left, area.left);
    top = std::max<int32_t>(top, area.top);
    if (left + width > area.right) left = std::max<int32_t>(area.left - fx, area.right - width);
    if (top + height > area.bottom) top = std::max<int32_t>(area.top - fy, area.bottom - height);
    SetWindowPos(window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // A menu bar that wrapped takes client height: corrected once.
    RECT client{};
    GetClientRect(window, &client);
    // Runs only when a client height came back and differs from the plan.
    if (client.bottom != plan.ClientHeight && client.bottom > 0)
        SetWindowPos(window, nullptr, 0, 0, width, height + plan.ClientHeight - client.bottom,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    InvalidateRect(window, nullptr, TRUE);
}

// The client size is stored even when minimised. The maximised flag and the mode's zoom setting
// change only when the window is not minimised.
void WindowSized(HWND window, int32_t width, int32_t height, bool maximised) {
    auto& p = WindowPaint;
    auto& s = ConsoleScreen;
    auto& u = ScreenFontUnit;
    auto& settings = commands::Settings;
    p.ClientWidth = width;
    p.ClientHeight = height;
    if (IsIconic(window)) return;
    u.Maximised = maximised;
    (s.Cols <= 80 ? settings.Zoomed80 : settings.Zoomed132) = maximised ? 1 : 0;
    int32_t fx = GetSystemMetrics(SM_CXSIZEFRAME);
    int32_t fy = GetSystemMetrics(SM_CYSIZEFRAME);
    // At least 1, so the divisions below cannot divide by zero.
    const int32_t cols = std::max(s.Cols, 1);
    const int32_t rows = std::max(s.Rows, 1);
    if (maximised) {
        // A shown bar's size is added back, so the cell fit uses the whole client. Example: width
        // 1903 with a 17-pixel vertical bar and 80 columns gives 1920 / 80 = 24.
        int32_t fitW =
            (width + (BarShown(window, WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0)) / cols;
        int32_t fitH =
            (height + (BarShown(window, WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0)) / rows;
        u.ZoomCellHeight = std::max(fitH, 1);
        BuildFontSizeTable();
        int32_t startHeight = fitH;
        int32_t startWidth = 0;
        // A non-TrueType face with listed sizes starts from the largest size that fits. Otherwise
        // the search starts at the fitted height with width 0.
        if (!u.TrueTypeFont && FontSizeTable.Count > 0) {
            FontSize size = LargestSizeWithin(FontSizeTable, fitW, fitH);
            startHeight = size.Height;
            startWidth = size.Width;
        }
        FittedFont fitted;
        // MakeFont is used, not MakeScreenFont, so no fallback face is tried. If the fit fails,
        // the current font stays.
        if (fitW > 0 && fitH > 0 &&
            FitFontToCells(fitW, fitH, startHeight, startWidth, u.ZoomCellHeight,
                           Measurer(u.FontFace), fitted))
            ReplaceScreenFont(MakeFont(u.FontFace, fitted.Height, fitted.Width));
        MeasureScreenFont();
        // Centres the cells; the margin is 0 when the cells overflow.
        p.LeftPad = std::max(0, (width - cols * p.CellWidth) / 2);
        p.TopPad = p.BottomPad = std::max(0, (height - rows * p.CellHeight) / 2);
    } else {
        // Leaving the maximised state returns the font to the mode's size from the settings.
        if (TerminalWindowUnit.Restoring) {
            int32_t h = 0;
            int32_t w = 0;
            ModeCellSize(h, w);
            ReplaceScreenFont(MakeScreenFont(u.FontFace, h, w));
        }
        MeasureScreenFont();
        // Leftover room is shared equally on both sides, up to the frame's size.
        p.LeftPad = CentredMargin(width, cols * p.CellWidth, fx);
        p.TopPad = p.BottomPad = CentredMargin(height, rows * p.CellHeight, fy);
    }
    CellSize cell{p.CellWidth, p.CellHeight, p.FontHeight, u.LineHeight};
    VisibleCells v = CountVisibleCells(width, height, p.LeftPad, p.TopPad, cell, s.Cols, s.Rows);
    p.VisibleCols = v.Cols;
    p.VisibleRows = v.Rows;
    p.MaxViewCol = v.MaxViewCol;
    p.MaxViewRow = v.MaxViewRow;
    // Clamped so the view never starts beyond the new limits.
    s.ViewCol = std::min(s.ViewCol, p.MaxViewCol);
    s.ViewRow = std::min(s.ViewRow, p.MaxViewRow);
    // Posted, so RelayoutWindow runs from the message loop after this returns, with the limits as
    // parameters.
    PostMessageW(window, WM_RELAYOUT, p.MaxViewCol, p.MaxViewRow);
}

// Decides the bars from the client size without them. Example: bare width 800, cell width 10, no
// padding and 80 columns fit, so no horizontal bar. A vertical bar (17 pixels) then leaves 783
// pixels, 78 columns, so the horizontal bar is needed too, and rows are counted again without its
// height.
void RelayoutWindow(HWND window) {
    if (!window) return;
    auto& p = WindowPaint;
    const auto& s = ConsoleScreen;
    MeasureScreenFont();
    RECT client{};
    GetClientRect(window, &client);
    const int32_t barW = GetSystemMetrics(SM_CXVSCROLL);
    const int32_t barH = GetSystemMetrics(SM_CYHSCROLL);
    // The client size without either bar.
    const int32_t bareW = client.right + (BarShown(window, WS_VSCROLL) ? barW : 0);
    const int32_t bareH = client.bottom + (BarShown(window, WS_HSCROLL) ? barH : 0);
    auto colsIn = [&](int32_t w) { return (w - 2 * p.LeftPad) / std::max(p.CellWidth, 1); };
    auto rowsIn = [&](int32_t h) { return (h - 2 * p.TopPad) / std::max(p.CellHeight, 1); };
    bool needH = colsIn(bareW) < s.Cols;
    bool needV = rowsIn(needH ? bareH - barH : bareH) < s.Rows;
    if (needV && !needH && colsIn(bareW - barW) < s.Cols) {
        needH = true;
        needV = rowsIn(bareH - barH) < s.Rows;
    }
    int32_t w = needV ? bareW - barW : bareW;
    int32_t h = needH ? bareH - barH : bareH;
    // The view's limit is the number of cells that do not fit; it is 0 when no bar is needed.
    p.MaxViewCol = needH ? std::max(0, s.Cols - std::max(colsIn(w), 0)) : 0;
    p.MaxViewRow = needV ? std::max(0, s.Rows - std::max(rowsIn(h), 0)) : 0;
    ShowScrollBars(window, p.MaxViewCol, p.MaxViewRow);
}

// Each bar's range is set without a redraw; setting the position redraws it. A bar whose limit is
// 0 is hidden.
void ShowScrollBars(HWND window, int32_t maxCol, int32_t maxRow) {
    if (!window) return;
    const int32_t maxima[2] = {maxCol, maxRow};
    const int32_t positions[2] = {ConsoleScreen.ViewCol, ConsoleScreen.ViewRow};
    for (int bar = 0; bar < 2; ++bar) {
        int kind = bar == 0 ? SB_HORZ : SB_VERT;
        if (maxima[bar] > 0) {
            SetScrollRange(window, kind, 0, maxima[bar], FALSE);
            SetScrollPos(window, kind, positions[bar], TRUE);
            ShowScrollBar(window, kind, TRUE);
        } else {
            ShowScrollBar(window, kind, FALSE);
        }
    }
}

}  // namespace console
