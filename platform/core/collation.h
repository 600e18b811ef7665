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

// Where the platform's sorted list puts a new item among count sorted items
// of which those from firstEqual up to (not including) endEqual compare equal
// to it: its search halves the range until it meets an equal item and takes
// that item's place, so the place among equals depends only on the indices.
int SortedInsertPlace(int count, int firstEqual, int endEqual);

// How many comparisons have been made so far, for measuring the sorted list.
uint64_t ListComparisonCount();

}  // namespace platform
