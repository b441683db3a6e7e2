/*
 * Converts between narrow text and UTF-16 through the platform's code-page service. It also
 * provides WideStrings, an abstract list whose shared operations are built from a few virtual
 * primitives (Get, GetCount, Insert, Delete, Clear and the object slots), which a descendant such
 * as the in-memory WideStringList supplies. Locale questions go through the replaceable Locales
 * hooks. The built-in ones know no locale, so code pages fall back to the system's ANSI page and
 * comparison folds only ASCII and Latin-1 letters. Batch operations bracket their steps with
 * BeginUpdate and EndUpdate; these nest by count, so SetUpdateState sees only the outermost pair.
 */
#include "console/wide_strings.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "console/code_pages.h"

namespace console {

namespace {

uint32_t NoLocaleCodePage(uint32_t) {
    return 0;
}
uint32_t NeutralLocale() {
    return 0x0400;  // the user's default language
}
char16_t FoldCase(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    // Latin-1 small letters from à (0xE0) to þ (0xFE) fold onto their capitals by the same offset
    // of 32, skipping the division sign at 0xF7; ÿ (0xFF) lies outside the range and stays.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    return c;
}
int CompareFolded(uint32_t, std::u16string_view a, std::u16string_view b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const char16_t x = FoldCase(a[i]), y = FoldCase(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter one sorts first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

LocalePort BuiltInLocales() {
    return {NoLocaleCodePage, NeutralLocale, CompareFolded};
}
LocalePort Locales = BuiltInLocales();

uint32_t LocaleCodePage(uint32_t language) {
    const uint32_t page = Locales.AnsiCodePageOf(language);
    return page != 0 ? page : platform::CurrentCodePages().AnsiCodePage();
}

std::u16string ShortToWideCP(std::string_view text, uint32_t codePage) {
    if (text.empty()) return {};
    // The buffer holds one unit per input byte and is shrunk to the count the service reports; a
    // failed conversion leaves an empty string.
    std::u16string out(text.size(), u'\0');
    const size_t n = platform::CurrentCodePages().ToWide(
        codePage, reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0, out.data(),
        out.size());
    out.resize(n);
    return out;
}

std::string WideToShortCP(std::u16string_view text, uint32_t codePage) {
    if (text.empty()) return {};
    // Four bytes per unit plus four leaves room for multi-byte pages; the result is then cut to
    // 255 bytes.
    std::string out(text.size() * 4 + 4, '\0');
    const size_t n = platform::CurrentCodePages().FromWide(
        codePage, text.data(), text.size(), reinterpret_cast<uint8_t*>(out.data()), out.size(),
        nullptr);
    out.resize(std::min<size_t>(n, 255));
    return out;
}

WideStrings::WideStrings() : Language(Locales.UserDefaultLocale()) {}

void WideStrings::BeginUpdate() {
    // Only the first of nested calls switches the update state on.
    if (updateCount_++ == 0) SetUpdateState(true);
}

void WideStrings::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored, so the count never goes below zero.
    if (updateCount_ > 0 && --updateCount_ == 0) SetUpdateState(false);
}

void WideStrings::Put(int32_t index, std::u16string_view text) {
    // The object is saved first because Delete and Insert alone would leave the slot null.
    void* object = GetObject(index);
    Delete(index);
    Insert(index, text);
    PutObject(index, object);
}

int32_t WideStrings::Add(std::u16string_view text) {
    const int32_t index = GetCount();
    Insert(index, text);
    return index;
}

int32_t WideStrings::AddObject(std::u16string_view text, void* object) {
    const int32_t index = Add(text);
    PutObject(index, object);
    return index;
}

void WideStrings::AddStrings(const WideStrings& other) {
    BeginUpdate();
    // Each string is appended with the same object pointer, inside one update bracket.
    for (int32_t i = 0; i < other.GetCount(); ++i) AddObject(other.Get(i), other.GetObject(i));
    EndUpdate();
}

void WideStrings::Assign(const WideStrings& source) {
    // Without this check, Clear would empty the source before it was copied.
    if (&source == this) return;
    BeginUpdate();
    Clear();
    AddStrings(source);
    EndUpdate();
}

void WideStrings::Exchange(int32_t i, int32_t j) {
    if (i == j) return;
    BeginUpdate();
    // Both texts and objects are copied out before either Put, since Put replaces the entry it
    // writes.
    const std::u16string a = Get(i), b = Get(j);
    void* oa = GetObject(i);
    void* ob = GetObject(j);
    Put(i, b);
    PutObject(i, ob);
    Put(j, a);
    PutObject(j, oa);
    EndUpdate();
}

void WideStrings::Move(int32_t from, int32_t to) {
    if (from == to) return;
    BeginUpdate();
    const std::u16string text = Get(from);
    void* object = GetObject(from);
    Delete(from);
    // to is an index into the list after the removal: with a, b, c, Move(0, 2) gives b, c, a.
    Insert(to, text);
    PutObject(to, object);
    EndUpdate();
}

int32_t WideStrings::IndexOf(std::u16string_view text) const {
    for (int32_t i = 0; i < GetCount(); ++i)
        if (Locales.CompareNoCase(Language, Get(i), text) == 0) return i;
    return -1;
}

std::u16string WideStrings::GetTextStr() const {
    std::u16string out;
    for (int32_t i = 0; i < GetCount(); ++i) {
        out += Get(i);
        // Every line ends in CR LF, the last one included, so "a" and "b" give "a\r\nb\r\n".
        out += u"\r\n";
    }
    return out;
}

void WideStrings::SetTextStr(std::u16string_view text) {
    BeginUpdate();
    Clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
        Add(text.substr(start, end - start));
        // A CR directly followed by an LF counts as one break, so "a\r\r\nb" gives "a", "" and
        // "b".
        if (end < text.size() && text[end++] == u'\r' && end < text.size() && text[end] == u'\n')
            ++end;
        start = end;
    }
    EndUpdate();
}

void WideStrings::LoadFromBytes(std::span<const uint8_t> bytes) {
    size_t at = 0;
    // Either mark is skipped, and the rest is read low byte first.
    if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) ||
                              (bytes[0] == 0xFE && bytes[1] == 0xFF)))
        at = 2;
    std::u16string text;
    text.reserve((bytes.size() - at) / 2);
    for (; at + 1 < bytes.size(); at += 2)
        text.push_back(static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8)));
    SetTextStr(text);
}

std::string WideStrings::SaveToBytes() const {
    const std::u16string text = GetTextStr();
    // The mark is written even for an empty list, so the result is never empty.
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

bool WideStrings::LoadFromFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened returns false and leaves the list as it was; a readable file
    // replaces the list's contents.
    if (!f) return false;
    const std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    LoadFromBytes(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    return true;
}

bool WideStrings::SaveToFile(const std::string& path) const {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    const std::string data = SaveToBytes();
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Success only once the bytes have left the stream's buffer: a full disk
    // shows at the flush.
    f.close();
    return !f.fail();
}

std::u16string WideStringList::Get(int32_t index) const {
    // An index out of range gives an empty string rather than failing; GetObject gives null in the
    // same case.
    if (index < 0 || index >= GetCount()) return {};
    return items_[static_cast<size_t>(index)].first;
}

void* WideStringList::GetObject(int32_t index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return items_[static_cast<size_t>(index)].second;
}

void WideStringList::PutObject(int32_t index, void* object) {
    if (index >= 0 && index < GetCount()) items_[static_cast<size_t>(index)].second = object;
}

void WideStringList::Insert(int32_t index, std::u16string_view text) {
    // Out-of-range indices are clamped: -1 inserts at the start and a large index appends. The new
    // entry's object starts null.
    index = std::clamp(index, 0, GetCount());
    items_.insert(items_.begin() + index, {std::u16string(text), nullptr});
}

void WideStringList::Delete(int32_t index) {
    // An index out of range is ignored.
    if (index >= 0 && index < GetCount()) items_.erase(items_.begin() + index);
}

}  // namespace console
