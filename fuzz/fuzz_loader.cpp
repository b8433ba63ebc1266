// Feeds arbitrary bytes to the line splitter and checks that the lines are
// exactly the bytes before the first zero byte, cut at CR, LF and CR LF.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringList.h"

namespace {

std::vector<std::string> ReferenceSplit(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    std::string line;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') line.push_back(text[i++]);
    lines.push_back(line);
    if (i < text.size()) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++i;
    }
  }
  return lines;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  dbcs::TStringList list;
  list.SetText(text);
  std::vector<std::string> want = ReferenceSplit(text);
  Check(list.Count() == static_cast<int>(want.size()));
  std::string joined;
  for (int i = 0; i < list.Count(); ++i) {
    Check(list.Get(i) == want[static_cast<size_t>(i)]);
    joined.append(want[static_cast<size_t>(i)]).append("\r\n");
  }
  Check(list.Text() == joined);
  list.CheckInvariants();
  // Splitting the joined text again gives the same lines.
  dbcs::TStringList again;
  again.SetText(joined);
  Check(again.Text() == joined);
  return 0;
}
