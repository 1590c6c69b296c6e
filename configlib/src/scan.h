// SPDX-License-Identifier: MIT
// The scans of a statement's bytes that the tokenizer and the area
// statements make for every word: where the blanks before a word end, where
// the word ends, and the numbers of a link word in its usual form. Each comes
// in two forms that give the same: one that reads the bytes one at a time,
// and one that reads 16 at a time (SSE2, which every x86-64 has), for a line
// that has kLinePadding bytes after its terminator that may be read (every
// line the read loop hands out has). Tests hold the two to each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel {

// Bytes that may be read after the terminator of a line of the read loop.
constexpr size_t kLinePadding = 64;

namespace scan {

inline bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// The first byte at or after `p` that is no blank and no tab.
inline const char* skipBlanks(const char* p) {
    while (isBlankOrTab(*p)) ++p;
    return p;
}
// The first blank, tab or terminator at or after `p`.
inline const char* wordEnd(const char* p) {
    while (*p != '\0' && !isBlankOrTab(*p)) ++p;
    return p;
}

#if defined(__SSE2__)
// The bits of the 16 bytes at `p` that are blanks or tabs, and of those
// that are blanks, tabs or the terminator.
inline unsigned blankBits(__m128i block) {
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\t')));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
inline unsigned endBits(__m128i block) {
    return blankBits(block) | static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128())));
}
inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The bits of the 16 bytes at `p` that are `byte`, and that are a blank or
// the terminator.
inline unsigned byteBits(const char* p, char byte) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(p), _mm_set1_epi8(byte))));
}
inline unsigned blankOrEndBits(const char* p) { return byteBits(p, ' ') | byteBits(p, '\0'); }

// The first byte at or after `p` that is no blank (a tab is none).
inline const char* skipBlanksOnlyPadded(const char* p) {
    for (;; p += 16)
        if (const unsigned other = ~byteBits(p, ' ') & 0xFFFFu) return p + __builtin_ctz(other);
}

inline const char* skipBlanksPadded(const char* p) {
    for (;; p += 16)
        if (const unsigned other = ~blankBits(load16(p)) & 0xFFFFu) return p + __builtin_ctz(other);
}
inline const char* wordEndPadded(const char* p) {
    for (;; p += 16)
        if (const unsigned ends = endBits(load16(p))) return p + __builtin_ctz(ends);
}
#else
// The bits of the 16 bytes at `p` that are `byte`, and that are a blank or
// the terminator.
inline unsigned byteBits(const char* p, char byte) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(p), _mm_set1_epi8(byte))));
}
inline unsigned blankOrEndBits(const char* p) { return byteBits(p, ' ') | byteBits(p, '\0'); }

// The first byte at or after `p` that is no blank (a tab is none).
inline const char* skipBlanksOnlyPadded(const char* p) {
    for (;; p += 16)
        if (const unsigned other = ~byteBits(p, ' ') & 0xFFFFu) return p + __builtin_ctz(other);
}

inline const char* skipBlanksPadded(const char* p) { return skipBlanks(p); }
inline const char* wordEndPadded(const char* p) { return wordEnd(p); }
#endif

}  // namespace scan
}  // namespace ostrel
