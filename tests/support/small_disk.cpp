#include "tests/support/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace testing_support {

SmallDisk::SmallDisk(unsigned kibibytes) {
  const std::string options = "size=" + std::to_string(kibibytes) + "k,mode=0755";
  if (mount("fw-small-disk", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    reason_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  }
}

SmallDisk::~SmallDisk() {
  // Detached, so that a file still open somewhere cannot keep it mounted.
  if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
}

void SmallDisk::Fill() const {
  const int fd = open(File("filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  const std::vector<char> block(4096, 'x');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  // The last partial page.
  while (write(fd, block.data(), 1) > 0) {
  }
  close(fd);
}

}  // namespace testing_support
