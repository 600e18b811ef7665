#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "encoder/cache_line.h"
#include "encoder/cell_search.h"

namespace roq {

class ThreadPool;
struct SearchTable;

// Vector quantiser training: k-means (Lloyd) on int16 vectors of a fixed
// dimension under squared Euclidean distance. Centroids are rounded to the
// nearest point the caller can store (see Snap) after every update, so the
// distortion of the training set never increases from one iteration to the next.

// Moves a centroid, already rounded to integers, to the nearest storable vector.
using SnapFn = void (*)(int16_t* centroid);

struct TrainParams {
  int dim = 8;
  int max_entries = 256;
  int iterations = 4;
  int used_values = 0;  // values of a vector that can be non-zero; 0: all (the rest is padding)
  SnapFn snap = nullptr;
  // Null, or the search table of the centroids given (see BuildSearchTable),
  // which the first iteration searches where the seeding adds no entry.
  const SearchTable* table = nullptr;
};

struct TrainScratch;

// Trains on `vectors` (count * dim values); `weights` is empty or one weight a
// vector. `centroids` holds a warm start on entry (may be empty or hold fewer
// than max_entries) and the trained codebook on return. When the training set
// has no more distinct vectors than max_entries, the codebook is exactly those
// vectors. Returns the number of entries. With `scratch`, its working memory
// is taken from there and left there for the next training.
int TrainCodebook(std::span<const int16_t> vectors, std::span<const uint32_t> weights,
                  const TrainParams& params, std::vector<int16_t>& centroids, ThreadPool* pool,
                  TrainScratch* scratch = nullptr);

// Index of the entry nearest to v (the lowest of equals) and its squared distance, by trying every entry.
int NearestEntry(const int16_t* v, const int16_t* entries, int count, int dim, uint32_t* distance);

// A codebook ordered by the sum of each entry's values, for nearest-entry
// search that skips every entry whose sum alone rules it out: for vectors of
// n used values, (sum a - sum b)^2 <= n * |a - b|^2. Where CellSearchIsFast,
// tables of 8 and 32 values are searched eight entries at a time instead (see PackedTable).
struct SearchTable {
  int dim = 8;
  int used = 6;                 // values that can be non-zero
  std::vector<int16_t> sorted;  // entries in order of their sums
  std::vector<int32_t> sums;
  std::vector<int32_t> index;     // position in the caller's codebook
  std::vector<int32_t> position;  // its inverse: sorted position of each entry
  // For 4x4 vectors of values 0..4335: per entry, per quarter, the sum of its
  // four Y values and twice U and V. Four times the squared distance of two
  // vectors is at least that of their keys (a projection onto those
  // directions), which rules most entries out for a quarter of the work.
  std::vector<int16_t> keys;  // 16 per entry, in sorted order; empty if not dim 32
  PackedTable cells;          // count 0 unless searched eight entries at a time
};

void BuildSearchTable(const int16_t* entries, int count, int dim, int used, SearchTable& table);

// After BuildSearchTable from `entries`, the entries listed in `changed` (n,
// each once) took new values there: gives them those in the table, faster
// than building it anew where n is a small part of the table. Same search
// results as a table built anew; false, with the table left as it was, where
// only building it anew serves.
bool UpdateSearchTable(const int16_t* entries, const int32_t* changed, int n, SearchTable& table);

// Same result as NearestEntry on the entries: among equal distances, the lowest index.
// `hint`, an index of the caller's codebook or -1, is an entry likely to be
// near: starting from its distance, the sorted search rules out more at once.
int NearestInTable(const int16_t* v, const SearchTable& table, uint32_t* distance, int hint = -1);

// The working memory of TrainCodebook, for a caller that trains table after
// table: each training takes it over from the last instead of asking the heap
// anew. Under Wine, freeing and asking for its dozen blocks of tens of
// kilobytes took a tenth of a training on the encoder's thread.
struct TrainScratch {
  std::vector<int16_t> distinct, moved_entries, updated;
  LineVector<int32_t> narrow_sums;
  LineVector<int64_t> wide_sums;
  LineVector<uint32_t> chunk_served;
  std::vector<uint32_t> served;
  std::vector<uint32_t> error;
  struct Scored {
    uint32_t error, index;
  };
  std::vector<Scored> worst;
  std::vector<int32_t> assigned, moved_index;
  std::vector<uint8_t> moved;
  std::vector<int> empty;
  SearchTable table, moved_table;
};

// Sum over the (weighted) vectors of the squared distance to their nearest entry.
uint64_t CodebookDistortion(std::span<const int16_t> vectors, std::span<const uint32_t> weights, int dim,
                            std::span<const int16_t> centroids);

}  // namespace roq
