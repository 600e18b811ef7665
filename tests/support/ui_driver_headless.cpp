// The test driver for the headless backend: answers are queued in its hooks.
#include "platform/headless/headless_backend.h"
#include "tests/support/ui_driver.h"

namespace uitest {

using platform::headless::TestHooks;

// Replaces the whole hook object, so every field goes back to its default value.
void Reset() { TestHooks() = platform::headless::Hooks{}; }

void QueueFileAnswer(FileAnswer answer) {
  // The parameter is this function's own copy, so its paths can be moved out.
  TestHooks().fileAnswers.push_back(platform::headless::FileAnswer{answer.cancel, std::move(answer.paths)});
}

void QueueModalCommand(int id) { TestHooks().modalCommands.push_back(id); }

std::vector<MessageBoxSeen> TakeMessageBoxes() {
  std::vector<MessageBoxSeen> seen;
  // Copies each record into the driver's own type; the list is then emptied, so a second call
  // returns only newer boxes.
  for (const auto& box : TestHooks().messageBoxes)
    seen.push_back({box.owner, box.text, box.caption, box.type});
  TestHooks().messageBoxes.clear();
  return seen;
}

std::vector<FileDialogSeen> TakeFileDialogs() {
  std::vector<FileDialogSeen> seen;
  for (const auto& d : TestHooks().fileDialogs)
    seen.push_back({d.save, d.owner, d.structSize, d.flags, d.filter, d.defExt, d.maxFile});
  TestHooks().fileDialogs.clear();
  return seen;
}

int TakeModalCount() {
  const int count = TestHooks().modalCount;
  // Zeroed after reading: two dialogs give 2, and the next call gives 0.
  TestHooks().modalCount = 0;
  return count;
}

}  // namespace uitest
