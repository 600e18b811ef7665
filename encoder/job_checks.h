// What the encoder checks in a job before it reads a frame, so that a job it
// cannot make is refused at once, with nothing written.
#pragma once

#include <string>
#include <vector>

#include "encoder/job.h"
#include "form/param_reader.h"

namespace roq {

// The most pixels a padded picture (sides multiples of 16) may hold: then even
// the cheapest first frame (10 bits an 8x8 block) fits one chunk.
constexpr int kEncoderMaxPixels = 3355392;

// Refuses a job that cannot be made: no frames; a RoQ file name that is
// empty, a folder, in a folder that does not exist, or the same file as a
// frame or the sound; a frame or sound file that is missing or no regular
// file (never opened, so a pipe cannot hang the run); a first frame whose
// header declares a picture the encoder does not take. `error` names the file
// and says what to do. Warns through `observer` of frames that the list's
// order does not play in the order of their numbers; reports the frames
// checked through its `check`, and stops when that cancels.
bool CheckJob(const param::ParamJob& job, const std::string& paramName, const JobObserver& observer,
              std::string& error);

// What keeps frames of this size from being encoded, or nothing.
std::string FrameSizeProblem(int width, int height);

// A warning, or nothing, when every name is one stem with a number and the
// numbers do not rise in the names' order (shot_2 after shot_10).
std::string NumberingWarning(const std::vector<std::string>& frames);

}  // namespace roq
