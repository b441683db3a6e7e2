// Copies of bytes for the program's own memcpy and memmove (see win32/memory_copy.cpp): any
// length up to 64 bytes in at most four loads and four stores, longer ones by the processor's
// string copy, or sixteen bytes at a time from the end where the destination lies above an
// overlapping source.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace app::memory_copy {

// Loads come before stores in every short case, so overlapping ranges copy correctly too.
[[gnu::always_inline]] inline void CopyShort(unsigned char* d, const unsigned char* s, size_t n) {
    if (n >= 16) {
        if (n <= 32) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 16), b);
            return;
        }
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 32));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 16), e);
        return;
    }
    if (n >= 8) {
        uint64_t a, b;
        __builtin_memcpy(&a, s, 8);
        __builtin_memcpy(&b, s + n - 8, 8);
        __builtin_memcpy(d, &a, 8);
        __builtin_memcpy(d + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        __builtin_memcpy(&a, s, 4);
        __builtin_memcpy(&b, s + n - 4, 4);
        __builtin_memcpy(d, &a, 4);
        __builtin_memcpy(d + n - 4, &b, 4);
    } else if (n > 0) {
        const unsigned char a = s[0];
        const unsigned char b = s[n / 2];
        const unsigned char c = s[n - 1];
        d[0] = a;
        d[n / 2] = b;
        d[n - 1] = c;
    }
}

inline void CopyForward(unsigned char* d, const unsigned char* s, size_t n) {
    asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
}

// A destination above an overlapping source: sixteen bytes at a time from the end, the first
// sixteen loaded before anything is stored.
inline void CopyBackward(unsigned char* d, const unsigned char* s, size_t n) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    size_t at = n;
    while (at > 16) {
        at -= 16;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at), v);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), head);
}

// memmove's contract: n bytes from source to destination, the ranges may overlap.
inline void MoveBytes(void* destination, const void* source, size_t n) {
    auto* d = static_cast<unsigned char*>(destination);
    const auto* s = static_cast<const unsigned char*>(source);
    if (n <= 64) {
        CopyShort(d, s, n);
    } else if (reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s) >= n) {
        CopyForward(d, s, n);
    } else {
        CopyBackward(d, s, n);
    }
}

}  // namespace app::memory_copy
