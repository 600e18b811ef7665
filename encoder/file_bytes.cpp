#include "encoder/file_bytes.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace roq {

namespace {

// The size of the open file, or 0 when it is not a regular file, cannot be
// told or is larger than is read in one piece.
size_t FileSize(std::FILE* file) {
#ifdef _WIN32
  struct _stat64 st;
  if (_fstat64(_fileno(file), &st) != 0) return 0;
#else
  struct stat st;
  if (fstat(fileno(file), &st) != 0) return 0;
#endif
  if ((st.st_mode & S_IFMT) != S_IFREG || st.st_size <= 0 || st.st_size > INT_MAX) return 0;
  return size_t(st.st_size);
}

}  // namespace

bool AppendRestOfFile(std::FILE* file, std::vector<uint8_t>& bytes) {
  const size_t have = bytes.size();
  const size_t expected = FileSize(file);
  if (expected > have) {
    bytes.resize(expected);
    bytes.resize(have + std::fread(bytes.data() + have, 1, expected - have, file));
  }
  uint8_t buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  return std::ferror(file) == 0;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  const bool read = AppendRestOfFile(f, bytes);
  const int saved = errno;
  std::fclose(f);
  if (!read) {
    // A directory opens on some systems and fails only here.
    error = path + ": cannot read: " + std::strerror(saved);
    return false;
  }
  return true;
}

}  // namespace roq
