#include "platform/core/collation.h"

#include <cstdint>

namespace platform {
namespace {

// What one byte contributes to a sort key. A byte has up to two primary
// weights (æ counts as a and e), each with a diacritic and a case weight; a
// byte without primary weights either is ignored altogether or, with a
// special weight, counts only at the last level.
struct ByteWeights {
  uint8_t units;
  uint16_t primary[2];
  uint8_t diacritic[2];
  uint8_t caseWeight[2];
  uint16_t special;
};

constexpr ByteWeights kWeights[256] = {
#include "platform/core/sort_weights_cp1252.inc"
};

int Sign(int value) { return (value > 0) - (value < 0); }

// Walks the primary weights of a text one at a time, with the diacritic and
// case weight that goes with each.
class UnitCursor {
 public:
  explicit UnitCursor(std::string_view text) : text_(text) { SkipEmpty(); }
  bool AtEnd() const { return pos_ == text_.size(); }
  const ByteWeights& Current() const { return kWeights[static_cast<uint8_t>(text_[pos_])]; }
  int Unit() const { return unit_; }
  void Advance() {
    if (++unit_ == Current().units) {
      unit_ = 0;
      ++pos_;
      SkipEmpty();
    }
  }

 private:
  void SkipEmpty() {
    while (pos_ < text_.size() && Current().units == 0) ++pos_;
  }
  std::string_view text_;
  size_t pos_ = 0;
  int unit_ = 0;
};

// The special weights in text order, each with its place: the count of
// primary weights before it, so that the earlier of two hyphens weighs more.
class SpecialCursor {
 public:
  explicit SpecialCursor(std::string_view text) : text_(text) { Seek(); }
  bool AtEnd() const { return pos_ == text_.size(); }
  uint32_t Current() const {
    const uint32_t place = 0xFFFFu - static_cast<uint32_t>(unitsBefore_ & 0xFFFF);
    return place << 16 | kWeights[static_cast<uint8_t>(text_[pos_])].special;
  }
  void Advance() {
    ++pos_;
    Seek();
  }

 private:
  void Seek() {
    for (; pos_ < text_.size(); ++pos_) {
      const ByteWeights& w = kWeights[static_cast<uint8_t>(text_[pos_])];
      if (w.special != 0) return;
      unitsBefore_ += w.units;
    }
  }
  std::string_view text_;
  size_t pos_ = 0;
  size_t unitsBefore_ = 0;
};

int CompareSpecials(std::string_view a, std::string_view b) {
  SpecialCursor x(a), y(b);
  for (; !x.AtEnd() && !y.AtEnd(); x.Advance(), y.Advance()) {
    if (x.Current() != y.Current()) return x.Current() < y.Current() ? -1 : 1;
  }
  return static_cast<int>(!x.AtEnd()) - static_cast<int>(!y.AtEnd());
}

}  // namespace

uint64_t listComparisons = 0;

uint64_t ListComparisonCount() { return listComparisons; }

int CompareListText(std::string_view a, std::string_view b) {
  ++listComparisons;
  // Equal leading bytes weigh the same at every level and shift the places
  // of later hyphens alike on both sides, so only what follows them counts.
  size_t same = 0;
  while (same < a.size() && same < b.size() && a[same] == b[same]) ++same;
  a.remove_prefix(same);
  b.remove_prefix(same);
  // Texts with equal primary weights have as many diacritic and case
  // weights, so the first difference of each later level is noted on the way.
  int diacritic = 0, caseWeight = 0;
  UnitCursor x(a), y(b);
  for (; !x.AtEnd() && !y.AtEnd(); x.Advance(), y.Advance()) {
    const ByteWeights& wa = x.Current();
    const ByteWeights& wb = y.Current();
    const int i = x.Unit(), j = y.Unit();
    if (wa.primary[i] != wb.primary[j]) return wa.primary[i] < wb.primary[j] ? -1 : 1;
    if (diacritic == 0) diacritic = Sign(wa.diacritic[i] - wb.diacritic[j]);
    if (caseWeight == 0) caseWeight = Sign(wa.caseWeight[i] - wb.caseWeight[j]);
  }
  if (!x.AtEnd() || !y.AtEnd()) return x.AtEnd() ? -1 : 1;
  if (diacritic != 0) return diacritic;
  if (caseWeight != 0) return caseWeight;
  return CompareSpecials(a, b);
}

int SortedInsertPlace(int count, int firstEqual, int endEqual) {
  if (firstEqual == endEqual) return firstEqual;
  int low = 0, high = count - 1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    if (middle < firstEqual)
      low = middle + 1;
    else if (middle >= endEqual)
      high = middle - 1;
    else
      return middle;
  }
  return low;
}

}  // namespace platform
