/*
 * Collects the file in pieces of up to 64 KiB, so its size need not be known beforehand; a read
 * that fails midway leaves the bytes gathered so far in the vector.
 */
#include "encoder/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace roq {

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  uint8_t buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  const bool failed = std::ferror(f) != 0;
  // Kept before fclose, which may overwrite errno.
  const int saved = errno;
  std::fclose(f);
  if (failed) {
    // A directory opens on some systems and fails only here.
    error = path + ": cannot read: " + std::strerror(saved);
    return false;
  }
  return true;
}

}  // namespace roq
