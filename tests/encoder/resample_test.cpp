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
// correlation with a sine and a cosine (edges left out) under a Hann window,
// so that a strong tone close by does not leak into the measure.
double Amplitude(const std::vector<float>& s, int channels, int channel, double hz, int rate) {
  const size_t n = s.size() / channels, from = n / 4, to = n - n / 4;
  double re = 0, im = 0, weight = 0;
  for (size_t i = from; i < to; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * kPi * double(i - from) / double(to - from));
    re += w * s[i * channels + channel] * std::cos(2 * kPi * hz * i / rate);
    im += w * s[i * channels + channel] * std::sin(2 * kPi * hz * i / rate);
    weight += w;
  }
  return 2 * std::sqrt(re * re + im * im) / weight;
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

// Within 0.1 dB up to close to the new Nyquist frequency, 11,025 Hz.
class ResamplePassBand : public testing::TestWithParam<ToneCase> {};

TEST_P(ResamplePassBand, KeepsTheToneAtItsStrength) {
  const auto [inRate, hz] = GetParam();
  const std::vector<float> out = roq::Resample(Tone(hz, inRate, 0.5, 1), 1, inRate, 22050);
  EXPECT_NEAR(20 * std::log10(Amplitude(out, 1, 0, hz, 22050) / 0.5), 0.0, 0.1)
      << hz << " Hz from " << inRate;
}

INSTANTIATE_TEST_SUITE_P(Resample, ResamplePassBand,
                         testing::Values(ToneCase{44100, 100}, ToneCase{44100, 5000}, ToneCase{44100, 9500},
                                         ToneCase{44100, 10200}, ToneCase{44100, 10600},
                                         ToneCase{44100, 10800}, ToneCase{48000, 10000},
                                         ToneCase{48000, 10800}, ToneCase{96000, 10700},
                                         ToneCase{32000, 10800}, ToneCase{192001, 10700},
                                         ToneCase{11025, 5350}, ToneCase{8000, 3900}));

struct AliasCase {
  int inRate;
  double hz;
  double alias;  // where the tone, or its image, would land in the 22,050 Hz output
};

// From the new Nyquist frequency on, a tone leaves less than -80 dB of itself
// anywhere; sampled down, it would fold back to 22,050 - f at full strength.
class ResampleStopBand : public testing::TestWithParam<AliasCase> {};

TEST_P(ResampleStopBand, LeavesNoAlias) {
  const auto [inRate, hz, alias] = GetParam();
  const std::vector<float> out = roq::Resample(Tone(hz, inRate, 0.5, 1), 1, inRate, 22050);
  EXPECT_LT(Amplitude(out, 1, 0, alias, 22050), 0.5e-4) << hz << " Hz from " << inRate;
  if (hz > 11025) {
    double peak = 0;
    for (size_t i = out.size() / 4; i < out.size() - out.size() / 4; ++i)
      peak = std::max(peak, double(std::abs(out[i])));
    EXPECT_LT(peak, 0.5e-4) << hz << " Hz from " << inRate;
  }
}

INSTANTIATE_TEST_SUITE_P(Resample, ResampleStopBand,
                         testing::Values(AliasCase{44100, 11025, 11025}, AliasCase{44100, 11100, 10950},
                                         AliasCase{44100, 11400, 10650}, AliasCase{44100, 12000, 10050},
                                         AliasCase{44100, 16000, 6050}, AliasCase{44100, 21000, 1050},
                                         AliasCase{48000, 11100, 10950}, AliasCase{48000, 13000, 9050},
                                         AliasCase{48000, 23000, 950}, AliasCase{96000, 11300, 10750},
                                         AliasCase{96000, 40000, 4100}, AliasCase{192001, 30000, 7950},
                                         AliasCase{8000, 3900, 4100}, AliasCase{11025, 5400, 5625}));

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
