#pragma once
// The import's byte scans: sixteen bytes at a time with SSE2 (every x86-64
// processor) where the benchmark (datelens-dump --repeat) showed that it pays,
// byte by byte elsewhere. The one place of the import that uses vector
// instructions.

#include <QtGlobal>

#include <bit>
#include <cstddef>

// Bits of the scans to build byte by byte, to measure what each vector scan
// gains: 1 findEither, 2 nameEnd, 4 physicalLineEnd. On the
// generated calendar each saved 3 to 10 % of the first run's CPU time.
#ifndef DATELENS_SCALAR_SCANS
#define DATELENS_SCALAR_SCANS 0
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#define DL_SSE2 1
#else
#define DL_SSE2 0
#endif

namespace bytescan {

// The first byte in [i, n) of d that is a or b, or n. Parameter lists are
// short, so this stays inline where memchr would be a call per parameter.
inline qsizetype findEither(const char *d, qsizetype i, qsizetype n, char a, char b)
{
#if DL_SSE2 && !(DATELENS_SCALAR_SCANS & 1)
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
    for (; n - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
        const unsigned m = unsigned(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))));
        if (m)
            return i + std::countr_zero(m);
    }
#endif
    while (i < n && d[i] != a && d[i] != b)
        ++i;
    return i;
}

// The first ";" or ":" in the line, or its end.
inline qsizetype nameEnd(const char *d, qsizetype n)
{
    qsizetype i = 0;
#if DL_SSE2 && !(DATELENS_SCALAR_SCANS & 2)
    // Names are short: the first sixteen bytes mostly hold the end.
    if (n >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d));
        const unsigned m = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(';')), _mm_cmpeq_epi8(v, _mm_set1_epi8(':')))));
        if (m)
            return qsizetype(std::countr_zero(m));
        i = 16;
    }
#endif
    while (i < n && d[i] != ';' && d[i] != ':')
        ++i;
    return i;
}

// The first CR or LF in [p, end), or end; high tells whether a byte of 0x80 or
// more comes before it (only such lines need the UTF-8 check).
inline const char *physicalLineEnd(const char *p, const char *end, bool &high)
{
#if DL_SSE2 && !(DATELENS_SCALAR_SCANS & 4)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned ends = unsigned(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
        const unsigned hi = unsigned(_mm_movemask_epi8(v));
        if (ends) {
            const unsigned i = unsigned(__builtin_ctz(ends));
            high |= (hi & ((1u << i) - 1)) != 0;
            return p + i;
        }
        high |= hi != 0;
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        const char c = *p;
        if (c == '\n' || c == '\r')
            return p;
        high |= (uchar(c) & 0x80) != 0;
    }
    return end;
}

// The first byte of 0x80 or more in [s, end), or end. Byte by byte: sixteen at
// a time gained nothing measurable (lines with such bytes are short runs).
inline const unsigned char *skipAscii(const unsigned char *s, const unsigned char *end)
{
    while (s < end && *s < 0x80)
        ++s;
    return s;
}

// White space as the import sees it around values and in blank lines.
inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

} // namespace bytescan
