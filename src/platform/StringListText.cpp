// The line store's text out: lines joined by a line end, written in runs
// where lines lie packed.
#include <algorithm>
#include <cstring>

#include "platform/StringListBlock.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dbcs {

std::string_view TStringList::ShortLinesText(const Block& blk, int k, int n, bool& lastBreak) {
  if (!blk.Packed() || n <= 0) return {};
  const char* d = blk.chunk->Data();
  const uint64_t s = blk.StartOf(k), t = blk.TerminalOf(k + n - 1, blk.StartOf(k + n - 1));
  lastBreak = t < blk.chunk->Size();
  const uint64_t e = lastBreak ? t + 1 : t;
  if (e - s > 64 * static_cast<uint64_t>(n)) return {};
  return {d + s, e - s};
}

namespace {

// Text with breaks of any kind (CR, LF, CR LF) rewritten as LF: its length,
// and writing it to out. Sixteen bytes at a time where SSE2 is there, and
// runs between CRs copied whole: breaks are dense where these are used.
size_t LfLength(std::string_view text) {
  const char* p = text.data();
  const size_t n = text.size();
  size_t crlf = 0, i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; i + 17 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    const int pairs = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, cr), _mm_cmpeq_epi8(b, lf)));
    crlf += static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(pairs)));
  }
#endif
  for (; i + 1 < n; ++i) crlf += p[i] == '\r' && p[i + 1] == '\n';
  return n - crlf;
}

char* WriteLf(char* out, std::string_view text) {
  const char* p = text.data();
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const auto* cr = static_cast<const char*>(std::memchr(p + i, '\r', n - i));
    const size_t at = cr ? static_cast<size_t>(cr - p) : n;
    std::memcpy(out, p + i, at - i);
    out += at - i;
    if (at == n) break;
    if (!(at + 1 < n && p[at + 1] == '\n')) *out++ = '\n';  // a CR alone; before an LF it goes
    i = at + 1;
  }
  return out;
}

// Whether every break in text is a CR LF: a text joined by CR LF is then
// the text itself.
bool OnlyCrLfBreaks(std::string_view text) {
  const char* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; i + 17 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    const int crs = _mm_movemask_epi8(_mm_cmpeq_epi8(a, cr));
    const int lfsAfter = _mm_movemask_epi8(_mm_cmpeq_epi8(b, lf));
    const int lfs = _mm_movemask_epi8(_mm_cmpeq_epi8(a, lf));
    // Each CR has its LF after it, and each LF its CR before it.
    if (crs != (crs & lfsAfter) || (lfs & ~(crs << 1) & ~1)) return false;
    if ((lfs & 1) && (i == 0 || p[i - 1] != '\r')) return false;
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == '\r' && !(i + 1 < n && p[i + 1] == '\n')) return false;
    if (p[i] == '\n' && !(i > 0 && p[i - 1] == '\r')) return false;
  }
  return true;
}

}  // namespace

// Lines joined by LF, as deletions record them, come from the packed text in
// runs when lines are short: a call per line is most of the cost for files
// of short lines. So do lines joined by CR LF, as copies take them, where the
// packed text has only CR LF breaks.
size_t TStringList::TextLength(int from, int n, std::string_view lineEnd) const {
  size_t total = 0;
  ForEachRun(from, n, [&](const Block& blk, int k, int take) {
    bool lastBreak = false;
    const std::string_view text = lineEnd == "\n" ? ShortLinesText(blk, k, take, lastBreak) : std::string_view();
    if (!text.empty()) {
      total += LfLength(text) + (lastBreak ? 0 : 1);
      return;
    }
    if (blk.Tree()) {
      total += blk.tree.Size() + lineEnd.size();
      return;
    }
    blk.ForEach(k, take, [&](std::string_view line) { total += line.size() + lineEnd.size(); });
  });
  return total;
}

char* TStringList::WriteText(char* out, int from, int n, std::string_view lineEnd) const {
  ForEachRun(from, n, [&](const Block& blk, int k, int take) {
    bool lastBreak = false;
    const bool crLf = lineEnd == "\r\n";
    const std::string_view text = ShortLinesText(blk, k, take, lastBreak);
    if (!text.empty() && !crLf) {
      out = WriteLf(out, text);
      if (!lastBreak) *out++ = '\n';
      return;
    }
    if (!text.empty() && crLf && OnlyCrLfBreaks(text)) {
      std::memcpy(out, text.data(), text.size());
      out += text.size();
      if (!lastBreak) out = std::copy(lineEnd.begin(), lineEnd.end(), out);
      return;
    }
    if (blk.Tree()) {
      out = blk.tree.Write(out, 0, blk.tree.Size());
      out = std::copy(lineEnd.begin(), lineEnd.end(), out);
      return;
    }
    blk.ForEach(k, take, [&](std::string_view line) {
      std::memcpy(out, line.data(), line.size());
      out += line.size();
      std::memcpy(out, lineEnd.data(), lineEnd.size());
      out += lineEnd.size();
    });
  });
  return out;
}

void TStringList::AppendText(std::string& out, int from, int n) const {
  size_t old = out.size();
  out.resize(old + TextLength(from, n));  // one allocation, however large
  WriteText(out.data() + old, from, n);
}

std::string TStringList::Text() const {
  std::string out;
  AppendText(out, 0, count_);
  return out;
}


}  // namespace dbcs
