// Text of a right-to-left script printed through the program's own printer
// device: the glyphs it records in a metafile, and its ink in a memory bitmap
// compared with the same characters drawn in a known visual order.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/settings_record.h"
#include "printing/engine/print_device.h"
#include "printing/engine/print_engine_units.h"
#include "printing/print_interface.h"
#include "printing/win32/print_device_win32.h"
#include "memory_canvas.h"

namespace {

constexpr int kWidth = 900, kHeight = 120;
constexpr const char* kFace = "DejaVu Sans";

struct Canvas : win32_test::MemoryCanvas {
    Canvas() : MemoryCanvas(kWidth, kHeight) { SetBkMode(Dc, TRANSPARENT); }

    // The inked pixels, moved so that the ink's top left corner is at (0, 0).
    std::vector<std::vector<bool>> Ink() const {
        int left = kWidth, top = kHeight;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (Dark(x, y)) left = std::min(left, x), top = std::min(top, y);
        std::vector<std::vector<bool>> ink(kHeight, std::vector<bool>(kWidth, false));
        for (int y = top; y < kHeight; ++y)
            for (int x = left; x < kWidth; ++x) ink[y - top][x - left] = Dark(x, y);
        return ink;
    }
    bool Dark(int x, int y) const { return GetPixel(Dc, x, y) != RGB(255, 255, 255); }
};

// The ink of each letter from the left: the inked pixels of each group of
// columns that blank columns separate.
std::vector<int> Letters(const std::vector<std::vector<bool>>& ink) {
    std::vector<int> letters;
    bool inLetter = false;
    for (int x = 0; x < kWidth; ++x) {
        int column = 0;
        for (int y = 0; y < kHeight; ++y) column += ink[y][x];
        if (column > 0 && !inLetter) letters.push_back(0);
        if (column > 0) letters.back() += column;
        inLetter = column > 0;
    }
    return letters;
}

// The characters drawn one after another from the left, as they stand.
std::vector<std::vector<bool>> VisualInk(const std::wstring& visual) {
    Canvas c;
    HFONT font = CreateFontA(-40, 0, 0, 0, 400, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, kFace);
    HGDIOBJ old = SelectObject(c.Dc, font);
    ExtTextOutW(c.Dc, 20, 20, ETO_IGNORELANGUAGE, nullptr, visual.c_str(),
                static_cast<UINT>(visual.size()), nullptr);
    SelectObject(c.Dc, old);
    DeleteObject(font);
    return c.Ink();
}

// A page of the program's printer device on a drawing context: a right-to-left
// job whose runs of Hebrew or Arabic are placed when placement is on.
void StartPage(HDC dc, double pitch, bool placement) {
    commands::ResetSettingsToDefaults();
    printing::ResetPrintEngine();
    printing::InstallWin32PrintDevice();
    printing::BeginPrinterDrawingOn(dc);
    printing::FontRequest request;
    request.Height = -40;
    request.Face = kFace;
    request.Charset = DEFAULT_CHARSET;
    printing::FontMetrics got;
    ASSERT_TRUE(printing::Device().SelectFont(request, got));
    ASSERT_EQ(got.Face, kFace);
    auto& j = printing::PrintJob;
    j.HasDC = true;
    j.PrintMode = printing::ModeGdi;
    j.PageState = 2;
    j.DpiX = j.DpiY = 300;
    j.CharWidth = pitch;
    j.LeftMargin = j.BaseLeftMargin = 0;
    j.RightMargin = j.BaseRightMargin = kWidth - 20;
    j.PageBottom = kHeight;
    j.FontSize = 10;
    j.LineHeight = 50;
    j.PrintRightToLeft = true;
    j.BidiPlacement = placement;
    j.PrintX = j.RightMargin;
    j.PrintY = 20;
}

struct TextRecord {
    bool GlyphIndices = false;
    std::vector<uint16_t> Chars;
};

int CALLBACK CollectText(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) {
    if (record->iType != EMR_EXTTEXTOUTW) return 1;
    const auto* text = reinterpret_cast<const EMREXTTEXTOUTW*>(record);
    TextRecord r;
    r.GlyphIndices = (text->emrtext.fOptions & ETO_GLYPH_INDEX) != 0;
    const auto* chars = reinterpret_cast<const uint16_t*>(reinterpret_cast<const BYTE*>(record) +
                                                          text->emrtext.offString);
    r.Chars.assign(chars, chars + text->emrtext.nChars);
    reinterpret_cast<std::vector<TextRecord>*>(data)->push_back(r);
    return 1;
}

const std::u16string kHebrew = u"\u05D0\u05D1\u05D2\u05D3";

// A Hebrew run of a right-to-left job goes out as the glyphs of its letters in
// visual order, the last letter leftmost, in fixed and proportional pitch; with
// the placement off it goes out as text.
TEST(PrintTextWin32, AHebrewRunGoesOutAsGlyphsInVisualOrder) {
    for (const double pitch : {0.0, 10.0}) {
        for (const bool placement : {true, false}) {
            SCOPED_TRACE(std::string(pitch == 0 ? "proportional" : "fixed") +
                         (placement ? ", placed" : ", not placed"));
            HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
            ASSERT_NE(dc, nullptr);
            StartPage(dc, pitch, placement);
            std::vector<WORD> own(kHebrew.size());
            GetGlyphIndicesW(dc, reinterpret_cast<const wchar_t*>(kHebrew.c_str()),
                             static_cast<int>(kHebrew.size()), own.data(), 0);
            EXPECT_TRUE(printing::PrintWrapped(kHebrew));
            printing::EndPrinterDrawingOn();
            HENHMETAFILE emf = CloseEnhMetaFile(dc);
            ASSERT_NE(emf, nullptr);
            std::vector<TextRecord> texts;
            EnumEnhMetaFile(nullptr, emf, CollectText, &texts, nullptr);
            DeleteEnhMetaFile(emf);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].GlyphIndices, placement);
            if (placement) {
                EXPECT_EQ(texts[0].Chars, std::vector<uint16_t>(own.rbegin(), own.rend()));
            } else {
                EXPECT_EQ(texts[0].Chars, std::vector<uint16_t>(kHebrew.begin(), kHebrew.end()));
            }
        }
    }
    printing::ResetPrintEngine();
}

// On a page the placed run shows its letters from the right, and ends at the
// right margin.
TEST(PrintTextWin32, APlacedHebrewRunReadsFromTheRightMargin) {
    const auto visual = VisualInk(L"\u05D3\u05D2\u05D1\u05D0");
    const auto reading = VisualInk(L"\u05D0\u05D1\u05D2\u05D3");
    ASSERT_EQ(Letters(visual).size(), 4u);
    ASSERT_NE(Letters(visual), Letters(reading));
    Canvas page;
    StartPage(page.Dc, 0, true);
    EXPECT_TRUE(printing::PrintWrapped(kHebrew));
    printing::EndPrinterDrawingOn();
    const auto printed = page.Ink();
    EXPECT_EQ(Letters(printed), Letters(visual));
    EXPECT_NE(Letters(printed), Letters(reading));
    int right = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (page.Dark(x, y)) right = std::max(right, x);
    EXPECT_LE(right, printing::PrintJob.RightMargin);
    EXPECT_GT(right, printing::PrintJob.RightMargin - 20);
    printing::ResetPrintEngine();
}

// No default printer: the search is asked of the print system once (it can take seconds, and a
// host may ask to print with every line); the failure is kept until the default printer or the
// printer list changes in the user's registry, then the printer is found at once.
TEST(PrinterChoiceWin32, NoDefaultPrinterIsRememberedUntilThePrintersChange) {
    constexpr wchar_t kWindowsKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kWindowsKey, 0, nullptr, 0,
                              KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    wchar_t saved[512] = {};
    DWORD savedSize = sizeof saved;
    const bool hadDevice =
        RegQueryValueExW(key, L"Device", nullptr, nullptr, reinterpret_cast<BYTE*>(saved),
                         &savedSize) == ERROR_SUCCESS;
    RegDeleteValueW(key, L"Device");
    printing::InstallWin32PrintDevice();
    auto search = [] {
        printing::PrinterSelection selection;
        uint32_t error = 0;
        const bool found = printing::Device().DefaultPrinter(selection, error);
        return found ? selection.Names : std::string();
    };
    if (!search().empty()) {
        RegCloseKey(key);
        GTEST_SKIP() << "this system has a printer";
    }
    const DWORD start = GetTickCount();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(search(), "");
    const DWORD took = GetTickCount() - start;
    EXPECT_LT(took, 20u) << "each search asked the print system again";
    std::printf("20 searches without a printer: %lu ms\n", static_cast<unsigned long>(took));

    const wchar_t device[] = L"VZ Nowhere,winspool,FILE:";
    RegSetValueExW(key, L"Device", 0, REG_SZ, reinterpret_cast<const BYTE*>(device), sizeof device);
    EXPECT_NE(search().find("VZ Nowhere"), std::string::npos) << "the new default was not found";
    RegDeleteValueW(key, L"Device");
    EXPECT_EQ(search(), "");
    if (hadDevice)
        RegSetValueExW(key, L"Device", 0, REG_SZ, reinterpret_cast<const BYTE*>(saved), savedSize);
    RegCloseKey(key);
}

}  // namespace
