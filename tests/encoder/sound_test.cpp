#include "encoder/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "encoder/roq_decoder.h"
#include "encoder/roq_writer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Decodes sound chunks as the player does: each chunk starts from the
// predictors in its argument.
std::vector<int> DecodeSoundChunks(const std::vector<uint8_t>& bytes, int channels) {
  std::vector<int> out;
  std::vector<roq::RoqChunk> chunks;
  std::string error;
  EXPECT_TRUE(roq::SplitRoqChunks(bytes, chunks, error)) << error;
  roq::RoqDecoder decoder(true);
  for (const roq::RoqChunk& c : chunks) {
    EXPECT_EQ(c.id, channels == 1 ? roq::kChunkSoundMono : roq::kChunkSoundStereo);
    EXPECT_TRUE(decoder.Feed(c)) << decoder.Error();
    out.insert(out.end(), decoder.Sound().begin(), decoder.Sound().end());
  }
  return out;
}

roq::SoundTrack Sine(int channels, size_t frames, double amplitude) {
  roq::SoundTrack t;
  t.channels = channels;
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      t.samples.push_back(
          int16_t(std::lround(amplitude * std::sin(2 * kPi * (440.0 + 220 * c) * i / 22050))));
  return t;
}

TEST(Dpcm, EachByteIsTheClosestStep) {
  for (int predictor : {-32768, -20000, -5, 0, 7, 16000, 32767})
    for (int target : {-32768, -17000, -100, -1, 0, 3, 50, 9000, 32767}) {
      const int got = std::abs(roq::DpcmStep(predictor, roq::DpcmCode(predictor, target)) - target);
      for (int code = 0; code < 256; ++code)
        ASSERT_LE(got, std::abs(roq::DpcmStep(predictor, uint8_t(code)) - target))
            << predictor << " " << target;
    }
}

class DpcmRoundTrip : public testing::TestWithParam<int> {};

TEST_P(DpcmRoundTrip, SineComesBackWithinBound) {
  const int channels = GetParam();
  const roq::SoundTrack track = Sine(channels, 4 * 735, 12000);
  std::vector<uint8_t> bytes;
  roq::DpcmState state;
  for (size_t f = 0; f < 4; ++f) roq::AppendSoundChunk(bytes, track, f * 735, 735, state);
  EXPECT_EQ(bytes.size(), 4 * (8 + 735 * size_t(channels)));
  const std::vector<int> decoded = DecodeSoundChunks(bytes, channels);
  ASSERT_EQ(decoded.size(), track.samples.size());
  double error = 0, signal = 0;
  int worst = 0;
  for (size_t i = 0; i < decoded.size(); ++i) {
    const int e = decoded[i] - track.samples[i];
    worst = std::max(worst, std::abs(e));
    error += double(e) * e;
    signal += double(track.samples[i]) * track.samples[i];
  }
  // A 440 Hz sine moves at most ~1500 a sample; the steps near that are ~80
  // apart, and a stereo chunk may start up to 128 off its predictor.
  EXPECT_LT(worst, 200);
  EXPECT_GT(10 * std::log10(signal / error), 40.0);
}

INSTANTIATE_TEST_SUITE_P(Dpcm, DpcmRoundTrip, testing::Values(1, 2));

TEST(SoundTrack, ResampledTo22050AndCutToWhatTheVideoNeeds) {
  roq::WavAudio audio;
  audio.sampleRate = 44100;
  audio.channels = 2;
  for (int i = 0; i < 44100; ++i) {
    audio.samples.push_back(float(0.5 * std::sin(2 * kPi * 1000 * i / 44100)));
    audio.samples.push_back(-0.25f);
  }
  const roq::SoundTrack track = roq::MakeSoundTrack(audio, 3 * 735);
  ASSERT_EQ(track.channels, 2);
  ASSERT_EQ(track.Frames(), 3u * 735);
  // Up to the last sample kept, the signal is the input's, not the filter's fade-out.
  for (size_t i = 100; i < track.Frames(); ++i) {
    EXPECT_NEAR(track.samples[2 * i], 16384 * std::sin(2 * kPi * 1000 * double(i) / 22050), 200) << i;
    EXPECT_NEAR(track.samples[2 * i + 1], -8192, 10) << i;
  }
  EXPECT_EQ(roq::MakeSoundTrack(audio, 100000).Frames(), 22050u);
}

TEST(SoundChunks, EachFrameGetsItsExactShareOfTheTimeLine) {
  EXPECT_EQ(roq::SoundFrameStart(0, 30), 0u);
  EXPECT_EQ(roq::SoundFrameStart(1, 30), 735u);
  EXPECT_EQ(roq::SoundFrameStart(90, 30), 66150u);
  // Rates that do not divide evenly still add up over any run of frames.
  EXPECT_EQ(roq::SoundFrameStart(7, 29) - roq::SoundFrameStart(6, 29), 760u);
  EXPECT_EQ(roq::SoundFrameStart(29, 29), 22050u);
}

}  // namespace
