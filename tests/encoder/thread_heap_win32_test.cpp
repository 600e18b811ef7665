#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include "encoder/thread_heap.h"

namespace {

struct Block {
  unsigned char* data;
  size_t size;
  unsigned char fill;
};

// Allocates blocks of many sizes with new[], each filled with its own byte.
std::vector<Block> MakeBlocks(int count, unsigned char seed) {
  std::vector<Block> blocks;
  for (int i = 0; i < count; ++i) {
    const size_t size = static_cast<size_t>(i % 7 == 0 ? 70000 + i : 1 + (i * 37) % 3000);
    Block b{new unsigned char[size], size, static_cast<unsigned char>(seed + i)};
    for (size_t k = 0; k < size; ++k) b.data[k] = b.fill;
    blocks.push_back(b);
  }
  return blocks;
}

// Checks every byte and the alignment, and frees the blocks on the calling thread.
void CheckAndFree(const std::vector<Block>& blocks) {
  for (const Block& b : blocks) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u);
    size_t wrong = 0;
    for (size_t k = 0; k < b.size; ++k) wrong += b.data[k] != b.fill;
    EXPECT_EQ(wrong, 0u) << "a block of " << b.size << " bytes was overwritten";
    delete[] b.data;
  }
}

// Each worker's blocks come from its own heap: they stay intact while the
// others allocate, and any thread may free them, here after their thread ended.
TEST(ThreadHeap, BlocksOfEveryThreadStayIntactAndAnyThreadFreesThem) {
  constexpr int kThreads = 6;
  std::vector<std::vector<Block>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&made, t] {
      made[static_cast<size_t>(t)] = MakeBlocks(400, static_cast<unsigned char>(t * 41));
      // Freed here, a block of another heap would not be this thread's to give back.
      CheckAndFree(MakeBlocks(50, 7));
    });
  for (std::thread& t : threads) t.join();
  for (const auto& blocks : made) CheckAndFree(blocks);

  // The other way round: made on this thread, freed on others.
  std::vector<std::vector<Block>> mine;
  for (int t = 0; t < kThreads; ++t) mine.push_back(MakeBlocks(100, static_cast<unsigned char>(200 + t)));
  threads.clear();
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&mine, t] { CheckAndFree(mine[static_cast<size_t>(t)]); });
  for (std::thread& t : threads) t.join();
}

TEST(ThreadHeap, RefusesWhatCannotBeHadInsteadOfWrappingAround) {
  EXPECT_EQ(roq::ThreadHeapAllocate(SIZE_MAX), nullptr);
  EXPECT_EQ(roq::ThreadHeapAllocate(SIZE_MAX - 8), nullptr);
  // More than a 32-bit process's address space can hold.
  volatile size_t huge = SIZE_MAX / 4 * 3;
  EXPECT_EQ(operator new(huge, std::nothrow), nullptr);
  EXPECT_THROW(operator delete(operator new(huge)), std::bad_alloc);
  roq::ThreadHeapFree(nullptr);
  // Size zero still gives a block of its own.
  void* a = operator new(0);
  void* b = operator new(0);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a, b);
  operator delete(a);
  operator delete(b);
}

}  // namespace
