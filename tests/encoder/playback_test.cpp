/*
 * Exercises the player on a clip made in memory: loading it, refusing bad files, playing and
 * stepping through it, and turning pictures into pixels. ClipBytes encodes the clip, LoadClip
 * parses it into a Movie, and a Playback then runs over that movie. Time reaches the playback as
 * plain seconds passed to Start, Tick and Press, so no test waits on a clock. FakeSound keeps
 * starts and stops in one list, so their order is checked too.
 */
#include "encoder/playback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoder/movie.h"
#include "encoder/roq_writer.h"
#include "encoder/sound.h"
#include "encoder/video_encoder.h"
#include "encoder/yuv.h"
#include "tests/encoder/video_fixtures.h"

namespace {

constexpr int kFrames = 10;

// Ten moving frames of 32x32 at 10 frames a second, each with its mono sound.
std::vector<uint8_t> ClipBytes(bool sound = true) {
  std::vector<uint8_t> file;
  roq::AppendSignature(file, 10);
  roq::AppendInfo(file, 32, 32);
  roq::VideoEncoder encoder(32, 32, roq::VideoOptions{});
  roq::SoundTrack track;
  track.channels = 1;
  // At 22,050 samples a second and 10 frames a second a frame owns 2,205 samples, so the track
  // holds 22,050 of them, at the constant level 1000.
  track.samples.assign(roq::SoundFrameStart(kFrames, 10), 1000);
  // One state for the whole clip: DPCM codes differences, so a chunk has to go on from the level
  // the chunk before it reached.
  roq::DpcmState state;
  for (int t = 0; t < kFrames; ++t) {
    const size_t first = roq::SoundFrameStart(t, 10);
    if (sound) roq::AppendSoundChunk(file, track, first, roq::SoundFrameStart(t + 1, 10) - first, state);
    encoder.EncodeFrame(roq::RgbToYuv(roq_test::MakeFrame(roq_test::Scene::kShapes, 32, 32, t)), file);
  }
  return file;
}

roq::Movie LoadClip() {
  roq::Movie movie;
  std::string error;
  EXPECT_TRUE(roq::LoadMovieBytes("clip.roq", ClipBytes(), movie, error)) << error;
  return movie;
}

// Remembers what the playback asked of the sound.
struct FakeSound : roq::SoundOut {
  std::vector<long> calls;  // the sample frame of each Start, -1 for each Stop
  void Start(size_t at) override { calls.push_back(long(at)); }
  void Stop() override { calls.push_back(-1); }
};

bool SamePicture(const roq::Picture& a, const roq::Picture& b) {
  return a.plane[0] == b.plane[0] && a.plane[1] == b.plane[1] && a.plane[2] == b.plane[2];
}

TEST(Movie, HoldsEveryFrameAndTheWholeSoundTrack) {
  const roq::Movie movie = LoadClip();
  EXPECT_EQ(movie.Frames(), kFrames);
  EXPECT_EQ(movie.width, 32);
  EXPECT_EQ(movie.fps, 10);
  EXPECT_EQ(movie.channels, 1);
  EXPECT_EQ(movie.sound.size(), roq::SoundFrameStart(kFrames, 10));
  EXPECT_EQ(movie.SoundAt(3), 3 * 2205u);
}

struct BadFile {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* error;
};

class MovieRefuses : public testing::TestWithParam<BadFile> {};

TEST_P(MovieRefuses, NamingTheFileAndTheFault) {
  roq::Movie movie;
  std::string error;
  EXPECT_FALSE(roq::LoadMovieBytes("dir/some.roq", GetParam().bytes, movie, error));
  EXPECT_EQ(error.rfind("dir/some.roq: ", 0), 0u) << error;
  EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t keep) {
  bytes.resize(keep);
  return bytes;
}

// Bytes 0 to 7 are the signature and 8 to 15 the info chunk's header, so byte 16 is the low byte
// of the width; 40 is not a multiple of 16. The fault is reported at byte 8, where that chunk
// starts.
std::vector<uint8_t> Spoiled() {
  std::vector<uint8_t> bytes = ClipBytes(false);
  bytes[16] = 40;  // the width
  return bytes;
}

// 24 bytes are just the signature and the info chunk (8 + 8 + 8), well formed but with nothing to
// show, while 300 bytes end inside the first sound chunk, which starts at byte 24.
INSTANTIATE_TEST_SUITE_P(
    Files, MovieRefuses,
    testing::Values(BadFile{"empty", {}, "not a RoQ video"},
                    BadFile{
                        "text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a RoQ video"},
                    BadFile{"cut_short", Cut(ClipBytes(), 300), "cut short or damaged"},
                    BadFile{"no_pictures", Cut(ClipBytes(false), 24), "holds no pictures"},
                    BadFile{"damaged", Spoiled(), "damaged at byte 8 (frame 1)"}),
    [](const testing::TestParamInfo<BadFile>& i) { return std::string(i.param.name); });

// Frame n is due n tenths of a second after the start: at 0.05 s it is still frame 0, so Tick
// reports no change, and at 0.25 s it is frame 2. The status line counts from 1. Running into the
// end asks for no Stop.
TEST(Playback, ShowsEachFrameWhenItIsDueAndStopsOnTheLast) {
  const roq::Movie movie = LoadClip();
  FakeSound sound;
  roq::Playback playback(movie, &sound);
  playback.Start(100.0);
  EXPECT_EQ(playback.Frame(), 0);
  EXPECT_FALSE(playback.Tick(100.05));
  EXPECT_TRUE(playback.Tick(100.25));
  EXPECT_EQ(playback.Frame(), 2);
  EXPECT_EQ(playback.StatusLine(), "frame 3 of 10   0:00.20 of 0:01.00   playing");
  EXPECT_TRUE(playback.Tick(200.0));
  EXPECT_TRUE(playback.AtEnd());
  EXPECT_FALSE(playback.Playing());
  EXPECT_EQ(playback.StatusLine(), "frame 10 of 10   0:00.90 of 0:01.00   end");
  EXPECT_EQ(sound.calls, (std::vector<long>{0}));
}

TEST(Playback, KeysPauseStepBackAndForthAndRestart) {
  const roq::Movie movie = LoadClip();
  std::vector<roq::Picture> straight;
  roq::Playback reference(movie, nullptr);
  reference.Start(0);
  for (int f = 0; f < kFrames; ++f) {
    reference.Press(roq::PlayKey::kNext, 0);
    // Pushed after the step, so straight[f] is frame f + 1; the tenth step stays on the last frame
    // and repeats it.
    straight.push_back(reference.Shown());
  }
  FakeSound sound;
  roq::Playback playback(movie, &sound);
  playback.Start(0);
  playback.Tick(0.45);
  ASSERT_EQ(playback.Frame(), 4);
  playback.Press(roq::PlayKey::kPause, 0.45);
  EXPECT_FALSE(playback.Playing());
  EXPECT_FALSE(playback.Tick(5.0));
  playback.Press(roq::PlayKey::kNext, 5.0);
  EXPECT_EQ(playback.Frame(), 5);
  // Back means decoding again from the start: the same picture as straight through.
  playback.Press(roq::PlayKey::kPrevious, 5.0);
  playback.Press(roq::PlayKey::kPrevious, 5.0);
  EXPECT_EQ(playback.Frame(), 3);
  EXPECT_TRUE(SamePicture(playback.Shown(), straight[2]));
  playback.Press(roq::PlayKey::kPause, 6.0);  // plays on from frame 3
  EXPECT_TRUE(playback.Tick(6.15));
  EXPECT_EQ(playback.Frame(), 4);
  EXPECT_TRUE(SamePicture(playback.Shown(), straight[3]));
  playback.Press(roq::PlayKey::kRestart, 7.0);
  EXPECT_EQ(playback.Frame(), 0);
  EXPECT_TRUE(playback.Playing());
  playback.Tick(50.0);
  playback.Press(roq::PlayKey::kPause, 50.0);  // at the end: from the start again
  EXPECT_EQ(playback.Frame(), 0);
  EXPECT_TRUE(playback.Playing());
  // The start, a Stop for the pause and one for each of the three steps, the resume at frame 3
  // (sample 6,615), the restart, and the pause key at the end, which starts from 0 with no Stop
  // before it.
  EXPECT_EQ(sound.calls, (std::vector<long>{0, -1, -1, -1, -1, 3 * 2205, 0, 0}));
}

TEST(Playback, FirstAndLastFramesStayPutWhenSteppedPast) {
  const roq::Movie movie = LoadClip();
  roq::Playback playback(movie, nullptr);
  playback.Start(0);
  playback.Press(roq::PlayKey::kPrevious, 0);
  EXPECT_EQ(playback.Frame(), 0);
  for (int i = 0; i < kFrames + 3; ++i) playback.Press(roq::PlayKey::kNext, 0);
  EXPECT_EQ(playback.Frame(), kFrames - 1);
}

struct Room {
  int width, height, roomWidth, roomHeight, scale;
};

class ScaleToFit : public testing::TestWithParam<Room> {};

// The scale is the smaller of the two whole quotients, but at least 1: 160x128 in 1008x680 gives 6
// across and 5 down, so 5, and 1024x768 in 800x600 stays at 1 though it does not fit.
TEST_P(ScaleToFit, TakesTheLargestWholeStep) {
  const Room& r = GetParam();
  EXPECT_EQ(roq::ScaleToFit(r.width, r.height, r.roomWidth, r.roomHeight), r.scale);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScaleToFit,
                         testing::Values(Room{160, 128, 1008, 680, 5}, Room{640, 480, 1260, 900, 1},
                                         Room{320, 240, 1260, 900, 3}, Room{1024, 768, 800, 600, 1},
                                         Room{64, 64, 1000, 128, 2}));

TEST(PictureToPixels, ConvertsFullRangeColoursAndScalesByWholeSteps) {
  roq::Picture p;
  p.Resize(16, 2);
  // Grey; then full red: Y 76, U 85, V 255 (rounded).
  p.plane[0].assign(32, 128);
  p.plane[1].assign(32, 128);
  p.plane[2].assign(32, 128);
  p.plane[0][1] = 76;
  p.plane[1][1] = 85;
  p.plane[2][1] = 255;
  std::vector<uint8_t> rgbx;
  roq::PictureToPixels(p, 2, roq::PixelOrder::kRgbx, rgbx);
  ASSERT_EQ(rgbx.size(), 32u * 4 * 4);
  EXPECT_EQ(std::vector<uint8_t>(rgbx.begin(), rgbx.begin() + 4), (std::vector<uint8_t>{128, 128, 128, 0}));
  // Scaled by 2, a row is 32 pixels or 128 bytes, and pixel 1 covers columns 2 and 3, at bytes 8
  // and 12. The bounds leave room for the rounding of Y, U and V.
  for (size_t at : {8u, 12u, 32u * 4 + 8, 32u * 4 + 12}) {  // both copies of pixel 1 on both rows
    EXPECT_GE(rgbx[at], 250) << at;
    EXPECT_LE(rgbx[at + 1], 3) << at;
    EXPECT_LE(rgbx[at + 2], 3) << at;
  }
  std::vector<uint8_t> bgrx;
  roq::PictureToPixels(p, 1, roq::PixelOrder::kBgrx, bgrx);
  ASSERT_EQ(bgrx.size(), 32u * 4);
  EXPECT_EQ(std::vector<uint8_t>(bgrx.begin() + 4, bgrx.begin() + 8),
            (std::vector<uint8_t>{rgbx[10], rgbx[9], rgbx[8], 0}));
}

}  // namespace
