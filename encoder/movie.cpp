/*
 * Turns the bytes of a RoQ file into a Movie by splitting them into chunks and feeding each one to
 * a single decoder in file order. Damage anywhere therefore fails the load, before playing starts.
 * Along the way it notes where each frame ends and joins the decoded sound. A failed load can
 * leave the Movie partly filled.
 */
#include "encoder/movie.h"

#include "encoder/file_bytes.h"
#include "encoder/roq_writer.h"
#include "encoder/sound.h"

namespace roq {

// Held to the end of a track shorter than the pictures: 1000 stereo samples give at most 500.
// Without sound the start is returned unclamped.
size_t Movie::SoundAt(int frame) const {
  const size_t at = SoundFrameStart(size_t(frame), fps);
  return channels && at * channels > sound.size() ? sound.size() / channels : at;
}

bool LoadMovie(const std::string& path, Movie& movie, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes, error)) return false;
  return LoadMovieBytes(path, std::move(bytes), movie, error);
}

bool LoadMovieBytes(const std::string& path, std::vector<uint8_t> bytes, Movie& movie, std::string& error) {
  movie = Movie{};
  movie.path = path;
  // Moved in before splitting, because the chunks point into movie.bytes.
  movie.bytes = std::move(bytes);
  const std::vector<uint8_t>& b = movie.bytes;
  if (b.size() < kChunkHeaderSize || (b[0] | b[1] << 8) != kChunkSignature) {
    error = path + ": not a RoQ video (it does not start with the RoQ signature)";
    return false;
  }
  std::string why;
  if (!SplitRoqChunks(b, movie.chunks, why)) {
    error = path + ": the RoQ video is cut short or damaged: " + why;
    return false;
  }
  RoqDecoder decoder;
  for (size_t i = 0; i < movie.chunks.size(); ++i) {
    const RoqChunk& c = movie.chunks[i];
    if (!decoder.Feed(c)) {
      error = path + ": damaged at byte " + std::to_string(c.offset) + " (frame " +
              std::to_string(decoder.Frames() + 1) + "): " + decoder.Error();
      return false;
    }
    // One past the picture chunk: a first picture at index 2 gives 3.
    if (c.id == kChunkVq) movie.frameEnd.push_back(i + 1);
    if (c.id == kChunkSoundMono || c.id == kChunkSoundStereo) {
      movie.channels = decoder.SoundChannels();
      movie.sound.insert(movie.sound.end(), decoder.Sound().begin(), decoder.Sound().end());
    }
  }
  if (movie.frameEnd.empty()) {
    error = path + ": the RoQ video holds no pictures";
    return false;
  }
  movie.width = decoder.Width();
  movie.height = decoder.Height();
  // A rate of 0 would stop the clock; players take the usual one.
  if (decoder.Fps() > 0) movie.fps = decoder.Fps();
  return true;
}

}  // namespace roq
