#include "encoder/sound.h"

#include <algorithm>
#include <cmath>

#include "encoder/resample.h"
#include "encoder/roq_decoder.h"
#include "encoder/roq_writer.h"

namespace roq {
namespace {

int Clamp16(int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

// A stereo chunk's argument keeps the upper byte of each predictor.
int StereoStart(int predictor, uint8_t& upper) {
  const int rounded = Clamp16((predictor + 128) & ~0xff);
  upper = uint8_t((rounded >> 8) & 0xff);
  return int(int16_t(uint16_t(upper << 8)));
}

}  // namespace

SoundTrack MakeSoundTrack(const WavAudio& audio, size_t maxFrames) {
  SoundTrack track;
  track.channels = audio.channels;
  // A tenth of a second more than the output needs covers the filter's reach.
  const size_t inputFrames = audio.samples.size() / audio.channels;
  const size_t needed =
      size_t(uint64_t(maxFrames) * audio.sampleRate / kSoundRate) + 1 + audio.sampleRate / 10;
  const std::span<const float> used(audio.samples.data(), std::min(inputFrames, needed) * audio.channels);
  std::vector<float> resampled = Resample(used, audio.channels, audio.sampleRate, kSoundRate);
  resampled.resize(std::min(resampled.size(), maxFrames * audio.channels));
  track.samples.resize(resampled.size());
  for (size_t i = 0; i < resampled.size(); ++i)
    track.samples[i] = int16_t(Clamp16(int(std::lround(resampled[i] * 32768.0f))));
  return track;
}

// The encoder steps exactly as the decoder will.
int DpcmStep(int predictor, uint8_t code) { return DpcmDecode(predictor, code); }

uint8_t DpcmCode(int predictor, int target) {
  const int diff = target - predictor;
  const int distance = diff < 0 ? -diff : diff;
  int root = int(std::sqrt(double(distance)));
  if (root > 127) root = 127;
  const uint8_t sign = diff < 0 ? 0x80 : 0x00;
  // The best square is the one just below or just above the distance; the
  // clamp at the ends of the range is applied before comparing.
  uint8_t best = 0;
  int bestError = distance;
  for (int m = root; m <= root + 1 && m <= 127; ++m) {
    const uint8_t code = uint8_t(sign | m);
    const int e = std::abs(DpcmStep(predictor, code) - target);
    if (e < bestError) {
      bestError = e;
      best = code;
    }
  }
  return best;
}

void AppendSoundChunk(std::vector<uint8_t>& out, const SoundTrack& track, size_t first, size_t frames,
                      DpcmState& state) {
  const int channels = track.channels;
  std::vector<uint8_t> payload(frames * channels);
  uint16_t arg;
  if (channels == 1) {
    arg = uint16_t(int16_t(state.predictor[0]));
  } else {
    uint8_t left, right;
    state.predictor[0] = StereoStart(state.predictor[0], left);
    state.predictor[1] = StereoStart(state.predictor[1], right);
    arg = uint16_t(left << 8 | right);
  }
  const int16_t* in = &track.samples[first * channels];
  for (size_t i = 0; i < frames * channels; ++i) {
    int& p = state.predictor[i % channels];
    const uint8_t code = DpcmCode(p, in[i]);
    p = DpcmStep(p, code);
    payload[i] = code;
  }
  AppendChunk(out, channels == 1 ? kChunkSoundMono : kChunkSoundStereo, arg, payload);
}

size_t SoundFrameStart(size_t frame, int fps) { return size_t(uint64_t(frame) * kSoundRate / uint64_t(fps)); }

}  // namespace roq
