// The file dialogs' filter list, from the platform's form to FLTK's.
#pragma once

#include <string>

namespace platform {

// lpstrFilter holds pairs of zero-terminated strings (description, patterns
// separated by ';') and ends with an empty string. FLTK takes one line per
// filter, "name<TAB>pattern". A description that ends with its own patterns
// in parentheses loses them (but not the space before them), since the
// chooser shows the pattern itself right after the name.
// nullptr or an empty list gives "".
std::string FltkFilterFromWin32(const char* filter);

// One ';'-separated list of patterns as one FLTK pattern: "*.a;*.b" gives
// "*.{a,b}", and "*.*" matches every name as it does on the platform.
std::string FltkPatternFromWin32(const std::string& patterns);

}  // namespace platform
