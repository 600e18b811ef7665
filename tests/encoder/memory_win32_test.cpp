// roq.exe's memset, memcpy and memmove (encoder/memory_win32.cpp), linked
// into this test as into the program. Every byte is checked against a
// pattern given by its place, so that no copy of the test's own can stand in
// for the one under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// Called through pointers, so that the compiler neither expands nor drops them.
void* (*volatile const move_fn)(void*, const void*, size_t) = &std::memmove;
void* (*volatile const copy_fn)(void*, const void*, size_t) = &std::memcpy;
void* (*volatile const set_fn)(void*, int, size_t) = &std::memset;

constexpr size_t kBuffer = 20480;
constexpr size_t kMargin = 64;  // bytes either side of a call's span that must keep their values

unsigned char Pattern(size_t i) { return static_cast<unsigned char>(i * 7 + i / 251 + 3); }

// Aligned to 64 bytes, so that the offsets below are the alignments.
alignas(64) unsigned char bytes[kBuffer];

// The pattern over [lo, hi) and its margins.
void Fill(size_t lo, size_t hi) {
  for (size_t i = lo - kMargin; i < hi + kMargin; ++i) bytes[i] = Pattern(i);
}

// Every size up to 300, sizes about the loops' steps, and large ones.
std::vector<size_t> Sizes() {
  std::vector<size_t> sizes;
  for (size_t n = 0; n <= 300; ++n) sizes.push_back(n);
  for (size_t n : {511, 512, 513, 1000, 4095, 4096, 4097, 5003}) sizes.push_back(n);
  return sizes;
}

// [to, to + n) holds [from, from + n) of the pattern, the rest of [lo, hi)
// and its margins keeps its own.
testing::AssertionResult Moved(size_t lo, size_t hi, size_t to, size_t from, size_t n) {
  for (size_t i = lo - kMargin; i < hi + kMargin; ++i) {
    const unsigned char want = i >= to && i < to + n ? Pattern(from + (i - to)) : Pattern(i);
    if (bytes[i] != want)
      return testing::AssertionFailure()
             << "byte " << i << " of a move of " << n << " bytes from " << from << " to " << to;
  }
  return testing::AssertionSuccess();
}

TEST(RoqMemory, MovesApartAndOverlappingEitherWay) {
  // Places apart, and shifts of the destination above and below the source.
  const long shifts[] = {6000, -6000, 1,  -1,  3,  -3,  8,  -8,  15,  -15,
                         16,   -16,   17, -17, 31, -33, 64, -64, 100, -200};
  for (size_t n : Sizes())
    for (size_t from : {size_t{6400}, size_t{6403}, size_t{6416}, size_t{6431}})
      for (long shift : shifts) {
        const size_t to = static_cast<size_t>(static_cast<long>(from) + shift);
        const size_t lo = std::min(to, from), hi = std::max(to, from) + n;
        const bool apart = shift == 6000 || shift == -6000;
        for (auto* fn : {move_fn, apart ? copy_fn : move_fn}) {
          Fill(lo, hi);
          ASSERT_EQ(fn(bytes + to, bytes + from, n), bytes + to);
          ASSERT_TRUE(Moved(lo, hi, to, from, n));
        }
      }
}

TEST(RoqMemory, SetsEveryByteAndNoOther) {
  for (size_t n : Sizes())
    for (size_t at : {size_t{64}, size_t{65}, size_t{71}, size_t{79}, size_t{127}})
      for (int c : {0, 0x5a, 0xff, -1, 0x1234}) {
        Fill(at, at + n);
        ASSERT_EQ(set_fn(bytes + at, c, n), bytes + at);
        for (size_t i = at - kMargin; i < at + n + kMargin; ++i) {
          const unsigned char want = i >= at && i < at + n ? static_cast<unsigned char>(c) : Pattern(i);
          ASSERT_EQ(bytes[i], want) << "byte " << i << " of a fill of " << n << " bytes at " << at;
        }
      }
}

}  // namespace
