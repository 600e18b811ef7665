/*
 * Wraps messages to a window's width and supplies result titles and line counts. WrapText takes
 * the text apart at its own newlines, and WrapLine refills each part piece by piece. Widths come
 * from the caller's measure and not from character counts, so proportional fonts work too.
 */
#include "encoder/progress_text.h"

#include "encoder/progress_window.h"

#include <vector>

namespace roq {
namespace {

// Pieces a line may end after: a word with the spaces that follow it, or a
// path up to and including a separator.
std::vector<std::string> Pieces(std::string_view line) {
  std::vector<std::string> pieces;
  std::string piece;
  for (size_t i = 0; i < line.size(); ++i) {
    piece += line[i];
    const bool separator = line[i] == '/' || line[i] == '\\';
    // Only the last space of a run ends a piece, so a run stays with the word before it and no
    // piece after a word starts with spaces.
    const bool spaceEnds = line[i] == ' ' && (i + 1 == line.size() || line[i + 1] != ' ');
    if (separator || spaceEnds) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

std::string TrimEnd(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

void WrapLine(std::string_view text, int width, const TextWidth& measure, std::string& out) {
  std::string line;
  auto emit = [&] {
    if (!out.empty()) out += '\n';
    out += TrimEnd(line);
    line.clear();
  };
  for (const std::string& piece : Pieces(text)) {
    if (measure(line + piece) <= width) {
      line += piece;
      continue;
    }
    if (!TrimEnd(line).empty()) emit();
    line.clear();
    // A piece wider than a whole line is broken where it has to be.
    for (char c : piece) {
      // Spaces never cause a break; they may hang over the edge and are trimmed. With a width of 4
      // and characters 1 wide, "abcdefghij" becomes "abcd", "efgh" and "ij".
      if (!line.empty() && c != ' ' && measure(line + c) > width) emit();
      line += c;
    }
  }
  if (!TrimEnd(line).empty() || out.empty()) emit();
}

}  // namespace

const char* ResultTitle(Outcome outcome) {
  switch (outcome) {
    case Outcome::kDone:
      return "roq: done";
    case Outcome::kCancelled:
      return "roq: cancelled";
    case Outcome::kFailed:
      break;
  }
  return "roq: failed";
}

std::string WrapText(const std::string& text, int width, const TextWidth& measure) {
  std::string out;
  bool first = true;
  size_t start = 0;
  // Equality is let in so that an empty text, or the empty line after a final newline, gets its
  // turn.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string lines;
    WrapLine(std::string_view(text).substr(start, end - start), width, measure, lines);
    // A flag is used because out may still be empty after a blank first line, whose newline must
    // be kept.
    if (!first) out += '\n';
    out += lines;
    first = false;
    start = end + 1;
  }
  return out;
}

int CountLines(const std::string& text) {
  int lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

}  // namespace roq
