/*
 * Full-screen console pages: the colour selection screen, a list of system and user key
 * definitions, and the interpreted bytes waiting to be received. The last two are drawn on a local
 * screen and then browsed through ReviewScreen, the key-driven scroller of what was written. Each
 * page saves the layer's AttrSelection on entry and restores it on exit. The colour screen instead
 * writes cells with their own attributes between BeginDirectWrite and EndDirectWrite.
 * ShowConsoleScreen dispatches by screen and then marks the status line dirty.
 */
#include "commands/console_screens.h"

#include <cstdio>
#include <string>

#include "commands/command_support.h"
#include "commands/settings_record.h"
#include "commands/text_console.h"
#include "console/console_primitives.h"
#include "console/key_names.h"
#include "console/local_screen.h"
#include "console/messages.h"
#include "console/screen_review.h"
#include "console/status_line.h"
#include "console/text/utf8.h"

namespace commands {

// Indexed like AttrColorMap; the colour screen's M key loads these 16 entries.
const uint16_t MonochromeColorMap[16] = {7, 15, 135, 143, 112, 120, 240, 248,
                                         1, 9,  129, 137, 113, 121, 241, 249};

namespace {

// Extended key codes, in the 256-and-above range that ParseKeyWord gives for NUL and a byte.
inline constexpr uint16_t KeyUp = 328, KeyDown = 336, KeyPgUp = 329, KeyPgDn = 337;
// The colour defaults, as the console starts.
const uint16_t ColorDefaults[16] = {15, 7, 143, 135, 120, 1,   248, 240,
                                    9,  1, 137, 129, 121, 113, 249, 241};

void Select(int32_t selection) {
    console::ConsoleLayer.AttrSelection = selection;
}

void NewLine() {
    console::WriteString("\r\n");
}

// A byte shown by name: a blank and two hexadecimal digits in entry 4.
void WriteHexByte(uint8_t byte, int32_t back) {
    auto& layer = console::ConsoleLayer;
    // Wraps first when three cells would pass the last column: on an 80-column screen, column 79
    // gives 82 > 81 and wraps, while column 78 fits.
    if (layer.CursorCol + 3 > layer.ScreenWidth + 1) NewLine();
    char text[4];
    std::snprintf(text, sizeof text, " %02X", byte);
    Select(4);
    console::WriteString(text);
    Select(back);
}

// A key, and while none comes a print job left open (by "p") still ends
// after the flush time-out.
uint16_t WaitForKey() {
    // Each wait first lets an idle print job flush, so a job left open by the review's "p" still
    // ends.
    for (;;) {
        TextConsolePort.FlushIdlePrintJob();
        if (TextConsolePort.KeyReady()) return TextConsolePort.GetKey();
        TextConsolePort.WaitForInput();
    }
}

}  // namespace

std::string ColorEntryDescription(int index, bool boldFamily) {
    // Each set bit adds a word: index 5 gives " bold reverse" in the bold family, else " 1/2
    // reverse".
    if (index == 0) return " normal";
    std::string d;
    if (index & 1) d += boldFamily ? " bold" : " 1/2";
    if (index & 2) d += " blink";
    if (index & 4) d += " reverse";
    if (index & 8) d += " underlined";
    return d;
}

char ReviewScreen(bool atEnd, std::string_view exitSet) {
    // The guard keeps the caller's saved cursor state across the nested Begin/EndStatusPrompt
    // pair.
    const console::KeepSavedCursorState keep;
    auto& layer = console::ConsoleLayer;
    BeginStatusPrompt();
    console::WriteString(console::GetMessageText(MessageReviewScreen, true));
    EndStatusPrompt();
    console::SaveReviewPosition();
    // When not at the end, the view starts one screen's rows away, by the same call PgUp uses.
    if (!atEnd) console::ReviewScrollBy(layer.ScreenRows);
    char result = 'X';
    for (;;) {
        const uint16_t key = WaitForKey();
        // The fixed exit keys give 'X' even when exitSet holds them, since they are tested first.
        if (key == 27 || key == 'x' || key == 'X' || key == 13) break;
        // Extended keys and key 0 never match exitSet. exitSet is tested before the navigation
        // keys, so a digit listed there ends the review instead of scrolling.
        if (key < 256 && key != 0 &&
            exitSet.find(static_cast<char>(key)) != std::string_view::npos) {
            result = static_cast<char>(key);
            break;
        }
        if (key == KeyUp || key == '8')
            console::ReviewLineUp();
        else if (key == KeyDown || key == '2')
            console::ReviewLineDown();
        else if (key == KeyPgUp || key == '9')
            console::ReviewScrollBy(layer.ScreenRows);
        else if (key == KeyPgDn || key == '3')
            console::ReviewScrollBy(-layer.ScreenRows);
        else if (key == 'p' || key == 'P')
            CommandServices.PrintScreen();  // the rows in view
        else if (key == 0xFFFF)
            break;  // no more keys will come
    }
    // The prompt overwrote the status row, so the row is marked for redrawing after the review
    // position is restored.
    console::RestoreReviewPosition();
    CommandServices.MarkStatusLineDirty();
    return result;
}

void ColorSelectionScreen() {
    auto& layer = console::ConsoleLayer;
    const int32_t savedSelection = layer.AttrSelection;
    const uint8_t savedDirect = static_cast<uint8_t>(layer.DirectAttr);
    console::BeginDirectWrite();
    const bool bold = TextConsolePort.BoldFamily();
    // The whole screen is redrawn after every key, so each change to the map shows at once.
    for (;;) {
        Select(0);
        console::ClrScr();
        console::GotoRowCol(1, 1);
        console::WriteString("COLOR SELECTION SCREEN");
        console::GotoRowCol(1, 34);
        console::WriteString("Available Color Combinations");
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) {
                char text[3];
                std::snprintf(text, sizeof text, "%02X", 16 * r + c);
                console::GotoRowCol(r + 2, 34 + 3 * c);
                layer.DirectAttr = static_cast<console::CellAttribute>(16 * r + c);
                Select(console::kSelectionDirect);
                console::WriteString(text);
            }
        Select(0);
        console::GotoRowCol(2, 1);
        console::WriteString("Color Translation Table");
        console::GotoRowCol(layer.ScreenRows - 2, 1);
        console::WriteString("Enter the line to change (0-9, A-F)        Enter new code   ");
        console::GotoRowCol(layer.ScreenRows - 1, 1);
        console::WriteString(
            "\"R\" for color defaults, \"M\" for monochrome defaults, ENTER to exit");
        for (int i = 0; i < 16; ++i) {
            char text[8];
            // Each line shows the entry digit and the low 12 bits of its map value, drawn in that
            // entry's own selection.
            std::snprintf(text, sizeof text, "%X %03X", i, layer.AttrColorMap[i] & 0xFFF);
            console::GotoRowCol(i + 4, 1);
            Select(i);
            console::WriteString(text + ColorEntryDescription(i, bold));
        }
        Select(0);
        console::GotoRowCol(layer.ScreenRows - 2, 61);
        uint16_t key = TextConsolePort.GetKey();
        // Extended keys are ignored and the screen is simply redrawn.
        if (key >= 256) continue;
        if (key == 13 || key == 27) break;
        if (key >= 'a' && key <= 'z') key = static_cast<uint16_t>(key - 32);
        console::WriteString(std::string(1, static_cast<char>(key)));
        if (key == 'R' || key == 'M') {
            for (int i = 0; i < 16; ++i)
                layer.AttrColorMap[i] = key == 'R' ? ColorDefaults[i] : MonochromeColorMap[i];
            // R and M replace all 16 entries and then convert the screen with false; P converts it
            // with true and leaves the map unchanged.
            TextConsolePort.ConvertScreenAttributes(false);
        } else if (key == 'P') {
            TextConsolePort.ConvertScreenAttributes(true);
        } else if (HexDigitValue(static_cast<char>(key)) != 0 || key == '0') {
            const int entry = HexDigitValue(static_cast<char>(key));
            int code = 0;
            int digits = 0;
            // Exactly three hex digits are needed: "1F0" stores 0x1F0. Esc abandons the entry
            // unchanged, and other keys are ignored without echo.
            while (digits < 3) {
                uint16_t d = TextConsolePort.GetKey();
                if (d == 27) break;
                if (d >= 'a' && d <= 'f') d = static_cast<uint16_t>(d - 32);
                if (d >= 256 || (HexDigitValue(static_cast<char>(d)) == 0 && d != '0')) continue;
                console::WriteString(std::string(1, static_cast<char>(d)));
                code = code * 16 + HexDigitValue(static_cast<char>(d));
                ++digits;
            }
            if (digits == 3) layer.AttrColorMap[entry] = static_cast<console::CellAttribute>(code);
        } else {
            // Any other key rings the bell.
            console::WriteCharCtl(7);
        }
    }
    // Colours are refreshed before direct writing ends, then the saved attribute and selection are
    // put back.
    console::RefreshStatusAttrs();
    console::EndDirectWrite();
    layer.DirectAttr = savedDirect;
    Select(savedSelection);
}

namespace {

// The character of typed text (UTF-8) at the start of bytes and its length;
// false where none begins there.
bool TypedCharAt(std::string_view bytes, char32_t& ch, size_t& length) {
    const console::Utf8Step step =
        console::DecodeUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (step.status != console::Utf8Status::Char) return false;
    ch = step.codePoint;
    length = step.length;
    return true;
}

// Key bytes as the list shows them: control bytes by name in entry 4. A
// definition also holds NUL and a byte for a key (256 + the byte), shown by
// the key's name, and typed text as UTF-8, shown as its characters.
void WriteKeyBytes(std::string_view bytes, bool definition) {
    auto& layer = console::ConsoleLayer;
    static const char* const names[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                          "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                          "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                          "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        std::string item;
        int32_t selection = 0;
        int32_t width = 0;
        size_t used = 1;
        char32_t text = 0;  // a character of typed text, shown as itself
        // NUL followed by a byte is a key reference and uses both bytes; a trailing NUL falls
        // through and shows as <NUL>.
        if (definition && b == 0 && i + 1 < bytes.size()) {
            const auto key = static_cast<uint16_t>(256 + static_cast<uint8_t>(bytes[i + 1]));
            item = "<" + WideToUtf8(console::KeyCodeToName(key)) + ">";
            selection = 4;
            used = 2;
        } else if (b < 32 || b == 127) {
            item = b == 127 ? "DEL" : names[b];
            item = "<" + item + ">";
            selection = 4;
        } else if (b > 127 && definition && TypedCharAt(bytes.substr(i), text, used)) {
            width = console::ShownCharCells(text);
        } else if (b > 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", b);
            item = hex;
            selection = 4;
            used = 1;
        } else {
            item = std::string(1, static_cast<char>(b));
        }
        if (width == 0) width = static_cast<int32_t>(item.size());
        // Each item wraps whole: it moves to the next line rather than splitting at the edge.
        if (layer.CursorCol + width > layer.ScreenWidth + 1) NewLine();
        Select(selection);
        // A decoded character is nonzero, since its lead byte is above 127, so a nonzero text
        // marks typed text.
        if (text != 0)
            console::WriteShownChar(text);
        else
            console::WriteString(item);
        i += used;
    }
    Select(0);
}

void WriteKeyList(const std::vector<KeyListEntry>& list, bool definitions) {
    for (const KeyListEntry& k : list) {
        Select(5);
        console::WriteString(k.Name);
        Select(0);
        while (console::ConsoleLayer.CursorCol < 6) console::WriteString(" ");
        WriteKeyBytes(k.Bytes, definitions);
        NewLine();
    }
}

}  // namespace

void ShowDefinedKeys() {
    const int32_t savedSelection = console::ConsoleLayer.AttrSelection;
    console::OpenLocalScreen(0);
    console::ClrScr();
    console::GotoRowCol(1, 1);
    console::WriteString("SYSTEM DEFINED KEYS (may be superseded by user keys) : " +
                         TextConsolePort.TerminalTypeName());
    NewLine();
    WriteKeyList(TextConsolePort.SystemKeys(), false);
    console::WriteString("USER DEFINED KEYS");
    NewLine();
    WriteKeyList(TextConsolePort.UserKeys(), true);
    ReviewScreen(true, "");
    console::CloseLocalScreen();
    Select(savedSelection);
}

void InterpretScreen() {
    const int32_t savedSelection = console::ConsoleLayer.AttrSelection;
    console::OpenLocalScreen(0);
    for (;;) {
        console::ClrScr();
        console::GotoRowCol(1, 1);
        Select(4);
        console::WriteString("INTERPRET SCREEN\r\n");
        Select(0);
        const std::string bytes = TextConsolePort.WaitingBytes();
        // Leading NUL bytes are skipped; an all-NUL buffer shows nothing.
        size_t start = bytes.find_first_not_of('\0');
        if (start == std::string::npos) start = bytes.size();
        const uint8_t mode = Settings.InterpretMode;
        for (size_t i = start; i < bytes.size(); ++i) {
            uint8_t b = static_cast<uint8_t>(bytes[i]);
            int32_t back = 0;
            // Mode 1 strips the high bit and marks the byte with selection 1: 0xC1 shows as 'A'.
            // Mode 2 shows high bytes as hex, and mode 0 shows them as characters.
            if (mode == 1 && b >= 128) {
                b &= 0x7F;
                back = 1;
            }
            if (b < 32 || b == 127 || (mode == 2 && b > 127)) {
                WriteHexByte(b, 0);
                continue;
            }
            Select(back);
            // Each byte is written through code page 1252.
            console::WriteScreenStr(std::string_view(reinterpret_cast<const char*>(&b), 1), 1252);
            Select(0);
        }
        // M or m cycles the mode 0, 1, 2, 0 and redraws; every other ending leaves the loop.
        if (ReviewScreen(true, "Mm") == 'X') break;
        Settings.InterpretMode = static_cast<uint8_t>((mode + 1) % 3);
    }
    console::CloseLocalScreen();
    Select(savedSelection);
}

void ShowConsoleScreen(ConsoleScreen screen) {
    switch (screen) {
        case ConsoleScreen::Colors:
            ColorSelectionScreen();
            break;
        case ConsoleScreen::Interpret:
            InterpretScreen();
            break;
        case ConsoleScreen::KeyList:
            ShowDefinedKeys();
            break;
    }
    // Every screen overwrote the status row, so it is marked for redrawing whichever screen ran.
    CommandServices.MarkStatusLineDirty();
}

}  // namespace commands
