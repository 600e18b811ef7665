// How roq.exe shows a run on Windows. Started with a console of its own, as
// Filmwright starts it, it shows its window and waits for OK at the end;
// with --no-window it never does and ends by itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/encoder/input_fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

// What polling saw of one run. When `ended` is false the process was killed, or never started, and
// `exitCode` is not its own.
struct Outcome {
  DWORD exitCode = 0;
  bool sawWindow = false;
  std::string lastTitle;
  bool ended = false;
};

// Passed through EnumWindows to the callback: `process` goes in, `found` comes out and stays null
// when no window matches.
struct Search {
  DWORD process;
  HWND found;
};

// Matches on process, class and visibility together, so a window of another roq.exe or one still
// hidden does not count. Returning FALSE stops the enumeration at the first match.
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
  // The quoted program path is repeated as the first word because the child takes that as argv[0];
  // the quotes keep a path with spaces in one piece.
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
    // This wait is also the pause between two looks at the window, so the loop gives up after 600
    // rounds, about a minute.
    if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) {
      run.ended = true;
      break;
    }
    Search search{process.dwProcessId, nullptr};
    EnumWindows(FindOwnWindow, reinterpret_cast<LPARAM>(&search));
    // The window may not be up yet, or may never come; both just lead to another round.
    if (!search.found) continue;
    run.sawWindow = true;
    char title[128] = "";
    GetWindowTextA(search.found, title, sizeof title);
    run.lastTitle = title;
    // Other titles mean the run is still going. Posting does not wait for the window to answer,
    // and a later round posts again if the process is still there.
    if (run.lastTitle.rfind("roq: ", 0) == 0) PostMessageA(search.found, WM_COMMAND, IDOK, 0);
  }
  if (!run.ended) TerminateProcess(process.hProcess, 99);
  // TerminateProcess only starts the ending. Without this wait the exit code could still read as
  // STILL_ACTIVE.
  WaitForSingleObject(process.hProcess, 10000);
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return run;
}

// Runs roq.exe with its standard error in `errorFile`, as a program that keeps
// what it says would; the exit code, or -1 when it did not end.
long RunWithErrorsIn(const std::string& arguments, const std::string& directory,
                     const std::string& errorFile) {
  const std::string program = testing_support::OwnDirectory() + "\\roq.exe";
  std::string commandLine = "\"" + program + "\" " + arguments;
  // The child can write to the file only if the handle is inheritable here and CreateProcessA is
  // also told to inherit handles.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE errors = CreateFileA(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (errors == INVALID_HANDLE_VALUE) return -1;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // Replaces all three standard handles at once: no input, and output and errors together in one
  // file.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = errors;
  startup.hStdError = errors;
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, directory.c_str(), &startup, &process);
  // The child holds its own inherited copy, so this one can go whether or not the start succeeded.
  CloseHandle(errors);
  if (!started) return -1;
  long code = -1;
  DWORD exitCode = 0;
  // A run longer than a minute is killed, and `code` keeps its -1.
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0 &&
      GetExitCodeProcess(process.hProcess, &exitCode))
    code = long(exitCode);
  else
    TerminateProcess(process.hProcess, 99);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

class RoqOnWindows : public ::testing::Test {
 protected:
  // Writes `frames` equal grey pictures, f100.tga onwards, and the job that lists them in order.
  // INPUT_DIR is the current directory, so the program must be started in `dir_`.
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
  // A run killed for hanging would give 99, so this also shows that OK ended it.
  EXPECT_EQ(run.exitCode, 1u);
}

TEST_F(RoqOnWindows, NoWindowNeverShowsItAndEndsByItself) {
  WriteJob("quiet", 3);
  const Outcome run = RunWithOwnConsole("--no-window quiet.param", dir_.path().string());
  // OK is posted only to a window that was found, so here nothing helped the process to end.
  EXPECT_TRUE(run.ended);
  EXPECT_FALSE(run.sawWindow);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_GT(testing_support::ReadFileBytes(dir_.File("quiet.roq")).size(), 0u);
}

// The process ends as soon as the video is made, its workers still there:
// what it says and its exit code must be out all the same.
TEST_F(RoqOnWindows, MadeOverAnEarlierVideoItsLastLineSaysSoAndItEndsWithZero) {
  WriteJob("over", 12);
  dir_.Write("over.roq", "an earlier video");
  const std::string errors = dir_.File("errors.txt");
  EXPECT_EQ(RunWithErrorsIn("--no-window --threads 4 over.param", dir_.path().string(), errors), 0);
  const std::string text = testing_support::ReadFileBytes(errors);
  // Finds the start of the last line that begins with "roq: "; the checks below look from there
  // on.
  const size_t last = text.rfind("\nroq: ");
  ASSERT_NE(last, std::string::npos) << text;
  EXPECT_EQ(text.compare(last, 11, "\nroq: made "), 0) << text;
  // 12 frames at 30 per second last 0.40 s.
  EXPECT_NE(text.find("16x16, 12 frames, 0.40 s without sound", last), std::string::npos) << text;
  // The closing line break shows that the last line was written out in full before the process
  // ended.
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << text;
  // The earlier file held 16 bytes, so a larger one cannot be that file left as it was.
  EXPECT_GT(testing_support::ReadFileBytes(dir_.File("over.roq")).size(), 16u);
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}

}  // namespace
