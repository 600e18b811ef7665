// The window registry and the functions on windows as such.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/core/backend.h"
#include "platform/core/core.h"
#include "platform/core/message_queue.h"

namespace platform {
namespace {

// Tracks every window the program creates and carries out the calls that deliver messages to
// windows, query or change them and destroy them. NewWindow enters a window in the live set, and
// the other functions check that set before they touch a handle. Destruction takes a window out of
// the set but only parks it in the graveyard, because calls further up the stack may still hold
// the pointer. Deliver and DestroyWindow both raise deliveryDepth, and whichever brings it back to
// zero frees the parked windows.
struct Registry {
  std::unordered_set<HWND> live;
  std::vector<HWND> dialogs;    // live dialogs in creation order
  std::vector<HWND> graveyard;  // destroyed, freed once no delivery is running
  int deliveryDepth = 0;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

void FreeGraveyard() {
  Registry& r = TheRegistry();
  for (HWND w : r.graveyard) delete w;
  r.graveyard.clear();
}

}  // namespace

HINSTANCE ProgramModule() { return GetModuleHandleA(nullptr); }

HWND NewWindow(WindowKind kind) {
  HWND window = new HWND__;
  window->kind = kind;
  TheRegistry().live.insert(window);
  if (kind == WindowKind::Dialog) TheRegistry().dialogs.push_back(window);
  return window;
}

// Looks the pointer up without dereferencing it, so a handle whose window was already freed can be
// passed.
bool IsLiveWindow(HWND window) { return window != nullptr && TheRegistry().live.count(window) != 0; }

// Returns a copy, so a caller can destroy dialogs while it loops over the result.
std::vector<HWND> LiveDialogs() { return TheRegistry().dialogs; }

LRESULT Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsLiveWindow(window)) return 0;
  Registry& r = TheRegistry();
  ++r.deliveryDepth;
  LRESULT result = 0;
  bool handled = false;
  if (window->proc != nullptr) {
    result = window->proc(window, message, wParam, lParam);
    // A dialog procedure's nonzero result means it handled the message.
    handled = result != 0;
  }
  // The procedure may have destroyed the window, in which case the default handling is skipped.
  // The raised depth keeps the memory valid until this call ends.
  if (!handled && IsLiveWindow(window)) result = DefaultMessage(window, message, wParam, lParam);
  if (--r.deliveryDepth == 0) FreeGraveyard();
  return result;
}

void NotifyChanged(HWND window) {
  if (IsLiveWindow(window)) CurrentBackend().WindowChanged(window);
}

// The enabled and visible fields hold the current state, so the two matching bits in the stored
// style are masked out and rebuilt from them. The window is not checked here; callers must pass a
// live one.
uint32_t CurrentStyle(HWND window) {
  uint32_t style = window->style & ~static_cast<uint32_t>(WS_VISIBLE | WS_DISABLED);
  if (window->visible) style |= WS_VISIBLE;
  if (!window->enabled) style |= WS_DISABLED;
  return style;
}

namespace {

void Unregister(HWND window) {
  Registry& r = TheRegistry();
  r.live.erase(window);
  r.dialogs.erase(std::remove(r.dialogs.begin(), r.dialogs.end(), window), r.dialogs.end());
  window->destroyed = true;
  RemoveQueuedMessagesFor(window);
  r.graveyard.push_back(window);
}

// Must run with deliveryDepth raised, as DestroyWindow does: the loop reads the owner of dialogs
// that an earlier pass may have destroyed. Each delivery can run code that destroys this same
// window, hence the repeated liveness checks. Only the root is reported to the backend; children
// pass false.
void DestroyTree(HWND window, bool tellBackend) {
  // Windows it owns go first, as the platform destroys owned popups before their owner.
  for (HWND dialog : LiveDialogs())
    if (dialog->owner == window && IsLiveWindow(dialog)) DestroyWindow(dialog);
  if (!IsLiveWindow(window)) return;
  window->visible = false;
  Deliver(window, WM_DESTROY, 0, 0);
  if (!IsLiveWindow(window)) return;
  for (HWND child : window->children) DestroyTree(child, false);
  // The last message a window receives, once its children are gone.
  Deliver(window, WM_NCDESTROY, 0, 0);
  if (!IsLiveWindow(window)) return;
  if (tellBackend) CurrentBackend().WindowDestroyed(window);
  Unregister(window);
}

}  // namespace

}  // namespace platform

using namespace platform;

BOOL DestroyWindow(HWND window) {
  if (!IsLiveWindow(window)) return FALSE;
  Registry& r = TheRegistry();
  // Held across the whole teardown; otherwise the first nested Deliver would drop the depth to
  // zero and free windows still in use here.
  ++r.deliveryDepth;
  if (window->parent != nullptr && IsLiveWindow(window->parent)) {
    auto& siblings = window->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
  }
  DestroyTree(window, true);
  if (--r.deliveryDepth == 0) FreeGraveyard();
  return TRUE;
}

BOOL IsWindow(HWND window) { return IsLiveWindow(window) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND window) {
  for (HWND w = window; w != nullptr; w = w->parent) {
    if (!IsLiveWindow(w) || !w->visible) return FALSE;
  }
  return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
  if (!IsLiveWindow(window)) return FALSE;
  const bool wasVisible = window->visible;
  window->visible = command != SW_HIDE;
  if (window->visible != wasVisible) NotifyChanged(window);
  return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) { return IsLiveWindow(window) ? TRUE : FALSE; }

HWND GetParent(HWND window) {
  if (!IsLiveWindow(window)) return nullptr;
  // A popup's "parent" is its owner.
  return window->parent != nullptr ? window->parent : window->owner;
}

// The handle points into the menu the window shares ownership of, so the caller must not free it.
HMENU GetMenu(HWND window) {
  if (!IsLiveWindow(window) || window->menu == nullptr) return nullptr;
  return reinterpret_cast<HMENU>(const_cast<Menu*>(window->menu.get()));
}

LONG GetWindowLongA(HWND window, int index) {
  if (!IsLiveWindow(window)) return 0;
  switch (index) {
    case GWL_STYLE:
      return static_cast<LONG>(CurrentStyle(window));
    case GWL_ID:
      return window->id;
    case GWL_HINSTANCE:
      return static_cast<LONG>(reinterpret_cast<uintptr_t>(window->instance));
    default:
      return 0;
  }
}

int GetWindowTextA(HWND window, LPSTR text, int capacity) {
  if (text == nullptr || capacity <= 0) return 0;
  if (!IsLiveWindow(window)) {
    text[0] = '\0';
    return 0;
  }
  return static_cast<int>(
      SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(capacity), reinterpret_cast<LPARAM>(text)));
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  if (!IsLiveWindow(window)) return FALSE;
  return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  if (!IsLiveWindow(window)) return FALSE;
  const bool wasDisabled = !window->enabled;
  window->enabled = enable != FALSE;
  // Equality means a change: a disabled window (wasDisabled true) now enabled gives true == true,
  // while disabling an already disabled one gives false == true and no notice.
  if (window->enabled == wasDisabled) NotifyChanged(window);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) { return IsLiveWindow(window) && window->enabled ? TRUE : FALSE; }
