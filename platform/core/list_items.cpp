#include <algorithm>
#include <cassert>

#include "platform/core/collation.h"
#include "platform/core/window.h"

namespace platform {

namespace {
constexpr size_t kMaxBlock = 512;
}

// Items live in blocks of at most kMaxBlock; starts[b] is the index of the
// first item of blocks[b]. An insert moves at most one block's items and
// updates one integer per block.
struct ListItems::Impl {
  std::vector<std::vector<std::string>> blocks;
  std::vector<int> starts;
  int count = 0;

  // The block holding index (or, for index == count, the last block).
  size_t BlockOf(int index) const {
    const auto it = std::upper_bound(starts.begin(), starts.end(), index);
    return static_cast<size_t>(it - starts.begin()) - 1;
  }
  void RenumberFrom(size_t b) {
    for (; b < blocks.size(); ++b)
      starts[b] = b == 0 ? 0 : starts[b - 1] + static_cast<int>(blocks[b - 1].size());
  }
};

ListItems::ListItems() : impl_(std::make_unique<Impl>()) {}
ListItems::~ListItems() = default;

int ListItems::Count() const { return impl_->count; }

const std::string& ListItems::At(int index) const {
  assert(index >= 0 && index < impl_->count);
  const size_t b = impl_->BlockOf(index);
  return impl_->blocks[b][static_cast<size_t>(index - impl_->starts[b])];
}

void ListItems::Insert(int index, std::string text) {
  Impl& s = *impl_;
  assert(index >= 0 && index <= s.count);
  if (s.blocks.empty()) {
    s.blocks.emplace_back();
    s.starts.push_back(0);
  }
  const size_t b = s.BlockOf(index);
  std::vector<std::string>& block = s.blocks[b];
  block.insert(block.begin() + (index - s.starts[b]), std::move(text));
  ++s.count;
  if (block.size() > kMaxBlock) {
    std::vector<std::string> upper(std::make_move_iterator(block.begin() + kMaxBlock / 2),
                                   std::make_move_iterator(block.end()));
    block.resize(kMaxBlock / 2);
    s.blocks.insert(s.blocks.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
    s.starts.insert(s.starts.begin() + static_cast<std::ptrdiff_t>(b) + 1, 0);
  }
  s.RenumberFrom(b + 1);
}

void ListItems::Erase(int index) {
  Impl& s = *impl_;
  assert(index >= 0 && index < s.count);
  const size_t b = s.BlockOf(index);
  std::vector<std::string>& block = s.blocks[b];
  block.erase(block.begin() + (index - s.starts[b]));
  --s.count;
  if (block.empty()) {
    s.blocks.erase(s.blocks.begin() + static_cast<std::ptrdiff_t>(b));
    s.starts.erase(s.starts.begin() + static_cast<std::ptrdiff_t>(b));
    s.RenumberFrom(b);
  } else {
    s.RenumberFrom(b + 1);
  }
}

void ListItems::Clear() {
  impl_->blocks.clear();
  impl_->starts.clear();
  impl_->count = 0;
}

int ListItems::SortedPosition(const std::string& text) const {
  const Impl& s = *impl_;
  // The index of the first item for which before(item, text) is false.
  const auto bound = [&](auto before) {
    const auto block = std::partition_point(s.blocks.begin(), s.blocks.end(),
                                            [&](const auto& items) { return before(items.back()); });
    if (block == s.blocks.end()) return s.count;
    const auto item = std::partition_point(block->begin(), block->end(), before);
    const size_t b = static_cast<size_t>(block - s.blocks.begin());
    return s.starts[b] + static_cast<int>(item - block->begin());
  };
  const int firstEqual = bound([&](const std::string& x) { return CompareListText(x, text) < 0; });
  if (firstEqual == s.count || CompareListText(At(firstEqual), text) != 0) return firstEqual;
  const int endEqual = bound([&](const std::string& x) { return CompareListText(x, text) <= 0; });
  return SortedInsertPlace(s.count, firstEqual, endEqual);
}

}  // namespace platform
