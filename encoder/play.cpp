/*
 * Loads a movie, opens a sound device when it has a track, and hands both to the play window,
 * which returns once it is closed. A device that fails to open only changes the note below the
 * picture, while a failed load or window ends the command with code 1 and wrong arguments with 2.
 */
#include "encoder/play.h"

#include <cstdio>
#include <memory>

#include "encoder/movie.h"
#include "encoder/play_window.h"
#include "encoder/playback.h"
#include "encoder/sound_out.h"

namespace roq {

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool PlayRoq(const std::string& path, std::string& message) {
  Movie movie;
  if (!LoadMovie(path, movie, message)) return false;
  std::string note = "no sound track";
  std::unique_ptr<SoundOut> sound;
  if (movie.channels) {
    std::string why;
    sound = OpenSoundOut(movie, why);
    note = sound ? (movie.channels == 2 ? "sound: stereo" : "sound: mono") : "no sound: " + why;
  }
  // Works on this movie and this device through a reference and a bare pointer, so both are
  // declared before it and outlive it.
  Playback playback(movie, sound.get());
  if (!RunPlayWindow(movie, playback, note, message)) return false;
  message = path + ": closed at frame " + std::to_string(playback.Frame() + 1) + " of " +
            std::to_string(movie.Frames()) + "; " + note;
  return true;
}

int PlayCommand(int argc, char** argv) {
  if (argc != 1 || argv[0][0] == '\0') {
    std::fprintf(stderr, "roq: --play needs one RoQ file, as in: roq --play intro.roq\n");
    return 2;
  }
  std::string message;
  const bool played = PlayRoq(argv[0], message);
  std::fprintf(stderr, played ? "roq: %s\n" : "roq: error: %s\n", message.c_str());
  return played ? 0 : 1;
}

}  // namespace roq
