#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace roq {

// The name an unfinished `target` is written under by process `pid`: beside
// it, ending in ".<pid>.part", and within the file system's limits on a name
// (and, on Windows, on a whole path). A name too long for the suffix is cut
// and given a hash of the whole name instead, so that outputs which share a
// long beginning still get names of their own.
std::string PartialPath(const std::string& target, unsigned long pid);

// Removes the unfinished files of `target` that no running writer holds: the
// ones a run left behind when it was killed. Process ids are reused (Wine
// reuses them soon), so whether a writer still runs is told by its hold on the
// file, never by its id.
void RemoveStalePartials(const std::string& target);

// The output under construction: a file beside the real one that takes its
// name only once it is complete, and is removed otherwise. It is held while
// it is written, so that other runs for the same output leave it alone.
class PartialFile {
 public:
  explicit PartialFile(const std::string& target);
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  // Clears what killed runs left for the same output, then creates and holds
  // the unfinished file.
  bool Open(std::string& error);
  bool Write(const std::vector<uint8_t>& bytes, std::string& error);
  // Closes the file and gives it the target's name, replacing any file there.
  bool Commit(std::string& error);

  uint64_t written() const { return written_; }
  const std::string& path() const { return temp_; }

 private:
  std::string target_, temp_;
  std::FILE* file_ = nullptr;
  uint64_t written_ = 0;
  bool created_ = false, committed_ = false;
};

}  // namespace roq
