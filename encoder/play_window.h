#pragma once

#include <string>

#include "encoder/movie.h"
#include "encoder/playback.h"

namespace roq {

// The keys the play window answers; also shown in it.
constexpr const char kPlayKeys[] = "Space: pause/play   Left/Right: step   Home or R: restart   Esc: close";

// Shows the playback in a window of its own until the user closes it; `note`
// is a line shown below the picture (the state of the sound). False, with
// `error`, when no window can be opened.
bool RunPlayWindow(const Movie& movie, Playback& playback, const std::string& note, std::string& error);

// The file's name without its folders, for titles.
std::string BaseName(const std::string& path);

}  // namespace roq
