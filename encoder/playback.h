#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "encoder/movie.h"
#include "encoder/roq_decoder.h"

namespace roq {

// Where the sound goes: a device that plays the movie's track from a given
// sample frame on until stopped.
class SoundOut {
 public:
  virtual ~SoundOut() = default;
  virtual void Start(size_t sampleFrame) = 0;
  virtual void Stop() = 0;
  // Hands the device more of the track; called often while playing.
  virtual void Pump() {}
};

enum class PlayKey { kPause, kNext, kPrevious, kRestart };

// What the play window shows, independent of how it is drawn: the frame on
// screen, whether the clock runs, and the sound kept in step with it.
class Playback {
 public:
  // `sound` may be null: the movie then plays silently.
  Playback(const Movie& movie, SoundOut* sound);

  // Advances to the frame due at `now` (seconds on a steady clock) while
  // playing; true when the frame on screen changed.
  bool Tick(double now);
  void Press(PlayKey key, double now);
  // Starts the clock on frame 0 (the window calls this once it is shown).
  void Start(double now);

  const Picture& Shown() const { return decoder_.Shown(); }
  int Frame() const { return frame_; }
  bool Playing() const { return playing_; }
  bool AtEnd() const { return frame_ == movie_.Frames() - 1; }
  // "frame 12 of 90   0:00.40 of 0:03.00   playing"
  std::string StatusLine() const;

 private:
  void Show(int frame);
  void Play(double now);
  void Pause();

  const Movie& movie_;
  SoundOut* sound_;
  RoqDecoder decoder_;
  size_t fed_ = 0;  // chunks fed to the decoder
  int frame_ = -1;
  bool playing_ = false;
  double clockStart_ = 0;  // when frame clockFrame_ was due
  int clockFrame_ = 0;
};

// The largest whole-number scale at which a picture fits into the given room.
int ScaleToFit(int width, int height, int roomWidth, int roomHeight);

enum class PixelOrder { kRgbx, kBgrx };

// The picture as 4 bytes a pixel, `scale` times its size each way: R, G, B, 0
// for FLTK, or B, G, R, 0 as a Windows device-independent bitmap holds it.
void PictureToPixels(const Picture& picture, int scale, PixelOrder order, std::vector<uint8_t>& pixels);

}  // namespace roq
