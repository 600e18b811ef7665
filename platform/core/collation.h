// The order in which a sorted list box keeps its items.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Compares two texts of the ANSI code page (1252) as the platform's
// case-insensitive word sort does for a sorted list box, level by level: the
// letters, digits and signs first (accented letters beside their base letter,
// æ and ß as two letters, "frame10" before "frame2"), then accents, then the
// few width marks left when case is ignored, and last the hyphen, apostrophe
// and control characters, which only decide between otherwise equal texts.
// Returns <0, 0 or >0.
int CompareListText(std::string_view a, std::string_view b);

// How many comparisons have been made so far, for measuring the sorted list.
uint64_t ListComparisonCount();

}  // namespace platform
