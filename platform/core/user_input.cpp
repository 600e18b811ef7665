// Input reported by a backend, turned into the messages the platform would send.
#include "platform/core/core.h"

namespace platform {
namespace {

// Input reaches a control only while it and its dialog accept it.
bool AcceptsInput(HWND window) {
  for (HWND w = window; w != nullptr; w = w->parent)
    if (!IsLiveWindow(w) || !w->enabled) return false;
  return true;
}

void Notify(HWND control, WORD code) {
  if (control->parent != nullptr)
    PostMessageA(control->parent, WM_COMMAND, MAKEWPARAM(control->id, code),
                 reinterpret_cast<LPARAM>(control));
}

}  // namespace

void UserClicked(HWND control) {
  if (!AcceptsInput(control)) return;
  // Only an automatic check box changes its own mark; a plain one leaves that to its dialog.
  if (control->kind == WindowKind::CheckBox && (control->style & 0x0F) == BS_AUTOCHECKBOX) {
    control->check = control->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    NotifyChanged(control);
  }
  if (control->kind == WindowKind::PushButton || control->kind == WindowKind::CheckBox)
    Notify(control, BN_CLICKED);
}

void UserEditedText(HWND control, const char* text) {
  if (!AcceptsInput(control)) return;
  control->text = text != nullptr ? text : "";
  Notify(control, EN_CHANGE);
}

void UserSelected(HWND listBox, int index) {
  if (!AcceptsInput(listBox) || listBox->kind != WindowKind::ListBox) return;
  if (index < LB_ERR || index >= listBox->items.Count()) return;
  if (listBox->curSel == index) return;
  listBox->curSel = index;
  if ((listBox->style & LBS_NOTIFY) != 0) Notify(listBox, LBN_SELCHANGE);
}

void UserChoseMenuItem(HWND dialog, int commandId) {
  if (!AcceptsInput(dialog)) return;
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(commandId, 0), 0);
}

void UserClosed(HWND dialog) {
  if (!AcceptsInput(dialog)) return;
  PostMessageA(dialog, WM_CLOSE, 0, 0);
}

void UserPressedKey(HWND dialog, int virtualKey) {
  // Only the modal loop runs the dialog manager's keyboard handling; a modeless
  // dialog gets it only from a loop that asks for it, which the program's does not.
  if (!AcceptsInput(dialog) || !dialog->modal) return;
  if (virtualKey == VK_ESCAPE) {
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    if (cancel == nullptr || cancel->enabled)
      PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
  } else if (virtualKey == VK_RETURN) {
    HWND ok = GetDlgItem(dialog, IDOK);
    if (ok == nullptr || ok->enabled)
      PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
  }
}

}  // namespace platform
