// The play window on Windows: a window of the system's own, drawn with GDI.
#include <windows.h>

#include <chrono>
#include <vector>

#include "encoder/play_window.h"

namespace roq {
namespace {

// Fits two text lines of 18 pixels, which Paint puts at 4 and 23 below the picture.
constexpr int kStatusHeight = 44;
constexpr UINT_PTR kTimerId = 1;
// Windows raises timer periods under 10 ms to 10. That does no harm, as Tick works out the due
// frame from the clock and not from the number of ticks.
constexpr UINT kTickMs = 5;
const char kClassName[] = "RoqPlayWindow";

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Lives on the stack of RunPlayWindow; the window procedure reaches it through the window's user
// data.
struct Player {
  const Movie* movie = nullptr;
  Playback* playback = nullptr;
  std::string note;
  int scale = 1, width = 0;
  std::vector<uint8_t> bgrx;
  BITMAPINFO info = {};
  bool closed = false;
  std::string title;

  void Refresh(HWND hwnd) {
    // Converted at scale 1 whatever the window's scale, since StretchDIBits does the enlarging;
    // the buffer thus matches the size given in the bitmap header.
    PictureToPixels(playback->Shown(), 1, PixelOrder::kBgrx, bgrx);
    const std::string name = BaseName(movie->path);
    const std::string now =
        (playback->AtEnd() && !playback->Playing() ? "roq: played " : "roq: play ") + name;
    if (now != title) {
      title = now;
      SetWindowTextA(hwnd, title.c_str());
    }
    // Only marks the window for painting, without an erase first; that would flicker, and Paint
    // fills the whole client area.
    InvalidateRect(hwnd, nullptr, FALSE);
  }
};

void Paint(HWND hwnd, Player& p) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  // The client area starts at 0, so its right edge is its width: a 320 pixel picture in a 480
  // pixel window gets a margin of 80 on each side.
  const int w = p.movie->width * p.scale, h = p.movie->height * p.scale, left = (client.right - w) / 2;
  // The margins beside a narrow picture, then the picture scaled by whole steps.
  RECT side = {0, 0, left, h};
  FillRect(dc, &side, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  side = {left + w, 0, client.right, h};
  FillRect(dc, &side, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Repeats pixels instead of blending them, so the enlarged picture keeps hard edges.
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, left, 0, w, h, 0, 0, p.movie->width, p.movie->height, p.bgrx.data(), &p.info,
                DIB_RGB_COLORS, SRCCOPY);
  RECT bar = {0, h, client.right, client.bottom};
  FillRect(dc, &bar, GetSysColorBrush(COLOR_BTNFACE));
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  const std::string status = p.playback->StatusLine();
  const std::string help = p.note + "      " + kPlayKeys;
  RECT line = {8, h + 4, client.right - 8, h + 22};
  // Without DT_NOPREFIX an ampersand in the text would be taken as an underline mark.
  DrawTextA(dc, status.c_str(), -1, &line, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  line = {8, h + 23, client.right - 8, h + 41};
  DrawTextA(dc, help.c_str(), -1, &line, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  EndPaint(hwnd, &ps);
}

// True when the key was used; other keys go on to the default handling.
bool Press(HWND hwnd, Player& p, WPARAM key) {
  PlayKey action;
  switch (key) {
    case VK_SPACE:
      action = PlayKey::kPause;
      break;
    case VK_RIGHT:
      action = PlayKey::kNext;
      break;
    case VK_LEFT:
      action = PlayKey::kPrevious;
      break;
    case VK_HOME:
    // Key messages carry virtual key codes, so this one covers both r and R.
    case 'R':
      action = PlayKey::kRestart;
      break;
    case VK_ESCAPE:
      // WM_DESTROY is handled inside this call, so the window is gone on return and must not be
      // refreshed.
      DestroyWindow(hwnd);
      return true;
    default:
      return false;
  }
  p.playback->Press(action, Now());
  p.Refresh(hwnd);
  return true;
}

LRESULT CALLBACK PlayWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null until WM_CREATE stores it. Windows sends some messages before that one, and they must
  // reach the default handling without touching p.
  auto* p = reinterpret_cast<Player*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_CREATE:
      p = static_cast<Player*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p));
      SetTimer(hwnd, kTimerId, kTickMs, nullptr);
      return 0;
    case WM_TIMER: {
      const bool wasPlaying = p->playback->Playing();
      if (p->playback->Tick(Now()) || wasPlaying != p->playback->Playing()) p->Refresh(hwnd);
      return 0;
    }
    case WM_KEYDOWN:
      if (Press(hwnd, *p, wParam)) return 0;
      break;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_PAINT:
      Paint(hwnd, *p);
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd, kTimerId);
      // Ends the loop in RunPlayWindow. A quit message would also end any outer loop on this
      // thread.
      p->closed = true;
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

bool RunPlayWindow(const Movie& movie, Playback& playback, const std::string& note, std::string& error) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc = {};
  // A class stays registered while the process runs, so a second play finds it here; registering
  // the same name twice would fail.
  if (!GetClassInfoA(instance, kClassName, &wc)) {
    wc.lpfnWndProc = PlayWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    wc.lpszClassName = kClassName;
    if (!RegisterClassA(&wc)) {
      error = "cannot play " + movie.path + ": the window class cannot be registered";
      return false;
    }
  }
  Player p;
  p.movie = &movie;
  p.playback = &playback;
  p.note = note;
  p.info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  p.info.bmiHeader.biWidth = movie.width;
  p.info.bmiHeader.biHeight = -movie.height;  // top row first
  p.info.bmiHeader.biPlanes = 1;
  // Four bytes a pixel, as PictureToPixels writes them, also keep each row a multiple of 4 bytes,
  // which bitmaps require.
  p.info.bmiHeader.biBitCount = 32;
  p.info.bmiHeader.biCompression = BI_RGB;

  // No sizing border and no maximise box: the scale is worked out once, so the window's size must
  // stay as it is.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT work;
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
    work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // Adjusting an empty rectangle leaves just the size of the borders and title bar, which is taken
  // off the room for the picture.
  RECT frame = {0, 0, 0, 0};
  AdjustWindowRect(&frame, style, FALSE);
  const int frameW = frame.right - frame.left, frameH = frame.bottom - frame.top;
  p.scale = ScaleToFit(movie.width, movie.height, work.right - work.left - frameW,
                       work.bottom - work.top - frameH - kStatusHeight);
  const int w = movie.width * p.scale, h = movie.height * p.scale;
  RECT size = {0, 0, w < 480 ? 480 : w, h + kStatusHeight};
  AdjustWindowRect(&size, style, FALSE);
  // The playback and the pixels are made ready before the window exists, because it can be asked
  // to paint from the moment it is shown.
  playback.Start(Now());
  PictureToPixels(playback.Shown(), 1, PixelOrder::kBgrx, p.bgrx);
  p.title = "roq: play " + BaseName(movie.path);
  // The last argument comes back in WM_CREATE as lpCreateParams.
  HWND hwnd = CreateWindowExA(0, kClassName, p.title.c_str(), style, work.left, work.top,
                              size.right - size.left, size.bottom - size.top, nullptr, nullptr, instance, &p);
  if (!hwnd) {
    error = "cannot play " + movie.path + ": the window cannot be opened";
    return false;
  }
  ShowWindow(hwnd, SW_SHOWNORMAL);
  UpdateWindow(hwnd);
  SetForegroundWindow(hwnd);
  // A loop of its own, so that closing this window ends only this loop.
  MSG msg;
  int got = 0;
  // GetMessage gives 0 for a quit message and -1 on an error; both leave the loop with the window
  // still open.
  while (!p.closed && (got = GetMessageA(&msg, nullptr, 0, 0)) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (!p.closed) {
    // The thread was told to quit (the window it was opened from went away):
    // this window goes, and the loop that started it hears the news too.
    DestroyWindow(hwnd);
    // GetMessage has taken the quit message off the queue, so it is posted again with its exit
    // code. After an error there is none to pass on.
    if (got == 0) PostQuitMessage(int(msg.wParam));
  }
  return true;
}

}  // namespace roq
