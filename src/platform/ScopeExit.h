// Runs a clean-up when the scope it is made in ends, however it ends:
//   TScopeExit closeIt([&] { close(fd); });
#pragma once

#include <utility>

namespace dbcs {

template <class F>
class TScopeExit {
 public:
  explicit TScopeExit(F f) : f_(std::move(f)) {}
  ~TScopeExit() { f_(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  F f_;
};

}  // namespace dbcs
