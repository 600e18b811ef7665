#include "encoder/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<float> Tone(double hz, int rate, double seconds, int channels) {
  const size_t n = size_t(seconds * rate);
  std::vector<float> s(n * channels);
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < channels; ++c) s[i * channels + c] = float(0.5 * std::sin(2 * kPi * hz * i / rate));
  return s;
}

// Amplitude of the component at `hz` in the middle of one channel, by
// correlation with a sine and a cosine (edges left out).
double Amplitude(const std::vector<float>& s, int channels, int channel, double hz, int rate) {
  const size_t n = s.size() / channels, from = n / 4, to = n - n / 4;
  double re = 0, im = 0;
  for (size_t i = from; i < to; ++i) {
    re += s[i * channels + channel] * std::cos(2 * kPi * hz * i / rate);
    im += s[i * channels + channel] * std::sin(2 * kPi * hz * i / rate);
  }
  return 2 * std::sqrt(re * re + im * im) / double(to - from);
}

struct ToneCase {
  int inRate;
  double hz;
};

class ResampleKeepsTone : public testing::TestWithParam<ToneCase> {};

TEST_P(ResampleKeepsTone, FrequencyAndAmplitude) {
  const auto [inRate, hz] = GetParam();
  const std::vector<float> in = Tone(hz, inRate, 0.5, 2);
  const std::vector<float> out = roq::Resample(in, 2, inRate, 22050);
  EXPECT_EQ(out.size() / 2, size_t(std::ceil(in.size() / 2 * 22050.0 / inRate)));
  for (int c = 0; c < 2; ++c) {
    EXPECT_NEAR(Amplitude(out, 2, c, hz, 22050), 0.5, 0.01) << "channel " << c;
    // Nothing of it lands a little off its frequency.
    EXPECT_LT(Amplitude(out, 2, c, hz * 1.1, 22050), 0.01);
  }
}

INSTANTIATE_TEST_SUITE_P(Resample, ResampleKeepsTone,
                         testing::Values(ToneCase{44100, 1000}, ToneCase{48000, 440}, ToneCase{48000, 8000},
                                         ToneCase{8000, 1000}, ToneCase{11025, 3000}, ToneCase{44101, 2000},
                                         ToneCase{96000, 5000}));

TEST(Resample, ToneAboveTheNewNyquistIsRemoved) {
  for (int inRate : {44100, 48000}) {
    const std::vector<float> in = Tone(12000, inRate, 0.5, 1);
    const std::vector<float> out = roq::Resample(in, 1, inRate, 22050);
    double peak = 0;
    for (size_t i = out.size() / 4; i < out.size() - out.size() / 4; ++i)
      peak = std::max(peak, double(std::abs(out[i])));
    // 0.5 in, below -60 dB of it out; dropping samples would fold it to 10 kHz at full strength.
    EXPECT_LT(peak, 0.0005) << inRate;
  }
}

TEST(Resample, SameRateReturnsTheInput) {
  const std::vector<float> in = Tone(1000, 22050, 0.01, 1);
  EXPECT_EQ(roq::Resample(in, 1, 22050, 22050), in);
}

}  // namespace
