// How a file dialog hands its result to the program, shared by every backend.
#pragma once

#include <string>
#include <vector>

#include "platform/win32_decls.h"

namespace platform {

// Writes the chosen files into ofn->lpstrFile in the platform's shapes: one
// file as its full path; several (only with OFN_ALLOWMULTISELECT and
// OFN_EXPLORER, all in one directory) as the directory, a zero, each bare
// name followed by a zero, and a final zero. Sets nFileOffset and
// nFileExtension. When the result does not fit in nMaxFile characters it
// returns false with FNERR_BUFFERTOOSMALL in *extendedError and, as the
// platform does, the required size in the first two bytes of the buffer.
bool StoreFileDialogResult(OPENFILENAMEA* ofn, const std::vector<std::string>& fullPaths,
                           DWORD* extendedError);

// The typed path with "." and defExt appended when its file name has no extension.
std::string ApplyDefaultExtension(const std::string& path, const char* defExt);

}  // namespace platform
