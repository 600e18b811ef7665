// The system calls of the layer on POSIX: the program's own path, removing a
// path's last part, splitting parameters and starting a program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  EXPECT_EQ(std::string(path), fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(length, std::strlen(path));

  char small[8];
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
  EXPECT_EQ(std::string(small), std::string(path).substr(0, 7));
  EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(0x1234), path, sizeof path), 0u);
}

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
    const std::string path =
        dir_.Write(name, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > started.txt\n");
    if (executable) chmod(path.c_str(), 0755);
    return path;
  }
  INT_PTR Start(const char* file, const char* parameters, const std::string& directory) {
    return reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", file, parameters, directory.c_str(), SW_SHOWNORMAL));
  }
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
  EXPECT_EQ(Start("plain", "", dir_.File("no-such-dir")), SE_ERR_PNF);
}

TEST_F(ShellExecute, LeavesNoChildToWaitFor) {
  MakeProgram("tool");
  ASSERT_GT(Start("tool", "", dir_.path().string()), 32);
  Started();
  // Everything started was reaped or handed on: no child of ours remains.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
