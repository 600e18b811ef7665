// Whether a Windows test runs under Wine rather than on Windows itself, for
// the few places where Wine is known to differ from the platform's documented
// behaviour. Wine's ntdll exports wine_get_version; Windows' does not.
#pragma once

#ifdef _WIN32
#include "platform/win32_api.h"

namespace uitest {

inline bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace uitest
#endif
