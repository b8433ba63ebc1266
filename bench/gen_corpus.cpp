// Writes a benchmark corpus file, always the same bytes for the same arguments.
//
//   gen_corpus [--size BYTES] OUT       CRLF log-like lines (default 1 GiB)
//   gen_corpus --insert OUT             100 MiB of the same kind, another seed
//   gen_corpus --long-line OUT          one 100 MiB line, half CP932, no break
//   gen_corpus --short-lines IN OUT     IN's bytes with CR LF after about every
//                                       60 bytes, never inside a character
//   gen_corpus --shape lf|cr|crlf|onebyte|zeros [--size BYTES] OUT
//                                       one line shape (default 1 GiB)
//   gen_corpus --sparse [--size BYTES] OUT
//                                       "hello" CR LF, then a hole to the size
//                                       (default 6 GiB), 4 KiB on disk
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "corpus.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: gen_corpus [--size BYTES] OUT\n"
               "       gen_corpus --insert OUT\n"
               "       gen_corpus --long-line OUT\n"
               "       gen_corpus --short-lines IN OUT\n"
               "       gen_corpus --shape lf|cr|crlf|onebyte|zeros [--size BYTES] OUT\n"
               "       gen_corpus --sparse [--size BYTES] OUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  enum { kText, kInsert, kLongLine, kShortLines, kShape, kSparse } mode = kText;
  std::uint64_t size = std::uint64_t{1} << 30;
  bool sizeGiven = false;
  std::string_view unit;
  const char* in = nullptr;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--size" && i + 1 < argc) {
      char* end = nullptr;
      size = std::strtoull(argv[++i], &end, 10);
      if (!end || *end) return Usage();
      sizeGiven = true;
    } else if (a == "--insert") {
      mode = kInsert;
      size = std::uint64_t{100} << 20;
    } else if (a == "--long-line") {
      mode = kLongLine;
      size = std::uint64_t{100} << 20;
    } else if (a == "--shape" && i + 1 < argc) {
      mode = kShape;
      unit = dbcsbench::ShapeUnit(argv[++i]);
      if (unit.empty()) return Usage();
    } else if (a == "--sparse") {
      mode = kSparse;
    } else if (a == "--short-lines" && i + 1 < argc) {
      mode = kShortLines;
      in = argv[++i];
    } else if (!out && !a.starts_with("--")) {
      out = argv[i];
    } else {
      return Usage();
    }
  }
  if (!out) return Usage();
  if (mode == kSparse && !sizeGiven) size = std::uint64_t{6} << 30;

  std::string tmp = std::string(out) + ".part";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    std::perror(tmp.c_str());
    return 1;
  }
  bool ok = true;
  auto write = [&](std::string_view piece) {
    ok = ok && std::fwrite(piece.data(), 1, piece.size(), f) == piece.size();
  };
  if (mode == kSparse) {
    write("hello\r\n");
    ok = ok && std::fflush(f) == 0 && ftruncate(fileno(f), static_cast<off_t>(size)) == 0;
  } else if (mode == kShape) {
    dbcsbench::GenerateShape(unit, size, write);
  } else if (mode == kLongLine) {
    write(dbcsbench::MakeLongLine(size, dbcsbench::kLongLineSeed));
  } else if (mode == kShortLines) {
    std::ifstream source(in, std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    ok = !source.bad() && source.is_open();
    if (!ok) std::perror(in);
    dbcsbench::BreakIntoLines(line, 60, write);
  } else {
    dbcsbench::GenerateText(size, mode == kInsert ? dbcsbench::kInsertSeed : dbcsbench::kCorpusSeed,
                            write);
  }
  ok = std::fclose(f) == 0 && ok;
  // Renamed only when complete, so an interrupted run never leaves a short corpus.
  if (!ok || std::rename(tmp.c_str(), out) != 0) {
    std::perror(out);
    std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}
