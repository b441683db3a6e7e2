/*
 * Decodes sixel picture data into an in-memory raster and keeps a small Tek cursor state, all held
 * in the one global SixelGraphics. GraphicsEnter allocates the raster and GraphicsLeave frees it.
 * In between, SixelPutChar collects "#" colour and "!" repeat commands in Pending and draws sixels
 * with the current colour register. Each drawing call widens one changed rectangle, which
 * GraphicsShowChanges hands to the window port and then empties. After a line break, characters
 * can be held and later either decoded or returned as text, and the operations are registered from
 * one binding table.
 */
#include "emulation/graphics/sixel_graphics.h"

#include <algorithm>

#include "commands/gset_code.h"
#include "console/console_primitives.h"
#include "emulation/operations/operation_catalogue.h"
#include "emulation/parser/term_op_codes.h"
#include "emulation/types/emulator_state.h"

namespace emulation {

// The single instance every function here reads and writes; ResetSixelGraphics rebuilds it but
// keeps its window port.
SixelGraphicsState SixelGraphics;

namespace {

// Do-nothing callbacks for a port with no window, so the unconditional Window calls below still
// have something to call.
void NoInvalidate(int32_t, int32_t, int32_t, int32_t) {}
void NoClearWindow() {}

SixelGraphicsState& G() {
    return SixelGraphics;
}

// Host numbers stop growing here: anything larger means the same to every
// command (a full colour, a repeat across the whole raster).
constexpr int32_t kNumberCap = 9999;

// Reads the decimal numbers of text separated by ";" into values (missing
// ones stay 0), saturating each; returns how many separators there were.
int32_t ReadNumbers(std::string_view text, int32_t* values, int32_t maxValues) {
    // Callers pass zeroed values, since each digit is added onto the value already there.
    // "#1;2;50" minus its "#" gives values {1, 2, 50} and returns 2. Digits of fields beyond
    // maxValues are dropped, but their separators are still counted. The cap keeps values[index] *
    // 10 + 9 at most 99999.
    int32_t index = 0;
    int32_t separators = 0;
    for (char ch : text) {
        if (ch == ';') {
            ++separators;
            ++index;
        } else if (ch >= '0' && ch <= '9' && index < maxValues) {
            values[index] = std::min(kNumberCap, values[index] * 10 + (ch - '0'));
        }
    }
    return separators;
}

// Maps 0–100 onto 0–255, truncating: 50 gives 127, and anything over 100 gives 255.
uint8_t Percent(int32_t value) {
    return static_cast<uint8_t>(std::min(value, 100) * 255 / 100);
}

// Adds a rectangle inside the raster to what changed; the window hears of
// it once per round (GraphicsShowChanges), not once per pixel.
void MarkChanged(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Right and bottom are exclusive, so every real rectangle has a ChangedRight of at least 1,
    // and 0 can serve as "nothing changed".
    auto& g = G();
    if (g.ChangedRight == 0) {
        g.ChangedLeft = left;
        g.ChangedTop = top;
        g.ChangedRight = right;
        g.ChangedBottom = bottom;
        return;
    }
    g.ChangedLeft = std::min(g.ChangedLeft, left);
    g.ChangedTop = std::min(g.ChangedTop, top);
    g.ChangedRight = std::max(g.ChangedRight, right);
    g.ChangedBottom = std::max(g.ChangedBottom, bottom);
}

void ForgetChanges() {
    auto& g = G();
    g.ChangedLeft = g.ChangedTop = g.ChangedRight = g.ChangedBottom = 0;
}

// A "#" command: a definition (with a ";") or a selection.
void EndColourCommand() {
    // Pending still begins with "#", which substr(1) skips. "#1;2;100;0;0" has separators, so
    // register 1 becomes (255, 0, 0); a bare "#3" makes register 3 the pen. A register number past
    // the table is dropped silently.
    auto& g = G();
    int32_t v[5] = {};
    const int32_t separators = ReadNumbers(std::string_view(g.Pending).substr(1), v, 5);
    g.Pending.clear();
    if (v[0] >= kColourRegisters) return;
    if (separators > 0) {
        // The coordinate system in v[1] is not looked at: the values are
        // always read as red, green and blue percentages.
        SetColourRegister(v[0], Percent(v[2]), Percent(v[3]), Percent(v[4]));
    } else {
        SetPenColour(v[0]);
    }
}

// Height of a sixel whose set bits run from the band's top without a gap, else 0.
int32_t ContiguousHeight(uint8_t bits) {
    // Bit 0 is the band's top row, so 0x07 covers its top three rows; Repeat uses this to paint
    // one rectangle instead of going pixel by pixel.
    switch (bits) {
        case 0x01: return 1;
        case 0x03: return 2;
        case 0x07: return 3;
        case 0x0F: return 4;
        case 0x1F: return 5;
        case 0x3F: return 6;
        default: return 0;
    }
}

// Subtracting 0x3F leaves six bits, with bit k drawing row Y + k, so "~" sets all six. X stops at
// kGraphicsWidth, where GraphicsSetPixel ignores everything.
void DrawSixel(uint8_t c) {
    auto& g = G();
    const uint8_t bits = static_cast<uint8_t>(c - 0x3F);
    for (int32_t k = 0; k < 6; ++k)
        if (bits & (1u << k)) GraphicsSetPixel(g.X, g.Y + k);
    g.X = std::min(g.X + 1, kGraphicsWidth);
}

// Pending holds "!" and its count. With "!5B", B leaves bits 0x03, a two-row run from the top, so
// a 5×2 rectangle is filled. "!5A" gives 0x02, which is not from the top, so five single sixels
// are drawn. "?" draws nothing and only moves X. A missing count reads as 0 and leaves X where it
// was.
void Repeat(uint8_t c) {
    auto& g = G();
    int32_t n[1] = {};
    ReadNumbers(std::string_view(g.Pending).substr(1), n, 1);
    g.Pending.clear();
    // Columns past the raster's right edge draw nothing.
    const int32_t count = std::min(n[0], kGraphicsWidth - g.X);
    const uint8_t bits = static_cast<uint8_t>(c - 0x3F);
    if (bits == 0 || count <= 0) {
        g.X = std::min(g.X + std::max(count, 0), kGraphicsWidth);
    } else if (const int32_t h = ContiguousHeight(bits); h > 0) {
        GraphicsFillRect(g.X, g.Y, g.X + count - 1, g.Y + h - 1);
        g.X += count;
    } else {
        for (int32_t i = 0; i < count; ++i) DrawSixel(c);
    }
}

// "?" through "~", the characters that carry six pixel bits.
constexpr bool IsSixel(uint8_t c) {
    return c >= 0x3F && c <= 0x7E;
}

}  // namespace

GraphicsWindowPort NullGraphicsWindowPort() {
    return {NoInvalidate, NoClearWindow};
}

// Value-initialising the state would also drop the window port, so it is copied out and put back.
void ResetSixelGraphics() {
    const GraphicsWindowPort window = SixelGraphics.Window;
    SixelGraphics = {};
    SixelGraphics.Window = window;
    console::ConsoleLayer.GraphicsActive = false;
}

// The flag lives on the console layer so the console and this decoder see the same answer.
bool GraphicsActive() {
    return console::ConsoleLayer.GraphicsActive;
}

// Every pixel starts as the default ColorRef and the cursor starts at the top left. Colour
// registers and the pen are kept from before. Returns true in all cases.
bool GraphicsEnter() {
    auto& g = G();
    g.Raster.assign(static_cast<size_t>(kGraphicsWidth) * kGraphicsHeight, console::ColorRef{});
    g.Window.ClearWindow();
    g.X = g.Y = 0;
    g.Pending.clear();
    g.Held.clear();
    g.Holding = false;
    ForgetChanges();
    console::ConsoleLayer.GraphicsActive = true;
    return true;
}

// Whatever the previous line held is decoded first, then holding starts over for the new line.
void SixelLineBreak() {
    SixelReleaseHeld();
    G().Holding = true;
}

// Returns false when not holding, so the caller handles c itself. Once more than kLongestHeld
// characters are held, the run is decoded and holding stops, so later characters are no longer
// held.
bool SixelHold(uint8_t c, int32_t count) {
    auto& g = G();
    if (!g.Holding) return false;
    // A text line is no longer than a screen row; a longer run is picture data.
    constexpr size_t kLongestHeld = 512;
    g.Held.append(static_cast<size_t>(std::clamp(count, 0, kGraphicsWidth)), static_cast<char>(c));
    if (g.Held.size() > kLongestHeld) SixelReleaseHeld();
    return true;
}

// The string is moved to a local and cleared before decoding. With graphics off, the held
// characters are discarded.
void SixelReleaseHeld() {
    auto& g = G();
    g.Holding = false;
    if (g.Held.empty()) return;
    const std::string held = std::move(g.Held);
    g.Held.clear();
    if (GraphicsActive())
        for (const char c : held) SixelPutChar(static_cast<uint8_t>(c));
}

// Gives the held characters back as text instead of decoding them, and ends the hold.
std::string SixelTakeHeldText() {
    auto& g = G();
    g.Holding = false;
    std::string held = std::move(g.Held);
    g.Held.clear();
    return held;
}

// shrink_to_fit returns the raster's memory rather than just emptying it. Pending, held text and
// changes are dropped even when graphics was already off.
void GraphicsLeave() {
    auto& g = G();
    if (console::ConsoleLayer.GraphicsActive) {
        g.Raster.clear();
        g.Raster.shrink_to_fit();
        console::ConsoleLayer.GraphicsActive = false;
    }
    g.Pending.clear();
    g.Held.clear();
    g.Holding = false;
    ForgetChanges();
    // Sixel data has nowhere to go without the raster: the host's text after
    // it is shown again.
    auto& e = EmulatorState;
    if (e.GL == commands::kGSetSixelData) e.GL = e.SavedGL;
}

void GraphicsReset() {
    if (!GraphicsActive()) return;
    GraphicsClear();
    GraphicsHome();
}

void GraphicsHome() {
    G().X = G().Y = 0;
}

// Order matters here. A "#" command ends at its first non-number character, which is then read in
// its own right: in "#1!3~" the "!" first selects pen 1, then begins a repeat that "~" completes
// as a 3-column, 6-row fill. Other commands are dropped the same way. Sixels draw only when
// nothing is pending, "-" starts the next six-row band, "$" returns to the band's left edge, and
// anything else is stored up to kSixelPendingMax characters.
void SixelPutChar(uint8_t c) {
    auto& g = G();
    if (!g.Pending.empty() && g.Pending[0] == '#' && !(c >= '0' && c <= '9') && c != ';')
        EndColourCommand();
    if (!g.Pending.empty() && g.Pending[0] != '#' && g.Pending[0] != '!' &&
        !(c >= '0' && c <= '9') && c != ';') {
        // Raster attributes (and any other command this decoder does not
        // know) end where their numbers do and mean nothing here: the colour
        // definitions or sixels after them are read as usual.
        g.Pending.clear();
    }
    if (g.Pending.empty() && IsSixel(c)) {
        DrawSixel(c);
        return;
    }
    if (c == '-') {
        g.X = 0;
        g.Y = std::min(g.Y + 6, kGraphicsHeight);
        return;
    }
    if (c == '$') {
        g.X = 0;
        return;
    }
    // A repeat ends at its sixel even when its digits filled the string.
    if (!g.Pending.empty() && g.Pending[0] == '!' && c >= 0x3F) {
        Repeat(c);
        return;
    }
    if (g.Pending.size() < kSixelPendingMax) g.Pending.push_back(static_cast<char>(c));
}

// Pixels outside the raster, or any pixel while no raster is allocated, are ignored.
void GraphicsSetPixel(int32_t x, int32_t y) {
    auto& g = G();
    if (x < 0 || y < 0 || x >= kGraphicsWidth || y >= kGraphicsHeight || g.Raster.empty()) return;
    g.Raster[static_cast<size_t>(y) * kGraphicsWidth + x] = g.Registers[g.Current];
    MarkChanged(x, y, x + 1, y + 1);
}

// Corners are inclusive and may come in either order. The rectangle is clipped to the raster and
// then marked with exclusive right and bottom.
void GraphicsFillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    auto& g = G();
    if (g.Raster.empty()) return;
    const int32_t left = std::max(std::min(x1, x2), 0);
    const int32_t right = std::min(std::max(x1, x2), kGraphicsWidth - 1);
    const int32_t top = std::max(std::min(y1, y2), 0);
    const int32_t bottom = std::min(std::max(y1, y2), kGraphicsHeight - 1);
    if (left > right || top > bottom) return;
    const console::ColorRef colour = g.Registers[g.Current];
    for (int32_t y = top; y <= bottom; ++y) {
        auto* row = &g.Raster[static_cast<size_t>(y) * kGraphicsWidth];
        std::fill(row + left, row + right + 1, colour);
    }
    MarkChanged(left, top, right + 1, bottom + 1);
}

// Register numbers outside 0..kColourRegisters-1 are ignored, here and in SetPenColour.
void SetColourRegister(int32_t n, uint8_t r, uint8_t g, uint8_t b) {
    if (n < 0 || n >= kColourRegisters) return;
    SixelGraphics.Registers[n] = console::ColorRef{r, g, b};
}

void SetPenColour(int32_t n) {
    if (n < 0 || n >= kColourRegisters) return;
    SixelGraphics.Current = static_cast<uint8_t>(n);
}

// Changes are forgotten because ClearWindow repaints the whole window.
void GraphicsClear() {
    auto& g = G();
    std::fill(g.Raster.begin(), g.Raster.end(), console::ColorRef{});
    // The whole window is repainted anyway.
    ForgetChanges();
    g.Window.ClearWindow();
}

// The rectangle is copied and reset before Invalidate, and it is forgotten even when there is no
// raster to show.
void GraphicsShowChanges() {
    auto& g = G();
    if (g.ChangedRight == 0) return;
    const int32_t left = g.ChangedLeft, top = g.ChangedTop;
    const int32_t right = g.ChangedRight, bottom = g.ChangedBottom;
    ForgetChanges();
    if (!g.Raster.empty()) g.Window.Invalidate(left, top, right, bottom);
}

// Outside the raster, or with no raster allocated, this reads as the default ColorRef.
console::ColorRef GraphicsPixel(int32_t x, int32_t y) {
    const auto& g = G();
    if (x < 0 || y < 0 || x >= kGraphicsWidth || y >= kGraphicsHeight || g.Raster.empty())
        return {};
    return g.Raster[static_cast<size_t>(y) * kGraphicsWidth + x];
}

namespace {

// For 123 columns, (1024 + 61) / 123 = 8; for 58 lines, (1024 + 29) / 58 = 18. Every caller passes
// a nonzero constant.
void SetTekCharSize(int32_t columns, int32_t lines) {
    // The steps are 1024 divided by the size, rounded.
    G().TekStepX = (1024 + columns / 2) / columns;
    G().TekStepY = (1024 + lines / 2) / lines;
}

// Keeps Tek positions within 0..1023.
int32_t TekClamp(int32_t v) {
    return std::clamp(v, 0, 1023);
}

}  // namespace

// Clears the text screen and homes its cursor before the raster appears, then starts with the 123
// by 58 step size, the same as OpTekCharSize3.
void GraphicsModeEnterOp(TermOp, const TermOpParams&) {
    console::ClrScr();
    console::GotoRowCol(1, 1);
    GraphicsEnter();
    SetTekCharSize(123, 58);
}

// Does nothing unless graphics is on; GraphicsLeave puts the saved GL back. Text held from before
// is dropped.
void SixelStartOp(TermOp, const TermOpParams&) {
    if (!GraphicsActive()) return;
    auto& e = EmulatorState;
    e.SavedGL = e.GL;
    e.GL = commands::kGSetSixelData;
    G().Held.clear();
    G().Holding = false;
}

void TekOp(TermOp op, const TermOpParams&) {
    auto& g = G();
    switch (op) {
        case OpTekMode1:
        case OpTekMode2:
            // The mode number is the op's distance from OpTekMode1 plus one. Modes 1 and 2 also
            // set TekY to -1.
            g.TekMode = static_cast<uint8_t>(op - OpTekMode1 + 1);
            g.TekY = -1;
            break;
        case OpTekMode3:
        case OpTekMode4:
        case OpTekMode5:
        case OpTekMode6:
        case OpTekMode7:
            g.TekMode = static_cast<uint8_t>(op - OpTekMode1 + 1);
            break;
        case OpTekCharSize1: SetTekCharSize(74, 35); break;
        case OpTekCharSize2: SetTekCharSize(81, 38); break;
        case OpTekCharSize3: SetTekCharSize(123, 58); break;
        case OpTekCharSize4: SetTekCharSize(135, 64); break;
        // Each cell move shifts by the current step and is clamped, so it stops at the edge
        // instead of wrapping.
        case OpTekCellLeft: g.TekX = TekClamp(g.TekX - g.TekStepX); break;
        case OpTekCellRight: g.TekX = TekClamp(g.TekX + g.TekStepX); break;
        case OpTekCellDown: g.TekY = TekClamp(g.TekY - g.TekStepY); break;
        case OpTekCellUp: g.TekY = TekClamp(g.TekY + g.TekStepY); break;
        case OpTekCarriageReturn:
            g.TekX = 0;
            g.TekMode = 7;
            break;
        // Reset makes register 15 white and the pen, and homes both the Tek and sixel cursors.
        case OpTekReset:
            if (GraphicsActive()) GraphicsClear();
            SetColourRegister(15, 255, 255, 255);
            SetPenColour(15);
            g.TekX = g.TekY = 0;
            g.X = g.Y = 0;
            g.TekMode = 7;
            break;
        default: break;
    }
}

namespace {

// The one table that both GraphicsOperationBindings and RegisterGraphicsOperations read, pairing
// each op with its handler.
constexpr TermOpBinding kBindings[] = {
    {OpGraphicsModeEnter, GraphicsModeEnterOp},
    {OpSixelStart, SixelStartOp},
    {OpTekMode1, TekOp},
    {OpTekMode2, TekOp},
    {OpTekMode3, TekOp},
    {OpTekMode4, TekOp},
    {OpTekMode5, TekOp},
    {OpTekMode6, TekOp},
    {OpTekMode7, TekOp},
    {OpTekCharSize1, TekOp},
    {OpTekCharSize2, TekOp},
    {OpTekCharSize3, TekOp},
    {OpTekCharSize4, TekOp},
    {OpTekCellLeft, TekOp},
    {OpTekCellRight, TekOp},
    {OpTekCellDown, TekOp},
    {OpTekCellUp, TekOp},
    {OpTekCarriageReturn, TekOp},
    {OpTekReset, TekOp},
};

}  // namespace

std::span<const TermOpBinding> GraphicsOperationBindings() {
    return kBindings;
}

// Registers each binding with the catalogue in table order.
void RegisterGraphicsOperations() {
    for (const TermOpBinding& binding : kBindings) RegisterTermOp(binding.Op, binding.Handler);
}

}  // namespace emulation
