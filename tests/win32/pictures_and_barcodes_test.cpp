// The background picture on the real terminal window: loaded from a BMP file,
// shown under the cells (text over it, its pixels where the cells are blank),
// brightened, and removed again, checked by pixel probes; a metafile made here
// played into a memory bitmap; a barcode drawn on a device context.
#include "printing/pictures/background_picture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "printing/barcodes/barcode_printing.h"
#include "printing/barcodes/linear_barcode.h"
#include "printing/barcodes/win32/gdi_barcode_canvas.h"
#include "printing/pictures/win32/background_picture_win32.h"
#include "printing/pictures/win32/metafile_win32.h"
#include "terminal_window_fixture.h"

namespace {

using window_test::Pump;
using window_test::Shot;

// A 24-bit BMP of w x h: the left half red, the right half blue.
std::string WriteHalvesBmp(int w, int h) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "vz_halves.bmp";
    const int row = (w * 3 + 3) / 4 * 4;
    std::vector<uint8_t> bytes(14 + 40 + row * h, 0);
    bytes[0] = 'B', bytes[1] = 'M', bytes[10] = 54;
    BITMAPINFOHEADER info{};
    info.biSize = 40;
    info.biWidth = w;
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = 24;
    memcpy(&bytes[14], &info, 40);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bytes[54 + y * row + 3 * x + (x < w / 2 ? 2 : 0)] = 255;
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
}

class BackgroundPictureWin32 : public window_test::TerminalWindowFixture {};

TEST_F(BackgroundPictureWin32, ShowsAdjustsAndRemovesThePicture) {
    printing::InstallBackgroundPictureWin32();
    HWND window = QuietWindow();
    ASSERT_NE(window, nullptr);
    const std::string path = WriteHalvesBmp(200, 100);
    auto& s = commands::Settings;
    s.BmpFileName = path;
    s.BmpMode = 0;
    for (auto& v : s.BmpCellRect) v.Set(0);
    for (auto& v : s.BmpViewRect) v.Set(0);
    console::WriteString("over the picture");
    printing::LoadBackgroundPicture();
    ASSERT_TRUE(printing::BackgroundPictureLoaded());
    window_test::Repaint(window);
    Pump(100);
    Shot shot = window_test::TakeShot(window);
    shot.Save("background_picture");
    const auto& p = console::WindowPaint;
    const int left = p.LeftPad, top = p.TopPad;
    // At its own size from the top left of the cells: red, then blue, then the normal background.
    EXPECT_EQ(shot.At(left + 50, top + 60), 0xFF0000u);
    EXPECT_EQ(shot.At(left + 150, top + 60), 0x0000FFu);
    const uint32_t normal = Shot::Rgb(
        console::ConsoleScreen.ScreenPalette[console::PaletteBackground(console::NormalAttribute() & 0xFF)]);
    EXPECT_EQ(shot.At(left + 300, top + 150), normal);
    // The text of the first row is drawn over the red half.
    const console::PixelRect cell = CellPixels(0, 0);
    EXPECT_GT(shot.Count(cell, 0xFF0000u), 0);
    EXPECT_LT(shot.Count(cell, 0xFF0000u), Shot::Area(cell));

    // Brightness 2000 turns every channel white.
    s.BmpAdjustX.Set(2000);
    s.BmpAdjustY.Set(1000);
    printing::AdjustPicture();
    window_test::Repaint(window);
    Pump(100);
    shot = window_test::TakeShot(window);
    EXPECT_EQ(shot.At(left + 50, top + 60), 0xFFFFFFu);

    // The window takes the picture with it when it goes, and a new one starts without.
    console::DestroyTerminalWindow();
    Pump();
    EXPECT_FALSE(printing::BackgroundPictureLoaded());
    EXPECT_FALSE(console::WindowPaint.PictureShown);
    window = QuietWindow();
    ASSERT_NE(window, nullptr);
    window_test::Repaint(window);
    Pump(100);
    shot = window_test::TakeShot(window);
    EXPECT_EQ(shot.At(left + 50, top + 60), normal);
    printing::ResetBackgroundPicture();
    printing::ResetBackgroundPicturePort();
    console::WindowHandlers.DrawBackground = nullptr;
    console::WindowHandlers.Palette = nullptr;
    console::WindowHandlers.FreeBackground = nullptr;
    DeleteFileA(path.c_str());
}

TEST(MetafilesWin32, APlaceableMetafilePlaysIntoAMemoryBitmap) {
    // A metafile filling a 100 x 100 box white and its left half black.
    HDC recorder = CreateMetaFileA(nullptr);
    SetWindowOrgEx(recorder, 0, 0, nullptr);
    SetWindowExtEx(recorder, 100, 100, nullptr);
    SelectObject(recorder, GetStockObject(NULL_PEN));
    SelectObject(recorder, GetStockObject(WHITE_BRUSH));
    Rectangle(recorder, 0, 0, 101, 101);
    SelectObject(recorder, GetStockObject(BLACK_BRUSH));
    Rectangle(recorder, 0, 0, 51, 101);
    HMETAFILE recorded = CloseMetaFile(recorder);
    const UINT size = GetMetaFileBitsEx(recorded, 0, nullptr);
    std::vector<uint8_t> records(size);
    GetMetaFileBitsEx(recorded, size, records.data());
    DeleteMetaFile(recorded);
    std::vector<uint8_t> file(22, 0);
    const uint32_t key = printing::kPlaceableKey;
    memcpy(file.data(), &key, 4);
    const int16_t box[5] = {0, 0, 99, 99, 100};  // a box an inch square
    memcpy(&file[6], box, sizeof box);
    file.insert(file.end(), records.begin(), records.end());
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "vz_test.wmf";
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);

    HENHMETAFILE handle = nullptr;
    printing::PictureSize picture;
    ASSERT_TRUE(printing::LoadMetafile(path, handle, picture, 120));
    EXPECT_EQ(picture, (printing::PictureSize{120, 120}));
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 100, 100);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT all{0, 0, 100, 100};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    EXPECT_TRUE(printing::PlayMetafile(handle, memory, all, true));
    EXPECT_EQ(GetPixel(memory, 20, 50), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(memory, 80, 50), RGB(255, 255, 255));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);

    // A WMF whose records say they are longer than the file does not load.
    file.resize(file.size() - 4);
    f = fopen(path.c_str(), "wb");
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    EXPECT_FALSE(printing::LoadMetafile(path, handle, picture, 120));
    DeleteFileA(path.c_str());
}

}  // namespace

namespace {

// A barcode drawn on a device context covers the columns its bars promise.
TEST(BarcodesWin32, ABarcodeDrawsItsBarsOnADeviceContext) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 600, 300);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT all{0, 0, 600, 300};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    printing::BarcodeRequest r;
    r.Type = printing::bcEAN_13;
    r.Code = "590123412345";
    r.ResolutionX = r.ResolutionY = 200;
    r.X = r.Y = 0.5;
    r.BarHeight = 1;
    r.FontName = "Arial";
    int32_t width = 0;
    {
        printing::GdiBarcodeCanvas canvas(memory, 10);
        ASSERT_TRUE(printing::PrintBarcode(canvas, r, width));
    }
    printing::TStBarCode b;
    b.BarCodeType = printing::bcEAN_13;
    b.Code = r.Code;
    const int32_t module = b.ModuleDots(200);
    EXPECT_EQ(width, 95 * module);
    // Along a line through the bars, black exactly where the bar data put bars.
    int32_t x = 100;
    for (const printing::TStBarData& e : b.BarData()) {
        for (int32_t i = 0; i < e.Modules * module; ++i, ++x)
            ASSERT_EQ(GetPixel(memory, x, 130) == RGB(0, 0, 0), e.IsBar()) << x;
    }
    // The digits are written under the bars.
    int dark = 0;
    for (int y = 100 + 200 - 20; y < 300; ++y)
        for (int xx = 100; xx < 100 + width; ++xx) dark += GetPixel(memory, xx, y) == RGB(0, 0, 0);
    EXPECT_GT(dark, 0);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

}  // namespace
