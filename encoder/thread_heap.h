#pragma once

#include <cstddef>

// Windows builds of the encoder: the global operator new and delete take
// their blocks from a heap of the calling thread's own, the process heap for
// the thread that allocates first (thread_heap_win32.cpp, linked into the
// programs themselves). Exposed for its tests.
namespace roq {

// Aligned for any object new gives; nullptr when the system has no memory.
void* ThreadHeapAllocate(size_t size) noexcept;
// p from ThreadHeapAllocate on any thread, or nullptr.
void ThreadHeapFree(void* p) noexcept;

}  // namespace roq
