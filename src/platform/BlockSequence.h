// The line store's list of blocks: items that each hold some lines, kept in
// groups of about kGroupMin to kGroupMax items. Inserting or removing items
// moves only the items of the groups touched, and finding the item that holds a
// line reads the group totals (one entry per group), then one group. So neither
// costs time in the total number of blocks, however many millions of lines
// there are.
//
// Failure: every change allocates before it moves anything, so an allocation
// that fails leaves the sequence as it was. Regrouping is best effort: when it
// cannot get memory the groups stay larger or smaller than usual, which costs
// speed, never items.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace dbcs {

// Item: a type whose move never throws, with an `int size` member, its number
// of lines, which changes only through SetSize.
template <class Item>
class TBlockSequence {
 public:
  static constexpr size_t kGroupMax = 512;
  static constexpr size_t kGroupMin = 64;

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  long long Lines() const { return lines_; }

  const Item& operator[](size_t b) const {
    auto [g, k] = Find(b);
    return groups_[g].items[k];
  }

  void SetSize(size_t b, int size) {
    auto [g, k] = Find(b);
    Item& item = groups_[g].items[k];
    groups_[g].lines += size - item.size;
    lines_ += size - item.size;
    item.size = size;
    Changed();
  }

  // Makes room so that inserting n items before item b cannot fail, until the
  // sequence next changes.
  void ReserveInsert(size_t b, size_t n) {
    if (b > count_) throw std::out_of_range("block index");
    if (groups_.empty()) {
      groups_.reserve(1);
      return;
    }
    Group& group = groups_[b == count_ ? groups_.size() - 1 : Find(b).first];
    if (group.items.capacity() - group.items.size() < n)
      group.items.reserve(std::max(group.items.size() + n, 2 * group.items.size()));
  }

  // Inserts item before item b (b == size() appends).
  void Insert(size_t b, Item item) {
    ReserveInsert(b, 1);
    if (groups_.empty()) {
      Group group;
      group.items.reserve(1);
      group.lines = item.size;
      group.items.push_back(std::move(item));
      Adopt(std::move(group));
      return;
    }
    auto [g, k] = Slot(b);
    Group& group = groups_[g];
    group.lines += item.size;
    lines_ += item.size;
    group.items.insert(group.items.begin() + static_cast<long>(k), std::move(item));
    ++count_;
    Changed();
    Balance(g);
  }

  // Inserts items before item b (b == size() appends). Cannot fail after
  // ReserveInsert(b, items.size()).
  void Insert(size_t b, std::vector<Item>&& items) {
    if (items.empty()) return;
    ReserveInsert(b, items.size());
    long long added = 0;
    for (const Item& item : items) added += item.size;
    if (groups_.empty()) {
      Group group;
      group.items = std::move(items);
      group.lines = added;
      Adopt(std::move(group));
      return;
    }
    auto [g, k] = Slot(b);
    Group& group = groups_[g];
    group.items.insert(group.items.begin() + static_cast<long>(k), std::make_move_iterator(items.begin()),
                       std::make_move_iterator(items.end()));
    group.lines += added;
    lines_ += added;
    count_ += items.size();
    Changed();
    Balance(g);
  }

  // Moves items [b, e) to the end of out. Cannot fail when out has room for them.
  void TakeInto(size_t b, size_t e, std::vector<Item>& out) {
    if (b > e || e > count_) throw std::out_of_range("block range");
    out.reserve(out.size() + (e - b));
    size_t left = e - b;
    while (left > 0) {
      auto [g, k] = Find(b);
      Group& group = groups_[g];
      const size_t n = std::min(left, group.items.size() - k);
      auto first = group.items.begin() + static_cast<long>(k);
      for (auto it = first; it != first + static_cast<long>(n); ++it) {
        group.lines -= it->size;
        lines_ -= it->size;
        out.push_back(std::move(*it));
      }
      group.items.erase(first, first + static_cast<long>(n));
      count_ -= n;
      left -= n;
      Changed();
      Balance(g);
    }
  }

  // Removes items [b, e) and returns them.
  std::vector<Item> Take(size_t b, size_t e) {
    std::vector<Item> out;
    TakeInto(b, e, out);
    return out;
  }

  // Removes item b; cannot fail.
  void Erase(size_t b) {
    auto [g, k] = Find(b);
    Group& group = groups_[g];
    group.lines -= group.items[k].size;
    lines_ -= group.items[k].size;
    group.items.erase(group.items.begin() + static_cast<long>(k));
    --count_;
    Changed();
    Balance(g);
  }

  void Clear() {
    groups_.clear();
    count_ = 0;
    lines_ = 0;
    Changed();
  }

  // The item holding line `line` (0 <= line < Lines()) and the line's index in it.
  std::pair<size_t, int> Locate(long long line) const {
    size_t g = 0, firstItem = 0;
    long long at = 0;
    if (Index()) {
      auto it = std::upper_bound(firstLine_.begin(), firstLine_.end(), line);
      g = static_cast<size_t>(it - firstLine_.begin()) - 1;
      at = firstLine_[g];
      firstItem = firstItem_[g];
    } else {
      while (at + groups_[g].lines <= line) {
        at += groups_[g].lines;
        firstItem += groups_[g].items.size();
        ++g;
      }
    }
    const std::vector<Item>& items = groups_[g].items;
    size_t k = 0;
    while (at + items[k].size <= line) at += items[k++].size;
    return {firstItem + k, static_cast<int>(line - at)};
  }

  // Throws std::logic_error when the group totals disagree with the items.
  void Check() const {
    size_t count = 0;
    long long lines = 0;
    for (const Group& group : groups_) {
      if (group.items.empty()) throw std::logic_error("empty block group");
      long long sum = 0;
      for (const Item& item : group.items) sum += item.size;
      if (sum != group.lines) throw std::logic_error("block group line total");
      count += group.items.size();
      lines += sum;
    }
    if (count != count_ || lines != lines_) throw std::logic_error("block sequence totals");
  }

 private:
  struct Group {
    std::vector<Item> items;
    long long lines = 0;
  };

  void Changed() { dirty_ = true; }

  // Builds the per-group index when it is stale. False when there is no memory
  // for it: finding then walks the groups instead.
  bool Index() const {
    if (!dirty_) return true;
    try {
      firstItem_.resize(groups_.size());
      firstLine_.resize(groups_.size());
    } catch (const std::bad_alloc&) {
      return false;
    }
    size_t items = 0;
    long long lines = 0;
    for (size_t g = 0; g < groups_.size(); ++g) {
      firstItem_[g] = items;
      firstLine_[g] = lines;
      items += groups_[g].items.size();
      lines += groups_[g].lines;
    }
    dirty_ = false;
    return true;
  }

  // Group and offset of item b, b < size().
  std::pair<size_t, size_t> Find(size_t b) const {
    if (b >= count_) throw std::out_of_range("block index");
    if (Index()) {
      auto it = std::upper_bound(firstItem_.begin(), firstItem_.end(), b);
      const size_t g = static_cast<size_t>(it - firstItem_.begin()) - 1;
      return {g, b - firstItem_[g]};
    }
    size_t g = 0;
    while (b >= groups_[g].items.size()) b -= groups_[g++].items.size();
    return {g, b};
  }

  // Where an item inserted before item b goes: b's group, or the end of the last.
  std::pair<size_t, size_t> Slot(size_t b) const {
    if (b == count_) return {groups_.size() - 1, groups_.back().items.size()};
    return Find(b);
  }

  // The first group of an empty sequence; groups_ has room for it.
  void Adopt(Group&& group) {
    count_ = group.items.size();
    lines_ = group.lines;
    groups_.push_back(std::move(group));
    Changed();
    Balance(0);
  }

  // Keeps group g between kGroupMin and kGroupMax items where memory allows.
  void Balance(size_t g) noexcept {
    try {
      Rebalance(g);
    } catch (const std::bad_alloc&) {
      // The groups stay as they are: slower to search, complete.
    }
  }

  void Rebalance(size_t g) {
    Changed();
    Group& group = groups_[g];
    if (group.items.empty()) {
      groups_.erase(groups_.begin() + static_cast<long>(g));
      return;
    }
    if (group.items.size() > kGroupMax) {
      // Cut into pieces of half the maximum. Everything is allocated before
      // the first item moves.
      const size_t step = kGroupMax / 2;
      const size_t n = (group.items.size() + step - 1) / step;
      std::vector<Group> pieces(n);
      for (size_t p = 0; p < n; ++p) pieces[p].items.reserve(std::min(step, group.items.size() - p * step));
      groups_.reserve(groups_.size() + n - 1);
      firstItem_.reserve(groups_.size() + n - 1);
      firstLine_.reserve(groups_.size() + n - 1);
      Group& whole = groups_[g];
      for (size_t j = 0; j < whole.items.size(); ++j) {
        Group& piece = pieces[j / step];
        piece.lines += whole.items[j].size;
        piece.items.push_back(std::move(whole.items[j]));
      }
      groups_[g] = std::move(pieces[0]);
      groups_.insert(groups_.begin() + static_cast<long>(g) + 1, std::make_move_iterator(pieces.begin() + 1),
                     std::make_move_iterator(pieces.end()));
      return;
    }
    if (group.items.size() >= kGroupMin) return;
    size_t other;
    if (g + 1 < groups_.size() && groups_[g + 1].items.size() + group.items.size() <= kGroupMax)
      other = g + 1;
    else if (g > 0 && groups_[g - 1].items.size() + group.items.size() <= kGroupMax)
      other = g - 1;
    else
      return;
    Group& a = groups_[std::min(g, other)];
    Group& c = groups_[std::max(g, other)];
    a.items.reserve(a.items.size() + c.items.size());
    a.items.insert(a.items.end(), std::make_move_iterator(c.items.begin()), std::make_move_iterator(c.items.end()));
    a.lines += c.lines;
    groups_.erase(groups_.begin() + static_cast<long>(std::max(g, other)));
  }

  std::vector<Group> groups_;
  mutable std::vector<size_t> firstItem_;
  mutable std::vector<long long> firstLine_;
  mutable bool dirty_ = true;
  size_t count_ = 0;
  long long lines_ = 0;
};

}  // namespace dbcs
