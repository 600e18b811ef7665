#include "encoder/job_checks.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <unordered_map>

#include "encoder/path_text.h"
#include "encoder/roq_writer.h"
#include "encoder/tga.h"

#ifdef _WIN32
#include <windows.h>
#include <winternl.h>
#endif

namespace roq {
namespace {

static_assert(kEncoderMaxPixels % 256 == 0 && size_t(kEncoderMaxPixels) / 64 * 10 / 8 <= kMaxChunkPayload &&
                  size_t(kEncoderMaxPixels + 256) / 64 * 10 / 8 > kMaxChunkPayload,
              "the pixel limit must be the one the video encoder's chunk limit sets");

const char kNameExample[] = "intro.roq";

int RoundUp16(int v) { return (v + 15) / 16 * 16; }

enum class Kind { Missing, Regular, Folder, Other };

// What a path names, found without opening it, and which file it is.
struct Facts {
  Kind kind = Kind::Missing;
  int error = 0;  // errno when missing
  uint64_t device = 0, index = 0;
  bool identified = false;
  uint64_t size = 0;  // the file's own, as an open handle sees it
  // Windows: the size and the file system's number for the file alone (0
  // when it has none), from an open handle, and whether they were asked.
  uint64_t number = 0;
  bool sized = false;
};

Facts Examine(const std::string& path) {
  Facts facts;
#ifdef _WIN32
  struct _stat64 st;
  if (_stat64(path.c_str(), &st) != 0) {
#else
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
#endif
    facts.error = errno;
    return facts;
  }
  const auto type = st.st_mode & S_IFMT;
  facts.kind = type == S_IFREG ? Kind::Regular : type == S_IFDIR ? Kind::Folder : Kind::Other;
#ifndef _WIN32
  facts.device = uint64_t(st.st_dev);
  facts.index = uint64_t(st.st_ino);
  facts.identified = true;
#endif
  return facts;
}

#ifdef _WIN32
// Opened without access to its contents: nothing is read.
HANDLE OpenForFacts(const std::string& path) {
  return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool LearnSize(HANDLE h, Facts& facts) {
  FILE_STANDARD_INFO info;
  if (!GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info)) return false;
  facts.size = uint64_t(info.EndOfFile.QuadPart);
  return true;
}

// The file's number without its volume's: the volume's serial number, which
// the full information holds, is asked of a separate process under Wine and
// costs ten times this.
bool LearnNumber(HANDLE h, uint64_t& number) {
  IO_STATUS_BLOCK io;
  FILE_INTERNAL_INFORMATION info;
  if (!NT_SUCCESS(NtQueryInformationFile(h, &io, &info, sizeof info, FileInternalInformation))) return false;
  number = uint64_t(info.IndexNumber.QuadPart);
  return number != 0;
}

bool LearnNumbers(HANDLE h, Facts& facts) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  facts.device = info.dwVolumeSerialNumber;
  facts.index = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  facts.identified = true;
  return true;
}
#endif

#ifdef _WIN32
// Whether the code page's characters can take two bytes of which the second
// looks like ASCII (UTF-8's never do).
bool MultiByteCodePage() {
  if (GetACP() == CP_UTF8) return false;
  CPINFO info;
  return !GetCPInfo(CP_ACP, &info) || info.MaxCharSize > 1;
}

// The file numbers of the entries of the folders the frames are in, each
// folder read in one listing: opening every frame to learn that it is not the
// output costs three requests to Wine's server a frame, taken in turn by the
// one server, while a listing costs a few for the whole folder.
//
// A number from a listing only ever rules a file out: a file whose listed
// number differs from the output's is another file, and one whose number is
// the output's is still opened and asked, as without a listing. Whether this
// file system's listings give the numbers its open files give is tried on
// the first file looked up in each listing; where they differ, or the folder
// cannot be listed, every file is opened.
class FolderNumbers {
 public:
  explicit FolderNumbers(size_t frames) : maxEntries_(1024 + 4 * frames) {}

  // False when the listing cannot tell; otherwise `number` is the one listed
  // for the file `path` names.
  bool Find(const std::string& path, uint64_t& number) {
    const size_t start = LastNameStart(path);
    const std::string name = path.substr(start);
    // "C:name" is a name in the drive's own working folder, which is not
    // listed, and "name:stream" a part of a file.
    if (name.empty() || name.find(':') != std::string::npos) return false;
    // Opening drops a name's trailing dots and spaces, so such a name opens
    // another entry than the one listed under it.
    if (name.back() == '.' || name.back() == ' ') return false;
    // Under a code page of two-byte characters a second byte can be a
    // backslash, which the split above cannot tell from a separator.
    if (MultiByteCodePage() && std::any_of(path.begin(), path.end(), [](char c) { return (c & 0x80) != 0; }))
      return false;
    Folder& folder = folders_[path.substr(0, start)];
    // A folder's first few files are opened: for them the listing costs more.
    if (folder.state == State::kUnlisted && ++folder.asked <= kOpenedFirst) return false;
    if (folder.state == State::kUnlisted)
      folder.state = List(start == 0 ? std::string(".") : path.substr(0, start), folder) ? State::kUntried
                                                                                         : State::kUnusable;
    if (folder.state == State::kUnusable) return false;
    const auto found = folder.numbers.find(name);
    if (found == folder.numbers.end()) return false;
    if (folder.state == State::kUntried)
      folder.state = Agrees(path, found->second) ? State::kUsable : State::kUnusable;
    if (folder.state != State::kUsable) return false;
    number = found->second;
    return true;
  }

 private:
  enum class State { kUnlisted, kUntried, kUsable, kUnusable };
  static constexpr int kOpenedFirst = 8;
  struct Folder {
    State state = State::kUnlisted;
    int asked = 0;
    std::unordered_map<std::string, uint64_t> numbers;
  };

  // A folder of many more files than the job has frames is not read to its
  // end: opening the frames one by one costs less.
  bool List(const std::string& folderPath, Folder& folder) const {
    const HANDLE h = CreateFileA(folderPath.c_str(), FILE_LIST_DIRECTORY,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // Entries start on 8-byte boundaries of the buffer.
    std::vector<uint64_t> storage(64 * 1024 / sizeof(uint64_t));
    char* const buffer = reinterpret_cast<char*>(storage.data());
    const DWORD bufferSize = DWORD(storage.size() * sizeof(uint64_t));
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    size_t entries = 0;
    bool complete = false;
    while (entries <= maxEntries_) {
      if (!GetFileInformationByHandleEx(h, kind, buffer, bufferSize)) {
        complete = GetLastError() == ERROR_NO_MORE_FILES;
        break;
      }
      kind = FileIdBothDirectoryInfo;
      for (size_t at = 0;;) {
        const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
        ++entries;
        Note(*e, folder);
        if (e->NextEntryOffset == 0) break;
        at += e->NextEntryOffset;
      }
    }
    CloseHandle(h);
    return complete;
  }

  // Only plain files are noted: a link or a mount point is the entry itself in
  // a listing but the file behind it when opened.
  static void Note(const FILE_ID_BOTH_DIR_INFO& e, Folder& folder) {
    if (e.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
      return;
    const uint64_t number = uint64_t(e.FileId.QuadPart);
    if (number == 0) return;
    // The frames are named through the ANSI functions; a name that has no
    // exact ANSI spelling cannot be one of them.
    const int length = int(e.FileNameLength / sizeof(WCHAR));
    char name[MAX_PATH * 4];
    // A UTF-8 code page takes no check for lost characters but refuses what
    // it cannot spell.
    const bool utf8 = GetACP() == CP_UTF8;
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, e.FileName,
                                      length, name, sizeof name, nullptr, utf8 ? nullptr : &lossy);
    if (n <= 0 || lossy) return;
    folder.numbers.emplace(std::string(name, size_t(n)), number);
  }

  // The listed number is the one the open file gives.
  static bool Agrees(const std::string& path, uint64_t listed) {
    const HANDLE h = OpenForFacts(path);
    if (h == INVALID_HANDLE_VALUE) return false;
    uint64_t number = 0;
    const bool agrees = LearnNumber(h, number) && number == listed;
    CloseHandle(h);
    return agrees;
  }

  const size_t maxEntries_;
  std::map<std::string, Folder> folders_;
};
#else
// Elsewhere a file's numbers come with what stat tells of it.
struct FolderNumbers {
  explicit FolderNumbers(size_t) {}
};
#endif

// The path names the same file as `output` (an existing regular file),
// however the two are spelt (links, "..", letter case on Windows).
bool SameFile(const std::string& outputPath, Facts& output, const std::string& path, Facts& facts,
              FolderNumbers& listed) {
#ifdef _WIN32
  // The system's stat has no file numbers; the file's own information does.
  // Asking for them costs several times what opening the file does (most of
  // a millisecond under Wine), while its size comes cheaply and is the same
  // through every name of one file, so only a file of the output's size is
  // asked, and the output only then. The size is the open file's, never a
  // folder entry's copy, which can be stale for a hard link. A frame whose
  // listed number is not the output's is not opened at all.
  if (!output.sized) {
    HANDLE h = OpenForFacts(outputPath);
    if (h == INVALID_HANDLE_VALUE) return false;
    output.sized = LearnSize(h, output);
    if (output.sized && !LearnNumber(h, output.number)) output.number = 0;
    CloseHandle(h);
    if (!output.sized) return false;
  }
  if (!facts.identified) {
    uint64_t number = 0;
    if (output.number != 0 && listed.Find(path, number) && number != output.number) return false;
    HANDLE h = OpenForFacts(path);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool maySame = LearnSize(h, facts) && facts.size == output.size && LearnNumbers(h, facts);
    CloseHandle(h);
    if (!maySame) return false;
  }
  if (!output.identified) {
    HANDLE h = OpenForFacts(outputPath);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool known = LearnNumbers(h, output);
    CloseHandle(h);
    if (!known) return false;
  }
#else
  (void)outputPath;
  (void)path;
  (void)listed;
#endif
  return output.device == facts.device && output.index == facts.index;
}

// The folder a file name is in, as a path that names it; empty for the
// working folder.
std::string FolderOf(const std::string& name) {
  const size_t end = LastNameStart(name);
  if (end == 0) return {};
  // Separators at its end are dropped, but a root keeps its own.
  size_t keep = end;
  while (keep > 1 && IsPathSeparator(name[keep - 2])) --keep;
  keep = keep > 1 ? keep - 1 : keep;
#ifdef _WIN32
  if (keep == 2 && name[1] == ':') keep = 3;
#endif
  return name.substr(0, keep);
}

bool CheckOutputName(const std::string& name, const std::string& paramName, std::string& error) {
  const std::string example = std::string("complete it with a file name such as ") + kNameExample;
  if (name.empty()) {
    error = paramName + ": no RoQ file name is given (FILENAME): enter one such as " + kNameExample;
    return false;
  }
  if (IsPathSeparator(name.back())) {
    error = "the RoQ file name " + name + " is a folder: " + example;
    return false;
  }
  const Facts facts = Examine(name);
  if (facts.kind == Kind::Folder) {
    error = "the RoQ file name " + name + " is a folder: " + example;
    return false;
  }
  if (facts.kind == Kind::Other) {
    error = "the RoQ file name " + name +
            " is not a file but a device or pipe: choose another name such as " + kNameExample;
    return false;
  }
  const std::string folder = FolderOf(name);
  if (folder.empty()) return true;
  const Facts folderFacts = Examine(folder);
  if (folderFacts.kind == Kind::Missing) {
    error = "the RoQ file name " + name + " is in a folder that does not exist (" + folder +
            "): make the folder first, or choose a folder that exists";
    return false;
  }
  if (folderFacts.kind != Kind::Folder) {
    error = "the RoQ file name " + name + " is in " + folder +
            ", which is not a folder: choose a folder that exists";
    return false;
  }
  return true;
}

// A frame or the sound file: there, and a file that can be read whole.
bool CheckInput(const std::string& path, const char* what, Facts& facts, std::string& error) {
  facts = Examine(path);
  switch (facts.kind) {
    case Kind::Regular:
      return true;
    case Kind::Missing:
      error = path + ": cannot open: " + std::strerror(facts.error);
      return false;
    case Kind::Folder:
      error = path + ": the " + what + " is a folder, not a file: name the file itself";
      return false;
    case Kind::Other:
      error = path + ": the " + what +
              " is not a file but a device or pipe, and is not read: name a file instead";
      return false;
  }
  return false;
}

// The last run of digits in a name, if it has one.
struct Numbered {
  std::string stem, tail, digits;
};

bool SplitNumber(const std::string& name, Numbered& out) {
  size_t end = name.size();
  while (end > 0 && !(name[end - 1] >= '0' && name[end - 1] <= '9')) --end;
  if (end == 0) return false;
  size_t start = end;
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  out.stem = name.substr(0, start);
  out.digits = name.substr(start, end - start);
  out.tail = name.substr(end);
  return true;
}

// Compares two runs of digits as the numbers they write, of any length.
int CompareNumbers(const std::string& a, const std::string& b) {
  const size_t az = std::min(a.find_first_not_of('0'), a.size());
  const size_t bz = std::min(b.find_first_not_of('0'), b.size());
  const size_t al = a.size() - az, bl = b.size() - bz;
  if (al != bl) return al < bl ? -1 : 1;
  return a.compare(az, al, b, bz, bl);
}

}  // namespace

std::string FrameSizeProblem(int width, int height) {
  const int paddedWidth = RoundUp16(width), paddedHeight = RoundUp16(height);
  if (paddedWidth > kEncoderMaxSize || paddedHeight > kEncoderMaxSize)
    return "frames of " + DescribeSize(width, height) + " are larger than the encoder takes (" +
           std::to_string(kEncoderMaxSize) + " in each direction)";
  if (int64_t(paddedWidth) * paddedHeight > kEncoderMaxPixels)
    return "frames of " + DescribeSize(width, height) + " hold more pixels than a RoQ video can (padded to " +
           DescribeSize(paddedWidth, paddedHeight) + ", at most " + std::to_string(kEncoderMaxPixels) +
           " in all, 2048x1536 for example): make the frames smaller";
  return {};
}

std::string NumberingWarning(const std::vector<std::string>& frames) {
  if (frames.size() < 2) return {};
  Numbered first, previous, current;
  if (!SplitNumber(frames[0], first)) return {};
  previous = first;
  size_t widest = first.digits.size();
  std::string outOfOrder;
  for (size_t i = 1; i < frames.size(); ++i) {
    if (!SplitNumber(frames[i], current) || current.stem != first.stem || current.tail != first.tail)
      return {};
    widest = std::max(widest, current.digits.size());
    if (outOfOrder.empty() && CompareNumbers(current.digits, previous.digits) < 0)
      outOfOrder = frames[i] + " after " + frames[i - 1];
    previous = current;
  }
  if (outOfOrder.empty()) return {};
  auto padded = [&](int n) {
    std::string digits = std::to_string(n);
    return first.stem + std::string(widest > digits.size() ? widest - digits.size() : 0, '0') + digits +
           first.tail;
  };
  return "the frames are numbered without leading zeros, and the video plays them in the list's order, not "
         "the "
         "numbers' (" +
         outOfOrder + "); name them with leading zeros (" + padded(1) + ", " + padded(2) +
         ", ...) to play them in the numbers' order";
}

bool CheckJob(const param::ParamJob& job, const std::string& paramName, const JobObserver& observer,
              std::string& error) {
  if (job.frames.empty()) {
    error = paramName + ": no frames are listed between INPUT and END_INPUT";
    return false;
  }
  if (!CheckOutputName(job.filename, paramName, error)) return false;
  Facts output = Examine(job.filename);
  const bool outputExists = output.kind == Kind::Regular;
  FolderNumbers listed(job.frames.size());
  auto sameAsOutput = [&](const std::string& path, Facts& facts, const char* what) {
    if (!outputExists || !SameFile(job.filename, output, path, facts, listed)) return false;
    error = "the RoQ file name " + job.filename + " is the " + what + " " + path +
            ": making the video would destroy it; choose another name such as " + kNameExample;
    return true;
  };

  const auto cancelled = [&](int checked, int total) {
    if (!observer.check || observer.check(checked, total)) return false;
    error = job.filename + ": cancelled; no video was written";
    return true;
  };
  const int total = int(job.frames.size());
  Facts facts;
  for (int i = 0; i < total; ++i) {
    if (cancelled(i, total)) return false;
    const std::string path = FramePath(job.inputDir, job.frames[size_t(i)]);
    if (!CheckInput(path, "frame", facts, error)) return false;
    if (sameAsOutput(path, facts, "frame")) return false;
  }
  if (cancelled(total, total)) return false;
  if (job.soundOn && !job.soundFile.empty()) {
    if (!CheckInput(job.soundFile, "sound file", facts, error)) return false;
    if (sameAsOutput(job.soundFile, facts, "sound file")) return false;
  }

  const std::string firstPath = FramePath(job.inputDir, job.frames[0]);
  int width = 0, height = 0;
  if (!ReadTgaSize(firstPath, width, height, error)) return false;
  const std::string problem = FrameSizeProblem(width, height);
  if (!problem.empty()) {
    error = firstPath + ": " + problem;
    return false;
  }

  const std::string warning = NumberingWarning(job.frames);
  if (!warning.empty() && observer.warn) observer.warn(warning);
  return true;
}

}  // namespace roq
