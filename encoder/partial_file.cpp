#include "encoder/partial_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "encoder/path_text.h"

namespace roq {
namespace {

// The longest name of one file, in bytes: Linux counts bytes, Windows 16-bit
// units, of which an ANSI name has no more than it has bytes.
constexpr size_t kNameMax = 255;
#ifdef _WIN32
// The longest whole path the ANSI file functions take, without its zero.
constexpr size_t kPathMax = MAX_PATH - 1;
#endif
// "." + the longest process id + ".part": reserved whatever the id, so that
// the shortened name depends on the target alone and later runs find it.
constexpr size_t kSuffixMax = 1 + 10 + 5;
// "~" and eight hex digits.
constexpr size_t kHashLength = 9;

size_t NameStart(const std::string& path) {
  size_t i = LastNameStart(path);
#ifdef _WIN32
  if (i == 0 && path.size() >= 2 && path[1] == ':') i = 2;
#endif
  return i;
}

uint32_t Fnv1a(const std::string& text) {
  uint32_t h = 2166136261u;
  for (const char c : text) h = (h ^ uint8_t(c)) * 16777619u;
  return h;
}

// The part of every unfinished file's name of `target` before ".<pid>.part".
std::string PartialStem(const std::string& target) {
  const std::string name = target.substr(NameStart(target));
  size_t budget = kNameMax - kSuffixMax;
#ifdef _WIN32
  char full[MAX_PATH * 4];
  const DWORD fullLength = GetFullPathNameA(target.c_str(), sizeof full, full, nullptr);
  if (fullLength > 0 && fullLength < sizeof full) {
    const size_t folder = fullLength > name.size() ? fullLength - name.size() : 0;
    budget = std::min(budget, folder + kSuffixMax < kPathMax ? kPathMax - folder - kSuffixMax : 0);
  }
#endif
  if (name.size() <= budget) return name;
  size_t keep = budget > kHashLength ? budget - kHashLength : 0;
  // A cut inside a UTF-8 sequence would leave a name no program can show.
  while (keep > 0 && (uint8_t(name[keep]) & 0xc0) == 0x80) --keep;
  char hash[kHashLength + 1];
  std::snprintf(hash, sizeof hash, "~%08x", unsigned(Fnv1a(name)));
  return name.substr(0, keep) + hash;
}

bool IsPartialName(const std::string& name, const std::string& stem) {
  const std::string tail = ".part";
  if (name.size() < stem.size() + 1 + tail.size() + 1) return false;
  if (name.compare(0, stem.size(), stem) != 0 || name[stem.size()] != '.') return false;
  if (name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return false;
  const size_t from = stem.size() + 1, to = name.size() - tail.size();
  if (to - from > 10) return false;
  for (size_t i = from; i < to; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

std::string SystemMessage() {
#ifdef _WIN32
  const DWORD code = GetLastError();
  char text[256] = "";
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                 text, sizeof text, nullptr);
  std::string message(text, n);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(code) : message;
#else
  return std::strerror(errno);
#endif
}

#ifdef _WIN32
// A running writer opens its file without letting others delete it, so the
// deletion fails exactly while a writer holds it, and nothing is in between.
void RemoveIfUnheld(const std::string& path) { DeleteFileA(path.c_str()); }

template <typename Visit>
void ForEachName(const std::string& folder, Visit visit) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) visit(std::string(found.cFileName));
  } while (FindNextFileA(search, &found));
  FindClose(search);
}
#else
bool SameFile(int fd, const std::string& path) {
  struct stat opened {
  }, named{};
  return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

// A running writer holds an exclusive flock on its file; a killed one holds
// nothing any more.
void RemoveIfUnheld(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path))
    unlink(path.c_str());
  close(fd);
}

template <typename Visit>
void ForEachName(const std::string& folder, Visit visit) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) visit(std::string(entry->d_name));
  closedir(dir);
}
#endif

// The unfinished file's name, for removal when the process is stopped by a
// signal (Ctrl+C on a terminal, or the system ending it).
char g_partialPath[4096];
volatile std::sig_atomic_t g_partialPending = 0;

extern "C" void RemovePartialAndStop(int signal) {
  if (g_partialPending) std::remove(g_partialPath);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void WatchPartial(const std::string& path) {
  const size_t n = std::min(path.size(), sizeof g_partialPath - 1);
  std::memcpy(g_partialPath, path.data(), n);
  g_partialPath[n] = '\0';
  g_partialPending = 1;
  std::signal(SIGINT, RemovePartialAndStop);
  std::signal(SIGTERM, RemovePartialAndStop);
#ifdef SIGHUP
  std::signal(SIGHUP, RemovePartialAndStop);
#endif
}

// Creates `path` and holds it against removal by other runs; null on failure,
// with the reason in `error`.
std::FILE* CreateHeld(const std::string& path, std::string& error) {
#ifdef _WIN32
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = SystemMessage();
    return nullptr;
  }
  const int fd = _open_osfhandle(intptr_t(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    error = "cannot open a C stream on it";
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (!file) {
    error = std::strerror(errno);
    _close(fd);
  }
  return file;
#else
  // Another run may clear the file between its creation and the lock (it was
  // not held yet); the name then names nothing, or another file, and it is
  // made again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      error = SystemMessage();
      return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // A file system without locks still takes the video; it is only not
      // protected against a concurrent run for the same output.
      if (errno != EWOULDBLOCK) {
        if (ftruncate(fd, 0) == 0) {
          if (std::FILE* file = fdopen(fd, "wb")) return file;
        }
        error = SystemMessage();
        close(fd);
        return nullptr;
      }
      close(fd);
      continue;
    }
    if (!SameFile(fd, path) || ftruncate(fd, 0) != 0) {
      close(fd);
      continue;
    }
    if (std::FILE* file = fdopen(fd, "wb")) return file;
    error = SystemMessage();
    close(fd);
    return nullptr;
  }
  error = "the unfinished file " + path + " is in use by another run";
  return nullptr;
#endif
}

}  // namespace

std::string PartialPath(const std::string& target, unsigned long pid) {
  return target.substr(0, NameStart(target)) + PartialStem(target) + "." + std::to_string(pid) + ".part";
}

void RemoveStalePartials(const std::string& target) {
  const std::string folder = target.substr(0, NameStart(target));
  const std::string stem = PartialStem(target);
  std::vector<std::string> stale;
  ForEachName(folder, [&](const std::string& name) {
    if (IsPartialName(name, stem)) stale.push_back(folder + name);
  });
  for (const std::string& path : stale) RemoveIfUnheld(path);
}

PartialFile::PartialFile(const std::string& target) : target_(target) {
#ifdef _WIN32
  const unsigned long pid = GetCurrentProcessId();
#else
  const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
  temp_ = PartialPath(target, pid);
}

PartialFile::~PartialFile() {
  g_partialPending = 0;
  if (file_) std::fclose(file_);
  // Only a file of its own: a name held by another run is left to it.
  if (created_ && !committed_) std::remove(temp_.c_str());
}

bool PartialFile::Open(std::string& error) {
  RemoveStalePartials(target_);
  std::string reason;
  file_ = CreateHeld(temp_, reason);
  if (!file_) {
    error = target_ + ": cannot write the video: " + reason;
    return false;
  }
  created_ = true;
  WatchPartial(temp_);
  return true;
}

bool PartialFile::Write(const std::vector<uint8_t>& bytes, std::string& error) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    error = target_ + ": writing the video failed: " + std::strerror(errno);
    return false;
  }
  written_ += bytes.size();
  return true;
}

bool PartialFile::Commit(std::string& error) {
  const bool flushed = std::fflush(file_) == 0;
  const int flushError = errno;
#ifndef _WIN32
  // The lock lives as long as any descriptor of the open file, so a copy keeps
  // the finished file held until it has its name.
  const int hold = dup(fileno(file_));
#endif
  const bool closed = std::fclose(file_) == 0;
  const int closeError = errno;
  file_ = nullptr;
  bool named = false;
  if (!flushed || !closed) {
    error = target_ + ": writing the video failed: " + std::strerror(flushed ? closeError : flushError);
  } else {
#ifdef _WIN32
    named = MoveFileExA(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!named) error = target_ + ": cannot replace the file with the finished video: " + SystemMessage();
#else
    named = std::rename(temp_.c_str(), target_.c_str()) == 0;
    if (!named) error = target_ + ": cannot give the finished video its name: " + std::strerror(errno);
#endif
  }
#ifndef _WIN32
  if (hold >= 0) close(hold);
#endif
  if (!named) return false;
  committed_ = true;
  g_partialPending = 0;
  return true;
}

}  // namespace roq
