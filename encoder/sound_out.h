#pragma once

#include <memory>
#include <string>

#include "encoder/movie.h"
#include "encoder/playback.h"

namespace roq {

// The system's sound output for the movie's track; null, with `why`, when
// there is none to play it on.
std::unique_ptr<SoundOut> OpenSoundOut(const Movie& movie, std::string& why);

}  // namespace roq
