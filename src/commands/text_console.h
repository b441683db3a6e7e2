#pragma once

// The text console: what the command language draws on the terminal screen
// itself in the manner of a character terminal, and what those screens ask
// of the units above the commands.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace commands {

struct TextConsoleState {
    // The current folder as last read, shown on the help screen.
    std::string CurrentDirText;
};
extern TextConsoleState TextConsole;
void ResetTextConsole();
// CurrentDirText read again from the system (at most 120 characters, as
// UTF-8).
void RefreshCurrentDirText();

// One entry of a key list: the key's name and the bytes it sends.
struct KeyListEntry {
    std::string Name;
    std::string Bytes;
};

// What the text-console screens ask of the units above the commands. Every
// slot is filled; the null table answers "nothing there".
struct TextConsoleHooks {
    // A message on the status row that waits for a key.
    void (*ShowStatusMessage)(std::string_view text);
    // One line read at the cursor, at most width characters; Esc alone gives
    // the text "\x1b".
    std::string (*EditLine)(int32_t width);
    // One key from a playing macro, the type-ahead or the keyboard,
    // normalised (extended keys 256 and up); a typed character above U+00FF
    // comes as TypedWideChar, so that it is never taken for a key.
    uint16_t (*GetKey)();
    // GetKey would answer without waiting; the null table says so always.
    bool (*KeyReady)();
    // Sleeps until a message arrives (at most a tick) and handles what came.
    void (*WaitForInput)();
    // Ends a print job left idle for the settings' flush time-out.
    void (*FlushIdlePrintJob)();
    // The current terminal type's name and its family's key strings.
    std::string (*TerminalTypeName)();
    std::vector<KeyListEntry> (*SystemKeys)();
    // The defined macros: the key's name and its definition bytes.
    std::vector<KeyListEntry> (*UserKeys)();
    // The received bytes not yet taken from the receive ring.
    std::string (*WaitingBytes)();
    // The family is of the VT220 kind (bit 0 of a colour entry means bold).
    bool (*BoldFamily)();
    // The screen's attribute words converted after the colour map changed;
    // with palette, the attribute mode switched as well.
    void (*ConvertScreenAttributes)(bool palette);
    // Bytes to the printer in a text form; false when printing failed.
    bool (*PrintText)(std::string_view bytes, uint8_t form);
    // The folder relative print markup references start from.
    void (*SetPrintBasePath)(std::string_view folder);
    // Polls the keyboard once (hot keys act).
    void (*PollKeyboard)();
    // Captured bytes waiting to be written.
    uint32_t (*CaptureWaiting)();
    // The main loop has been asked to end.
    bool (*ExitRequested)();
    // The menu over items already on the screen: the first column's area,
    // the column count, each item's width and offset in its column; with
    // pageKeys PgUp and PgDn end it with 1 "I" and 1 "Q". Esc gives "\x1b",
    // a typed character an empty choice; false when nothing can be shown.
    // pickColumn and pickRow (from 0) tell which item the choice is.
    bool (*MenuSelect)(int32_t left, int32_t right, int32_t top, int32_t bottom, int32_t columns,
                       int32_t itemWidth, int32_t itemOffset, bool pageKeys, std::string& choice,
                       int32_t& pickColumn, int32_t& pickRow);
};
inline constexpr uint16_t TypedWideChar = 0xFFFE;
TextConsoleHooks NullTextConsoleHooks();
extern TextConsoleHooks TextConsolePort;
void ResetTextConsoleHooks();

// The calculator on the status row.
struct CalculatorState {
    double Accumulator = 0;
    bool HexMode = false;
    // The accumulator holds the stand-in value of a division by zero, or a result made from it,
    // until a typed number or a clear replaces it.
    bool DividedByZero = false;
};
extern CalculatorState Calculator;
void ResetCalculator();
void CalculatorPrompt();
// The accumulator as the calculator shows it (decimal with up to six
// places, or hexadecimal), and as F1 sends it.
std::string CalculatorText(double value, bool hex);
std::string CalculatorResultText(double value, bool hex);

// TAB with columns: the numbers from the fifth character on (words apart by
// blanks or commas), sorted, each 1 to 255, at most 250; a word that is no
// such number is left out. False for a line of at most four characters.
bool SetTabStops(std::string_view line);

}  // namespace commands
