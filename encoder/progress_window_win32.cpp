// The progress window on Windows, from the system's own controls: static
// texts, a progress bar from the common controls, push buttons, and a
// read-only edit box for the outcome.
#include <windows.h>
// The common controls header needs the types above.
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "encoder/progress_text.h"
#include "encoder/progress_window.h"
#include "res/resource.h"

namespace roq {
namespace {

const char kClassName[] = "RoqProgressWindow";
constexpr int kTextChars = 72;  // the text's width, in average characters
constexpr int kHeadlineLines = 1;
// Beyond this many lines the outcome scrolls.
constexpr int kMostResultLines = 18;
constexpr int kBarRange = 1000;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// Line breaks as an edit box shows them.
std::string WithCarriageReturns(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// What the window procedure reads and the buttons report.
struct WindowState {
  HWND result = nullptr;
  bool cancelled = false, acknowledged = false, finished = false, failed = false;
};

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* w = reinterpret_cast<WindowState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (w == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDCANCEL:
          // Esc at the end is an OK, while encoding a Cancel.
          if (w->finished)
            w->acknowledged = true;
          else
            w->cancelled = true;
          return 0;
        case IDOK:
          if (w->finished) w->acknowledged = true;
          return 0;
      }
      break;
    case WM_CLOSE:
      w->cancelled = true;
      w->acknowledged = true;
      return 0;
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      const bool red = w->failed && reinterpret_cast<HWND>(lParam) == w->result;
      SetTextColor(dc, red ? RGB(192, 0, 0) : GetSysColor(COLOR_BTNTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

struct ProgressWindow::Widgets {
  HWND window = nullptr;
  HWND headline = nullptr, status = nullptr, bar = nullptr;
  HWND cancel = nullptr, ok = nullptr;
  HFONT font = nullptr;
  bool ownFont = false;
  HICON bigIcon = nullptr, smallIcon = nullptr;
  int line = 16, charWidth = 7, margin = 12, gap = 8, textWidth = 500;
  int buttonWidth = 88, buttonHeight = 26, barHeight = 18;
  int headlineLines = kHeadlineLines;
  WindowState state;
  std::string rawHeadline, status_;

  void MeasureFont() {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA metrics;
    if (GetTextMetricsA(dc, &metrics)) {
      line = metrics.tmHeight + metrics.tmExternalLeading;
      charWidth = std::max<int>(1, metrics.tmAveCharWidth);
    }
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    margin = charWidth * 2;
    gap = line / 2 + 2;
    textWidth = charWidth * kTextChars;
    buttonWidth = charWidth * 13;
    buttonHeight = line * 7 / 4;
    barHeight = line + 2;
  }

  std::string Wrap(const std::string& text, int width) {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    const std::string wrapped = WrapText(text, width, [dc](std::string_view piece) {
      SIZE size{};
      GetTextExtentPoint32A(dc, piece.data(), int(piece.size()), &size);
      return int(size.cx);
    });
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return wrapped;
  }

  HWND Child(const char* className, const char* text, DWORD style, int id) {
    HWND child = CreateWindowExA(0, className, text, WS_CHILD | style, 0, 0, 10, 10, window,
                                 reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleA(nullptr), nullptr);
    if (child) SendMessageA(child, WM_SETFONT, WPARAM(font), FALSE);
    return child;
  }

  // Puts the bar and the buttons below a text block of `textHeight` pixels
  // and sizes the window to fit, over the middle of the screen's work area.
  void Layout(int textHeight) {
    const int clientWidth = textWidth + 2 * margin;
    const int barY = margin + textHeight + gap;
    const int buttonY = barY + barHeight + gap;
    const int clientHeight = buttonY + buttonHeight + margin;
    MoveWindow(bar, margin, barY, textWidth, barHeight, TRUE);
    // The buttons stand in a row from the right edge; one more would be
    // placed to the left of the last.
    int x = clientWidth - margin;
    for (HWND button : {cancel, ok}) {
      if (button == cancel && state.finished) continue;
      if (button == ok && !state.finished) continue;
      x -= buttonWidth;
      MoveWindow(button, x, buttonY, buttonWidth, buttonHeight, TRUE);
      x -= gap;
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

  void PlaceTexts() {
    MoveWindow(headline, margin, margin, textWidth, headlineLines * line, TRUE);
    MoveWindow(status, margin, margin + headlineLines * line, textWidth, line, TRUE);
    Layout((headlineLines + 1) * line);
  }

  // Handles what is waiting without blocking; Tab, Enter and Esc work as in a dialog.
  void Pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (!IsDialogMessageA(window, &message)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
    }
  }
};

ProgressWindow::ProgressWindow() = default;

ProgressWindow::~ProgressWindow() {
  if (!widgets_) return;
  Widgets& w = *widgets_;
  if (w.window) {
    SetWindowLongPtrA(w.window, GWLP_USERDATA, 0);
    DestroyWindow(w.window);
  }
  if (w.ownFont) DeleteObject(w.font);
  if (w.bigIcon) DestroyIcon(w.bigIcon);
  if (w.smallIcon) DestroyIcon(w.smallIcon);
}

bool ProgressWindow::Open(const std::string& title) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  auto widgets = std::make_unique<Widgets>();
  Widgets& w = *widgets;
  w.bigIcon = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_MAIN), IMAGE_ICON,
                                            GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  w.smallIcon =
      static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_MAIN), IMAGE_ICON,
                                    GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = w.bigIcon;
  windowClass.hIconSm = w.smallIcon;
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  if (!RegisterClassExA(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

  w.window = CreateWindowExA(0, kClassName, title.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT, 400, 200,
                             nullptr, nullptr, instance, nullptr);
  if (!w.window) return false;
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    w.font = CreateFontIndirectA(&metrics.lfMessageFont);
    w.ownFont = w.font != nullptr;
  }
  if (!w.font) w.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  w.MeasureFont();

  // SS_NOPREFIX: an '&' in a path is shown, not taken for a mnemonic.
  w.headline = w.Child("STATIC", "", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, -1);
  w.status = w.Child("STATIC", "", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, -1);
  w.bar = w.Child(PROGRESS_CLASSA, "", WS_VISIBLE, -1);
  SendMessageA(w.bar, PBM_SETRANGE32, 0, kBarRange);
  w.cancel = w.Child("BUTTON", "Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);
  w.ok = w.Child("BUTTON", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
  if (!w.headline || !w.status || !w.bar || !w.cancel || !w.ok) {
    DestroyWindow(w.window);
    return false;
  }
  SetWindowLongPtrA(w.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&w.state));
  w.PlaceTexts();
  ShowWindow(w.window, SW_SHOWNORMAL);
  SetForegroundWindow(w.window);
  UpdateWindow(w.window);
  widgets_ = std::move(widgets);
  widgets_->Pump();
  return true;
}

bool ProgressWindow::Update(double fraction, const std::string& headline, const std::string& status) {
  Widgets& w = *widgets_;
  if (headline != w.rawHeadline) {
    // The window grows or shrinks to the headline's lines: a long path is
    // shown whole, never cut off.
    w.rawHeadline = headline;
    const std::string wrapped = w.Wrap(headline, w.textWidth);
    w.headlineLines = CountLines(wrapped);
    w.PlaceTexts();
    SetWindowTextA(w.headline, WithCarriageReturns(wrapped).c_str());
  }
  if (status != w.status_) {
    w.status_ = status;
    SetWindowTextA(w.status, status.c_str());
  }
  SendMessageA(w.bar, PBM_SETPOS, WPARAM(fraction * kBarRange + 0.5), 0);
  w.Pump();
  return !w.state.cancelled;
}

void ProgressWindow::ShowResult(Outcome outcome, const std::string& text) {
  Widgets& w = *widgets_;
  w.state.finished = true;
  w.state.failed = outcome == Outcome::kFailed;
  // The edit box keeps a few pixels to either side of its text.
  const std::string wrapped = w.Wrap(text, w.textWidth - 2 * w.charWidth);
  const int lines = CountLines(wrapped);
  const bool scrolls = lines > kMostResultLines;
  if (scrolls) w.textWidth += GetSystemMetrics(SM_CXVSCROLL);
  DWORD style = WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_TABSTOP;
  if (scrolls) style |= WS_VSCROLL;
  HWND result = w.Child("EDIT", "", style, -1);
  w.state.result = result;
  const int height = std::min(lines, kMostResultLines) * w.line + 4;
  ShowWindow(w.headline, SW_HIDE);
  ShowWindow(w.status, SW_HIDE);
  if (result) {
    SetWindowTextA(result, WithCarriageReturns(wrapped).c_str());
    MoveWindow(result, w.margin, w.margin, w.textWidth, height, TRUE);
  }
  if (outcome == Outcome::kDone) SendMessageA(w.bar, PBM_SETPOS, kBarRange, 0);
  ShowWindow(w.cancel, SW_HIDE);
  ShowWindow(w.ok, SW_SHOW);
  w.Layout(height);
  SetWindowTextA(w.window, ResultTitle(outcome));
  SetFocus(w.ok);
  SendMessageA(w.window, DM_SETDEFID, IDOK, 0);
  w.state.acknowledged = false;
  MSG message;
  while (!w.state.acknowledged && GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageA(w.window, &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
}

}  // namespace roq
