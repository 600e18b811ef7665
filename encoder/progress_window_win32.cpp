// The progress window on Windows, from the system's own controls: static
// texts, a progress bar from the common controls, push buttons, and a
// read-only edit box for the outcome. The window lives on a thread of its
// own, so that it answers (moves, repaints, takes Cancel) even while the
// encoder spends seconds on one step, such as checking a long list of frames.
#include <windows.h>
// The common controls header needs the types above.
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "encoder/play.h"
#include "encoder/progress_text.h"
#include "encoder/progress_window.h"
#include "encoder/sync.h"
#include "res/resource.h"

namespace roq {
namespace {

const char kClassName[] = "RoqProgressWindow";
constexpr int kTextChars = 72;  // the text's width, in average characters
// Beyond this many lines the outcome scrolls.
constexpr int kMostResultLines = 18;
constexpr int kBarRange = 1000;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr UINT kShowProgress = WM_APP + 1;
constexpr UINT kShowResult = WM_APP + 2;
constexpr UINT kQuit = WM_APP + 3;
constexpr int kPlayId = 100;

// Line breaks as an edit box shows them.
std::string WithCarriageReturns(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// What the encoder's thread hands to the window's, under the lock.
struct Shared {
  Mutex lock;
  std::string headline, status, result, video;
  double fraction = 0;
  Outcome outcome = Outcome::kDone;
  bool progressPosted = false;
};

// The window and its controls; everything but `shared` and the flags is
// touched on the window's thread only.
class Ui {
 public:
  Shared shared;
  std::atomic<bool> cancelled{false}, acknowledged{false};
  HWND window = nullptr;

  bool Create(const std::string& title);
  void Destroy();
  void ShowProgress();
  void ShowResult();
  void Play();
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void MeasureFont();
  std::string Wrap(const std::string& text, int width);
  HWND Child(const char* className, const char* text, DWORD style, int id);
  void Layout(int textHeight);
  void PlaceTexts();

  HWND headline_ = nullptr, status_ = nullptr, result_ = nullptr, bar_ = nullptr;
  HWND cancel_ = nullptr, ok_ = nullptr, play_ = nullptr;
  HFONT font_ = nullptr;
  bool ownFont_ = false;
  HICON bigIcon_ = nullptr, smallIcon_ = nullptr;
  int line_ = 16, charWidth_ = 7, margin_ = 12, gap_ = 8, textWidth_ = 500;
  int buttonWidth_ = 88, buttonHeight_ = 26, barHeight_ = 18;
  int headlineLines_ = 1;
  bool finished_ = false, failed_ = false;
  std::string shownHeadline_, shownStatus_, video_;
};

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* ui = reinterpret_cast<Ui*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (ui == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  return ui->Handle(message, wParam, lParam);
}

LRESULT Ui::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kShowProgress:
      ShowProgress();
      return 0;
    case kShowResult:
      ShowResult();
      return 0;
    case kQuit:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDCANCEL:
          // Esc at the end is an OK, while encoding a Cancel.
          if (!finished_) {
            // The encoder stops at its next frame, or at once while it checks
            // the frames; until then the window says it heard.
            cancelled = true;
            EnableWindow(cancel_, FALSE);
            shownStatus_ = "cancelling...";
            SetWindowTextA(status_, shownStatus_.c_str());
            return 0;
          }
          [[fallthrough]];
        case IDOK:
          if (finished_) {
            acknowledged = true;
            DestroyWindow(window);
          }
          return 0;
        case kPlayId:
          Play();
          return 0;
      }
      break;
    case WM_CLOSE:
      // The close box: a cancel while encoding, an OK at the end.
      cancelled = true;
      if (finished_) {
        acknowledged = true;
        DestroyWindow(window);
      }
      return 0;
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      const bool red = failed_ && reinterpret_cast<HWND>(lParam) == result_;
      SetTextColor(dc, red ? RGB(192, 0, 0) : GetSysColor(COLOR_BTNTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void Ui::MeasureFont() {
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, font_);
  TEXTMETRICA metrics;
  if (GetTextMetricsA(dc, &metrics)) {
    line_ = metrics.tmHeight + metrics.tmExternalLeading;
    charWidth_ = std::max<int>(1, metrics.tmAveCharWidth);
  }
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  margin_ = charWidth_ * 2;
  gap_ = line_ / 2 + 2;
  textWidth_ = charWidth_ * kTextChars;
  buttonWidth_ = charWidth_ * 13;
  buttonHeight_ = line_ * 7 / 4;
  barHeight_ = line_ + 2;
}

std::string Ui::Wrap(const std::string& text, int width) {
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, font_);
  const std::string wrapped = WrapText(text, width, [dc](std::string_view piece) {
    SIZE size{};
    GetTextExtentPoint32A(dc, piece.data(), int(piece.size()), &size);
    return int(size.cx);
  });
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return wrapped;
}

HWND Ui::Child(const char* className, const char* text, DWORD style, int id) {
  HWND child = CreateWindowExA(0, className, text, WS_CHILD | style, 0, 0, 10, 10, window,
                               reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleA(nullptr), nullptr);
  if (child) SendMessageA(child, WM_SETFONT, WPARAM(font_), FALSE);
  return child;
}

// Puts the bar and the buttons below a text block of `textHeight` pixels and
// sizes the window to fit, over the middle of the screen's work area.
void Ui::Layout(int textHeight) {
  const int clientWidth = textWidth_ + 2 * margin_;
  const int barY = margin_ + textHeight + gap_;
  const int buttonY = barY + barHeight_ + gap_;
  const int clientHeight = buttonY + buttonHeight_ + margin_;
  MoveWindow(bar_, margin_, barY, textWidth_, barHeight_, TRUE);
  // The buttons stand in a row from the right edge; one more would be placed
  // to the left of the last.
  int x = clientWidth - margin_;
  for (HWND button : {finished_ ? ok_ : cancel_, play_}) {
    if (button == play_ && video_.empty()) continue;
    x -= buttonWidth_;
    MoveWindow(button, x, buttonY, buttonWidth_, buttonHeight_, TRUE);
    x -= gap_;
  }
  RECT frame{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  const int left = area.left + std::max(0, int(area.right - area.left - width) / 2);
  const int top = area.top + std::max(0, int(area.bottom - area.top - height) / 2);
  SetWindowPos(window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Ui::PlaceTexts() {
  MoveWindow(headline_, margin_, margin_, textWidth_, headlineLines_ * line_, TRUE);
  MoveWindow(status_, margin_, margin_ + headlineLines_ * line_, textWidth_, line_, TRUE);
  Layout((headlineLines_ + 1) * line_);
}

bool Ui::Create(const std::string& title) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  bigIcon_ = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_MAIN), IMAGE_ICON,
                                           GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  smallIcon_ =
      static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_MAIN), IMAGE_ICON,
                                    GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = bigIcon_;
  windowClass.hIconSm = smallIcon_;
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  if (!RegisterClassExA(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

  window = CreateWindowExA(0, kClassName, title.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT, 400, 200,
                           nullptr, nullptr, instance, nullptr);
  if (!window) return false;
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    font_ = CreateFontIndirectA(&metrics.lfMessageFont);
    ownFont_ = font_ != nullptr;
  }
  if (!font_) font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  MeasureFont();

  // SS_NOPREFIX: an '&' in a path is shown, not taken for a mnemonic.
  headline_ = Child("STATIC", "", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, -1);
  status_ = Child("STATIC", "", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, -1);
  bar_ = Child(PROGRESS_CLASSA, "", WS_VISIBLE, -1);
  SendMessageA(bar_, PBM_SETRANGE32, 0, kBarRange);
  cancel_ = Child("BUTTON", "Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);
  ok_ = Child("BUTTON", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
  play_ = Child("BUTTON", "&Play", WS_TABSTOP | BS_PUSHBUTTON, kPlayId);
  if (!headline_ || !status_ || !bar_ || !cancel_ || !ok_ || !play_) {
    DestroyWindow(window);
    window = nullptr;
    return false;
  }
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  PlaceTexts();
  ShowWindow(window, SW_SHOWNORMAL);
  SetForegroundWindow(window);
  UpdateWindow(window);
  return true;
}

void Ui::Destroy() {
  if (ownFont_) DeleteObject(font_);
  if (bigIcon_) DestroyIcon(bigIcon_);
  if (smallIcon_) DestroyIcon(smallIcon_);
}

void Ui::ShowProgress() {
  std::string headline, status;
  double fraction;
  {
    std::lock_guard<Mutex> hold(shared.lock);
    headline = shared.headline;
    status = shared.status;
    fraction = shared.fraction;
    shared.progressPosted = false;
  }
  if (finished_) return;
  if (headline != shownHeadline_) {
    // The window grows or shrinks to the headline's lines: a long path is
    // shown whole, never cut off.
    shownHeadline_ = headline;
    const std::string wrapped = Wrap(headline, textWidth_);
    headlineLines_ = CountLines(wrapped);
    PlaceTexts();
    SetWindowTextA(headline_, WithCarriageReturns(wrapped).c_str());
  }
  if (status != shownStatus_ && !cancelled) {
    shownStatus_ = status;
    SetWindowTextA(status_, status.c_str());
  }
  SendMessageA(bar_, PBM_SETPOS, WPARAM(fraction * kBarRange + 0.5), 0);
}

void Ui::ShowResult() {
  std::string text;
  Outcome outcome;
  {
    std::lock_guard<Mutex> hold(shared.lock);
    text = shared.result;
    outcome = shared.outcome;
    if (outcome == Outcome::kDone) video_ = shared.video;
  }
  finished_ = true;
  failed_ = outcome == Outcome::kFailed;
  // The edit box keeps a few pixels to either side of its text.
  const std::string wrapped = Wrap(text, textWidth_ - 2 * charWidth_);
  const int lines = CountLines(wrapped);
  const bool scrolls = lines > kMostResultLines;
  if (scrolls) textWidth_ += GetSystemMetrics(SM_CXVSCROLL);
  DWORD style = WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_TABSTOP;
  if (scrolls) style |= WS_VSCROLL;
  result_ = Child("EDIT", "", style, -1);
  const int height = std::min(lines, kMostResultLines) * line_ + 4;
  ShowWindow(headline_, SW_HIDE);
  ShowWindow(status_, SW_HIDE);
  if (result_) {
    SetWindowTextA(result_, WithCarriageReturns(wrapped).c_str());
    MoveWindow(result_, margin_, margin_, textWidth_, height, TRUE);
  }
  if (outcome == Outcome::kDone) SendMessageA(bar_, PBM_SETPOS, kBarRange, 0);
  ShowWindow(cancel_, SW_HIDE);
  ShowWindow(ok_, SW_SHOW);
  if (!video_.empty()) ShowWindow(play_, SW_SHOW);
  Layout(height);
  SetWindowTextA(window, ResultTitle(outcome));
  SetFocus(ok_);
  SendMessageA(window, DM_SETDEFID, IDOK, 0);
}

// The player runs its own loop on this thread, with this window still
// answering; afterwards the window waits for OK again.
void Ui::Play() {
  EnableWindow(play_, FALSE);
  std::string why;
  if (!PlayRoq(video_, why)) MessageBoxA(window, why.c_str(), "roq", MB_OK | MB_ICONERROR);
  if (!IsWindow(window)) return;  // closed while the video played
  EnableWindow(play_, TRUE);
  SetForegroundWindow(window);
  SetFocus(ok_);
}

}  // namespace

struct ProgressWindow::Widgets {
  Ui ui;
  std::thread thread;
};

ProgressWindow::ProgressWindow() = default;

ProgressWindow::~ProgressWindow() {
  if (!widgets_ || !widgets_->thread.joinable()) return;
  // Gone without an outcome (the run was cut short): the window goes too.
  PostMessageA(widgets_->ui.window, kQuit, 0, 0);
  widgets_->thread.join();
}

bool ProgressWindow::Open(const std::string& title) {
  auto widgets = std::make_unique<Widgets>();
  Ui& ui = widgets->ui;
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!ready) return false;
  bool created = false;
  widgets->thread = std::thread([&ui, &created, ready, title] {
    created = ui.Create(title);
    SetEvent(ready);
    if (!created) return;
    // Tab, Enter and Esc work as in a dialog box.
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
      if (!IsDialogMessageA(ui.window, &message)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
    }
    ui.Destroy();
  });
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
  if (!created) {
    widgets->thread.join();
    return false;
  }
  widgets_ = std::move(widgets);
  return true;
}

bool ProgressWindow::Update(double fraction, const std::string& headline, const std::string& status) {
  Ui& ui = widgets_->ui;
  bool post = false;
  {
    std::lock_guard<Mutex> hold(ui.shared.lock);
    ui.shared.headline = headline;
    ui.shared.status = status;
    ui.shared.fraction = fraction;
    // One message waiting is enough: it shows whatever is newest.
    post = !ui.shared.progressPosted;
    ui.shared.progressPosted = true;
  }
  if (post) PostMessageA(ui.window, kShowProgress, 0, 0);
  return !ui.cancelled;
}

void ProgressWindow::ShowResult(Outcome outcome, const std::string& text) {
  Ui& ui = widgets_->ui;
  {
    std::lock_guard<Mutex> hold(ui.shared.lock);
    ui.shared.result = text;
    ui.shared.outcome = outcome;
  }
  PostMessageA(ui.window, kShowResult, 0, 0);
  // The window's thread ends once OK is pressed.
  widgets_->thread.join();
}

void ProgressWindow::OfferPlay(const std::string& video) {
  std::lock_guard<Mutex> hold(widgets_->ui.shared.lock);
  widgets_->ui.shared.video = video;
}

}  // namespace roq
