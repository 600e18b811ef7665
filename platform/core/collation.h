// The order in which a sorted list box keeps its items.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Compares two texts as the platform's case-insensitive string comparison
// does for a sorted list box: without regard to letter case, character by
// character (so "frame10" comes before "frame2"), punctuation and other
// non-alphanumeric bytes in code order before digits before letters, and the
// hyphen and apostrophe only deciding between texts that are otherwise equal.
// Returns <0, 0 or >0.
int CompareListText(std::string_view a, std::string_view b);

// How many comparisons have been made so far, for measuring the sorted list.
uint64_t ListComparisonCount();

}  // namespace platform
