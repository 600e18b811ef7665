/*
 * Decides which frame is on screen and turns decoded pictures into window pixels. Ticks and keys
 * alike lead to Show, which feeds the decoder up to the wanted frame, with fed_ and frame_
 * recording how far it has got. Play notes a time and a frame, and Tick counts due frames from
 * that pair, so late ticks add no drift. Start must come before the first Tick or Press, since no
 * frame is decoded until then.
 */
#include "encoder/playback.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "encoder/roq_writer.h"

namespace roq {
namespace {

// Rounds to hundredths before splitting, so that carries come out right: 59.996 seconds become
// 6000 hundredths and read 1:00.00, not 0:60.00.
std::string Clock(double seconds) {
  const long hundredths = long(seconds * 100 + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld.%02ld", hundredths / 6000, hundredths / 100 % 60,
                hundredths % 100);
  return text;
}

uint8_t Clamp8(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// One picture row, 4 bytes a pixel with red at byte R and blue at byte B:
// full-range BT.601, as the format's colours are defined, in 1/1024 steps.
// Plain arithmetic and a 4-byte stride, so that it vectorises.
template <int R, int B>
void RowToPixels(const Picture& p, int y, uint8_t* __restrict out) {
  const size_t at = size_t(y) * p.width;
  const uint8_t* __restrict py = &p.plane[0][at];
  const uint8_t* __restrict pu = &p.plane[1][at];
  const uint8_t* __restrict pv = &p.plane[2][at];
  for (int x = 0; x < p.width; ++x) {
    // The 512 is half a step, so the shift by 10 rounds to nearest. With Y 100 and V 138, red is
    // (102912 + 14360) >> 10 = 114.
    const int l = py[x] * 1024 + 512, u = pu[x] - 128, v = pv[x] - 128;
    out[4 * x + R] = Clamp8((l + 1436 * v) >> 10);
    out[4 * x + 1] = Clamp8((l - 352 * u - 731 * v) >> 10);
    out[4 * x + B] = Clamp8((l + 1815 * u) >> 10);
    out[4 * x + 3] = 0;
  }
}

}  // namespace

Playback::Playback(const Movie& movie, SoundOut* sound) : movie_(movie), sound_(sound) {}

void Playback::Show(int frame) {
  // Stepping past either end stays on that end's frame. The movie must have at least one frame for
  // this range to be valid.
  frame = std::clamp(frame, 0, movie_.Frames() - 1);
  if (frame < frame_) {
    // No frame stands on its own: going back means decoding from the start.
    decoder_.Reset();
    fed_ = 0;
  }
  // frameEnd is the index just past the frame's last chunk. Frames skipped on the way are decoded
  // too, as later ones build on them.
  for (; fed_ < movie_.frameEnd[size_t(frame)]; ++fed_) {
    const RoqChunk& c = movie_.chunks[fed_];
    if (c.id != kChunkSoundMono && c.id != kChunkSoundStereo) decoder_.Feed(c);
  }
  frame_ = frame;
}

void Playback::Start(double now) {
  Show(0);
  Play(now);
}

void Playback::Play(double now) {
  // Playing on from the last frame would stop at the next tick, so it starts over.
  if (AtEnd()) Show(0);
  playing_ = true;
  clockStart_ = now;
  clockFrame_ = frame_;
  if (sound_) sound_->Start(movie_.SoundAt(frame_));
}

void Playback::Pause() {
  playing_ = false;
  if (sound_) sound_->Stop();
}

bool Playback::Tick(double now) {
  // Comes before the check of playing_, so that the sound still gets its data after the clock has
  // stopped on the last picture.
  if (sound_) sound_->Pump();
  if (!playing_) return false;
  // At 30 frames a second, half a second after starting on frame 10 gives 10 + 15 = 25, whatever
  // was shown in between.
  const int due = clockFrame_ + int((now - clockStart_) * movie_.fps);
  // The sound of the last frame plays out; the clock stops on its picture.
  if (due >= movie_.Frames() - 1) playing_ = false;
  if (due <= frame_) return false;
  Show(due);
  return true;
}

void Playback::Press(PlayKey key, double now) {
  switch (key) {
    case PlayKey::kPause:
      if (playing_)
        Pause();
      else
        Play(now);
      break;
    case PlayKey::kNext:
      Pause();
      Show(frame_ + 1);
      break;
    case PlayKey::kPrevious:
      Pause();
      Show(frame_ - 1);
      break;
    case PlayKey::kRestart:
      // Must precede Play, which takes its starting frame, and the place in the sound, from
      // frame_.
      Show(0);
      Play(now);
      break;
  }
}

std::string Playback::StatusLine() const {
  const char* state = playing_ ? "playing" : AtEnd() ? "end" : "paused";
  return "frame " + std::to_string(frame_ + 1) + " of " + std::to_string(movie_.Frames()) + "   " +
         Clock(double(frame_) / movie_.fps) + " of " + Clock(movie_.Seconds()) + "   " + state;
}

int ScaleToFit(int width, int height, int roomWidth, int roomHeight) {
  if (width <= 0 || height <= 0) return 1;
  // Whole division rounds down: 640x480 in 1900x1000 gives 2 and 2. A picture larger than the room
  // gives 0, which is raised to 1.
  return std::max(1, std::min(roomWidth / width, roomHeight / height));
}

void PictureToPixels(const Picture& picture, int scale, PixelOrder order, std::vector<uint8_t>& pixels) {
  const size_t rowBytes = size_t(picture.width) * scale * 4;
  pixels.resize(rowBytes * picture.height * scale);
  // Enlarged rows are converted once into this scratch row and then widened; at scale 1 rows are
  // converted straight into the output.
  std::vector<uint8_t> row(scale == 1 ? 0 : size_t(picture.width) * 4);
  for (int y = 0; y < picture.height; ++y) {
    uint8_t* out = &pixels[size_t(y) * scale * rowBytes];
    uint8_t* const convert = scale == 1 ? out : row.data();
    if (order == PixelOrder::kRgbx)
      RowToPixels<0, 2>(picture, y, convert);
    else
      RowToPixels<2, 0>(picture, y, convert);
    if (scale > 1)
      for (int x = 0; x < picture.width; ++x)
        for (int k = 0; k < scale; ++k)
          std::memcpy(out + (size_t(x) * scale + k) * 4, &row[size_t(x) * 4], 4);
    // The first widened row is copied for the other scale - 1 rows below it.
    for (int k = 1; k < scale; ++k) std::memcpy(out + k * rowBytes, out, rowBytes);
  }
}

}  // namespace roq
