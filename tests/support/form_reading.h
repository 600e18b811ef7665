// Reading what the main window's controls show, for tests on either platform.
#pragma once

#include <string>
#include <vector>

#include "platform/win32_api.h"

namespace testing_support {

inline std::string ControlText(HWND dialog, int id) {
  char text[2048];
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// The items of a list box, first to last.
inline std::vector<std::string> ListItems(HWND dialog, int id) {
  std::vector<std::string> items;
  const LRESULT count = SendDlgItemMessageA(dialog, id, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendDlgItemMessageA(dialog, id, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    std::string item(static_cast<size_t>(length < 0 ? 0 : length) + 1, '\0');
    SendDlgItemMessageA(dialog, id, LB_GETTEXT, static_cast<WPARAM>(i),
                        reinterpret_cast<LPARAM>(item.data()));
    item.resize(item.find('\0'));
    items.push_back(item);
  }
  return items;
}

}  // namespace testing_support
