// Key messages into the console key queue: extended keys, typed text, dead keys, Alt codes,
// the keyboard hook and the waits for keys.
#include "console/key_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "commands/settings_record.h"
#include "console/code_pages.h"
#include "console/key_codes.h"
#include "console/key_queue.h"
#include "console/program_launch.h"

namespace {

using console::KeyMessage;

// The posted character messages, the warnings and the halts the handlers asked for.
struct Recorder {
    // Each character the handlers hand to the PostCharMessage hook, with its scan code, in the
    // order they were posted.
    std::vector<std::pair<char16_t, uint8_t>> Posted;
    // Counts calls to WarnLaunchedProgram; each blocked input while Waiting is true adds one.
    int Warnings = 0;
    // What WarnLaunchedProgram returns: true makes the handler give up the wait, which clears
    // programLaunch.LaunchedProcess.
    bool CancelWarning = false;
    // Returned by LaunchedProgramWaiting; while true, typed input warns instead of reaching the
    // queue.
    bool Waiting = false;
    int Halts = 0;
    // Returned by the CheckBreak hook; only when true do Ctrl+Break and Ctrl+C halt the program
    // rather than queue a 3.
    bool CheckBreak = false;
    // Key codes MacroExists reports as having a macro, such as 256 + 107 for Alt+F4 or 0x119 for
    // Print Screen.
    std::vector<uint16_t> Macros;
    int TextPrints = 0;
    int PagePrints = 0;
    // Each call to WaitForMessage pops the front vector and puts its entries in the queue; an
    // empty vector stands for a wait that brings no key.
    std::deque<std::vector<uint16_t>> Arrivals;  // keys that each wait for a message brings
    // Counts every WaitForMessage call, including those made once Arrivals is empty.
    int Waits = 0;
};
// The hooks are captureless lambdas, so they reach the current test's recorder through this
// pointer, which SetUp sets and TearDown clears.
Recorder* R = nullptr;

// Code page 932's one double-byte character the tests type; every other page built in.
class DoubleByteCodePages final : public platform::CodePages {
  public:
    // Every page other than 932 is forwarded to the built-in set, so the rest of the program sees
    // its usual code pages.
    platform::BuiltinCodePages& builtin = platform::BuiltinCodePagesInstance();
    uint32_t AnsiCodePage() override { return builtin.AnsiCodePage(); }
    uint32_t OemCodePage() override { return builtin.OemCodePage(); }
    // 932 counts as valid whether or not the built-in set knows it.
    bool IsValidCodePage(uint32_t cp) override { return cp == 932 || builtin.IsValidCodePage(cp); }
    int MaxCharSize(uint32_t cp) override { return cp == 932 ? 2 : builtin.MaxCharSize(cp); }
    // Only 0x82 in page 932 opens a two-byte character, so CharHandler holds that byte until the
    // next one arrives.
    bool IsLeadByte(uint32_t cp, uint8_t byte) override { return cp == 932 && byte == 0x82; }
    // Page 932 has no byte table here; every other page gets the built-in table.
    const char16_t* ByteTable(uint32_t cp, bool glyphs) override {
        return cp == 932 ? nullptr : builtin.ByteTable(cp, glyphs);
    }
    size_t ToWide(uint32_t cp, const uint8_t* bytes, size_t n, uint32_t flags, char16_t* out,
                  size_t capacity) override {
        if (cp != 932) return builtin.ToWide(cp, bytes, n, flags, out, capacity);
        // The only two-byte sequence this page knows: 0x82 0xA0 decodes to the single unit U+3042,
        // whose UTF-8 is E3 81 82.
        if (n == 2 && bytes[0] == 0x82 && bytes[1] == 0xA0 && capacity >= 1) {
            out[0] = u'\u3042';
            return 1;
        }
        // Any other bytes given for 932 decode as code page 1252.
        return builtin.ToWide(1252, bytes, n, flags, out, capacity);
    }
    size_t FromWide(uint32_t cp, const char16_t* text, size_t n, uint8_t* out, size_t capacity,
                    bool* usedDefault) override {
        // Encoding back to bytes is forwarded for every page, 932 included.
        return builtin.FromWide(cp, text, n, out, capacity, usedDefault);
    }
    std::optional<std::string> SystemName(uint32_t) override { return std::nullopt; }
    // Page 932 is the only installed page this set reports.
    std::vector<uint32_t> InstalledCodePages() override { return {932}; }
};

class KeyInputTest : public ::testing::Test {
  protected:
    // Every piece of shared state is reset before the recording hooks go in, so no test sees queue
    // entries, pending dead keys, settings or hooks left by another.
    void SetUp() override {
        R = &rec;
        console::ResetKeyQueue();
        console::ResetKeyInput();
        console::ResetKeyInputHooks();
        console::ResetProgramLaunch();
        commands::ResetSettingsToDefaults();
        // With this flag at 0, typed characters queue as code-page bytes; tests that set it to 1
        // get UTF-8.
        commands::Settings.KeyFlag3972 = 0;
        // With accelerators off, Alt+F4 and Alt letters are queued as keys instead of going to the
        // window.
        commands::Settings.AllowAccelerators = 0;
        // Puts the default code pages back in case an earlier test installed DoubleByteCodePages.
        platform::ResetCodePages();

        auto& h = console::keyInputHooks;
        h.PostCharMessage = [](char16_t ch, uint8_t scan) { R->Posted.emplace_back(ch, scan); };
        h.LaunchedProgramWaiting = [] { return R->Waiting; };
        h.WarnLaunchedProgram = [] {
            ++R->Warnings;
            return R->CancelWarning;
        };
        h.CheckBreak = [] { return R->CheckBreak; };
        h.HaltProgram = [] { ++R->Halts; };
        // A linear search of rec.Macros; an empty list means no key has a macro.
        h.MacroExists = [](uint16_t key) {
            for (uint16_t m : R->Macros)
                if (m == key) return true;
            return false;
        };
        h.PrintScreenText = [] { ++R->TextPrints; };
        h.PrintScreenPage = [] { ++R->PagePrints; };
        // With Arrivals {{}, {}, {W(59), 'a'}}, the first two waits add nothing and the third
        // queues both entries.
        h.WaitForMessage = [] {
            ++R->Waits;
            if (R->Arrivals.empty()) return;
            for (uint16_t e : R->Arrivals.front()) console::PutKeyEntry(e);
            R->Arrivals.pop_front();
        };
        // Combining marks compose into a code of the private area, as new composites do.
        h.ComposeChars = [](std::u16string_view seq, bool allowPrivate) -> char16_t {
            // Only 'x' followed by U+0301 composes, and only when private codes are allowed; it
            // gives 0xE900, whose UTF-8 is EE A4 80. 0xFFFF means nothing composes.
            if (seq.size() == 2 && seq[0] == u'x' && seq[1] == 0x0301 && allowPrivate)
                return 0xE900;
            return 0xFFFF;
        };
    }
    // Undoes SetUp, so state a test left behind is not carried into the next one.
    void TearDown() override {
        platform::ResetCodePages();
        console::ResetKeyInputHooks();
        console::ResetKeyInput();
        console::ResetKeyQueue();
        commands::ResetSettingsToDefaults();
        R = nullptr;
    }

    // Takes entries until the queue reports empty and returns them in the order they were taken.
    static std::vector<uint16_t> Drain() {
        std::vector<uint16_t> out;
        while (!console::KeyQueueEmpty()) out.push_back(console::TakeKeyEntry());
        return out;
    }

    // The recorder R points at for the length of one test.
    Recorder rec;
};

// Each letter of mods sets one flag: s Shift, c Ctrl, a Alt, e Extended, n NumLock; other letters
// are ignored. For example, "ce" gives Ctrl with the extended flag.
KeyMessage Key(uint16_t code, const char* mods = "", uint8_t scan = 0) {
    KeyMessage k;
    k.Code = code;
    k.Scan = scan;
    for (const char* m = mods; *m; ++m) {
        switch (*m) {
            case 's':
                k.Shift = true;
                break;
            case 'c':
                k.Ctrl = true;
                break;
            case 'a':
                k.Alt = true;
                break;
            case 'e':
                k.Extended = true;
                break;
            case 'n':
                k.NumLock = true;
                break;
        }
    }
    return k;
}

void Type(std::string_view text, bool wide = true) {
    // The cast through uint8_t keeps bytes above 0x7F from sign-extending into large codes.
    for (char ch : text) console::CharHandler(Key(static_cast<uint8_t>(ch)), wide);
}

// keyClass defaults to 0; the grey navigation keys use 0xE0, and the keypad operators and Enter
// use 0xD0 or 0xF0.
constexpr uint16_t W(uint8_t scan, uint8_t keyClass = 0) {
    return console::ExtendedKeyWord(scan, keyClass);
}

// Several function keys map to 256 plus the scan code, for example Shift+F1 to scan 84 and code
// 340, and Alt+F1 to scan 104 and code 360. The keypad words differ: W(71) with NumLock off reads
// 487.
TEST_F(KeyInputTest, ExtendedKeysBecomeTheirKeyCodes) {
    namespace vk = console::vk;
    struct Case {
        uint16_t VirtualKey;
        const char* Mods;
        uint16_t Word;
        console::KeyCode Code;
    };
    const Case cases[] = {
        {vk::F1, "", W(59), console::kKeyF1},
        {vk::F10, "", W(68), console::kKeyF10},
        {vk::F1, "s", W(84), 340},
        {vk::F10, "c", W(103), 359},
        {vk::F1, "a", W(104), 360},
        {vk::F1, "sc", W(104), 360},  // Shift with Ctrl reads the Alt column
        {vk::F11, "", W(133), console::kKeyF11},
        {vk::F12, "", W(134), console::kKeyF12},
        {vk::F12, "a", W(140), 396},
        {vk::F13, "", W(208), 464},
        {vk::F13 + 6, "c", W(222), 478},
        {vk::F13, "a", 0, 0},  // F13..F20 have no Alt form
        {vk::F20, "s", W(190), 446},
        // Grey keys carry the extended-key flag.
        {vk::Home, "e", W(71, 0xE0), console::kKeyHome},
        {vk::Up, "e", W(72, 0xE0), console::kKeyUp},
        {vk::Prior, "e", W(73, 0xE0), console::kKeyPgUp},
        {vk::Left, "e", W(75, 0xE0), console::kKeyLeft},
        {vk::Right, "e", W(77, 0xE0), console::kKeyRight},
        {vk::End, "e", W(79, 0xE0), console::kKeyEnd},
        {vk::Down, "e", W(80, 0xE0), console::kKeyDown},
        {vk::Next, "e", W(81, 0xE0), console::kKeyPgDn},
        {vk::Insert, "e", W(82, 0xE0), console::kKeyIns},
        {vk::Delete, "e", W(83, 0xE0), console::kKeyDel},
        // The same keys on the keypad with NumLock off, and their modified forms.
        {vk::Home, "", W(71), 487},
        {vk::Right, "ce", W(116, 0xE0), 372},
        {vk::Right, "c", W(116), 372},
        {vk::Up, "s", W(184), 440},
        {vk::Delete, "ae", W(163, 0xE0), 419},
        {vk::Clear, "", W(76), 492},
        {vk::Tab, "c", W(148), 404},
        {vk::Escape, "s", W(167), 423},
        // Keys that stay characters.
        {vk::Escape, "", 0, 0},
        {vk::Tab, "s", 0, 0},
        {'A', "", 0, 0},
        {vk::Shift, "s", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vk " << c.VirtualKey << " mods " << c.Mods);
        // Every case starts with an empty queue, because the previous iteration drains it.
        bool handled = console::KeyDownHandler(Key(c.VirtualKey, c.Mods));
        auto queued = Drain();
        // A zero Word means the key stays a character: the handler must return false and queue
        // nothing.
        if (c.Word == 0) {
            EXPECT_FALSE(handled);
            EXPECT_TRUE(queued.empty());
            continue;
        }
        EXPECT_TRUE(handled);
        // A handled key queues exactly one word, and that word must decode to the expected code.
        ASSERT_EQ(queued, std::vector<uint16_t>{c.Word});
        EXPECT_EQ(console::KeyCodeFromRawKey(queued[0]), c.Code);
    }
}

// The class byte separates NumLock states. Keypad + with NumLock on queues W(43, 0xD0), and keypad
// Enter queues W(13, 0xF0) (code 429) with NumLock off and W(13, 0xD0) (code 500) with it on. The
// main Enter stays the plain 13.
TEST_F(KeyInputTest, KeypadOperatorsAndEnter) {
    namespace vk = console::vk;
    EXPECT_TRUE(console::KeyDownHandler(Key(vk::Add, "n")));
    EXPECT_TRUE(console::KeyDownHandler(Key(vk::Add, "c")));
    EXPECT_TRUE(console::KeyDownHandler(Key(vk::Divide, "e")));
    console::CharHandler(Key(13, "e"), true);   // keypad Enter, NumLock off
    console::CharHandler(Key(13, "en"), true);  // keypad Enter, NumLock on
    console::CharHandler(Key(13), true);        // the main Enter is a character
    auto q = Drain();
    ASSERT_EQ(
        q, (std::vector<uint16_t>{W(43, 0xD0), W(144), W(47, 0xF0), W(13, 0xF0), W(13, 0xD0), 13}));
    EXPECT_EQ(console::KeyCodeFromRawKey(q[0]), 502);
    EXPECT_EQ(console::KeyCodeFromRawKey(q[3]), 429);
    EXPECT_EQ(console::KeyCodeFromRawKey(q[4]), 500);
}

// CharHandler turns some control characters into extended words by their modifiers and scan code.
// Ctrl+Space (scan 57) and Ctrl+Shift+2 (character 0, scan 3) both give W(3). Ctrl+Shift+A uses
// its scan 30, while Ctrl+Shift+6 and plain Ctrl+A stay characters.
TEST_F(KeyInputTest, ControlCharactersThatAreKeys) {
    struct Case {
        uint16_t Ch;
        const char* Mods;
        uint8_t Scan;
        uint16_t Word;
    };
    const Case cases[] = {
        {9, "s", 15, W(15)},      // Shift+Tab
        {8, "", 14, W(8)},        // Backspace
        {8, "s", 14, W(181)},     // Shift+Backspace
        {0x7F, "c", 14, W(182)},  // Ctrl+Backspace
        {0x0A, "c", 28, W(196)},  // Ctrl+Enter
        {u' ', "c", 57, W(3)},    // Ctrl+Space
        {0, "cs", 3, W(3)},       // Ctrl+Shift+2
        {1, "cs", 30, W(30)},     // Ctrl+Shift+A: its scan code
        {0x1E, "cs", 7, 0x1E},    // Ctrl+Shift+6 stays the character
        {1, "c", 30, 1},          // Ctrl+A
        {u'a', "", 30, u'a'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "char " << c.Ch << " mods " << c.Mods);
        console::CharHandler(Key(c.Ch, c.Mods, c.Scan), true);
        EXPECT_EQ(Drain(), std::vector<uint16_t>{c.Word});
    }
}

// These keys queue nothing directly; KeyDownHandler posts a character message through the hook,
// NUL with scan 3 for Ctrl+2 and 0x1F with scan 12 for Ctrl+minus.
TEST_F(KeyInputTest, CtrlDigitsPostTheirControlCharacters) {
    EXPECT_TRUE(console::KeyDownHandler(Key('2', "c", 3)));
    EXPECT_TRUE(console::KeyDownHandler(Key(console::vk::OemMinus, "c", 12)));
    EXPECT_TRUE(console::KeyDownHandler(Key('2', "cs", 3)));
    EXPECT_TRUE(Drain().empty());
    ASSERT_EQ(rec.Posted, (std::vector<std::pair<char16_t, uint8_t>>{{0, 3}, {0x1F, 12}, {0, 3}}));
    // The posted NUL with the scan code of "2" is the DOS Ctrl+@ key.
    console::CharHandler(Key(0, "c", 3), true);
    // When the posted NUL comes back as a character with Ctrl and scan 3, it becomes the extended
    // word W(3).
    EXPECT_EQ(Drain(), std::vector<uint16_t>{W(3)});
}

TEST_F(KeyInputTest, TypedTextIsUtf8OrCodePageBytes) {
    // Without the Unicode flag the code-page byte itself.
    console::CharHandler(Key(0xE9), false);
    console::CharHandler(Key(0x80), false);
    EXPECT_EQ(Drain(), (std::vector<uint16_t>{0xE9, 0x80}));

    // From here on, characters queue as UTF-8. The narrow 0x80 is read as code page 1252 and
    // becomes E2 82 AC, the same bytes as the wide 0x20AC.
    commands::Settings.KeyFlag3972 = 1;
    Type("ab", false);
    console::CharHandler(Key(0x80), false);  // the euro sign of code page 1252
    console::CharHandler(Key(0x20AC), true);
    // The high surrogate is held until its low half arrives; the pair then queues as the four
    // bytes F0 9F 98 80.
    console::CharHandler(Key(0xD83D), true);  // U+1F600 as two units
    console::CharHandler(Key(0xDE00), true);
    console::CharHandler(Key(0xDE00), true);  // a low half alone is no character
    EXPECT_EQ(Drain(), (std::vector<uint16_t>{'a', 'b', 0xE2, 0x82, 0xAC, 0xE2, 0x82, 0xAC, 0xF0,
                                              0x9F, 0x98, 0x80}));
}

TEST_F(KeyInputTest, DoubleByteCharactersWaitForTheirTrailByte) {
    commands::Settings.KeyFlag3972 = 1;
    DoubleByteCodePages codePages;
    platform::SetCodePages(&codePages);
    // Makes 932 the keyboard's page, so narrow characters are decoded through DoubleByteCodePages.
    console::keyInputHooks.KeyboardCodePage = []() -> uint32_t { return 932; };
    console::CharHandler(Key(0x82), false);
    // The lead byte alone queues nothing.
    EXPECT_TRUE(console::KeyQueueEmpty());
    console::CharHandler(Key(0xA0), false);
    EXPECT_EQ(Drain(), (std::vector<uint16_t>{0xE3, 0x81, 0x82}));
    // The local codePages object was passed by address to SetCodePages, so the defaults are
    // restored before it goes out of scope.
    platform::ResetCodePages();
}

TEST_F(KeyInputTest, DeadKeysComposeTheNextLetter) {
    namespace vk = console::vk;
    struct Case {
        uint16_t VirtualKey;
        const char* Mods;
        char Letter;
        bool Unicode;
        std::vector<uint16_t> Queued;
    };
    // Ctrl with punctuation is a dead key: KeyDownHandler returns false and marks a pending
    // accent, which the next character consumes.
    const Case cases[] = {
        {vk::Oem7, "c", 'e', false, {0xE9}},             // Ctrl+' e: é as a 1252 byte
        {vk::Oem7, "c", 'e', true, {0xC3, 0xA9}},        // and as UTF-8
        {vk::Oem1, "cs", 'y', true, {0xC3, 0xBF}},       // Ctrl+Shift+; y: ÿ
        {vk::Oem3, "c", 'A', true, {0xC3, 0x80}},        // Ctrl+` A: À
        {vk::Oem3, "cs", 'n', true, {0xC3, 0xB1}},       // Ctrl+~ n: ñ
        {'7', "cs", 's', true, {0xC3, 0x9F}},            // Ctrl+& s: ß
        {vk::Oem2, "c", 'O', false, {0xD8}},             // Ctrl+/ O: Ø
        {vk::Oem7, "c", 'x', true, {0xEE, 0xA4, 0x80}},  // x with U+0301: a new composite
        {vk::Oem7, "c", 'x', false, {'x'}},              // without Unicode x stays x
        {vk::OemComma, "c", 'q', true, {'q'}},           // nothing composes: q
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vk " << c.VirtualKey << " then " << c.Letter);
        // The cases mix the two output forms, so the flag is set for each one.
        commands::Settings.KeyFlag3972 = c.Unicode;
        EXPECT_FALSE(console::KeyDownHandler(Key(c.VirtualKey, c.Mods)));
        EXPECT_NE(console::keyInput.DeadKeyPending, 0);
        // The letter is sent as a narrow byte even in the UTF-8 cases; the dead key must then be
        // cleared whatever the result.
        console::CharHandler(Key(static_cast<uint8_t>(c.Letter)), false);
        EXPECT_EQ(console::keyInput.DeadKeyPending, 0);
        EXPECT_EQ(Drain(), c.Queued);
    }
}

TEST_F(KeyInputTest, CtrlSixIsTheCircumflexDeadKey) {
    commands::Settings.KeyFlag3972 = 1;
    // Ctrl+6 with scan 7 is handled by posting one character message, not by queuing.
    EXPECT_TRUE(console::KeyDownHandler(Key('6', "c", 7)));
    ASSERT_EQ(rec.Posted.size(), 1u);
    // The posted 0x1E keeps the dead key pending; the next letter takes the circumflex.
    console::CharHandler(Key(0x1E, "c", 7), true);
    EXPECT_EQ(console::keyInput.DeadKeyPending, 3);
    Type("a");
    EXPECT_EQ(Drain(), (std::vector<uint16_t>{0xC3, 0xA2}));
}

TEST_F(KeyInputTest, AltKeypadCodes) {
    namespace vk = console::vk;
    commands::Settings.KeyFlag3972 = 1;
    // Each digit goes through SysKeyDownHandler with Alt and NumLock set, as keypad digits typed
    // while Alt is held.
    auto altDigits = [](std::string_view digits) {
        for (char d : digits)
            EXPECT_TRUE(console::SysKeyDownHandler(Key(vk::Numpad0 + (d - '0'), "an")));
        // The character of the message that ends the code does not count.
        console::CharHandler(Key('?'), true);
    };
    // Each code queues é or € as UTF-8: 0233 as U+00E9 (C3 A9), 130 through OEM page 437, and 8364
    // as U+20AC (E2 82 AC).
    altDigits("0233");  // a leading 0: a Unicode value
    altDigits("130");   // an OEM byte: é in code page 437
    altDigits("8364");  // above 255: a Unicode value
    EXPECT_EQ(Drain(), (std::vector<uint16_t>{0xC3, 0xA9, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}));
    EXPECT_TRUE(console::keyInput.AltCodeOem);

    // Another key abandons the code; Alt itself (it repeats while held) does not.
    EXPECT_TRUE(console::SysKeyDownHandler(Key(vk::Numpad1, "an")));
    EXPECT_FALSE(console::SysKeyDownHandler(Key(vk::Menu, "a")));
    EXPECT_EQ(console::keyInput.AltCode, 1);
    EXPECT_FALSE(console::SysKeyDownHandler(Key('X', "a")));
    EXPECT_EQ(console::keyInput.AltCode, 0);
    Type("k");
    EXPECT_EQ(Drain(), std::vector<uint16_t>{'k'});

    // A lone keypad 0 types nothing and does not make the next code a Unicode value.
    EXPECT_TRUE(console::SysKeyDownHandler(Key(vk::Numpad0, "an")));
    Type("m");
    EXPECT_FALSE(console::SysKeyDownHandler(Key(vk::Menu, "a")));
    altDigits("130");
    EXPECT_EQ(Drain(), (std::vector<uint16_t>{'m', 0xC3, 0xA9}));
}

TEST_F(KeyInputTest, AltKeysAndMenuCharacters) {
    namespace vk = console::vk;
    // Navigation and function keys with Alt are extended keys; others go to the menus.
    EXPECT_TRUE(console::SysKeyDownHandler(Key(vk::Home, "ae")));
    EXPECT_TRUE(console::SysKeyDownHandler(Key(vk::F10, "")));  // F10 alone is a system key
    EXPECT_FALSE(console::SysKeyDownHandler(Key('F', "a")));
    EXPECT_EQ(Drain(), (std::vector<uint16_t>{W(151, 0xE0), W(68)}));
    // Alt+F4 is the window's close with the accelerators on and no macro on it; otherwise a key.
    for (const auto& [accelerators, macro, taken] :
         {std::tuple{1, false, false}, {1, true, true}, {0, false, true}}) {
        commands::Settings.AllowAccelerators = uint8_t(accelerators);
        rec.Macros = {};
        if (macro) rec.Macros = {256 + 107};
        EXPECT_EQ(console::SysKeyDownHandler(Key(vk::F4, "a")), taken)
            << accelerators << " " << macro;
        EXPECT_EQ(Drain(), taken ? std::vector<uint16_t>{W(107)} : std::vector<uint16_t>{});
    }
    commands::Settings.AllowAccelerators = 0;
    rec.Macros = {};

    // Alt characters map by scan code: Alt+a with scan 30 gives W(30) (kKeyAltA), Alt+1 gives
    // W(120) and Alt+= gives W(131).
    EXPECT_TRUE(console::SysCharHandler(Key('a', "a", 30)));
    EXPECT_TRUE(console::SysCharHandler(Key('1', "a", 2)));
    EXPECT_TRUE(console::SysCharHandler(Key('=', "a", 13)));
    auto q = Drain();
    ASSERT_EQ(q, (std::vector<uint16_t>{W(30), W(120), W(131)}));
    EXPECT_EQ(console::KeyCodeFromRawKey(q[0]), console::kKeyAltA);

    // With accelerators only a key that has a macro is taken from the menus.
    commands::Settings.AllowAccelerators = 1;
    // 256 + 38 is the code for Alt with scan 38.
    rec.Macros = {256 + 38};  // Alt-L
    EXPECT_FALSE(console::SysCharHandler(Key('f', "a", 33)));
    EXPECT_TRUE(console::SysCharHandler(Key('l', "a", 38)));
    // The menu-character path queues Alt+f even though SysCharHandler left it to the menus.
    EXPECT_TRUE(console::MenuCharHandler(Key('f', "a", 33)));
    EXPECT_EQ(Drain(), (std::vector<uint16_t>{W(38), W(33)}));
}

TEST_F(KeyInputTest, ImeTextGoesInAsCharacters) {
    commands::Settings.KeyFlag3972 = 1;
    // Each of the two CJK characters queues as three UTF-8 bytes.
    console::ImeResultString(u"\u65E5\u672C");
    EXPECT_EQ(Drain(), (std::vector<uint16_t>{0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC}));
}

TEST_F(KeyInputTest, BreakEndsTheProgramOnlyWhileCheckBreakIsOn) {
    // With CheckBreak off, Ctrl+Break neither halts nor queues, and Ctrl+C queues the plain 3.
    console::KeyDownHandler(Key(console::vk::Cancel, "c"));
    console::CharHandler(Key(3, "c", 46), true);
    EXPECT_EQ(rec.Halts, 0);
    EXPECT_EQ(Drain(), std::vector<uint16_t>{3});
    rec.CheckBreak = true;
    EXPECT_TRUE(console::KeyDownHandler(Key(console::vk::Cancel, "c")));
    console::CharHandler(Key(3, "c", 46), true);
    // With CheckBreak on, each of the two inputs halts once and neither is queued.
    EXPECT_EQ(rec.Halts, 2);
    EXPECT_TRUE(console::KeyQueueEmpty());
}

TEST_F(KeyInputTest, NothingIsTypedWhileALaunchedProgramIsWaitedFor) {
    rec.Waiting = true;
    // KeyDownHandler, CharHandler, PutCharKey and SysCharHandler each warn once while the launched
    // program is waited for, giving four warnings and an empty queue.
    EXPECT_FALSE(console::KeyDownHandler(Key(console::vk::F1)));
    console::CharHandler(Key('a'), true);
    console::PutCharKey(u'b');
    EXPECT_TRUE(console::SysCharHandler(Key('a', "a", 30)));
    EXPECT_TRUE(console::KeyQueueEmpty());
    EXPECT_EQ(rec.Warnings, 4);

    // Cancel gives the wait up: the launcher's handle is forgotten.
    console::programLaunch.LaunchedProcess = 42;
    rec.CancelWarning = true;
    console::CharHandler(Key('a'), true);
    EXPECT_EQ(console::programLaunch.LaunchedProcess, 0u);
    EXPECT_TRUE(console::KeyQueueEmpty());
}

TEST_F(KeyInputTest, QueueKeeps511EntriesInOrderAndDropsTheRest) {
    // Two hundred puts and takes move the ring's indices forward, so the full queue filled below
    // wraps past its end.
    for (int i = 0; i < 200; ++i) console::PutKeyEntry(0xFFFF);
    for (int i = 0; i < 200; ++i) console::TakeKeyEntry();  // the ring wraps below
    for (int i = 0; i < console::kKeyQueueSize; ++i)
        EXPECT_TRUE(console::PutKeyEntry(static_cast<uint16_t>(i + 1)));
    // The queue holds kKeyQueueSize entries (Count reads 511 once it is full). PutKeyEntry refuses
    // the next one, and PutExtendedKey drops its key as well.
    EXPECT_FALSE(console::PutKeyEntry(0x3B00));  // the 512th is lost
    console::PutExtendedKey(59, false, false, false);
    EXPECT_EQ(console::ConsoleKeyQueue.Count, 511);
    for (int i = 0; i < console::kKeyQueueSize; ++i) ASSERT_EQ(console::TakeKeyEntry(), i + 1);
    EXPECT_TRUE(console::KeyQueueEmpty());
    // Taking from an empty queue returns 0 and leaves Count at 0.
    EXPECT_EQ(console::TakeKeyEntry(), 0);
    EXPECT_EQ(console::ConsoleKeyQueue.Count, 0);
}

TEST_F(KeyInputTest, ACharacterThatDoesNotFitIsDroppedWhole) {
    commands::Settings.KeyFlag3972 = 1;
    for (int i = 0; i < console::kKeyQueueSize - 2; ++i) console::PutKeyEntry('x');
    // The euro sign needs three UTF-8 bytes with only two slots free, so none of its bytes are
    // queued; the two free slots remain.
    console::PutCharKey(u'\u20AC');  // three bytes, two free
    EXPECT_EQ(console::KeyQueueFree(), 2);
    console::PutCharKey(u'\u00E9');  // two bytes fit
    EXPECT_EQ(console::KeyQueueFree(), 0);
    auto q = Drain();
    EXPECT_EQ(q[q.size() - 2], 0xC3);
    EXPECT_EQ(q.back(), 0xA9);
}

TEST_F(KeyInputTest, KeyboardHookTakesNumLockAndPrintScreen) {
    namespace vk = console::vk;
    commands::Settings.NumLockProgrammable = 0;
    commands::Settings.PrintScreenKey = 0;
    // Without the settings both keys pass untouched.
    EXPECT_FALSE(console::KeyboardHook(vk::NumLock, false, true).Swallow);
    console::KeyboardHook(vk::Snapshot, true, true);
    EXPECT_TRUE(console::KeyQueueEmpty());
    EXPECT_EQ(rec.TextPrints + rec.PagePrints, 0);

    commands::Settings.NumLockProgrammable = 1;
    // A programmable NumLock press is swallowed and queued as W(29). Its release asks for a
    // replay, and the replayed press and release pass through and end the replay.
    auto down = console::KeyboardHook(vk::NumLock, false, true);
    EXPECT_TRUE(down.Swallow);
    EXPECT_FALSE(down.RestoreNumLockState);
    EXPECT_EQ(Drain(), std::vector<uint16_t>{W(29)});
    auto up = console::KeyboardHook(vk::NumLock, true, true);
    EXPECT_TRUE(up.ReplayNumLock);
    EXPECT_FALSE(up.Swallow);
    // The replayed press and release pass through and end the replay.
    EXPECT_FALSE(console::KeyboardHook(vk::NumLock, false, true).Swallow);
    console::KeyboardHook(vk::NumLock, true, true);
    EXPECT_FALSE(console::keyInput.NumLockReplay);
    EXPECT_TRUE(console::KeyQueueEmpty());
    // With the third argument false, the press asks for the NumLock state to be restored and the
    // release asks for no replay.
    EXPECT_TRUE(console::KeyboardHook(vk::NumLock, false, false).RestoreNumLockState);
    EXPECT_FALSE(console::KeyboardHook(vk::NumLock, true, false).ReplayNumLock);
    Drain();

    commands::Settings.PrintScreenKey = 1;
    commands::Settings.PrintLevel = 0;
    commands::Settings.PrintScreenAsPage = 1;
    // Only the release prints; PrintScreenAsPage chooses a page print or a text print, giving one
    // of each here.
    console::KeyboardHook(vk::Snapshot, false, true);  // only the release acts
    console::KeyboardHook(vk::Snapshot, true, true);
    commands::Settings.PrintScreenAsPage = 0;
    console::KeyboardHook(vk::Snapshot, true, true);
    EXPECT_EQ(rec.PagePrints, 1);
    EXPECT_EQ(rec.TextPrints, 1);
    // With a macro on 0x119, the release queues W(25) for the macro to handle.
    rec.Macros = {0x119};
    console::KeyboardHook(vk::Snapshot, true, true);
    EXPECT_EQ(Drain(), std::vector<uint16_t>{W(25)});
}

TEST_F(KeyInputTest, WaitForKeySleepsUntilAKeyArrives) {
    // The first call waits three times, until the third arrival brings both keys; the second call
    // finds 'a' already queued and does not wait.
    rec.Arrivals = {{}, {}, {W(59), 'a'}};
    EXPECT_EQ(console::WaitForKey(), W(59));
    EXPECT_EQ(rec.Waits, 3);
    EXPECT_EQ(console::WaitForKey(), 'a');
    EXPECT_EQ(rec.Waits, 3);

    // With an empty queue, KeyPressedOrWait returns false, and waits once only when its argument
    // is true; with a key queued it returns true without waiting.
    EXPECT_FALSE(console::KeyPressedOrWait(false));
    EXPECT_EQ(rec.Waits, 3);
    EXPECT_FALSE(console::KeyPressedOrWait(true));
    EXPECT_EQ(rec.Waits, 4);
    console::PutKeyEntry('z');
    EXPECT_TRUE(console::KeyPressedOrWait(true));
    EXPECT_EQ(rec.Waits, 4);
}

TEST_F(KeyInputTest, ReadLineInputEditsAndNeverOverrunsTheBuffer) {
    // Each feed queues its bytes followed by an F1 word, all in one arrival, so one wait supplies
    // the whole line.
    auto feed = [](std::string_view keys) {
        std::vector<uint16_t> entries;
        for (char ch : keys) entries.push_back(static_cast<uint8_t>(ch));
        entries.push_back(W(59));  // an extended key is skipped
        R->Arrivals = {entries};
    };
    uint8_t buffer[16];
    // The backspace removes b. With room for six bytes the line keeps four characters plus CR LF,
    // so "acde\r\n" is written, f and g never land, and the byte after the buffer keeps its 0xEE.
    feed("ab\bcdefg\x01\r");
    std::memset(buffer, 0xEE, sizeof buffer);
    ASSERT_EQ(console::ReadLineInput(buffer, 6), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "acde\r\n");
    EXPECT_EQ(buffer[6], 0xEE);
    EXPECT_FALSE(console::KeyQueueEmpty());  // the F1 after the line stays
    Drain();

    // Buffers too small for the line end get what fits.
    for (int32_t size : {1, 2}) {
        // Backspaces on an empty line do nothing. With room for one or two bytes the call still
        // returns the size, the first byte is the CR, and nothing is written past the size.
        feed("\b\bxy\r");
        std::memset(buffer, 0xEE, sizeof buffer);
        ASSERT_EQ(console::ReadLineInput(buffer, size), size);
        EXPECT_EQ(buffer[0], '\r');
        EXPECT_EQ(buffer[size], 0xEE);
        Drain();
    }
}

TEST(KeyCodes, RawWordsByClass) {
    struct Case {
        uint16_t Raw;
        console::KeyCode Code;
    };
    // Bytes below 256 are their own codes. The classes 0xE0, 0xF0 and 0xD0 and class 0 each map to
    // their own codes, while the raw word 0x1234 reads as its low byte, 0x34.
    const Case cases[] = {
        {'a', 'a'},           {0xFF, 0xFF},   {W(0x3D, 0xE0), 464}, {W(0x56, 0xE0), 480},
        {W(0x60, 0xE0), 472}, {W(0x53), 499}, {W(0x2A, 0xF0), 458}, {W(0x2F, 0xD0), 506},
        {W(0x13, 0xD0), 478}, {0x1234, 0x34},
    };
    for (const Case& c : cases) EXPECT_EQ(console::KeyCodeFromRawKey(c.Raw), c.Code) << c.Raw;
}

}  // namespace
