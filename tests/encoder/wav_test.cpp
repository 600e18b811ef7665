/*
 * Checks the WAV reader on files built in memory from one short list of samples. Good files are
 * decoded straight from their bytes, and also read from disk first and converted later; both ways
 * must give equal audio. Damaged or unsupported files must be refused with a message that says
 * what is wrong. Both kinds come from tables of cases, so another format or fault takes one more
 * row.
 */
#include "encoder/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/encoder/input_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using fixtures::Put32;
using fixtures::Wav;
using fixtures::WavSpec;

// Six values divide evenly into mono, stereo and three-channel frames. The bad files rely on the
// count: as 16-bit mono the samples take 12 bytes, a number one expected message quotes.
const std::vector<float> kSamples = {0.0f, 0.5f, -0.5f, 0.25f, -1.0f, 0.75f};

struct WavCase {
  const char* name;
  WavSpec spec;
  // Largest difference allowed per sample: one step for 8 and 16 bits (1/128 and 1/32768), and
  // zero for float files, which must come back exactly.
  float tolerance;
};

void PrintTo(const WavCase& c, std::ostream* os) { *os << c.name; }

class WavDecodes : public testing::TestWithParam<WavCase> {};

TEST_P(WavDecodes, SamplesRateAndChannels) {
  const WavCase& c = GetParam();
  const std::vector<uint8_t> file = Wav(c.spec, kSamples);
  roq::WavAudio audio;
  std::string error;
  ASSERT_TRUE(roq::DecodeWav(file.data(), file.size(), audio, error)) << error;
  EXPECT_EQ(audio.sampleRate, c.spec.rate);
  EXPECT_EQ(audio.channels, c.spec.channels);
  ASSERT_EQ(audio.samples.size(), kSamples.size());
  for (size_t i = 0; i < kSamples.size(); ++i) EXPECT_NEAR(audio.samples[i], kSamples[i], c.tolerance) << i;
}

// Read now, converted later (as the encoder does beside its first frames).
TEST_P(WavDecodes, TheSameWhenReadFromAFileAndConvertedLater) {
  const WavCase& c = GetParam();
  const std::vector<uint8_t> bytes = Wav(c.spec, kSamples);
  testing_support::TempDir dir;
  const std::string path = dir.Write("sound.wav", std::string(bytes.begin(), bytes.end()));
  roq::WavFile file;
  std::string error;
  ASSERT_TRUE(roq::ReadWavFile(path, file, error)) << error;
  EXPECT_EQ(file.sampleRate, c.spec.rate);
  EXPECT_EQ(file.channels, c.spec.channels);
  // A frame holds one sample for each channel, so the six samples make 6 frames in mono and 3 in
  // stereo.
  EXPECT_EQ(file.frames, kSamples.size() / c.spec.channels);
  roq::WavAudio later, decoded;
  roq::ConvertWav(file, later);
  ASSERT_TRUE(roq::DecodeWav(bytes.data(), bytes.size(), decoded, error)) << error;
  EXPECT_EQ(later.sampleRate, decoded.sampleRate);
  EXPECT_EQ(later.channels, decoded.channels);
  EXPECT_EQ(later.samples, decoded.samples);
}

// A spec gives the format tag (1 for PCM, 3 for float), channels, rate, bits and, where present,
// whether the header is the extensible one.
INSTANTIATE_TEST_SUITE_P(Wav, WavDecodes,
                         testing::Values(WavCase{"Pcm8", {1, 1, 11025, 8}, 1.0f / 128},
                                         WavCase{"Pcm16Stereo", {1, 2, 44100, 16}, 1.0f / 32768},
                                         WavCase{"Pcm24", {1, 1, 48000, 24}, 1e-6f},
                                         WavCase{"Pcm32Stereo", {1, 2, 96000, 32}, 1e-6f},
                                         WavCase{"Float32", {3, 2, 22050, 32}, 0.0f},
                                         WavCase{"Extensible16", {1, 2, 44100, 16, true}, 1.0f / 32768},
                                         WavCase{"ExtensibleFloat", {3, 1, 8000, 32, true}, 0.0f}),
                         [](const testing::TestParamInfo<WavCase>& info) {
                           return std::string(info.param.name);
                         });

// A LIST chunk of odd size with its pad byte, then the data chunk.
TEST(WavChunks, OddSizedChunkBeforeDataIsSkippedWithItsPadByte) {
  std::vector<uint8_t> file = Wav({1, 1, 22050, 16}, kSamples);
  // The data chunk starts at byte 36: 12 bytes of RIFF header, 8 of fmt chunk header and 16 of fmt
  // body.
  const size_t dataAt = 12 + 8 + 16;
  std::vector<uint8_t> list = {'L', 'I', 'S', 'T'};
  // The size counts the three letters but not the pad byte; a reader that stepped by 3 alone would
  // look for the next chunk one byte early.
  Put32(list, 3);
  list.insert(list.end(), {'a', 'b', 'c', 0});
  file.insert(file.begin() + dataAt, list.begin(), list.end());
  roq::WavAudio audio;
  std::string error;
  ASSERT_TRUE(roq::DecodeWav(file.data(), file.size(), audio, error)) << error;
  EXPECT_EQ(audio.samples.size(), kSamples.size());
}

struct BadWav {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* message;
};

void PrintTo(const BadWav& c, std::ostream* os) { *os << c.name; }

std::vector<BadWav> BadWavCases() {
  const std::vector<uint8_t> good = Wav({1, 1, 22050, 16}, kSamples);
  std::vector<uint8_t> cut = good;
  // Six 16-bit samples are 12 bytes, so 9 are left while the chunk header still says 12.
  cut.resize(cut.size() - 3);
  std::vector<uint8_t> noData(good.begin(), good.begin() + 12 + 8 + 16);
  std::vector<uint8_t> noFmt = {'R', 'I', 'F', 'F', 0,   0, 0, 0, 'W', 'A', 'V',
                                'E', 'd', 'a', 't', 'a', 2, 0, 0, 0,   1,   2};
  std::vector<uint8_t> shortFmt = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                                   'f', 'm', 't', ' ', 4, 0, 0, 0, 1,   0,   1,   0};
  // The JUNK size is 0xFFFFFFF0, little-endian, with nothing after it. Added in 32 bits to the 20
  // bytes before it, it would wrap round to 4 and seem to fit.
  std::vector<uint8_t> hugeChunk = {'R', 'I', 'F', 'F', 0,   0,   0,    0,    'W',  'A',
                                    'V', 'E', 'J', 'U', 'N', 'K', 0xF0, 0xFF, 0xFF, 0xFF};
  std::vector<uint8_t> badAlign = Wav({1, 2, 22050, 24}, kSamples);
  // Two channels of 3 bytes make 6 per frame; 8 is what samples padded to 4 bytes would take. The
  // low byte of the field is enough for it.
  badAlign[12 + 8 + 12] = 8;  // block align
  return {
      {"NotRiff", std::vector<uint8_t>(good.begin() + 4, good.end()), "not a WAV file"},
      {"ThreeChannels", Wav({1, 3, 22050, 16}, kSamples), "3 channels; only mono and stereo"},
      {"TwelveBits", Wav({1, 1, 22050, 12}, kSamples), "unsupported PCM sample size of 12 bits"},
      {"Float16", Wav({3, 1, 22050, 16}, kSamples), "unsupported float sample size"},
      {"ZeroRate", Wav({1, 1, 0, 16}, kSamples), "sample rate of 0 Hz"},
      {"TruncatedData", cut, "truncated WAV file: the 'data' chunk says 12 bytes, only 9 follow"},
      {"NoDataChunk", noData, "no data chunk"},
      {"NoFmtChunk", noFmt, "no fmt chunk"},
      {"ShortFmt", shortFmt, "the fmt chunk is 4 bytes"},
      {"ChunkPastTheEnd", hugeChunk, "truncated WAV file: the 'JUNK' chunk"},
      {"PaddedContainer", badAlign,
       "the fmt chunk gives 8 bytes per sample frame where 2 channel(s) of 24 bits take 6"},
  };
}

class WavRejects : public testing::TestWithParam<BadWav> {};

TEST_P(WavRejects, WithAMessageSayingWhatIsWrong) {
  const BadWav& c = GetParam();
  roq::WavAudio audio;
  std::string error;
  EXPECT_FALSE(roq::DecodeWav(c.bytes.data(), c.bytes.size(), audio, error));
  EXPECT_NE(error.find(c.message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Wav, WavRejects, testing::ValuesIn(BadWavCases()),
                         [](const testing::TestParamInfo<BadWav>& info) {
                           return std::string(info.param.name);
                         });

TEST(WavFile, MissingFileIsNamedInTheMessage) {
  roq::WavFile file;
  std::string error;
  EXPECT_FALSE(roq::ReadWavFile("no/such/sound.wav", file, error));
  // Searching backwards from position 0 can match only at the start, so the message has to begin
  // with the path.
  EXPECT_EQ(error.rfind("no/such/sound.wav: cannot open", 0), 0u) << error;
}

}  // namespace
