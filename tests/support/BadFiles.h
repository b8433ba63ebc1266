// Files that are no ordinary readable text, made the same way for the engine's
// load and the window's open and drop: each level adds only its route there
// and its own way of seeing the outcome.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "EngineTestSupport.h"

namespace dbcs::testing {

// How opening a file must end: the file error naming the path, the
// out-of-memory error, or a document of the file's lines.
enum class Outcome { OpenError, OutOfMemory, Loads };

struct BadFile {
  const char* name;
  std::function<std::string(const TempDir&)> make;  // makes the input in the folder, returns the path to open
  Outcome outcome;
  std::vector<std::string> lines = {};  // what loads
};

inline void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

// Lead bytes of code page 932 only, 4097 of them: the last one has no trail.
inline std::string OnlyLeadBytes() {
  std::string s;
  for (int i = 0; i < 4097; ++i) s += static_cast<char>(i % 60 < 31 ? 0x81 + i % 60 : 0xE0 + i % 60 - 31);
  return s;
}

inline const std::vector<BadFile>& BadFiles() {
  static const std::vector<BadFile> cases = {
      {"missing file", [](const TempDir& d) { return d.Path("no such file.txt"); }, Outcome::OpenError},
      {"folder",
       [](const TempDir& d) {
         std::filesystem::create_directory(d.Path("folder"));
         return d.Path("folder");
       },
       Outcome::OpenError},
      {"FIFO without a writer",
       [](const TempDir& d) {
         const std::string path = d.Path("fifo");
         EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
         return path;
       },
       Outcome::OpenError},
      {"dev zero", [](const TempDir&) { return std::string("/dev/zero"); }, Outcome::OpenError},
      {"empty file", [](const TempDir& d) { return d.Write("empty.txt", ""); }, Outcome::Loads, {""}},
      {"zero byte first", [](const TempDir& d) { return d.Write("z1.txt", std::string("\0abc\r\ndef", 9)); },
       Outcome::Loads, {""}},
      {"zero byte in the middle",
       [](const TempDir& d) { return d.Write("z2.txt", std::string("abc\r\nd\0ef\r\nghi", 14)); }, Outcome::Loads,
       {"abc", "d"}},
      {"only lead bytes", [](const TempDir& d) { return d.Write("leads.txt", OnlyLeadBytes()); }, Outcome::Loads,
       {OnlyLeadBytes()}},
      {"lone lead byte at a line end", [](const TempDir& d) { return d.Write("e1.txt", "ab\x82\r\ncd\x82"); },
       Outcome::Loads, {"ab\x82", "cd\x82"}},
      {"lead byte before CR", [](const TempDir& d) { return d.Write("e2.txt", "a\x82\rb"); }, Outcome::Loads,
       {"a\x82", "b"}},
      {"lead byte before LF", [](const TempDir& d) { return d.Write("e3.txt", "a\x82\nb"); }, Outcome::Loads,
       {"a\x82", "b"}},
      {"invalid trail bytes",
       [](const TempDir& d) { return d.Write("e4.txt", "\x82\x7Fx\r\n\x82 y\r\n\x82\tz\r\n"); }, Outcome::Loads,
       {"\x82\x7Fx", "\x82 y", "\x82\tz"}},
      {"unassigned pair", [](const TempDir& d) { return d.Write("e5.txt", "\x85\x40\x82\xA0"); }, Outcome::Loads,
       {"\x85\x40\x82\xA0"}},
  };
  return cases;
}

}  // namespace dbcs::testing
