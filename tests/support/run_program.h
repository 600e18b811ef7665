// Starts a program with arguments (no shell) and waits for it.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// Returns the exit code, or -1 when the program could not be started.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments);

// Waits up to the given time for a file to exist and be non-empty.
bool WaitForFile(const std::string& path, int milliseconds);

// The directory of the running test executable.
std::string OwnDirectory();

}  // namespace testing_support
