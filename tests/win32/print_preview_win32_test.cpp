// The print preview's page as the Windows printer device draws it into a
// bitmap the size of the page window: the paper framed, grey strips outside
// the printable area, the text area outlined in red, the held text in it, and
// the printer's own context given back afterwards. Checked by pixel probes.
#include "printing/win32/print_preview_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands/settings_record.h"
#include "dialog_driving.h"
#include "printing/engine/print_device.h"
#include "printing/engine/print_engine_units.h"
#include "printing/preview/print_preview.h"
#include "printing/print_interface.h"
#include "printing/win32/print_device_win32.h"

namespace {

TEST(PrintPreviewWin32, ThePageWindowShowsPaperStripsTextAreaAndText) {
    commands::ResetSettingsToDefaults();
    printing::ResetPrintEngine();
    printing::InstallWin32PrintDevice();
    // A letter page at 300 dpi printable from a quarter inch in, margins of an inch.
    printing::Preview = {2400, 3150, 2550, 3300, 1.0};
    auto& j = printing::PrintJob;
    j.HasDC = true;
    j.PrintMode = printing::ModeGdi;
    j.PageState = 2;
    j.DpiX = j.DpiY = 300;
    j.OffsetX = j.OffsetY = 75;
    j.LeftMargin = j.BaseLeftMargin = 225;
    j.RightMargin = j.BaseRightMargin = 2175;
    j.TopMargin = 225;
    j.PageBottom = 2925;
    j.FontSize = 24;
    j.LineHeight = 100;
    j.CharWidth = 14.4;
    j.FontFace = "Courier New";
    ASSERT_TRUE(printing::WizardBufferText("MMMMMMMMMMMMMMMMMMMM\r\n", printing::kTextAnsi, 0));
    j.PrintY = 1234;

    // 20 pixels an inch: the paper is 170 x 220 at (1, 1), the printable area starts at (6, 6).
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 172, 222);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    printing::DrawPreviewPage(dc, 172, 222);
    const auto at = [&](int x, int y) { return GetPixel(dc, x, y); };
    EXPECT_EQ(at(0, 100), RGB(0, 0, 0));           // the frame
    EXPECT_EQ(at(3, 100), RGB(224, 224, 224));     // left strip
    EXPECT_EQ(at(100, 3), RGB(224, 224, 224));     // top strip
    EXPECT_EQ(at(168, 100), RGB(224, 224, 224));   // right strip
    EXPECT_EQ(at(100, 216), RGB(224, 224, 224));   // bottom strip
    EXPECT_EQ(at(21, 100), RGB(255, 0, 0));        // the text area's left side
    EXPECT_EQ(at(100, 21), RGB(255, 0, 0));        // its top
    EXPECT_EQ(at(151, 100), RGB(255, 0, 0));       // its right side
    EXPECT_EQ(at(100, 160), RGB(255, 255, 255));   // paper
    int dark = 0;
    for (int y = 22; y < 30; ++y)
        for (int x = 22; x < 120; ++x) dark += GetRValue(at(x, y)) < 100 && GetBValue(at(x, y)) < 100;
    EXPECT_GT(dark, 20) << "the held line is not in the text area";
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    // The engine draws on the printer again (there is none here) and the job is as it was.
    EXPECT_EQ(printing::Device().Caps().DpiX, 0);
    EXPECT_EQ(j.DpiX, 300);
    EXPECT_EQ(j.PrintY, 1234);
    printing::ResetPrintEngine();
}

// A typed length is read wide: a number the ANSI code page spells only by its best fit (the
// full-width "２" as "2") is no number and changes nothing; a plain one moves the margin.
TEST(PrintPreviewWin32, ATypedLengthIsTakenAsTypedNeverByItsBestFit) {
    commands::ResetSettingsToDefaults();
    printing::ResetPrintEngine();
    printing::InstallWin32PrintDevice();
    printing::Preview = {2400, 3150, 2550, 3300, 1.0};
    auto& j = printing::PrintJob;
    j.DpiX = j.DpiY = 300;
    j.OffsetX = j.OffsetY = 75;
    j.LeftMargin = j.BaseLeftMargin = 225;
    j.RightMargin = j.BaseRightMargin = 2175;
    j.TopMargin = 225;
    j.PageBottom = 2925;
    j.LineHeight = 100;
    j.CharWidth = 14.4;
    // The margin before and after each edit, and what the field shows after it.
    static std::vector<int32_t> margins;
    static std::vector<std::string> shown;
    margins.clear();
    shown.clear();
    dialog_test::WhenDialogOpens([](HWND dialog) {
        for (const wchar_t* typed : {L"\xFF12", L"2"}) {
            margins.push_back(printing::PrintJob.BaseLeftMargin);
            SetDlgItemTextW(dialog, printing::PreviewLeft, typed);
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(printing::PreviewLeft, EN_KILLFOCUS),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, printing::PreviewLeft)));
            margins.push_back(printing::PrintJob.BaseLeftMargin);
            shown.push_back(dialog_test::Field(dialog, printing::PreviewLeft));
        }
        dialog_test::Press(dialog, IDCANCEL);
    });
    DialogBoxParamW(GetModuleHandleW(nullptr), L"PREVIEW", nullptr,
                    printing::PrintPreviewDialogProc, 0);
    ASSERT_EQ(margins.size(), 4u);
    EXPECT_EQ(margins[1], margins[0]) << "the best fit was taken: " << shown[0];
    EXPECT_NE(margins[3], margins[2]);
    EXPECT_NE(shown[0].find_first_of("0123456789"), std::string::npos) << shown[0];
    printing::ResetPrintEngine();
}

// A font file renamed: its family (and full name) replaced by name, with an ASCII PostScript
// name, for a face whose name the ANSI code page cannot spell. The new name table goes at the end
// of the file and the table directory points at it.
std::string RenamedFont(const std::string& font, const std::u16string& name) {
    const auto u16 = [](const std::string& b, size_t at) {
        return uint16_t(uint8_t(b[at]) << 8 | uint8_t(b[at + 1]));
    };
    const auto put16 = [](std::string& b, size_t at, uint16_t v) {
        b[at] = char(v >> 8);
        b[at + 1] = char(v);
    };
    const auto put32 = [](std::string& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char(v >> (24 - 8 * i));
    };
    const struct {
        uint16_t Id;
        std::u16string Text;
    } names[] = {{1, name}, {2, u"Regular"}, {3, name}, {4, name}, {6, u"VzRenamedMono"}};
    std::string table(6 + 12 * std::size(names), '\0'), strings;
    put16(table, 2, uint16_t(std::size(names)));
    put16(table, 4, uint16_t(table.size()));
    for (size_t i = 0; i < std::size(names); ++i) {
        const size_t record = 6 + 12 * i;
        put16(table, record, 3);           // Windows
        put16(table, record + 2, 1);       // Unicode BMP
        put16(table, record + 4, 0x409);   // US English
        put16(table, record + 6, names[i].Id);
        put16(table, record + 8, uint16_t(names[i].Text.size() * 2));
        put16(table, record + 10, uint16_t(strings.size()));
        for (char16_t c : names[i].Text) strings += {char(c >> 8), char(c)};
    }
    table += strings;
    std::string out = font;
    out.resize((out.size() + 3) & ~size_t(3), '\0');
    const size_t offset = out.size();
    out += table;
    for (size_t i = 0, count = u16(font, 4); i < count; ++i) {
        const size_t record = 12 + 16 * i;
        if (font.compare(record, 4, "name") != 0) continue;
        put32(out, record + 8, uint32_t(offset));
        put32(out, record + 12, uint32_t(table.size()));
    }
    return out;
}

// The printer's fixed-pitch faces are enumerated wide: a face the ANSI code page cannot spell
// is left out, since no face name the settings keep could ask for it, rather than listed by its
// best fit ("\u03A9mono" as "Omono"), which names another face or none.
TEST(PrintDeviceWin32, TheFaceListNamesNoFaceByItsBestFit) {
    std::ifstream in("Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSansMono.ttf",
                     std::ios::binary);
    if (!in) GTEST_SKIP() << "no DejaVu Sans Mono to rename";
    const std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string renamed = RenamedFont(font, u"\u03A9mono\U0001F600");
    DWORD added = 0;
    HANDLE loaded = AddFontMemResourceEx(const_cast<char*>(renamed.data()), DWORD(renamed.size()),
                                         nullptr, &added);
    ASSERT_NE(loaded, nullptr);
    // The renamed face is there for the system to list.
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    static bool listed;
    listed = false;
    EnumFontFamiliesExW(
        dc, &wanted,
        [](const LOGFONTW* f, const TEXTMETRICW*, DWORD, LPARAM) -> int {
            listed = listed || std::wstring(f->lfFaceName) == L"\x03A9mono\xD83D\xDE00";
            return 1;
        },
        0, 0);
    EXPECT_TRUE(listed) << "the system does not list the renamed face";

    commands::ResetSettingsToDefaults();
    printing::ResetPrintEngine();
    printing::InstallWin32PrintDevice();
    printing::BeginPrinterDrawingOn(dc);
    const std::vector<std::string> faces = printing::Device().FixedPitchFaces();
    printing::EndPrinterDrawingOn();
    EXPECT_FALSE(faces.empty());
    for (const std::string& face : faces) {
        EXPECT_EQ(face.find('?'), std::string::npos) << face;
        EXPECT_NE(face.rfind("Omono", 0), 0u) << face;
    }
    DeleteDC(dc);
    RemoveFontMemResourceEx(loaded);
    printing::ResetPrintEngine();
}

}  // namespace
