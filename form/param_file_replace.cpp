#include "form/param_file_replace.h"

#include <errno.h>
#include <fcntl.h>

#include <cstdio>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include "form/param_file.h"
#include "form/path_separator.h"

namespace {

constexpr size_t kMaxPath = 259;
constexpr size_t kMaxName = 255;

// Whether path names something the form may be written over: nothing yet, or
// a file that can be opened for writing. Folders, pipes and devices cannot
// be replaced by a job, and opening a pipe would wait for a reader.
bool CanReplace(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  // Appending opens without changing a byte.
  std::FILE* probe = std::fopen(path.c_str(), "ab");
  if (probe == nullptr) return false;
  std::fclose(probe);
  return true;
}

// Creates the new file under a name nobody uses yet: a file of the staging
// name that is already there is someone's own and stays as it is. Further
// names keep the first one's length, its last two characters made digits.
std::FILE* CreateStaging(const std::string& path, std::string& staging) {
  const std::string first = StagingPathFor(path);
  for (int n = 0; n < 100; ++n) {
    staging = first;
    if (n > 0) {
      staging[staging.size() - 2] = static_cast<char>('0' + n / 10);
      staging[staging.size() - 1] = static_cast<char>('0' + n % 10);
    }
#ifdef _WIN32
    const int fd = _open(staging.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    const int fd = open(staging.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
#endif
    if (fd >= 0) {
#ifdef _WIN32
      std::FILE* out = _fdopen(fd, "w+b");
      if (out == nullptr) _close(fd);
#else
      std::FILE* out = fdopen(fd, "w+b");
      if (out == nullptr) close(fd);
#endif
      if (out == nullptr) std::remove(staging.c_str());
      return out;
    }
    // A folder of that name may be refused as access denied.
    if (errno != EEXIST && errno != EACCES) return nullptr;
  }
  return nullptr;
}

}  // namespace

std::string StagingPathFor(const std::string& path) {
  const size_t separator = path.find_last_of(FW_PATH_SEPARATOR);
  const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  const size_t nameLength = path.size() - nameStart;
  if (path.size() + 4 <= kMaxPath && nameLength + 4 <= kMaxName) return path + ".new";
  // Too long to grow: the last four characters of the name make way.
  const std::string stem = path.substr(0, nameLength > 4 ? path.size() - 4 : nameStart);
  return stem + ".new" != path ? stem + ".new" : stem + ".tmp";
}

ParamFileWrite ReplaceParamFile(HWND dialog, const std::string& path) {
  if (!CanReplace(path)) return ParamFileWrite::NotOpened;
  std::string staging;
  std::FILE* out = CreateStaging(path, staging);
  if (out == nullptr) return ParamFileWrite::NotOpened;
  if (WriteParamFile(dialog, out) != 0 ||
      !MoveFileExA(staging.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    std::remove(staging.c_str());
    return ParamFileWrite::NotWritten;
  }
  return ParamFileWrite::Written;
}
