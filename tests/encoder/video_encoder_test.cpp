#include "encoder/video_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "encoder/roq_writer.h"
#include "encoder/yuv.h"
#include "tests/encoder/roq_reference_decoder.h"
#include "tests/encoder/video_fixtures.h"

namespace {

using roq_test::MakeFrame;
using roq_test::Scene;

struct Clip {
  std::vector<uint8_t> file;
  std::vector<roq::Picture> shown;  // the encoder's picture of the player after each frame
  std::vector<roq::YuvFrame> input;
};

// Which next frame EncodeFrame is given: none, the one that follows, the one
// that follows on every other frame, another one than follows (the frame
// after it), or one of another size.
enum class Ahead { kNone, kAlways, kEveryOther, kNotTheFollowing, kOtherSize };

// From frame hold_from on, the picture stands still.
Clip EncodeClip(Scene scene, int width, int height, int frames, int quality, int threads = 2,
                int hold_from = 1 << 30, Ahead ahead = Ahead::kNone) {
  Clip clip;
  roq::VideoOptions options;
  options.quality = quality;
  options.threads = threads;
  roq::AppendSignature(clip.file, 30);
  roq::AppendInfo(clip.file, width, height);
  for (int t = 0; t < frames + 2; ++t)
    clip.input.push_back(roq::RgbToYuv(MakeFrame(scene, width, height, std::min(t, hold_from))));
  const roq::YuvFrame other_size = roq::RgbToYuv(MakeFrame(scene, width + 16, height, 0));
  {
    // It may read the last next frame until its end.
    roq::VideoEncoder encoder(width, height, options);
    for (int t = 0; t < frames; ++t) {
      const roq::YuvFrame* next = nullptr;
      if (ahead == Ahead::kAlways || (ahead == Ahead::kEveryOther && t % 2 == 1)) next = &clip.input[t + 1];
      if (ahead == Ahead::kNotTheFollowing) next = &clip.input[t + 2];
      if (ahead == Ahead::kOtherSize) next = &other_size;
      encoder.EncodeFrame(clip.input[t], clip.file, next);
      clip.shown.push_back(encoder.Shown());
    }
  }
  clip.input.resize(frames);
  return clip;
}

bool SamePicture(const roq::Picture& a, const roq::Picture& b) {
  return a.width == b.width && a.height == b.height && a.plane[0] == b.plane[0] && a.plane[1] == b.plane[1] &&
         a.plane[2] == b.plane[2];
}

// Luma PSNR of a shown frame against its input.
double LumaPsnr(const roq::Picture& shown, const roq::YuvFrame& input) {
  double sse = 0;
  for (size_t i = 0; i < input.y.size(); ++i) {
    const double d = shown.plane[0][i] - input.y[i];
    sse += d * d;
  }
  return sse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * input.y.size() / sse);
}

struct StreamCase {
  const char* name;
  Scene scene;
  int width, height, quality;
};

class VideoStream : public testing::TestWithParam<StreamCase> {};

TEST_P(VideoStream, DecodesToThePictureTheEncoderKeeps) {
  const StreamCase& c = GetParam();
  const Clip clip = EncodeClip(c.scene, c.width, c.height, 6, c.quality);
  std::string error;
  const auto chunks = roq_test::SplitChunks(clip.file, &error);
  ASSERT_EQ(error, "");
  ASSERT_GE(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].id, roq::kChunkSignature);
  EXPECT_EQ(chunks[1].id, roq::kChunkInfo);
  roq_test::ReferenceDecoder decoder;
  for (const auto& chunk : chunks) {
    EXPECT_LE(chunk.size, roq::kMaxChunkPayload);
    decoder.Feed(chunk);
    ASSERT_EQ(decoder.error, "") << "frame " << decoder.frames;
    if (chunk.id == roq::kChunkVq) {
      ASSERT_TRUE(SamePicture(decoder.Shown(), clip.shown[decoder.frames - 1]))
          << "frame " << decoder.frames - 1;
    }
  }
  EXPECT_EQ(decoder.frames, 6);
}

INSTANTIATE_TEST_SUITE_P(Scenes, VideoStream,
                         testing::Values(StreamCase{"gradient", Scene::kGradient, 64, 48, 65},
                                         StreamCase{"shapes", Scene::kShapes, 96, 64, 65},
                                         StreamCase{"shapes_low", Scene::kShapes, 96, 64, 5},
                                         StreamCase{"shapes_best", Scene::kShapes, 96, 64, 100},
                                         StreamCase{"noise", Scene::kNoise, 48, 32, 65},
                                         StreamCase{"one_macroblock", Scene::kShapes, 16, 16, 65},
                                         StreamCase{"one_row", Scene::kShapes, 128, 16, 30},
                                         // Rows of one macroblock: a row's codes can all fit the
                                         // last word of the row before it.
                                         StreamCase{"one_column", Scene::kShapes, 16, 80, 65},
                                         StreamCase{"one_column_low", Scene::kNoise, 16, 80, 1}),
                         [](const testing::TestParamInfo<StreamCase>& i) {
                           return std::string(i.param.name);
                         });

// Fresh noise in every frame of the largest common size: the hardest case for the chunk limit.
class ChunkLimit : public testing::TestWithParam<int> {};

TEST_P(ChunkLimit, KeepsEveryChunkWithinTheLimitOnLargeNoise) {
  const Clip clip = EncodeClip(Scene::kNoise, 1024, 768, 2, GetParam());
  std::string error;
  const auto chunks = roq_test::SplitChunks(clip.file, &error);
  ASSERT_EQ(error, "");
  int vq = 0;
  roq_test::ReferenceDecoder decoder;
  for (const auto& chunk : chunks) {
    EXPECT_LE(chunk.size, roq::kMaxChunkPayload);
    decoder.Feed(chunk);
    vq += chunk.id == roq::kChunkVq;
  }
  EXPECT_EQ(decoder.error, "");
  EXPECT_EQ(vq, 2);
  EXPECT_TRUE(SamePicture(decoder.Shown(), clip.shown.back()));
}

INSTANTIATE_TEST_SUITE_P(Qualities, ChunkLimit, testing::Values(1, 30, 65, 100),
                         [](const testing::TestParamInfo<int>& i) { return "q" + std::to_string(i.param); });

TEST(VideoEncoder, WritesTheSameFileWithAnyNumberOfThreads) {
  for (const Scene scene : {Scene::kShapes, Scene::kNoise}) {
    const Clip one = EncodeClip(scene, 160, 96, 4, 65, 1);
    for (const int threads : {3, 8})
      EXPECT_EQ(one.file, EncodeClip(scene, 160, 96, 4, 65, threads).file) << threads << " threads";
  }
}

// Given the next frame, the encoder loads it beside the end of the current
// one, in the same loops; the file and the pictures are the same whether it
// is given or not, and whatever the frame that follows.
TEST(VideoEncoder, WritesTheSameFileWhetherGivenTheNextFrameOrNot) {
  struct Size {
    int width, height;
  };
  // One row of 8x8 blocks' motion search reaches both rows beside it; a
  // frame of two rows has no row with both.
  for (const Size size : {Size{96, 64}, Size{128, 16}})
    for (const int threads : {1, 3, 8}) {
      const Clip plain = EncodeClip(Scene::kShapes, size.width, size.height, 6, 65, threads, 4);
      for (const Ahead ahead :
           {Ahead::kAlways, Ahead::kEveryOther, Ahead::kNotTheFollowing, Ahead::kOtherSize}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << ", " << threads
                                        << " threads, ahead " << static_cast<int>(ahead));
        const Clip clip = EncodeClip(Scene::kShapes, size.width, size.height, 6, 65, threads, 4, ahead);
        EXPECT_EQ(clip.file, plain.file);
        for (size_t f = 0; f < plain.shown.size(); ++f)
          EXPECT_TRUE(SamePicture(clip.shown[f], plain.shown[f])) << "frame " << f;
      }
    }
}

// A refused frame ends the call like any other: the next frame given before
// is no longer read, and a frame later filled into its buffer is its own.
TEST(VideoEncoder, AfterARefusedFrameTheNextFrameGivenBeforeIsNoLongerRead) {
  constexpr int kWidth = 1024, kHeight = 768;
  roq::VideoOptions options;
  options.threads = 8;
  const roq::YuvFrame first = roq::RgbToYuv(MakeFrame(Scene::kNoise, kWidth, kHeight, 0));
  const roq::YuvFrame second = roq::RgbToYuv(MakeFrame(Scene::kNoise, kWidth, kHeight, 1));
  const roq::YuvFrame third = roq::RgbToYuv(MakeFrame(Scene::kNoise, kWidth, kHeight, 2));
  const roq::YuvFrame other = roq::RgbToYuv(MakeFrame(Scene::kShapes, 64, 64, 0));
  std::vector<uint8_t> plain;
  {
    roq::VideoEncoder encoder(kWidth, kHeight, options);
    encoder.EncodeFrame(first, plain);
    EXPECT_THROW(encoder.EncodeFrame(other, plain), std::invalid_argument);
    encoder.EncodeFrame(third, plain);
  }
  std::vector<uint8_t> out;
  roq::VideoEncoder encoder(kWidth, kHeight, options);
  roq::YuvFrame buffer = second;
  encoder.EncodeFrame(first, out, &buffer);
  EXPECT_THROW(encoder.EncodeFrame(other, out), std::invalid_argument);
  std::copy(third.y.begin(), third.y.end(), buffer.y.begin());
  std::copy(third.u.begin(), third.u.end(), buffer.u.begin());
  std::copy(third.v.begin(), third.v.end(), buffer.v.begin());
  encoder.EncodeFrame(buffer, out);
  EXPECT_EQ(out, plain);
}

TEST(VideoEncoder, RefusesAFrameOfAnotherSizeAlsoAfterItWasGivenAsTheNext) {
  roq::VideoEncoder encoder(64, 64, roq::VideoOptions{});
  const roq::YuvFrame frame = roq::RgbToYuv(MakeFrame(Scene::kShapes, 64, 64, 0));
  const roq::YuvFrame other = roq::RgbToYuv(MakeFrame(Scene::kShapes, 64, 80, 1));
  std::vector<uint8_t> out;
  encoder.EncodeFrame(frame, out, &other);
  EXPECT_THROW(encoder.EncodeFrame(other, out), std::invalid_argument);
}

// At the top of the range the tables, not the bits, limit this small clip: a
// higher quality may keep the file as it is but never make it bigger and worse,
// neither across the steps from one training to the next below the default
// nor across the steps that share one training above it.
TEST(VideoEncoder, HigherQualityNeverGivesABiggerAndWorseClip) {
  struct Step {
    int quality;
    size_t bytes;
    double luma_sse;
  };
  std::vector<Step> steps;
  for (const int quality : {10, 20, 30, 40, 50, 60, 65, 70, 80, 90, 100}) {
    const Clip clip = EncodeClip(Scene::kShapes, 128, 128, 12, quality);
    double sse = 0;
    for (size_t f = 0; f < clip.input.size(); ++f)
      for (size_t i = 0; i < clip.input[f].y.size(); ++i) {
        const double d = clip.shown[f].plane[0][i] - clip.input[f].y[i];
        sse += d * d;
      }
    steps.push_back({quality, clip.file.size(), sse});
  }
  for (size_t a = 0; a < steps.size(); ++a)
    for (size_t b = a + 1; b < steps.size(); ++b)
      EXPECT_FALSE(steps[b].bytes > steps[a].bytes && steps[b].luma_sse > steps[a].luma_sse)
          << "q" << steps[b].quality << ": " << steps[b].bytes << " bytes, luma error " << steps[b].luma_sse
          << "; q" << steps[a].quality << ": " << steps[a].bytes << " bytes, luma error "
          << steps[a].luma_sse;
}

TEST(VideoEncoder, StillFramesKeepThePlayersTablesAndCostLittle) {
  roq::VideoEncoder encoder(64, 64, roq::VideoOptions{});
  const roq::YuvFrame frame = roq::RgbToYuv(MakeFrame(Scene::kShapes, 64, 64, 0));
  std::vector<uint8_t> out;
  encoder.EncodeFrame(frame, out);
  EXPECT_GT(encoder.LastStats().codebook_bytes, 0u);
  // A repeat may still touch up a few blocks (and, since MOT shows the frame two
  // back, touch them up twice) but then keeps everything as it stands.
  for (int t = 0; t < 4; ++t) {
    encoder.EncodeFrame(frame, out);
    EXPECT_EQ(encoder.LastStats().codebook_bytes, 0u);
  }
  EXPECT_EQ(encoder.LastStats().blocks_mot, 64 * 64 / 64);
}

TEST(VideoEncoder, RefusesSizesThatAreNotMultiplesOf16) {
  EXPECT_THROW(roq::VideoEncoder(100, 64, roq::VideoOptions{}), std::invalid_argument);
  EXPECT_THROW(roq::VideoEncoder(64, 0, roq::VideoOptions{}), std::invalid_argument);
}

// Runs the independent decoder in Debian's ffmpeg on an encoded clip.
TEST(VideoEncoder, FfmpegShowsExactlyWhatTheEncoderKeeps) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not installed";
  // Moving, then still, so that some frames keep the player's tables.
  const int w = 96, h = 64, frames = 9;
  const Clip clip = EncodeClip(Scene::kShapes, w, h, frames, roq::VideoOptions{}.quality, 2, 5);
  std::string error;
  int codebooks = 0;
  for (const auto& chunk : roq_test::SplitChunks(clip.file, &error))
    codebooks += chunk.id == roq::kChunkCodebook;
  EXPECT_LT(codebooks, frames);
  const auto dir = std::filesystem::temp_directory_path() /
                   ("roq_video_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                    "_" + std::to_string(reinterpret_cast<uintptr_t>(&clip)));
  std::filesystem::create_directories(dir);
  const auto roq_path = dir / "clip.roq", yuv_path = dir / "clip.yuv";
  std::ofstream(roq_path, std::ios::binary)
      .write(reinterpret_cast<const char*>(clip.file.data()), static_cast<std::streamsize>(clip.file.size()));
  // The demuxer reports "Input/output error" at the end of every RoQ file; only the output counts.
  const std::string cmd = "ffmpeg -nostdin -v quiet -y -i '" + roq_path.string() +
                          "' -f rawvideo -pix_fmt yuvj444p '" + yuv_path.string() + "'";
  (void)std::system(cmd.c_str());
  std::ifstream in(yuv_path, std::ios::binary);
  std::vector<uint8_t> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  const size_t frame_bytes = static_cast<size_t>(w) * h * 3;
  ASSERT_EQ(raw.size(), frame_bytes * frames);
  for (int f = 0; f < frames; ++f) {
    roq::Picture decoded;
    decoded.Resize(w, h);
    for (int p = 0; p < 3; ++p)
      std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(f * frame_bytes + p * w * h), w * h,
                  decoded.plane[p].begin());
    EXPECT_TRUE(SamePicture(decoded, clip.shown[f])) << "frame " << f;
    // Flat shapes on smooth gradients: the default quality keeps them well above 30 dB.
    EXPECT_GT(LumaPsnr(decoded, clip.input[f]), 30.0) << "frame " << f;
  }
}

}  // namespace
