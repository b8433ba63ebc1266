// Writes a benchmark corpus file, always the same bytes for the same arguments.
//
//   gen_corpus [--size BYTES] OUT       CRLF log-like lines (default 1 GiB)
//   gen_corpus --insert OUT             100 MiB of the same kind, another seed
//   gen_corpus --long-line OUT          one 100 MiB line, half CP932, no break
//   gen_corpus --short-lines IN OUT     IN's bytes with CR LF after about every
//                                       60 bytes, never inside a character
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
               "       gen_corpus --short-lines IN OUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  enum { kText, kInsert, kLongLine, kShortLines } mode = kText;
  std::uint64_t size = std::uint64_t{1} << 30;
  const char* in = nullptr;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--size" && i + 1 < argc) {
      char* end = nullptr;
      size = std::strtoull(argv[++i], &end, 10);
      if (!end || *end) return Usage();
    } else if (a == "--insert") {
      mode = kInsert;
      size = std::uint64_t{100} << 20;
    } else if (a == "--long-line") {
      mode = kLongLine;
      size = std::uint64_t{100} << 20;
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
  if (mode == kLongLine) {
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
