#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "encoder/wav.h"

namespace roq {

constexpr int kSoundRate = 22050;

// 16-bit sound at kSoundRate, channels interleaved.
struct SoundTrack {
  int channels = 0;
  std::vector<int16_t> samples;
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// Resamples to kSoundRate and rounds to 16 bits, keeping at most `maxFrames`
// sample frames (only the input those need is filtered).
SoundTrack MakeSoundTrack(const WavAudio& audio, size_t maxFrames);

// The sample the decoder makes from its predictor and one DPCM byte.
int DpcmStep(int predictor, uint8_t code);

// The byte whose result comes closest to `target` from `predictor`.
uint8_t DpcmCode(int predictor, int target);

// What the decoder holds between chunks: the predictor of each channel.
struct DpcmState {
  int predictor[2] = {0, 0};
};

// Appends one sound chunk of `frames` sample frames starting at frame `first`,
// continuing from the predictors in `state`. A stereo chunk's argument holds
// only the upper bytes of the predictors, so they are rounded to that first.
void AppendSoundChunk(std::vector<uint8_t>& out, const SoundTrack& track, size_t first, size_t frames,
                      DpcmState& state);

// The first sample frame of the sound that belongs to video frame `frame` at
// `fps`: each frame's share is its exact slice of the time line, so sound and
// video never drift apart.
size_t SoundFrameStart(size_t frame, int fps);

}  // namespace roq
