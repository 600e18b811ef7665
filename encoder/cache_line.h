#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace roq {

constexpr size_t kCacheLine = 64;

// Gives every block whole cache lines of its own, for data that one worker
// writes while others write theirs, whatever the allocator: two workers
// writing one line pass it back and forth between their cores. Elements are
// default-initialised, so that resizing leaves the first touch to whoever
// fills them.
template <class T>
struct CacheLineAllocator {
  using value_type = T;
  CacheLineAllocator() = default;
  template <class U>
  CacheLineAllocator(const CacheLineAllocator<U>&) {}
  static size_t Bytes(size_t n) { return (n * sizeof(T) + kCacheLine - 1) / kCacheLine * kCacheLine; }
  T* allocate(size_t n) { return static_cast<T*>(::operator new (Bytes(n), std::align_val_t{kCacheLine})); }
  // Unsized: the sized form needs -fsized-deallocation under some compilers.
  void deallocate(T* p, size_t) { ::operator delete (p, std::align_val_t{kCacheLine}); }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0)
      ::new (static_cast<void*>(p)) U;
    else
      ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
  }
  template <class U>
  bool operator==(const CacheLineAllocator<U>&) const {
    return true;
  }
};

template <class T>
using LineVector = std::vector<T, CacheLineAllocator<T>>;

}  // namespace roq
