#pragma once

#include <cstdint>
#include <vector>

namespace roq {

// Nearest-entry search over every entry of a table of at most 256 vectors of
// 8 int16 values, 0..4335 each. The values are stored in pairs for eight
// entries at a time, so that one multiply-add of AVX2 registers gives eight
// entries' partial distances: with AVX2 a table this small is searched faster
// in full than through any structure that needs a branch per entry. Without
// it, the sorted search (see SearchTable) is faster; both give the same entry.
constexpr int kMaxCells = 256;

struct CellTable {
  int count = 0;   // entries
  int padded = 0;  // count rounded up to 8; the extra entries lie far from any vector
  int pairs = 4;   // value pairs that can be non-zero
  // Per 8 entries: for each pair, the 8 entries' two values side by side.
  std::vector<int16_t> packed;
};

// entries: count * 8 values; `used` values of each can be non-zero (the rest are 0).
// The vectors searched for must be 0..4335 too.
void BuildCellTable(const int16_t* entries, int count, int used, CellTable& table);

// Index of the entry nearest to v and its squared distance (lowest index among equals).
int NearestCell(const int16_t* v, const CellTable& table, uint32_t* distance);

// Whether this processor runs NearestCell's fast path.
bool CellSearchIsFast();

}  // namespace roq
