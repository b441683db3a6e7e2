/*
 * Handles the interpreter functions that choose the screen and passthrough character sets and that
 * produce one character from a compose pair or a code point. A set name is tried first against the
 * national list, then through CommandServices.CharsetCode, then as a ".uni" translation file in
 * the program folder, and the choice is stored in Settings. The compose and code-point functions
 * put the character into Interpreter.PendingSendText, or reply with its UTF-8 bytes for _UTFDEC.
 * When the line lacks the input, they restore the saved cursor and ask on the status row through
 * ComposePrompt. AddCharsetCommands registers the seven handlers by function code.
 */
#include "commands/charset_commands.h"

#include <array>
#include <string>

#include "commands/command_services.h"
#include "commands/command_support.h"
#include "commands/interpreter.h"
#include "commands/settings_file.h"
#include "commands/settings_record.h"
#include "commands/startup_services.h"
#include "commands/wait_commands.h"
#include "console/console_primitives.h"

namespace commands {

namespace {

// A name's index here is what CharsetMode or PassthroughCharset stores and what SelectNationalSet
// receives, so the order carries meaning. Matching is exact, case included.
constexpr std::array<std::string_view, 13> kNationalSets = {
    "INTERNATIONAL", "UK",      "FINNISH",   "FRENCH", "CANADIAN",  "GERMAN",  "ITALIAN",
    "SWEDISH",       "SPANISH", "NORWEGIAN", "SWISS",  "SLOVENIAN", "JAPANESE"};

// Values compared with the result of CharsetCode. kScreenFile and kPrintFile are stored as code
// pages to mark that a translation file is in use.
constexpr int32_t kUnknownSet = -1;
constexpr int32_t kIsoLatin1 = 0;
constexpr int32_t kNoSet = 0x10000;
constexpr int32_t kDecSet = 0x50000;
constexpr int32_t kOemSet = 0x70000;
constexpr uint32_t kScreenFile = 0x80000;
constexpr uint32_t kPrintFile = 0x90000;
// The CharsetKind set for a numbered code page or a translation file; the other kinds are assigned
// as 8, 16 and 6 below.
constexpr uint8_t kKindCodePage = 14;
constexpr uint16_t kEsc = 27;
constexpr uint16_t kCr = 13;

// A linear search; a name not in the list gives -1.
int NationalSetIndex(std::string_view name) {
    for (size_t i = 0; i < kNationalSets.size(); ++i)
        if (kNationalSets[i] == name) return static_cast<int>(i);
    return -1;
}

// A translation file beside the program: the name and ".uni".
bool TranslationFileExists(std::string_view name) {
    // An empty name is refused before any path is built. Otherwise the file tested is
    // ProgramFolder, the name and ".uni", so "MYSET" is looked for as MYSET.uni there.
    return !name.empty() &&
           StartupServices.IsUsableFile(SettingsFile.ProgramFolder + std::string(name) + ".uni");
}

// A national set returns before SelectGrSet and changes only CharsetMode. kNoSet, or an unknown
// name with no translation file, returns false with Settings untouched.
bool SelectScreenCharset(std::string_view name) {
    const int national = NationalSetIndex(name);
    if (national >= 0) {
        Settings.CharsetMode = static_cast<uint8_t>(national);
        CommandServices.SelectNationalSet(static_cast<uint8_t>(national));
        return true;
    }
    const int32_t id = CommandServices.CharsetCode(name);
    if (id == kUnknownSet) {
        if (!TranslationFileExists(name)) return false;
        // The file's name is kept zero-filled in CharsetFile, and the kScreenFile code page marks
        // it as the source.
        Settings.CodePage.Set(kScreenFile);
        Settings.CharsetKind = kKindCodePage;
        AssignZeroFilled(Settings.CharsetFile, name);
    } else if (id == kNoSet) {
        return false;
    } else if (id == kIsoLatin1) {
        Settings.CharsetKind = 8;
    } else if (id == kDecSet) {
        Settings.CharsetKind = 16;
    } else if (id == kOemSet) {
        Settings.CharsetKind = 6;
    } else {
        Settings.CodePage.Set(static_cast<uint32_t>(id));
        Settings.CharsetKind = kKindCodePage;
    }
    CommandServices.SelectGrSet(Settings.CharsetKind);
    return true;
}

// Resolves names in the same order as SelectScreenCharset, but ISO Latin-1, DEC and OEM are
// refused here. Only the stored passthrough fields change, and SelectGrSet is not called.
bool SelectPassthroughCharset(std::string_view name) {
    const int national = NationalSetIndex(name);
    if (national >= 0) {
        Settings.PassthroughCharset = static_cast<uint8_t>(national);
        return true;
    }
    const int32_t id = CommandServices.CharsetCode(name);
    if (id == kUnknownSet && TranslationFileExists(name)) {
        Settings.PassthroughCodePage.Set(kPrintFile);
        AssignZeroFilled(Settings.PassthroughCharsetFile, name);
        return true;
    }
    if (id == kUnknownSet || id == kIsoLatin1 || id == kDecSet || id == kOemSet) return false;
    Settings.PassthroughCodePage.Set(static_cast<uint32_t>(id));
    return true;
}

// With reply set, the outcome becomes the status reply and the call never fails. Otherwise a
// failure goes to the error key when one takes it, and else marks the call failed. Success leaves
// the call as it is.
void CharsetOutcome(FunctionCall& call, bool ok, bool reply) {
    if (reply) {
        call.SetReplyStatus(ok);
    } else if (!ok && !call.DivertToErrorKey()) {
        call.Succeeded = false;
    }
}

void CharsetCommand(FunctionCall& call) {
    CharsetOutcome(call, SelectScreenCharset(call.NextToken()), false);
}
// The /S forms select in the same way but report the outcome as a reply.
void CharsetReplyCommand(FunctionCall& call) {
    CharsetOutcome(call, SelectScreenCharset(call.NextToken()), true);
}
void PassthroughCommand(FunctionCall& call) {
    CharsetOutcome(call, SelectPassthroughCharset(call.NextToken()), false);
}
void PassthroughReplyCommand(FunctionCall& call) {
    CharsetOutcome(call, SelectPassthroughCharset(call.NextToken()), true);
}

// The combining mark a compose pair's first character stands for; 0 for none.
char16_t CombiningMarkOf(char16_t first) {
    // ':' and '"' both give the combining diaeresis, and '^' and '>' both give the circumflex.
    switch (first) {
        case u'"':
        case u':':
            return 0x0308;
        case u'\'':
            return 0x0301;
        case u'`':
            return 0x0300;
        case u'^':
        case u'>':
            return 0x0302;
        case u'~':
            return 0x0303;
        case u'-':
            return 0x0304;
        case u'(':
            return 0x0306;
        case u'*':
            return 0x0307;
        case u'?':
            return 0x0309;
        case u'<':
            return 0x030C;
        case u'.':
            return 0x0323;
        case u',':
            return 0x0327;
        case u'_':
            return 0x0332;
        case u'=':
            return 0x0333;
        default:
            return 0;
    }
}

// Only one character on the line prompts for the second, and Esc there abandons quietly with the
// call still successful. Anything but exactly two characters fails the call. Example: "'e" finds
// 0xE9 in the table; "~y" is not in the table, so y followed by U+0303 goes to ComposeChars, where
// 0xFFFF means no single character.
void ComposeCommand(FunctionCall& call) {
    call.SkipBlanks();
    std::u16string pair = Utf8ToWide(call.RestOfLine());
    if (pair.size() == 1) {
        console::RestoreCursorState();
        const uint16_t key = ComposePrompt(Utf8ToWide(call.Line));
        if (key == kEsc) return;
        pair.push_back(static_cast<char16_t>(key));
    }
    if (pair.size() != 2) {
        call.Succeeded = false;
        return;
    }
    // The table wins over the combining marks. For example ":Y" gives table code 0x9F, which
    // becomes U+0178.
    if (const char16_t ch = ComposeTableLookup(pair[0], pair[1]); ch != 0) {
        Interpreter.PendingSendText = std::u16string(1, ch);
        return;
    }
    const char16_t mark = CombiningMarkOf(pair[0]);
    if (mark != 0) {
        const char16_t sequence[2] = {pair[1], mark};
        const char16_t ch = CommandServices.ComposeChars(std::u16string_view(sequence, 2));
        if (ch != 0xFFFF) {
            Interpreter.PendingSendText = std::u16string(1, ch);
            return;
        }
    }
    if (!call.DivertToErrorKey()) call.Succeeded = false;
}

// The hexadecimal digits of UNICODE/S and _UTFDEC: from the line, else
// typed on the status row (up to four, Esc gives up, Enter ends early).
bool ReadCodePoint(FunctionCall& call, uint32_t& code) {
    // A token on the line may hold up to six digits, while the prompt stops at four.
    std::string digits = call.NextToken();
    if (digits.empty()) {
        console::RestoreCursorState();
        for (;;) {
            const uint16_t key = ComposePrompt(Utf8ToWide(call.Line + " " + digits));
            // Esc returns false without marking the call failed, so nothing is sent and no error
            // is raised.
            if (key == kEsc) return false;
            if (key == kCr) break;
            // A typed character that is no digit still counts, and the digits are refused below.
            digits.push_back(key < 256 ? static_cast<char>(key) : '?');
            if (digits.size() >= 4) break;
        }
    }
    // Whole hexadecimal digits naming a Unicode scalar value; anything else
    // (a surrogate, a value past U+10FFFF) is refused.
    if (digits.empty() || digits.size() > 6) {
        call.Succeeded = false;
        return false;
    }
    // Each character is parsed as the low digit of the byte "0c", so a character that is not a hex
    // digit fails. Example: "20AC" builds 0x20AC.
    code = 0;
    for (char c : digits) {
        uint8_t digit = 0;
        if (!HexByte(std::string{'0', c}, digit)) {
            call.Succeeded = false;
            return false;
        }
        code = code * 16 + digit;
    }
    if (CodePointToUtf8(code).empty()) {
        call.Succeeded = false;
        return false;
    }
    return true;
}

void UnicodeCommand(FunctionCall& call) {
    uint32_t code = 0;
    if (!ReadCodePoint(call, code)) return;
    Interpreter.PendingSendText = Utf8ToWide(CodePointToUtf8(code));
}

void UtfDecCommand(FunctionCall& call) {
    uint32_t code = 0;
    if (!ReadCodePoint(call, code)) return;
    // Example: code E9 encodes as the UTF-8 bytes 0xC3 0xA9, so the reply is "[d][195][169]".
    std::string reply = "[d]";
    for (char byte : CodePointToUtf8(code))
        reply += "[" + std::to_string(static_cast<uint8_t>(byte)) + "]";
    call.SetReply(reply);
}

// The compose table: two characters and the Latin-1 (or, for five entries,
// Windows-1252) code they make.
struct ComposeEntry {
    // Compared as unsigned bytes against char16_t, so a key above 0xFF never matches an entry.
    char First;
    char Second;
    uint8_t Code;
};
// Pairs are order-sensitive: "ae" makes æ, but "ea" matches nothing. Some pairs are listed both
// ways, such as ",c" and "c,".
constexpr ComposeEntry kComposeTable[] = {
    {'`', 'a', 0xE0},  {'`', 'e', 0xE8},  {'`', 'i', 0xEC},  {'`', 'o', 0xF2},  {'`', 'u', 0xF9},
    {'`', 'A', 0xC0},  {'`', 'E', 0xC8},  {'`', 'I', 0xCC},  {'`', 'O', 0xD2},  {'`', 'U', 0xD9},
    {'\'', 'a', 0xE1}, {'\'', 'e', 0xE9}, {'\'', 'i', 0xED}, {'\'', 'o', 0xF3}, {'\'', 'u', 0xFA},
    {'\'', 'A', 0xC1}, {'\'', 'E', 0xC9}, {'\'', 'I', 0xCD}, {'\'', 'O', 0xD3}, {'\'', 'U', 0xDA},
    {'\'', 'd', 0xF0}, {'\'', 'D', 0xD0}, {'-', 'D', 0xD0},  {'\'', 'Y', 0xDD}, {'\'', 'y', 0xFD},
    {'^', 'a', 0xE2},  {'^', 'e', 0xEA},  {'^', 'i', 0xEE},  {'^', 'o', 0xF4},  {'^', 'u', 0xFB},
    {'^', 'A', 0xC2},  {'^', 'E', 0xCA},  {'^', 'I', 0xCE},  {'^', 'O', 0xD4},  {'^', 'U', 0xDB},
    {':', 'a', 0xE4},  {'"', 'a', 0xE4},  {':', 'e', 0xEB},  {'"', 'e', 0xEB},  {':', 'i', 0xEF},
    {'"', 'i', 0xEF},  {':', 'o', 0xF6},  {'"', 'o', 0xF6},  {':', 'u', 0xFC},  {'"', 'u', 0xFC},
    {':', 'A', 0xC4},  {'"', 'A', 0xC4},  {':', 'E', 0xCB},  {'"', 'E', 0xCB},  {':', 'I', 0xCF},
    {'"', 'I', 0xCF},  {':', 'O', 0xD6},  {'"', 'O', 0xD6},  {':', 'U', 0xDC},  {'"', 'U', 0xDC},
    {':', 'y', 0xFF},  {'"', 'y', 0xFF},  {':', 'Y', 0x9F},  {'"', 'Y', 0x9F},  {':', ' ', 0xA8},
    {'"', ' ', 0xA8},  {',', 'c', 0xE7},  {'c', ',', 0xE7},  {',', 'C', 0xC7},  {'C', ',', 0xC7},
    {',', ' ', 0xB8},  {'~', 'a', 0xE3},  {'~', 'n', 0xF1},  {'~', 'o', 0xF5},  {'~', 'A', 0xC3},
    {'~', 'N', 0xD1},  {'~', 'O', 0xD5},  {'&', 'a', 0xE6},  {'a', 'e', 0xE6},  {'&', 's', 0xDF},
    {'s', 's', 0xDF},  {'*', 'A', 0xC5},  {'t', 'h', 0xDE},  {'*', 'a', 0xE5},  {'&', 'A', 0xC6},
    {'A', 'E', 0xC6},  {'&', 'o', 0x9C},  {'o', 'e', 0x9C},  {'&', 'O', 0x8C},  {'O', 'E', 0x8C},
    {'/', 'o', 0xF8},  {'o', '/', 0xF8},  {'/', 'O', 0xD8},  {'O', '/', 0xD8},  {'C', '/', 0xA2},
    {'C', '|', 0xA2},  {'!', '!', 0xA1},  {'?', '?', 0xBF},  {'L', '-', 0xA3},  {'L', '=', 0xA3},
    {'Y', '-', 0xA5},  {'Y', '=', 0xA5},  {'S', 'O', 0xA7},  {'S', '0', 0xA7},  {'S', '!', 0xA7},
    {'X', 'O', 0xA4},  {'X', '0', 0xA4},  {'C', 'O', 0xA9},  {'C', '0', 0xA9},  {'A', '_', 0xAA},
    {'<', '<', 0xAB},  {'0', '^', 0xB0},  {'O', '^', 0xB0},  {'+', '-', 0xB1},  {'2', '^', 0xB2},
    {'3', '^', 0xB3},  {'/', 'U', 0xB5},  {'P', '!', 0xB6},  {'.', '^', 0xB7},  {'1', '^', 0xB9},
    {'O', '_', 0xBA},  {'>', '>', 0xBB},  {'1', '4', 0xBC},  {'1', '2', 0xBD},  {'R', 'O', 0xAE},
    {'-', '^', 0xAF},  {'3', '4', 0xBE},  {'-', ':', 0xF7},  {'-', 'd', 0xF0},  {'T', 'H', 0xFE},
    {'T', 'M', 0x99},  {'e', '=', 0x80},
};
// Holds the entry count fixed: adding or removing an entry also means changing this number.
static_assert(std::size(kComposeTable) == 127);

// The five Windows-1252 codes of the table as the characters they stand for.
char16_t TableCodeToUnicode(uint8_t code) {
    // Codes 0x80 to 0x9F follow Windows-1252 and map to their Unicode characters, such as 0x80 to
    // U+20AC. Every other table code is Latin-1, whose value equals its Unicode value.
    switch (code) {
        case 0x80:
            return 0x20AC;
        case 0x8C:
            return 0x0152;
        case 0x9C:
            return 0x0153;
        case 0x99:
            return 0x2122;
        case 0x9F:
            return 0x0178;
        default:
            return code;
    }
}

}  // namespace

char16_t ComposeTableLookup(char16_t first, char16_t second) {
    // A linear scan where the first match wins; a pair found nowhere gives 0.
    for (const ComposeEntry& e : kComposeTable)
        if (static_cast<uint8_t>(e.First) == first && static_cast<uint8_t>(e.Second) == second)
            return TableCodeToUnicode(e.Code);
    return 0;
}

void AddCharsetCommands(CommandHandlerTable& t) {
    // Each handler goes into the table under the function code of its name; the /S names are the
    // reply-giving forms.
    t.ByCode[FunctionCodeOf("CHARSET")] = CharsetCommand;
    t.ByCode[FunctionCodeOf("CHARSET/S")] = CharsetReplyCommand;
    t.ByCode[FunctionCodeOf("PASSTHRU-CP")] = PassthroughCommand;
    t.ByCode[FunctionCodeOf("PASSTHRU-CP/S")] = PassthroughReplyCommand;
    t.ByCode[FunctionCodeOf("COMPOSE/S")] = ComposeCommand;
    t.ByCode[FunctionCodeOf("UNICODE/S")] = UnicodeCommand;
    t.ByCode[FunctionCodeOf("_UTFDEC")] = UtfDecCommand;
}

}  // namespace commands
