#include "encoder/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace roq {

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  // Read in one piece where the size is known: grown a buffer at a time,
  // every doubling of the vector copied the bytes and faulted in new memory
  // (half a millisecond for a 0.5 MB sound on a virtual machine).
  struct stat facts;
  if (fstat(fileno(f), &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_size > 0) {
    bytes.resize(static_cast<size_t>(facts.st_size));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  }
  // Whatever the size did not tell: a file that grew meanwhile, or one
  // that is no regular file.
  uint8_t buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  const bool failed = std::ferror(f) != 0;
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
