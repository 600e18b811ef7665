// kernel32, shlwapi and shell32 functions on POSIX systems.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system/command_line.h"
#include "platform/win32_decls.h"

extern char** environ;

namespace {

constexpr DWORD kErrorInsufficientBuffer = 122;
constexpr DWORD kErrorModNotFound = 126;
constexpr uintptr_t kModuleHandle = 0x00400000;
constexpr int kSeErrNoAssoc = 31;

thread_local DWORD lastError = 0;

// What a look-up met at one place.
enum class Found { kNothing, kNotExecutable, kProgram };

Found Probe(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Found::kNothing;
  return access(path.c_str(), X_OK) == 0 ? Found::kProgram : Found::kNotExecutable;
}

std::string Join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

std::vector<std::string> SearchPath() {
  const char* variable = std::getenv("PATH");
  const std::string rest = variable != nullptr ? variable : "/usr/local/bin:/usr/bin:/bin";
  std::vector<std::string> entries;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(':', start);
    if (end == std::string::npos) end = rest.size();
    const std::string entry = rest.substr(start, end - start);
    // Only absolute entries: a relative one would depend on our own working
    // directory, which the started program does not share.
    if (entry.find('/') == 0) entries.push_back(entry);
    start = end + 1;
  }
  return entries;
}

// Where a program is found. A name with a directory part is taken as it
// stands, relative to the working directory. A bare name is looked for in the
// working directory given, then on the PATH; a name ending in ".exe" is also
// tried without it at each place, so "roq.exe" finds roq.exe, then roq in the
// working directory, then roq.exe and roq on the PATH. Files that are not
// executable are passed over; `notExecutable` says whether one was met.
std::string FindProgram(const std::string& file, const std::string& directory, bool& notExecutable) {
  notExecutable = false;
  std::vector<std::string> candidates;
  if (file.find('/') != std::string::npos) {
    candidates.push_back(file[0] == '/' ? file : Join(directory, file));
  } else {
    std::vector<std::string> names{file};
    const std::string exe = ".exe";
    if (file.size() > exe.size() && strcasecmp(file.c_str() + file.size() - exe.size(), exe.c_str()) == 0)
      names.push_back(file.substr(0, file.size() - exe.size()));
    std::vector<std::string> places{directory.empty() ? "." : directory};
    for (const std::string& entry : SearchPath()) places.push_back(entry);
    for (const std::string& place : places) {
      for (const std::string& name : names) candidates.push_back(Join(place, name));
    }
  }
  for (const std::string& candidate : candidates) {
    const Found found = Probe(candidate);
    if (found == Found::kProgram) return candidate;
    if (found == Found::kNotExecutable) notExecutable = true;
  }
  return std::string();
}

int ShellErrorFor(int error) {
  switch (error) {
    case ENOENT:
      return SE_ERR_FNF;
    case ENOTDIR:
      return SE_ERR_PNF;
    case EACCES:
    case EPERM:
      return SE_ERR_ACCESSDENIED;
    case ENOEXEC:
      return ERROR_BAD_FORMAT;
    case ENOMEM:
    case EAGAIN:
      return SE_ERR_OOM;
    default:
      return SE_ERR_FNF;
  }
}

// The program runs as one started from a desktop does: in a session of its
// own, so no terminal can stop or hang it up, with its standard streams on
// /dev/null rather than on whatever terminal we were started from.
bool DetachFromTerminal() {
  if (setsid() < 0) return false;
  const int null = open("/dev/null", O_RDWR);
  if (null < 0) return false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (null != fd && dup2(null, fd) < 0) return false;
  }
  if (null > 2) close(null);
  return true;
}

HINSTANCE AsResult(intptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

HMODULE GetModuleHandleA(LPCSTR name) {
  return name == nullptr ? reinterpret_cast<HMODULE>(kModuleHandle) : nullptr;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR filename, DWORD size) {
  if (module != nullptr && module != GetModuleHandleA(nullptr)) {
    lastError = kErrorModNotFound;
    return 0;
  }
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) {
    lastError = ERROR_FILE_NOT_FOUND;
    return 0;
  }
  if (size == 0) {
    lastError = kErrorInsufficientBuffer;
    return 0;
  }
  const DWORD full = static_cast<DWORD>(length);
  if (full >= size) {
    // Cut to the capacity less one, still terminated, as current systems do.
    std::memcpy(filename, path, size - 1);
    filename[size - 1] = '\0';
    lastError = kErrorInsufficientBuffer;
    return size;
  }
  std::memcpy(filename, path, full);
  filename[full] = '\0';
  lastError = 0;
  return full;
}

BOOL PathRemoveFileSpecA(LPSTR path) {
  if (path == nullptr || path[0] == '\0') return FALSE;
  char* last = std::strrchr(path, '/');
  if (last == nullptr) {
    path[0] = '\0';
    return TRUE;
  }
  if (last == path) {
    // The root keeps its separator.
    if (path[1] == '\0') return FALSE;
    path[1] = '\0';
    return TRUE;
  }
  *last = '\0';
  return TRUE;
}

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int) {
  if (verb != nullptr && strcasecmp(verb, "open") != 0) return AsResult(kSeErrNoAssoc);
  if (file == nullptr || file[0] == '\0') return AsResult(SE_ERR_FNF);
  const std::string workingDirectory = directory != nullptr ? directory : "";
  if (!workingDirectory.empty()) {
    struct stat st;
    if (stat(workingDirectory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return AsResult(SE_ERR_PNF);
  }
  bool notExecutable = false;
  const std::string program = FindProgram(file, workingDirectory, notExecutable);
  if (program.empty()) return AsResult(notExecutable ? SE_ERR_ACCESSDENIED : SE_ERR_FNF);

  std::vector<std::string> words = platform::SplitCommandLine(parameters);
  words.insert(words.begin(), program);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // The started program reports a failed exec through this pipe; a
  // successful exec closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return AsResult(SE_ERR_OOM);

  // Started twice removed, so the program is never left as a zombie of ours
  // and is not waited for.
  const pid_t middle = fork();
  if (middle < 0) {
    close(report[0]);
    close(report[1]);
    return AsResult(SE_ERR_OOM);
  }
  if (middle == 0) {
    const pid_t child = fork();
    if (child != 0) _exit(child < 0 ? 1 : 0);
    // The report pipe must survive standard streams being put on /dev/null.
    if (report[1] <= 2) report[1] = fcntl(report[1], F_DUPFD_CLOEXEC, 3);
    int error = 0;
    if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) {
      error = errno == ENOENT ? ENOTDIR : errno;
    } else if (!DetachFromTerminal()) {
      error = errno;
    } else {
      // Nothing of ours (display connection, open files) goes to the program.
      for (int fd = 3; fd < 1024; ++fd) {
        if (fd != report[1]) fcntl(fd, F_SETFD, FD_CLOEXEC);
      }
      execve(program.c_str(), argv.data(), environ);
      error = errno;
    }
    ssize_t ignored = write(report[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return AsResult(SE_ERR_OOM);
  if (got == static_cast<ssize_t>(sizeof error)) return AsResult(ShellErrorFor(error));
  return AsResult(42);
}
