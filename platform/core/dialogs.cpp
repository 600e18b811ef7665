// Dialogs from templates, modal and modeless, and the icons and menus they use.
#include <cstdio>
#include <map>
#include <memory>

#include "platform/core/backend.h"
#include "platform/core/core.h"
#include "platform/core/dialog.h"
#include "platform/core/message_queue.h"

namespace platform {
namespace {

// Standard numbers for the resource types looked up here. FindResource matches a type by number,
// so a resource whose type is a name is not found through these.
constexpr uint16_t kTypeMenu = 4;
constexpr uint16_t kTypeDialog = 5;
constexpr uint16_t kTypeGroupIcon = 14;

// Only classAtom decides, because ReadItemClass fills it in for a predefined class given by name
// too. A button's low four style bits hold its type: style 0x50010003 & 0x0F is 3,
// BS_AUTOCHECKBOX, so a CheckBox. Button types without a case become PushButton.
WindowKind KindOf(const DialogItem& item) {
  switch (item.classAtom) {
    case 0x0080:
      switch (item.style & 0x0F) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
          return WindowKind::CheckBox;
        case BS_GROUPBOX:
          return WindowKind::GroupBox;
        default:
          return WindowKind::PushButton;
      }
    case 0x0081:
      return WindowKind::Edit;
    case 0x0082:
      return WindowKind::Static;
    case 0x0083:
      return WindowKind::ListBox;
    default:
      return WindowKind::Other;
  }
}

// The integer test has to come before the string is read: MAKEINTRESOURCEA(101) is a pointer whose
// value is 101, with no characters behind it. It prints as "101".
std::string NameForMessage(LPCSTR name) {
  if (name == nullptr) return "(none)";
  if (IS_INTRESOURCE(name)) return std::to_string(reinterpret_cast<uintptr_t>(name));
  return name;
}

std::string NameForMessage(const ResName& name) { return name.isId ? std::to_string(name.id) : name.text; }

// Prints the reason on each failing call, so the loaders below can simply return nullptr.
const std::vector<ResEntry>* Resources() {
  std::string error;
  const std::vector<ResEntry>* entries = ProgramResources(&error);
  if (entries == nullptr) std::fprintf(stderr, "The program's resources are unusable: %s\n", error.c_str());
  return entries;
}

// Parsed forms are kept per resource: the embedded resources live as long as the program.
const DialogTemplate* LoadDialogTemplate(LPCSTR name) {
  // Entries work as keys by address because ProgramResources parses once and keeps the same
  // vector. Dialogs hold a bare pointer to their template, so what is cached here is not removed.
  static std::map<const ResEntry*, std::unique_ptr<DialogTemplate>> cache;
  const std::vector<ResEntry>* entries = Resources();
  if (entries == nullptr) return nullptr;
  const ResEntry* entry = FindResource(*entries, kTypeDialog, name);
  if (entry == nullptr) {
    std::fprintf(stderr, "The program has no dialog template %s.\n", NameForMessage(name).c_str());
    return nullptr;
  }
  // Looking up the key creates an empty slot. If parsing fails the slot stays null, and the next
  // call parses and reports again.
  auto& slot = cache[entry];
  if (slot == nullptr) {
    std::string error;
    std::optional<DialogTemplate> parsed = ParseDialogTemplate(entry->data, &error);
    if (!parsed) {
      std::fprintf(stderr, "Dialog template %s is malformed: %s\n", NameForMessage(name).c_str(),
                   error.c_str());
      return nullptr;
    }
    slot = std::make_unique<DialogTemplate>(std::move(*parsed));
  }
  return slot.get();
}

// Dialogs with the same menu share one parsed Menu; the cache holds a reference of its own, so it
// outlives them.
std::shared_ptr<const Menu> LoadMenuResource(const ResName& name) {
  static std::map<const ResEntry*, std::shared_ptr<const Menu>> cache;
  const std::vector<ResEntry>* entries = Resources();
  if (entries == nullptr) return nullptr;
  // Turns the parsed name back into the pointer form FindResource takes: an id travels in the
  // pointer's low 16 bits, a name as its text.
  const ResEntry* entry =
      FindResource(*entries, kTypeMenu, name.isId ? MAKEINTRESOURCEA(name.id) : name.text.c_str());
  if (entry == nullptr) {
    std::fprintf(stderr, "The program has no menu %s.\n", NameForMessage(name).c_str());
    return nullptr;
  }
  auto& slot = cache[entry];
  if (slot == nullptr) {
    std::string error;
    std::optional<Menu> parsed = ParseMenuTemplate(entry->data, &error);
    if (!parsed) {
      std::fprintf(stderr, "Menu %s is malformed: %s\n", NameForMessage(name).c_str(), error.c_str());
      return nullptr;
    }
    slot = std::make_shared<const Menu>(std::move(*parsed));
  }
  return slot;
}

// Children stand in template order, so this is the first enabled WS_TABSTOP item of the template.
// Visibility is not considered, and a dialog without such a control yields nullptr.
HWND FirstTabStop(HWND dialog) {
  for (HWND child : dialog->children)
    if ((child->style & WS_TABSTOP) != 0 && child->enabled) return child;
  return nullptr;
}

// Cleared when a file dialog starts, handed to the backend to fill in, and read by
// CommDlgExtendedError. It describes the latest call only.
DWORD g_lastFileDialogError = 0;

// Accepts two structure sizes, the older short form and the full one. Any other size, or a null
// pointer, fails before the backend is reached.
BOOL RunFileDialog(OPENFILENAMEA* ofn, bool save) {
  g_lastFileDialogError = 0;
  if (ofn == nullptr ||
      (ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400A && ofn->lStructSize != sizeof(OPENFILENAMEA))) {
    g_lastFileDialogError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  HWND owner = IsLiveWindow(ofn->hwndOwner) ? ofn->hwndOwner : nullptr;
  // Like every modal window, the dialog disables its owner while it is open.
  const bool reenable = owner != nullptr && EnableWindow(owner, FALSE) == FALSE;
  const BOOL chosen = CurrentBackend().RunFileDialog(ofn, save, &g_lastFileDialogError);
  // An owner that was already disabled, for example by an outer modal dialog, stays disabled.
  if (reenable) EnableWindow(owner, TRUE);
  return chosen;
}

}  // namespace

HWND CreateDialogFromTemplate(const DialogTemplate& t, HINSTANCE instance, HWND owner, DLGPROC proc,
                              LPARAM param, bool modal) {
  // The menu is loaded before any window exists, so a failure here leaves nothing to undo.
  std::shared_ptr<const Menu> menu;
  if (t.hasMenu) {
    menu = LoadMenuResource(t.menu);
    if (menu == nullptr) return nullptr;
  }
  HWND dialog = NewWindow(WindowKind::Dialog);
  // The dialog manager gives every dialog the 3-D look, and a window that is
  // not a child always clips its siblings.
  dialog->style = t.style | DS_3DLOOK | ((t.style & WS_CHILD) == 0 ? WS_CLIPSIBLINGS : 0);
  dialog->exStyle = t.exStyle;
  dialog->x = t.x;
  dialog->y = t.y;
  dialog->cx = t.cx;
  dialog->cy = t.cy;
  dialog->text = t.caption;
  dialog->enabled = (t.style & WS_DISABLED) == 0;
  dialog->owner = IsLiveWindow(owner) ? owner : nullptr;
  dialog->instance = instance;
  dialog->proc = proc;
  dialog->dialogTemplate = &t;
  dialog->menu = std::move(menu);
  dialog->modal = modal;
  // Positions and sizes are copied in the template's own units. The order of the items becomes the
  // order of children, which FirstTabStop depends on.
  for (const DialogItem& item : t.items) {
    HWND control = NewWindow(KindOf(item));
    control->id = static_cast<int>(item.id);
    control->style = item.style;
    control->exStyle = item.exStyle;
    control->x = item.x;
    control->y = item.y;
    control->cx = item.cx;
    control->cy = item.cy;
    // A text given as an ordinal is a resource number, not characters, so the control's text is
    // left alone.
    if (item.textOrdinal == 0) control->text = item.text;
    control->enabled = (item.style & WS_DISABLED) == 0;
    control->visible = (item.style & WS_VISIBLE) != 0;
    control->parent = dialog;
    control->instance = instance;
    dialog->children.push_back(control);
  }
  // Comes after all controls are attached and before WM_INITDIALOG, so the backend knows the
  // complete dialog by the time the procedure starts changing it.
  CurrentBackend().DialogCreated(dialog);
  if (proc != nullptr) {
    SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(FirstTabStop(dialog)), param);
    // The procedure may have destroyed the dialog, so the handle is tested before anything below
    // touches it.
    if (!IsLiveWindow(dialog)) return nullptr;
  }
  // The template's WS_VISIBLE shows the dialog once it is initialised.
  if ((t.style & WS_VISIBLE) != 0) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

INT_PTR RunModalDialog(HWND dialog) {
  // Read now because the dialog may be gone when the owner has to be enabled again.
  HWND owner = dialog->owner;
  // EnableWindow returns whether the window was disabled before, so FALSE means this call did the
  // disabling and must undo it.
  const bool reenable = owner != nullptr && EnableWindow(owner, FALSE) == FALSE;
  // When the procedure called EndDialog during WM_INITDIALOG, the dialog is not shown, the loop
  // body does not run and the stored result is returned.
  if (!dialog->ended) ShowWindow(dialog, SW_SHOWNORMAL);
  bool quit = false;
  int quitCode = 0;
  // A dispatched message can destroy the dialog, so liveness is tested before ended is read.
  // Messages for other windows are dispatched here as well.
  while (IsLiveWindow(dialog) && !dialog->ended) {
    MSG msg;
    WaitForMessage(&msg);
    if (msg.message == WM_QUIT) {
      // The quit message ends the modal loop and is posted again for the outer loop.
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
      break;
    }
    DispatchMessageA(&msg);
  }
  // Stays 0 when the dialog was destroyed without EndDialog or when WM_QUIT broke the loop before
  // a result was set.
  INT_PTR result = 0;
  if (IsLiveWindow(dialog)) {
    result = dialog->result;
    DestroyWindow(dialog);
  }
  if (reenable && IsLiveWindow(owner)) EnableWindow(owner, TRUE);
  // Posted last, after the dialog is destroyed and its owner restored, so the outer loop meets the
  // quit with this dialog cleaned up.
  if (quit) PostQuitMessage(quitCode);
  return result;
}

}  // namespace platform

using namespace platform;

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  const DialogTemplate* t = LoadDialogTemplate(templateName);
  return t != nullptr ? CreateDialogFromTemplate(*t, instance, owner, proc, param, false) : nullptr;
}

// Returns -1 when the template or its menu cannot be loaded, or when the procedure destroyed the
// dialog during initialisation.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  const DialogTemplate* t = LoadDialogTemplate(templateName);
  if (t == nullptr) return -1;
  HWND dialog = CreateDialogFromTemplate(*t, instance, owner, proc, param, true);
  if (dialog == nullptr) return -1;
  return RunModalDialog(dialog);
}

// Only records the result and the end. RunModalDialog destroys a modal dialog after the current
// message returns; a modeless one is neither hidden nor destroyed here.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  if (!IsLiveWindow(dialog) || dialog->kind != WindowKind::Dialog) return FALSE;
  dialog->result = result;
  dialog->ended = true;
  // A modal dialog is hidden at once and destroyed when its loop sees the end.
  if (dialog->modal) ShowWindow(dialog, SW_HIDE);
  CurrentBackend().Wake();
  return TRUE;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // A handle that is no longer live counts as no owner, so the box still appears.
  if (!IsLiveWindow(owner)) owner = nullptr;
  const bool reenable = owner != nullptr && EnableWindow(owner, FALSE) == FALSE;
  // The platform's caption for a box without one is "Error".
  const int answer = CurrentBackend().ShowMessageBox(owner, text != nullptr ? text : "",
                                                     caption != nullptr ? caption : "Error", type);
  if (reenable) EnableWindow(owner, TRUE);
  return answer;
}

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return RunFileDialog(ofn, false); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return RunFileDialog(ofn, true); }
DWORD CommDlgExtendedError() { return g_lastFileDialogError; }

// The instance is only tested for null. A missing icon gives nullptr silently, a malformed one
// also prints why. The cache owns the handle, so repeated loads of one group return the same one.
HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  // Only the program's own icons; the system's predefined ones are not part of the subset.
  if (instance == nullptr) return nullptr;
  static std::map<const ResEntry*, std::unique_ptr<HICON__>> cache;
  const std::vector<ResEntry>* entries = Resources();
  if (entries == nullptr) return nullptr;
  const ResEntry* group = FindResource(*entries, kTypeGroupIcon, name);
  if (group == nullptr) return nullptr;
  auto& slot = cache[group];
  if (slot == nullptr) {
    std::string error;
    std::optional<Icon> icon = ParseIconGroup(group->data, *entries, &error);
    if (!icon) {
      std::fprintf(stderr, "Icon %s is malformed: %s\n", NameForMessage(name).c_str(), error.c_str());
      return nullptr;
    }
    slot = std::make_unique<HICON__>();
    slot->icon = std::move(*icon);
  }
  return slot.get();
}
