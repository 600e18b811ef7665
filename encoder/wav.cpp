/*
 * Turns a WAV file's bytes into interleaved float samples in two stages. ParseWav walks the
 * chunks, has ParseFormat check the sample layout, and finds where the samples start and how many
 * whole frames there are; Convert then picks one specialised loop for the format and fills a
 * WavAudio. DecodeWav runs both stages at once. ReadWavFile stops after the first and keeps the
 * raw bytes and layout in a WavFile, from which ConvertWav runs the second later, so it relies on
 * ReadWavFile having succeeded.
 */
#include "encoder/wav.h"

#include <cmath>
#include <cstring>

#include "encoder/file_bytes.h"

namespace roq {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The tail shared by the sub-format GUIDs of the extensible header; the
// first two bytes carry the plain format code.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Streaming writers that cannot seek back leave the data size at this value.
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 768000;

// Built byte by byte, so the little-endian fields read the same on any host and at any alignment.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Format {
  uint16_t code = 0;
  int channels = 0;
  uint32_t rate = 0;
  int blockAlign = 0;
  int bits = 0;
};

// Returns an empty string when the layout is supported, otherwise the reason; after a failure `f`
// may be partly filled.
std::string ParseFormat(const uint8_t* p, size_t size, Format& f) {
  if (size < 16) return "the fmt chunk is " + std::to_string(size) + " bytes, at least 16 are needed";
  f.code = U16(p);
  f.channels = U16(p + 2);
  f.rate = U32(p + 4);
  f.blockAlign = U16(p + 12);
  f.bits = U16(p + 14);
  if (f.code == kFormatExtensible) {
    if (size < 40) return "the extensible fmt chunk is " + std::to_string(size) + " bytes, 40 are needed";
    const uint8_t* guid = p + 24;
    if (std::memcmp(guid + 2, kGuidTail, sizeof kGuidTail) != 0)
      return "unknown sub-format in the extensible header";
    // The real code replaces the extensible marker, so the checks below and Convert only have to
    // know PCM and float.
    f.code = U16(guid);
  }
  if (f.code != kFormatPcm && f.code != kFormatFloat)
    return "unsupported sample format " + std::to_string(f.code) + " (only PCM and float are supported)";
  if (f.code == kFormatPcm && f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32)
    return "unsupported PCM sample size of " + std::to_string(f.bits) + " bits";
  if (f.code == kFormatFloat && f.bits != 32 && f.bits != 64)
    return "unsupported float sample size of " + std::to_string(f.bits) + " bits";
  // With the blockAlign check below, this keeps blockAlign at 1 or more, and ParseWav divides by
  // it.
  if (f.channels == 0) return "the fmt chunk gives 0 channels";
  if (f.channels > 2)
    return "the sound has " + std::to_string(f.channels) + " channels; only mono and stereo are supported";
  if (f.rate < kMinRate || f.rate > kMaxRate)
    return "sample rate of " + std::to_string(f.rate) + " Hz is outside the supported " +
           std::to_string(kMinRate) + " to " + std::to_string(kMaxRate) + " Hz";
  // Padded sample containers are written in more than one way; rather than
  // guess, only the packed layout is read.
  if (f.blockAlign != f.channels * f.bits / 8)
    return "the fmt chunk gives " + std::to_string(f.blockAlign) + " bytes per sample frame where " +
           std::to_string(f.channels) + " channel(s) of " + std::to_string(f.bits) + " bits take " +
           std::to_string(f.channels * f.bits / 8);
  return {};
}

// One sample of the form given by the format code and bits, chosen once for
// all samples rather than for each (a few seconds of sound are a quarter of
// a million of them).
template <uint16_t Code, int Bits>
float Sample(const uint8_t* p) {
  if constexpr (Code == kFormatFloat) {
    double v;
    if constexpr (Bits == 32) {
      float x;
      std::memcpy(&x, p, 4);
      v = x;
    } else {
      std::memcpy(&v, p, 8);
    }
    // NaN compares false with both bounds and would pass through the clamp below unchanged.
    if (!(v == v)) return 0.0f;  // NaN
    return float(v < -1.0 ? -1.0 : v > 1.0 ? 1.0 : v);
  } else if constexpr (Bits == 8) {
    // 8-bit samples are unsigned with silence at 128: 0 gives -1 and 255 gives 127/128.
    return (int(p[0]) - 128) / 128.0f;
  } else if constexpr (Bits == 16) {
    return int16_t(U16(p)) / 32768.0f;
  } else if constexpr (Bits == 24) {
    // The three bytes go into the top of the word so that their sign bit becomes the word's: bytes
    // 00 00 40 give 0x40000000, which is 0.5, and 00 00 80 give -1.
    return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) / 2147483648.0f;
  } else {
    return float(int32_t(U32(p)) / 2147483648.0);
  }
}

template <uint16_t Code, int Bits>
void ConvertAll(const uint8_t* samples, size_t values, float* out) {
  for (size_t i = 0; i < values; ++i) out[i] = Sample<Code, Bits>(samples + i * (Bits / 8));
}

// Checks the file in memory and finds its samples; on failure `error` says
// what is wrong with the data.
bool ParseWav(const uint8_t* data, size_t size, Format& format, size_t& dataAt, size_t& frames,
              std::string& error) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    error = "not a WAV file (no RIFF WAVE header)";
    return false;
  }
  // The RIFF size is often wrong; the chunks are walked up to the real end.
  bool haveFormat = false;
  const uint8_t* samples = nullptr;
  size_t sampleBytes = 0;
  size_t pos = 12;
  // pos never passes size, so the subtraction cannot wrap; fewer than 8 bytes left over cannot
  // hold a chunk header and are ignored.
  while (size - pos >= 8) {
    const uint8_t* id = data + pos;
    const uint32_t length = U32(data + pos + 4);
    const size_t available = size - pos - 8;
    const std::string name(reinterpret_cast<const char*>(id), 4);
    const bool isData = name == "data";
    if (length > available && !(isData && length == kUnknownSize)) {
      if (haveFormat && samples) break;  // what follows the sound is not needed
      error = "truncated WAV file: the '" + name + "' chunk says " + std::to_string(length) +
              " bytes, only " + std::to_string(available) + " follow";
      return false;
    }
    // Only a data chunk of unknown size can still be longer than what is left; it takes the rest
    // of the file.
    const size_t payload = length > available ? available : length;
    // A later fmt chunk overrides an earlier one, while only the first data chunk counts. The two
    // may come in either order.
    if (name == "fmt ") {
      error = ParseFormat(data + pos + 8, payload, format);
      if (!error.empty()) return false;
      haveFormat = true;
    } else if (isData && !samples) {
      samples = data + pos + 8;
      sampleBytes = payload;
    }
    // Odd-sized chunks are followed by a pad byte.
    const size_t advance = 8 + payload + (payload & 1);
    // An odd last chunk may lack its pad byte: with 11 bytes left and a payload of 3, advance is
    // 12, and the walk ends here instead of stepping past the end.
    if (advance > size - pos) break;
    pos += advance;
  }
  if (!haveFormat) {
    error = "malformed WAV file: no fmt chunk";
    return false;
  }
  if (!samples) {
    error = "malformed WAV file: no data chunk";
    return false;
  }
  // An offset, unlike a pointer, stays valid when the WavFile holding the bytes is copied or
  // moved.
  dataAt = static_cast<size_t>(samples - data);
  // A partial frame at the end is dropped: 10 bytes at 4 per frame make 2 frames.
  frames = sampleBytes / size_t(format.blockAlign);
  error.clear();
  return true;
}

// Expects a format ParseFormat accepted and at least `frames` whole frames at `samples`. It does
// not read blockAlign, which ConvertWav leaves at 0.
void Convert(const uint8_t* samples, size_t frames, const Format& f, WavAudio& audio) {
  audio.sampleRate = int(f.rate);
  audio.channels = f.channels;
  const size_t values = frames * f.channels;
  audio.samples.resize(values);
  float* out = audio.samples.data();
  if (f.code == kFormatFloat) {
    if (f.bits == 32)
      ConvertAll<kFormatFloat, 32>(samples, values, out);
    else
      ConvertAll<kFormatFloat, 64>(samples, values, out);
    return;
  }
  switch (f.bits) {
    case 8:
      ConvertAll<kFormatPcm, 8>(samples, values, out);
      break;
    case 16:
      ConvertAll<kFormatPcm, 16>(samples, values, out);
      break;
    case 24:
      ConvertAll<kFormatPcm, 24>(samples, values, out);
      break;
    // 32 bits, the one PCM size left after ParseFormat's check.
    default:
      ConvertAll<kFormatPcm, 32>(samples, values, out);
  }
}

}  // namespace

bool DecodeWav(const uint8_t* data, size_t size, WavAudio& audio, std::string& error) {
  Format format;
  size_t dataAt = 0, frames = 0;
  if (!ParseWav(data, size, format, dataAt, frames, error)) return false;
  Convert(data + dataAt, frames, format, audio);
  return true;
}

bool ReadWavFile(const std::string& path, WavFile& file, std::string& error) {
  // Clears what an earlier read left, so after a failure the rate, channels and frame count are 0.
  file = WavFile{};
  if (!ReadFileBytes(path, file.bytes, error)) return false;
  Format format;
  if (!ParseWav(file.bytes.data(), file.bytes.size(), format, file.dataAt, file.frames, error)) {
    error = path + ": " + error;
    return false;
  }
  file.sampleRate = int(format.rate);
  file.channels = format.channels;
  file.format = format.code;
  file.bits = format.bits;
  return true;
}

void ConvertWav(const WavFile& file, WavAudio& audio) {
  Format format;
  format.code = file.format;
  format.channels = file.channels;
  format.rate = uint32_t(file.sampleRate);
  format.bits = file.bits;
  Convert(file.bytes.data() + file.dataAt, file.frames, format, audio);
}

}  // namespace roq
