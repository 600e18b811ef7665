// The standard controls' built-in behaviour and the dialog control functions.
#include <cstring>
#include <string>

#include "platform/core/backend.h"
#include "platform/core/collation.h"
#include "platform/core/core.h"

namespace platform {
namespace {

// Copies at most capacity - 1 characters and always terminates: "frame" into a capacity of 4 gives
// "fra" and returns 3. A null buffer or zero capacity writes nothing and returns 0.
LRESULT CopyText(const std::string& text, WPARAM capacity, LPARAM buffer) {
  char* out = reinterpret_cast<char*>(buffer);
  const size_t cap = static_cast<size_t>(capacity);
  if (out == nullptr || cap == 0) return 0;
  const size_t n = text.size() < cap - 1 ? text.size() : cap - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<LRESULT>(n);
}

// A null text counts as empty, because building a std::string from a null pointer is undefined.
const char* TextOf(LPARAM lParam) {
  const char* text = reinterpret_cast<const char*>(lParam);
  return text != nullptr ? text : "";
}

// List box indices arrive as a WPARAM; the platform reads them as an int,
// so (WPARAM)-1 is LB_ERR whatever the width of WPARAM.
int IndexOf(WPARAM wParam) { return static_cast<int>(static_cast<UINT>(wParam)); }

LRESULT InsertItem(HWND box, int index, const char* text) {
  box->items.Insert(index, text);
  // The selection stays with its item, not its index: with item 2 selected, inserting at 1 or 2
  // makes it 3, while inserting at 3 leaves it at 2.
  if (box->curSel != LB_ERR && index <= box->curSel) ++box->curSel;
  NotifyChanged(box);
  return index;
}

LRESULT ListBoxMessage(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  ListItems& items = box->items;
  // Taken before any change, so a message that alters the list must ask for the count again to
  // report the new one.
  const int count = items.Count();
  const int index = IndexOf(wParam);
  switch (message) {
    case LB_GETCOUNT:
      return count;
    case LB_ADDSTRING: {
      const char* text = TextOf(lParam);
      return InsertItem(box, (box->style & LBS_SORT) != 0 ? items.SortedPosition(text) : count, text);
    }
    case LB_INSERTSTRING:
      // Inserts at the given place even in a sorted list; -1 appends.
      if (index == -1) return InsertItem(box, count, TextOf(lParam));
      // An index equal to count is allowed and appends.
      if (index < 0 || index > count) return LB_ERR;
      return InsertItem(box, index, TextOf(lParam));
    case LB_DELETESTRING:
      if (index < 0 || index >= count) return LB_ERR;
      items.Erase(index);
      // Deleting the selected item leaves no selection; deleting an earlier one shifts it, so with
      // 3 selected, deleting 1 makes it 2.
      if (box->curSel == index)
        box->curSel = LB_ERR;
      else if (box->curSel > index)
        --box->curSel;
      NotifyChanged(box);
      return items.Count();
    case LB_RESETCONTENT:
      items.Clear();
      box->curSel = LB_ERR;
      NotifyChanged(box);
      return LB_OKAY;
    case LB_GETTEXT: {
      if (index < 0 || index >= count || lParam == 0) return LB_ERR;
      const std::string_view text = items.At(index);
      // Copies the terminator too, so the caller's buffer must hold one byte more than
      // LB_GETTEXTLEN answers.
      std::memcpy(reinterpret_cast<char*>(lParam), text.data(), text.size() + 1);
      return static_cast<LRESULT>(text.size());
    }
    case LB_GETTEXTLEN:
      if (index < 0 || index >= count) return LB_ERR;
      return static_cast<LRESULT>(items.At(index).size());
    case LB_GETCURSEL:
      return box->curSel;
    case LB_SETCURSEL:
      // -1 removes the selection and, as documented, still answers LB_ERR.
      if (index == -1) {
        box->curSel = LB_ERR;
        NotifyChanged(box);
        return LB_ERR;
      }
      if (index < 0 || index >= count) return LB_ERR;
      box->curSel = index;
      NotifyChanged(box);
      return index;
    case LB_FINDSTRINGEXACT: {
      if (count == 0) return LB_ERR;
      const char* text = TextOf(lParam);
      // The search starts after the given item and wraps around; -1 searches from the top.
      const int start = index < 0 || index >= count ? -1 : index;
      // With three items and start 1 the order is 2, 0, 1, so the start item itself is tried last;
      // with start -1 it is 0, 1, 2.
      for (int k = 1; k <= count; ++k) {
        const int i = (start + k) % count;
        // Equality is that of the sort order, not byte for byte, so names differing only in letter
        // case can match.
        if (CompareListText(items.At(i), text) == 0) return i;
      }
      return LB_ERR;
    }
    default:
      return 0;
  }
}

bool IsCheckBox(HWND window) { return window->kind == WindowKind::CheckBox; }

}  // namespace

// Messages common to windows are answered first; what remains goes to the list box code if the
// window is one, and otherwise gets 0.
LRESULT DefaultMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
      window->text = TextOf(lParam);
      NotifyChanged(window);
      return TRUE;
    case WM_GETTEXT:
      return CopyText(window->text, wParam, lParam);
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(window->text.size());
    case WM_SETICON: {
      // Any wParam other than ICON_BIG means the small icon. The replaced handle is returned to
      // the sender and is not destroyed here.
      HICON* slot = wParam == ICON_BIG ? &window->bigIcon : &window->smallIcon;
      HICON previous = *slot;
      *slot = reinterpret_cast<HICON>(lParam);
      CurrentBackend().IconChanged(window);
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON:
      return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? window->bigIcon : window->smallIcon);
    case BM_GETCHECK:
      return IsCheckBox(window) ? window->check : BST_UNCHECKED;
    case BM_SETCHECK:
      // Setting the mark it already has does not notify the backend.
      if (IsCheckBox(window) && window->check != static_cast<UINT>(wParam)) {
        window->check = static_cast<UINT>(wParam);
        NotifyChanged(window);
      }
      return 0;
    case WM_CLOSE:
      // A dialog's default: the same as its Cancel button, unless that button is disabled.
      if (window->kind == WindowKind::Dialog) {
        HWND cancel = GetDlgItem(window, IDCANCEL);
        // A dialog without a Cancel button still gets the command, with a null control handle. It
        // is posted rather than sent, so the dialog's procedure sees it only after this message
        // has returned.
        if (cancel == nullptr || cancel->enabled)
          PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(cancel));
      }
      return 0;
    default:
      break;
  }
  if (window->kind == WindowKind::ListBox) return ListBoxMessage(window, message, wParam, lParam);
  return 0;
}

}  // namespace platform

using namespace platform;

// The live check comes before the handle is dereferenced, so a destroyed or null dialog gives
// nullptr. If several children share an id, the first one in the list is found.
HWND GetDlgItem(HWND dialog, int id) {
  if (!IsLiveWindow(dialog)) return nullptr;
  for (HWND child : dialog->children)
    if (child->id == id) return child;
  return nullptr;
}

int GetDlgCtrlID(HWND control) { return IsLiveWindow(control) ? control->id : 0; }

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int capacity) {
  if (text == nullptr || capacity <= 0) return 0;
  HWND control = GetDlgItem(dialog, id);
  // A missing control leaves an empty string, so the caller may read the buffer without checking
  // the result.
  if (control == nullptr) {
    text[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(control, text, capacity));
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND control = GetDlgItem(dialog, id);
  return control != nullptr ? SetWindowTextA(control, text) : FALSE;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  // Succeeds even without such a control, as the platform's does.
  SendDlgItemMessageA(dialog, id, BM_SETCHECK, check, 0);
  return TRUE;
}

// A missing control reads as unchecked, and so does one that is not a check box.
UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  return control != nullptr ? static_cast<UINT>(SendMessageA(control, BM_GETCHECK, 0, 0)) : 0;
}

// A missing control also gives 0, which a caller cannot tell from a real answer: for LB_GETCURSEL
// 0 is the first item, for LB_GETCOUNT an empty list.
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, id);
  return control != nullptr ? SendMessageA(control, message, wParam, lParam) : 0;
}
