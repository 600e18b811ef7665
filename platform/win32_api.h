// The one header through which form/ and ui/ reach the platform.
// On Windows it is the system's own; elsewhere it declares the project's
// implementation of the same names, with the documented values.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// The headers below need <windows.h> first.
#include <cderr.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlwapi.h>
#else
#include "platform/win32_decls.h"
#endif
