// The test driver on the real platform. A thread-local CBT hook sees every
// top-level window the test's thread creates. Each one gets a short timer:
// WM_TIMER only arrives once the window's modal loop is running and its queue
// is empty, so by then the dialog has finished setting itself up. The timer
// then tells message boxes, file dialogs and the program's own modal dialogs
// apart and answers them the way a user would: through the controls, with
// posted commands.
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/win32_api.h"
#include "tests/support/ui_driver.h"

namespace uitest {
namespace {

// Control ids of the explorer-style file dialog, as listed for dialog
// templates that customise it.
constexpr int kFileTypeCombo = 0x470;  // cmb1
constexpr int kFileNameCombo = 0x47C;  // cmb13
constexpr int kFileNameEdit = 0x480;   // edt1
// A message box's text is the static control with the id -1.
constexpr int kMessageBoxText = 0xFFFF;

constexpr UINT_PTR kTimerId = 0x7E57;
constexpr UINT kTickMs = 10;
// A dialog that is still open this long after it was answered did not accept
// the answer; it is cancelled, so that a test fails instead of hanging.
constexpr DWORD kStuckMs = 5000;
// How long a multiple selection waits for the dialog to show the directory.
constexpr DWORD kNavigateMs = 3000;

enum class Step { kNew, kNavigating, kAnswered };

struct Job {
  Step step = Step::kNew;
  FileAnswer answer;
  DWORD since = 0;
  DWORD lastCancel = 0;
};

struct DriverState {
  std::deque<FileAnswer> fileAnswers;
  std::deque<int> modalCommands;
  std::vector<MessageBoxSeen> boxes;
  std::vector<FileDialogSeen> fileDialogs;
  int modalCount = 0;
  std::map<HWND, Job> jobs;
};

DriverState& State() {
  static DriverState state;
  return state;
}

thread_local HHOOK t_hook = nullptr;

std::string WindowText(HWND hwnd) {
  if (!hwnd) return {};
  const int length = GetWindowTextLengthA(hwnd);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const int got = GetWindowTextA(hwnd, text.data(), length + 1);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

std::string ClassName(HWND hwnd) {
  char name[64] = "";
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

std::string WithoutMnemonics(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != '&') out += c;
  }
  return out;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void PressButton(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool IsFileDialog(HWND hwnd) {
  return GetDlgItem(hwnd, kFileNameCombo) != nullptr || GetDlgItem(hwnd, kFileNameEdit) != nullptr;
}

// The program's own dialogs come from the test executable's resources.
bool IsOwnDialog(HWND hwnd) {
  return reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(hwnd, GWLP_HINSTANCE)) == GetModuleHandleA(nullptr);
}

// A modal dialog disables its owner; the modeless main window has none.
bool IsModal(HWND hwnd) {
  const HWND owner = GetWindow(hwnd, GW_OWNER);
  return owner != nullptr && !IsWindowEnabled(owner);
}

UINT IconStyleOf(HWND box) {
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (lstrcmpiA(ClassName(child).c_str(), "Static") != 0) continue;
    if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) continue;
    // The system icons are shared, so a box showing one holds the very handle
    // that LoadIcon returns.
    const auto icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    if (!icon) return 0;
    if (icon == LoadIconA(nullptr, IDI_WARNING)) return MB_ICONWARNING;
    if (icon == LoadIconA(nullptr, IDI_ERROR)) return MB_ICONERROR;
    if (icon == LoadIconA(nullptr, IDI_INFORMATION)) return MB_ICONINFORMATION;
    if (icon == LoadIconA(nullptr, IDI_QUESTION)) return MB_ICONQUESTION;
    return 0;
  }
  return 0;
}

void AnswerMessageBox(HWND box) {
  MessageBoxSeen seen;
  seen.owner = GetWindow(box, GW_OWNER);
  seen.text = WindowText(GetDlgItem(box, kMessageBoxText));
  seen.caption = WindowText(box);
  seen.type = IconStyleOf(box);
  State().boxes.push_back(seen);
  // Enter on the default button: OK for an OK box, Yes for a question.
  const LRESULT def = SendMessageA(box, DM_GETDEFID, 0, 0);
  PressButton(box, HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK);
}

FileDialogSeen LookAtFileDialog(HWND dialog) {
  FileDialogSeen seen;
  seen.owner = GetWindow(dialog, GW_OWNER);
  seen.save = StartsWith(WithoutMnemonics(WindowText(GetDlgItem(dialog, IDOK))), "Save") ||
              StartsWith(WindowText(dialog), "Save");
  // Only the descriptions of the filter are shown; its patterns are not.
  const HWND types = GetDlgItem(dialog, kFileTypeCombo);
  const int count = types ? static_cast<int>(SendMessageA(types, CB_GETCOUNT, 0, 0)) : 0;
  for (int i = 0; i < count; ++i) {
    const auto length = SendMessageA(types, CB_GETLBTEXTLEN, i, 0);
    if (length == CB_ERR) continue;
    std::string item(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<size_t>(length));
    if (!seen.filter.empty()) seen.filter += '|';
    seen.filter += item;
  }
  return seen;
}

void TypeFileName(HWND dialog, const std::string& text) {
  const int control = GetDlgItem(dialog, kFileNameCombo) ? kFileNameCombo : kFileNameEdit;
  SendMessageA(dialog, CDM_SETCONTROLTEXT, control, reinterpret_cast<LPARAM>(text.c_str()));
  PressButton(dialog, IDOK);
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CurrentFolder(HWND dialog) {
  char folder[MAX_PATH] = "";
  if (SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder)) < 0) return {};
  return folder;
}

bool SameFolder(std::string a, std::string b) {
  while (a.size() > 3 && (a.back() == '\\' || a.back() == '/')) a.pop_back();
  while (b.size() > 3 && (b.back() == '\\' || b.back() == '/')) b.pop_back();
  return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// Several files are picked as a user does it: change into their directory by
// typing it, then type the quoted names.
void TypeNames(HWND dialog, const std::vector<std::string>& paths) {
  std::string names;
  for (const std::string& path : paths) {
    if (!names.empty()) names += ' ';
    names += '"' + NameOf(path) + '"';
  }
  TypeFileName(dialog, names);
}

void StartFileDialog(HWND dialog, Job& job) {
  DriverState& state = State();
  state.fileDialogs.push_back(LookAtFileDialog(dialog));
  job.since = GetTickCount();
  if (state.fileAnswers.empty()) {
    std::fputs("ui_driver: a file dialog opened with no answer queued; cancelled\n", stderr);
    PressButton(dialog, IDCANCEL);
    job.step = Step::kAnswered;
    return;
  }
  job.answer = state.fileAnswers.front();
  state.fileAnswers.pop_front();
  if (job.answer.cancel || job.answer.paths.empty()) {
    PressButton(dialog, IDCANCEL);
    job.step = Step::kAnswered;
  } else if (job.answer.paths.size() == 1) {
    TypeFileName(dialog, job.answer.paths.front());
    job.step = Step::kAnswered;
  } else {
    TypeFileName(dialog, DirectoryOf(job.answer.paths.front()));
    job.step = Step::kNavigating;
  }
}

void StartOwnModalDialog(HWND dialog, Job& job) {
  DriverState& state = State();
  ++state.modalCount;
  int id = IDCANCEL;
  if (!state.modalCommands.empty()) {
    id = state.modalCommands.front();
    state.modalCommands.pop_front();
  }
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  job.step = Step::kAnswered;
  job.since = GetTickCount();
}

void CALLBACK OnTick(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  auto found = State().jobs.find(hwnd);
  if (found == State().jobs.end()) {
    KillTimer(hwnd, id);
    return;
  }
  Job& job = found->second;
  const DWORD now = GetTickCount();
  switch (job.step) {
    case Step::kNew:
      if (ClassName(hwnd) != "#32770") break;
      if (IsFileDialog(hwnd)) {
        StartFileDialog(hwnd, job);
        return;
      }
      if (IsOwnDialog(hwnd)) {
        if (!IsModal(hwnd)) break;
        StartOwnModalDialog(hwnd, job);
        return;
      }
      if (GetDlgItem(hwnd, kMessageBoxText)) {
        AnswerMessageBox(hwnd);
        job.step = Step::kAnswered;
        job.since = now;
        return;
      }
      break;
    case Step::kNavigating:
      if (SameFolder(CurrentFolder(hwnd), DirectoryOf(job.answer.paths.front())) ||
          now - job.since > kNavigateMs) {
        TypeNames(hwnd, job.answer.paths);
        job.step = Step::kAnswered;
        job.since = now;
      }
      return;
    case Step::kAnswered:
      if (now - job.since > kStuckMs && now - job.lastCancel > kStuckMs) {
        std::fprintf(stderr, "ui_driver: dialog \"%s\" still open %lu ms after its answer; cancelled\n",
                     WindowText(hwnd).c_str(), static_cast<unsigned long>(kStuckMs));
        PressButton(hwnd, IDCANCEL);
        job.lastCancel = now;
      }
      return;
  }
  // Not a dialog this driver answers (the main window, helper windows).
  KillTimer(hwnd, id);
  State().jobs.erase(found);
}

LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam) {
  if (code >= 0) {
    const auto hwnd = reinterpret_cast<HWND>(wParam);
    if (code == HCBT_CREATEWND) {
      const auto* create = reinterpret_cast<const CBT_CREATEWNDA*>(lParam);
      if (!(create->lpcs->style & WS_CHILD)) {
        State().jobs[hwnd] = Job{};
        SetTimer(hwnd, kTimerId, kTickMs, OnTick);
      }
    } else if (code == HCBT_DESTROYWND) {
      State().jobs.erase(hwnd);
    }
  }
  return CallNextHookEx(t_hook, code, wParam, lParam);
}

void EnsureHook() {
  if (!t_hook) t_hook = SetWindowsHookExA(WH_CBT, OnCbt, nullptr, GetCurrentThreadId());
}

// Installed on the thread that loads the tests, before any test runs.
const bool g_hookedAtStart = (EnsureHook(), true);

}  // namespace

void Reset() {
  EnsureHook();
  DriverState& state = State();
  state.fileAnswers.clear();
  state.modalCommands.clear();
  state.boxes.clear();
  state.fileDialogs.clear();
  state.modalCount = 0;
}

void QueueFileAnswer(FileAnswer answer) {
  EnsureHook();
  State().fileAnswers.push_back(std::move(answer));
}

void QueueModalCommand(int id) {
  EnsureHook();
  State().modalCommands.push_back(id);
}

std::vector<MessageBoxSeen> TakeMessageBoxes() {
  EnsureHook();
  std::vector<MessageBoxSeen> taken;
  taken.swap(State().boxes);
  return taken;
}

std::vector<FileDialogSeen> TakeFileDialogs() {
  EnsureHook();
  std::vector<FileDialogSeen> taken;
  taken.swap(State().fileDialogs);
  return taken;
}

int TakeModalCount() {
  EnsureHook();
  const int count = State().modalCount;
  State().modalCount = 0;
  return count;
}

}  // namespace uitest
