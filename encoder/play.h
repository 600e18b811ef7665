#pragma once

#include <string>

namespace roq {

// Plays a RoQ file in a window with its sound until the window is closed.
// On success `message` says where playing stopped; otherwise it names the
// file and what is wrong with it, or says why no window could be opened.
bool PlayRoq(const std::string& path, std::string& message);

// `roq --play FILE`: the arguments after --play; returns the exit code.
int PlayCommand(int argc, char** argv);

}  // namespace roq
