/*
 * Turns the bytes of a RIFF WAVE file into interleaved float samples. One walk over the chunks
 * checks the format where it is met and only notes where the sound lies, so the two may come in
 * either order; conversion starts once both are known. ParseFormat turns away whatever Sample
 * could not convert, which lets the sample loop run without checks. Errors travel as text, and an
 * empty string from ParseFormat means success.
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

// Fills f before checking it, so after an error f may hold rejected values and must not be used.
std::string ParseFormat(const uint8_t* p, size_t size, Format& f) {
  if (size < 16) return "the fmt chunk is " + std::to_string(size) + " bytes, at least 16 are needed";
  f.code = U16(p);
  f.channels = U16(p + 2);
  f.rate = U32(p + 4);
  f.blockAlign = U16(p + 12);
  f.bits = U16(p + 14);
  if (f.code == kFormatExtensible) {
    // The 16-byte GUID starts at offset 24, hence 40 bytes. Its first two bytes replace the code,
    // so the checks below treat plain and extensible headers alike.
    if (size < 40) return "the extensible fmt chunk is " + std::to_string(size) + " bytes, 40 are needed";
    const uint8_t* guid = p + 24;
    if (std::memcmp(guid + 2, kGuidTail, sizeof kGuidTail) != 0)
      return "unknown sub-format in the extensible header";
    f.code = U16(guid);
  }
  if (f.code != kFormatPcm && f.code != kFormatFloat)
    return "unsupported sample format " + std::to_string(f.code) + " (only PCM and float are supported)";
  if (f.code == kFormatPcm && f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32)
    return "unsupported PCM sample size of " + std::to_string(f.bits) + " bits";
  if (f.code == kFormatFloat && f.bits != 32 && f.bits != 64)
    return "unsupported float sample size of " + std::to_string(f.bits) + " bits";
  // Together with the packed layout check below, this keeps blockAlign at 1 or more; DecodeWav
  // divides by it.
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

// Reads bits / 8 bytes at p, which need not be aligned; hence the memcpy for floats.
float Sample(const uint8_t* p, const Format& f) {
  if (f.code == kFormatFloat) {
    double v;
    if (f.bits == 32) {
      float x;
      std::memcpy(&x, p, 4);
      v = x;
    } else {
      std::memcpy(&v, p, 8);
    }
    if (!(v == v)) return 0.0f;  // NaN
    // Clamped while still a double, since a 64-bit value may lie outside the range of float.
    // Infinities end up at -1 or 1.
    return float(v < -1.0 ? -1.0 : v > 1.0 ? 1.0 : v);
  }
  switch (f.bits) {
    case 8:
      // 8-bit samples are unsigned with silence at 128: 0 gives -1, 255 gives 127 / 128.
      return (int(p[0]) - 128) / 128.0f;
    case 16:
      return int16_t(U16(p)) / 32768.0f;
    case 24:
      // The three bytes go to the top of the word so that their sign bit becomes bit 31: FF FF FF,
      // which is -1, becomes -256, and dividing by 2^31 gives -1 / 2^23.
      return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) / 2147483648.0f;
    default:
      return float(int32_t(U32(p)) / 2147483648.0);
  }
}

}  // namespace

// Writes to audio only after every check has passed, so a failure leaves it as it was.
bool DecodeWav(const uint8_t* data, size_t size, WavAudio& audio, std::string& error) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    error = "not a WAV file (no RIFF WAVE header)";
    return false;
  }
  // The RIFF size is often wrong; the chunks are walked up to the real end.
  Format format;
  bool haveFormat = false;
  const uint8_t* samples = nullptr;
  size_t sampleBytes = 0;
  size_t pos = 12;
  // pos never passes size, so the unsigned subtraction cannot wrap.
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
    // Only a data chunk of unknown size is cut here; it takes everything up to the end of the
    // file.
    const size_t payload = length > available ? available : length;
    if (name == "fmt ") {
      error = ParseFormat(data + pos + 8, payload, format);
      if (!error.empty()) return false;
      haveFormat = true;
    } else if (isData && !samples) {
      // The first data chunk counts and later ones are skipped, while a later fmt chunk replaces
      // the earlier one.
      samples = data + pos + 8;
      sampleBytes = payload;
    }
    // Odd-sized chunks are followed by a pad byte.
    const size_t advance = 8 + payload + (payload & 1);
    // The pad byte may be missing at the end of the file: a last chunk of 5 bytes advances by 14
    // where 13 are left. Stopping here keeps pos within size.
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
  const size_t frameBytes = size_t(format.blockAlign);
  const size_t sampleSize = size_t(format.bits) / 8;
  // Rounds down, dropping an incomplete last frame: 10 bytes of 16-bit stereo, at 4 bytes a frame,
  // give 2 frames. An empty data chunk succeeds with no samples.
  const size_t frames = sampleBytes / frameBytes;
  audio.sampleRate = int(format.rate);
  audio.channels = format.channels;
  audio.samples.resize(frames * format.channels);
  float* out = audio.samples.data();
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < format.channels; ++c)
      *out++ = Sample(samples + i * frameBytes + c * sampleSize, format);
  error.clear();
  return true;
}

bool ReadWav(const std::string& path, WavAudio& audio, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes, error)) return false;
  // Only decoding errors get the path put in front; those of ReadFileBytes are passed on as they
  // come.
  if (!DecodeWav(bytes.data(), bytes.size(), audio, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace roq
