#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace roq {

// Sound as read from a WAV file: samples in -1..1, channels interleaved.
struct WavAudio {
  int sampleRate = 0;
  int channels = 0;
  std::vector<float> samples;
};

// Decodes a RIFF WAVE file held in memory: integer PCM of 8, 16, 24 or 32 bits,
// 32- or 64-bit float, plain or in the extensible header; one or two channels.
// On failure returns false and `error` says what is wrong with the data.
bool DecodeWav(const uint8_t* data, size_t size, WavAudio& audio, std::string& error);

// Reads and decodes a WAV file; `error` names the file.
bool ReadWav(const std::string& path, WavAudio& audio, std::string& error);

}  // namespace roq
