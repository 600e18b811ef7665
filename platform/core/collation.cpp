#include "platform/core/collation.h"

#include <cstdint>

namespace platform {
namespace {

// Primary weights for the 8-bit characters. 0 means "ignored at the first
// level": control characters, and the hyphen and apostrophe, which a word
// comparison looks at only when everything else is equal.
struct Weights {
  uint16_t primary[256] = {};
  constexpr Weights() {
    // Punctuation and symbols in code order, as the platform documents for its
    // sorted list boxes, then digits, then letters.
    uint16_t next = 1;
    for (int c = 0x20; c < 0x80; ++c) {
      const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (!alphanumeric && c != '-' && c != '\'' && c != 0x7F) primary[c] = next++;
    }
    // Bytes above 0x7F (accented letters and signs of the code page) count as
    // non-alphanumeric too and follow the punctuation.
    for (int c = 0x80; c < 256; ++c) primary[c] = next++;
    for (int c = '0'; c <= '9'; ++c) primary[c] = next++;
    for (int c = 'a'; c <= 'z'; ++c) {
      primary[c] = next;
      primary[c - 'a' + 'A'] = next;
      ++next;
    }
    // The remaining characters (controls, '-', '\'') keep weight 0.
  }
};

constexpr Weights kWeights;

int ComparePrimary(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && kWeights.primary[static_cast<uint8_t>(a[i])] == 0) ++i;
    while (j < b.size() && kWeights.primary[static_cast<uint8_t>(b[j])] == 0) ++j;
    if (i == a.size() || j == b.size()) return (i == a.size() ? 0 : 1) - (j == b.size() ? 0 : 1);
    const int wa = kWeights.primary[static_cast<uint8_t>(a[i])];
    const int wb = kWeights.primary[static_cast<uint8_t>(b[j])];
    if (wa != wb) return wa - wb;
    ++i;
    ++j;
  }
}

// Between texts equal at the first level, the ignored characters decide, in
// code order with case folded.
int CompareIgnored(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t k = 0; k < n; ++k) {
    int ca = static_cast<uint8_t>(a[k]), cb = static_cast<uint8_t>(b[k]);
    if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
    if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
    if (ca != cb) return ca - cb;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

uint64_t listComparisons = 0;

uint64_t ListComparisonCount() { return listComparisons; }

int CompareListText(std::string_view a, std::string_view b) {
  ++listComparisons;
  const int primary = ComparePrimary(a, b);
  return primary != 0 ? primary : CompareIgnored(a, b);
}

}  // namespace platform
