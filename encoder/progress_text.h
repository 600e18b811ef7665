#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace roq {

// How wide a piece of text is drawn, in whatever unit the caller lays out in.
using TextWidth = std::function<int(std::string_view)>;

// Breaks text into lines no wider than `width`: at spaces where it can, after
// a '/' or '\' inside a long path, and inside a word only when nothing else
// fits, so that nothing is ever cut off. Line breaks already in the text stay.
std::string WrapText(const std::string& text, int width, const TextWidth& measure);

// Lines in text.
int CountLines(const std::string& text);

}  // namespace roq
