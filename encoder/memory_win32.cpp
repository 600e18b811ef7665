// memset, memcpy and memmove of roq.exe, in place of the C runtime's.
//
// The encoder clears and copies many small spans, from a few bytes to a few
// rows, at sizes that change call by call, and fills larger ones. The system
// C runtime that Wine provides fills four bytes at a store, a quarter of what
// the processor can, and copies through a cascade of size tests that a
// changing size keeps mispredicting: a run on one thread spent 2% of its time
// in them. These take every size in a few 16-byte SSE2 moves, the first and
// last ones overlapping the rest. Linked into the program itself, they serve
// every call of the program, the C++ runtime's included.
//
// This file is compiled without the optimisation that turns loops into calls
// of these very functions.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace {

// From this size on, the processor's string instructions are faster.
constexpr size_t kStringSize = 2048;

using U16 = uint16_t __attribute__((may_alias, aligned(1)));
using U32 = uint32_t __attribute__((may_alias, aligned(1)));

inline __m128i Load16(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(unsigned char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load8(const unsigned char* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store8(unsigned char* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// n < 16 bytes from s to d, all read before any is written.
inline void MoveSmall(unsigned char* d, const unsigned char* s, size_t n) {
  if (n >= 8) {
    const __m128i a = Load8(s), b = Load8(s + n - 8);
    Store8(d, a);
    Store8(d + n - 8, b);
  } else if (n >= 4) {
    const uint32_t a = *reinterpret_cast<const U32*>(s), b = *reinterpret_cast<const U32*>(s + n - 4);
    *reinterpret_cast<U32*>(d) = a;
    *reinterpret_cast<U32*>(d + n - 4) = b;
  } else if (n >= 2) {
    const uint16_t a = *reinterpret_cast<const U16*>(s), b = *reinterpret_cast<const U16*>(s + n - 2);
    *reinterpret_cast<U16*>(d) = a;
    *reinterpret_cast<U16*>(d + n - 2) = b;
  } else if (n == 1) {
    *d = *s;
  }
}

}  // namespace

extern "C" {

void* memset(void* dest, int c, size_t n) {
  unsigned char* d = static_cast<unsigned char*>(dest);
  if (n >= kStringSize) {
    // The processor's string store, which moves whole lines at these sizes.
    __asm__ volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
    return dest;
  }
  const __m128i v = _mm_set1_epi8(static_cast<char>(c));
  if (n >= 16) {
    unsigned char* const end = d + n;
    Store16(d, v);
    // Aligned stores between the first and the last 16 bytes.
    unsigned char* p =
        reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(d) + 16) & ~uintptr_t{15});
    for (; p + 32 < end; p += 32) {
      _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 16), v);
    }
    if (p + 16 < end) _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
    Store16(end - 16, v);
  } else if (n >= 8) {
    Store8(d, v);
    Store8(d + n - 8, v);
  } else if (n >= 4) {
    const uint32_t w = 0x01010101u * static_cast<unsigned char>(c);
    *reinterpret_cast<U32*>(d) = w;
    *reinterpret_cast<U32*>(d + n - 4) = w;
  } else if (n >= 2) {
    const uint16_t w = static_cast<uint16_t>(0x0101u * static_cast<unsigned char>(c));
    *reinterpret_cast<U16*>(d) = w;
    *reinterpret_cast<U16*>(d + n - 2) = w;
  } else if (n == 1) {
    *d = static_cast<unsigned char>(c);
  }
  return dest;
}

void* memmove(void* dest, const void* src, size_t n) {
  unsigned char* d = static_cast<unsigned char*>(dest);
  const unsigned char* s = static_cast<const unsigned char*>(src);
  if (n < 16) {
    MoveSmall(d, s, n);
  } else if (n <= 32) {
    const __m128i a = Load16(s), b = Load16(s + n - 16);
    Store16(d, a);
    Store16(d + n - 16, b);
  } else if (n <= 64) {
    const __m128i a = Load16(s), b = Load16(s + 16), y = Load16(s + n - 32), z = Load16(s + n - 16);
    Store16(d, a);
    Store16(d + 16, b);
    Store16(d + n - 32, y);
    Store16(d + n - 16, z);
  } else if (reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s) >= n) {
    // Forwards: d is below s, or at least n above it.
    if (n >= kStringSize) {
      __asm__ volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
      return dest;
    }
    // The first and the last 16 bytes are read first, since the loop's
    // stores may cover them; between them the stores are aligned.
    const __m128i first = Load16(s), last = Load16(s + n - 16);
    const size_t skip = 16 - (reinterpret_cast<uintptr_t>(d) & 15);
    size_t i = skip;
    for (; i + 32 < n; i += 32) {
      const __m128i a = Load16(s + i), b = Load16(s + i + 16);
      _mm_store_si128(reinterpret_cast<__m128i*>(d + i), a);
      _mm_store_si128(reinterpret_cast<__m128i*>(d + i + 16), b);
    }
    if (i + 16 < n) _mm_store_si128(reinterpret_cast<__m128i*>(d + i), Load16(s + i));
    Store16(d, first);
    Store16(d + n - 16, last);
  } else {
    // Backwards over an overlap with d above s; the first 16 bytes likewise.
    const __m128i first = Load16(s);
    for (size_t i = n; i > 16; i -= 16) Store16(d + i - 16, Load16(s + i - 16));
    Store16(d, first);
  }
  return dest;
}

void* memcpy(void* dest, const void* src, size_t n) { return memmove(dest, src, n); }

}  // extern "C"
