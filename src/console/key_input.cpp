/*
 * Turns the window's key messages into entries of the key queue and reads them back for the
 * program. KeyDownHandler and SysKeyDownHandler queue extended key words for keys with no
 * character, while CharHandler, SysCharHandler and the IME entry points queue characters, as raw
 * code-page bytes or as UTF-8 through PutCharKey. The keyInput state carries a pending surrogate
 * half, dead key, DBCS lead byte and Alt+keypad code from one message to the next. The
 * keyInputHooks table supplies everything that needs the platform, and ResetKeyInputHooks restores
 * the defaults. Readers use KeyAvailable, WaitForKey, ReadLineInput or the installed
 * WindowKeySource.
 */
#include "console/key_input.h"

#include <cstdlib>
#include <string_view>

#include "commands/settings_record.h"
#include "console/code_pages.h"
#include "console/console_neighbours.h"
#include "console/console_primitives.h"
#include "console/exit_chain.h"
#include "console/key_codes.h"
#include "console/key_names.h"
#include "console/key_queue.h"
#include "console/messages.h"
#include "console/program_launch.h"
#include "console/screen_buffer.h"
#include "console/terminal_window.h"

namespace console {

KeyInput keyInput;

// Indexed by dead key number modulo 12; the entry goes after the base character in the pair given
// to ComposeChars.
const char16_t DeadKeyMarks[12] = {0x0020, 0x0300, 0x0301, 0x0302, 0x0308, 0x0327,
                                   0x0303, 0x0020, 0x0020, 0x0323, 0x0309, 0x0306};

namespace {

// The message number of the warning shown while a launched program is waited for.
constexpr uint16_t kMsgWaitingForProgram = 327;

// A US keyboard: rows of keys from their first scan code, the characters plain and with Shift.
struct LayoutRow {
    // A row's character i has the scan code FirstScan + i: 'q' is 16 and 'w' is 17.
    uint8_t FirstScan;
    std::string_view Plain, Shifted;
};
constexpr LayoutRow UsLayout[] = {
    {2, "1234567890-=", "!@#$%^&*()_+"},
    {16, "qwertyuiop[]", "QWERTYUIOP{}"},
    {30, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {43, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {57, " ", " "},
};

// The virtual key of a key by its plain character: letters and digits are their own.
uint16_t UsVirtualKey(char plain) {
    // Punctuation maps by position to keys: ';' is at 4, so it gives vk::Oem1. Digits and space
    // fall through as their own character codes.
    constexpr std::string_view punctuation = "-=[];'`\\,./";
    constexpr uint16_t keys[] = {vk::OemMinus, vk::OemPlus,   vk::Oem4, vk::Oem6,
                                 vk::Oem1,     vk::Oem7,      vk::Oem3, vk::Oem5,
                                 vk::OemComma, vk::OemPeriod, vk::Oem2};
    if (plain >= 'a' && plain <= 'z') return static_cast<uint16_t>(plain - 'a' + 'A');
    auto at = punctuation.find(plain);
    return at == std::string_view::npos ? static_cast<uint16_t>(plain) : keys[at];
}

// Returns the virtual key that types ch, with 0x100 set when Shift is needed, or -1 outside the
// table. 'A' gives 0x41 | 0x100 = 0x141. The plain character is tested first, so space, the same
// in both columns, needs no Shift.
int32_t UsKeyForChar(char16_t ch) {
    for (const auto& row : UsLayout) {
        for (size_t i = 0; i < row.Plain.size(); ++i) {
            if (ch == static_cast<char16_t>(row.Plain[i])) return UsVirtualKey(row.Plain[i]);
            if (ch == static_cast<char16_t>(row.Shifted[i]))
                return UsVirtualKey(row.Plain[i]) | 0x100;
        }
    }
    return -1;
}

// Searches the layout back from virtual key to scan code; F1 to F10 are 59 to 68 and anything else
// is 0.
uint8_t UsScanCode(uint16_t virtualKey) {
    for (const auto& row : UsLayout)
        for (size_t i = 0; i < row.Plain.size(); ++i)
            if (UsVirtualKey(row.Plain[i]) == virtualKey)
                return static_cast<uint8_t>(row.FirstScan + i);
    if (virtualKey >= vk::F1 && virtualKey <= vk::F10)
        return static_cast<uint8_t>(59 + virtualKey - vk::F1);
    return 0;
}

bool LaunchedProgramRunning() {
    return programLaunch.LaunchedProcess != 0 && ProcessRunning(programLaunch.LaunchedProcess);
}

bool WarnWithOwnBox() {
    Neighbours.MessageBox(GetMessageText(kMsgWaitingForProgram, true));
    return false;
}

[[noreturn]] void HaltWithoutWindow() {
    RunExitChain(255);
    std::exit(255);
}

// The hooks used with no window side: no break check, no posting, pumping or waiting, no
// composition (ComposeChars always answers 0xFFFF), a US layout, and halting through the exit
// chain with code 255.
KeyInputHooks DefaultKeyInputHooks() {
    KeyInputHooks h;
    h.CheckBreak = [] { return false; };
    h.HaltProgram = [] { HaltWithoutWindow(); };
    h.KeyWaitStarted = [] {};
    h.ClearIdleTick = [] {};
    h.KeyboardCodePage = []() { return platform::CurrentCodePages().AnsiCodePage(); };
    h.KeyForChar = UsKeyForChar;
    h.ScanCodeForVirtualKey = UsScanCode;
    h.ScanCodeChar = platform::UsLayoutChar;
    h.PostCharMessage = [](char16_t, uint8_t) {};
    h.PumpKeyboardMessage = [] {};
    h.WaitForMessage = [] {};
    h.LaunchedProgramWaiting = LaunchedProgramRunning;
    h.WarnLaunchedProgram = WarnWithOwnBox;
    h.ComposeChars = [](std::u16string_view, bool) -> char16_t { return 0xFFFF; };
    h.MacroExists = [](uint16_t key) { return Neighbours.MacroExists(key); };
    h.PrintScreenText = [] {};
    h.PrintScreenPage = [] {};
    return h;
}

// While a launched program is waited for, typing shows the warning and queues nothing; Cancel
// gives up the wait.
bool RefusedForLaunchedProgram() {
    // The default warning returns false, so the wait goes on; only a hook that answers true drops
    // the launched process.
    if (!keyInputHooks.LaunchedProgramWaiting()) return false;
    if (keyInputHooks.WarnLaunchedProgram()) programLaunch.LaunchedProcess = 0;
    return true;
}

// One character of a code page's bytes; -1 when they convert to nothing.
int32_t DecodeChar(uint32_t codePage, const uint8_t* bytes, int32_t n) {
    // Only the first UTF-16 unit of the conversion is returned.
    char16_t out[2] = {};
    size_t got = platform::CurrentCodePages().ToWide(codePage, bytes, static_cast<size_t>(n),
                                                     platform::kPrecomposed, out, 2);
    return got >= 1 ? out[0] : -1;
}

void PutExtended(uint8_t scan, uint8_t keyClass) {
    PutKeyEntry(ExtendedKeyWord(scan, keyClass));
}

// The scan code that an Alt+character message queues: the key that types the character, the
// digit row moved up by 118 (Alt+1 is 120); 0 when no key is known.
uint8_t AltCharScan(const KeyMessage& key) {
    // For Alt+'1', KeyForChar gives '1', its scan code is 2, and 2 + 118 = 120. When the layout
    // has no key for the character, the message's own scan code is used.
    int32_t r = keyInputHooks.KeyForChar(static_cast<char16_t>(key.Code));
    uint8_t scan =
        r >= 0 ? keyInputHooks.ScanCodeForVirtualKey(static_cast<uint16_t>(r & 0xFF)) : 0;
    if (scan == 0) scan = key.Scan;
    if (scan != 0 && scan < 14) scan = static_cast<uint8_t>(scan + 118);
    return scan;
}

// The dead keys of Ctrl+character: the character whose key (with the Shift state) was pressed.
struct DeadKeyChar {
    char16_t Ch;
    uint8_t DeadKey;
};
constexpr DeadKeyChar DeadKeyChars[] = {
    {u'`', 1}, {u'\'', 2}, {u'6', 3}, {u':', 4},  {u',', 5},  {u'~', 6},
    {u'&', 7}, {u'/', 8},  {u'.', 9}, {u'?', 10}, {u'(', 11},
};

uint8_t DeadKeyFor(const KeyMessage& key) {
    for (const auto& d : DeadKeyChars) {
        int32_t r = keyInputHooks.KeyForChar(d.Ch);
        // Matches both the virtual key and the Shift state. With the US layout, Ctrl+6 gives dead
        // key 3 and Ctrl+Shift+; (':') gives dead key 4.
        if (r >= 0 && (r & 0xFF) == key.Code && ((r & 0x100) != 0) == key.Shift) return d.DeadKey;
    }
    return 0;
}

// The fixed compositions of dead keys 1 to 8 in code page 1252; the character itself otherwise.
uint16_t ComposeFixed(uint8_t deadKey, uint16_t c) {
    struct Row {
        std::u16string_view Bases, Results;
    };
    static constexpr Row Rows[] = {
        {u"", u""},
        {u"AEIOUaeiou", u"\u00C0\u00C8\u00CC\u00D2\u00D9\u00E0\u00E8\u00EC\u00F2\u00F9"},
        {u"ADEIOUadeiou",
         u"\u00C1\u00D0\u00C9\u00CD\u00D3\u00DA\u00E1\u00F0\u00E9\u00ED\u00F3\u00FA"},
        {u"AEIOUaeiou", u"\u00C2\u00CA\u00CE\u00D4\u00DB\u00E2\u00EA\u00EE\u00F4\u00FB"},
        {u" AEIOUaeiouy",
         u"\u00A8\u00C4\u00CB\u00CF\u00D6\u00DC\u00E4\u00EB\u00EF\u00F6\u00FC\u00FF"},
        {u" Cc", u"\u00B8\u00C7\u00E7"},
        {u"ANOano", u"\u00C3\u00D1\u00D5\u00E3\u00F1\u00F5"},
        {u"Aas", u"\u00C6\u00E6\u00DF"},
        {u"Oo", u"\u00D8\u00F8"},
    };
    // Row 0 is empty and dead keys past 8 have no row, so both return c unchanged. Otherwise the
    // result sits at the base's position: dead key 3 with 'a' picks the sixth result.
    if (deadKey >= std::size(Rows)) return c;
    const Row& row = Rows[deadKey];
    auto at = row.Bases.find(static_cast<char16_t>(c));
    return at == std::u16string_view::npos ? c : row.Results[at];
}

// Queues the bytes of a character in a code page (all of them or none).
void PutCodePageChar(uint32_t codePage, char16_t ch) {
    // ASCII is the same in every page it is queued for, so it goes straight in.
    if (ch < 0x80) {
        PutKeyEntry(ch);
        return;
    }
    // A character outside the BMP comes in two messages and is one character of the page, or
    // one "?" where the page lacks it.
    if (ch >= 0xD800 && ch <= 0xDBFF) {
        keyInput.HighSurrogate = ch;
        return;
    }
    char16_t text[2] = {ch, 0};
    size_t units = 1;
    if (ch >= 0xDC00 && ch <= 0xDFFF) {
        // A low half with no stored high half is dropped.
        if (keyInput.HighSurrogate == 0) return;
        text[0] = keyInput.HighSurrogate;
        text[1] = ch;
        units = 2;
    }
    keyInput.HighSurrogate = 0;
    uint8_t bytes[4];
    bool usedDefault = false;
    size_t n =
        platform::CurrentCodePages().FromWide(codePage, text, units, bytes, 4, &usedDefault);
    // A surrogate pair the page cannot hold becomes one '?' rather than the page's default bytes.
    if (units == 2 && (n == 0 || usedDefault)) {
        bytes[0] = '?';
        n = 1;
    }
    uint16_t entries[4];
    for (size_t i = 0; i < n && i < 4; ++i) entries[i] = bytes[i];
    PutKeyEntries(entries, static_cast<int32_t>(n < 4 ? n : 4));
}

}  // namespace

KeyInputHooks keyInputHooks = DefaultKeyInputHooks();

void ResetKeyInput() {
    keyInput = KeyInput{};
}

void ResetKeyInputHooks() {
    keyInputHooks = DefaultKeyInputHooks();
}

void PutCharKey(char16_t ch) {
    // Checked before the surrogate halves are kept, so a refused high half is not stored.
    if (RefusedForLaunchedProgram()) return;
    uint32_t code = ch;
    if (ch >= 0xD800 && ch <= 0xDBFF) {
        keyInput.HighSurrogate = ch;
        return;
    }
    if (ch >= 0xDC00 && ch <= 0xDFFF) {
        // A low half without its high half is no character.
        if (keyInput.HighSurrogate == 0) return;
        // The two halves make one code point: 0xD83D then 0xDE00 give 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600.
        code = 0x10000 + ((keyInput.HighSurrogate - 0xD800u) << 10) + (ch - 0xDC00u);
    }
    keyInput.HighSurrogate = 0;

    uint16_t bytes[4];
    int32_t n;
    if (code < 0x80) {
        bytes[0] = static_cast<uint16_t>(code);
        n = 1;
    } else if (code < 0x800) {
        bytes[0] = static_cast<uint16_t>(0xC0 | code >> 6);
        bytes[1] = static_cast<uint16_t>(0x80 | (code & 0x3F));
        n = 2;
    } else if (code < 0x10000) {
        bytes[0] = static_cast<uint16_t>(0xE0 | code >> 12);
        bytes[1] = static_cast<uint16_t>(0x80 | (code >> 6 & 0x3F));
        bytes[2] = static_cast<uint16_t>(0x80 | (code & 0x3F));
        n = 3;
    } else {
        bytes[0] = static_cast<uint16_t>(0xF0 | code >> 18);
        bytes[1] = static_cast<uint16_t>(0x80 | (code >> 12 & 0x3F));
        bytes[2] = static_cast<uint16_t>(0x80 | (code >> 6 & 0x3F));
        bytes[3] = static_cast<uint16_t>(0x80 | (code & 0x3F));
        n = 4;
    }
    // Only some of a character's bytes would leave the reader of the queue a broken sequence.
    PutKeyEntries(bytes, n);
}

// Returns true when it queued, posted or halted for the key. Bare Ctrl or Shift, and keys the
// extended table lacks, return false.
bool KeyDownHandler(const KeyMessage& key) {
    auto& h = keyInputHooks;
    if (RefusedForLaunchedProgram()) return false;
    const uint16_t k = key.Code;
    // Cancel halts only when the break check agrees; otherwise it goes on like any other key.
    if (k == vk::Cancel && h.CheckBreak()) {
        h.HaltProgram();
        return true;
    }
    if (k == vk::Control || k == vk::Shift) return false;

    if (key.Ctrl && !key.Alt) {
        // The dead key is recorded before the posting below, so Ctrl+6 both arms dead key 3 and
        // posts 0x1E, which CharHandler then recognises.
        if (uint8_t dead = DeadKeyFor(key)) keyInput.DeadKeyPending = dead;
        if (!key.Shift) {
            // The control characters that have no key of their own; the posted character stands
            // for the key, so the key itself is finished.
            int32_t minus = h.KeyForChar(u'-');
            // The minus key is matched with its Shift bit included (mask 0x1FF), so it counts only
            // when '-' needs no Shift.
            char16_t posted = k == '2'                               ? 0x00
                              : k == '6'                             ? 0x1E
                              : (minus >= 0 && (minus & 0x1FF) == k) ? 0x1F
                                                                     : 0xFFFF;
            if (posted != 0xFFFF) {
                h.PostCharMessage(posted, key.Scan);
                return true;
            }
        }
    }
    if (key.Ctrl && key.Shift && !key.Alt) {
        if (k == '2') {
            h.PostCharMessage(0x00, key.Scan);
            return true;
        }
        if (k == vk::Back) {
            // Ctrl+Shift+Backspace queues extended code 14 with the plain class.
            PutExtended(14, kClassExtended);
            return true;
        }
    }

    struct KeypadOperator {
        uint16_t VirtualKey;
        uint8_t Char, CtrlCode;
    };
    static constexpr KeypadOperator Operators[] = {
        {vk::Multiply, '*', 150}, {vk::Add, '+', 144},    {vk::Subtract, '-', 142},
        {vk::Decimal, '.', 143},  {vk::Divide, '/', 149},
    };
    for (const auto& op : Operators) {
        if (op.VirtualKey != k) continue;
        // With Ctrl a keypad operator queues its own code; otherwise it queues its character, with
        // the class saying whether NumLock is on.
        if (key.Ctrl)
            PutExtended(op.CtrlCode, kClassExtended);
        else
            PutExtended(op.Char, key.NumLock ? kClassKeypadNumOn : kClassKeypadNumOff);
        return true;
    }

    uint8_t code = ExtendedKeyCode(k, ColumnForModifiers(key.Shift, key.Ctrl, key.Alt));
    if (code == 0) return false;
    // The grey class keeps keys that carry the extended-key flag apart from their keypad twins.
    PutExtended(code, key.Extended ? kClassGrey : kClassExtended);
    return true;
}

void CharHandler(const KeyMessage& key, bool wide) {
    auto& h = keyInputHooks;
    KeyInput& s = keyInput;
    // Narrow messages carry only one byte.
    const uint16_t c0 = wide ? key.Code : key.Code & 0xFF;

    // Alt released after a keypad code: the code is the character, whatever the message says.
    if (s.AltCode != 0) {
        // A code started with keypad 0, or one that passed 255, is taken as a Unicode value;
        // otherwise it is one OEM byte and is decoded. Alt+0233 gives 233 and Alt+130 decodes the
        // OEM byte 130.
        int32_t ch = s.AltCode;
        if (s.AltCodeOem) {
            uint8_t byte = static_cast<uint8_t>(s.AltCode);
            ch = DecodeChar(platform::kOemCodePage, &byte, 1);
        }
        if (s.DeadKeyPending != 0 && ch >= 0) {
            char16_t pair[2] = {static_cast<char16_t>(ch), DeadKeyMarks[s.DeadKeyPending % 12]};
            char16_t composed = h.ComposeChars({pair, 2}, true);
            if (composed != 0xFFFF) ch = composed;
        }
        s.DeadKeyPending = 0;
        s.AltCode = 0;
        // Reset to OEM so the next Alt code starts as a byte.
        s.AltCodeOem = true;
        if (ch >= 0) PutCharKey(static_cast<char16_t>(ch));
        return;
    }

    // The Alt-code path above needs no check here because PutCharKey makes it.
    if (RefusedForLaunchedProgram()) return;
    // A dead key applies to one character only, so it is cleared whatever happens next.
    const uint8_t dead = s.DeadKeyPending;
    s.DeadKeyPending = 0;
    if (c0 == 3 && h.CheckBreak()) {
        h.HaltProgram();
        return;
    }

    // Control characters that stand for keys of their own.
    uint8_t keyScan = 0;
    // Ctrl+Shift with any character other than 0x1D to 0x1F queues the message's scan code as an
    // extended key. The other cases map characters by their scan code; Backspace on scan 14 gives
    // 8, or 181 with Shift.
    if (key.Ctrl && key.Shift && (c0 < 0x1D || c0 > 0x1F))
        keyScan = key.Scan;
    else if (c0 == 0 && key.Scan == 3)
        keyScan = 3;
    else if (c0 == 8 && key.Scan == 14)
        keyScan = key.Shift ? 181 : 8;
    else if (c0 == 0x7F && key.Scan == 14)
        keyScan = 182;
    else if (c0 == 0x0A && key.Scan == 28)
        keyScan = 196;
    else if (c0 == u' ' && key.Ctrl && !key.Alt)
        keyScan = 3;
    else if (c0 == 9 && key.Shift)
        keyScan = 15;
    if (keyScan != 0) {
        PutExtended(keyScan, kClassExtended);
        return;
    }

    // Keypad Enter and "/" carry the extended-key flag.
    if (key.Extended && c0 < 0x100) {
        if (!key.NumLock) {
            PutExtended(static_cast<uint8_t>(c0), kClassKeypadNumOff);
            return;
        }
        // With NumLock on, only keypad Enter gets the keypad class; other flagged characters go on
        // as ordinary text.
        if (c0 == 13) {
            PutExtended(13, kClassKeypadNumOn);
            return;
        }
    }

    // Decides between queuing UTF-8 through PutCharKey and queuing bytes of the keyboard's code
    // page.
    const bool unicode = commands::Settings.KeyFlag3972 != 0;
    uint32_t codePage = h.KeyboardCodePage();
    uint16_t c = c0;
    if (dead != 0) {
        if (c == 0x1E) {
            // Ctrl+6 types 0x1E after making its dead key pending: keep it pending.
            s.DeadKeyPending = dead;
            return;
        }
        // The fixed table is in code page 1252, so that page is used for the result, or for
        // decoding the uncomposed character.
        codePage = 1252;
        c = ComposeFixed(dead, c0);
        // Only when the table left the character unchanged is composition with the dead key's mark
        // tried, and only in the UTF-8 mode.
        if (c == c0 && unicode) {
            int32_t ch = c;
            if (!wide) {
                uint8_t byte = static_cast<uint8_t>(c);
                ch = DecodeChar(codePage, &byte, 1);
            }
            if (ch >= 0) {
                char16_t pair[2] = {static_cast<char16_t>(ch), DeadKeyMarks[dead % 12]};
                char16_t composed = h.ComposeChars({pair, 2}, true);
                if (composed != 0xFFFF) {
                    PutCharKey(composed);
                    return;
                }
            }
        }
    }

    if (wide) {
        // A wide message is a whole character, so any stored lead byte is dropped.
        s.LeadBytePending = 0;
        if (unicode)
            PutCharKey(c);
        else
            PutCodePageChar(codePage, c);
        return;
    }
    const uint8_t byte = static_cast<uint8_t>(c);
    if (!unicode) {
        // In byte mode a narrow character is queued as its byte, with no decoding.
        PutKeyEntry(byte);
        return;
    }
    int32_t ch;
    if (s.LeadBytePending != 0) {
        const uint8_t pair[2] = {s.LeadBytePending, byte};
        s.LeadBytePending = 0;
        ch = DecodeChar(codePage, pair, 2);
    } else if (platform::CurrentCodePages().IsLeadByte(codePage, byte)) {
        s.LeadBytePending = byte;
        return;
    } else {
        ch = DecodeChar(codePage, &byte, 1);
    }
    if (ch >= 0) PutCharKey(static_cast<char16_t>(ch));
}

bool SysKeyDownHandler(const KeyMessage& key) {
    KeyInput& s = keyInput;
    const uint16_t k = key.Code;
    // Alt with keypad digits builds a decimal code: 0, 2, 3, 3 give 0, 2, 23, 233. The leading 0
    // marks the code as Unicode, and so does passing 255.
    if (key.Alt && k >= vk::Numpad0 && k <= vk::Numpad9) {
        if (k == vk::Numpad0 && s.AltCode == 0) s.AltCodeOem = false;
        uint32_t value = s.AltCode * 10u + (k - vk::Numpad0);
        if (value > 255) s.AltCodeOem = false;
        s.AltCode = static_cast<uint16_t>(value);
        return true;
    }
    // Alt repeats while it is held; only another key abandons the code. A new code starts as an
    // OEM byte even when the last one was only a keypad 0.
    if (k == vk::Menu) {
        // While Alt is held its key message repeats, so it must not end a code that is being
        // typed.
        if (s.AltCode == 0) s.AltCodeOem = true;
        return false;
    }
    // Any other key abandons the half-typed code.
    if (s.AltCode != 0) {
        s.AltCode = 0;
        s.AltCodeOem = true;
    }
    switch (k) {
        case vk::Prior:
        case vk::Next:
        case vk::End:
        case vk::Home:
        case vk::Left:
        case vk::Up:
        case vk::Right:
        case vk::Down:
        case vk::Insert:
        case vk::Delete:
            // Navigation keys with Alt are handled as ordinary key-downs, so Alt reads the Alt
            // column of the extended table.
            return KeyDownHandler(key);
        default:
            if (k >= vk::F1 && k <= vk::F12) {
                // With the accelerators on, Alt+F4 is the window's close (the system's own
                // key for it), unless a macro is set on it.
                const bool altF4 = k == vk::F4 && key.Alt && !key.Ctrl && !key.Shift;
                // The macro number is 256 plus the extended code. Returning false leaves Alt+F4 to
                // the system.
                if (altF4 && commands::Settings.AllowAccelerators != 0 &&
                    !keyInputHooks.MacroExists(
                        256 + ExtendedKeyCode(k, ColumnForModifiers(false, false, true))))
                    return false;
                return KeyDownHandler(key);
            }
            return false;
    }
}

bool SysCharHandler(const KeyMessage& key) {
    // While a launched program is waited for, the key is reported as handled so nothing else acts
    // on it.
    if (RefusedForLaunchedProgram()) return true;
    uint8_t scan = AltCharScan(key);
    if (scan == 0) return false;
    // With accelerators on, an Alt+character that has no macro of its own is left to the window's
    // menus and accelerators.
    if (commands::Settings.AllowAccelerators != 0 && !keyInputHooks.MacroExists(256 + scan))
        return false;
    PutExtended(scan, kClassExtended);
    return true;
}

// Same as SysCharHandler, except that accelerators are not consulted.
bool MenuCharHandler(const KeyMessage& key) {
    if (RefusedForLaunchedProgram()) return true;
    uint8_t scan = AltCharScan(key);
    if (scan == 0) return false;
    PutExtended(scan, kClassExtended);
    return true;
}

void ImeResultString(std::u16string_view text) {
    for (char16_t ch : text) PutCharKey(ch);
}

void ImeCharHandler(const KeyMessage& key, bool wide) {
    // A narrow double-byte character is split into its lead byte and then its trail byte, so
    // CharHandler's lead-byte state joins them again: 0x82A0 becomes 0x82 and then 0xA0.
    if (wide || key.Code < 0x100) {
        CharHandler(key, wide);
        return;
    }
    KeyMessage half = key;
    half.Code = key.Code >> 8;
    CharHandler(half, false);
    half.Code = key.Code & 0xFF;
    CharHandler(half, false);
}

KeyboardHookAction KeyboardHook(uint16_t virtualKey, bool keyUp, bool ntFamily) {
    KeyboardHookAction action;
    KeyInput& s = keyInput;
    const auto& settings = commands::Settings;
    // After our own NumLock replay, every key is passed through until the replayed NumLock comes
    // back up.
    if (s.NumLockReplay) {
        if (virtualKey == vk::NumLock && keyUp) s.NumLockReplay = false;
        return action;
    }
    // A programmable NumLock queues extended code 29 on the press and keeps its state as it was.
    // Outside the NT family the state is restored directly; on the NT family the release replays a
    // press.
    if (virtualKey == vk::NumLock && settings.NumLockProgrammable != 0) {
        if (!keyUp) {
            PutExtended(29, kClassExtended);
            action.Swallow = true;
            action.RestoreNumLockState = !ntFamily;
        } else if (ntFamily) {
            // The system toggled NumLock already; a press of our own toggles it back.
            s.NumLockReplay = true;
            action.ReplayNumLock = true;
        }
        return action;
    }
    if (virtualKey == vk::Snapshot && keyUp && settings.PrintScreenKey != 0) {
        // Macro key 0x119 is 256 + 25, so a macro on Print Screen gets code 25 queued. Without
        // one, the print settings pick text or page printing.
        if (keyInputHooks.MacroExists(0x119))
            PutExtended(25, kClassExtended);
        else if (settings.PrintLevel != 0 && settings.PrintWizard == 0)
            keyInputHooks.PrintScreenText();
        else if (settings.PrintScreenAsPage != 0)
            keyInputHooks.PrintScreenPage();
        else
            keyInputHooks.PrintScreenText();
    }
    return action;
}

bool KeyAvailable() {
    // Makes sure the window exists and pumps one keyboard message before the queue is looked at.
    EnsureTerminalWindow();
    keyInputHooks.PumpKeyboardMessage();
    return !KeyQueueEmpty();
}

uint16_t WaitForKey() {
    ScreenWindow().TrackCursorView();
    // Each pass waits for a message and pumps the window, so painting goes on while the program
    // waits for a key.
    while (!KeyAvailable()) {
        keyInputHooks.KeyWaitStarted();
        keyInputHooks.WaitForMessage();
        PumpWindowMessages();
    }
    // Returns the raw queue word; KeyCodeFromRawKey maps it.
    return TakeKeyEntry();
}

bool KeyPressedOrWait(bool wait) {
    keyInputHooks.KeyWaitStarted();
    keyInputHooks.ClearIdleTick();
    bool available = KeyAvailable();
    // Waits for at most one message and reports what was available before the wait, so a caller
    // must poll again.
    if (!available && wait) keyInputHooks.WaitForMessage();
    return available;
}

namespace {

// The key reader's view of the window's queue.
class WindowKeySource final : public platform::KeySource {
  public:
    bool KeyAvailable() override { return console::KeyAvailable(); }
    uint16_t WaitForKey() override { return console::WaitForKey(); }
    // Does what the idle update does, without its jump-scroll holdback, because no more output
    // comes while the program waits.
    void BeforeKeyWait() override {
        // What output left for later is shown before the program sits waiting.
        auto& layer = ConsoleLayer;
        if (layer.GraphicsActive) return;
        if (layer.PendingScrollLines != 0) RedrawScreen();
        if (layer.CaretPending) PlaceCaret();
    }
    char16_t LayoutChar(uint8_t scanCode) override { return keyInputHooks.ScanCodeChar(scanCode); }
};
WindowKeySource windowKeySource;

}  // namespace

void InstallWindowKeySource() {
    platform::SetKeySource(&windowKeySource);
}

// Returns the byte count, including the CR and LF stored at the end. Only the low byte of each key
// is looked at.
int32_t ReadLineInput(uint8_t* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return 0;
    int32_t n = 0;
    for (;;) {
        const uint8_t b = static_cast<uint8_t>(WaitForKey());
        if (b == 8) {
            // Backspace removes a stored byte when there is one, and echoes whether or not there
            // was.
            if (n > 0) --n;
            TeletypeWriteChar(8);
        } else if (b == 13) {
            // CR and LF end the line, as far as the buffer holds them.
            if (n < size) buffer[n++] = 13;
            if (n < size) buffer[n++] = 10;
            TeletypeWriteChar(13);
            ScreenWindow().TrackCursorView();
            return n;
        } else if (b >= 32 && n < size - 2) {
            buffer[n++] = b;
            TeletypeWriteChar(b);
        }
    }
}

}  // namespace console
