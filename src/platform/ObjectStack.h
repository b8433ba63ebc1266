// Last-in-first-out list of owned objects.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace dbcs {

template <class T>
class TObjectStack {
 public:
  // Pushing cannot fail after Reserve(1) until the stack next changes.
  void Push(std::unique_ptr<T> item) { items_.push_back(std::move(item)); }
  // Makes room for n more objects, growing geometrically.
  void Reserve(size_t n) {
    if (items_.capacity() - items_.size() < n)
      items_.reserve(std::max(items_.size() + n, 2 * items_.size()));
  }
  // Removes and returns the top object; the stack must hold one.
  std::unique_ptr<T> Pop() {
    std::unique_ptr<T> top = std::move(items_.back());
    items_.pop_back();
    return top;
  }
  const T* Peek() const { return items_.empty() ? nullptr : items_.back().get(); }
  // Calls f for each object, bottom first.
  template <class F>
  void ForEach(F f) const {
    for (const auto& item : items_) f(*item);
  }
  bool AtLeast(size_t n) const { return items_.size() >= n; }
  size_t Count() const { return items_.size(); }
  // Frees every object, top first.
  void Clear() {
    while (!items_.empty()) items_.pop_back();
  }

 private:
  std::vector<std::unique_ptr<T>> items_;
};

}  // namespace dbcs
