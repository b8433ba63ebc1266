// Readable names for parameterised cases: CTest and failure messages show the
// case's own words instead of its bytes.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace dbcs::testing {

// Words as a test name: every character a test name may not hold becomes '_'.
inline std::string TestNameOf(std::string_view words) {
  std::string name(words);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// Names a case of a table after its `name` field.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return TestNameOf(info.param.name);
  }
};

}  // namespace dbcs::testing
