// The system calls of the layer on POSIX: the program's own path, removing a
// path's last part, splitting parameters and starting a program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/system/command_line.h"
#include "platform/win32_api.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(GetModuleFileName, GivesTheRunningProgramAndCutsToTheCapacity) {
  char path[4096];
  // A null handle asks for the running program itself. On Linux the kernel's link /proc/self/exe
  // gives the path to compare with.
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  EXPECT_EQ(std::string(path), fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(length, std::strlen(path));

  char small[8];
  // A path that does not fit is cut to 7 characters and a terminator. The result is then the
  // capacity, not the length, which is how a caller detects the cut.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
  EXPECT_EQ(std::string(small), std::string(path).substr(0, 7));
  // Any handle but null is refused with 0, as this layer has no other modules to name.
  EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(0x1234), path, sizeof path), 0u);
}

// The function edits the buffer in place and returns whether it changed anything. The root stays
// as it is, a bare name becomes empty, and a trailing slash counts as an empty last part, so
// "/a/b/" loses just the slash.
TEST(PathRemoveFileSpec, RemovesTheLastPartAndKeepsTheRoot) {
  const struct {
    const char* in;
    const char* out;
    BOOL changed;
  } cases[] = {
      {"/usr/bin/filmwright", "/usr/bin", TRUE},
      {"/filmwright", "/", TRUE},
      {"/", "/", FALSE},
      {"name", "", TRUE},
      {"", "", FALSE},
      {"/a/b/", "/a/b", TRUE},
  };
  for (const auto& c : cases) {
    char path[64];
    std::strcpy(path, c.in);
    EXPECT_EQ(PathRemoveFileSpecA(path), c.changed) << c.in;
    EXPECT_STREQ(path, c.out) << c.in;
  }
}

// Backslashes are special only before a quote: two and a quote give one backslash and open or
// close quoting, one and a quote give a plain quote character. Elsewhere they stay. A pair of
// quotes with nothing inside is an empty argument, and shell characters are ordinary text.
TEST(SplitCommandLine, SplitsAsTheCRuntimeDoes) {
  using V = std::vector<std::string>;
  const struct {
    const char* in;
    V out;
  } cases[] = {
      {"RoQ.param", V{"RoQ.param"}},
      {"  a   b\tc ", V{"a", "b", "c"}},
      {"\"with space\" x", V{"with space", "x"}},
      {"a\\\\\"b c\"", V{"a\\b c"}},
      {"a\\\"b", V{"a\"b"}},
      {"a\\b", V{"a\\b"}},
      {"\"\"", V{""}},
      {"; rm -rf / $(x) `y` | z", V{";", "rm", "-rf", "/", "$(x)", "`y`", "|", "z"}},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::SplitCommandLine(c.in), c.out) << c.in;
}

class ShellExecute : public ::testing::Test {
 protected:
  // A script that records its arguments and working directory.
  std::string MakeProgram(const std::string& name, bool executable = true) {
    // The script writes to a relative path, so the file appears in dir_ only if the program was
    // started there. Brackets around each argument show where one ends and the next begins.
    const std::string path =
        dir_.Write(name, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > started.txt\n");
    if (executable) chmod(path.c_str(), 0755);
    return path;
  }
  // The returned handle is really a number: above 32 means started, otherwise it is an SE_ERR
  // code.
  INT_PTR Start(const char* file, const char* parameters, const std::string& directory) {
    return reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", file, parameters, directory.c_str(), SW_SHOWNORMAL));
  }
  // ShellExecuteA returns without waiting for the program, so its output has to be waited for. On
  // a timeout the result is empty and the caller's comparison fails.
  std::string Started() {
    if (!testing_support::WaitForFile(dir_.File("started.txt"), 10000)) return "";
    return testing_support::ReadFileBytes(dir_.File("started.txt"));
  }
  testing_support::TempDir dir_;
};

TEST_F(ShellExecute, StartsTheProgramInTheDirectoryWithoutAShell) {
  MakeProgram("tool");
  EXPECT_GT(Start("tool", "RoQ.param \"two words\" $(touch hacked) ;", dir_.path().string()), 32);
  EXPECT_EQ(Started(),
            fs::canonical(dir_.path()).string() + "\n[RoQ.param]\n[two words]\n[$(touch]\n[hacked)]\n[;]\n");
  // Checked after Started(), when the program has run; a shell would have executed the touch by
  // then.
  EXPECT_FALSE(fs::exists(dir_.File("hacked")));
}

TEST_F(ShellExecute, FindsTheNameWithoutExeEnding) {
  MakeProgram("roq");
  EXPECT_GT(Start("roq.exe", "RoQ.param", dir_.path().string()), 32);
  EXPECT_NE(Started().find("[RoQ.param]"), std::string::npos);
}

TEST_F(ShellExecute, ReportsTheDocumentedErrors) {
  MakeProgram("plain", false);
  EXPECT_EQ(Start("missing.exe", "", dir_.path().string()), SE_ERR_FNF);
  EXPECT_EQ(Start("plain", "", dir_.path().string()), SE_ERR_ACCESSDENIED);
  // The missing directory is reported ahead of the missing execute permission.
  EXPECT_EQ(Start("plain", "", dir_.File("no-such-dir")), SE_ERR_PNF);
}

// Which of roq.exe and roq, in the working directory or on the PATH, is
// started for "roq.exe"; a file that is not executable is passed over.
TEST_F(ShellExecute, LooksForTheEncoderInTheDocumentedOrder) {
  struct Place {
    const char* file;
    bool executable;
  };
  const struct {
    std::vector<Place> present;
    const char* started;
  } cases[] = {
      {{{"here/roq.exe", true}, {"here/roq", true}, {"path/roq.exe", true}, {"path/roq", true}},
       "here/roq.exe"},
      {{{"here/roq", true}, {"path/roq.exe", true}, {"path/roq", true}}, "here/roq"},
      {{{"path/roq.exe", true}, {"path/roq", true}}, "path/roq.exe"},
      {{{"path/roq", true}}, "path/roq"},
      {{{"here/roq.exe", false}, {"here/roq", true}, {"path/roq.exe", true}}, "here/roq"},
      {{{"here/roq.exe", false}, {"here/roq", false}, {"path/roq.exe", false}, {"path/roq", true}},
       "path/roq"},
  };
  const char* oldPath = std::getenv("PATH");
  // Copied, because setenv may invalidate the pointer that getenv returned.
  const std::string savedPath = oldPath != nullptr ? oldPath : "";
  for (const auto& c : cases) {
    // A new directory for each case, so that a started.txt from the last one cannot be mistaken
    // for this one's.
    testing_support::TempDir dir;
    fs::create_directory(dir.path() / "here");
    fs::create_directory(dir.path() / "path");
    for (const Place& place : c.present) {
      // Each script writes its own place, so the content of the file tells which candidate ran.
      const std::string path =
          dir.Write(place.file, std::string("#!/bin/sh\necho ") + place.file + " > ../started.txt\n");
      chmod(path.c_str(), place.executable ? 0755 : 0644);
    }
    setenv("PATH", (dir.File("path") + ":/usr/bin:/bin").c_str(), 1);
    // The PATH copy writes beside "here" too: it is started in that directory.
    const INT_PTR result = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", "roq.exe", "RoQ.param", dir.File("here").c_str(), SW_SHOWNORMAL));
    // Restored before the checks, since a failing ASSERT leaves the test at once.
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_GT(result, 32) << c.started;
    ASSERT_TRUE(testing_support::WaitForFile(dir.File("started.txt"), 10000)) << c.started;
    EXPECT_EQ(testing_support::ReadFileBytes(dir.File("started.txt")), std::string(c.started) + "\n");
  }
}

// Started from a terminal, the program still gets none: its standard streams
// are /dev/null and it leads a session of its own without a controlling one.
TEST_F(ShellExecute, GivesTheProgramNoTerminal) {
  // The streams are read through /proc/$$, the script's own process, because inside $(...) output
  // is a pipe. The sed removes the process name, which may contain spaces; after it, field 4 is
  // the session and field 5 the terminal.
  const std::string path =
      dir_.Write("tool",
                 "#!/bin/sh\n"
                 "streams=\"$(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1) $(readlink /proc/$$/fd/2)\"\n"
                 "session=$(sed 's/.*) //' /proc/$$/stat | cut -d' ' -f4)\n"
                 "terminal=$(sed 's/.*) //' /proc/$$/stat | cut -d' ' -f5)\n"
                 "{ (: </dev/tty) 2>/dev/null && opened=yes || opened=no; } 2>/dev/null\n"
                 "[ \"$session\" = $$ ] && leader=yes || leader=no\n"
                 "echo \"$streams leader=$leader tty=$terminal devtty=$opened\" > started.txt\n");
  chmod(path.c_str(), 0755);

  // O_NOCTTY keeps the test process from taking this terminal as its own.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // Copied before the fork, as ptsname returns a buffer that later calls may overwrite.
  const std::string slaveName = ptsname(master);
  const std::string directory = dir_.path().string();
  // A child acts as the starter, so that the test runner keeps its own session and streams.
  const pid_t starter = fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    // A process with a terminal of its own on all three streams, as a shell gives.
    setsid();
    const int slave = open(slaveName.c_str(), O_RDWR);
    // Only a session leader without a terminal can take one, hence the setsid first. The exit
    // codes 3, 4 and 5 tell which step failed, and _exit skips the test framework's cleanup in the
    // child.
    if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(3);
    for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
    if (!isatty(0) || !isatty(2)) _exit(4);
    const INT_PTR result = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", "tool", "", directory.c_str(), SW_SHOWNORMAL));
    _exit(result > 32 ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(starter, &status, 0), starter);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Started(), "/dev/null /dev/null /dev/null leader=yes tty=0 devtty=no\n");
  // Kept open until the output is in, because closing the master hangs up the terminal.
  close(master);
}

TEST_F(ShellExecute, LeavesNoChildToWaitFor) {
  MakeProgram("tool");
  ASSERT_GT(Start("tool", "", dir_.path().string()), 32);
  // Waits until the program has written its file; the content does not matter here.
  Started();
  // Everything started was reaped or handed on: no child of ours remains.
  errno = 0;
  // A result of 0 would mean that a child is still running, and a positive one that a finished
  // child was left unreaped. Only -1 with ECHILD means there is none.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
