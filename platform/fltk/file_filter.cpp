/*
 * Rewrites the platform's zero-separated filter list as FLTK's lines of name, tab and pattern.
 * FltkFilterFromWin32 walks the string pairs, shortens each description and has
 * FltkPatternFromWin32 merge the patterns into one.
 */
#include "platform/fltk/file_filter.h"

#include <cstring>
#include <vector>

namespace platform {
namespace {

std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> SplitPatterns(const std::string& patterns) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The last piece ends at size(), and start then moves past it, which ends the loop. Blank pieces
  // are dropped, so "*.a; ;*.b" gives two parts.
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    std::string part = Trim(patterns.substr(start, end - start));
    if (!part.empty()) parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

// Only a literal extension can move inside "*.{...}"; "*.tar.gz" qualifies, "*.t?" does not.
bool IsPlainExtensionPattern(const std::string& p) {
  return p.size() > 2 && p.compare(0, 2, "*.") == 0 && p.find_first_of("*?[]{},", 2) == std::string::npos;
}

// FLTK's chooser shows a filter as its name followed directly by the
// pattern in parentheses, so a description that ends with its own patterns
// keeps everything before them, the space included: "TGA Files (*.tga)"
// reads as the program gives it.
std::string DescriptionWithoutPatterns(const std::string& description, const std::string& patterns) {
  const std::string suffix = "(" + patterns + ")";
  const std::string trimmed = Trim(description);
  // The strict comparison keeps a description that consists of nothing but its patterns, which
  // would otherwise become empty.
  if (trimmed.size() > suffix.size() &&
      trimmed.compare(trimmed.size() - suffix.size(), suffix.size(), suffix) == 0)
    return trimmed.substr(0, trimmed.size() - suffix.size());
  return trimmed;
}

}  // namespace

std::string FltkPatternFromWin32(const std::string& patterns) {
  const std::vector<std::string> parts = SplitPatterns(patterns);
  if (parts.empty()) return "*";
  // One match-all pattern makes the others pointless, so "*.txt;*.*" gives "*".
  for (const std::string& p : parts)
    if (p == "*.*" || p == "*") return "*";
  if (parts.size() == 1) return parts[0];
  bool allExtensions = true;
  for (const std::string& p : parts) allExtensions = allExtensions && IsPlainExtensionPattern(p);
  // A mixed list keeps its patterns whole: "*.a;read*" gives "{*.a,read*}".
  std::string joined = allExtensions ? "*.{" : "{";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += ',';
    joined += allExtensions ? parts[i].substr(2) : parts[i];
  }
  return joined + "}";
}

std::string FltkFilterFromWin32(const char* filter) {
  std::string result;
  if (filter == nullptr) return result;
  const char* p = filter;
  while (*p != '\0') {
    const std::string description = p;
    // The extra 1 steps over the terminating zero to the next string.
    p += description.size() + 1;
    const std::string patterns = p;
    p += patterns.size() + 1;
    std::string name = DescriptionWithoutPatterns(description, patterns);
    if (name.empty()) name = Trim(patterns);
    if (!result.empty()) result += '\n';
    result += name + '\t' + FltkPatternFromWin32(patterns);
    // p already stands past the closing empty string here, so the loop must not read on.
    if (patterns.empty()) break;  // a description without patterns ends the list
  }
  return result;
}

}  // namespace platform
