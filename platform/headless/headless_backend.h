// The backend without a display: nothing is drawn, and a test answers what
// would be put in front of a user. Input can only come from posted messages,
// so waiting with nothing queued is a test's mistake and stops the process
// with a message instead of hanging.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/backend.h"

namespace platform {

std::unique_ptr<Backend> MakeHeadlessBackend();

namespace headless {

struct FileAnswer {
  bool cancel = false;
  std::vector<std::string> paths;
};

struct FileDialogRecord {
  bool save = false;
  HWND owner = nullptr;
  DWORD structSize = 0;
  DWORD flags = 0;
  std::string filter;  // pairs joined by '|'
  std::string defExt;
  DWORD maxFile = 0;
};

struct MessageBoxRecord {
  HWND owner = nullptr;
  std::string text;
  std::string caption;
  UINT type = 0;
};

// What tests have queued and what the program has shown so far.
struct Hooks {
  std::deque<FileAnswer> fileAnswers;
  std::deque<int> modalCommands;
  std::vector<FileDialogRecord> fileDialogs;
  std::vector<MessageBoxRecord> messageBoxes;
  int modalCount = 0;
};

Hooks& TestHooks();

}  // namespace headless
}  // namespace platform
