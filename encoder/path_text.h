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

// A picture size as messages give it: "640x480".
inline std::string DescribeSize(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace roq
