/*
 * Converts UTF-8 to and from code points and UTF-16. Every reader here (fitting, cutting,
 * validation and conversion to wide text) walks its bytes one DecodeUtf8 step at a time, so they
 * all agree on where a character starts and how far an invalid byte reaches. Encoding goes through
 * EncodeUtf8, which AppendUtf8 and WideToUtf8 build on.
 */
#include "console/text/utf8.h"

namespace console {

Utf8Step DecodeUtf8(const uint8_t* bytes, size_t n) {
    if (n == 0) return {Utf8Status::Incomplete, 0, 0};
    const uint8_t lead = bytes[0];
    // ASCII decodes to itself in one byte.
    if (lead < 0x80) return {Utf8Status::Char, 1, lead};
    size_t need = 0;
    char32_t value = 0;
    // The second byte's range excludes overlong forms (E0, F0), surrogates (ED) and values
    // above U+10FFFF (F4); later bytes are plain continuation bytes.
    uint8_t low = 0x80, high = 0xBF;
    // C0 and C1 are left out here, so they reach the invalid branch: they could only start
    // overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // Bare continuation bytes, C0, C1 and F5..FF are invalid on their own with length 1.
        return {Utf8Status::Invalid, 1, 0};
    }
    for (size_t i = 1; i <= need; ++i) {
        // Running out of bytes reports the bytes seen so far as Incomplete. For example, E2 82
        // alone gives length 2.
        if (i >= n) return {Utf8Status::Incomplete, static_cast<uint8_t>(i), 0};
        const uint8_t b = bytes[i];
        // The breaking byte is not counted. For example, E0 80 is Invalid with length 1, so
        // decoding goes on at the 80.
        if (b < low || b > high) return {Utf8Status::Invalid, static_cast<uint8_t>(i), 0};
        // For E2 82 AC the value goes 0x02, then 0x82, then 0x20AC.
        value = (value << 6) | (b & 0x3F);
        // The narrowed range applies only to the second byte; later bytes accept 80..BF.
        low = 0x80;
        high = 0xBF;
    }
    return {Utf8Status::Char, static_cast<uint8_t>(need + 1), value};
}

size_t EncodeUtf8(char32_t codePoint, uint8_t out[4]) {
    // Out-of-range values are replaced before encoding, so the output is always a well-formed
    // sequence.
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) codePoint = 0xFFFD;
    if (codePoint < 0x80) {
        out[0] = static_cast<uint8_t>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        // For example, U+00E9 gives C3 A9.
        out[0] = static_cast<uint8_t>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        out[0] = static_cast<uint8_t>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<uint8_t>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<uint8_t>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
    return 4;
}

void AppendUtf8(char32_t codePoint, std::string& out) {
    uint8_t bytes[4];
    const size_t n = EncodeUtf8(codePoint, bytes);
    out.append(reinterpret_cast<const char*>(bytes), n);
}

uint8_t Utf8SeqLength(uint8_t lead) {
    // Only the bit pattern is checked, so C0 and C1 give 2 and F5..F7 give 4 even though they
    // never decode.
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

std::string FitUtf8(std::string text, size_t bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    size_t end = 0;
    while (end < text.size()) {
        const Utf8Step step = DecodeUtf8(p + end, text.size() - end);
        // A zero length is taken as one byte so the loop always moves on.
        const size_t n = step.length == 0 ? 1 : step.length;
        // A character that would pass the limit ends the text before it: "a" followed by C3 A9,
        // cut to 2 bytes, keeps only "a".
        if (end + n > bytes) break;
        end += n;
    }
    text.resize(end);
    return text;
}

std::u16string Utf8ToWide(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t i = 0;
    while (i < bytes.size()) {
        const Utf8Step step = DecodeUtf8(p + i, bytes.size() - i);
        // Incomplete can arise only when the bytes run out, so this drops an unfinished tail.
        if (step.status == Utf8Status::Incomplete) break;
        if (step.status == Utf8Status::Char) {
            if (step.codePoint >= 0x10000) {
                const char32_t v = step.codePoint - 0x10000;
                // For example, U+1F600 becomes D83D DE00 after subtracting 0x10000 and splitting
                // the rest into 10-bit halves.
                out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
                out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
            } else {
                out.push_back(static_cast<char16_t>(step.codePoint));
            }
        } else if (p[i] >= 0xC2 && p[i] <= 0xF4) {
            out.push_back(u'\uFFFF');
        }
        i += step.length;
    }
    return out;
}

std::string WideToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    // NextCodePoint moves i past one or two units, so the loop has no step of its own.
    for (size_t i = 0; i < text.size();) AppendUtf8(NextCodePoint(text, i), out);
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t i = 0; i < bytes.size();) {
        const Utf8Step step = DecodeUtf8(p + i, bytes.size() - i);
        // An Incomplete tail makes the text invalid as well; the empty text is valid.
        if (step.status != Utf8Status::Char) return false;
        i += step.length;
    }
    return true;
}

std::string CutUtf8(std::string text, size_t characters) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    size_t i = 0;
    // Each step counts as one character, whether valid, invalid or incomplete.
    for (size_t n = 0; n < characters && i < text.size(); ++n) {
        const Utf8Step step = DecodeUtf8(p + i, text.size() - i);
        i += step.length == 0 ? 1 : step.length;
    }
    text.resize(i);
    return text;
}

}  // namespace console
