// How much memory this process may still take, and the budget a load keeps
// within: a text larger than memory is refused as it grows, before memory
// runs out.
#pragma once

#include <cstddef>
#include <string>

namespace dbcs {

// Bytes this process may still allocate: the least of the system's available
// memory, the control group's limit and the address-space limit.
size_t AvailableMemory();
// Replaces AvailableMemory() for tests; 0 restores the real figure.
void SetMemoryLimitForTesting(size_t bytes);
// Throws EOutOfMemory naming `what` when `bytes` more would not fit.
void RequireMemory(size_t bytes, const std::string& what);

// The memory a load may take: what was available when it began, lowered when
// the system has less to give as the text grows. `what` names the load in
// the message.
class TMemoryBudget {
 public:
  explicit TMemoryBudget(std::string what);
  size_t Limit() const { return limit_; }
  // Throws EOutOfMemory when `total` bytes in all would not fit.
  void Require(size_t total);

 private:
  std::string what_;
  size_t limit_;
  size_t last_ = 0;
  size_t checkedAt_ = 0;
};

}  // namespace dbcs
