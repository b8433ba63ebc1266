// Finding line breaks in a text: where lines end (their *terminals*: the
// byte that ends each break, the LF of CR LF, a lone CR, an LF) and where the
// text of a line stops. Sixteen or sixty-four bytes at a time where SSE2 is
// there. For the line store's blocks and its loader.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dbcs::linebreaks {


// Index of the first CR or LF in d[i, n), or n.
inline size_t NextBreak(const char* d, size_t i, size_t n) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (i + 16 <= n) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    if (m) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(m)));
    i += 16;
  }
#endif
  while (i < n && d[i] != '\r' && d[i] != '\n') ++i;
  return i;
}

// Set bits of m, without a library call where the target lacks the instruction.
inline int BitCount(uint64_t m) {
#if defined(__POPCNT__)
  return __builtin_popcountll(m);
#else
  m -= (m >> 1) & 0x5555555555555555ULL;
  m = (m & 0x3333333333333333ULL) + ((m >> 2) & 0x3333333333333333ULL);
  m = (m + (m >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((m * 0x0101010101010101ULL) >> 56);
#endif
}

// Bit i set: byte i of the 64 at d is a terminal (see Block). nextIsLf: the
// byte after them is an LF.
inline uint64_t Terminals64(const char* d, bool nextIsLf) {
  uint64_t lf = 0, cr = 0;
#if defined(__SSE2__)
  const __m128i vcr = _mm_set1_epi8('\r');
  const __m128i vlf = _mm_set1_epi8('\n');
  for (int q = 0; q < 4; ++q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16 * q));
    lf |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vlf)))) << (16 * q);
    cr |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vcr)))) << (16 * q);
  }
#else
  for (int i = 0; i < 64; ++i) {
    lf |= static_cast<uint64_t>(d[i] == '\n') << i;
    cr |= static_cast<uint64_t>(d[i] == '\r') << i;
  }
#endif
  // A CR right before an LF is not a terminal: the LF ends that break.
  const uint64_t lfNext = (lf >> 1) | (static_cast<uint64_t>(nextIsLf) << 63);
  return lf | (cr & ~lfNext);
}

// Offset of the terminal of the line starting at s of d[0, n): its break's
// last byte, or n.
inline size_t TerminalFrom(const char* d, size_t s, size_t n) {
  size_t b = NextBreak(d, s, n);
  if (b + 1 < n && d[b] == '\r' && d[b + 1] == '\n') ++b;
  return b;
}

// Start of the line r lines after the one starting at s, in d[0, n).
inline size_t SkipLines(const char* d, size_t s, size_t n, int r) {
  while (r > 0 && s + 64 < n) {
    uint64_t m = Terminals64(d + s, d[s + 64] == '\n');
    const int c = BitCount(m);
    if (c < r) {
      r -= c;
      s += 64;
      continue;
    }
    for (; r > 1; --r) m &= m - 1;
    return s + static_cast<size_t>(__builtin_ctzll(m)) + 1;
  }
  for (; r > 0; --r) s = TerminalFrom(d, s, n) + 1;
  return s;
}

// End of the text of a line from s to terminal t.
inline size_t ContentEnd(const char* d, size_t s, size_t t, size_t n) {
  if (t < n && d[t] == '\n' && t > s && d[t - 1] == '\r') return t - 1;
  return t;
}

// Packed lines are found through their terminals: the byte that ends each
// line's break (the LF of CR LF, a lone CR, an LF), or the text's end for a last
// line without a break. Lines are grouped 2^shift at a time; each group's first
// line start is kept, and each line's terminal as an offset from it, in two or
// four bytes. Groups of short lines (kScanBytes at most, as in files of only
// line breaks) keep no offsets and may be larger: their lines are found by
// reading the group.
constexpr int kOffsetShift = 4;        // 16 lines a group when offsets are kept
constexpr int kMaxScanShift = 10;
constexpr size_t kScanBytes = 512;
// Blocks of very short lines may hold this many lines, within kDenseBytes.
constexpr int kMaxDenseLines = 8192;
constexpr uint64_t kDenseBytes = 16 * 1024;


}  // namespace dbcs::linebreaks
