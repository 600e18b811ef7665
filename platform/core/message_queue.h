// The thread's message queue.
#pragma once

#include "platform/win32_decls.h"

namespace platform {

// Takes the next message for any window without waiting: a posted message,
// or WM_QUIT once PostQuitMessage was called and nothing else is queued.
bool TakeMessage(MSG* msg);
// Waits in the backend until a message is queued, then takes it.
void WaitForMessage(MSG* msg);
// Drops posted messages for a window that is being destroyed.
void RemoveQueuedMessagesFor(HWND window);

}  // namespace platform
