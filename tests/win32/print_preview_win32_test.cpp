// The print preview's page as the Windows printer device draws it into a
// bitmap the size of the page window: the paper framed, grey strips outside
// the printable area, the text area outlined in red, the held text in it, and
// the printer's own context given back afterwards. Checked by pixel probes.
#include "printing/win32/print_preview_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "commands/settings_record.h"
#include "dialog_driving.h"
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

}  // namespace
