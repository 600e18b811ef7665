#pragma once

#include <cstdint>
#include <vector>

namespace roq {

// The largest value of a transformed vector (see below) that the searches
// take: 17 times the largest pixel value.
constexpr int16_t kMaxSearchValue = 4335;

// Nearest-entry search over a table of at most 256 vectors of 8 (a 2x2 cell)
// or 32 (four cells, a 4x4 block) int16 values, 0..4335 each.
//
// Each entry is stored transformed: every cell's four Y values through a 4x4
// Hadamard matrix, and for 4x4 vectors the cells' U and V values likewise
// across the four cells, the other values doubled. The transform is
// orthogonal up to a factor, so the squared distance of two transformed
// vectors is exactly four times that of the vectors, but most of it gathers
// in a few values: the mean luma of each cell, the mean colour. The entries
// are split, by halves along the widest of those values, into groups of
// eight, each with the box its group fills in them; a vector's distance to a
// box is a lower bound for the distance to every entry in it. The bounds of
// all groups come from a few AVX2 multiply-adds; after the group of the
// nearest box, only the groups whose box is near enough are searched, each with one
// multiply-add per pair of values for its eight entries, without branches.
// Same result as trying every entry.
constexpr int kMaxCells = 256;
constexpr int kMaxGroups = kMaxCells / 8;

struct PackedTable {
  int count = 0;   // entries
  int dim = 8;     // 8 or 32
  int groups = 0;  // groups of 8 entries; the last one is padded
  int pairs = 3;   // transformed value pairs that can be non-zero
  int boxed = 2;   // pairs that the boxes cover
  // Per group: for each pair, the 8 entries' two values side by side.
  std::vector<int16_t> packed;
  // Per boxed pair and 8 groups: each group's lowest (highest) two values side by side.
  std::vector<int16_t> low, high;
  std::vector<int32_t> missing;  // per possible group, -1 where there is none: its bound is out of reach
  std::vector<int32_t> index;    // per group and lane, the caller's index (padding: above every index)
  std::vector<int32_t> slot;     // per entry of the caller's, its group and lane
  // The search for this shape of table and this processor, chosen once.
  int (*search)(const int16_t* v, const PackedTable& table, uint32_t* distance) = nullptr;
};

// entries: count * dim values; `used` values of each (of each 8 for dim 32,
// used / 4) can be non-zero, the rest are 0. The vectors searched for must
// be 0..4335 with the same zeros. Only where CellSearchIsFast: other
// processors search the sorted tables of codebook.h instead.
void BuildPackedTable(const int16_t* entries, int count, int dim, int used, PackedTable& table);

// Gives the entries listed in `changed` (n of them, each once) their new
// values from `entries`, which holds the table's entries as at
// BuildPackedTable with only those changed: each stays in its group, whose
// box is fitted to it again. Searches give the same results as in a table
// built anew, a little more slowly the farther the entries have moved. The
// new values must be 0..4335, as at BuildPackedTable.
void UpdatePackedTable(const int16_t* entries, const int32_t* changed, int n, PackedTable& table);

// Index of the entry nearest to v and its squared distance (lowest index
// among equals), or -1 when a value of v is outside 0..4335.
inline int NearestPacked(const int16_t* v, const PackedTable& table, uint32_t* distance) {
  return table.search(v, table, distance);
}

// Whether this processor can run NearestPacked; BuildPackedTable and
// NearestPacked are for such processors only.
bool CellSearchIsFast();

}  // namespace roq
