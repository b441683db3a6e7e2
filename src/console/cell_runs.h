#pragma once

// Whole-row work on cells: filling, splitting ring cells into window characters and
// attributes, looking for fillers and blanks. Rows are at most 255 cells; these take
// eight (or four) cells at a step with SSE2 and fall back to one at a time elsewhere.
// A run of at least one step ends with a step that overlaps the one before it,
// instead of a cell-by-cell tail whose length changes from run to run: each
// form gives the same result when a cell is done twice.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace console::cell_runs {

constexpr char16_t kFiller = 0x200B;  // the right half of a double-width character

// A double-width character outside the BMP holds its high surrogate in its first cell and its
// low surrogate in the second, where a BMP one has the filler. The scans for fillers below find
// either half of a pair too: a row with one takes the paths that measure double widths.
constexpr bool IsSurrogateUnit(char16_t ch) {
    return (ch & 0xF800) == 0xD800;
}
constexpr bool IsFillerOrSurrogate(char16_t ch) {
    return ch == kFiller || IsSurrogateUnit(ch);
}

#if defined(__SSE2__)
// Lanes of eight characters set where a character is a filler or half of a pair.
[[gnu::always_inline]] inline __m128i FillerLanes(__m128i chars) {
    const __m128i f = _mm_set1_epi16(static_cast<short>(kFiller));
    const __m128i mask = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
    return _mm_or_si128(_mm_cmpeq_epi16(chars, f),
                        _mm_cmpeq_epi16(_mm_and_si128(chars, mask), surrogate));
}
#endif

// n 16-bit units (characters or attributes) of one value.
template <typename Unit>
inline void Fill16(Unit* units, int32_t n, Unit value) {
    static_assert(sizeof(Unit) == 2);
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi16(static_cast<short>(value));
    if (n >= 8) {
        for (; k + 8 <= n; k += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(units + k), v);
        if (k < n) _mm_storeu_si128(reinterpret_cast<__m128i*>(units + n - 8), v);
        return;
    }
#endif
    for (; k < n; ++k) units[k] = value;
}

// n cells of one value.
inline void Fill32(uint32_t* cells, int32_t n, uint32_t value) {
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    if (n >= 4) {
        for (; k + 4 <= n; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + k), v);
        if (k < n) _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + n - 4), v);
        return;
    }
#endif
    for (; k < n; ++k) cells[k] = value;
}

// n cells of units[k] in attr.
inline void JoinCells(const char16_t* units, int32_t n, uint16_t attr, uint32_t* cells) {
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128i a = _mm_set1_epi16(static_cast<short>(attr));
    auto step = [&](int32_t at) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + at), _mm_unpacklo_epi16(u, a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + at + 4), _mm_unpackhi_epi16(u, a));
    };
    if (n >= 8) {
        for (; k + 8 <= n; k += 8) step(k);
        // The last step ends at the run's end.
        if (k < n) step(n - 8);
        return;
    }
#endif
    const uint32_t high = static_cast<uint32_t>(attr) << 16;
    for (; k < n; ++k) cells[k] = units[k] | high;
}

// Each of n bytes to (byte & keep) | set.
inline void MaskBytes(uint8_t* bytes, int32_t n, uint8_t keep, uint8_t set) {
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128i kv = _mm_set1_epi8(static_cast<char>(keep));
    const __m128i sv = _mm_set1_epi8(static_cast<char>(set));
    if (n >= 16) {
        // The last step is read before the steps before it are written: a
        // read that overlaps a store just made would wait for that store.
        auto* last = reinterpret_cast<__m128i*>(bytes + n - 16);
        const __m128i lastOld = _mm_loadu_si128(last);
        for (; k + 16 <= n; k += 16) {
            auto* p = reinterpret_cast<__m128i*>(bytes + k);
            _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(p), kv), sv));
        }
        if (k < n) _mm_storeu_si128(last, _mm_or_si128(_mm_and_si128(lastOld, kv), sv));
        return;
    }
#endif
    for (; k < n; ++k) bytes[k] = static_cast<uint8_t>((bytes[k] & keep) | set);
}

// A filler (or half of a pair) among n characters.
inline bool AnyFillerChar(const char16_t* chars, int32_t n) {
    int32_t k = 0;
#if defined(__SSE2__)
    if (n >= 8) {
        __m128i hits = _mm_setzero_si128();
        auto step = [&](int32_t at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + at));
            hits = _mm_or_si128(hits, FillerLanes(v));
        };
        for (; k + 8 <= n; k += 8) step(k);
        if (k < n) step(n - 8);
        return _mm_movemask_epi8(hits) != 0;
    }
#endif
    for (; k < n; ++k) {
        if (IsFillerOrSurrogate(chars[k])) return true;
    }
    return false;
}

// A filler (or half of a pair) among n cells (character | attribute << 16).
inline bool AnyFillerCell(const uint32_t* cells, int32_t n) {
    int32_t k = 0;
#if defined(__SSE2__)
    // The character halves moved up, where the attribute cannot disturb the compare.
    const __m128i f = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(kFiller) << 16));
    const __m128i mask = _mm_set1_epi32(static_cast<int>(0xF8000000u));
    const __m128i surrogate = _mm_set1_epi32(static_cast<int>(0xD8000000u));
    if (n >= 4) {
        __m128i hits = _mm_setzero_si128();
        auto step = [&](int32_t at) {
            const __m128i v =
                _mm_slli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + at)), 16);
            hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi32(v, f),
                                                   _mm_cmpeq_epi32(_mm_and_si128(v, mask),
                                                                   surrogate)));
        };
        for (; k + 4 <= n; k += 4) step(k);
        if (k < n) step(n - 4);
        return _mm_movemask_epi8(hits) != 0;
    }
#endif
    for (; k < n; ++k) {
        if (IsFillerOrSurrogate(static_cast<char16_t>(cells[k]))) return true;
    }
    return false;
}

// The characters and attributes of n cells into the window's two arrays.
template <typename Attr>
inline void SplitCells(const uint32_t* cells, int32_t n, char16_t* chars, Attr* attrs) {
    static_assert(sizeof(Attr) == 2);
    int32_t k = 0;
#if defined(__SSE2__)
    auto step = [&](int32_t at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + at + 4));
        // Sign-extended halves pack without saturating, so the 16 bits come through.
        const __m128i ca = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
        const __m128i cb = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(chars + at), _mm_packs_epi32(ca, cb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(attrs + at),
                         _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16)));
    };
    if (n >= 8) {
        for (; k + 8 <= n; k += 8) step(k);
        if (k < n) step(n - 8);
        return;
    }
#endif
    for (; k < n; ++k) {
        chars[k] = static_cast<char16_t>(cells[k]);
        attrs[k] = static_cast<Attr>(cells[k] >> 16);
    }
}

// Runs of at most sixteen cells whose storage has room for sixteen from
// their start: the cells past the run are read and written back unchanged,
// so a run of any length takes the same straight path, with no loop whose
// end depends on it. Used for the short runs received text mostly comes in.
constexpr int32_t kShortRun = 16;

#if defined(__SSE2__)
// Byte lanes below n (0..16) set.
inline __m128i LanesBelow(int32_t n) {
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(n)), index);
}

// value where mask is set, old elsewhere.
inline __m128i Blend(__m128i mask, __m128i value, __m128i old) {
    return _mm_or_si128(_mm_and_si128(mask, value), _mm_andnot_si128(mask, old));
}
#endif

// Sixteen units from bytes k < n (1 <= n <= 16) through a byte table, the
// last byte repeated past n. They are gathered four to a register and
// stored sixteen bytes at a time: the whole-vector loads that follow would
// stall waiting for sixteen separate two-byte stores to reach the cache.
[[gnu::always_inline]] inline void TranslateShortRun(const uint8_t* bytes, int32_t n,
                                                     const char16_t* table, char16_t* units) {
    const int32_t last = n - 1;
    uint64_t quads[4];
#pragma GCC unroll 4
    for (int32_t q = 0; q < 4; ++q) {
        uint64_t v = 0;
#pragma GCC unroll 4
        for (int32_t k = 0; k < 4; ++k)
            v |= static_cast<uint64_t>(table[bytes[std::min(4 * q + k, last)]]) << (16 * k);
        quads[q] = v;
    }
#if defined(__SSE2__)
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(units),
        _mm_set_epi64x(static_cast<long long>(quads[1]), static_cast<long long>(quads[0])));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(units + 8),
        _mm_set_epi64x(static_cast<long long>(quads[3]), static_cast<long long>(quads[2])));
#else
    std::memcpy(units, quads, sizeof quads);
#endif
}

#if defined(__SSE2__)
// The byte lanes of b that hold printable ASCII (0x20-0x7E). Bytes of 0x80 and up
// are negative here, so they fail the first compare.
[[gnu::always_inline]] inline __m128i PrintableAsciiLanes(__m128i b) {
    return _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(0x1F)),
                         _mm_cmplt_epi8(b, _mm_set1_epi8(0x7F)));
}

// The sixteen bytes of b widened to sixteen units at units.
[[gnu::always_inline]] inline void StoreWidened(__m128i b, char16_t* units) {
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(units), _mm_unpacklo_epi8(b, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(units + 8), _mm_unpackhi_epi8(b, zero));
}
#endif

// Sixteen units widened from the sixteen bytes at bytes (all readable, only
// k < n, 1 <= n <= 16, part of the run) when each byte of the run is
// printable ASCII; false, with units unchanged, otherwise. For a byte table
// that leaves printable ASCII as it is, the same characters as
// TranslateShortRun without a lookup per byte.
[[gnu::always_inline]] inline bool WidenPrintableShortRun(const uint8_t* bytes, int32_t n,
                                                          char16_t* units) {
#if defined(__SSE2__)
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i bad = _mm_andnot_si128(PrintableAsciiLanes(b), LanesBelow(n));
    if (_mm_movemask_epi8(bad) != 0) return false;
    StoreWidened(b, units);
    return true;
#else
    (void)bytes;
    (void)n;
    (void)units;
    return false;
#endif
}

// n (>= 16) units widened from n bytes when each is printable ASCII; false,
// with units partly written, otherwise. WidenPrintableShortRun for longer runs,
// sixteen bytes a step, the last step ending at the run's end.
inline bool WidenPrintableRun(const uint8_t* bytes, int32_t n, char16_t* units) {
#if defined(__SSE2__)
    auto step = [&](int32_t at) __attribute__((always_inline)) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        StoreWidened(b, units + at);
        return _mm_movemask_epi8(PrintableAsciiLanes(b)) == 0xFFFF;
    };
    bool all = true;
    int32_t k = 0;
    for (; k + 16 <= n; k += 16) all &= step(k);
    if (k < n) all &= step(n - 16);
    return all;
#else
    (void)bytes;
    (void)n;
    (void)units;
    return false;
#endif
}

// Cells k < n (n <= 16) to units[k] in attr; units has sixteen readable.
[[gnu::always_inline]] inline void JoinShortRun(const char16_t* units, int32_t n, uint16_t attr,
                                                uint32_t* cells) {
#if defined(__SSE2__)
    const __m128i bytes = LanesBelow(n);
    const __m128i lo = _mm_unpacklo_epi8(bytes, bytes);
    const __m128i hi = _mm_unpackhi_epi8(bytes, bytes);
    const __m128i masks[4] = {_mm_unpacklo_epi16(lo, lo), _mm_unpackhi_epi16(lo, lo),
                              _mm_unpacklo_epi16(hi, hi), _mm_unpackhi_epi16(hi, hi)};
    const __m128i a = _mm_set1_epi16(static_cast<short>(attr));
    for (int32_t half = 0; half < 2; ++half) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 8 * half));
        const __m128i joined[2] = {_mm_unpacklo_epi16(u, a), _mm_unpackhi_epi16(u, a)};
        for (int32_t q = 0; q < 2; ++q) {
            auto* p = reinterpret_cast<__m128i*>(cells + 8 * half + 4 * q);
            _mm_storeu_si128(p, Blend(masks[2 * half + q], joined[q], _mm_loadu_si128(p)));
        }
    }
#else
    JoinCells(units, n, attr, cells);
#endif
}

// Bytes k < n (n <= 16) to byte & keep.
[[gnu::always_inline]] inline void MaskShortRun(uint8_t* bytes, int32_t n, uint8_t keep) {
#if defined(__SSE2__)
    auto* p = reinterpret_cast<__m128i*>(bytes);
    const __m128i old = _mm_loadu_si128(p);
    const __m128i kept = _mm_and_si128(old, _mm_set1_epi8(static_cast<char>(keep)));
    _mm_storeu_si128(p, Blend(LanesBelow(n), kept, old));
#else
    MaskBytes(bytes, n, keep, 0);
#endif
}

// Characters k < n (n <= 16) to units[k] and attributes to attr; units has
// sixteen readable.
template <typename Attr>
[[gnu::always_inline]] inline void PutShortRun(const char16_t* units, int32_t n, Attr attr,
                                               char16_t* chars, Attr* attrs) {
    static_assert(sizeof(Attr) == 2);
#if defined(__SSE2__)
    const __m128i bytes = LanesBelow(n);
    const __m128i masks[2] = {_mm_unpacklo_epi8(bytes, bytes), _mm_unpackhi_epi8(bytes, bytes)};
    const __m128i a = _mm_set1_epi16(static_cast<short>(attr));
    for (int32_t half = 0; half < 2; ++half) {
        auto* c = reinterpret_cast<__m128i*>(chars + 8 * half);
        auto* t = reinterpret_cast<__m128i*>(attrs + 8 * half);
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 8 * half));
        _mm_storeu_si128(c, Blend(masks[half], u, _mm_loadu_si128(c)));
        _mm_storeu_si128(t, Blend(masks[half], a, _mm_loadu_si128(t)));
    }
#else
    for (int32_t k = 0; k < n; ++k) {
        chars[k] = units[k];
        attrs[k] = attr;
    }
#endif
}

// A filler (or half of a pair) among characters k < n (n <= 16).
[[gnu::always_inline]] inline bool AnyFillerInShortRun(const char16_t* chars, int32_t n) {
#if defined(__SSE2__)
    const __m128i bytes = LanesBelow(n);
    const __m128i lo =
        _mm_and_si128(FillerLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars))),
                      _mm_unpacklo_epi8(bytes, bytes));
    const __m128i hi =
        _mm_and_si128(FillerLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + 8))),
                      _mm_unpackhi_epi8(bytes, bytes));
    return _mm_movemask_epi8(_mm_or_si128(lo, hi)) != 0;
#else
    return AnyFillerChar(chars, n);
#endif
}

#if defined(__SSE2__)
// Bit pairs set where cell k of the eight from chars/attrs is a space in attr.
inline unsigned BlankLanes(const char16_t* chars, const uint16_t* attrs, __m128i space,
                           __m128i attr) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(attrs));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(c, space), _mm_cmpeq_epi16(a, attr))));
}
#endif

// How many of the n cells from the start are spaces in attr.
inline int32_t BlankPrefix(const char16_t* chars, const uint16_t* attrs, int32_t n, uint16_t attr) {
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128i sp = _mm_set1_epi16(' ');
    const __m128i at = _mm_set1_epi16(static_cast<short>(attr));
    if (n >= 8) {
        for (; k + 8 <= n; k += 8) {
            const unsigned other = ~BlankLanes(chars + k, attrs + k, sp, at) & 0xFFFFu;
            if (other != 0) return k + std::countr_zero(other) / 2;
        }
        if (k < n) {
            // The last step ends at the run's end; the cells it shares with
            // the step before are blank.
            k = n - 8;
            const unsigned other = ~BlankLanes(chars + k, attrs + k, sp, at) & 0xFFFFu;
            if (other != 0) return k + std::countr_zero(other) / 2;
        }
        return n;
    }
#endif
    while (k < n && chars[k] == u' ' && attrs[k] == attr) ++k;
    return k;
}

// How many of the n cells up to the end are spaces in attr.
inline int32_t BlankSuffix(const char16_t* chars, const uint16_t* attrs, int32_t n, uint16_t attr) {
    int32_t end = n;  // cells end.. are known blank
#if defined(__SSE2__)
    const __m128i sp = _mm_set1_epi16(' ');
    const __m128i at = _mm_set1_epi16(static_cast<short>(attr));
    auto lastOther = [&](int32_t stepEnd) -> int32_t {
        const unsigned other =
            ~BlankLanes(chars + stepEnd - 8, attrs + stepEnd - 8, sp, at) & 0xFFFFu;
        return other != 0 ? stepEnd - 8 + (31 - std::countl_zero(other)) / 2 : -1;
    };
    if (n >= 8) {
        for (; end >= 8; end -= 8) {
            const int32_t last = lastOther(end);
            if (last >= 0) return n - last - 1;
        }
        if (end > 0) {
            // The last step starts at the run's start.
            const int32_t last = lastOther(8);
            if (last >= 0) return n - last - 1;
        }
        return n;
    }
#endif
    while (end > 0 && chars[end - 1] == u' ' && attrs[end - 1] == attr) --end;
    return n - end;
}

// n cells of one character and one attribute into the window's two arrays, in
// one pass.
template <typename Attr>
inline void FillCharsAttrs(char16_t* chars, Attr* attrs, int32_t n, char16_t ch, Attr attr) {
    static_assert(sizeof(Attr) == 2);
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128i c = _mm_set1_epi16(static_cast<short>(ch));
    const __m128i a = _mm_set1_epi16(static_cast<short>(attr));
    auto step = [&](int32_t at) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(chars + at), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(attrs + at), a);
    };
    if (n >= 8) {
        for (; k + 8 <= n; k += 8) step(k);
        if (k < n) step(n - 8);
        return;
    }
#endif
    for (; k < n; ++k) {
        chars[k] = ch;
        attrs[k] = attr;
    }
}

// n ring cells of one value with their n flag bytes cleared, in one pass.
inline void FillCellsClearFlags(uint32_t* cells, uint8_t* flags, int32_t n, uint32_t value) {
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    const __m128i zero = _mm_setzero_si128();
    auto step = [&](int32_t at) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + at), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + at + 4), v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(flags + at), zero);
    };
    if (n >= 8) {
        for (; k + 8 <= n; k += 8) step(k);
        if (k < n) step(n - 8);
        return;
    }
#endif
    for (; k < n; ++k) {
        cells[k] = value;
        flags[k] = 0;
    }
}

#if defined(__SSE2__)
// What BlankRowAndRingCells did: the cells it stored (all n, or those before the
// step where it met a filler), and the first and last of them that were not
// spaces in the attribute before (-1 when none was).
struct RowBlanking {
    int32_t Stored;
    int32_t First;
    int32_t Last;
};

// Sixteen window cells and the sixteen ring cells beside them, looked at and
// blanked: what the erases below do at each step.
class SixteenCellBlanker {
  public:
    SixteenCellBlanker(uint16_t attr, uint32_t value)
        : space_(_mm_set1_epi16(' ')),
          attr_(_mm_set1_epi16(static_cast<short>(attr))),
          cell_(_mm_set1_epi32(static_cast<int>(value))) {}

    struct Cells {
        __m128i Chars[2];
        __m128i Attrs[2];
    };
    static Cells Load(const char16_t* chars, const uint16_t* attrs) {
        return {{_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars)),
                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + 8))},
                {_mm_loadu_si128(reinterpret_cast<const __m128i*>(attrs)),
                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(attrs + 8))}};
    }
    // One byte lane a cell, set where the cell holds a filler or half of a pair.
    __m128i Fillers(const Cells& c) const {
        return _mm_packs_epi16(FillerLanes(c.Chars[0]), FillerLanes(c.Chars[1]));
    }
    // One bit a cell, set where the cell is not a space in the attribute.
    unsigned Other(const Cells& c) const {
        const __m128i blank[2] = {
            _mm_and_si128(_mm_cmpeq_epi16(c.Chars[0], space_), _mm_cmpeq_epi16(c.Attrs[0], attr_)),
            _mm_and_si128(_mm_cmpeq_epi16(c.Chars[1], space_), _mm_cmpeq_epi16(c.Attrs[1], attr_))};
        return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(blank[0], blank[1]))) &
               0xFFFFu;
    }
    void Store(char16_t* chars, uint16_t* attrs, uint32_t* cells, uint8_t* flags) const {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(chars), space_);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(chars + 8), space_);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(attrs), attr_);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(attrs + 8), attr_);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), cell_);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 4), cell_);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 8), cell_);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 12), cell_);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(flags), _mm_setzero_si128());
    }
    // Store for the cells whose byte lane is set in `in`, the others written back as
    // they were (c).
    void StoreMasked(char16_t* chars, uint16_t* attrs, uint32_t* cells, uint8_t* flags,
                     const Cells& c, __m128i in) const {
        const __m128i in16[2] = {_mm_unpacklo_epi8(in, in), _mm_unpackhi_epi8(in, in)};
        for (int32_t h = 0; h < 2; ++h) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(chars + 8 * h),
                             Blend(in16[h], space_, c.Chars[h]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(attrs + 8 * h),
                             Blend(in16[h], attr_, c.Attrs[h]));
            const __m128i in32[2] = {_mm_unpacklo_epi16(in16[h], in16[h]),
                                     _mm_unpackhi_epi16(in16[h], in16[h])};
            for (int32_t q = 0; q < 2; ++q) {
                auto* p = reinterpret_cast<__m128i*>(cells + 8 * h + 4 * q);
                _mm_storeu_si128(p, Blend(in32[q], cell_, _mm_loadu_si128(p)));
            }
        }
        auto* f = reinterpret_cast<__m128i*>(flags);
        _mm_storeu_si128(f, _mm_andnot_si128(in, _mm_loadu_si128(f)));
    }

  private:
    __m128i space_, attr_, cell_;
};

// n (>= 16) window cells from chars/attrs to spaces in attr and as many ring cells
// from cells/flags to value with their flags cleared, sixteen of each at a step,
// looking at the window cells as it goes. It stops before a step whose window
// cells hold a filler, which the caller must measure; the ring cells of that step
// and after are left to the caller too.
[[gnu::always_inline]] inline RowBlanking BlankRowAndRingCells(char16_t* chars, uint16_t* attrs,
                                                               uint32_t* cells, uint8_t* flags,
                                                               int32_t n, uint16_t attr,
                                                               uint32_t value) {
    const SixteenCellBlanker blanker(attr, value);
    // The last step may overlap the one before it: it is read before anything is
    // stored, so that the read waits for no store. The cells it shares with that
    // step look the same to both.
    const int32_t lastStep = n - 16;
    const auto lastCells = SixteenCellBlanker::Load(chars + lastStep, attrs + lastStep);
    // The first and the last step that had cells to blank: its start in the high
    // half, its cells in the low.
    uint64_t first = 0, last = 0;
    auto step = [&](int32_t k, const SixteenCellBlanker::Cells& c) __attribute__((always_inline)) {
        if (_mm_movemask_epi8(blanker.Fillers(c)) != 0) return false;
        const unsigned other = blanker.Other(c);
        const uint64_t found = static_cast<uint64_t>(k) << 32 | other;
        first = static_cast<uint32_t>(first) != 0 ? first : found;
        last = other != 0 ? found : last;
        blanker.Store(chars + k, attrs + k, cells + k, flags + k);
        return true;
    };
    int32_t k = 0;
    bool whole = true;
    for (; k < lastStep; k += 16) {
        if (!step(k, SixteenCellBlanker::Load(chars + k, attrs + k))) {
            whole = false;
            break;
        }
    }
    if (whole && step(lastStep, lastCells)) k = n;
    const auto at = [](uint64_t found) { return static_cast<int32_t>(found >> 32); };
    const auto bits = [](uint64_t found) { return static_cast<uint32_t>(found); };
    return {k, bits(first) != 0 ? at(first) + std::countr_zero(bits(first)) : -1,
            bits(last) != 0 ? at(last) + 31 - std::countl_zero(bits(last)) : -1};
}

// BlankRowAndRingCells for 1 <= n <= 16 cells, all in one step of the sixteen that
// end with the span: the 16 - n cells before it are readable and written back as
// they are.
[[gnu::always_inline]] inline RowBlanking BlankShortRowAndRingCells(
    char16_t* chars, uint16_t* attrs, uint32_t* cells, uint8_t* flags, int32_t n, uint16_t attr,
    uint32_t value) {
    const int32_t back = 16 - n;
    chars -= back;
    attrs -= back;
    cells -= back;
    flags -= back;
    const SixteenCellBlanker blanker(attr, value);
    const auto c = SixteenCellBlanker::Load(chars, attrs);
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i in = _mm_cmpgt_epi8(index, _mm_set1_epi8(static_cast<char>(back - 1)));
    if (_mm_movemask_epi8(_mm_and_si128(blanker.Fillers(c), in)) != 0) return {0, -1, -1};
    const unsigned other = blanker.Other(c) & static_cast<unsigned>(_mm_movemask_epi8(in));
    blanker.StoreMasked(chars, attrs, cells, flags, c, in);
    return {n, other != 0 ? std::countr_zero(other) - back : -1,
            other != 0 ? 31 - std::countl_zero(other) - back : -1};
}
#endif

}  // namespace console::cell_runs
