#include "encoder/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace roq {
namespace {

// The low-pass, as shares of the lower Nyquist frequency: flat to within
// 0.001 dB up to kPassEdge (10,805 Hz at 22,050 Hz out), at least kStopDb
// down from kStopEdge on, so nothing above the new Nyquist frequency folds
// back as aliasing. The Kaiser window's length follows from the width of the
// transition and the attenuation.
constexpr double kPassEdge = 0.98;
constexpr double kStopEdge = 1.0;
constexpr double kStopDb = 80;
constexpr double kKaiserBeta = 0.1102 * (kStopDb - 8.7);
// Taps are counted in whole groups of this many, for the summing loop.
constexpr int kTapGroup = 8;
// Ratios with more phases than this share one table and interpolate between
// rows (for inputs up to twice the output's rate; fewer above).
constexpr int64_t kMaxPhases = 2048;
constexpr double kPi = 3.14159265358979323846;

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 100; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

struct Kernel {
  int half = 0;    // taps on each side of the output position
  int phases = 0;  // rows 0..phases, the last one for interpolation
  std::vector<float> rows;
  const float* Row(int64_t p) const { return &rows[size_t(p) * 2 * half]; }
};

// Row p weighs the 2 * half inputs around an output that lies p / phases of an
// input sample after input number half - 1 of the row.
Kernel MakeKernel(double ratio, int phases) {
  Kernel k;
  const double nyquist = 0.5 * std::min(1.0, ratio);  // cycles per input sample
  const double fc = nyquist * (kPassEdge + kStopEdge) / 2;
  const double transition = nyquist * (kStopEdge - kPassEdge);
  const double halfWidth = (kStopDb - 7.95) / (14.36 * transition) / 2;
  k.half = (int(std::ceil(halfWidth)) + kTapGroup / 2 - 1) / (kTapGroup / 2) * (kTapGroup / 2);
  k.phases = phases;
  const int taps = 2 * k.half;
  k.rows.resize(size_t(phases + 1) * taps);
  const double i0Beta = BesselI0(kKaiserBeta);
  for (int p = 0; p <= phases; ++p) {
    const double frac = double(p) / phases;
    float* row = &k.rows[size_t(p) * taps];
    double sum = 0;
    std::vector<double> w(taps);
    for (int j = 0; j < taps; ++j) {
      const double x = frac + (k.half - 1 - j);  // distance from input to output, in inputs
      const double r = x / halfWidth;
      if (std::abs(r) >= 1) continue;
      const double arg = 2 * fc * x;
      const double sinc = arg == 0 ? 1 : std::sin(kPi * arg) / (kPi * arg);
      w[j] = sinc * BesselI0(kKaiserBeta * std::sqrt(1 - r * r)) / i0Beta;
      sum += w[j];
    }
    // Each row sums to one so that a constant passes unchanged at every phase.
    for (int j = 0; j < taps; ++j) row[j] = float(w[j] / sum);
  }
  return k;
}

}  // namespace

std::vector<float> Resample(std::span<const float> in, int channels, int inRate, int outRate) {
  const int64_t g = std::gcd(int64_t(inRate), int64_t(outRate));
  const int64_t up = outRate / g, down = inRate / g;
  if (up == down || channels <= 0) return std::vector<float>(in.begin(), in.end());
  const int64_t frames = int64_t(in.size() / channels);
  const int64_t outFrames = (frames * up + down - 1) / down;
  const double ratio = double(up) / double(down);
  // The filter grows longer as the input rate rises above twice the output's,
  // while the rows needed between two inputs fall alike: the table keeps about
  // one size at every input rate.
  const double share = std::min(1.0, 2 * std::min(1.0, ratio));
  const int64_t rows = std::max<int64_t>(64, int64_t(std::ceil(double(kMaxPhases) * share)));
  const int phases = int(std::min(up, rows));
  const Kernel kernel = MakeKernel(ratio, phases);
  const int taps = 2 * kernel.half;

  std::vector<float> out(size_t(outFrames) * channels);
  // One channel at a time, with zeros around it so no tap needs a bounds check.
  std::vector<float> padded(size_t(frames) + 2 * taps, 0.0f);
  std::vector<float> weights(taps);
  for (int c = 0; c < channels; ++c) {
    for (int64_t i = 0; i < frames; ++i) padded[size_t(i + kernel.half)] = in[size_t(i * channels + c)];
    for (int64_t n = 0; n < outFrames; ++n) {
      const int64_t position = n * down;
      const int64_t i = position / up;
      const int64_t rem = position % up;
      // Inputs i - half + 1 .. i + half, which start at padded[i + 1].
      const float* x = &padded[size_t(i + 1)];
      const float* w;
      if (phases == up) {
        w = kernel.Row(rem);
      } else {
        const double exact = double(rem) * phases / double(up);
        const int64_t p = int64_t(exact);
        const float a = float(exact - double(p));
        const float* r0 = kernel.Row(p);
        const float* r1 = kernel.Row(p + 1);
        for (int j = 0; j < taps; ++j) weights[j] = r0[j] + a * (r1[j] - r0[j]);
        w = weights.data();
      }
      // Separate sums in a fixed order: the compiler can keep them in vector
      // registers, and the result does not depend on how it does.
      float sums[kTapGroup] = {};
      for (int j = 0; j < taps; j += kTapGroup)
        for (int l = 0; l < kTapGroup; ++l) sums[l] += x[j + l] * w[j + l];
      float sum = 0;
      for (int l = 0; l < kTapGroup; ++l) sum += sums[l];
      out[size_t(n * channels + c)] = sum;
    }
  }
  return out;
}

}  // namespace roq
