/*
 * Runs another program to its end and hands back its exit code, polls the disk until a file has
 * content, and finds the folder the current executable lies in. The functions share no state.
 * Starting a process and finding the executable differ by platform, so each has a Windows branch
 * and another for the rest.
 */
#include "tests/support/run_program.h"

#include <chrono>
#include <filesystem>
#include <thread>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace testing_support {

int RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
#ifdef _WIN32
  // The C runtime joins the words into one command line; quote each so that
  // spaces and empty words survive.
  std::vector<std::string> quoted;
  for (const std::string& word : words) {
    std::string q = "\"";
    for (char c : word) {
      if (c == '"') q += '\\';
      q += c;
    }
    q += '"';
    quoted.push_back(q);
  }
  std::vector<const char*> argv;
  for (const std::string& word : quoted) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  const intptr_t code = _spawnv(_P_WAIT, program.c_str(), argv.data());
  return static_cast<int>(code);
#else
  std::vector<char*> argv;
  // The pointers lead into words, so words must stay unchanged until the child is spawned.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  // A child ended by a signal has no exit code and gives -1, the same as a failed start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

bool WaitForFile(const std::string& path, int milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    std::error_code error;
    // file_size returns a huge value on failure, so the error test is what rejects a file that
    // vanished after exists.
    if (std::filesystem::exists(path, error) && std::filesystem::file_size(path, error) > 0 && !error) {
      // Give the writer a moment to finish its last line.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return true;
    }
    // The clock is read after the look, so a wait of 0 still checks once.
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string OwnDirectory() {
#ifdef _WIN32
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path().string();
#else
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
#endif
}

}  // namespace testing_support
