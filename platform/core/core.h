// The core's own bookkeeping, shared by its source files and the backends:
// which handles are live windows, the default handling of messages, and the
// helpers that keep backends informed.
#pragma once

#include "platform/core/window.h"

namespace platform {

// The handle GetModuleHandleA(nullptr) gives: the program's one module.
HINSTANCE ProgramModule();

// A new window in the model, registered as live.
HWND NewWindow(WindowKind kind);
// Whether the handle names a live window. Never dereferences it.
bool IsLiveWindow(HWND window);
// Every live dialog, in creation order.
std::vector<HWND> LiveDialogs();

// What the platform does with a message when no procedure handled it: the
// built-in behaviour of the standard controls and of dialogs.
LRESULT DefaultMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Delivers a message to the window's procedure and, when it is not handled,
// to the default handling. Keeps destroyed windows' memory alive while any
// delivery is in progress, so a procedure may destroy its own window.
LRESULT Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Tells the backend that the window's visible state changed.
void NotifyChanged(HWND window);

// A window's style as GetWindowLongA reports it: the template's style with
// WS_VISIBLE and WS_DISABLED following the current state.
uint32_t CurrentStyle(HWND window);

}  // namespace platform
