// The line store's list of blocks: items that each hold some lines, kept in
// groups of at most kGroupMax items. Inserting or removing items moves only the
// items of the groups touched, and finding the item that holds a line reads the
// group totals (one entry per group), then one group. So neither costs time in
// the total number of blocks, however many millions of lines there are.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

namespace dbcs {

// Item: a movable type with an `int size` member, its number of lines, which
// changes only through SetSize.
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
    dirty_ = true;
  }

  void Insert(size_t b, Item item) {
    std::vector<Item> one;
    one.push_back(std::move(item));
    Insert(b, std::move(one));
  }

  // Inserts items before item b (b == size() appends).
  void Insert(size_t b, std::vector<Item>&& items) {
    if (items.empty()) return;
    if (b > count_) throw std::out_of_range("block index");
    if (groups_.empty()) groups_.emplace_back();
    size_t g, k;
    if (b == count_) {
      g = groups_.size() - 1;
      k = groups_[g].items.size();
    } else {
      std::tie(g, k) = Find(b);
    }
    long long added = 0;
    for (const Item& item : items) added += item.size;
    Group& group = groups_[g];
    group.items.insert(group.items.begin() + static_cast<long>(k), std::make_move_iterator(items.begin()),
                       std::make_move_iterator(items.end()));
    group.lines += added;
    lines_ += added;
    count_ += items.size();
    dirty_ = true;
    Balance(g);
  }

  // Removes items [b, e) and returns them.
  std::vector<Item> Take(size_t b, size_t e) {
    if (b > e || e > count_) throw std::out_of_range("block range");
    std::vector<Item> out;
    out.reserve(e - b);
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
      dirty_ = true;
      Balance(g);
    }
    return out;
  }

  void Erase(size_t b) { Take(b, b + 1); }

  void Clear() {
    groups_.clear();
    count_ = 0;
    lines_ = 0;
    dirty_ = true;
  }

  // The item holding line `line` (0 <= line < Lines()) and the line's index in it.
  std::pair<size_t, int> Locate(long long line) const {
    Index();
    auto it = std::upper_bound(firstLine_.begin(), firstLine_.end(), line);
    const size_t g = static_cast<size_t>(it - firstLine_.begin()) - 1;
    long long at = firstLine_[g];
    const std::vector<Item>& items = groups_[g].items;
    size_t k = 0;
    while (at + items[k].size <= line) at += items[k++].size;
    return {firstItem_[g] + k, static_cast<int>(line - at)};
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

  void Index() const {
    if (!dirty_) return;
    firstItem_.resize(groups_.size());
    firstLine_.resize(groups_.size());
    size_t items = 0;
    long long lines = 0;
    for (size_t g = 0; g < groups_.size(); ++g) {
      firstItem_[g] = items;
      firstLine_[g] = lines;
      items += groups_[g].items.size();
      lines += groups_[g].lines;
    }
    dirty_ = false;
  }

  // Group and offset of item b, b < size().
  std::pair<size_t, size_t> Find(size_t b) const {
    if (b >= count_) throw std::out_of_range("block index");
    Index();
    auto it = std::upper_bound(firstItem_.begin(), firstItem_.end(), b);
    const size_t g = static_cast<size_t>(it - firstItem_.begin()) - 1;
    return {g, b - firstItem_[g]};
  }

  // Keeps group g between kGroupMin and kGroupMax items where it can.
  void Balance(size_t g) {
    dirty_ = true;
    Group& group = groups_[g];
    if (group.items.empty()) {
      groups_.erase(groups_.begin() + static_cast<long>(g));
      return;
    }
    if (group.items.size() > kGroupMax) {
      // Cut into pieces of half the maximum.
      std::vector<Group> pieces;
      for (size_t k = 0; k < group.items.size(); k += kGroupMax / 2) {
        Group piece;
        const size_t end = std::min(group.items.size(), k + kGroupMax / 2);
        for (size_t j = k; j < end; ++j) {
          piece.lines += group.items[j].size;
          piece.items.push_back(std::move(group.items[j]));
        }
        pieces.push_back(std::move(piece));
      }
      groups_.erase(groups_.begin() + static_cast<long>(g));
      groups_.insert(groups_.begin() + static_cast<long>(g), std::make_move_iterator(pieces.begin()),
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
