// The C++ objects of roq.exe's threads come from a heap of each thread's own.
//
// The system gives a process one heap, shared by all its threads under one
// lock. The encoder's workers allocate their scratch inside their tasks, all
// at once when a training pass starts, and would queue on that lock; and the
// small blocks of different workers would lie side by side, so that one
// worker's writes would keep taking cache lines away from another. A heap per
// thread keeps both apart, as the C library's per-thread arenas do on other
// systems. The first thread to allocate, the one that runs the static
// constructors and main, keeps the process heap, so a run on one thread
// allocates as it always did. Any thread may free a block: the block records
// the heap it is from. The heaps are never destroyed, since a thread's blocks
// may outlive it.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "encoder/thread_heap.h"

namespace roq {
namespace {

constexpr size_t kAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

// Just before every block: its heap and the start of what HeapAlloc gave.
struct Prefix {
  HANDLE heap;
  void* raw;
};

DWORD Slot() {
  static const DWORD slot = TlsAlloc();
  return slot;
}

HANDLE NewHeap() {
  HANDLE heap = HeapCreate(0, 0, 0);
  if (!heap) return GetProcessHeap();
  // The low-fragmentation front end for small blocks, where the system has one.
  ULONG low_fragmentation = 2;
  HeapSetInformation(heap, HeapCompatibilityInformation, &low_fragmentation, sizeof low_fragmentation);
  return heap;
}

HANDLE ThreadHeapHandle() {
  const DWORD slot = Slot();
  if (slot == TLS_OUT_OF_INDEXES) return GetProcessHeap();
  HANDLE heap = TlsGetValue(slot);
  if (!heap) {
    static std::atomic<bool> first{true};
    heap = first.exchange(false) ? GetProcessHeap() : NewHeap();
    TlsSetValue(slot, heap);
  }
  return heap;
}

}  // namespace

void* ThreadHeapAllocate(size_t size) noexcept {
  constexpr size_t kExtra = sizeof(Prefix) + kAlign - 1;
  if (size > SIZE_MAX - kExtra) return nullptr;
  HANDLE heap = ThreadHeapHandle();
  void* raw = HeapAlloc(heap, 0, size + kExtra);
  if (!raw) return nullptr;
  const uintptr_t start =
      (reinterpret_cast<uintptr_t>(raw) + sizeof(Prefix) + kAlign - 1) & ~uintptr_t{kAlign - 1};
  Prefix* prefix = reinterpret_cast<Prefix*>(start) - 1;
  prefix->heap = heap;
  prefix->raw = raw;
  return reinterpret_cast<void*>(start);
}

void ThreadHeapFree(void* p) noexcept {
  if (!p) return;
  const Prefix* prefix = static_cast<const Prefix*>(p) - 1;
  HeapFree(prefix->heap, 0, prefix->raw);
}

}  // namespace roq

namespace {

void* NewOrThrow(std::size_t size) {
  for (;;) {
    if (void* p = roq::ThreadHeapAllocate(size == 0 ? 1 : size)) return p;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void* NewOrNull(std::size_t size) noexcept {
  try {
    return NewOrThrow(size);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return NewOrThrow(size); }
void* operator new[](std::size_t size) { return NewOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewOrNull(size); }
void operator delete(void* p) noexcept { roq::ThreadHeapFree(p); }
void operator delete[](void* p) noexcept { roq::ThreadHeapFree(p); }
void operator delete(void* p, std::size_t) noexcept { roq::ThreadHeapFree(p); }
void operator delete[](void* p, std::size_t) noexcept { roq::ThreadHeapFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { roq::ThreadHeapFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { roq::ThreadHeapFree(p); }
