// Splitting a parameter string into arguments the way the platform's C
// runtime splits a command line, so a started program sees the same words.
#pragma once

#include <string>
#include <vector>

namespace platform {

std::vector<std::string> SplitCommandLine(const char* parameters);

}  // namespace platform
