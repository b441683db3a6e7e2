#include "console/glyphs/line_graphics_bitmaps.h"

#include <array>

#include "console/window_paint.h"

namespace console {

namespace {

constexpr int32_t kW = kCellBitmapWidth;
constexpr int32_t kH = kCellBitmapHeight;
constexpr int32_t kStride = (kW + 7) / 8;
// The single lines' column and row; double lines lie one pixel either side.
constexpr int32_t kMidX = 3;
constexpr int32_t kMidY = 8;

// The weight of each arm (0 none, 1 single, 2 double): up, down, left, right.
struct Arms {
    uint8_t Up, Down, Left, Right;
};

// Box-drawing characters by their offset from U+2500.
struct LineEntry {
    uint8_t Offset;
    Arms Weights;
};

constexpr LineEntry kLines[] = {
    {0x00, {0, 0, 1, 1}}, {0x02, {1, 1, 0, 0}}, {0x0C, {0, 1, 0, 1}}, {0x10, {0, 1, 1, 0}},
    {0x14, {1, 0, 0, 1}}, {0x18, {1, 0, 1, 0}}, {0x1C, {1, 1, 0, 1}}, {0x24, {1, 1, 1, 0}},
    {0x2C, {0, 1, 1, 1}}, {0x34, {1, 0, 1, 1}}, {0x3C, {1, 1, 1, 1}}, {0x50, {0, 0, 2, 2}},
    {0x51, {2, 2, 0, 0}}, {0x52, {0, 1, 0, 2}}, {0x53, {0, 2, 0, 1}}, {0x54, {0, 2, 0, 2}},
    {0x55, {0, 1, 2, 0}}, {0x56, {0, 2, 1, 0}}, {0x57, {0, 2, 2, 0}}, {0x58, {1, 0, 0, 2}},
    {0x59, {2, 0, 0, 1}}, {0x5A, {2, 0, 0, 2}}, {0x5B, {1, 0, 2, 0}}, {0x5C, {2, 0, 1, 0}},
    {0x5D, {2, 0, 2, 0}}, {0x5E, {1, 1, 0, 2}}, {0x5F, {2, 2, 0, 1}}, {0x60, {2, 2, 0, 2}},
    {0x61, {1, 1, 2, 0}}, {0x62, {2, 2, 1, 0}}, {0x63, {2, 2, 2, 0}}, {0x64, {0, 1, 2, 2}},
    {0x65, {0, 2, 1, 1}}, {0x66, {0, 2, 2, 2}}, {0x67, {1, 0, 2, 2}}, {0x68, {2, 0, 1, 1}},
    {0x69, {2, 0, 2, 2}}, {0x6A, {1, 1, 2, 2}}, {0x6B, {2, 2, 1, 1}}, {0x6C, {2, 2, 2, 2}},
};

// Half and full blocks: offset and the ink rectangle (exclusive ends).
struct BlockEntry {
    uint8_t Offset;
    int32_t Left, Top, Right, Bottom;
};

constexpr BlockEntry kBlocks[] = {
    {0x80, 0, 0, kW, 9}, {0x84, 0, 9, kW, kH}, {0x88, 0, 0, kW, kH},
    {0x8C, 0, 0, 4, kH}, {0x90, 4, 0, kW, kH},
};

class Bitmap {
  public:
    void Ink(int32_t x, int32_t y) {
        if (x < 0 || x >= kW || y < 0 || y >= kH) return;
        bits_[static_cast<size_t>(y * kStride + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    void Row(int32_t y, int32_t x0, int32_t x1) {
        for (int32_t x = x0; x <= x1; ++x) Ink(x, y);
    }
    void Column(int32_t x, int32_t y0, int32_t y1) {
        for (int32_t y = y0; y <= y1; ++y) Ink(x, y);
    }
    const uint8_t* Data() const { return bits_.data(); }
    size_t Size() const { return bits_.size(); }

  private:
    std::array<uint8_t, kStride * kH> bits_{};
};

// Where one line of a double arm meets the middle, counted outwards from
// the middle (0 the middle, 1 the line across it on its own side, -1 the
// line across on the far side): it stops at a double line across on its own
// side, at a single one in the middle, and turns the outer corner at the far
// line when only the other side has a double line across.
int32_t DoubleLineReach(uint8_t sameSide, uint8_t otherSide) {
    if (sameSide == 2) return 1;
    if (sameSide == 1) return 0;
    return otherSide == 2 ? -1 : 0;
}

// Each arm runs from its edge to the middle, its lines stopping where they
// meet the lines across, so that corners and tees join as frames do.
Bitmap DrawLines(const Arms& a) {
    Bitmap b;
    const bool verticalDouble = a.Up == 2 || a.Down == 2;
    const bool horizontalDouble = a.Left == 2 || a.Right == 2;
    // A single arm meets a double line across at the near line when the
    // line across is double on both sides, else at the far one.
    const int32_t singleX = !verticalDouble ? 0 : (a.Up == 2 && a.Down == 2) ? 1 : -1;
    const int32_t singleY = !horizontalDouble ? 0 : (a.Left == 2 && a.Right == 2) ? 1 : -1;
    if (a.Left == 1) b.Row(kMidY, 0, kMidX - singleX);
    if (a.Right == 1) b.Row(kMidY, kMidX + singleX, kW - 1);
    if (a.Up == 1) b.Column(kMidX, 0, kMidY - singleY);
    if (a.Down == 1) b.Column(kMidX, kMidY + singleY, kH - 1);
    if (a.Left == 2) {
        b.Row(kMidY - 1, 0, kMidX - DoubleLineReach(a.Up, a.Down));
        b.Row(kMidY + 1, 0, kMidX - DoubleLineReach(a.Down, a.Up));
    }
    if (a.Right == 2) {
        b.Row(kMidY - 1, kMidX + DoubleLineReach(a.Up, a.Down), kW - 1);
        b.Row(kMidY + 1, kMidX + DoubleLineReach(a.Down, a.Up), kW - 1);
    }
    if (a.Up == 2) {
        b.Column(kMidX - 1, 0, kMidY - DoubleLineReach(a.Left, a.Right));
        b.Column(kMidX + 1, 0, kMidY - DoubleLineReach(a.Right, a.Left));
    }
    if (a.Down == 2) {
        b.Column(kMidX - 1, kMidY + DoubleLineReach(a.Left, a.Right), kH - 1);
        b.Column(kMidX + 1, kMidY + DoubleLineReach(a.Right, a.Left), kH - 1);
    }
    return b;
}

}  // namespace

void CreateCellBitmaps() {
    for (const auto& e : kLines) {
        const Bitmap b = DrawLines(e.Weights);
        SetLineGraphicsBitmap(e.Offset, kW, kH, b.Data(), b.Size());
    }
    for (const auto& e : kBlocks) {
        Bitmap b;
        for (int32_t y = e.Top; y < e.Bottom; ++y) b.Row(y, e.Left, e.Right - 1);
        SetLineGraphicsBitmap(e.Offset, kW, kH, b.Data(), b.Size());
    }
}

bool HasCellBitmap(int32_t n) {
    return n >= 0 && n < kLineGraphicsSlots &&
           GlyphBitmaps.LineGraphics[static_cast<size_t>(n)].Exists();
}

}  // namespace console
