// Small helpers that the job's checks, its run and its partial file share
// when they take paths apart or name sizes in messages.
#pragma once

#include <string>

namespace roq {

// Windows takes both slashes between a folder and a name; other systems one.
inline bool IsPathSeparator(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

// Where the last name in path begins: after its last separator, or at 0.
inline size_t LastNameStart(const std::string& path) {
  size_t i = path.size();
  while (i > 0 && !IsPathSeparator(path[i - 1])) --i;
  return i;
}

// A picture size as messages give it: "640x480".
inline std::string DescribeSize(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace roq
