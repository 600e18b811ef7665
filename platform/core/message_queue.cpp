/*
 * Keeps posted messages in one first-in, first-out queue and hands them to message loops, while
 * sent and dispatched messages go straight to Deliver. Quitting is a flag beside the queue, not an
 * entry in it. Posting and quitting wake the backend, and a waiting call alternates between trying
 * to take a message and waiting in the backend.
 */
#include "platform/core/message_queue.h"

#include <deque>

#include "platform/core/backend.h"
#include "platform/core/core.h"

namespace platform {
namespace {

struct Queue {
  std::deque<MSG> posted;
  bool quitPending = false;
  int quitCode = 0;
};

Queue& TheQueue() {
  static Queue queue;
  return queue;
}

// A window filter also accepts messages for its direct children, but not for deeper descendants. A
// range of 0 to 0 means no message filter.
bool Matches(const MSG& msg, HWND window, UINT first, UINT last) {
  if (window != nullptr && msg.hwnd != window && (msg.hwnd == nullptr || msg.hwnd->parent != window))
    return false;
  if (first == 0 && last == 0) return true;
  return msg.message >= first && msg.message <= last;
}

bool TakeMatching(MSG* msg, HWND window, UINT first, UINT last) {
  Queue& q = TheQueue();
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (Matches(*it, window, first, last)) {
      *msg = *it;
      q.posted.erase(it);
      return true;
    }
  }
  // The quit message is generated only when nothing else is waiting.
  if (q.quitPending && q.posted.empty()) {
    q.quitPending = false;
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<WPARAM>(q.quitCode);
    return true;
  }
  return false;
}

}  // namespace

bool TakeMessage(MSG* msg) { return TakeMatching(msg, nullptr, 0, 0); }

void WaitForMessage(MSG* msg) {
  while (!TakeMessage(msg)) CurrentBackend().WaitForEvents();
}

// Matches reads the parent through a queued handle, so entries for a destroyed window must not
// stay behind.
void RemoveQueuedMessagesFor(HWND window) {
  auto& posted = TheQueue().posted;
  std::erase_if(posted, [window](const MSG& m) { return m.hwnd == window; });
}

}  // namespace platform

using namespace platform;

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window != nullptr && !IsLiveWindow(window)) return FALSE;
  MSG msg{};
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  TheQueue().posted.push_back(msg);
  CurrentBackend().Wake();
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  Queue& q = TheQueue();
  q.quitPending = true;
  q.quitCode = exitCode;
  CurrentBackend().Wake();
}

BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last) {
  // -1 is neither TRUE nor FALSE, so a loop that tests only for nonzero keeps running on this
  // error.
  if (msg == nullptr || (window != nullptr && !IsLiveWindow(window))) return -1;
  while (!TakeMatching(msg, window, first, last)) CurrentBackend().WaitForEvents();
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
  if (msg == nullptr || msg->hwnd == nullptr) return 0;
  return Deliver(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Deliver(window, message, wParam, lParam);
}
