// A dialog with the main window's form controls, built without a template,
// for tests of the form that need no resources.
#pragma once

#include "platform/win32_api.h"

namespace uitest {

// The list box (122), the three edit boxes (123, 124, and 125 created
// disabled) and the plain check box (126), with the main window's styles.
// The dialog has no procedure and stays hidden; DestroyWindow ends it.
HWND MakeFormDialogByHand();

}  // namespace uitest
