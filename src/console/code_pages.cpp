/*
 * Implements the built-in single-byte code-page service, the process-wide choice of which service
 * is current, and conversion helpers that route through that current service. Pages are found by
 * binary search over the generated tables. Reverse and glyph tables are built lazily and cached by
 * the table's position in that list; ByteTable, ToWide and FromWide give nullptr or 0 for tables
 * at position 64 or later. A generation counter increments whenever the installed service or the
 * built-in system pages change. WideToBytes converts each surrogate pair on its own, so a pair the
 * page lacks costs one default byte.
 */
#include "console/code_pages.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <initializer_list>

#include "console/code_page_tables.h"

namespace platform {
namespace {

// One byte of a page and the UTF-16 unit it maps to; a page's 256 entries are kept sorted by ch so
// that FromWide can search them.
struct ReverseEntry {
    char16_t ch;
    uint8_t byte;
};

// The built-in service's tables derived from the generated ones, made on first use of a page.
struct BuiltinPageCache {
    static constexpr size_t kMaxPages = 64;
    // Indexed by the table's position in BuiltinCodePageTables(), not by page number; the bitsets
    // mark which slots have been filled.
    std::array<std::array<ReverseEntry, 256>, kMaxPages> reverse{};
    std::bitset<kMaxPages> reverseMade;
    std::array<std::array<char16_t, 256>, kMaxPages> glyphs{};
    std::bitset<kMaxPages> glyphsMade;
};
BuiltinPageCache pageCache;

struct CodePageState {
    BuiltinCodePages builtin;
    CodePages* installed = nullptr;
    uint32_t generation = 0;
};
CodePageState codePageState;

// lower_bound needs the generated tables sorted by ascending number; *index receives the table's
// position, which serves as its cache slot.
const console::CodePageTable* FindTable(uint32_t number, size_t* index = nullptr) {
    const auto tables = console::BuiltinCodePageTables();
    const auto it =
        std::lower_bound(tables.begin(), tables.end(), number,
                         [](const console::CodePageTable& t, uint32_t n) { return t.number < n; });
    if (it == tables.end() || it->number != number) return nullptr;
    if (index) *index = static_cast<size_t>(it - tables.begin());
    return &*it;
}

const std::array<ReverseEntry, 256>& ReverseTable(const console::CodePageTable& table,
                                                  size_t index) {
    auto& reverse = pageCache.reverse[index];
    if (!pageCache.reverseMade[index]) {
        // Every byte goes in, so a character reached from several bytes appears once per byte.
        for (size_t b = 0; b < 256; ++b) reverse[b] = {table.chars[b], static_cast<uint8_t>(b)};
        std::sort(reverse.begin(), reverse.end(),
                  [](const ReverseEntry& a, const ReverseEntry& b) { return a.ch < b.ch; });
        pageCache.reverseMade[index] = true;
    }
    return reverse;
}

}  // namespace

// Requires room for at least 32 generated tables in the cache.
static_assert(BuiltinPageCache::kMaxPages >= 32);

CodePages& CurrentCodePages() {
    // The installed pointer is only stored, never deleted, so the caller keeps the service alive
    // while it is installed.
    return codePageState.installed ? *codePageState.installed : codePageState.builtin;
}

void SetCodePages(CodePages* service) {
    codePageState.installed = service;
    // Callers holding a byte table see the count change and fetch it again.
    ++codePageState.generation;
}

uint32_t CodePagesGeneration() {
    return codePageState.generation;
}

BuiltinCodePages& BuiltinCodePagesInstance() {
    return codePageState.builtin;
}

void ResetCodePages() {
    codePageState.installed = nullptr;
    ++codePageState.generation;
    // SetSystemPages increments the generation again, so one reset advances it by two.
    codePageState.builtin.SetSystemPages(1252, 437);
}

void BuiltinCodePages::SetSystemPages(uint32_t ansi, uint32_t oem) {
    ansi_ = ansi;
    oem_ = oem;
    ++codePageState.generation;
}

bool BuiltinCodePages::IsValidCodePage(uint32_t codePage) {
    // 0 and 1 are aliases for the system pages, not pages of their own.
    return codePage > kOemCodePage && FindTable(codePage) != nullptr;
}

int BuiltinCodePages::MaxCharSize(uint32_t codePage) {
    if (codePage == kAnsiCodePage) codePage = ansi_;
    if (codePage == kOemCodePage) codePage = oem_;
    // Gives 1 for every known table, including those past the cache's 64 slots.
    return FindTable(codePage) ? 1 : 0;
}

const char16_t* BuiltinCodePages::ByteTable(uint32_t codePage, bool glyphChars) {
    if (codePage == kAnsiCodePage) codePage = ansi_;
    if (codePage == kOemCodePage) codePage = oem_;
    // The last result is reused only for the same resolved page and glyph flag; it points into
    // static storage, so it stays valid across calls.
    if (lastTable_ != nullptr && codePage == lastPage_ && glyphChars == lastGlyphs_) return lastTable_;
    size_t index = 0;
    const console::CodePageTable* table = FindTable(codePage, &index);
    if (!table || index >= BuiltinPageCache::kMaxPages) return nullptr;
    lastPage_ = codePage;
    lastGlyphs_ = glyphChars;
    // A page with no glyph row returns its plain characters even when glyphs are asked for.
    if (!glyphChars || table->glyphs == console::GlyphRow::None) {
        lastTable_ = table->chars.data();
        return lastTable_;
    }
    auto& glyphs = pageCache.glyphs[index];
    if (!pageCache.glyphsMade[index]) {
        // Starts from the plain characters; Dos pages then take kDosGlyphs over their first
        // positions, and every page with a glyph row gets kDosGlyphDel at 0x7F.
        glyphs = table->chars;
        if (table->glyphs == console::GlyphRow::Dos)
            std::copy(console::kDosGlyphs.begin(), console::kDosGlyphs.end(), glyphs.begin());
        glyphs[0x7F] = console::kDosGlyphDel;
        pageCache.glyphsMade[index] = true;
    }
    lastTable_ = glyphs.data();
    return lastTable_;
}

size_t BuiltinCodePages::ToWide(uint32_t codePage, const uint8_t* bytes, size_t n, uint32_t flags,
                                char16_t* out, size_t capacity) {
    const char16_t* table = ByteTable(codePage, (flags & kGlyphChars) != 0);
    // Flags other than kGlyphChars are ignored; an empty input returns 0, the same value as a
    // failure.
    if (!table || n == 0 || capacity < n) return 0;
    for (size_t i = 0; i < n; ++i) out[i] = table[bytes[i]];
    return n;
}

size_t BuiltinCodePages::FromWide(uint32_t codePage, const char16_t* text, size_t n, uint8_t* out,
                                  size_t capacity, bool* usedDefault) {
    if (usedDefault) *usedDefault = false;
    if (codePage == kAnsiCodePage) codePage = ansi_;
    if (codePage == kOemCodePage) codePage = oem_;
    size_t index = 0;
    const console::CodePageTable* table = FindTable(codePage, &index);
    if (!table || index >= BuiltinPageCache::kMaxPages || n == 0 || capacity < n) return 0;
    const auto& reverse = ReverseTable(*table, index);
    // Each UTF-16 unit is looked up separately, so every half of a surrogate pair missing from the
    // page becomes its own '?'.
    for (size_t i = 0; i < n; ++i) {
        const auto it =
            std::lower_bound(reverse.begin(), reverse.end(), text[i],
                             [](const ReverseEntry& e, char16_t c) { return e.ch < c; });
        if (it != reverse.end() && it->ch == text[i]) {
            out[i] = it->byte;
        } else {
            out[i] = '?';
            if (usedDefault) *usedDefault = true;
        }
    }
    return n;
}

std::vector<uint32_t> BuiltinCodePages::InstalledCodePages() {
    std::vector<uint32_t> pages;
    // Lists every generated table, including those that cannot take a cache slot.
    for (const auto& table : console::BuiltinCodePageTables()) pages.push_back(table.number);
    return pages;
}

size_t RunToWide(uint32_t codePage, const uint8_t* bytes, size_t n, uint32_t flags, char16_t* out) {
    if (n == 0) return 0;
    CodePages& service = CurrentCodePages();
    // A byte table lets a single-byte run convert by lookups without a virtual call per byte;
    // other pages go to ToWide with capacity n.
    if (const char16_t* table = service.ByteTable(codePage, (flags & kGlyphChars) != 0)) {
        for (size_t i = 0; i < n; ++i) out[i] = table[bytes[i]];
        return n;
    }
    return service.ToWide(codePage, bytes, n, flags, out, n);
}

std::u16string BytesToWide(uint32_t codePage, std::string_view bytes, uint32_t flags) {
    std::u16string out(bytes.size(), u'\0');
    const size_t n = RunToWide(codePage, reinterpret_cast<const uint8_t*>(bytes.data()),
                               bytes.size(), flags, out.data());
    // Failure yields an empty string.
    out.resize(n);
    return out;
}

namespace {

std::string RunToBytes(uint32_t codePage, std::u16string_view text, bool* usedDefault) {
    if (usedDefault) *usedDefault = false;
    if (text.empty()) return {};
    // Single-byte pages need one byte per unit; stateful and multibyte pages may need more.
    for (size_t room : {text.size(), text.size() * 4 + 16}) {
        std::string out(room, '\0');
        const size_t n =
            CurrentCodePages().FromWide(codePage, text.data(), text.size(),
                                        reinterpret_cast<uint8_t*>(out.data()), room, usedDefault);
        // A result of 0 is treated as too little room, and the larger buffer is tried next; if
        // both tries fail, the result is empty.
        if (n != 0) {
            out.resize(n);
            return out;
        }
    }
    return {};
}

bool IsPairAt(std::u16string_view text, size_t i) {
    return i + 1 < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF &&
           text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
}

}  // namespace

std::string WideToBytes(uint32_t codePage, std::u16string_view text, bool* usedDefault) {
    if (usedDefault) *usedDefault = false;
    size_t at = 0;
    while (at < text.size() && !IsPairAt(text, at)) ++at;
    // Text without surrogate pairs is converted in one call.
    if (at == text.size()) return RunToBytes(codePage, text, usedDefault);
    // A character outside the BMP is one character: a page that lacks it gives one default
    // character for it, not one for each of its two units.
    std::string out;
    for (at = 0; at < text.size();) {
        size_t end = at;
        while (end < text.size() && !IsPairAt(text, end)) ++end;
        bool lost = false;
        if (end > at) {
            const std::string run = RunToBytes(codePage, text.substr(at, end - at), &lost);
            // A run that fails to convert fails the whole call with an empty string.
            if (run.empty()) return {};
            out += run;
        } else {
            end = at + 2;
            const std::string one = RunToBytes(codePage, text.substr(at, 2), &lost);
            lost = lost || one.empty();
            out += lost ? std::string("?") : one;
        }
        if (lost && usedDefault) *usedDefault = true;
        at = end;
    }
    return out;
}

}  // namespace platform
