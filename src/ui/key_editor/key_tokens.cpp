/*
 * Turns key presses in the key editor into the tokens written into a definition. It names function
 * keys, Escape and keypad operators with their Shift, Ctrl and Alt forms, gives Alt digit and
 * letter forms and control-character tokens, and supplies the fixed tokens of the on-screen
 * buttons. KeyToken builds on TokenBaseName and ModifiedName, and KeyBoxName builds on KeyToken.
 * Dead keys work in three steps: DeadKeyFor gives the dead character, and ComposeDeadKey looks it
 * up in kCompose before handing a base-plus-combining-mark pair to a caller-supplied compose
 * function. The only state is the constant tables.
 */
#include "ui/key_editor/key_tokens.h"

#include <array>

namespace ui {

namespace {

// F1 to F12 become "f1" to "f12": the tens "1" is added when the key's offset from F1 is 9 or
// more, and the last digit is (offset + 1) % 10, so F10 gives "1" + "0". Any key not handled here
// gives an empty name, which KeyToken takes as "no token".
std::u16string TokenBaseName(uint16_t key) {
    if (key >= vk::F1 && key <= vk::F12)
        return u"f" + std::u16string(key - vk::F1 >= 9 ? u"1" : u"") +
               std::u16string(1, static_cast<char16_t>(u'0' + (key - vk::F1 + 1) % 10));
    switch (key) {
        case vk::Escape:
            return u"esc";
        case vk::Multiply:
            return u"num*";
        case vk::Add:
            return u"num+";
        case vk::Subtract:
            return u"num-";
        case vk::Decimal:
            return u"num.";
        case vk::Divide:
            return u"num/";
        default:
            return {};
    }
}

// Shift, Ctrl and Alt forms; a keypad name loses its second letter for ^.
std::u16string ModifiedName(std::u16string name, bool keypad, KeyModifiers m) {
    // A keypad name loses its second letter before the caret, so "num*" becomes "^nm*".
    auto controlForm = [keypad](std::u16string n) {
        if (keypad && n.size() > 1) n.erase(1, 1);
        return u"^" + n;
    };
    if (m.Ctrl) name = controlForm(name);
    // Shift with Ctrl swaps the caret just added for "a", so Ctrl+Shift+F5 goes "f5" to "^f5" to
    // "af5"; Shift alone prefixes "s".
    if (m.Shift && m.Ctrl)
        name = u"a" + name.substr(1);
    else if (m.Shift)
        name = u"s" + name;
    // Alt on a keypad operator reuses the control form, so Alt+Num* gives "^nm*"; any other key
    // gets an "a" prefix, so Alt+F1 gives "af1".
    if (m.Alt) name = keypad ? controlForm(name) : u"a" + name;
    return name;
}

// A dead character, the character typed after it, and the character the pair composes to.
struct ComposeEntry {
    char16_t First;
    char16_t Second;
    char16_t Result;
};

// Searched from the first entry. The five Windows-1252 results at 0x80-0x9F
// are stored as the characters they stand for.
constexpr ComposeEntry kCompose[] = {
    {'`', 'a', 0xE0},   {'`', 'e', 0xE8},  {'`', 'i', 0xEC},  {'`', 'o', 0xF2},  {'`', 'u', 0xF9},
    {'`', 'A', 0xC0},   {'`', 'E', 0xC8},  {'`', 'I', 0xCC},  {'`', 'O', 0xD2},  {'`', 'U', 0xD9},
    {'\'', 'a', 0xE1},  {'\'', 'e', 0xE9}, {'\'', 'i', 0xED}, {'\'', 'o', 0xF3}, {'\'', 'u', 0xFA},
    {'\'', 'A', 0xC1},  {'\'', 'E', 0xC9}, {'\'', 'I', 0xCD}, {'\'', 'O', 0xD3}, {'\'', 'U', 0xDA},
    {'\'', 'Y', 0xDD},  {'\'', 'y', 0xFD}, {'\'', 'd', 0xF0}, {'-', 'd', 0xF0},  {'\'', 'D', 0xD0},
    {'-', 'D', 0xD0},   {'^', 'a', 0xE2},  {'^', 'e', 0xEA},  {'^', 'i', 0xEE},  {'^', 'o', 0xF4},
    {'^', 'u', 0xFB},   {'^', 'A', 0xC2},  {'^', 'E', 0xCA},  {'^', 'I', 0xCE},  {'^', 'O', 0xD4},
    {'^', 'U', 0xDB},   {':', 'a', 0xE4},  {':', 'e', 0xEB},  {':', 'i', 0xEF},  {':', 'o', 0xF6},
    {':', 'u', 0xFC},   {':', 'A', 0xC4},  {':', 'E', 0xCB},  {':', 'I', 0xCF},  {':', 'O', 0xD6},
    {':', 'U', 0xDC},   {':', 'y', 0xFF},  {':', ' ', 0xA8},  {':', 'Y', 0x178}, {'"', 'a', 0xE4},
    {'"', 'e', 0xEB},   {'"', 'i', 0xEF},  {'"', 'o', 0xF6},  {'"', 'u', 0xFC},  {'"', 'A', 0xC4},
    {'"', 'E', 0xCB},   {'"', 'I', 0xCF},  {'"', 'O', 0xD6},  {'"', 'U', 0xDC},  {'"', 'y', 0xFF},
    {'"', ' ', 0xA8},   {'"', 'Y', 0x178}, {',', 'c', 0xE7},  {'c', ',', 0xE7},  {',', 'C', 0xC7},
    {'C', ',', 0xC7},   {',', ' ', 0xB8},  {'~', 'a', 0xE3},  {'~', 'n', 0xF1},  {'~', 'o', 0xF5},
    {'~', 'A', 0xC3},   {'~', 'N', 0xD1},  {'~', 'O', 0xD5},  {'&', 'a', 0xE6},  {'a', 'e', 0xE6},
    {'&', 'A', 0xC6},   {'A', 'E', 0xC6},  {'&', 's', 0xDF},  {'s', 's', 0xDF},  {'&', 'O', 0x152},
    {'O', 'E', 0x152},  {'&', 'o', 0x153}, {'o', 'e', 0x153}, {'*', 'a', 0xE5},  {'*', 'A', 0xC5},
    {'/', 'o', 0xF8},   {'o', '/', 0xF8},  {'/', 'O', 0xD8},  {'O', '/', 0xD8},  {'t', 'h', 0xFE},
    {'T', 'H', 0xDE},   {'C', '/', 0xA2},  {'C', '|', 0xA2},  {'L', '-', 0xA3},  {'L', '=', 0xA3},
    {'Y', '-', 0xA5},   {'Y', '=', 0xA5},  {'X', 'O', 0xA4},  {'X', '0', 0xA4},  {'e', '=', 0x20AC},
    {'T', 'M', 0x2122}, {'!', '!', 0xA1},  {'?', '?', 0xBF},  {'<', '<', 0xAB},  {'>', '>', 0xBB},
    {'S', 'O', 0xA7},   {'S', '0', 0xA7},  {'S', '!', 0xA7},  {'P', '!', 0xB6},  {'.', '^', 0xB7},
    {'C', 'O', 0xA9},   {'C', '0', 0xA9},  {'R', 'O', 0xAE},  {'A', '_', 0xAA},  {'O', '_', 0xBA},
    {'0', '^', 0xB0},   {'O', '^', 0xB0},  {'+', '-', 0xB1},  {'1', '^', 0xB9},  {'2', '^', 0xB2},
    {'3', '^', 0xB3},   {'1', '4', 0xBC},  {'1', '2', 0xBD},  {'3', '4', 0xBE},  {'-', '^', 0xAF},
    {'-', ':', 0xF7},   {'/', 'U', 0xB5},
};

}  // namespace

bool IsModifierKey(uint16_t key) {
    return key == vk::Shift || key == vk::Control || key == vk::Menu;
}

bool IsKeypadOperator(uint16_t key) {
    return key == vk::Multiply || key == vk::Add || key == vk::Subtract || key == vk::Decimal ||
           key == vk::Divide;
}

// Empty for keys without a base name; otherwise the bracketed modified name, for example Shift+F2
// gives "<sf2>".
std::u16string KeyToken(uint16_t key, KeyModifiers m) {
    std::u16string name = TokenBaseName(key);
    if (name.empty()) return name;
    return u"<" + ModifiedName(std::move(name), IsKeypadOperator(key), m) + u">";
}

// A modifier pressed alone gives nothing. Without Alt, only keys KeyToken names give a token. With
// Alt, a digit key gives "<alt" + digit + ">", and any other key needs a nonzero typed character
// to give "<a" + character + ">".
std::u16string KeyBoxName(uint16_t key, KeyModifiers m, char16_t keyChar) {
    if (IsModifierKey(key)) return {};
    if (std::u16string token = KeyToken(key, m); !token.empty()) return token;
    if (!m.Alt) return {};
    if (key >= u'0' && key <= u'9')
        return u"<alt" + std::u16string(1, static_cast<char16_t>(key)) + u">";
    if (keyChar == 0) return {};
    return u"<a" + std::u16string(1, keyChar) + u">";
}

// NUL, codes above 31, and Backspace, Tab, Return and Escape give no token. The letter shown is ch
// + 64: ch 1 gives "<^A>", or "<aA>" with Shift.
std::u16string ControlCharToken(char16_t ch, bool shift) {
    if (ch == 0 || ch > 31 || ch == 8 || ch == 9 || ch == 13 || ch == 27) return {};
    return std::u16string(shift ? u"<a" : u"<^") + static_cast<char16_t>(ch + 64) + u">";
}

// Only Ctrl combinations count. Ctrl with 1, 2, 5, E, L, R or the plus key always counts; the
// comma and period keys count only when Shift is held as well.
bool IsFormattingShortcut(uint16_t key, KeyModifiers m) {
    if (!m.Ctrl) return false;
    switch (key) {
        case '1':
        case '2':
        case '5':
        case 'E':
        case 'L':
        case 'R':
        case vk::OemPlus:
            return true;
        case vk::OemComma:
        case vk::OemPeriod:
            return m.Shift;
        default:
            return false;
    }
}

// The dead character a key gives, or 0 for a key that is not a dead key. The digits 6 to 9 give
// '^', '&', '*' and '(' whether or not Shift is held.
char DeadKeyFor(uint16_t key, bool shift) {
    switch (key) {
        case '6':
            return '^';
        case '7':
            return '&';
        case '8':
            return '*';
        case '9':
            return '(';
        case vk::Oem1:
            return ':';
        case vk::OemPlus:
            return '=';
        case vk::OemComma:
            return shift ? '<' : ',';
        case vk::OemMinus:
            return shift ? '_' : '-';
        case vk::OemPeriod:
            return '.';
        case vk::Oem2:
            return shift ? '?' : '/';
        case vk::Oem3:
            return shift ? '~' : '`';
        case vk::Oem7:
            return shift ? '"' : '\'';
        default:
            return 0;
    }
}

// The Unicode combining mark for a dead character, for example '`' to U+0300 (combining grave). A
// 0 result makes ComposeDeadKey stop after the table.
char16_t DeadKeyMark(char dead) {
    switch (dead) {
        case '`':
            return 0x300;
        case '\'':
            return 0x301;
        case '^':
        case '>':
            return 0x302;
        case '~':
            return 0x303;
        case '-':
            return 0x304;
        case '(':
            return 0x306;
        case '*':
            return 0x307;
        case ':':
        case '"':
            return 0x308;
        case '?':
            return 0x309;
        case '<':
            return 0x30C;
        case '.':
            return 0x323;
        case ',':
            return 0x327;
        case '_':
            return 0x332;
        case '=':
            return 0x333;
        default:
            return 0;
    }
}

// The cast through unsigned char keeps a dead byte above 127 from widening as a negative value.
// kCompose is searched first, so its entries win over the compose function: a dead '\'' followed
// by 'e' gives 0xE9 from the table alone. Otherwise the typed character and then the mark are
// passed to compose, and both a missing function and a 0xFFFF result give 0.
char16_t ComposeDeadKey(char dead, char16_t typed, ComposeFunction compose) {
    const auto first = static_cast<char16_t>(static_cast<unsigned char>(dead));
    for (const ComposeEntry& e : kCompose)
        if (e.First == first && e.Second == typed) return e.Result;
    const char16_t mark = DeadKeyMark(dead);
    if (mark == 0 || compose == nullptr) return 0;
    const char16_t sequence[2] = {typed, mark};
    const char16_t result = compose(std::u16string_view(sequence, 2));
    return result == 0xFFFF ? 0 : result;
}

// The first ten buttons index kArrows by their enum value, so the enum order must match the table
// rows. Ctrl+Shift takes the Alt form and Ctrl alone the control form; Shift alone or Alt alone
// keep the plain form.
std::u16string ButtonToken(TokenButton button, KeyModifiers m) {
    struct Forms {
        std::u16string_view Plain, Control, AltForm;
    };
    static constexpr std::array<Forms, 10> kArrows = {{
        {u"<Rt>", u"<^Rt>", u"<aRt>"},
        {u"<Down>", u"<^Dn>", u"<aDn>"},
        {u"<Up>", u"<^Up>", u"<aUp>"},
        {u"<Left>", u"<^Lt>", u"<aLt>"},
        {u"<PgDn>", u"<^Pdn>", u"<aPDn>"},
        {u"<PgUp>", u"<^Pup>", u"<aPup>"},
        {u"<End>", u"<^End>", u"<aEnd>"},
        {u"<Del>", u"<^Del>", u"<aDel>"},
        {u"<Home>", u"<^Hom>", u"<aHom>"},
        {u"<Ins>", u"<^Ins>", u"<aIns>"},
    }};
    const auto index = static_cast<size_t>(button);
    if (index < kArrows.size()) {
        const Forms& f = kArrows[index];
        if (m.Ctrl && m.Shift) return std::u16string(f.AltForm);
        if (m.Ctrl) return std::u16string(f.Control);
        return std::u16string(f.Plain);
    }
    switch (button) {
        case TokenButton::Esc:
            return u"<Esc>";
        case TokenButton::Tab:
            if (m.Ctrl) return u"<^Tab>";
            if (m.Alt) return u"<aTab>";
            // Checks run in order, so Ctrl wins over Alt and Alt over Shift. Shift+Tab gives
            // "<BTab>", the spelling the alias table in the text conversion maps to code 271.
            if (m.Shift) return u"<BTab>";
            return u"<Tab>";
        case TokenButton::BTab:
            return m.Shift ? u"<Tab>" : u"<Btab>";
        case TokenButton::Backspace:
            // Ctrl+Shift and Alt both give the Alt Backspace token.
            if ((m.Ctrl && m.Shift) || m.Alt) return u"<aBs>";
            if (m.Ctrl) return u"<^Bs>";
            if (m.Shift) return u"<sBs>";
            return u"<Bs>";
        case TokenButton::Scroll:
            return u"<sLok>";
        case TokenButton::NumLock:
            return u"<nLok>";
        // Buttons outside the table and this switch give an empty token.
        default:
            return {};
    }
}

}  // namespace ui
