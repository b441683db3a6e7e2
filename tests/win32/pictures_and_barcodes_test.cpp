// The background picture on the real terminal window: loaded from a BMP file,
// shown under the cells (text over it, its pixels where the cells are blank),
// brightened, and removed again, checked by pixel probes; a metafile made here
// played into a memory bitmap; pictures of every BMP depth and a markup barcode
// drawn by the program's own window and printer code.
#include "printing/pictures/background_picture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "printing/barcodes/barcode_printing.h"
#include "printing/barcodes/linear_barcode.h"
#include "commands/settings_record.h"
#include "printing/engine/print_device.h"
#include "printing/engine/print_engine_units.h"
#include "printing/markup/overlays.h"
#include "printing/markup/print_markup.h"
#include "printing/pictures/picture_loading.h"
#include "ftp/file_url_stream.h"
#include "printing/pictures/win32/dib_win32.h"
#include "printing/print_interface.h"
#include "printing/win32/print_device_win32.h"
#include "printing/pictures/win32/background_picture_win32.h"
#include "printing/pictures/win32/metafile_win32.h"
#include "terminal_window_fixture.h"
#include "ui/clipboard/clipboard.h"
#include "ui/win32/menus_win32.h"
#include "memory_canvas.h"

namespace {

using window_test::Pump;
using window_test::Shot;

// A 24-bit BMP of w x h: the left half red, the right half blue; with tableEntries, a colour
// table of that many black entries beside the pixels.
std::string WriteHalvesBmp(int w, int h, int tableEntries = 0) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "vz_halves.bmp";
    const int row = (w * 3 + 3) / 4 * 4;
    const int pixels = 54 + 4 * tableEntries;
    std::vector<uint8_t> bytes(pixels + row * h, 0);
    bytes[0] = 'B', bytes[1] = 'M', bytes[10] = static_cast<uint8_t>(pixels);
    BITMAPINFOHEADER info{};
    info.biSize = 40;
    info.biWidth = w;
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biClrUsed = static_cast<DWORD>(tableEntries);
    memcpy(&bytes[14], &info, 40);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bytes[pixels + y * row + 3 * x + (x < w / 2 ? 2 : 0)] = 255;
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
    // A copy of the screen carries the palette the picture is drawn with beside its bitmap.
    ui::InstallWin32Menus();
    ui::CopyScreenToClipboard({1, 1, 10, 2}, 0, false);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_PALETTE));

    // Brightness 2000 turns every channel white.
    s.BmpAdjustX.Set(2000);
    s.BmpAdjustY.Set(1000);
    printing::AdjustPicture();
    window_test::Repaint(window);
    Pump(100);
    shot = window_test::TakeShot(window);
    EXPECT_EQ(shot.At(left + 50, top + 60), 0xFFFFFFu);
    // So does a picture of 24 bits that carries a colour table beside its pixels.
    WriteHalvesBmp(200, 100, 2);
    printing::LoadBackgroundPicture();
    ASSERT_TRUE(printing::BackgroundPictureLoaded());
    window_test::Repaint(window);
    Pump(100);
    shot = window_test::TakeShot(window);
    EXPECT_EQ(shot.At(left + 50, top + 60), 0xFFFFFFu);
    EXPECT_EQ(shot.At(left + 150, top + 60), 0xFFFFFFu);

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
    console::WindowHandlers.CopyPalette = nullptr;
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

// An enhanced metafile from a host: records whose counts, offsets or object indexes reach past
// their own bytes are left out (the system reads whatever they state), the rest still plays; a
// file whose records run past its end does not load.
struct EmfMaker {
    std::vector<uint8_t> bytes;
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Record(uint32_t type, std::vector<uint32_t> fields, uint32_t size = 0) {
        U32(type);
        U32(size ? size : static_cast<uint32_t>(8 + 4 * fields.size()));
        for (uint32_t f : fields) U32(f);
    }
    // A header (two objects: index 1 free), a red solid brush chosen, the record under test,
    // a rectangle of the brush and the end.
    static std::vector<uint8_t> Make(const std::vector<uint32_t>& test, uint32_t testSize = 0) {
        EmfMaker m;
        m.Record(1, {0, 0, 100, 50, 0, 0, 2540, 1270, 0x464D4520, 0x10000, 0, 0, 2, 0, 0, 0,
                     1024, 768, 320, 240});
        m.Record(39, {1, 0, 0x0000FF, 0});  // a solid red brush as object 1
        m.Record(37, {1});
        if (!test.empty()) {
            m.Record(test[0], std::vector<uint32_t>(test.begin() + 1, test.end()), testSize);
        }
        m.Record(43, {0, 0, 100, 50});
        m.Record(14, {0, 16, 20});
        const auto put = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) m.bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        put(48, static_cast<uint32_t>(m.bytes.size()));
        return m.bytes;
    }
};

TEST(MetafilesWin32, RecordsReachingPastTheirBytesAreLeftOut) {
    const struct {
        const char* what;
        std::vector<uint32_t> record;
        uint32_t size;
        bool loads;
    } cases[] = {
        {"sound", {}, 0, true},
        // a polygon of a million points with one point's bytes
        {"polygon", {3, 0, 0, 100, 50, 1000000, 0, 0}, 0, true},
        {"polygon16", {86, 0, 0, 100, 50, 1000000, 0}, 0, true},
        {"polypolygon", {8, 0, 0, 100, 50, 1, 1000000, 1000000, 0, 0}, 0, true},
        // a brush made and chosen beyond the object table
        {"object beyond the table", {39, 7, 0, 0x00FF00, 0}, 0, true},
        {"choice beyond the table", {37, 9}, 0, true},
        // text whose characters lie past the record
        {"text", {84, 0, 0, 100, 50, 1, 0, 0, 0, 0, 60000, 76, 0, 0, 0, 100, 50, 80}, 0, true},
        // a picture whose pixel rows are not in the record
        {"picture", {81, 0, 0, 100, 50, 0, 0, 0, 0, 4000, 4000, 80, 40, 120, 4, 0, 0xCC0020, 100, 50,
                     40, 4000, 4000, 1 | 24u << 16, 0, 0, 0, 0, 0, 0}, 0, true},
        // a record that says it runs past the end of the file
        {"past the end", {43, 0, 0, 100, 50}, 0x7FFFFFF0, false},
    };
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "vz_test.emf";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = EmfMaker::Make(c.record, c.size);
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(file.data(), 1, file.size(), f);
        fclose(f);
        HENHMETAFILE handle = nullptr;
        printing::PictureSize picture;
        ASSERT_EQ(printing::LoadMetafile(path, handle, picture, 120), c.loads);
        if (!c.loads) continue;
        EXPECT_EQ(picture, (printing::PictureSize{81, 41}));
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 100, 50);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(memory, bitmap);
        RECT all{0, 0, 100, 50};
        FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EXPECT_TRUE(printing::PlayMetafile(handle, memory, all, true));
        EXPECT_EQ(GetPixel(memory, 50, 25), RGB(255, 0, 0));
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
    }
    DeleteFileA(path.c_str());
}

}  // namespace

namespace {

// A BMP file of 4 x 2 pixels, each row red, red, blue, blue, at the depth and
// compression given, written to a temporary file; its path.
struct BmpCase {
    const char* Name;
    uint16_t Bits;
    uint32_t Compression;
    std::vector<uint8_t> Masks;  // red, green, blue as 32-bit values, for bit fields
    std::vector<uint8_t> Table;  // colour table, 4 bytes an entry
    std::vector<uint8_t> Pixels;
};

std::vector<uint8_t> Le32s(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> bytes;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return bytes;
}

std::string WriteCaseBmp(const BmpCase& c) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "vz_" + c.Name + ".bmp";
    BITMAPINFOHEADER info{};
    info.biSize = 40;
    info.biWidth = 4;
    info.biHeight = 2;
    info.biPlanes = 1;
    info.biBitCount = c.Bits;
    info.biCompression = c.Compression;
    info.biSizeImage = static_cast<DWORD>(c.Pixels.size());
    info.biClrUsed = static_cast<DWORD>(c.Table.size() / 4);
    const uint32_t offset = static_cast<uint32_t>(14 + 40 + c.Masks.size() + c.Table.size());
    std::vector<uint8_t> bytes = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> at = Le32s({offset});
    bytes.insert(bytes.end(), at.begin(), at.end());
    const auto* header = reinterpret_cast<const uint8_t*>(&info);
    bytes.insert(bytes.end(), header, header + 40);
    bytes.insert(bytes.end(), c.Masks.begin(), c.Masks.end());
    bytes.insert(bytes.end(), c.Table.begin(), c.Table.end());
    bytes.insert(bytes.end(), c.Pixels.begin(), c.Pixels.end());
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
}

using win32_test::MemoryCanvas;

// Pictures of every depth and compression a BMP file may carry, loaded as the
// program loads them and drawn by the window's bitmap maker and the printer.
TEST(PicturesWin32, EveryDepthDrawsInItsColoursOnTheWindowAndThePrinter) {
    const uint8_t rle[] = {2, 0, 2, 1, 0, 0, 2, 0, 2, 1, 0, 0, 0, 1};
    const uint8_t rle4[] = {2, 0x00, 2, 0x11, 0, 0, 2, 0x00, 2, 0x11, 0, 0, 0, 1};
    const std::vector<uint8_t> redBlue = Le32s({0x00FF0000, 0x000000FF});
    const BmpCase cases[] = {
        {"rgb555", 16, BI_RGB, {}, {}, {0, 0x7C, 0, 0x7C, 0x1F, 0, 0x1F, 0,
                                        0, 0x7C, 0, 0x7C, 0x1F, 0, 0x1F, 0}},
        {"rgb32", 32, BI_RGB, {}, {}, Le32s({0xFF0000, 0xFF0000, 0xFF, 0xFF, 0xFF0000, 0xFF0000, 0xFF, 0xFF})},
        {"fields565", 16, BI_BITFIELDS, Le32s({0xF800, 0x07E0, 0x001F}), {},
         {0, 0xF8, 0, 0xF8, 0x1F, 0, 0x1F, 0, 0, 0xF8, 0, 0xF8, 0x1F, 0, 0x1F, 0}},
        {"fields1010", 32, BI_BITFIELDS, Le32s({0x3FF00000, 0xFFC00, 0x3FF}), {},
         Le32s({0x3FF00000, 0x3FF00000, 0x3FF, 0x3FF, 0x3FF00000, 0x3FF00000, 0x3FF, 0x3FF})},
        {"rle8", 8, BI_RLE8, {}, redBlue, std::vector<uint8_t>(std::begin(rle), std::end(rle))},
        {"rle4", 4, BI_RLE4, {}, redBlue, std::vector<uint8_t>(std::begin(rle4), std::end(rle4))},
    };
    printing::InstallWin32PrintDevice();
    for (const BmpCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = WriteCaseBmp(c);
        printing::PackedDibPtr dib = printing::LoadPicture(path, printing::kColourFull);
        DeleteFileA(path.c_str());
        ASSERT_TRUE(dib);

        // The window's bitmap, read back through a 24-bit context.
        HBITMAP bitmap = printing::DibToBitmap(dib.get(), nullptr);
        ASSERT_NE(bitmap, nullptr);
        MemoryCanvas shown(4, 2);
        HDC source = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(source, bitmap);
        BitBlt(shown.Dc, 0, 0, 4, 2, source, 0, 0, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
        DeleteObject(bitmap);
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(shown.At(0, y), RGB(255, 0, 0)) << y;
            EXPECT_EQ(shown.At(3, y), RGB(0, 0, 255)) << y;
        }

        // The printer stretching it ten times over.
        MemoryCanvas page(40, 20);
        printing::BeginPrinterDrawingOn(page.Dc);
        EXPECT_TRUE(printing::Device().StretchDib(dib->Bytes, printing::PixelRect{0, 0, 40, 20},
                                                  printing::PixelRect{0, 0, 4, 2}));
        printing::EndPrinterDrawingOn();
        EXPECT_EQ(page.At(5, 5), RGB(255, 0, 0));
        EXPECT_EQ(page.At(35, 15), RGB(0, 0, 255));
    }
    // A block cut short of the rows its header describes is not handed to GDI.
    printing::PackedDibPtr dib = printing::LoadPicture(WriteCaseBmp(cases[1]), printing::kColourFull);
    ASSERT_TRUE(dib);
    dib->Bytes.resize(dib->Bytes.size() - 1);
    MemoryCanvas page(40, 20);
    printing::BeginPrinterDrawingOn(page.Dc);
    EXPECT_FALSE(printing::Device().StretchDib(dib->Bytes, printing::PixelRect{0, 0, 40, 20},
                                               printing::PixelRect{0, 0, 4, 2}));
    printing::EndPrinterDrawingOn();
    EXPECT_EQ(page.At(5, 5), RGB(255, 255, 255));
}

// A markup barcode drawn by the print engine on the Windows printer device
// covers the columns its bars promise.
TEST(BarcodesWin32, AMarkupBarcodeDrawsItsBarsThroughThePrinterDevice) {
    commands::ResetSettingsToDefaults();
    printing::ResetPrintEngine();
    printing::ResetMarkupState();
    printing::InstallWin32PrintDevice();
    MemoryCanvas page(600, 300);
    printing::BeginPrinterDrawingOn(page.Dc);
    auto& j = printing::PrintJob;
    j.HasDC = true;
    j.PrintMode = printing::ModeGdi;
    j.PageState = 2;
    j.DpiX = j.DpiY = 200;
    j.LeftMargin = j.BaseLeftMargin = 0;
    j.RightMargin = j.BaseRightMargin = 600;
    j.PageBottom = 300;
    j.FontSize = 10;
    j.LineHeight = 28;
    j.FontFace = "Arial";
    j.PrintX = 100;
    j.PrintY = 100;
    auto& m = printing::Markups;
    m.BarData = "590123412345";
    m.BarStyle = printing::bcEAN_13;
    m.BarPointSize = 72;  // an inch of bars
    ASSERT_TRUE(printing::PrintBarcodeTag());
    printing::EndPrinterDrawingOn();

    printing::TStBarCode b;
    b.BarCodeType = printing::bcEAN_13;
    b.Code = m.BarData;
    const int32_t module = b.ModuleDots(200);
    // The bars start a quiet zone of ten bars' widths (12 mils at 200 dots an inch) after the
    // position, and the line moves on a quiet zone behind them; along a line through them they
    // are black exactly where the bar data put bars.
    const int32_t quiet = 24;
    int32_t start = 0;
    while (start < 600 && page.At(start, 130) != RGB(0, 0, 0)) ++start;
    EXPECT_GE(start, 100 + quiet);
    int32_t x = start;
    for (const printing::TStBarData& e : b.BarData()) {
        for (int32_t i = 0; i < e.Modules * module; ++i, ++x)
            ASSERT_EQ(page.At(x, 130) == RGB(0, 0, 0), e.IsBar()) << x;
    }
    EXPECT_EQ(x - start, 95 * module);
    EXPECT_GE(j.PrintX, x + quiet);
    // The digits are written under the bars.
    int dark = 0;
    for (int y = 100 + 200 - 20; y < 300; ++y)
        for (int xx = start; xx < x; ++xx) dark += page.At(xx, y) == RGB(0, 0, 0);
    EXPECT_GT(dark, 0);
    printing::ResetMarkupState();
    printing::ResetPrintEngine();
}

}  // namespace

namespace {

// A picture file (or a settings file, or a sound) is read through one stream, under its name in
// the system's code page as the settings keep it; a device name is no file: reading one could
// wait for ever on a serial port or a console.
TEST(PictureFilesWin32, NamesReachTheFileAndDevicesAreRefused) {
    const std::string bmp = WriteHalvesBmp(8, 4);
    const std::string folder = bmp.substr(0, bmp.find_last_of('\\') + 1);
    const std::string latin = folder + "vz_\xE9.bmp";  // e acute in the ANSI code page
    ASSERT_TRUE(MoveFileExA(bmp.c_str(), latin.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_NE(printing::LoadPictureFile(latin, false), nullptr);
    DeleteFileA(latin.c_str());
    for (const std::string& name :
         std::vector<std::string>{"NUL", "con.bmp", folder + "COM1", folder + "aux.gif", "CONIN$"}) {
        SCOPED_TRACE(name);
        ftp::UrlFile stream;
        ftp::StreamAssign(stream, name);
        EXPECT_NE(ftp::StreamReset(stream, 1), ftp::kIoOk);
        ftp::StreamClose(stream);
    }
}

}  // namespace
