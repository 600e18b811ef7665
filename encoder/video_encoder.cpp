#include "encoder/video_encoder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "encoder/block.h"
#include "encoder/cache_line.h"
#include "encoder/codebook.h"
#include "encoder/motion.h"
#include "encoder/rate_control.h"
#include "encoder/roq_writer.h"
#include "encoder/source_rows.h"
#include "encoder/thread_pool.h"

namespace roq {
namespace {

// A 2x2 vector is Y0..Y3, U, V and two zeros (kDim2 values; a 4x4 vector is
// four of them, see source_rows.h), scaled so that plain squared distance
// ranks entries as the weighted error does (see kLumaWeight): the chroma pair
// covers four pixels, so kCScale^2 / kYScale^2 should be
// 4 * kChromaWeight / kLumaWeight (here 225 / 169 for 3).
constexpr int kYScale = 13;
constexpr int kCScale = 15;
static_assert(kLumaWeight == 3 && kChromaWeight == 1, "choose kYScale and kCScale for the weights");
// The values of a vector that its entries can differ in (the rest are zeros).
constexpr int kUsed2 = 6, kUsed4 = 24;
constexpr uint32_t kNone = UINT32_MAX;
// Above this quality the tables are trained as for it (see EncodeFrame).
constexpr int kTrainFloorQuality = 60;
// The fewest extra bytes for which a step up in quality is taken (see
// EncodeFrame): per mille of the frames' bytes, per
// quality point (3% for ten points, a halving of lambda). On the benchmark's
// test patterns such steps add 1-2% a halving and buy nothing; on its
// photographs and its fractal zoom they add 4-12%.
constexpr uint64_t kMinStepGrowth = 3;
// And the least share of the frames' error a step must take away for each
// share of bytes it adds: the benchmark's steps that bought 0.02 dB or more
// took away 4-13% of that, those that bought nothing 1-2%.
constexpr double kMinStepPayoff = 0.03;

enum Code : uint8_t { kMot = 0, kFcc = 1, kSld = 2, kCcc = 3 };

// The tables a codebook chunk carries.
struct Tables {
  std::vector<uint8_t> cells;  // 6 bytes a 2x2 vector
  std::vector<uint8_t> quads;  // 4 indices a 4x4 vector
  int count2() const { return static_cast<int>(cells.size() / 6); }
  int count4() const { return static_cast<int>(quads.size() / 4); }
};

// Tables made ready for the searches: their entries as vectors and their
// search tables, kept beside the tables they come from so that each is made
// once however many searches use it.
struct SearchTables {
  std::vector<int16_t> cellv, quadv;
  SearchTable cell_table, quad_table;
  bool cells_ready = false, quads_ready = false;
};

// What the codebook offers each block.
struct IntraCandidates {
  std::vector<uint32_t> sld4_sse, ccc4_sse, sld8_sse;
  std::vector<uint8_t> sld4, ccc4, sld8;  // ccc4: 4 indices a block
};

struct DecisionTotals {
  uint64_t sse = 0;
  size_t codes = 0, arg_bytes = 0;
  double cost = 0;
};

struct Decision : DecisionTotals {
  std::vector<uint8_t> code8;  // per 8x8 block
  std::vector<uint8_t> code4;  // per 4x4 block, meaningful under a CCC 8x8 block
  // Per row of 8x8 blocks, added up in row order, so that the cost is the same
  // sum however the rows were spread over threads.
  std::vector<DecisionTotals> rows;
  // Per thread, the entries of the candidates' tables that the chosen codes
  // use, a bit each: 256 for the 2x2 table, then 256 for the 4x4 table, a
  // cache line a thread, which the thread alone writes and the pruning reads.
  static constexpr size_t kUsedWords = 8;
  LineVector<uint64_t> used;
  size_t vq_bytes() const { return (codes + 7) / 8 * 2 + arg_bytes; }
};

int16_t SnapTo(int v, int scale) {
  return static_cast<int16_t>(std::clamp((v + scale / 2) / scale * scale, 0, 255 * scale));
}

void SnapCell(int16_t* c) {
  for (int k = 0; k < 4; ++k) c[k] = SnapTo(c[k], kYScale);
  for (int k = 4; k < 6; ++k) c[k] = SnapTo(c[k], kCScale);
  c[6] = c[7] = 0;
}

void SnapQuad(int16_t* c) {
  for (int q = 0; q < 4; ++q) SnapCell(c + q * kDim2);
}

void CellToVector(const uint8_t* cell, int16_t* v) {
  for (int k = 0; k < 4; ++k) v[k] = static_cast<int16_t>(kYScale * cell[k]);
  v[4] = static_cast<int16_t>(kCScale * cell[4]);
  v[5] = static_cast<int16_t>(kCScale * cell[5]);
  v[6] = v[7] = 0;
}

uint8_t Unscale(int v, int scale) {
  return static_cast<uint8_t>(std::clamp((v + scale / 2) / scale, 0, 255));
}

void VectorToCell(const int16_t* v, uint8_t* cell) {
  for (int k = 0; k < 4; ++k) cell[k] = Unscale(v[k], kYScale);
  cell[4] = Unscale(v[4], kCScale);
  cell[5] = Unscale(v[5], kCScale);
}

// A 4x4 block's cell vectors hold its scaled pixels, and the chroma of each
// cell is one sample of the 4:2:0 planes that all four of its source pixels
// repeat: the weighted pixel error of drawing the table's cells there (what
// CellSse adds up) follows from the vector differences, luma and chroma apart.
inline void AddCellDifferences(const int16_t* v, const int16_t* e, uint32_t& luma, uint32_t& chroma) {
#if defined(__SSE2__)
  // Lanes: Y0^2 + Y1^2, Y2^2 + Y3^2, U^2 + V^2, and values 6 and 7. The
  // values are 0..4335, so that their differences fit 16 bits.
  const __m128i d = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(e)));
  const __m128i s = _mm_madd_epi16(d, d);
  luma += static_cast<uint32_t>(
      _mm_cvtsi128_si32(_mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 1, 1, 1)))));
  chroma += static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(s, _MM_SHUFFLE(2, 2, 2, 2))));
#else
  for (int k = 0; k < 4; ++k) {
    const int32_t d = v[k] - e[k];
    luma += static_cast<uint32_t>(d * d);
  }
  for (int k = 4; k < 6; ++k) {
    const int32_t d = v[k] - e[k];
    chroma += static_cast<uint32_t>(d * d);
  }
#endif
}

inline uint32_t CellsSse(uint32_t luma, uint32_t chroma) {
  return luma / (kYScale * kYScale) * kLumaWeight + chroma / (kCScale * kCScale) * 4 * kChromaWeight;
}

// CellSse of a cell drawn at scale 2, at (x, y) even: the source's chroma
// planes repeat each 4:2:0 sample over 2x2 pixels, so one pixel of each such
// square stands for all four.
inline uint32_t DoubledCellSse(const Picture& src, int x, int y, const uint8_t* cell) {
  const int w = src.width;
  uint32_t luma = 0, chroma = 0;
  for (int r = 0; r < 4; ++r) {
    const uint8_t* row = &src.plane[0][static_cast<size_t>(y + r) * w + x];
    const uint8_t* c = cell + (r >> 1) * 2;
    for (int i = 0; i < 4; ++i) {
      const int d = row[i] - c[i >> 1];
      luma += static_cast<uint32_t>(d * d);
    }
  }
  for (int p = 1; p < 3; ++p)
    for (int r = 0; r < 4; r += 2)
      for (int i = 0; i < 4; i += 2) {
        const int d = src.plane[p][static_cast<size_t>(y + r) * w + x + i] - cell[3 + p];
        chroma += static_cast<uint32_t>(d * d);
      }
  return luma * kLumaWeight + 4 * chroma * kChromaWeight;
}

// The quality whose lambda trains the tables for `quality`: each tenth up to
// kTrainFloorQuality trains its own, the qualities between two tenths share
// the lower one's, those above the floor the floor's; the lowest train their own.
int TrainingQuality(int quality) {
  if (quality <= 10) return quality;
  return std::min(quality / 10 * 10, kTrainFloorQuality);
}

// The next quality a frame's walk tries above `quality` (see EncodeFrame):
// the next tenth, and 65, the default, right after the floor.
int StepUp(int quality) { return quality == kTrainFloorQuality ? quality + 5 : quality / 10 * 10 + 10; }

}  // namespace

struct VideoEncoder::State {
  State(int w, int h, VideoOptions o, std::unique_ptr<ThreadPool> started)
      : width(w),
        height(h),
        options(o),
        own_pool(started ? std::move(started) : std::make_unique<ThreadPool>(o.threads)),
        pool(*own_pool) {}
  // The next frame's loading may still be running (see Write), on the members below.
  ~State() { pool.Finish(); }

  int width, height;
  VideoOptions options;
  std::unique_ptr<ThreadPool> own_pool;
  ThreadPool& pool;
  int frame_index = 0;
  int bw4 = 0, bh4 = 0, bw8 = 0, bh8 = 0;

  Picture source;
  Picture shown[2];  // shown[current] is the last frame, the other one the frame before
  int current = 0;
  Tables player;  // what the player holds
  SearchTables player_search;
  SearchTables fresh_search;  // for the tables TrainTables made last
  std::vector<int16_t> warm2, warm4;
  // The search tables of warm2 and warm4 as they stand, for the first pass of
  // their training (see TrainParams::table), made where the frame does not
  // wait for them: as tasks of the loop before the training, or, where the
  // new 2x2 entries are warm2 as it stands, their table, which TrainTables
  // made. The entries the training takes as they are need not be storable,
  // and are then not the new entries.
  SearchTable warm2_table, warm4_table;
  bool warm2_table_ready = false, warm4_table_ready = false;

  // Filled whole before they are read, and left untouched by resizing, so
  // that the first frame's loops, not one thread, fault their pages in.
  LineVector<int16_t> vec4, vec8;  // per 4x4 block its vector, per 8x8 block its half-size vector
  std::vector<MotionCandidate> motion4, motion8;
  // The next frame's, searched while this frame's are still read (see Write).
  std::vector<MotionCandidate> motion4_ahead, motion8_ahead;
  // The frame whose source, vectors, motion and selection Write loaded
  // beside the frame before, by its luma plane; null when none is.
  const uint8_t* loaded_ahead = nullptr;
  // Per row of 8x8 blocks, nonzero until Write has drawn it, for the next
  // frame's motion search in the same loop.
  std::unique_ptr<std::atomic<int>[]> undrawn;
  std::vector<MotionScratch> scratch;
  // Not cleared when they grow: TakeByMotion writes every vector, and
  // clearing them on one thread took longer under Wine than copying on all.
  LineVector<int16_t> train2, train4;
  std::vector<uint32_t> train2_weights;
  TrainScratch train_scratch;                    // the trainings' working memory, from one to the next
  std::vector<uint8_t> unserved4, unserved8;     // blocks the previous frames do not serve well
  std::vector<uint8_t> open4, open8;             // blocks where an intra code could win at all
  std::vector<uint32_t> row_first8, row_first4;  // per row of 8x8 blocks: its first vector in train4
  std::vector<uint32_t> taken4, taken2;          // the same for what the decision selects
  IntraCandidates intra[2];                      // 0: the new tables, 1: the player's tables
  Decision decision[2];
  Decision ahead[2];  // decision's at the walk's first step, made beside the first ones
  // The searches' rows differ in cost with the blocks open to them (see
  // TaskOrder): those of the training pass and those of the frame's tables.
  TaskOrder intra_order[2];
  // The motion search's rows differ too: a row of busy blocks took twice
  // as long as the others, and two of them on one worker set the loop's length.
  TaskOrder load_order;
  TaskOrder write_order;  // Write's, where the next frame's loading runs beside it
  FrameStats stats;
  // Per step of the walk (see EncodeFrame): the frames' bytes
  // and their error (weighted, see kLumaWeight) without it and with it, summed
  // over the frames that tried it.
  uint64_t step_bytes[12][2] = {};
  uint64_t step_sse[12][2] = {};
  int step_trials[12] = {};

  // And searches the previous frames for motion and selects what the new
  // tables must serve first (see PlaceByMotion) at `select_lambda`.
  void LoadSource(const YuvFrame& f, double select_lambda);
  // LoadSource's work as tasks of a loop: the warm tables the training
  // needs (see WarmTablesDue) first, then a task a row of 8x8 blocks, then
  // the copying of each row's selection, all claimed after the rows.
  struct SourceLoad {
    // The frame's planes, which a frame moved meanwhile keeps.
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    double select_lambda = 0;
    bool inter = false;
    const Picture* prev = nullptr;  // the motion search's pictures
    const Picture* two_back = nullptr;
    std::vector<MotionCandidate>* motion4 = nullptr;
    std::vector<MotionCandidate>* motion8 = nullptr;
    // Where prev is drawn in the same loop (see undrawn), by tasks claimed before these.
    bool await_drawing = false;
    int warm_dims[2] = {};
    int warm_tasks = 0;
    std::atomic<int> counted{0}, unplaced{1};
  };
  // The next frame's loading, which runs on past the end of Write and
  // EncodeFrame (see ThreadPool::RunAhead) as the last tasks of Write's
  // loop, whose first write_tasks are write_task's.
  SourceLoad ahead_load;
  int write_tasks = 0;
  const std::function<void(int, int)>* write_task = nullptr;
  const std::function<void(int, int)> write_and_load = [this](int task, int worker) {
    if (task < write_tasks)
      (*write_task)(task, worker);
    else
      LoadTask(ahead_load, task - write_tasks, worker);
  };
  // Readies `load`; returns its task count.
  int PrepareLoad(SourceLoad& load, const YuvFrame& f, double select_lambda, bool inter, const Picture& prev,
                  const Picture& two_back, std::vector<MotionCandidate>& m4,
                  std::vector<MotionCandidate>& m8);
  void LoadTask(SourceLoad& load, int index, int worker);
  // Once LoadSource has flagged and counted them per row: the places of each
  // row's selected vectors, then the copying of row by's.
  void PlaceByMotion();
  void TakeByMotion(int by);
  // What the tables serve once the blocks are chosen, in parts for a loop of
  // rows: CountSelected for each row once it is decided, PlaceSelected once
  // all are counted, then TakeSelected for each row.
  void CountSelected(const Decision& d, int by);
  void PlaceSelected();
  void TakeSelected(const Decision& d, int by);
  void TrainTables(int iterations, Tables& fresh);
  bool CellTableIsWarm2() const {
    return fresh_search.cells_ready && fresh_search.cellv.size() == warm2.size() &&
           std::equal(warm2.begin(), warm2.end(), fresh_search.cellv.begin());
  }
  // The warm tables the next training needs made (2 or 4 each, see
  // MakeWarmTable) into `dims`; returns their count.
  int WarmTablesDue(int* dims) const {
    int n = 0;
    if (!warm4_table_ready && !warm4.empty()) dims[n++] = 4;
    if (!warm2_table_ready && !warm2.empty() && !CellTableIsWarm2()) dims[n++] = 2;
    return n;
  }
  void MakeWarmTable(int dim) {
    if (dim == 4) {
      BuildSearchTable(warm4.data(), static_cast<int>(warm4.size() / kDim4), kDim4, kUsed4, warm4_table);
      warm4_table_ready = true;
    } else {
      BuildSearchTable(warm2.data(), static_cast<int>(warm2.size() / kDim2), kDim2, kUsed2, warm2_table);
      warm2_table_ready = true;
    }
  }
  // A search of tables t for candidates c. only4 / only8 (when given) flag the
  // blocks to look at; the others get no intra candidates. The candidates are
  // judged at `lambda` or larger ones.
  struct IntraSearch {
    IntraSearch() = default;
    IntraSearch(const Tables* tables, SearchTables* search, IntraCandidates* candidates, const uint8_t* o4,
                const uint8_t* o8, double l)
        : t(tables), st(search), c(candidates), only4(o4), only8(o8), lambda(l) {}
    const Tables* t = nullptr;
    SearchTables* st = nullptr;  // t's, made ready by FindIntra where they are not
    IntraCandidates* c = nullptr;
    const uint8_t* only4 = nullptr;
    const uint8_t* only8 = nullptr;
    double lambda = 0;
  };
  using RowTask = std::function<void(int, int)>;  // (row, worker)
  // Making the parts of SearchTables that are not ready, as tasks of a loop.
  struct TableTask {
    const Tables* t;
    SearchTables* st;
    bool quads;
    bool own_cells;  // the cell vectors are being made in the same loop: the quads' task makes its own
  };
  static int AddTableTasks(const Tables& t, SearchTables& st, TableTask* tasks);
  static void RunTableTask(const TableTask& task);
  // Runs `count` searches in one loop. open_lambda >= 0: first flags in
  // open4 / open8 the blocks where an intra code could win at that lambda
  // (see OpenToIntra), for searches that look at those. after_row (when
  // given) runs in each row's task once the row is searched; last(i, worker)
  // (when given) for each i in [0, last_count), as tasks claimed after all
  // rows are. With make_warm, the tables WarmTablesDue lists are the loop's first tasks.
  void FindIntra(IntraSearch* searches, int count, double open_lambda, const RowTask* after_row = nullptr,
                 int last_count = 0, const RowTask* last = nullptr, bool make_warm = false);
  void SearchIntraRow(const IntraSearch& s, int by8);
  // Several decisions in one loop: intra[k] for d[k]. With `run`, the loop
  // is run(row), which must call row(task, worker) once for each task in
  // [0, count * bh8), row task % bh8 of decision task / bh8, on any thread,
  // and return when all are done.
  void Decide(const IntraCandidates* const* intra, Decision* const* d, int count, bool inter, double lambda,
              const std::function<void(const RowTask&)>& run = {});
  // t: the tables c's indices point into; map2 and map4 (when given) turn those
  // indices into the ones the player holds after this frame. With `next`,
  // the next frame is loaded in the same loop (see loaded_ahead).
  void Write(const Decision& d, const IntraCandidates& c, const Tables& t, const int* map2, const int* map4,
             std::vector<uint8_t>& payload, const YuvFrame* next, double select_lambda);
};

void VideoEncoder::State::LoadSource(const YuvFrame& f, double select_lambda) {
  SourceLoad load;
  const int count = PrepareLoad(load, f, select_lambda, frame_index > 0, shown[current], shown[1 - current],
                                motion4, motion8);
  load_order.Keep(0, bh8);
  const auto task = [&](int index, int worker) { LoadTask(load, index, worker); };
  pool.Run(count, task, &load_order);
}

int VideoEncoder::State::PrepareLoad(SourceLoad& load, const YuvFrame& f, double select_lambda, bool inter,
                                     const Picture& prev, const Picture& two_back,
                                     std::vector<MotionCandidate>& m4, std::vector<MotionCandidate>& m8) {
  load.y = f.y.data();
  load.u = f.u.data();
  load.v = f.v.data();
  load.counted.store(0, std::memory_order_relaxed);
  load.unplaced.store(1, std::memory_order_relaxed);
  load.select_lambda = select_lambda;
  load.inter = inter;
  load.prev = &prev;
  load.two_back = &two_back;
  load.motion4 = &m4;
  load.motion8 = &m8;
  unserved8.resize(static_cast<size_t>(bw8) * bh8);
  unserved4.resize(static_cast<size_t>(bw4) * bh4);
  // The training's first tables come first, beside the rows.
  load.warm_tasks = WarmTablesDue(load.warm_dims);
  return load.warm_tasks + 2 * bh8;
}

void VideoEncoder::State::LoadTask(SourceLoad& load, int index, int worker) {
  // One loop for both sizes, the motion search, which reads only its own
  // rows of the source, and the selection of the vectors to train on: a loop
  // start costs about as much as a row of a small frame. The last row to be
  // counted places every row's selection, which the tasks at the loop's end
  // then copy.
  if (index < load.warm_tasks) {
    MakeWarmTable(load.warm_dims[index]);
    return;
  }
  const int task = index - load.warm_tasks;
  if (task >= bh8) {
    ThreadPool::Await(load.unplaced);
    TakeByMotion(task - bh8);
    return;
  }
  const uint8_t* fy = load.y;
  const uint8_t* fu = load.u;
  const uint8_t* fv = load.v;
  const int w = width, cw = w / 2;
  auto row4 = [&](int by) {
    for (int y = by * 4; y < by * 4 + 4; ++y) {
      std::memcpy(&source.plane[0][static_cast<size_t>(y) * w], &fy[static_cast<size_t>(y) * w], w);
      WidenChromaRow(&fu[static_cast<size_t>(y / 2) * cw], w, &source.plane[1][static_cast<size_t>(y) * w]);
      WidenChromaRow(&fv[static_cast<size_t>(y / 2) * cw], w, &source.plane[2][static_cast<size_t>(y) * w]);
    }
    const size_t chroma = static_cast<size_t>(by) * 2 * cw;
    QuadVectorsRow(&fy[static_cast<size_t>(by) * 4 * w], &fu[chroma], &fv[chroma], w, kYScale, kCScale,
                   &vec4[static_cast<size_t>(by) * bw4 * kDim4]);
  };
  const int by = task;
  row4(by * 2);
  row4(by * 2 + 1);
  const size_t chroma = static_cast<size_t>(by) * 4 * cw;
  HalfQuadVectorsRow(&fy[static_cast<size_t>(by) * 8 * w], &fu[chroma], &fv[chroma], w, kYScale, kCScale,
                     &vec8[static_cast<size_t>(by) * bw8 * kDim4]);
  MotionCandidate* m4 = load.motion4->data();
  MotionCandidate* m8 = load.motion8->data();
  if (load.inter) {
    // The search reaches 7 pixels up and 8 down: the rows of 8x8 blocks
    // beside this one.
    if (load.await_drawing)
      for (int r = std::max(0, by - 1); r <= std::min(bh8 - 1, by + 1); ++r) ThreadPool::Await(undrawn[r]);
    SearchMotionRow(source, *load.prev, *load.two_back, by, m4, m8, scratch[worker]);
  }
  const double need4 = 16 * load.select_lambda, need8 = 48 * load.select_lambda;
  auto served = [&](const MotionCandidate& m, double need) {
    if (!load.inter) return false;
    const double fcc = m.fcc_sse == kNone ? 1e30 : m.fcc_sse + 8 * load.select_lambda;
    return std::min<double>(m.mot_sse, fcc) <= need;
  };
  // How many of the row's 8x8 and of its 4x4 blocks go in.
  uint32_t count8 = 0, count4 = 0;
  for (size_t i = static_cast<size_t>(by) * bw8; i < static_cast<size_t>(by + 1) * bw8; ++i) {
    unserved8[i] = !served(m8[i], need8);
    count8 += unserved8[i];
  }
  for (size_t i = static_cast<size_t>(by) * 2 * bw4; i < static_cast<size_t>(by + 1) * 2 * bw4; ++i) {
    unserved4[i] = !served(m4[i], need4);
    count4 += unserved4[i];
  }
  row_first8[by + 1] = count8;
  row_first4[by + 1] = count4;
  if (load.counted.fetch_add(1, std::memory_order_acq_rel) + 1 == bh8) {
    PlaceByMotion();
    load.unplaced.store(0, std::memory_order_release);
  }
}

// First guess at what the new tables must serve: the blocks the previous frames
// do not already serve well, the 8x8 blocks' half-size vectors first, each size
// in block order.
void VideoEncoder::State::PlaceByMotion() {
  row_first8[0] = 0;
  for (int by = 0; by < bh8; ++by) row_first8[by + 1] += row_first8[by];
  row_first4[0] = row_first8[bh8];
  for (int by = 0; by < bh8; ++by) row_first4[by + 1] += row_first4[by];
  train4.resize(static_cast<size_t>(row_first4[bh8]) * kDim4);
  train2.resize(train4.size());
}

void VideoEncoder::State::TakeByMotion(int by) {
  auto take = [&](const int16_t* v, size_t& at) {
    std::memcpy(&train4[at * kDim4], v, kDim4 * sizeof(int16_t));
    std::memcpy(&train2[at * kDim4], v, kDim4 * sizeof(int16_t));
    ++at;
  };
  size_t at = row_first8[by];
  for (size_t i = static_cast<size_t>(by) * bw8; i < static_cast<size_t>(by + 1) * bw8; ++i)
    if (unserved8[i]) take(&vec8[i * kDim4], at);
  at = row_first4[by];
  for (size_t i = static_cast<size_t>(by) * 2 * bw4; i < static_cast<size_t>(by + 1) * 2 * bw4; ++i)
    if (unserved4[i]) take(&vec4[i * kDim4], at);
}

// What the tables serve once the blocks are chosen: 4x4 vectors for SLD blocks,
// 2x2 vectors for the quarters of CCC 4x4 blocks, in block order.
void VideoEncoder::State::CountSelected(const Decision& d, int by) {
  uint32_t count4 = 0, count2 = 0;
  for (int bx = 0; bx < bw8; ++bx) {
    const size_t i8 = static_cast<size_t>(by) * bw8 + bx;
    count4 += d.code8[i8] == kSld;
    if (d.code8[i8] != kCcc) continue;
    for (int q = 0; q < 4; ++q) {
      const size_t i4 = static_cast<size_t>(by * 2 + (q >> 1)) * bw4 + bx * 2 + (q & 1);
      count4 += d.code4[i4] == kSld;
      count2 += d.code4[i4] == kCcc;
    }
  }
  taken4[by + 1] = count4;
  taken2[by + 1] = count2;
}

void VideoEncoder::State::PlaceSelected() {
  taken4[0] = taken2[0] = 0;
  for (int by = 0; by < bh8; ++by) {
    taken4[by + 1] += taken4[by];
    taken2[by + 1] += taken2[by];
  }
  train4.resize(static_cast<size_t>(taken4[bh8]) * kDim4);
  train2.resize(static_cast<size_t>(taken2[bh8]) * kDim4);
}

void VideoEncoder::State::TakeSelected(const Decision& d, int by) {
  int16_t* to4 = train4.data() + static_cast<size_t>(taken4[by]) * kDim4;
  int16_t* to2 = train2.data() + static_cast<size_t>(taken2[by]) * kDim4;
  auto take = [](int16_t*& to, const int16_t* v) {
    std::memcpy(to, v, kDim4 * sizeof(int16_t));
    to += kDim4;
  };
  for (int bx = 0; bx < bw8; ++bx) {
    const size_t i8 = static_cast<size_t>(by) * bw8 + bx;
    if (d.code8[i8] == kSld) take(to4, &vec8[i8 * kDim4]);
    if (d.code8[i8] != kCcc) continue;
    for (int q = 0; q < 4; ++q) {
      const size_t i4 = static_cast<size_t>(by * 2 + (q >> 1)) * bw4 + bx * 2 + (q & 1);
      if (d.code4[i4] == kSld) take(to4, &vec4[i4 * kDim4]);
      if (d.code4[i4] == kCcc) take(to2, &vec4[i4 * kDim4]);
    }
  }
}

namespace {

// Keeps an even sample of at most `limit` vectors: the tables have 256 entries at most.
template <class Vectors>
void Subsample(Vectors& set, int dim, size_t limit) {
  const size_t count = set.size() / dim;
  if (count <= limit) return;
  const double step = static_cast<double>(count) / limit;
  for (size_t i = 0; i < limit; ++i)
    std::memmove(&set[i * dim], &set[static_cast<size_t>(i * step) * dim], dim * sizeof(int16_t));
  set.resize(limit * dim);
}

}  // namespace

void VideoEncoder::State::TrainTables(int iterations, Tables& fresh) {
  if (!warm2_table_ready && CellTableIsWarm2()) {
    std::swap(warm2_table, fresh_search.cell_table);
    warm2_table_ready = true;
  }
  fresh.cells.clear();
  fresh.quads.clear();
  fresh_search.cells_ready = fresh_search.quads_ready = false;
  // Up to 640x480, 4 vectors an entry for the 4x4 table and 16 for the 2x2
  // table train them as well as all of a frame's (same bytes and PSNR within
  // what a different seed moves them), for a twentieth of the searches: most
  // passes are a single step from the last frame's tables. Larger frames hold
  // more kinds of blocks; a 1024x768 one needs twice that to keep its PSNR.
  const size_t limit4 = std::max<size_t>(1024, static_cast<size_t>(bw4) * bh4 / 24);
  Subsample(train4, kDim4, limit4);
  Subsample(train2, kDim2, 4 * limit4);
  const size_t count4 = train4.size() / kDim4;
  if (count4 == 0 && train2.empty()) return;
  // With no SLD block to learn from, the last 4x4 table stays: every frame must
  // offer SLD, the cheapest intra code, or rate control could not shrink it.
  int e4 = static_cast<int>(warm4.size() / kDim4);
  if (count4 > 0) {
    TrainParams p4;
    p4.dim = kDim4;
    p4.iterations = iterations;
    p4.snap = SnapQuad;
    p4.used_values = kUsed4;
    p4.table = warm4_table_ready ? &warm4_table : nullptr;
    e4 = TrainCodebook(train4, {}, p4, warm4, &pool, &train_scratch);
    warm4_table_ready = false;
  }
  // The 2x2 table serves the CCC blocks directly and the quarters of the 4x4 table.
  const size_t direct = train2.size() / kDim2;
  train2.insert(train2.end(), warm4.begin(), warm4.begin() + static_cast<size_t>(e4) * kDim4);
  train2_weights.assign(train2.size() / kDim2, 1);
  const uint32_t quad_weight = static_cast<uint32_t>(std::max<size_t>(1, count4 / std::max(1, e4)));
  for (size_t i = direct; i < train2_weights.size(); ++i) train2_weights[i] = quad_weight;
  if (train2.empty()) return;
  TrainParams p2;
  p2.dim = kDim2;
  p2.iterations = iterations;
  p2.snap = SnapCell;
  p2.used_values = kUsed2;
  p2.table = warm2_table_ready ? &warm2_table : nullptr;
  const int e2 = TrainCodebook(train2, train2_weights, p2, warm2, &pool, &train_scratch);
  warm2_table_ready = false;

  fresh.cells.resize(static_cast<size_t>(e2) * 6);
  for (int e = 0; e < e2; ++e) VectorToCell(&warm2[static_cast<size_t>(e) * kDim2], &fresh.cells[e * 6]);
  fresh.quads.resize(static_cast<size_t>(e4) * 4);
  // The new 2x2 table's search table, which the searches of this frame use
  // too, is the loop's first task, then the player's search tables, if not
  // made yet (the player keeps its tables through the frame); the tasks that
  // find the 4x4 entries' quarters in the new table wait for it.
  const SearchTable& cell_table = fresh_search.cell_table;
  TableTask tasks[3] = {TableTask{&fresh, &fresh_search, false, false}};
  const int table_count = 1 + (frame_index > 0 ? AddTableTasks(player, player_search, tasks + 1) : 0);
  std::atomic<int> unbuilt{1};
  constexpr int kQuadsPerTask = 16;
  pool.Run(table_count + (e4 + kQuadsPerTask - 1) / kQuadsPerTask, [&](int index, int) {
    if (index < table_count) {
      RunTableTask(tasks[index]);
      if (index == 0) unbuilt.store(0, std::memory_order_release);
      return;
    }
    ThreadPool::Await(unbuilt);
    const int task = index - table_count;
    const int end = std::min(e4, (task + 1) * kQuadsPerTask);
    for (int e = task * kQuadsPerTask; e < end; ++e)
      for (int q = 0; q < 4; ++q) {
        uint32_t d = 0;
        fresh.quads[e * 4 + q] = static_cast<uint8_t>(
            NearestInTable(&warm4[static_cast<size_t>(e) * kDim4 + q * kDim2], cell_table, &d));
      }
  });
}

// An intra code costs at least 10 bits (code and index), MOT 2 and FCC 10 with
// its error; where MOT or FCC already costs no more than that bound, no intra
// candidate can win at this lambda or any larger one (equal costs keep the
// earlier code), so searching the tables for it is wasted.
inline bool OpenToIntra(bool inter, const MotionCandidate& m, double lambda) {
  return !inter || !(m.mot_sse <= 8 * lambda || m.fcc_sse == 0);
}

int VideoEncoder::State::AddTableTasks(const Tables& t, SearchTables& st, TableTask* tasks) {
  if (t.count2() == 0) return 0;
  int n = 0;
  if (!st.cells_ready) tasks[n++] = TableTask{&t, &st, false, false};
  if (!st.quads_ready) tasks[n++] = TableTask{&t, &st, true, !st.cells_ready};
  return n;
}

void VideoEncoder::State::RunTableTask(const TableTask& task) {
  const Tables& t = *task.t;
  SearchTables& st = *task.st;
  const int e2 = t.count2(), e4 = t.count4();
  auto cell_vectors = [&](std::vector<int16_t>& cells) {
    cells.resize(static_cast<size_t>(e2) * kDim2);
    for (int e = 0; e < e2; ++e) CellToVector(&t.cells[e * 6], &cells[static_cast<size_t>(e) * kDim2]);
  };
  if (!task.quads) {
    cell_vectors(st.cellv);
    BuildSearchTable(st.cellv.data(), e2, kDim2, kUsed2, st.cell_table);
    st.cells_ready = true;
    return;
  }
  std::vector<int16_t> own;
  if (task.own_cells) cell_vectors(own);
  const std::vector<int16_t>& cells = task.own_cells ? own : st.cellv;
  st.quadv.resize(static_cast<size_t>(e4) * kDim4);
  for (int e = 0; e < e4; ++e)
    for (int q = 0; q < 4; ++q)
      std::memcpy(&st.quadv[static_cast<size_t>(e) * kDim4 + q * kDim2],
                  &cells[static_cast<size_t>(t.quads[e * 4 + q]) * kDim2], kDim2 * sizeof(int16_t));
  BuildSearchTable(st.quadv.data(), e4, kDim4, kUsed4, st.quad_table);
  st.quads_ready = true;
}

void VideoEncoder::State::FindIntra(IntraSearch* searches, int count, double open_lambda,
                                    const RowTask* after_row, int last_count, const RowTask* last,
                                    bool make_warm) {
  const size_t n4 = static_cast<size_t>(bw4) * bh4, n8 = static_cast<size_t>(bw8) * bh8;
  // Each row's task clears its own blocks (see SearchIntraRow), so that a row
  // is first written by the worker that fills it rather than cleared by this
  // thread beforehand, reading in every line the other workers wrote last frame.
  for (int k = 0; k < count; ++k) {
    IntraCandidates& c = *searches[k].c;
    c.sld4_sse.resize(n4);
    c.ccc4_sse.resize(n4);
    c.sld8_sse.resize(n8);
    c.sld4.resize(n4);
    c.ccc4.resize(n4 * 4);
    c.sld8.resize(n8);
  }
  // The search tables that are not ready yet are the loop's first tasks, each
  // of its own: building one costs about as much as a loop of a small frame.
  // The rows follow: each searches the tables that are ready, then waits for
  // the others' (see ThreadPool::Await) rather than the whole loop waiting
  // for the slowest table.
  TableTask tasks[4];
  int task_search[4];  // per table task, its search
  int task_count = 0;
  std::atomic<int> pending[2] = {0, 0};
  bool ready[2] = {true, true};
  for (int k = 0; k < count; ++k) {
    const int n = AddTableTasks(*searches[k].t, *searches[k].st, tasks + task_count);
    for (int i = task_count; i < task_count + n; ++i) task_search[i] = k;
    pending[k].store(n, std::memory_order_relaxed);
    ready[k] = n == 0;
    task_count += n;
  }
  const bool inter = frame_index > 0;
  int warm_dims[2];
  const int warm_tasks = make_warm ? WarmTablesDue(warm_dims) : 0;
  auto task = [&](int index, int worker) {
    if (index < warm_tasks) {
      MakeWarmTable(warm_dims[index]);
      return;
    }
    index -= warm_tasks;
    if (index < task_count) {
      RunTableTask(tasks[index]);
      pending[task_search[index]].fetch_sub(1, std::memory_order_release);
      return;
    }
    const int by8 = index - task_count;
    if (by8 >= bh8) {
      (*last)(by8 - bh8, worker);
      return;
    }
    if (open_lambda >= 0) {
      // The 8x8 row's two rows of 4x4 blocks lie side by side.
      for (size_t i = static_cast<size_t>(by8) * 2 * bw4; i < static_cast<size_t>(by8 + 1) * 2 * bw4; ++i)
        open4[i] = OpenToIntra(inter, motion4[i], open_lambda);
      for (size_t i = static_cast<size_t>(by8) * bw8; i < static_cast<size_t>(by8 + 1) * bw8; ++i)
        open8[i] = OpenToIntra(inter, motion8[i], open_lambda);
    }
    for (int k = 0; k < count; ++k)
      if (ready[k]) SearchIntraRow(searches[k], by8);
    for (int k = 0; k < count; ++k)
      if (!ready[k]) {
        ThreadPool::Await(pending[k]);
        SearchIntraRow(searches[k], by8);
      }
    if (after_row) (*after_row)(by8, worker);
  };
  TaskOrder& order = intra_order[open_lambda >= 0];
  order.Keep(warm_tasks + task_count, last_count);
  pool.Run(warm_tasks + task_count + bh8 + last_count, task, &order);
}

void VideoEncoder::State::SearchIntraRow(const IntraSearch& s, int by8) {
  IntraCandidates& c = *s.c;
  const Tables& t = *s.t;
  const uint8_t* only4 = s.only4;
  const uint8_t* only8 = s.only8;
  const double lambda = s.lambda;
  const size_t from = static_cast<size_t>(by8) * 2 * bw4, to = from + 2 * bw4;  // both rows of 4x4 blocks
  std::fill(&c.sld4_sse[from], &c.sld4_sse[to], kNone);
  std::fill(&c.ccc4_sse[from], &c.ccc4_sse[to], kNone);
  std::fill(&c.sld4[from], &c.sld4[to], 0);
  std::fill(&c.ccc4[from * 4], &c.ccc4[to * 4], 0);
  const size_t from8 = static_cast<size_t>(by8) * bw8, to8 = from8 + bw8;
  std::fill(&c.sld8_sse[from8], &c.sld8_sse[to8], kNone);
  std::fill(&c.sld8[from8], &c.sld8[to8], 0);
  const int e2 = t.count2(), e4 = t.count4();
  if (e2 == 0) return;
  const std::vector<int16_t>& cellv = s.st->cellv;
  const std::vector<int16_t>& quadv = s.st->quadv;
  const SearchTable& cell_table = s.st->cell_table;
  const SearchTable& quad_table = s.st->quad_table;
  // CCC spends 34 bits on a 4x4 block (its code and four indices). Where MOT,
  // FCC or SLD already cost no more than that, costed as Decide does, CCC
  // cannot win there at this lambda or any larger one (equal costs keep the
  // earlier code), so its four searches are left out.
  const bool inter = frame_index > 0;
  const double ccc_floor = lambda * (2 * 1 + 8 * 4);
  auto ccc_beaten = [&](size_t i, uint32_t sld_sse) {
    if (sld_sse != kNone && sld_sse + lambda * (2 * 1 + 8 * 1) <= ccc_floor) return true;
    if (!inter) return false;
    const MotionCandidate& m = motion4[i];
    return (m.mot_sse != kNone && m.mot_sse + lambda * (2 * 1 + 8 * 0) <= ccc_floor) ||
           (m.fcc_sse != kNone && m.fcc_sse + lambda * (2 * 1 + 8 * 1) <= ccc_floor);
  };
  // Neighbours often choose the same entries, so the last choice starts each search.
  int hint2 = -1, hint4 = -1, hint8 = -1;
  for (int r = 0; r < 2; ++r) {
    const int by = by8 * 2 + r;
    for (int bx = 0; bx < bw4; ++bx) {
      const size_t i = static_cast<size_t>(by) * bw4 + bx;
      if (only4 && !only4[i]) continue;
      const int16_t* v = &vec4[i * kDim4];
      // Vector distances only rank the entries; the error is the weighted pixel error.
      uint32_t luma = 0, chroma = 0;
      if (e4 > 0) {
        uint32_t d = 0;
        const int e = NearestInTable(v, quad_table, &d, hint4);
        hint4 = e;
        c.sld4[i] = static_cast<uint8_t>(e);
        for (int q = 0; q < 4; ++q)
          AddCellDifferences(v + q * kDim2, &quadv[static_cast<size_t>(e) * kDim4 + q * kDim2], luma, chroma);
        c.sld4_sse[i] = CellsSse(luma, chroma);
      }
      if (ccc_beaten(i, c.sld4_sse[i])) continue;
      luma = chroma = 0;
      for (int q = 0; q < 4; ++q) {
        uint32_t d = 0;
        const int e = NearestInTable(v + q * kDim2, cell_table, &d, hint2);
        hint2 = e;
        c.ccc4[i * 4 + q] = static_cast<uint8_t>(e);
        AddCellDifferences(v + q * kDim2, &cellv[static_cast<size_t>(e) * kDim2], luma, chroma);
      }
      c.ccc4_sse[i] = CellsSse(luma, chroma);
    }
  }
  if (e4 == 0) return;
  for (int bx = 0; bx < bw8; ++bx) {
    const size_t i = static_cast<size_t>(by8) * bw8 + bx;
    if (only8 && !only8[i]) continue;
    uint32_t d = 0;
    const int e = NearestInTable(&vec8[i * kDim4], quad_table, &d, hint8);
    hint8 = e;
    c.sld8[i] = static_cast<uint8_t>(e);
    uint32_t sse = 0;
    for (int q = 0; q < 4; ++q)
      sse += DoubledCellSse(source, bx * 8 + (q & 1) * 4, by8 * 8 + (q >> 1) * 4,
                            &t.cells[t.quads[e * 4 + q] * 6]);
    c.sld8_sse[i] = sse;
  }
}

void VideoEncoder::State::Decide(const IntraCandidates* const* cs, Decision* const* ds, int count, bool inter,
                                 double lambda, const std::function<void(const RowTask&)>& run) {
  const size_t n4 = static_cast<size_t>(bw4) * bh4, n8 = static_cast<size_t>(bw8) * bh8;
  // Every block's code is set by its row's task.
  for (int k = 0; k < count; ++k) {
    Decision& d = *ds[k];
    d.code8.resize(n8);
    d.code4.resize(n4);
    d.rows.assign(bh8, DecisionTotals{});
    d.used.assign(static_cast<size_t>(pool.size()) * Decision::kUsedWords, 0);
  }
  // Per choice: squared error, codes, argument bytes.
  struct Option {
    uint32_t sse;
    int codes, bytes;
  };
  auto pick = [&](const Option* o, int n, uint8_t* code, double* cost) {
    int best = -1;
    double best_cost = 0;
    for (int k = 0; k < n; ++k) {
      if (o[k].sse == kNone) continue;
      const double j = o[k].sse + lambda * (2 * o[k].codes + 8 * o[k].bytes);
      if (best < 0 || j < best_cost) {
        best = k;
        best_cost = j;
      }
    }
    // No option only happens for an 8x8 block whose sole way out is CCC.
    *code = best < 0 ? 255 : static_cast<uint8_t>(best);
    *cost = best < 0 ? 1e300 : best_cost;
  };
  const RowTask decide_row = [&](int task, int worker) {
    const int by = task % bh8;
    const IntraCandidates* c = cs[task / bh8];
    Decision& d = *ds[task / bh8];
    // Summed here and stored once: rows side by side share cache lines.
    DecisionTotals row;
    uint64_t* used2 = &d.used[static_cast<size_t>(worker) * Decision::kUsedWords];
    uint64_t* used4 = used2 + Decision::kUsedWords / 2;
    auto mark = [](uint64_t* used, uint8_t e) { used[e >> 6] |= uint64_t{1} << (e & 63); };
    for (int bx = 0; bx < bw8; ++bx) {
      const size_t i8 = static_cast<size_t>(by) * bw8 + bx;
      uint32_t sub_sse = 0;  // four 4x4 blocks' errors, each below 2^23
      int sub_codes = 0, sub_bytes = 0;
      double sub_cost = 0;
      for (int q = 0; q < 4; ++q) {
        const size_t i4 = static_cast<size_t>(by * 2 + (q >> 1)) * bw4 + bx * 2 + (q & 1);
        const Option o[4] = {
            {inter ? motion4[i4].mot_sse : kNone, 1, 0},
            {inter ? motion4[i4].fcc_sse : kNone, 1, 1},
            {c ? c->sld4_sse[i4] : kNone, 1, 1},
            {c ? c->ccc4_sse[i4] : kNone, 1, 4},
        };
        uint8_t code = 0;
        double cost = 0;
        pick(o, 4, &code, &cost);
        d.code4[i4] = code;
        sub_sse += o[code].sse;
        sub_codes += o[code].codes;
        sub_bytes += o[code].bytes;
        sub_cost += cost;
      }
      const Option o[3] = {
          {inter ? motion8[i8].mot_sse : kNone, 1, 0},
          {inter ? motion8[i8].fcc_sse : kNone, 1, 1},
          {c ? c->sld8_sse[i8] : kNone, 1, 1},
      };
      uint8_t code = 0;
      double cost = 0;
      pick(o, 3, &code, &cost);
      const double split = sub_cost + lambda * 2;
      if (code == 255 || split < cost) {
        d.code8[i8] = kCcc;
        for (int q = 0; c && q < 4; ++q) {
          const size_t i4 = static_cast<size_t>(by * 2 + (q >> 1)) * bw4 + bx * 2 + (q & 1);
          if (d.code4[i4] == kSld) mark(used4, c->sld4[i4]);
          if (d.code4[i4] == kCcc)
            for (int k = 0; k < 4; ++k) mark(used2, c->ccc4[i4 * 4 + k]);
        }
        row.sse += sub_sse;
        row.codes += 1 + sub_codes;
        row.arg_bytes += sub_bytes;
        row.cost += split;
      } else {
        d.code8[i8] = code;
        if (c && code == kSld) mark(used4, c->sld8[i8]);
        row.sse += o[code].sse;
        row.codes += 1;
        row.arg_bytes += o[code].bytes;
        row.cost += cost;
      }
    }
    d.rows[by] = row;
  };
  if (run)
    run(decide_row);
  else
    pool.Run(count * bh8, decide_row);
  for (int k = 0; k < count; ++k) {
    Decision& d = *ds[k];
    DecisionTotals& all = d;
    all = DecisionTotals{};
    for (const DecisionTotals& row : d.rows) {
      all.sse += row.sse;
      all.codes += row.codes;
      all.arg_bytes += row.arg_bytes;
      all.cost += row.cost;
    }
  }
}

// Writes 2-bit codes into 16-bit words, each word placed in the stream where
// the decoder will fetch it: when it needs a code and has none left. One
// writer a row of macroblocks, each into its own part of the stream, which
// Skip works out from the codes and bytes of the rows before it. A row's
// first codes can fill the last word of an earlier row: they are kept in
// `carry` and added to that word once every row is written.
struct CodeWriter {
  uint8_t* out = nullptr;
  size_t at = 0;       // the next byte
  int left = 0;        // bits left in the word being filled
  size_t word_at = 0;  // the word being filled, once this row has started one
  bool own_word = false;
  uint16_t word = 0, carry = 0;

  // From the state before a row of `codes` codes and `bytes` bytes to the state after it.
  void Skip(size_t codes, size_t bytes) {
    const size_t fill = std::min(codes, static_cast<size_t>(left / 2));
    left -= static_cast<int>(2 * fill);
    if (codes > fill) {
      const size_t words = (codes - fill + 7) / 8;
      left = static_cast<int>(2 * (8 * words - (codes - fill)));
      at += 2 * words;
    }
    at += bytes;
  }
  void Code(uint8_t code) {
    if (left == 0) {
      word_at = at;
      at += 2;
      word = 0;
      left = 16;
      own_word = true;
    }
    left -= 2;
    if (!own_word) {
      carry = static_cast<uint16_t>(carry | (code << left));
      return;
    }
    word = static_cast<uint16_t>(word | (code << left));
    out[word_at] = static_cast<uint8_t>(word & 0xFF);
    out[word_at + 1] = static_cast<uint8_t>(word >> 8);
  }
  void Byte(uint8_t b) { out[at++] = b; }
};

void VideoEncoder::State::Write(const Decision& d, const IntraCandidates& c, const Tables& t, const int* map2,
                                const int* map4, std::vector<uint8_t>& payload, const YuvFrame* next,
                                double select_lambda) {
  // The bit stream in the decoder's order, macroblock by macroblock, a row of
  // macroblocks a task. It reads only the choices, so it is written while the
  // blocks are drawn. Each row's part of the stream follows from the codes and
  // bytes of the rows before it, which Decide counted by rows of 8x8 blocks.
  const int rows = height / 16;
  std::vector<CodeWriter> writers(static_cast<size_t>(rows));
  const size_t start = payload.size();
  CodeWriter end;
  end.at = start;
  for (int my = 0; my < rows; ++my) {
    writers[my].at = end.at;
    writers[my].left = end.left;
    const DecisionTotals& top = d.rows[static_cast<size_t>(2 * my)];
    const DecisionTotals& bottom = d.rows[static_cast<size_t>(2 * my + 1)];
    end.Skip(top.codes + bottom.codes, top.arg_bytes + bottom.arg_bytes);
  }
  payload.resize(end.at);
  struct BlockCounts {
    int mot = 0, fcc = 0, sld = 0, ccc = 0;
  };
  std::vector<BlockCounts> counts(static_cast<size_t>(rows));
  auto stream = [&](int my) {
    // Kept here while the row is written: the rows' writers and counts lie
    // side by side, on cache lines that the other rows' tasks write too.
    CodeWriter cw = writers[my];
    cw.out = payload.data();
    BlockCounts n;
    auto index2 = [&](uint8_t e) { return map2 ? static_cast<uint8_t>(map2[e]) : e; };
    auto index4 = [&](uint8_t e) { return map4 ? static_cast<uint8_t>(map4[e]) : e; };
    auto block4 = [&](size_t i4, uint8_t code) {
      cw.Code(code);
      switch (code) {
        case kMot:
          break;
        case kFcc:
          cw.Byte(motion4[i4].fcc_arg);
          break;
        case kSld:
          cw.Byte(index4(c.sld4[i4]));
          break;
        default:
          for (int q = 0; q < 4; ++q) cw.Byte(index2(c.ccc4[i4 * 4 + q]));
      }
    };
    for (int mx = 0; mx < width / 16; ++mx) {
      for (int b = 0; b < 4; ++b) {
        const int bx = mx * 2 + (b & 1), by = my * 2 + (b >> 1);
        const size_t i8 = static_cast<size_t>(by) * bw8 + bx;
        const uint8_t code = d.code8[i8];
        cw.Code(code);
        switch (code) {
          case kMot:
            ++n.mot;
            break;
          case kFcc:
            ++n.fcc;
            cw.Byte(motion8[i8].fcc_arg);
            break;
          case kSld:
            ++n.sld;
            cw.Byte(index4(c.sld8[i8]));
            break;
          default:
            ++n.ccc;
            for (int q = 0; q < 4; ++q) {
              const size_t i4 = static_cast<size_t>(by * 2 + (q >> 1)) * bw4 + bx * 2 + (q & 1);
              block4(i4, d.code4[i4]);
            }
        }
      }
    }
    writers[my] = cw;
    counts[my] = n;
  };

  // What the player then shows. Every block draws only its own pixels and
  // copies only from the previous frame, so the rows can be drawn at once.
  Picture& draw = shown[1 - current];  // the player draws over the frame two back
  const Picture& prev = shown[current];
  auto draw4 = [&](size_t i4, uint8_t code, int x, int y) {
    switch (code) {
      case kMot:
        break;
      case kFcc: {
        const uint8_t arg = motion4[i4].fcc_arg;
        CopyBlock(draw, x, y, prev, x + MotionDx(arg), y + MotionDy(arg), 4);
        break;
      }
      case kSld: {
        const uint8_t e = c.sld4[i4];
        for (int q = 0; q < 4; ++q)
          DrawCell(draw, x + (q & 1) * 2, y + (q >> 1) * 2, &t.cells[t.quads[e * 4 + q] * 6], 1);
        break;
      }
      default:
        for (int q = 0; q < 4; ++q)
          DrawCell(draw, x + (q & 1) * 2, y + (q >> 1) * 2, &t.cells[c.ccc4[i4 * 4 + q] * 6], 1);
    }
  };
  // The next frame's loading follows in the same loop, so that its tasks
  // fill the end of this one's and no loop start lies between them. Of what
  // it writes, this frame reads from here on only the motion candidates,
  // which it writes aside; its motion search reads the picture drawn here,
  // each row once the rows its search reaches are drawn. After the first
  // frame the frame two back is this picture too: EncodeFrame copies it
  // over the other one. The loop returns once this frame's tasks are done,
  // and the loading runs on while the caller writes this frame out and
  // reads the next one (see ThreadPool::RunAhead); the next EncodeFrame, or
  // the encoder's end, waits for what is left of it.
  const std::function<void(int, int)> write_rows = [&](int task, int) {
    if (task < rows) {
      stream(task);
      return;
    }
    const int by = task - rows;
    for (int bx = 0; bx < bw8; ++bx) {
      const size_t i8 = static_cast<size_t>(by) * bw8 + bx;
      const int x = bx * 8, y = by * 8;
      switch (d.code8[i8]) {
        case kMot:
          break;
        case kFcc: {
          const uint8_t arg = motion8[i8].fcc_arg;
          CopyBlock(draw, x, y, prev, x + MotionDx(arg), y + MotionDy(arg), 8);
          break;
        }
        case kSld: {
          const uint8_t e = c.sld8[i8];
          for (int q = 0; q < 4; ++q)
            DrawCell(draw, x + (q & 1) * 4, y + (q >> 1) * 4, &t.cells[t.quads[e * 4 + q] * 6], 2);
          break;
        }
        default:
          for (int q = 0; q < 4; ++q) {
            const size_t i4 = static_cast<size_t>(by * 2 + (q >> 1)) * bw4 + bx * 2 + (q & 1);
            draw4(i4, d.code4[i4], x + (q & 1) * 4, y + (q >> 1) * 4);
          }
      }
    }
    if (next) undrawn[by].store(0, std::memory_order_release);
  };
  if (next) {
    const int load_tasks = PrepareLoad(ahead_load, *next, select_lambda, true, draw,
                                       frame_index > 0 ? prev : draw, motion4_ahead, motion8_ahead);
    ahead_load.await_drawing = true;
    for (int by = 0; by < bh8; ++by) undrawn[by].store(1, std::memory_order_relaxed);
    write_tasks = rows + bh8;
    write_task = &write_rows;
    write_order.Keep(write_tasks, bh8);
    pool.RunAhead(write_tasks + load_tasks, write_tasks, write_and_load, &write_order);
    write_task = nullptr;
  } else {
    pool.Run(rows + bh8, write_rows);
  }
  loaded_ahead = next ? next->y.data() : nullptr;
  // The codes each row left in an earlier row's last word.
  stats.blocks_mot = stats.blocks_fcc = stats.blocks_sld = stats.blocks_ccc = 0;
  size_t last_word = 0;
  for (int my = 0; my < rows; ++my) {
    const CodeWriter& cw = writers[my];
    payload[last_word] |= static_cast<uint8_t>(cw.carry & 0xFF);
    payload[last_word + 1] |= static_cast<uint8_t>(cw.carry >> 8);
    if (cw.own_word) last_word = cw.word_at;
    stats.blocks_mot += counts[my].mot;
    stats.blocks_fcc += counts[my].fcc;
    stats.blocks_sld += counts[my].sld;
    stats.blocks_ccc += counts[my].ccc;
  }
}

VideoEncoder::VideoEncoder(int width, int height, VideoOptions options)
    : VideoEncoder(width, height, options, nullptr) {}

VideoEncoder::VideoEncoder(int width, int height, VideoOptions options, std::unique_ptr<ThreadPool> pool)
    : state_(std::make_unique<State>(width, height, options, std::move(pool))) {
  if (width <= 0 || height <= 0 || width % 16 != 0 || height % 16 != 0 || width > 4096 || height > 4096)
    throw std::invalid_argument("frame size must be a multiple of 16 up to 4096");
  // The cheapest possible first frame spends 10 bits on every 8x8 block.
  if (static_cast<size_t>(width) * height / 64 * 10 / 8 > kMaxChunkPayload)
    throw std::invalid_argument("frame too large to fit a RoQ chunk");
  State& s = *state_;
  s.bw4 = width / 4;
  s.bh4 = height / 4;
  s.bw8 = width / 8;
  s.bh8 = height / 8;
  s.source.Resize(width, height);
  s.shown[0].Resize(width, height);
  s.shown[1].Resize(width, height);
  s.vec4.resize(static_cast<size_t>(s.bw4) * s.bh4 * kDim4);
  s.vec8.resize(static_cast<size_t>(s.bw8) * s.bh8 * kDim4);
  s.motion4.resize(static_cast<size_t>(s.bw4) * s.bh4);
  s.motion8.resize(static_cast<size_t>(s.bw8) * s.bh8);
  s.motion4_ahead.resize(s.motion4.size());
  s.motion8_ahead.resize(s.motion8.size());
  s.undrawn = std::make_unique<std::atomic<int>[]>(static_cast<size_t>(s.bh8));
  s.scratch.resize(s.pool.size());
  s.open4.resize(s.motion4.size());
  s.open8.resize(s.motion8.size());
  s.row_first8.resize(s.bh8 + 1);
  s.row_first4.resize(s.bh8 + 1);
  s.taken4.resize(s.bh8 + 1);
  s.taken2.resize(s.bh8 + 1);
}

VideoEncoder::~VideoEncoder() = default;

const Picture& VideoEncoder::Shown() const { return state_->shown[state_->current]; }
const FrameStats& VideoEncoder::LastStats() const { return state_->stats; }
bool VideoEncoder::RunAside(std::function<void()> fn) { return state_->pool.Aside(std::move(fn)); }

void VideoEncoder::EncodeFrame(const YuvFrame& frame, std::vector<uint8_t>& out, const YuvFrame* next) {
  State& s = *state_;
  s.pool.Finish();
  if (frame.width != s.width || frame.height != s.height) {
    s.loaded_ahead = nullptr;
    throw std::invalid_argument("frame size differs from the first frame");
  }
  const bool inter = s.frame_index > 0;
  Tables fresh;
  // The frame is chosen step by step (see below): from the quality its tables
  // are trained for, through the qualities StepUp gives, to the first one at
  // or above the one asked for.
  int steps[12];
  int step_count = 0;
  const int asked = s.options.quality;
  steps[step_count++] = TrainingQuality(asked);
  while (steps[step_count - 1] < asked) {
    steps[step_count] = StepUp(steps[step_count - 1]);
    ++step_count;
  }
  // Below the floor's lambda, training on every block that would gain a little
  // spreads the 256 entries too thin, and which blocks they end up serving
  // changes from frame to frame with the lambda; one training for every
  // quality above the floor leaves the steps only the choice of the blocks.
  // Below the floor the same holds on a smaller scale: the qualities between
  // two tenths share the lower one's training.
  const double train_lambda = LambdaForQuality(steps[0]) * kLumaWeight;
  // Loaded already where the caller gave this frame as the next one.
  if (s.loaded_ahead != nullptr && s.loaded_ahead == frame.y.data()) {
    std::swap(s.motion4, s.motion4_ahead);
    std::swap(s.motion8, s.motion8_ahead);
  } else {
    s.LoadSource(frame, train_lambda);
  }
  s.loaded_ahead = nullptr;
  // A next frame of another size is left for its own call to refuse.
  if (next && (next->width != s.width || next->height != s.height)) next = nullptr;
  s.TrainTables(inter ? 1 : 8, fresh);
  if (fresh.count2() > 0) {
    // Train again on the blocks that chose the new tables, among those the
    // previous frames leave to them.
    State::IntraSearch first(&fresh, &s.fresh_search, &s.intra[0], s.unserved4.data(), s.unserved8.data(),
                             train_lambda);
    // Each row is decided as soon as it is searched, in the same loop, and
    // what it selects counted; the last row counted places all rows'
    // selections, which tasks at the loop's end then copy.
    const IntraCandidates* const cs[1] = {&s.intra[0]};
    Decision* const ds[1] = {&s.decision[0]};
    std::atomic<int> counted{0}, unplaced{1};
    s.Decide(cs, ds, 1, inter, train_lambda, [&](const State::RowTask& decide_row) {
      const State::RowTask after_row = [&](int by, int worker) {
        decide_row(by, worker);
        s.CountSelected(s.decision[0], by);
        if (counted.fetch_add(1, std::memory_order_acq_rel) + 1 == s.bh8) {
          s.PlaceSelected();
          unplaced.store(0, std::memory_order_release);
        }
      };
      const State::RowTask take = [&](int by, int) {
        ThreadPool::Await(unplaced);
        s.TakeSelected(s.decision[0], by);
      };
      // With the warm tables for the training that follows.
      s.FindIntra(&first, 1, -1, &after_row, s.bh8, &take, true);
    });
    if (!s.train2.empty() || !s.train4.empty()) s.TrainTables(4, fresh);
  }
  const bool have_fresh = fresh.count2() > 0;
  const bool have_player = inter && s.player.count2() > 0;
  // Both tables are searched in one loop (see below), for candidates at the
  // smallest lambda the walk below may try: that of its last step, which can
  // lie above the quality asked for.
  const double search_lambda = LambdaForQuality(steps[step_count - 1]) * kLumaWeight;
  State::IntraSearch searches[2];
  int search_count = 0;
  if (have_fresh)
    searches[search_count++] = State::IntraSearch(&fresh, &s.fresh_search, &s.intra[0], s.open4.data(),
                                                  s.open8.data(), search_lambda);
  if (have_player)
    searches[search_count++] = State::IntraSearch(&s.player, &s.player_search, &s.intra[1], s.open4.data(),
                                                  s.open8.data(), search_lambda);

  // Prune the fresh tables to what the decision uses, then count their bytes.
  std::vector<int> map2, map4;
  Tables pruned;
  auto prune = [&](const Decision& d) {
    map2.assign(fresh.count2(), -1);
    map4.assign(fresh.count4(), -1);
    uint64_t bits[Decision::kUsedWords] = {};
    for (size_t at = 0; at < d.used.size(); at += Decision::kUsedWords)
      for (size_t k = 0; k < Decision::kUsedWords; ++k) bits[k] |= d.used[at + k];
    auto flag = [](const uint64_t* used, int e) {
      return static_cast<uint8_t>(used[e >> 6] >> (e & 63) & 1);
    };
    std::vector<uint8_t> used2(fresh.count2()), used4(fresh.count4());
    for (int e = 0; e < fresh.count2(); ++e) used2[e] = flag(bits, e);
    for (int e = 0; e < fresh.count4(); ++e) used4[e] = flag(bits + Decision::kUsedWords / 2, e);
    for (int e = 0; e < fresh.count4(); ++e)
      if (used4[e])
        for (int k = 0; k < 4; ++k) used2[fresh.quads[e * 4 + k]] = 1;
    pruned.cells.clear();
    pruned.quads.clear();
    pruned.cells.reserve(fresh.cells.size());
    pruned.quads.reserve(fresh.quads.size());
    for (int e = 0; e < fresh.count2(); ++e)
      if (used2[e]) {
        map2[e] = pruned.count2();
        pruned.cells.insert(pruned.cells.end(), &fresh.cells[e * 6], &fresh.cells[e * 6 + 6]);
      }
    for (int e = 0; e < fresh.count4(); ++e)
      if (used4[e]) {
        map4[e] = pruned.count4();
        for (int k = 0; k < 4; ++k)
          pruned.quads.push_back(static_cast<uint8_t>(map2[fresh.quads[e * 4 + k]]));
      }
  };

  int use = -1;  // 0: send fresh tables, 1: keep the player's
  // Both decisions in one loop.
  const IntraCandidates* cs[2];
  Decision* ds[2];
  int decisions = 0;
  if (have_fresh) {
    cs[decisions] = &s.intra[0];
    ds[decisions++] = &s.decision[0];
  }
  const bool other = have_player || !have_fresh;
  if (other) {
    cs[decisions] = have_player ? &s.intra[1] : nullptr;
    ds[decisions++] = &s.decision[1];
  }
  // Chooses the tables and the blocks at `lam`, raised until the frame fits a
  // chunk; returns the frame's bytes. `decided`: the decisions at `lam` are made.
  auto choose = [&](double& lam, bool decided = false) {
    for (;;) {
      double best = 0;
      use = -1;
      if (!decided) s.Decide(cs, ds, decisions, inter, lam);
      decided = false;
      if (have_fresh) {
        prune(s.decision[0]);
        const size_t table_bytes =
            pruned.count2() ? kChunkHeaderSize + pruned.cells.size() + pruned.quads.size() : 0;
        best = s.decision[0].cost + lam * 8 * table_bytes;
        use = 0;
      }
      if (other && (use < 0 || s.decision[1].cost < best)) use = 1;
      if (s.decision[use].vq_bytes() <= kMaxChunkPayload) break;
      // The constructor's size limit makes an all-SLD or all-MOT frame fit, which
      // a large enough lambda reaches.
      if (lam > 1e12) throw std::logic_error("frame does not fit a RoQ chunk");
      lam *= 1.25;
    }
    const bool tables_sent = use == 0 && pruned.count2() > 0;
    return s.decision[use].vq_bytes() + (tables_sent ? pruned.cells.size() + pruned.quads.size() : 0);
  };
  // Every quality but 1 to 10 and the tenths up to the floor is chosen step by step. The
  // tables were trained as for the first step; where a step finds little to
  // spend bits on, or buys little for them, those tables and not the bits limit the picture,
  // and what the step buys is smaller than the spread the training of the
  // later frames gives: such steps made files bigger and worse as often as
  // better. A step that adds too few bytes, or takes away too little of the
  // error for the bytes it adds, is not taken, nor any after it, so that the
  // qualities above it give the same file. A step's bytes and error are summed
  // over the frames that tried it, so that one busy frame does not decide
  // alone. Trying a step costs a decision: one that eight frames or more have
  // tried and that paid four times the bytes and twice the error it needs (the
  // photographs' first steps) is taken untried, except on every eighth frame.
  // A walk ends on the quality asked for, which may lie below its last step:
  // then it tries and judges that step as the step's own quality would, and
  // takes the quality asked for instead. So the walks of two qualities that
  // share a training are one the start of the other, or differ only in the
  // lambda of the last step, and a quality between two steps takes its steps
  // on the same frames as the step above it: a higher quality then differs
  // from a lower one only in steps that paid, and a lower lambda.
  // Whether step k's bytes have grown by `need` per mille per quality point.
  auto grown = [&](int k, uint64_t need) {
    const uint64_t points = static_cast<uint64_t>(steps[k] - steps[k - 1]);
    return s.step_bytes[k][1] * 1000 >= s.step_bytes[k][0] * (1000 + need * points);
  };
  // Whether step k took away at least `need` of the error per share of bytes added.
  auto paid = [&](int k, double need) {
    if (s.step_sse[k][0] == 0 || s.step_bytes[k][0] == 0) return false;
    const double drop = 1.0 - static_cast<double>(s.step_sse[k][1]) / static_cast<double>(s.step_sse[k][0]);
    const double growth =
        static_cast<double>(s.step_bytes[k][1]) / static_cast<double>(s.step_bytes[k][0]) - 1.0;
    return drop >= need * growth;
  };
  int level = 0;
  if (s.frame_index % 8 != 0)
    while (level + 1 < step_count && s.step_trials[level + 1] >= 8 && grown(level + 1, 4 * kMinStepGrowth) &&
           paid(level + 1, 2 * kMinStepPayoff))
      ++level;
  const double asked_lambda = LambdaForQuality(asked) * kLumaWeight;
  double lambda = level + 1 == step_count ? asked_lambda : LambdaForQuality(steps[level]) * kLumaWeight;
  // The first decisions are made in the search's loop, each row as soon as it
  // is searched, and so are those of the walk's first step, which it always tries.
  const bool step = level + 1 < step_count;
  const double step_lambda = step ? LambdaForQuality(steps[level + 1]) * kLumaWeight : 0;
  Decision* ahead[2];
  for (int k = 0; k < decisions; ++k) ahead[k] = &s.ahead[ds[k] - s.decision];
  s.Decide(cs, ds, decisions, inter, lambda, [&](const State::RowTask& decide_row) {
    s.Decide(cs, ahead, step ? decisions : 0, inter, step_lambda, [&](const State::RowTask& decide_step_row) {
      const State::RowTask after_row = [&](int by, int worker) {
        for (int k = 0; k < decisions; ++k) decide_row(k * s.bh8 + by, worker);
        for (int k = 0; step && k < decisions; ++k) decide_step_row(k * s.bh8 + by, worker);
      };
      s.FindIntra(searches, search_count, search_lambda, &after_row);
    });
  });
  size_t kept_bytes = choose(lambda, true);
  uint64_t kept_sse = s.decision[use].sse;
  // The choice a step is tried against, set aside meanwhile.
  int kept_use = -1;
  double kept_lambda = 0;
  Decision kept_decision;
  Tables kept_pruned;
  std::vector<int> kept_map2, kept_map4;
  auto trade = [&] {
    std::swap(kept_decision, s.decision[kept_use]);
    std::swap(kept_pruned, pruned);
    std::swap(kept_map2, map2);
    std::swap(kept_map4, map4);
  };
  for (int k = level + 1; k < step_count; ++k) {
    kept_use = use;
    kept_lambda = lambda;
    trade();
    double finer = LambdaForQuality(steps[k]) * kLumaWeight;
    if (k == level + 1)
      for (int j = 0; j < decisions; ++j) std::swap(*ds[j], *ahead[j]);
    const size_t bytes = choose(finer, k == level + 1);
    const uint64_t sse = s.decision[use].sse;
    bool taken = finer < kept_lambda;
    if (taken) {
      ++s.step_trials[k];
      s.step_bytes[k][0] += kept_bytes;
      s.step_bytes[k][1] += bytes;
      s.step_sse[k][0] += kept_sse;
      s.step_sse[k][1] += sse;
      taken = grown(k, kMinStepGrowth) && paid(k, kMinStepPayoff);
    }
    if (!taken) {
      use = kept_use;
      lambda = kept_lambda;
      trade();
      break;
    }
    lambda = finer;
    kept_bytes = bytes;
    kept_sse = sse;
    if (k + 1 == step_count && steps[k] > asked) {
      lambda = asked_lambda;
      choose(lambda);
    }
  }

  s.stats = FrameStats{};
  s.stats.lambda = lambda;
  const Decision& d = s.decision[use];
  std::vector<uint8_t> vq;
  vq.reserve(d.vq_bytes());
  // Fresh tables that no block ended up using stay unsent: a chunk cannot say
  // "no 2x2 vectors", and the player's tables serve a frame without intra blocks.
  if (use == 0 && pruned.count2() > 0) {
    // The blocks are drawn from the fresh tables, which hold every pruned entry
    // under its old index, and written with the pruned tables' indices.
    s.Write(d, s.intra[0], fresh, map2.data(), map4.data(), vq, next, train_lambda);
    std::vector<uint8_t> payload(pruned.cells);
    payload.insert(payload.end(), pruned.quads.begin(), pruned.quads.end());
    AppendChunk(out, kChunkCodebook, CodebookArgument(pruned.count2(), pruned.count4()), payload);
    s.stats.codebook_bytes = payload.size();
    s.player = pruned;
    s.player_search.cells_ready = s.player_search.quads_ready = false;
  } else {
    s.Write(d, s.intra[use], s.player, nullptr, nullptr, vq, next, train_lambda);
  }
  AppendChunk(out, kChunkVq, 0, vq);
  s.current = 1 - s.current;
  if (!inter) s.shown[1 - s.current] = s.shown[s.current];
  s.stats.vq_bytes = vq.size();
  s.stats.entries2x2 = s.player.count2();
  s.stats.entries4x4 = s.player.count4();
  s.stats.sse = d.sse;
  ++s.frame_index;
}

}  // namespace roq
