/*
 * Turns packed pictures into screen bitmaps with CreateDIBitmap on the screen DC, realising a
 * palette there first when one is given. A wait cursor is shown while each conversion runs.
 * Palettes are built by filling a LOGPALETTE buffer: the fixed 232-colour one from
 * FixedPaletteEntries, and duplicates from the entries read back out of an existing palette.
 */
#include "printing/pictures/win32/dib_win32.h"

#include <vector>

namespace printing {

namespace {
// One slot, shared by BeginWaitCursor and EndWaitCursor, for the cursor that the wait cursor
// replaced.
HCURSOR rememberedCursor = nullptr;

HBITMAP CreateScreenBitmap(const PackedDib& dib, HPALETTE palette) {
    HDC dc = GetDC(nullptr);
    if (!dc) return nullptr;
    HPALETTE old = nullptr;
    if (palette) {
        old = SelectPalette(dc, palette, FALSE);
        RealizePalette(dc);
    }
    // The block starts with the 40-byte header, followed by its colour table, so it reads as a
    // BITMAPINFO; the pixels begin at PixelOffset.
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.Bytes.data());
    HBITMAP bitmap = CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, dib.Pixels(), info,
                                    DIB_RGB_COLORS);
    if (old) SelectPalette(dc, old, FALSE);
    ReleaseDC(nullptr, dc);
    return bitmap;
}
}  // namespace

void BeginWaitCursor() {
    rememberedCursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

void EndWaitCursor() {
    SetCursor(rememberedCursor);
}

HBITMAP DibToBitmap(const PackedDib* dib, HPALETTE palette) {
    // A block shorter than the 40-byte header gives null with no cursor change.
    if (!dib || dib->Bytes.size() < kDibHeaderSize) return nullptr;
    BeginWaitCursor();
    HBITMAP bitmap = CreateScreenBitmap(*dib, palette);
    EndWaitCursor();
    return bitmap;
}

HBITMAP DibToAdjustedBitmap(const PackedDib* dib, int16_t brightness, int16_t contrast) {
    if (!dib || dib->Bytes.size() < kDibHeaderSize) return nullptr;
    BeginWaitCursor();
    // The adjusted copy is converted without a palette.
    const PackedDib adjusted = AdjustedDib(*dib, brightness, contrast);
    HBITMAP bitmap = CreateScreenBitmap(adjusted, nullptr);
    EndWaitCursor();
    return bitmap;
}

HPALETTE CreateFixedPalette() {
    const auto& entries = FixedPaletteEntries();
    // LOGPALETTE already declares one PALETTEENTRY, so this buffer has one entry to spare.
    std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(buffer.data());
    log->palVersion = 0x300;
    log->palNumEntries = static_cast<WORD>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        log->palPalEntry[i] = {entries[i].Red, entries[i].Green, entries[i].Blue, 0};
    return CreatePalette(log);
}

HPALETTE DuplicatePalette(HPALETTE palette) {
    if (!palette) return nullptr;
    WORD count = 0;
    // GetObjectW on a palette gives its entry count; a failure or a count of zero returns null.
    if (!GetObjectW(palette, sizeof count, &count) || count == 0) return nullptr;
    std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(buffer.data());
    log->palVersion = 0x300;
    log->palNumEntries = count;
    GetPaletteEntries(palette, 0, count, log->palPalEntry);
    return CreatePalette(log);
}

}  // namespace printing
