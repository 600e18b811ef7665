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

// A WAV file read and checked, its samples not yet converted: converting
// them takes about as long as reading the file, and a caller that does not
// need them at once can convert them elsewhere (see ConvertWav).
struct WavFile {
  std::vector<uint8_t> bytes;
  int sampleRate = 0;
  int channels = 0;
  size_t frames = 0;  // sample frames
  // Where the samples lie in bytes and how they are stored.
  size_t dataAt = 0;
  uint16_t format = 0;
  int bits = 0;
};

// Decodes a RIFF WAVE file held in memory: integer PCM of 8, 16, 24 or 32 bits,
// 32- or 64-bit float, plain or in the extensible header; one or two channels.
// On failure returns false and `error` says what is wrong with the data.
bool DecodeWav(const uint8_t* data, size_t size, WavAudio& audio, std::string& error);

// Reads a WAV file and checks it as DecodeWav does, but leaves the samples to
// ConvertWav; `error` names the file.
bool ReadWavFile(const std::string& path, WavFile& file, std::string& error);

// The samples of a file ReadWavFile accepted, as DecodeWav gives them.
void ConvertWav(const WavFile& file, WavAudio& audio);

}  // namespace roq
