/*
 * Stands in for a display by answering from one shared set of hooks. A test fills the queues
 * first; a modal dialog then takes the next queued command as a posted click, and a file dialog
 * takes the next queued answer. File dialogs and message boxes are recorded and modal dialogs
 * counted, for the test to inspect. Waiting for input, or opening a file dialog with no answer
 * queued, aborts the process.
 */
#include "platform/headless/headless_backend.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/file_dialog.h"

namespace platform {
namespace headless {

Hooks& TestHooks() {
  static Hooks hooks;
  return hooks;
}

namespace {

[[noreturn]] void Stop(const char* what) {
  std::fprintf(stderr, "headless backend: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

std::string JoinFilter(const char* filter) {
  std::string joined;
  if (filter == nullptr) return joined;
  // Each string ends in a null and an empty string ends the list: "Text\0*.txt\0\0" becomes
  // "Text|*.txt".
  for (const char* p = filter; *p != '\0'; p += std::char_traits<char>::length(p) + 1) {
    if (!joined.empty()) joined += '|';
    joined += p;
  }
  return joined;
}

class HeadlessBackend : public Backend {
 public:
  void DialogCreated(HWND dialog) override {
    if (!dialog->modal) return;
    Hooks& hooks = TestHooks();
    ++hooks.modalCount;
    if (!hooks.modalCommands.empty()) {
      // Posted rather than sent, so the click is handled when a message loop fetches it and not
      // inside this call.
      PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(hooks.modalCommands.front(), BN_CLICKED), 0);
      hooks.modalCommands.pop_front();
    }
  }
  void WindowDestroyed(HWND) override {}
  void WindowChanged(HWND) override {}
  void IconChanged(HWND) override {}

  void WaitForEvents() override {
    Stop(
        "the program waits for input, but no message is queued and none can arrive without a display "
        "(a test must post a message or queue an answer, e.g. uitest::QueueModalCommand, first)");
  }
  void Wake() override {}

  int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) override {
    TestHooks().messageBoxes.push_back(MessageBoxRecord{owner, text, caption, type});
    return IDOK;
  }

  BOOL RunFileDialog(OPENFILENAMEA* ofn, bool save, DWORD* extendedError) override {
    Hooks& hooks = TestHooks();
    FileDialogRecord seen;
    seen.save = save;
    seen.owner = ofn->hwndOwner;
    seen.structSize = ofn->lStructSize;
    seen.flags = ofn->Flags;
    seen.filter = JoinFilter(ofn->lpstrFilter);
    seen.defExt = ofn->lpstrDefExt != nullptr ? ofn->lpstrDefExt : "";
    seen.maxFile = ofn->nMaxFile;
    // Recorded before the answer is looked up, so a cancelled dialog leaves a record too.
    hooks.fileDialogs.push_back(seen);
    if (hooks.fileAnswers.empty())
      Stop("a file dialog was opened, but the test queued no answer (uitest::QueueFileAnswer)");
    FileAnswer answer = std::move(hooks.fileAnswers.front());
    hooks.fileAnswers.pop_front();
    *extendedError = 0;
    if (answer.cancel) return FALSE;
    // The extension has to be added before the path is stored in the caller's buffer; several
    // paths, or paths to open, stay as queued.
    if (save && answer.paths.size() == 1)
      answer.paths[0] = ApplyDefaultExtension(answer.paths[0], ofn->lpstrDefExt);
    return StoreFileDialogResult(ofn, answer.paths, extendedError) ? TRUE : FALSE;
  }
};

}  // namespace
}  // namespace headless

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<headless::HeadlessBackend>(); }

}  // namespace platform
