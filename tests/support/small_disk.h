// A file system of a few hundred kilobytes of the test's own, to fill up:
// a tmpfs mounted inside a temporary directory. Mounting needs root; a test
// that cannot have one skips.
#pragma once

#include <string>

#include "tests/support/temp_dir.h"

namespace testing_support {

class SmallDisk {
 public:
  // kibibytes: the size of the file system.
  explicit SmallDisk(unsigned kibibytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Why it could not be mounted.
  const std::string& reason() const { return reason_; }
  std::string File(const std::string& name) const { return dir_.File(name); }
  // Writes a file named filler until the disk has no room left.
  void Fill() const;

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace testing_support
