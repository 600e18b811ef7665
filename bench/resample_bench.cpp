// How close the sound resampler comes to the ideal 22,050 Hz signal, and how
// long it takes. Prints the signal-to-noise ratio against the ideal (a
// brick-wall low-pass at 11,025 Hz) for
//   - noise band-limited to 10.8 kHz, from 44.1 and 48 kHz (the ideal is the
//     same sum of sines, evaluated at the output's instants);
//   - a voice-like signal at 44.1 kHz: a gliding, vibrating pitch through five
//     formants with hiss bursts above 4 kHz (the ideal is its spectrum cut at
//     11,025 Hz, by FFT, then every other sample);
// and the time for 60 s of stereo from several rates.
//   resample_bench
//   resample_bench --voice VOICE.wav IDEAL.f64        (for bench/sound_snr.sh)
//   resample_bench --compare IDEAL.f64 DECODED.s16
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "encoder/resample.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kOut = 22050;

struct Sine {
  double hz, amplitude, phase;
};

std::vector<Sine> BandNoise(unsigned seed, double topHz, int count) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> hz(20, topHz), phase(0, 2 * kPi);
  std::vector<Sine> s;
  for (int i = 0; i < count; ++i) s.push_back({hz(rng), 0.3 / std::sqrt(count / 2.0), phase(rng)});
  return s;
}

std::vector<double> Evaluate(const std::vector<Sine>& sines, int rate, size_t frames) {
  std::vector<double> out(frames);
  for (const Sine& s : sines) {
    const double step = 2 * kPi * s.hz / rate;
    for (size_t i = 0; i < frames; ++i) out[i] += s.amplitude * std::sin(step * double(i) + s.phase);
  }
  return out;
}

std::vector<float> Interleave(const std::vector<double>& left, const std::vector<double>& right) {
  std::vector<float> out(left.size() * 2);
  for (size_t i = 0; i < left.size(); ++i) {
    out[2 * i] = float(left[i]);
    out[2 * i + 1] = float(right[i]);
  }
  return out;
}

// Signal-to-noise ratio of channel `c` of `got` against `ideal`, over the
// middle 80% (the edges meet the zeros outside the clip).
double Snr(const std::vector<float>& got, int c, const std::vector<double>& ideal) {
  const size_t n = std::min(got.size() / 2, ideal.size());
  double signal = 0, noise = 0;
  for (size_t i = n / 10; i < n - n / 10; ++i) {
    signal += ideal[i] * ideal[i];
    const double e = got[2 * i + c] - ideal[i];
    noise += e * e;
  }
  return 10 * std::log10(signal / noise);
}

void Fft(std::vector<std::complex<double>>& a, bool inverse) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = 2 * kPi / double(len) * (inverse ? 1 : -1);
    const std::complex<double> root(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (size_t j = 0; j < len / 2; ++j) {
        const std::complex<double> u = a[i + j], v = a[i + j + len / 2] * w;
        a[i + j] = u + v;
        a[i + j + len / 2] = u - v;
        w *= root;
      }
    }
  }
  if (inverse)
    for (auto& x : a) x /= double(n);
}

// The ideal half-rate version of a 44.1 kHz signal of 2^k samples.
std::vector<double> IdealHalf(const std::vector<double>& in) {
  std::vector<std::complex<double>> a(in.begin(), in.end());
  Fft(a, false);
  const size_t n = a.size();
  for (size_t k = n / 4; k <= n - n / 4; ++k) a[k] = 0;
  Fft(a, true);
  std::vector<double> out(n / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = a[2 * i].real();
  return out;
}

// |H(f)| of a second-order resonance, 1 at its centre.
double Formant(double hz, double centre, double bandwidth) {
  const double x = (hz * hz - centre * centre) / (hz * bandwidth);
  return 1 / std::sqrt(1 + x * x);
}

std::vector<double> Voice(unsigned seed, size_t frames, int rate) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, 1);
  static const double centres[] = {700, 1220, 2600, 3500, 4500}, widths[] = {90, 110, 160, 250, 300},
                      gains[] = {1, 0.7, 0.35, 0.2, 0.12};
  std::vector<double> out(frames);
  double phase = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double t = double(i) / rate;
    const double f0 = 150 + 60 * std::sin(2 * kPi * 0.3 * t + seed) + 4 * std::sin(2 * kPi * 5.5 * t);
    phase += 2 * kPi * f0 / rate;
    double v = 0;
    for (int k = 1; k * f0 < rate / 2; ++k) {
      const double hz = k * f0;
      double shape = 0;
      for (int f = 0; f < 5; ++f) shape += gains[f] * Formant(hz, centres[f], widths[f]);
      v += shape / k * std::sin(k * phase);
    }
    out[i] = 0.25 * v;
  }
  // Hiss bursts: white noise above about 4 kHz, a fifth of a second in each second.
  std::vector<double> hiss(frames);
  for (auto& h : hiss) h = noise(rng);
  for (size_t i = frames - 1; i > 0; --i) hiss[i] -= hiss[i - 1];
  for (size_t i = frames - 1; i > 0; --i) hiss[i] -= hiss[i - 1];
  for (size_t i = 0; i < frames; ++i)
    if (std::fmod(double(i) / rate, 1.0) < 0.2) out[i] += 0.02 * hiss[i];
  return out;
}

double Milliseconds(const std::vector<float>& in, int rate) {
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<float> out = roq::Resample(in, 2, rate, kOut);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms < best && !out.empty()) best = ms;
  }
  return best;
}

void PutLe(std::FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(int((v >> (8 * i)) & 0xff), f);
}

// Writes the voice-like signal as a 16-bit stereo WAV file at 44.1 kHz and its
// ideal 22,050 Hz version as interleaved doubles, for bench/sound_snr.sh.
int WriteVoice(const char* wavPath, const char* idealPath) {
  const size_t frames = size_t(1) << 19;
  const std::vector<double> left = Voice(1, frames, 44100), right = Voice(2, frames, 44100);
  std::FILE* wav = std::fopen(wavPath, "wb");
  if (!wav) return 1;
  const uint32_t bytes = uint32_t(frames * 4);
  std::fputs("RIFF", wav);
  PutLe(wav, 36 + bytes, 4);
  std::fputs("WAVEfmt ", wav);
  PutLe(wav, 16, 4);
  PutLe(wav, 1, 2);
  PutLe(wav, 2, 2);
  PutLe(wav, 44100, 4);
  PutLe(wav, 44100 * 4, 4);
  PutLe(wav, 4, 2);
  PutLe(wav, 16, 2);
  std::fputs("data", wav);
  PutLe(wav, bytes, 4);
  for (size_t i = 0; i < frames; ++i)
    for (const double v : {left[i], right[i]}) PutLe(wav, uint32_t(int32_t(std::lround(v * 32767))), 2);
  std::fclose(wav);
  const std::vector<double> l = IdealHalf(left), r = IdealHalf(right);
  std::vector<double> ideal;
  for (size_t i = 0; i < l.size(); ++i) ideal.insert(ideal.end(), {l[i], r[i]});
  std::FILE* out = std::fopen(idealPath, "wb");
  if (!out) return 1;
  std::fwrite(ideal.data(), sizeof(double), ideal.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}

// Compares decoded 16-bit stereo at 22,050 Hz with the ideal one.
int Compare(const char* idealPath, const char* decodedPath) {
  std::vector<double> ideal;
  std::vector<int16_t> decoded;
  if (std::FILE* f = std::fopen(idealPath, "rb")) {
    double v;
    while (std::fread(&v, sizeof v, 1, f) == 1) ideal.push_back(v);
    std::fclose(f);
  }
  if (std::FILE* f = std::fopen(decodedPath, "rb")) {
    int16_t v;
    while (std::fread(&v, sizeof v, 1, f) == 1) decoded.push_back(v);
    std::fclose(f);
  }
  if (ideal.empty() || decoded.empty()) return 1;
  std::vector<float> got(decoded.size());
  for (size_t i = 0; i < got.size(); ++i) got[i] = float(decoded[i] / 32767.0);
  for (int c = 0; c < 2; ++c) {
    std::vector<double> channel;
    for (size_t i = c; i < ideal.size(); i += 2) channel.push_back(ideal[i]);
    std::printf("%s channel %d: SNR %.2f dB\n", decodedPath, c, Snr(got, c, channel));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--voice") return WriteVoice(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--compare") return Compare(argv[2], argv[3]);
  for (const int rate : {44100, 48000}) {
    const size_t frames = size_t(rate) * 10;
    const std::vector<Sine> left = BandNoise(1, 10800, 400), right = BandNoise(2, 10800, 400);
    const std::vector<float> out =
        roq::Resample(Interleave(Evaluate(left, rate, frames), Evaluate(right, rate, frames)), 2, rate, kOut);
    const size_t n = out.size() / 2;
    std::printf("noise to 10.8 kHz from %d Hz: SNR %.2f dB left, %.2f dB right\n", rate,
                Snr(out, 0, Evaluate(left, kOut, n)), Snr(out, 1, Evaluate(right, kOut, n)));
  }
  {
    const size_t frames = size_t(1) << 19;  // 11.9 s
    const std::vector<double> left = Voice(1, frames, 44100), right = Voice(2, frames, 44100);
    const std::vector<float> out = roq::Resample(Interleave(left, right), 2, 44100, kOut);
    std::printf("voice-like from 44100 Hz: SNR %.2f dB left, %.2f dB right\n", Snr(out, 0, IdealHalf(left)),
                Snr(out, 1, IdealHalf(right)));
  }
  for (const int rate : {44100, 48000, 44101, 96000, 192000, 192001}) {
    const std::vector<float> in(size_t(rate) * 60 * 2, 0.25f);
    std::printf("60 s of stereo from %d Hz: %.1f ms\n", rate, Milliseconds(in, rate));
  }
  return 0;
}
