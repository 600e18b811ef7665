/*
 * Provides a small file system for the lifetime of one object and fills it on demand. The
 * constructor either ends with a usable root and mounted_ set, or leaves the cause in reason_, so
 * callers check mounted() before they use it. The destructor undoes only a setup that succeeded,
 * and Fill writes under the same root that File builds its paths from.
 */
#include "tests/support/small_disk.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mount.h>
#endif

namespace testing_support {

SmallDisk::SmallDisk(unsigned kibibytes) {
#ifdef _WIN32
  static_cast<void>(kibibytes);
  const char* folder = std::getenv("FW_SMALL_DISK");
  if (folder == nullptr || *folder == '\0') {
    reason_ = "FW_SMALL_DISK names no small file system (scripts/test-windows.sh mounts one where it may)";
    return;
  }
  root_ = std::filesystem::path(folder) / ("disk-" + std::to_string(GetCurrentProcessId()));
  std::error_code error;
  std::filesystem::create_directory(root_, error);
  mounted_ = !error;
  if (error) reason_ = "cannot make a folder in " + std::string(folder) + ": " + error.message();
#else
  root_ = dir_.path();
  const std::string options = "size=" + std::to_string(kibibytes) + "k,mode=0755";
  if (mount("fw-small-disk", root_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    reason_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  }
#endif
}

SmallDisk::~SmallDisk() {
  // dir_ is destroyed after this body, so the tmpfs is detached before TempDir removes the
  // directory.
  if (!mounted_) return;
#ifdef _WIN32
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
#else
  // Detached, so that a file still open somewhere cannot keep it mounted.
  umount2(root_.c_str(), MNT_DETACH);
#endif
}

void SmallDisk::Fill() const {
  std::FILE* filler = std::fopen(File("filler").c_str(), "wb");
  if (filler == nullptr) return;
  // Without a buffer a full disk shows at once as a short write, not at some later flush.
  std::setvbuf(filler, nullptr, _IONBF, 0);
  const std::vector<char> block(4096, 'x');
  while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
  }
  // The last partial block.
  while (std::fwrite(block.data(), 1, 1, filler) == 1) {
  }
  std::fclose(filler);
}

}  // namespace testing_support
