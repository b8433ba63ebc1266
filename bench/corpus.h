// Deterministic benchmark text: log-like CRLF lines, about 8% of them holding
// CP932 double-byte text, some TABs; and a single long line half double-byte.
// The same seed always yields the same bytes, on every machine and compiler.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace dbcsbench {

constexpr std::uint64_t kCorpusSeed = 0x5eed'0001;
constexpr std::uint64_t kInsertSeed = 0x5eed'0002;
constexpr std::uint64_t kLongLineSeed = 0x5eed'0003;

// splitmix64: tiny, fast, and fully specified (unlike std:: distributions).
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (s_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n).
  std::uint32_t Below(std::uint32_t n) {
    return static_cast<std::uint32_t>((Next() >> 32) * n >> 32);
  }

 private:
  std::uint64_t s_;
};

// CP932 lead bytes: 0x81-0x9F and 0xE0-0xFC.
constexpr bool IsLeadByte932(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// 1-based column of the CP932 character start at or before byte offset `target`.
inline int BoundaryAtOrBefore(std::string_view s, size_t target) {
  size_t i = 0;
  target = std::min(target, s.size());
  while (i < target) {
    size_t step = IsLeadByte932(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
    if (i + step > target) break;
    i += step;
  }
  return static_cast<int>(i) + 1;
}

// Appends one valid CP932 double-byte character: lead 0x81-0x9F or 0xE0-0xFC,
// trail 0x40-0x7E or 0x80-0xFC.
inline void AppendDoubleByte(std::string& out, Rng& rng) {
  std::uint32_t l = rng.Below(31 + 29);
  std::uint32_t t = rng.Below(63 + 125);
  out.push_back(static_cast<char>(l < 31 ? 0x81 + l : 0xE0 + (l - 31)));
  out.push_back(static_cast<char>(t < 63 ? 0x40 + t : 0x80 + (t - 63)));
}

namespace detail {
constexpr std::string_view kLevels[] = {"INFO ", "DEBUG", "WARN ", "INFO ", "ERROR", "TRACE"};
constexpr std::string_view kWords[] = {
    "request", "id=",    "user",   "path=/api/v1/items", "status=200", "took=",
    "cache",   "miss",   "hit",    "session", "open",     "close",      "retry",
    "queue",   "depth=", "worker", "commit",  "rollback", "bytes=",     "GET",
    "POST",    "ok",     "failed", "timeout", "conn",     "pool",       "lock"};

inline void AppendNumber(std::string& out, std::uint32_t v, int width) {
  char buf[16];
  for (int i = width - 1; i >= 0; --i, v /= 10) buf[i] = static_cast<char>('0' + v % 10);
  out.append(buf, static_cast<size_t>(width));
}

// Timestamp and level, about 31 bytes.
inline void AppendPrefix(std::string& out, Rng& rng, std::uint64_t lineNo) {
  out.append("2024-");
  AppendNumber(out, 1 + static_cast<std::uint32_t>(lineNo / 1'500'000 % 12), 2);
  out.push_back('-');
  AppendNumber(out, 1 + static_cast<std::uint32_t>(lineNo / 50'000 % 28), 2);
  out.push_back(' ');
  AppendNumber(out, static_cast<std::uint32_t>(lineNo / 3600 % 24), 2);
  out.push_back(':');
  AppendNumber(out, static_cast<std::uint32_t>(lineNo / 60 % 60), 2);
  out.push_back(':');
  AppendNumber(out, static_cast<std::uint32_t>(lineNo % 60), 2);
  out.push_back('.');
  AppendNumber(out, rng.Below(1000), 3);
  out.push_back(rng.Below(8) == 0 ? '\t' : ' ');
  out.append(kLevels[rng.Below(6)]);
  out.push_back(' ');
}
}  // namespace detail

// Appends one line of exactly len bytes (len - 1 when a double-byte character
// would not fit), without its line break.
inline void AppendLine(std::string& out, Rng& rng, std::uint64_t lineNo, size_t len) {
  size_t start = out.size();
  bool dbcs = rng.Below(100) < 8;
  if (len >= 40) detail::AppendPrefix(out, rng, lineNo);
  while (out.size() - start < len) {
    size_t room = len - (out.size() - start);
    if (dbcs && rng.Below(4) != 0) {
      if (room < 2) break;
      AppendDoubleByte(out, rng);
      continue;
    }
    std::string_view w = detail::kWords[rng.Below(std::size(detail::kWords))];
    out.append(w.substr(0, room));
    if (out.size() - start < len) {
      std::uint32_t r = rng.Below(20);
      if (r == 0)
        out.push_back('\t');
      else if (r < 5)
        detail::AppendNumber(out, rng.Below(100000), 5);
      else
        out.push_back(' ');
    }
  }
  if (out.size() - start > len) out.resize(start + len);  // ASCII overshoot only
}

// Produces `size` bytes of CRLF lines of 18..100 bytes of text (61 bytes on
// average with the break) and hands them to sink(std::string_view) in pieces of
// about 1 MiB.
template <class Sink>
void GenerateText(std::uint64_t size, std::uint64_t seed, Sink&& sink) {
  Rng rng(seed);
  std::string buf;
  buf.reserve((1 << 20) + 256);
  std::uint64_t left = size, lineNo = 0;
  while (left > 0) {
    size_t len = 18 + rng.Below(83);
    // Never leave a remainder too small for a line break of its own.
    if (left < 3 || len + 2 + 3 > left) len = left >= 2 ? static_cast<size_t>(left - 2) : 0;
    size_t before = buf.size();
    AppendLine(buf, rng, lineNo++, len);
    while (buf.size() - before < len) buf.push_back('.');  // a pair did not fit
    if (left >= 2) buf.append("\r\n");
    else buf.resize(before + static_cast<size_t>(left));
    left -= buf.size() - before;
    if (buf.size() >= (1 << 20)) {
      sink(std::string_view(buf));
      buf.clear();
    }
  }
  if (!buf.empty()) sink(std::string_view(buf));
}

inline std::string MakeText(std::uint64_t size, std::uint64_t seed) {
  std::string s;
  s.reserve(size);
  GenerateText(size, seed, [&](std::string_view piece) { s.append(piece); });
  return s;
}

// One line of exactly `size` bytes without any line break: about half of its
// bytes are CP932 double-byte characters, the rest ASCII words with some TABs.
inline std::string MakeLongLine(std::uint64_t size, std::uint64_t seed) {
  Rng rng(seed);
  std::string s;
  s.reserve(size);
  while (s.size() + 2 <= size) {
    if (rng.Below(2) == 0) {
      for (std::uint32_t n = 1 + rng.Below(6); n > 0 && s.size() + 2 <= size; --n)
        AppendDoubleByte(s, rng);
    } else {
      std::string_view w = detail::kWords[rng.Below(std::size(detail::kWords))];
      s.append(w.substr(0, size - s.size()));
      if (s.size() < size) s.push_back(rng.Below(6) == 0 ? '\t' : ' ');
    }
  }
  while (s.size() < size) s.push_back('a');
  return s;
}

// The same bytes as `line` (which holds no line break) cut into lines of about
// `width` bytes: CR LF after the first character boundary at or past every
// `width` bytes, so no double-byte character is split.
template <class Sink>
void BreakIntoLines(std::string_view line, size_t width, Sink&& sink) {
  std::string buf;
  buf.reserve((1 << 20) + width + 4);
  size_t i = 0;
  while (i < line.size()) {
    size_t start = i;
    while (i < line.size() && i - start < width)
      i += IsLeadByte932(static_cast<unsigned char>(line[i])) && i + 1 < line.size() ? 2 : 1;
    buf.append(line.substr(start, i - start));
    buf.append("\r\n");
    if (buf.size() >= (1 << 20)) {
      sink(std::string_view(buf));
      buf.clear();
    }
  }
  if (!buf.empty()) sink(std::string_view(buf));
}

// Files of one line shape: the unit repeated until size bytes. "lf", "cr",
// "crlf" give only empty lines, "onebyte" one-byte lines ("a" LF), "zeros" a
// short first line followed by zero bytes written out.
inline std::string_view ShapeUnit(std::string_view shape) {
  if (shape == "lf") return "\n";
  if (shape == "cr") return "\r";
  if (shape == "crlf") return "\r\n";
  if (shape == "onebyte") return "a\n";
  if (shape == "zeros") return std::string_view("\0", 1);
  return {};
}

template <class Sink>
void GenerateShape(std::string_view unit, std::uint64_t size, Sink&& sink) {
  std::string piece;
  while (piece.size() < (1u << 20)) piece.append(unit);
  piece.resize((1u << 20) / unit.size() * unit.size());
  std::uint64_t left = size;
  if (unit == std::string_view("\0", 1)) {
    sink(std::string_view("hello\r\n"));
    left -= std::min<std::uint64_t>(left, 7);
  }
  while (left > 0) {
    const size_t n = static_cast<size_t>(std::min<std::uint64_t>(left, piece.size()));
    sink(std::string_view(piece).substr(0, n));
    left -= n;
  }
}

}  // namespace dbcsbench
