// Puts a code page in force for one scope (a test, a fixture, a loop's turn)
// and the previous one back after it, however the scope ends.
#pragma once

#include "platform/CodePage.h"

namespace dbcs::testing {

class CodePageScope {
 public:
  explicit CodePageScope(int number) : previous_(ActiveCodePage().Number) { SetCodePage(number); }
  ~CodePageScope() { SetCodePage(previous_); }
  CodePageScope(const CodePageScope&) = delete;
  CodePageScope& operator=(const CodePageScope&) = delete;

 private:
  int previous_;
};

}  // namespace dbcs::testing
