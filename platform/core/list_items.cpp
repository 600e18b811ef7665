#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

#include "platform/core/collation.h"
#include "platform/core/window.h"

namespace platform {

namespace {

// A block splits above this many items, a chunk above this many blocks. An
// insert moves at most one block's bytes and sums at most one count per chunk
// and one per block of a chunk.
constexpr int kMaxBlockItems = 128;
constexpr size_t kMaxChunkBlocks = 128;

// A run of neighbouring items, stored as their bytes one after another, each
// with its terminating zero. Items erased from the front are only skipped
// until they make up half the block, so emptying a list from the top costs
// nothing per item.
class Block {
 public:
  int Size() const { return static_cast<int>(ends_.size() - first_); }

  std::string_view At(int i) const {
    const size_t k = first_ + static_cast<size_t>(i);
    const size_t begin = Begin(k);
    return {chars_.data() + begin, ends_[k] - begin - 1};
  }
  std::string_view Last() const { return At(Size() - 1); }

  void Insert(int i, std::string_view text) {
    const size_t k = first_ + static_cast<size_t>(i);
    const size_t begin = Begin(k);
    const uint32_t length = static_cast<uint32_t>(text.size() + 1);
    chars_.insert(chars_.begin() + static_cast<std::ptrdiff_t>(begin), length, '\0');
    std::memcpy(chars_.data() + begin, text.data(), text.size());
    ends_.insert(ends_.begin() + static_cast<std::ptrdiff_t>(k), static_cast<uint32_t>(begin));
    for (size_t j = k; j < ends_.size(); ++j) ends_[j] += length;
  }

  void Erase(int i) {
    const size_t k = first_ + static_cast<size_t>(i);
    if (i == 0) {
      ++first_;
      if (first_ * 2 > ends_.size()) Compact();
      return;
    }
    const size_t begin = Begin(k);
    const uint32_t length = ends_[k] - static_cast<uint32_t>(begin);
    chars_.erase(chars_.begin() + static_cast<std::ptrdiff_t>(begin),
                 chars_.begin() + static_cast<std::ptrdiff_t>(begin + length));
    ends_.erase(ends_.begin() + static_cast<std::ptrdiff_t>(k));
    for (size_t j = k; j < ends_.size(); ++j) ends_[j] -= length;
  }

  // Moves the items from index `from` on into a new block.
  Block SplitOff(int from) {
    Compact();
    Block upper;
    const size_t k = static_cast<size_t>(from);
    const uint32_t begin = static_cast<uint32_t>(Begin(k));
    upper.chars_.assign(chars_.begin() + begin, chars_.end());
    upper.ends_.assign(ends_.begin() + static_cast<std::ptrdiff_t>(k), ends_.end());
    for (uint32_t& end : upper.ends_) end -= begin;
    chars_.resize(begin);
    ends_.resize(k);
    // A block that lost items keeps no room it does not use: with names
    // added in order, most blocks are never written again.
    chars_.shrink_to_fit();
    ends_.shrink_to_fit();
    return upper;
  }

 private:
  size_t Begin(size_t k) const { return k == 0 ? 0 : ends_[k - 1]; }

  void Compact() {
    if (first_ == 0) return;
    const uint32_t dropped = static_cast<uint32_t>(Begin(first_));
    chars_.erase(chars_.begin(), chars_.begin() + dropped);
    ends_.erase(ends_.begin(), ends_.begin() + static_cast<std::ptrdiff_t>(first_));
    for (uint32_t& end : ends_) end -= dropped;
    first_ = 0;
  }

  std::vector<char> chars_;
  std::vector<uint32_t> ends_;  // one past each item's zero, from the start of chars_
  size_t first_ = 0;            // items before this one are erased
};

// Up to kMaxChunkBlocks blocks, with their sizes and a copy of each one's
// last item kept side by side: counting items up to a block reads one small
// array, and finding a name's block compares with copies that lie together
// instead of following each block's pointers.
struct Chunk {
  std::vector<Block> blocks;
  std::vector<int> sizes;
  std::vector<std::string> lasts;
};

int Sum(const std::vector<int>& counts, size_t end) {
  int sum = 0;
  for (size_t i = 0; i < end; ++i) sum += counts[i];
  return sum;
}

}  // namespace

// Items in blocks, blocks in chunks, with the number of items of each chunk
// in one array. A place found last is remembered, so that reading the items
// in order and adding names that arrive in order each take constant time.
struct ListItems::Impl {
  std::vector<Chunk> chunks;
  std::vector<int> chunkCounts;
  std::vector<std::string> chunkLasts;  // each chunk's last item
  int count = 0;

  struct Place {
    size_t chunk = 0;
    size_t block = 0;
    int start = 0;  // index of the block's first item
  };
  mutable Place cursor;
  mutable bool cursorValid = false;

  const Block& BlockAt(const Place& p) const { return chunks[p.chunk].blocks[p.block]; }
  Block& BlockAt(const Place& p) { return chunks[p.chunk].blocks[p.block]; }
  int SizeAt(const Place& p) const { return chunks[p.chunk].sizes[p.block]; }

  // The block holding index; for index == count, the last block. The list
  // must not be empty.
  Place Locate(int index) const {
    if (cursorValid) {
      const int end = cursor.start + SizeAt(cursor);
      if (index >= cursor.start && (index < end || (index == end && index == count))) return cursor;
      // The next block, for reading in order.
      if (index >= end) {
        Place next{cursor.chunk, cursor.block + 1, end};
        if (next.block == chunks[next.chunk].blocks.size()) next = {next.chunk + 1, 0, end};
        if (next.chunk < chunks.size() && index < next.start + SizeAt(next)) return Remember(next);
      }
    }
    Place p;
    while (p.chunk + 1 < chunks.size() && index >= p.start + chunkCounts[p.chunk])
      p.start += chunkCounts[p.chunk++];
    const std::vector<int>& sizes = chunks[p.chunk].sizes;
    while (p.block + 1 < sizes.size() && index >= p.start + sizes[p.block]) p.start += sizes[p.block++];
    return Remember(p);
  }

  Place Remember(const Place& p) const {
    cursor = p;
    cursorValid = true;
    return p;
  }

  // The index of the first item for which before(item) is false, before
  // holding for a leading run of the items. The list must not be empty.
  template <typename Before>
  int Bound(Before before) const {
    // Names that arrive in order belong at the end: one comparison.
    if (before(chunkLasts.back())) return count;
    // The first chunk, then block, whose last item is not before holds the place.
    const size_t c = static_cast<size_t>(
        std::partition_point(chunkLasts.begin(), chunkLasts.end() - 1, before) - chunkLasts.begin());
    const Chunk& chunk = chunks[c];
    const size_t b = static_cast<size_t>(
        std::partition_point(chunk.lasts.begin(), chunk.lasts.end() - 1, before) - chunk.lasts.begin());
    const Block& items = chunk.blocks[b];
    int low = 0, high = items.Size() - 1;  // the last item is known not to be before
    while (low < high) {
      const int middle = low + (high - low) / 2;
      if (before(items.At(middle)))
        low = middle + 1;
      else
        high = middle;
    }
    return Remember({c, b, Sum(chunkCounts, c) + Sum(chunk.sizes, b)}).start + low;
  }

  // After a block's last item changed.
  void Refresh(size_t c, size_t b) {
    Chunk& chunk = chunks[c];
    chunk.lasts[b] = chunk.blocks[b].Last();
    if (b + 1 == chunk.blocks.size()) chunkLasts[c] = chunk.lasts[b];
  }

  void Grew(const Place& p, int by) {
    chunks[p.chunk].sizes[p.block] += by;
    chunkCounts[p.chunk] += by;
    count += by;
  }

  void SplitIfFull(const Place& p, int insertedAt) {
    Chunk& chunk = chunks[p.chunk];
    Block& block = BlockAt(p);
    const int size = block.Size();
    if (size <= kMaxBlockItems) return;
    // A name added at the very end starts a new block and leaves this one
    // full; elsewhere the block is halved.
    const bool appended =
        insertedAt == size - 1 && p.chunk + 1 == chunks.size() && p.block + 1 == chunk.blocks.size();
    const int keep = appended ? size - 1 : size / 2;
    const auto at = static_cast<std::ptrdiff_t>(p.block) + 1;
    Block upper = block.SplitOff(keep);
    chunk.blocks.insert(chunk.blocks.begin() + at, std::move(upper));
    chunk.sizes[p.block] = keep;
    chunk.sizes.insert(chunk.sizes.begin() + at, size - keep);
    chunk.lasts.insert(chunk.lasts.begin() + at, chunk.lasts[p.block]);
    chunk.lasts[p.block] = chunk.blocks[p.block].Last();
    cursorValid = false;
    if (chunk.blocks.size() <= kMaxChunkBlocks) return;
    Chunk next;
    const size_t keepBlocks = appended ? chunk.blocks.size() - 1 : chunk.blocks.size() / 2;
    for (size_t b = keepBlocks; b < chunk.blocks.size(); ++b)
      next.blocks.push_back(std::move(chunk.blocks[b]));
    next.sizes.assign(chunk.sizes.begin() + static_cast<std::ptrdiff_t>(keepBlocks), chunk.sizes.end());
    next.lasts.assign(chunk.lasts.begin() + static_cast<std::ptrdiff_t>(keepBlocks), chunk.lasts.end());
    chunk.blocks.resize(keepBlocks);
    chunk.sizes.resize(keepBlocks);
    chunk.lasts.resize(keepBlocks);
    const int moved = Sum(next.sizes, next.sizes.size());
    chunkCounts[p.chunk] -= moved;
    const auto nextAt = static_cast<std::ptrdiff_t>(p.chunk) + 1;
    chunkLasts.insert(chunkLasts.begin() + nextAt, chunkLasts[p.chunk]);
    chunkLasts[p.chunk] = chunk.lasts.back();
    chunks.insert(chunks.begin() + nextAt, std::move(next));
    chunkCounts.insert(chunkCounts.begin() + nextAt, moved);
  }
};

ListItems::ListItems() : impl_(std::make_unique<Impl>()) {}
ListItems::~ListItems() = default;

int ListItems::Count() const { return impl_->count; }

std::string_view ListItems::At(int index) const {
  assert(index >= 0 && index < impl_->count);
  const Impl::Place p = impl_->Locate(index);
  return impl_->BlockAt(p).At(index - p.start);
}

void ListItems::Insert(int index, std::string_view text) {
  Impl& s = *impl_;
  assert(index >= 0 && index <= s.count);
  if (s.chunks.empty()) {
    s.chunks.emplace_back();
    s.chunks[0].blocks.emplace_back();
    s.chunks[0].sizes.push_back(0);
    s.chunks[0].lasts.emplace_back();
    s.chunkCounts.push_back(0);
    s.chunkLasts.emplace_back();
    s.cursorValid = false;
  }
  const Impl::Place p = s.Locate(index);
  s.BlockAt(p).Insert(index - p.start, text);
  s.Grew(p, 1);
  if (index - p.start == s.SizeAt(p) - 1) s.Refresh(p.chunk, p.block);
  s.SplitIfFull(p, index - p.start);
}

void ListItems::Erase(int index) {
  Impl& s = *impl_;
  assert(index >= 0 && index < s.count);
  const Impl::Place p = s.Locate(index);
  s.BlockAt(p).Erase(index - p.start);
  s.Grew(p, -1);
  const int size = s.SizeAt(p);
  if (size > 0) {
    if (index - p.start == size) s.Refresh(p.chunk, p.block);
    return;
  }
  Chunk& chunk = s.chunks[p.chunk];
  const auto at = static_cast<std::ptrdiff_t>(p.block);
  chunk.blocks.erase(chunk.blocks.begin() + at);
  chunk.sizes.erase(chunk.sizes.begin() + at);
  chunk.lasts.erase(chunk.lasts.begin() + at);
  const auto chunkAt = static_cast<std::ptrdiff_t>(p.chunk);
  if (chunk.blocks.empty()) {
    s.chunks.erase(s.chunks.begin() + chunkAt);
    s.chunkCounts.erase(s.chunkCounts.begin() + chunkAt);
    s.chunkLasts.erase(s.chunkLasts.begin() + chunkAt);
  } else {
    s.chunkLasts[p.chunk] = chunk.lasts.back();
  }
  s.cursorValid = false;
}

void ListItems::Clear() {
  impl_->chunks.clear();
  impl_->chunkCounts.clear();
  impl_->chunkLasts.clear();
  impl_->count = 0;
  impl_->cursorValid = false;
}

int ListItems::SortedPosition(std::string_view text) const {
  const Impl& s = *impl_;
  if (s.count == 0) return 0;
  const int firstEqual = s.Bound([&](std::string_view item) { return CompareListText(item, text) < 0; });
  if (firstEqual == s.count || CompareListText(At(firstEqual), text) != 0) return firstEqual;
  const int endEqual = s.Bound([&](std::string_view item) { return CompareListText(item, text) <= 0; });
  return SortedInsertPlace(s.count, firstEqual, endEqual);
}

}  // namespace platform
