// Building dialogs from parsed templates, for CreateDialogParamA,
// DialogBoxParamA and for tests that build a dialog without a resource.
#pragma once

#include "platform/core/window.h"

namespace platform {

// Creates the dialog and one control per template item, tells the backend,
// sends WM_INITDIALOG with param, and shows the dialog when the template says
// WS_VISIBLE. The template must outlive the dialog. Returns nullptr when the
// template's menu cannot be loaded or the procedure destroyed the dialog
// while it was being initialised.
HWND CreateDialogFromTemplate(const DialogTemplate& dialogTemplate, HINSTANCE instance, HWND owner,
                              DLGPROC proc, LPARAM param, bool modal);

// Runs a modal dialog already created with modal == true: disables the owner,
// shows the dialog, dispatches messages until EndDialog, destroys it and
// enables the owner again. Returns the value given to EndDialog.
INT_PTR RunModalDialog(HWND dialog);

}  // namespace platform
