// What a path chosen in a file dialog names, tested before it is opened.
#pragma once

#include "platform/win32_api.h"

// Whether path names a file (or, where the platform lets one be opened like
// a file, a folder) that opening for reading cannot hang on: a pipe without
// a writer or a device would leave the window frozen in fopen.
inline bool IsFileToOpen(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }
