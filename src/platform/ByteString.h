// 1-based byte-string helpers with the cut-down rules the editor relies on.
#pragma once

#include <string>
#include <string_view>

namespace dbcs {

// Bytes of S from Index on, at most Count of them; empty when Index is past the
// end or Count <= 0. Index below 1 is treated as 1.
inline std::string_view Copy(std::string_view S, long long Index, long long Count) {
  if (Index < 1) Index = 1;
  if (Count <= 0 || Index > static_cast<long long>(S.size())) return {};
  return S.substr(static_cast<size_t>(Index - 1), static_cast<size_t>(Count));
}

}  // namespace dbcs
