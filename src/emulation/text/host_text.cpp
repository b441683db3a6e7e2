/*
 * Converts text between the host's character set and Unicode, with the set chosen from the
 * settings by HostSet. Outgoing text (keys, UTF-16 text, UTF-8 text) is encoded character by
 * character through KeyToHostCode, which applies the Euro override, the national set and the DEC
 * supplemental bytes before the code-page or UTF-8 encoding. Incoming bytes are decoded by
 * HostTextToUtf8, which WholeHostText complements by finding where the last whole character ends.
 * Utf8TextToHostExact encodes and then decodes again, accepting only text that survives the round
 * trip. WriteHostTextAtCursor decodes host bytes, composes combining marks and writes the result
 * at the console cursor with its own wrapping.
 */
#include "emulation/text/host_text.h"

#include <cstdint>
#include <span>
#include <string>

#include "commands/gset_code.h"
#include "commands/settings_record.h"
#include "commands/variables.h"
#include "console/code_pages.h"
#include "console/console_primitives.h"
#include "console/text/utf8.h"
#include "emulation/text/charsets.h"
#include "emulation/text/composition.h"
#include "emulation/text/national_charsets.h"

namespace emulation {

using commands::Settings;
using enum commands::GSetCode;

namespace {


// The set the host reads typed text in, by the settings' kind of host set.
CharsetId HostSet() {
    // Each kind maps to one set: OEM upper to the OEM page, multinational and DEC supplemental to
    // 1252, the code-page kind to the configured page, and any other kind to the ANSI page.
    switch (Settings.CharsetKind) {
        case kGSetOemUpper:
            return platform::kOemCodePage;
        case kGSetMultinational:
        case kGSetDecSupplemental:
            return 1252;
        case kGSetCodePage:
            return Settings.CodePage.Get();
        default:
            return platform::kAnsiCodePage;
    }
}

// Code page 65001 is UTF-8 by definition: it is encoded here rather than by the code-page
// service, which may not hold it.
bool IsUtf8Set(CharsetId set) {
    // Either id sends the callers to AppendUtf8 instead of a code-page conversion.
    return set == kCharsetUtf8 || set == kCodePageUtf8;
}

// A character outside the BMP: whole where the host's set has it, else one "?".
std::string SupplementaryToHost(char32_t ch) {
    const CharsetId set = HostSet();
    std::string out;
    // No national set has a character here: it goes in the host's own code, as one of the
    // BMP that the set lacks does.
    if (IsUtf8Set(set)) {
        console::AppendUtf8(ch, out);
        return out;
    }
    // Only the ANSI or OEM page, or a code-page charset the service reports as valid, can take the
    // surrogate pair; any other set, a national one included, gives "?".
    const bool codePage = set == platform::kAnsiCodePage || set == platform::kOemCodePage ||
                          (IsCodePageCharset(set) && platform::CurrentCodePages().IsValidCodePage(set));
    if (!codePage) return "?";
    // For U+1F600, v is 0xF600, so the pair is 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200).
    const char32_t v = ch - 0x10000;
    const char16_t pair[2] = {static_cast<char16_t>(0xD800 + (v >> 10)),
                              static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
    uint8_t bytes[10];
    bool usedDefault = false;
    const size_t n =
        platform::CurrentCodePages().FromWide(set, pair, 2, bytes, sizeof bytes, &usedDefault);
    // A default character means the page lacks this character, so the caller gets one "?" rather
    // than the page's own substitute.
    if (n == 0 || usedDefault) return "?";
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

}  // namespace

std::string KeyToHostCode(char16_t ch) {
    // A nonzero EuroChar setting sends that one byte for U+20AC, whatever the host set is.
    if (ch == 0x20AC && Settings.EuroChar != 0)
        return std::string(1, static_cast<char>(Settings.EuroChar));
    // Half a surrogate pair is no character.
    if (ch >= 0xD800 && ch <= 0xDFFF) return "?";
    // The national set may replace the character before the set lookup, so every later step sees
    // the substituted value.
    if (Settings.CharsetMode != 0) ch = EncodeNationalWide(ch, Settings.CharsetMode);
    const CharsetId set = HostSet();
    // These five cases invert DecSupplementalByte in the display code: for example, U+009C goes
    // out as 247 (0xF7), which the display maps back to 0x9C and shows through 1252.
    if (Settings.CharsetKind == kGSetDecSupplemental) {
        switch (ch) {
            case 0x008C:
                return std::string(1, static_cast<char>(215));
            case 0x009C:
                return std::string(1, static_cast<char>(247));
            case 0x009F:
                return std::string(1, static_cast<char>(221));
            case 0x00A4:
                return std::string(1, static_cast<char>(168));
            case 0x00FF:
                return std::string(1, static_cast<char>(253));
            default:
                break;
        }
    }
    std::string out;
    if (IsUtf8Set(set)) {
        console::AppendUtf8(ch, out);
        return out;
    }
    out = UnicodeToHost(ch, set);
    // Output is capped at five bytes; a longer conversion is cut.
    if (out.size() > 5) out.resize(5);
    return out;
}

std::string CharToHost(char32_t ch) {
    // Anything past U+10FFFF is no Unicode character and becomes "?".
    if (ch > 0x10FFFF) return "?";
    if (ch >= 0x10000) return SupplementaryToHost(ch);
    return KeyToHostCode(static_cast<char16_t>(ch));
}

std::string TextToHost(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // NextCodePoint advances i and joins a surrogate pair into one code point, so a
        // supplementary character reaches CharToHost whole.
        const char32_t ch = console::NextCodePoint(text, i);
        out += ch >= 0x10000 ? CharToHost(ch) : KeyToHostCode(static_cast<char16_t>(ch));
    }
    return out;
}

std::string Utf8TextToHost(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t i = 0; i < text.size();) {
        // A malformed sequence gives one "?" and moves on by at least one byte, so the loop always
        // ends.
        const console::Utf8Step step = console::DecodeUtf8(p + i, text.size() - i);
        if (step.status == console::Utf8Status::Char) {
            out += CharToHost(step.codePoint);
            i += step.length;
        } else {
            out += '?';
            i += step.length == 0 ? 1 : step.length;
        }
    }
    return out;
}

// True only when decoding the encoded bytes gives back exactly the input; a character the host set
// lacks turns into "?", so the comparison fails and bytes stays empty.
bool Utf8TextToHostExact(std::string_view text, std::string& bytes) {
    bytes.clear();
    if (!console::IsValidUtf8(text)) return false;
    std::string out = Utf8TextToHost(text);
    std::string read;
    if (Settings.CharsetMode != 0) {
        // A national set reads its twelve positions as its own letters.
        std::string decoded = out;
        // The national decoding works on a copy so that out keeps the bytes that are actually
        // sent; the page it returns reads the remaining bytes.
        const uint32_t page = DecodeNationalChars(
            std::span<uint8_t>(reinterpret_cast<uint8_t*>(decoded.data()), decoded.size()),
            Settings.CharsetMode);
        read = console::WideToUtf8(platform::BytesToWide(page, decoded, 0));
    } else {
        read = HostTextToUtf8(out);
    }
    if (read != text) return false;
    bytes = std::move(out);
    return true;
}

bool StoredTextToHost(std::string_view stored, bool expand, std::string& bytes) {
    // StoredTextUtf8 gives the stored text as UTF-8 (with expand passed through), and the exact
    // round-trip check then applies to it.
    return Utf8TextToHostExact(commands::StoredTextUtf8(stored, expand), bytes);
}

std::string HostTextToUtf8(std::string_view bytes) {
    const CharsetId set = HostSet();
    // A code page the service knows reads the bytes whole: the character lookup leaves a single
    // byte's character to its caller, and knows the ANSI and OEM pages by no number of their own.
    if (!IsUtf8Set(set) &&
        (set == platform::kAnsiCodePage || set == platform::kOemCodePage ||
         (IsCodePageCharset(set) && platform::CurrentCodePages().IsValidCodePage(set))))
        return console::WideToUtf8(platform::BytesToWide(set, bytes, platform::kPrecomposed));
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        // ASCII bytes pass through unchanged whatever the set.
        if (p[i] < 0x80) {
            out.push_back(static_cast<char>(p[i++]));
            continue;
        }
        if (IsUtf8Set(set)) {
            const console::Utf8Step step = console::DecodeUtf8(p + i, bytes.size() - i);
            console::AppendUtf8(step.status == console::Utf8Status::Char ? step.codePoint : 0xFFFD,
                                out);
            // A zero step length would stall the loop, so at least one byte is consumed.
            i += step.length == 0 ? 1 : step.length;
            continue;
        }
        char32_t ch = 0xFFFF;
        size_t used = 1;
        const uint8_t result =
            HostToUnicode(std::span<const uint8_t>(p + i, bytes.size() - i), set, ch, &used);
        // A failed, incomplete or 0xFFFF result becomes U+FFFD that consumes one byte, so a stray
        // lead byte costs one replacement and decoding resumes at the next byte.
        if (result != kHostChar || ch == 0xFFFF || used == 0) {
            ch = 0xFFFD;
            used = 1;
        }
        console::AppendUtf8(ch, out);
        i += used;
    }
    return out;
}

size_t WholeHostText(std::string_view bytes) {
    // Returns the length of the prefix holding only whole characters, so an unfinished tail can
    // wait for more bytes: with UTF-8, the bytes 'a', 0xE2, 0x82 give 1.
    const CharsetId set = IsUtf8Set(HostSet()) ? kCharsetUtf8 : HostSet();
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t i = 0; i < bytes.size();) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t ch = 0xFFFF;
        size_t used = 1;
        const uint8_t result =
            HostToUnicode(std::span<const uint8_t>(p + i, bytes.size() - i), set, ch, &used);
        // An unfinished character takes every byte left.
        if (result == kHostIncomplete) return i;
        // An invalid byte counts as one whole byte rather than as unfinished text.
        i += result == kHostChar && used > 0 ? used : 1;
    }
    return bytes.size();
}

namespace {

// A combining mark joins the character before it, as it does in text received from the host,
// so a name a server keeps decomposed ("e" and U+0301) takes one cell.
std::string ComposedUtf8(const std::string& text) {
    std::u32string chars;
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t i = 0; i < text.size();) {
        const console::Utf8Step step = console::DecodeUtf8(p + i, text.size() - i);
        const char32_t ch = step.status == console::Utf8Status::Char ? step.codePoint : 0xFFFD;
        i += step.length == 0 ? 1 : step.length;
        // Only BMP marks from U+0300 up compose, onto a printable BMP base. The result replaces
        // the base, so a second mark can compose with it in turn.
        if (ch >= 0x0300 && ch <= 0xFFFF && IsCombiningMark(static_cast<char16_t>(ch)) &&
            !chars.empty() && chars.back() >= 0x20 && chars.back() <= 0xFFFF) {
            const char16_t pair[2] = {static_cast<char16_t>(chars.back()),
                                      static_cast<char16_t>(ch)};
            const char16_t composed = ComposeChars(std::u16string_view(pair, 2), true);
            if (composed != kNoComposition) {
                chars.back() = composed;
                continue;
            }
        }
        chars.push_back(ch);
    }
    std::string out;
    for (const char32_t ch : chars) console::AppendUtf8(ch, out);
    return out;
}

}  // namespace

void WriteHostTextAtCursor(std::string_view bytes) {
    // Host bytes are decoded first and composed afterwards, so a mark can join its base even when
    // the host sent them decomposed.
    const std::string text = ComposedUtf8(HostTextToUtf8(bytes));
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t i = 0; i < text.size();) {
        // A run of ASCII goes out in one WriteString call.
        if (p[i] < 0x80) {
            size_t ascii = i + 1;
            while (ascii < text.size() && p[ascii] < 0x80) ++ascii;
            console::WriteString(std::string_view(text).substr(i, ascii - i));
            i = ascii;
            continue;
        }
        const console::Utf8Step step = console::DecodeUtf8(p + i, text.size() - i);
        const char32_t ch = step.status == console::Utf8Status::Char ? step.codePoint : 0xFFFD;
        i += step.length == 0 ? 1 : step.length;
        // A wrap left pending by the previous write happens before this character is placed.
        console::WrapIfPastEnd();
        // A double-width character is not split over two lines.
        if (console::ShownCharCells(ch) > 1 &&
            console::ConsoleLayer.CursorCol >= console::Columns()) {
            console::WriteCharCtl('\r');
            console::WriteCharCtl('\n');
        }
        console::WriteShownChar(ch);
        console::WrapIfPastEnd();
    }
}

}  // namespace emulation
