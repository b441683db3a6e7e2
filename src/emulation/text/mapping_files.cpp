/*
 * Loads .uni mapping files on first use into cached slots, then converts between host codes and
 * BMP characters through them. The tables serve the two files named in the settings and the
 * built-in sets, which are picked by kind or by a fixed slot. Host to character is a binary search
 * over entries sorted by host; character to host is a scan in that same order. Sending falls back
 * from the table code to the character's decomposition, and, for a lone combining mark typed after
 * a character on the screen, to a backspace plus the composed character's code. The T160E, CCCII
 * and USMARC functions add each set's own layout of bytes and diacritics, and InstallMappingFiles
 * hands all these functions to the character sets as hooks.
 */
#include "emulation/text/mapping_files.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "commands/settings_record.h"
#include "connections/comm_debug_log.h"
#include "console/console_primitives.h"
#include "emulation/command_line.h"
#include "emulation/text/charsets.h"
#include "emulation/text/composition.h"

namespace emulation {

// The single cache of folder and loaded tables. The functions below fill its slots lazily, and
// ResetMappingFiles empties it so that the next lookup reads the files again.
MappingFilesState MappingFiles;

namespace {

// The absent marker of both lookups. ParseUniText rejects Unicode values from FFFE up, so no entry
// can map a host code to this value as a character.
constexpr uint16_t kAbsent = 0xFFFF;
// LoadUniFile refuses any file longer than 16 MiB (16 << 20 bytes) as a whole.
constexpr size_t kLargestFile = 16u << 20;
// Kinds of the built-in tables.
constexpr uint8_t kKindIso2 = 18;
constexpr uint8_t kKindCustom = 26;
constexpr uint8_t kKindIso15 = 27;
// Fixed built-in slots for the library sets, placed after slots 0 to 9, which KindTable uses.
constexpr size_t kSlotT160e = 10;
constexpr size_t kSlotCcccii = 11;
constexpr size_t kSlotUsmarc = 12;

// Trailing CR is trimmed as well, so files with CRLF line ends parse like LF ones; a leading CR is
// not trimmed.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// At most eight digits are accepted, so the value fits 32 bits without overflow. Empty text, a
// sign or a prefix such as 0x fails.
bool ParseHex(std::string_view s, uint32_t& value) {
    if (s.empty() || s.size() > 8) return false;
    value = 0;
    for (char c : s) {
        uint32_t d = 0;
        if (c >= '0' && c <= '9')
            d = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<uint32_t>(c - 'A' + 10);
        else
            return false;
        value = value * 16 + d;
    }
    return true;
}

// The result is joined straight to the file name in SlotTable, with no separator added between
// them.
std::string FolderPath() {
    if (!MappingFiles.Folder.empty()) return MappingFiles.Folder;
    return CommandLineService.ProgramFolder();
}

// The slot's table for the name, loaded on first use; a file that could not
// be loaded is not tried again until the name changes.
const UniTable* SlotTable(MappingSlot& slot, std::string_view name) {
    // Loads only when the slot was never tried or was last tried for another name. A failed load
    // leaves Tried true and Loaded false, so the same name is not retried. Example: asking for
    // "a", then "b", then "a" reads the files three times.
    if (!slot.Tried || slot.Name != name) {
        slot.Name = std::string(name);
        slot.Tried = true;
        // The old name's entries are dropped first, so a failed load leaves an empty table rather
        // than the previous file's.
        slot.Table = UniTable{};
        slot.Loaded = LoadUniFile(FolderPath() + slot.Name + ".uni", slot.Table);
    }
    return slot.Loaded ? &slot.Table : nullptr;
}

// A name from the settings names a file beside the program, never a path.
bool PlainName(std::string_view name) {
    return !name.empty() && name.find_first_of("\\/:") == std::string_view::npos && name != "." &&
           name != "..";
}

// An index past the slot array gives null, as does a file that did not load.
const UniTable* BuiltinTable(size_t index, std::string_view name) {
    if (index >= std::size(MappingFiles.Builtin)) return nullptr;
    return SlotTable(MappingFiles.Builtin[index], name);
}

// Example: kind 20 goes to slot 2 with file "i-8859-4.uni", and kind 26 goes to slot 8 with
// "custom.uni". Any kind outside 18 to 27 has no table.
const UniTable* KindTable(uint8_t kind) {
    if (kind >= kKindIso2 && kind < kKindCustom)
        return BuiltinTable(kind - kKindIso2, "i-8859-" + std::to_string(kind - kKindIso2 + 2));
    if (kind == kKindCustom) return BuiltinTable(8, "custom");
    if (kind == kKindIso15) return BuiltinTable(9, "i-885915");
    return nullptr;
}

// Writes the code's low two bytes, high byte first when the code is 256 or more: 0x8EA1 gives 8E
// A1, and 0x00E9 gives E9 alone.
void PutCode(uint32_t code, std::string& out) {
    if (code >= 256) out.push_back(static_cast<char>((code >> 8) & 0xFF));
    out.push_back(static_cast<char>(code & 0xFF));
}

// The character left of the cursor, or 0 where there is none to build on.
char16_t CharLeftOfCursor() {
    const auto& l = console::ConsoleLayer;
    // There is nothing to build on in the status line or at the first column.
    if (l.StatusMode || l.CursorCol <= 1) return 0;
    // Clamps the cursor column to one past the screen width before stepping back one, so a cursor
    // waiting beyond the last column still reads a cell of the row.
    const int32_t column = std::min(l.CursorCol, console::Columns() + 1) - 1;
    uint32_t cell = 0;
    if (console::ReadCells(l.CursorRow, column, 1, &cell) != 1) return 0;
    const char16_t ch = console::CellChar(cell);
    // A double-width character's filler cell is no base, nor is half of a pair.
    return ch == 0x200B || console::IsSurrogate(ch) ? 0 : ch;
}

// A table code of the character, within what the set can send.
bool TableCode(const UniTable& table, char16_t ch, bool singleByte, std::string& out) {
    // UniReverseLookup scans in host order, so when several codes map to one character the lowest
    // is sent.
    const uint32_t code = UniReverseLookup(table, ch);
    // A single-byte set cannot send a two-byte code, so such a code counts as none.
    if (code == kAbsent || (singleByte && code >= 256)) return false;
    PutCode(code, out);
    return true;
}

// One character of a decomposition. A mark that comes first (typed on its
// own) may join the character already on the screen: the host then gets a
// backspace and the combined character's code.
void EncodePart(const UniTable& table, char16_t ch, bool singleByte, bool onScreen, bool first,
                int depth, std::string& out) {
    // ASCII parts pass unchanged, whatever the table holds.
    if (ch < 128) {
        out.push_back(static_cast<char>(ch));
        return;
    }
    if (TableCode(table, ch, singleByte, out)) return;
    const std::u16string parts = charsetHooks.DecomposeChar(ch);
    // Decomposes again only while depth is under 4 and the decomposition has at least two
    // characters not starting with ch itself, so a self-referring decomposition cannot loop. The
    // first flag survives only along first parts.
    if (depth < 4 && parts.size() >= 2 && parts[0] != ch) {
        for (size_t i = 0; i < parts.size(); ++i)
            EncodePart(table, parts[i], singleByte, onScreen, first && i == 0, depth + 1, out);
        return;
    }
    // Example: "e" sits left of the cursor and the part is a lone U+0301. They compose to U+00E9,
    // and if the table has a code for it, the host gets the backspace character (erasing the e)
    // and then that code. Any failure along the way falls through to "?".
    if (onScreen && first && IsCombiningMark(ch)) {
        const char16_t before = CharLeftOfCursor();
        if (before != 0) {
            const char16_t pair[2] = {before, ch};
            const char16_t composed = ComposeChars(std::u16string_view(pair, 2), false);
            std::string code;
            if (composed != kAbsent && composed != 0 && TableCode(table, composed, singleByte, code)) {
                out.push_back(static_cast<char>(commands::Settings.BackspaceChar));
                out += code;
                return;
            }
        }
    }
    out.push_back('?');
}

// The character through the table, else its decomposition one character at
// a time; "?" for what cannot be sent.
std::string EncodeThrough(const UniTable* table, char16_t ch, bool singleByte, bool onScreen) {
    // ASCII passes even without a table; any other character needs a loaded table.
    if (ch < 128) return std::string(1, static_cast<char>(ch));
    if (table == nullptr) return "?";
    std::string out;
    if (TableCode(*table, ch, singleByte, out)) return out;
    const std::u16string parts = charsetHooks.DecomposeChar(ch);
    // A character with neither a code nor a decomposition becomes one "?".
    if (parts.empty()) return "?";
    // Each part is encoded on its own and appended at depth 1, so one character can become several
    // codes or several "?".
    for (size_t i = 0; i < parts.size(); ++i)
        EncodePart(*table, parts[i], singleByte, onScreen, i == 0, 1, out);
    return out;
}

}  // namespace

void ResetMappingFiles() {
    // Empties the folder and every slot, so the next lookup of any name loads its file again.
    MappingFiles = MappingFilesState{};
}

bool ParseUniText(std::string_view text, UniTable& table, std::vector<size_t>& badLines) {
    // The table is built locally and moved into table at the end, so table is always replaced,
    // even when some lines were bad.
    UniTable t;
    badLines.clear();
    bool countSeen = false;
    size_t lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        // Text from # to the end of the line is a comment on any line, the count line included.
        const size_t hash = line.find('#');
        if (hash != std::string_view::npos) line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty()) continue;
        if (!countSeen) {
            // The count only hints at the size: the entries read decide it.
            countSeen = true;
            uint32_t count = 0;
            // Reads only the leading digits and caps the count at 2^20. The reserve is also held
            // to a quarter of the remaining text plus one, so a huge or non-numeric count cannot
            // reserve without bound.
            for (char c : line) {
                if (c < '0' || c > '9') break;
                count = std::min<uint32_t>(count * 10 + static_cast<uint32_t>(c - '0'), 1u << 20);
            }
            t.Entries.reserve(std::min<size_t>(count + 1, text.size() / 4 + 1));
            continue;
        }
        const size_t blank = line.find_first_of(" \t");
        // A line with no blank between two fields is skipped silently and is not counted as bad.
        if (blank == std::string_view::npos) continue;
        uint32_t host = 0;
        uint32_t unicode = 0;
        // A screen cell holds one character of the basic plane: a value past it, a surrogate
        // half or a noncharacter is a bad line, not a character cut to 16 bits.
        if (!ParseHex(line.substr(0, blank), host) || !ParseHex(Trim(line.substr(blank)), unicode) ||
            host > 0xFFFFFF || unicode >= 0xFFFE || (unicode >= 0xD800 && unicode <= 0xDFFF)) {
            // One bad line costs only itself.
            badLines.push_back(lineNumber);
            continue;
        }
        // Host codes 256 to FFFF mark their high byte as a lead byte, which MappedHostToUnicode
        // uses to wait for a second byte. Codes above FFFF mark none. Example: 8EA1 sets bit 8E.
        if (host > 255 && host <= 0xFFFF) t.LeadBytes.set(host >> 8);
        t.Entries.push_back({host, unicode});
    }
    // A stable sort keeps duplicate host codes in file order, so UniLookup, which takes the first
    // match, returns the earliest line's character.
    std::stable_sort(t.Entries.begin(), t.Entries.end(),
                     [](const UniEntry& a, const UniEntry& b) { return a.Host < b.Host; });
    table = std::move(t);
    // The result is true only when no line was bad.
    return badLines.empty();
}

bool LoadUniFile(const std::string& path, UniTable& table) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::string text;
    char buffer[65536];
    // Reads 64 KiB at a time until a short read. It stops as soon as the text passes 16 MiB, so an
    // oversized file is not read to its end.
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, f);
        text.append(buffer, n);
        if (n < sizeof buffer || text.size() > kLargestFile) break;
    }
    std::fclose(f);
    // An oversized file fails exactly as a missing one does.
    if (text.size() > kLargestFile) return false;
    std::vector<size_t> badLines;
    // Bad lines are only logged; the file still counts as loaded with its good lines.
    ParseUniText(text, table, badLines);
    for (const size_t line : badLines)
        connections::CommDebugLog("Mapping file " + path + ": line " + std::to_string(line) +
                                  " is not a host code and a character up to FFFD in hexadecimal and was skipped");
    return true;
}

// The binary search needs Entries sorted by host, as ParseUniText leaves them.
uint16_t UniLookup(const UniTable& table, uint32_t host) {
    const auto it = std::lower_bound(table.Entries.begin(), table.Entries.end(), host,
                                     [](const UniEntry& e, uint32_t h) { return e.Host < h; });
    if (it == table.Entries.end() || it->Host != host) return kAbsent;
    return static_cast<uint16_t>(it->Unicode);
}

// A linear scan over every entry. When nothing matches it returns 0xFFFF widened to 32 bits, which
// callers compare with kAbsent.
uint32_t UniReverseLookup(const UniTable& table, uint32_t unicode) {
    for (const UniEntry& e : table.Entries)
        if (e.Unicode == unicode) return e.Host;
    return kAbsent;
}

// Returns 1 when there is no byte, the slot is not 0 or 1, the name is not plain or the file did
// not load. Returns 2 when the first byte is a lead byte with no second byte yet. Otherwise
// returns 0 with ch set, where ch is 0xFFFF if the table lacks the code. Example: with lead byte
// 8E, the bytes 8E A1 look up 8EA1, while a lone 8E gives 2.
uint8_t MappedHostToUnicode(std::string_view fileName, uint8_t slot, std::span<const uint8_t> bytes,
                            char16_t& ch) {
    if (bytes.empty() || slot > 1 || !PlainName(fileName)) return 1;
    const UniTable* table = SlotTable(MappingFiles.Settings[slot], fileName);
    if (table == nullptr) return 1;
    uint32_t host = bytes[0];
    if (table->LeadBytes.test(bytes[0])) {
        if (bytes.size() < 2) return 2;
        host = bytes[0] * 256u + bytes[1];
    }
    ch = static_cast<char16_t>(UniLookup(*table, host));
    return 0;
}

std::string MappedUnicodeToHost(std::string_view fileName, uint8_t slot, char16_t ch) {
    // ASCII passes before the name is checked, so a bad name still sends plain text.
    if (ch < 128) return std::string(1, static_cast<char>(ch));
    if (slot > 1 || !PlainName(fileName)) return "?";
    // Encodes as a multibyte set, with two-byte codes allowed and the on-screen composition path
    // open.
    return EncodeThrough(SlotTable(MappingFiles.Settings[slot], fileName), ch, false, true);
}

char16_t BuiltinHostToUnicode(uint8_t kind, uint8_t byte) {
    // Bytes below 128 stand for themselves; with no table, any higher byte gives 0xFFFF.
    if (byte < 128) return byte;
    const UniTable* table = KindTable(kind);
    return table == nullptr ? kAbsent : static_cast<char16_t>(UniLookup(*table, byte));
}

std::string BuiltinUnicodeToHost(uint8_t kind, char16_t ch) {
    // Single-byte, so a two-byte code in these tables is never sent, and the backspace composition
    // is off.
    return EncodeThrough(KindTable(kind), ch, true, false);
}

char16_t T160eLookup(uint32_t a, uint32_t b) {
    // The two numbers come from a host sequence: anything past a byte is no code.
    if (a > 255 || b > 255) return kAbsent;
    const UniTable* table = BuiltinTable(kSlotT160e, "t160e");
    // The two numbers are looked up as the single code a * 256 + b.
    return table == nullptr ? kAbsent : static_cast<char16_t>(UniLookup(*table, a * 256 + b));
}

namespace {

// The T160E characters whose bytes are known without the table file.
struct T160eCode {
    char16_t Unicode;
    const char* Bytes;
};
// These pairs are consulted before the table file, so these five characters are sent as shown even
// when t160e.uni is missing or maps them otherwise.
constexpr T160eCode kT160eCodes[] = {
    {u'\u00AC', "\xA1"}, {u'\u00A8', "\xA2"}, {u'\u02DD', "\xA3"},
    {u'\u00A3', "\xA4"}, {u'\u2088', "\xAD\x38"},
};

// The bytes of a character of the set itself (the table file's pairs are
// the bytes the host's T160E sequences name); empty when it has none.
std::string T160eCodeOf(char16_t ch) {
    for (const T160eCode& c : kT160eCodes)
        if (c.Unicode == ch) return c.Bytes;
    const UniTable* table = BuiltinTable(kSlotT160e, "t160e");
    const uint32_t code = table == nullptr ? kAbsent : UniReverseLookup(*table, ch);
    // A code past two bytes cannot be written by PutCode, so it counts as none.
    if (code == kAbsent || code > 0xFFFF) return {};
    std::string out;
    PutCode(code, out);
    return out;
}

// A diacritic of the set: the mark itself, or its spacing form.
std::string T160eMark(char16_t mark) {
    std::string out = T160eCodeOf(mark);
    if (out.empty()) {
        // A mark the set lacks is tried once more in its DiacriticPartner form.
        const char16_t partner = DiacriticPartner(mark);
        if (partner != kAbsent) out = T160eCodeOf(partner);
    }
    return out;
}

}  // namespace

std::string T160eEncode(char16_t ch) {
    if (ch < 128) return std::string(1, static_cast<char>(ch));
    std::string out = T160eCodeOf(ch);
    if (!out.empty()) return out;
    // A base and one mark: the diacritic first, as the set writes them.
    const std::u16string parts = charsetHooks.DecomposeChar(ch);
    // Only a two-part decomposition is handled: the mark's bytes come first, then the base's, with
    // the base encoded recursively. Example: U+00E9, decomposed to e and U+0301, gives the acute's
    // bytes and then "e" when the set has that acute.
    if (parts.size() == 2 && parts[0] != ch) {
        out = T160eMark(parts[1]);
        if (!out.empty()) {
            const std::string base = parts[0] < 128 ? std::string(1, static_cast<char>(parts[0]))
                                                    : T160eEncode(parts[0]);
            return out + base;
        }
    }
    return NoCharacterEncode(ch);
}

// Maps '0'-'9' to 33-42, 'A'-'Z' to 43-68 and 'a'-'z' to 69-94 (for example, 'A' gives 43). Any
// other byte c becomes c - 65 modulo 256.
uint8_t CcciiByteValue(uint8_t c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - 15);
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 22);
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 28);
    return static_cast<uint8_t>(c - 65);
}

// The inverse of CcciiByteValue on 33-94; any other value becomes v + 65 modulo 256.
uint8_t CcciiByteChar(uint8_t v) {
    if (v >= 33 && v <= 42) return static_cast<uint8_t>(v + 15);
    if (v >= 43 && v <= 68) return static_cast<uint8_t>(v + 22);
    if (v >= 69 && v <= 94) return static_cast<uint8_t>(v + 28);
    return static_cast<uint8_t>(v + 65);
}

char16_t CcciiDecode(uint8_t b1, uint8_t b2, uint8_t b3) {
    const UniTable* table = BuiltinTable(kSlotCcccii, "cccii");
    if (table == nullptr) return kAbsent;
    // The three bytes become one 24-bit code, first byte highest.
    const uint32_t code = CcciiByteValue(b1) * 65536u + CcciiByteValue(b2) * 256u + CcciiByteValue(b3);
    uint16_t ch = UniLookup(*table, code);
    // Past 0x68FFFF there are no variant planes to search, so a miss there stands.
    if (ch != kAbsent || code > 0x68FFFF) return ch;
    // The same character on its variant planes, six planes apart.
    for (uint32_t c = code; c >= 0x60000 + 0x210000; ) {
        c -= 0x60000;
        if ((ch = UniLookup(*table, c)) != kAbsent) return ch;
    }
    for (uint32_t c = code + 0x60000; c <= 0x68FFFF; c += 0x60000)
        if ((ch = UniLookup(*table, c)) != kAbsent) return ch;
    return kAbsent;
}

std::string CcciiEncode(char16_t ch) {
    if (ch < 128) return std::string(1, static_cast<char>(ch));
    const UniTable* table = BuiltinTable(kSlotCcccii, "cccii");
    const uint32_t code = table == nullptr ? kAbsent : UniReverseLookup(*table, ch);
    if (table == nullptr || code == kAbsent) return NoCcciiEncode(ch);
    // Byte 0xC0 leads, then each of the code's three bytes as a character, high byte first.
    // Example: code 0x212D44 gives C0, '0', 'C', 'Z'.
    std::string out(1, static_cast<char>(0xC0));
    for (int shift : {16, 8, 0}) out.push_back(static_cast<char>(CcciiByteChar((code >> shift) & 0xFF)));
    return out;
}

char16_t UsmarcDecode(std::span<const uint8_t> bytes) {
    const UniTable* table = BuiltinTable(kSlotUsmarc, "usmarc");
    if (bytes.empty()) return kAbsent;
    auto value = [&](uint32_t host) { return table == nullptr ? kAbsent : UniLookup(*table, host); };
    // A single byte is looked up as it is, ASCII included.
    if (bytes.size() == 1) return static_cast<char16_t>(value(bytes[0]));
    // The last byte is the base. Each earlier byte is a diacritic, found under byte * 256 + 0x20
    // and composed onto the base in order.
    const uint8_t baseByte = bytes.back();
    // A base up to 126 is itself; a higher base is replaced by the table's character.
    char16_t base = baseByte > 126 ? static_cast<char16_t>(value(baseByte)) : baseByte;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        char16_t mark = static_cast<char16_t>(value(bytes[i] * 256u + 0x20));
        if (mark == kAbsent) continue;
        // A mark outside the combining block 0300-036F is swapped for its DiacriticPartner before
        // composing.
        if (mark < 0x0300 || mark > 0x036F) mark = DiacriticPartner(mark);
        const std::u16string pair{base, mark};
        const char16_t composed = ComposeChars(pair, true);
        // A mark that does not compose is dropped, and the base stays as it was.
        if (composed != kAbsent && composed != 0) base = composed;
    }
    return base;
}

std::string UsmarcEncode(char16_t ch) {
    if (ch < 128) return std::string(1, static_cast<char>(ch));
    const UniTable* table = BuiltinTable(kSlotUsmarc, "usmarc");
    if (table == nullptr) return NoCharacterEncode(ch);
    uint32_t code = UniReverseLookup(*table, ch);
    // A code above 255 is a mark stored as byte * 256 + 0x20, so its high byte is the one sent.
    if (code != kAbsent) return std::string(1, static_cast<char>(code > 255 ? code >> 8 : code));
    std::u16string parts = charsetHooks.DecomposeChar(ch);
    if (parts.size() < 2) return NoCharacterEncode(ch);
    // Diacritics first, the base last.
    std::rotate(parts.begin(), parts.begin() + 1, parts.end());
    std::string out;
    for (char16_t p : parts) {
        if (p <= 126) {
            out.push_back(static_cast<char>(p));
            continue;
        }
        code = UniReverseLookup(*table, p);
        if (code == kAbsent) code = UniReverseLookup(*table, DiacriticPartner(p));
        // If one part has no code, the whole character goes through the fallback instead of a
        // partial sequence.
        if (code == kAbsent) return NoCharacterEncode(ch);
        out.push_back(static_cast<char>(code > 255 ? code >> 8 : code));
    }
    return out;
}

void InstallMappingFiles() {
    // Each hook finds its table lazily on call, so installing them reads no file.
    auto& h = charsetHooks;
    h.MappedHostToUnicode = MappedHostToUnicode;
    h.MappedUnicodeToHost = MappedUnicodeToHost;
    h.BuiltinHostToUnicode = BuiltinHostToUnicode;
    h.BuiltinUnicodeToHost = BuiltinUnicodeToHost;
    h.T160eLookup = T160eLookup;
    h.T160eEncode = T160eEncode;
    h.CcciiDecode = CcciiDecode;
    h.CcciiEncode = CcciiEncode;
    h.UsmarcDecode = UsmarcDecode;
    h.UsmarcEncode = UsmarcEncode;
}

}  // namespace emulation
