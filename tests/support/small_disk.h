// A file system of a few hundred kilobytes, to fill up. Natively a tmpfs
// mounted inside a temporary directory (mounting needs root); in the Windows
// build a folder on a small file system that the test script mounted and
// named in FW_SMALL_DISK. A test that can have neither skips.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace testing_support {

class SmallDisk {
 public:
  // kibibytes: the size of the file system, where the test makes it.
  explicit SmallDisk(unsigned kibibytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Why there is none.
  const std::string& reason() const { return reason_; }
  std::string File(const std::string& name) const { return (root_ / name).make_preferred().string(); }
  // Writes a file named filler until the disk has no room left.
  void Fill() const;

 private:
  TempDir dir_;
  std::filesystem::path root_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace testing_support
