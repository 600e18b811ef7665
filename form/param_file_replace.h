// Writing the form to a parameter file so that the file is either complete
// or as it was: a full disk or a failed write never costs the job that was
// there before.
#pragma once

#include <string>

#include "platform/win32_api.h"

enum class ParamFileWrite {
  Written,
  NotOpened,   // the target or the new file beside it cannot be opened for writing
  NotWritten,  // a write, the close or the move failed; nothing was changed
};

// Writes the form into a new file beside path and moves it over path only
// after every byte was written and the file closed. On any failure the new
// file is removed and path is left untouched. A file already there under the
// new file's name is left alone; the new file takes another name.
ParamFileWrite ReplaceParamFile(HWND dialog, const std::string& path);

// The new file's name: path with ".new" after it, or, where that would pass
// the platform's limits on a path (259 characters) or a name (255), the
// same length as path with its last characters replaced.
std::string StagingPathFor(const std::string& path);
