// How roq.exe shows a run on Windows. Started with a console of its own, as
// Filmwright starts it, it shows its window and waits for OK at the end;
// with --no-window it never does and ends by itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/encoder/input_fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

struct Outcome {
  DWORD exitCode = 0;
  bool sawWindow = false;
  std::string lastTitle;
  bool ended = false;
};

struct Search {
  DWORD process;
  HWND found;
};

BOOL CALLBACK FindOwnWindow(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char className[64] = "";
  GetClassNameA(window, className, sizeof className);
  if (process == search->process && std::string(className) == "RoqProgressWindow" &&
      IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// Starts roq.exe with a console of its own and presses OK on its window once
// the window's title tells the outcome.
Outcome RunWithOwnConsole(const std::string& arguments, const std::string& directory) {
  Outcome run;
  const std::string program = testing_support::OwnDirectory() + "\\roq.exe";
  std::string commandLine = "\"" + program + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                      nullptr, directory.c_str(), &startup, &process)) {
    ADD_FAILURE() << "could not start " << program;
    return run;
  }
  for (int waited = 0; waited < 60000; waited += 100) {
    if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) {
      run.ended = true;
      break;
    }
    Search search{process.dwProcessId, nullptr};
    EnumWindows(FindOwnWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found) continue;
    run.sawWindow = true;
    char title[128] = "";
    GetWindowTextA(search.found, title, sizeof title);
    run.lastTitle = title;
    if (run.lastTitle.rfind("roq: ", 0) == 0) PostMessageA(search.found, WM_COMMAND, IDOK, 0);
  }
  if (!run.ended) TerminateProcess(process.hProcess, 99);
  WaitForSingleObject(process.hProcess, 10000);
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return run;
}

class RoqOnWindows : public ::testing::Test {
 protected:
  void WriteJob(const std::string& name, int frames) {
    roq::RgbImage image{16, 16, std::vector<uint8_t>(16 * 16 * 3, 90)};
    std::string job = "INPUT_DIR .\nFILENAME  " + name + ".roq\nINPUT\n";
    for (int i = 0; i < frames; ++i) {
      const std::string frame = "f" + std::to_string(100 + i) + ".tga";
      ASSERT_TRUE(fixtures::WriteFile(dir_.File(frame), fixtures::Tga24(image)));
      job += frame + "\n";
    }
    dir_.Write(name + ".param", job + "END_INPUT");
  }
  testing_support::TempDir dir_;
};

TEST_F(RoqOnWindows, WithAConsoleOfItsOwnShowsTheWindowUntilOk) {
  WriteJob("shown", 3);
  const Outcome run = RunWithOwnConsole("shown.param", dir_.path().string());
  EXPECT_TRUE(run.ended);
  EXPECT_TRUE(run.sawWindow);
  EXPECT_EQ(run.lastTitle, "roq: done");
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_GT(testing_support::ReadFileBytes(dir_.File("shown.roq")).size(), 0u);
}

TEST_F(RoqOnWindows, AFailedJobShowsItsErrorInTheWindow) {
  dir_.Write("empty.param", "INPUT_DIR \nFILENAME  \nINPUT\nEND_INPUT");
  const Outcome run = RunWithOwnConsole("empty.param", dir_.path().string());
  EXPECT_TRUE(run.sawWindow);
  EXPECT_EQ(run.lastTitle, "roq: failed");
  EXPECT_EQ(run.exitCode, 1u);
}

TEST_F(RoqOnWindows, NoWindowNeverShowsItAndEndsByItself) {
  WriteJob("quiet", 3);
  const Outcome run = RunWithOwnConsole("--no-window quiet.param", dir_.path().string());
  EXPECT_TRUE(run.ended);
  EXPECT_FALSE(run.sawWindow);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_GT(testing_support::ReadFileBytes(dir_.File("quiet.roq")).size(), 0u);
}

}  // namespace
