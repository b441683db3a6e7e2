/*
 * Draws barcodes on a Windows device context. FillRect paints bars with one black brush, made at
 * construction and deleted at destruction. Captions use a font built anew for each measuring or
 * drawing call from the kept face and height. Each such call selects its font, does its work,
 * selects the old object back and deletes the font, so no caption font stays selected on the
 * context between calls.
 */
#include "printing/barcodes/win32/gdi_barcode_canvas.h"

namespace printing {

// A size of 0 or less means 10 points; 10 points at 300 dots per inch gives -42, and the negative
// height asks GDI for the character height.
GdiBarcodeCanvas::GdiBarcodeCanvas(HDC dc, int32_t pointSize)
    : dc_(dc),
      height_(-MulDiv(pointSize > 0 ? pointSize : 10, GetDeviceCaps(dc, LOGPIXELSY), 72)),
      bars_(CreateSolidBrush(RGB(0, 0, 0))) {}

GdiBarcodeCanvas::~GdiBarcodeCanvas() {
    DeleteObject(bars_);
}

void GdiBarcodeCanvas::FillRect(const DotRect& r) {
    const RECT rect{r.Left, r.Top, r.Right, r.Bottom};
    ::FillRect(dc_, &rect, bars_);
}

void GdiBarcodeCanvas::UseFont(std::string_view face, int32_t pointSize) {
    // An empty face or a size of 0 or less keeps the old value; the face is cut short to leave
    // room for the terminator.
    if (!face.empty()) face_.assign(face.substr(0, LF_FACESIZE - 1));
    if (pointSize > 0) height_ = -MulDiv(pointSize, GetDeviceCaps(dc_, LOGPIXELSY), 72);
}

HFONT GdiBarcodeCanvas::MakeFont(int32_t escapement) const {
    LOGFONTA font{};
    font.lfHeight = height_;
    font.lfEscapement = font.lfOrientation = escapement;
    font.lfCharSet = DEFAULT_CHARSET;
    face_.copy(font.lfFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectA(&font);
}

int32_t GdiBarcodeCanvas::TextHeight() {
    HFONT font = MakeFont(0);
    HGDIOBJ old = SelectObject(dc_, font);
    SIZE size{};
    GetTextExtentPoint32A(dc_, "Yg0", 3, &size);
    SelectObject(dc_, old);
    DeleteObject(font);
    return size.cy;
}

int32_t GdiBarcodeCanvas::TextWidth(std::string_view text) {
    HFONT font = MakeFont(0);
    HGDIOBJ old = SelectObject(dc_, font);
    SIZE size{};
    GetTextExtentPoint32A(dc_, text.data(), static_cast<int>(text.size()), &size);
    SelectObject(dc_, old);
    DeleteObject(font);
    return size.cx;
}

void GdiBarcodeCanvas::Text(int32_t x, int32_t y, std::string_view text, int32_t escapement) {
    HFONT font = MakeFont(escapement);
    HGDIOBJ old = SelectObject(dc_, font);
    const int mode = SetBkMode(dc_, TRANSPARENT);
    const COLORREF colour = SetTextColor(dc_, RGB(0, 0, 0));
    const UINT align = SetTextAlign(dc_, TA_LEFT | TA_TOP);
    TextOutA(dc_, x, y, text.data(), static_cast<int>(text.size()));
    SetTextAlign(dc_, align);
    SetTextColor(dc_, colour);
    SetBkMode(dc_, mode);
    SelectObject(dc_, old);
    DeleteObject(font);
}

}  // namespace printing
