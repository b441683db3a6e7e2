/*
 * Implements the platform code-page service over the Windows national-language calls, and installs
 * it as the program's service. Each conversion resolves the ANSI and OEM placeholders to the
 * system's pages and chooses its flags by page, because some pages refuse flags the others accept.
 * Single-byte pages also get a 256-entry byte-to-character table, built once for each page and
 * glyph choice and kept for the service's lifetime, with the last one looked up remembered. The
 * installed-page list is gathered by a context-free callback into one static vector.
 */
#include "console/win32/code_pages_win32.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace console {
namespace {

// Pages whose conversions refuse the precomposed and glyph flags (the system reports
// ERROR_INVALID_FLAGS for them) and the used-default report.
bool TakesNoFlags(UINT codePage) {
    // The page numbers are compared as given; ByteTable, ToWide and FromWide pass the page already
    // resolved from the ANSI or OEM placeholder.
    return codePage == 42 || (codePage >= 50220 && codePage <= 50229) || codePage == 52936 ||
           codePage == 54936 || (codePage >= 57002 && codePage <= 57011) || codePage == 65000 ||
           codePage == 65001;
}

int ClampToInt(size_t n) {
    // The system calls take int lengths; a length past INT_MAX is cut down, so only part of a
    // larger input is converted.
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

class Win32CodePageService final : public platform::CodePages {
  public:
    uint32_t AnsiCodePage() override { return GetACP(); }
    uint32_t OemCodePage() override { return GetOEMCP(); }

    bool IsValidCodePage(uint32_t codePage) override {
        return ::IsValidCodePage(codePage) != FALSE;
    }

    int MaxCharSize(uint32_t codePage) override {
        CPINFO info{};
        // Returns 0 when the system does not know the page, which ByteTable treats as not
        // single-byte.
        if (!GetCPInfo(codePage, &info)) return 0;
        return static_cast<int>(info.MaxCharSize);
    }

    bool IsLeadByte(uint32_t codePage, uint8_t byte) override {
        return IsDBCSLeadByteEx(codePage, byte) != FALSE;
    }

    const char16_t* ByteTable(uint32_t codePage, bool glyphChars) override {
        if (codePage == platform::kAnsiCodePage) codePage = GetACP();
        if (codePage == platform::kOemCodePage) codePage = GetOEMCP();
        // The key packs the resolved page with the glyph choice: page 1252 with glyphs gives (1252
        // << 1) | 1 = 2505.
        const uint64_t key = (static_cast<uint64_t>(codePage) << 1) | (glyphChars ? 1 : 0);
        // Single received characters ask for the same table byte after byte.
        if (key == lastKey_) return lastTable_;
        // A key seen before is answered from the map, even one stored without a table, so the
        // system is not asked again.
        auto found = tables_.find(key);
        if (found != tables_.end()) {
            lastKey_ = key;
            lastTable_ = found->second ? found->second->data() : nullptr;
            return lastTable_;
        }
        std::unique_ptr<std::array<char16_t, 256>> table;
        // Only single-byte pages that take flags get a table; any other page is stored as null,
        // and callers receive nullptr.
        if (MaxCharSize(codePage) == 1 && !TakesNoFlags(codePage)) {
            table = std::make_unique<std::array<char16_t, 256>>();
            const DWORD flags = MB_PRECOMPOSED | (glyphChars ? MB_USEGLYPHCHARS : 0);
            for (int b = 0; b < 256; ++b) {
                const char byte = static_cast<char>(b);
                wchar_t ch = 0xFFFF;
                // Each byte is converted on its own; a byte the call cannot convert leaves 0xFFFF
                // in its slot.
                if (MultiByteToWideChar(codePage, flags, &byte, 1, &ch, 1) != 1) ch = 0xFFFF;
                (*table)[static_cast<size_t>(b)] = static_cast<char16_t>(ch);
            }
        }
        const char16_t* data = table ? table->data() : nullptr;
        // The map owns each table, and entries are never removed, so a returned pointer stays
        // valid as long as the service does.
        tables_.emplace(key, std::move(table));
        lastKey_ = key;
        lastTable_ = data;
        return data;
    }

    size_t ToWide(uint32_t codePage, const uint8_t* bytes, size_t n, uint32_t flags, char16_t* out,
                  size_t capacity) override {
        // Empty input or no room returns 0, the same result as a failed conversion.
        if (n == 0 || capacity == 0) return 0;
        DWORD systemFlags = 0;
        // The resolved page chooses the flags, while the call itself is given the page as passed.
        const UINT resolved = Resolve(codePage);
        if (!TakesNoFlags(resolved)) {
            if (flags & platform::kPrecomposed) systemFlags |= MB_PRECOMPOSED;
            if (flags & platform::kGlyphChars) systemFlags |= MB_USEGLYPHCHARS;
        }
        // Among the pages that refuse the other flags, 54936 and 65001 still take the
        // invalid-character check, so it is added for them as well.
        if ((flags & platform::kFailOnInvalid) &&
            (!TakesNoFlags(resolved) || resolved == 54936 || resolved == 65001))
            systemFlags |= MB_ERR_INVALID_CHARS;
        const int written = MultiByteToWideChar(
            codePage, systemFlags, reinterpret_cast<const char*>(bytes), ClampToInt(n),
            reinterpret_cast<wchar_t*>(out), ClampToInt(capacity));
        // A failure reports that 0 units were written.
        return written > 0 ? static_cast<size_t>(written) : 0;
    }

    // Never by a best fit, which spells another character ("\u03A9" as "O"): a character the page
    // lacks becomes its default character and sets usedDefault. The pages that take neither the flag
    // nor the question (UTF-8, GB 18030, the stateful pages) are checked by reading the bytes
    // back, which also finds a lone half of a surrogate pair made U+FFFD.
    size_t FromWide(uint32_t codePage, const char16_t* text, size_t n, uint8_t* out,
                    size_t capacity, bool* usedDefault) override {
        if (usedDefault) *usedDefault = false;
        if (n == 0 || capacity == 0) return 0;
        const UINT resolved = Resolve(codePage);
        const bool takesFlags = !TakesNoFlags(resolved);
        BOOL defaultUsed = FALSE;
        // Pages that take flags answer the used-default question directly; for the others, both
        // the flag and the pointer must be absent.
        const int written = WideCharToMultiByte(
            codePage, takesFlags ? WC_NO_BEST_FIT_CHARS : 0,
            reinterpret_cast<const wchar_t*>(text), ClampToInt(n), reinterpret_cast<char*>(out),
            ClampToInt(capacity), nullptr, takesFlags ? &defaultUsed : nullptr);
        if (written <= 0) return 0;
        // For the other pages, a read-back that differs from the original is reported as a default
        // character used.
        if (!takesFlags)
            defaultUsed = !ReadsBack(codePage, text, n, out, static_cast<size_t>(written));
        if (usedDefault) *usedDefault = defaultUsed != FALSE;
        return static_cast<size_t>(written);
    }

    std::optional<std::string> SystemName(uint32_t codePage) override {
        CPINFOEXA info{};
        // An unknown page gives no name, rather than an empty one.
        if (!GetCPInfoExA(codePage, 0, &info)) return std::nullopt;
        return std::string(info.CodePageName);
    }

    std::vector<uint32_t> InstalledCodePages() override {
        // The vector is cleared first so that nothing from an earlier run remains; the swap hands
        // the pages out and leaves the static vector empty.
        enumerated_.clear();
        EnumSystemCodePagesA(CollectCodePage, CP_INSTALLED);
        std::vector<uint32_t> pages;
        pages.swap(enumerated_);
        return pages;
    }

  private:
    static UINT Resolve(uint32_t codePage) {
        if (codePage == platform::kAnsiCodePage) return GetACP();
        if (codePage == platform::kOemCodePage) return GetOEMCP();
        return codePage;
    }

    // True when the bytes read back as the text they were made of.
    static bool ReadsBack(uint32_t codePage, const char16_t* text, size_t n, const uint8_t* bytes,
                          size_t length) {
        // One unit more than the original leaves room to notice a read-back that came out longer,
        // which then fails the length test.
        std::wstring back(n + 1, L'\0');
        const int read =
            MultiByteToWideChar(codePage, 0, reinterpret_cast<const char*>(bytes),
                                ClampToInt(length), back.data(), ClampToInt(back.size()));
        // read is 0 on failure, which never equals n, since n is at least 1 by this point.
        return read >= 0 && static_cast<size_t>(read) == n &&
               std::equal(text, text + n, back.begin(),
                          [](char16_t a, wchar_t b) { return a == static_cast<char16_t>(b); });
    }

    // The enumeration's callback takes no context; one thread enumerates at a time.
    static BOOL CALLBACK CollectCodePage(LPSTR text) {
        // Each page arrives as decimal text; a zero or unreadable value is skipped, and returning
        // TRUE keeps the enumeration going.
        const unsigned long value = strtoul(text, nullptr, 10);
        if (value != 0 && value <= UINT32_MAX) enumerated_.push_back(static_cast<uint32_t>(value));
        return TRUE;
    }

    static std::vector<uint32_t> enumerated_;
    std::map<uint64_t, std::unique_ptr<std::array<char16_t, 256>>> tables_;
    // No real key reaches UINT64_MAX, since a 32-bit page shifted left by one stays far below it,
    // so the first lookup always goes to the map.
    uint64_t lastKey_ = UINT64_MAX;
    const char16_t* lastTable_ = nullptr;
};

std::vector<uint32_t> Win32CodePageService::enumerated_;

// One service for the whole program; its cache of tables lives until the program ends.
Win32CodePageService win32CodePages;

}  // namespace

platform::CodePages& Win32CodePages() {
    return win32CodePages;
}

void InstallWin32CodePages() {
    platform::SetCodePages(&win32CodePages);
}

}  // namespace console
