// The core's model of windows: a dialog and its controls with their state.
// Backends read this model to draw real windows and report user input back
// through the functions at the end of this header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/resources.h"
#include "platform/win32_decls.h"

namespace platform {

enum class WindowKind { Dialog, PushButton, CheckBox, GroupBox, Edit, Static, ListBox, Other };

// The items of a list box. Kept in blocks of packed bytes so that a list of
// millions of names costs little more than the names themselves, and
// inserting into a long sorted list does not move every later item.
class ListItems {
 public:
  ListItems();
  ~ListItems();
  ListItems(const ListItems&) = delete;
  ListItems& operator=(const ListItems&) = delete;

  int Count() const;
  // 0 <= index < Count(). The text is followed by a zero in memory, so its
  // data() is a C string; it stays valid until the list next changes.
  std::string_view At(int index) const;
  void Insert(int index, std::string_view text);
  void Erase(int index);
  void Clear();
  // The index at which a sorted list box puts text, as the platform's sorted
  // list finds it (see collation.h for the order).
  int SortedPosition(std::string_view text) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct IconHandle {
  Icon icon;  // the decoded images, in the order of the group
};

}  // namespace platform

// What LoadIconA gives: the decoded images of one icon group.
struct HICON__ : platform::IconHandle {};

struct HWND__ {
  platform::WindowKind kind = platform::WindowKind::Other;
  int id = 0;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units, from the template
  std::string text;                      // caption or control text
  bool enabled = true;
  bool visible = false;
  bool destroyed = false;
  UINT check = BST_UNCHECKED;    // check boxes
  platform::ListItems items;     // list boxes
  int curSel = LB_ERR;           // list boxes
  HWND parent = nullptr;         // the dialog, for a control
  HWND owner = nullptr;          // for a dialog
  HINSTANCE instance = nullptr;  // the module it was created with (GWL_HINSTANCE)
  std::vector<HWND> children;    // controls in template order
  // Dialogs
  DLGPROC proc = nullptr;
  const platform::DialogTemplate* dialogTemplate = nullptr;
  std::shared_ptr<const platform::Menu> menu;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  void* backendData = nullptr;  // owned by the backend
};

namespace platform {

// Backends report user input through these; each behaves as the platform does
// for the same input (a click on a button posts the notification that the
// button's window would send its parent, and so on).
void UserClicked(HWND control);                       // push button, check box
void UserEditedText(HWND control, const char* text);  // edit box contents changed
void UserSelected(HWND listBox, int index);           // LB_ERR for none
void UserChoseMenuItem(HWND dialog, int commandId);
void UserClosed(HWND dialog);                      // the close box or Alt+F4: WM_CLOSE
void UserPressedKey(HWND dialog, int virtualKey);  // Escape, Enter in a dialog

}  // namespace platform
