#pragma once
// What keys type in the key editor's text: tokens for function, keypad and
// control keys, the token buttons, and accented characters composed from a
// Ctrl dead key and the next character.

#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

// Virtual key codes the editor reads (the Windows values).
namespace vk {
inline constexpr uint16_t Tab = 0x09, Shift = 0x10, Control = 0x11, Menu = 0x12, Escape = 0x1B;
inline constexpr uint16_t Multiply = 0x6A, Add = 0x6B, Subtract = 0x6D, Decimal = 0x6E,
                          Divide = 0x6F, F1 = 0x70, F12 = 0x7B;
inline constexpr uint16_t Oem1 = 0xBA, OemPlus = 0xBB, OemComma = 0xBC, OemMinus = 0xBD,
                          OemPeriod = 0xBE, Oem2 = 0xBF, Oem3 = 0xC0, Oem7 = 0xDE;
}  // namespace vk

struct KeyModifiers {
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
};

bool IsModifierKey(uint16_t virtualKey);
bool IsKeypadOperator(uint16_t virtualKey);

// The token of a function key, Esc or a keypad operator with its modifiers
// ("<^f3>", "<af3>", "<sf3>", "<^nm*>"); empty for other keys.
std::u16string KeyToken(uint16_t virtualKey, KeyModifiers m);

// The name a key pressed in the key-name box gives: a key token, or with
// Alt "<alt" + digit + ">" or "<a" + the key's character + ">"; empty when
// the key names nothing (keyChar is the character of the key, 0 for none).
std::u16string KeyBoxName(uint16_t virtualKey, KeyModifiers m, char16_t keyChar);

// A typed control character as a token ("<^A>", or "<aA>" with Shift);
// empty for Backspace, Tab, Return, Esc and everything not a control.
std::u16string ControlCharToken(char16_t ch, bool shift);

// The window's formatting shortcuts, which the editor drops.
bool IsFormattingShortcut(uint16_t virtualKey, KeyModifiers m);

// The dead character a key arms with Ctrl held; 0 when the key arms none.
char DeadKeyFor(uint16_t virtualKey, bool shift);

// The character a dead key and a typed character make: the compose table,
// else the typed character with the dead key's combining mark through
// compose (which answers 0xFFFF for no character). 0 when there is none.
using ComposeFunction = char16_t (*)(std::u16string_view sequence);
char16_t ComposeDeadKey(char dead, char16_t typed, ComposeFunction compose);

// The combining mark of a dead character; 0 for none.
char16_t DeadKeyMark(char dead);

enum class TokenButton : uint8_t {
    Right,
    Down,
    Up,
    Left,
    PgDn,
    PgUp,
    End,
    Del,
    Home,
    Ins,
    Esc,
    Tab,
    BTab,
    Backspace,
    Scroll,
    NumLock,
};
// The token a button inserts: Ctrl gives the control form, Ctrl and Shift
// together the Alt form.
std::u16string ButtonToken(TokenButton button, KeyModifiers m);

}  // namespace ui
