/*
 * Checks the RoQ decoder against the encoder's own idea of what the player shows, against ffmpeg's
 * output for the same bytes, and against values worked out by hand. MakeClip encodes a clip and
 * keeps the encoder's picture after each frame; DecodeAll splits a file into chunks and feeds them
 * in order to one decoder. The fault tests damage a good clip, or swap in a tiny file from
 * TinyFile, and look for a phrase in the error. Strict decoding adds refusals that the lenient
 * form does not make.
 */
#include "encoder/roq_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "encoder/roq_writer.h"
#include "encoder/sound.h"
#include "encoder/video_encoder.h"
#include "encoder/yuv.h"
#include "tests/encoder/video_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Clip {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> file;
  std::vector<roq::Picture> shown;  // the encoder's picture of the player after each frame
  roq::SoundTrack sound;            // what went in
};

// A moving clip as the roq program lays it out: each frame's sound before it.
Clip MakeClip(int channels, int width = 64, int height = 48, int frames = 6) {
  Clip clip;
  clip.width = width;
  clip.height = height;
  clip.channels = channels;
  roq::VideoEncoder encoder(width, height, roq::VideoOptions{});
  roq::AppendSignature(clip.file, 30);
  roq::AppendInfo(clip.file, width, height);
  clip.sound.channels = channels;
  // Tones of 300 Hz left and 500 Hz right, so swapped channels would show; a frame owns 735 sample
  // frames. With channels 0 the loop never runs and the track stays empty.
  for (size_t i = 0; channels && i < roq::SoundFrameStart(frames, 30); ++i)
    for (int c = 0; c < channels; ++c)
      clip.sound.samples.push_back(
          int16_t(std::lround(9000 * std::sin(2 * kPi * (300.0 + 200 * c) * i / 22050))));
  roq::DpcmState state;
  for (int t = 0; t < frames; ++t) {
    if (channels) {
      const size_t first = roq::SoundFrameStart(t, 30);
      roq::AppendSoundChunk(clip.file, clip.sound, first, roq::SoundFrameStart(t + 1, 30) - first, state);
    }
    encoder.EncodeFrame(roq::RgbToYuv(roq_test::MakeFrame(roq_test::Scene::kShapes, width, height, t)),
                        clip.file);
    clip.shown.push_back(encoder.Shown());
  }
  return clip;
}

bool SamePicture(const roq::Picture& a, const roq::Picture& b) {
  return a.width == b.width && a.height == b.height && a.plane[0] == b.plane[0] && a.plane[1] == b.plane[1] &&
         a.plane[2] == b.plane[2];
}

struct Decoded {
  std::vector<roq::Picture> frames;
  std::vector<int16_t> sound;
  std::string error;
};

// Stops at the first fault and returns what was decoded before it along with the error. An empty
// error means the whole file went through. If the splitting fails, nothing is decoded at all.
Decoded DecodeAll(const std::vector<uint8_t>& file, bool strict) {
  Decoded out;
  std::vector<roq::RoqChunk> chunks;
  if (!roq::SplitRoqChunks(file, chunks, out.error)) return out;
  roq::RoqDecoder decoder(strict);
  for (const roq::RoqChunk& c : chunks) {
    if (!decoder.Feed(c)) {
      out.error = decoder.Error();
      return out;
    }
    if (c.id == roq::kChunkVq) out.frames.push_back(decoder.Shown());
    if (c.id == roq::kChunkSoundMono || c.id == roq::kChunkSoundStereo)
      out.sound.insert(out.sound.end(), decoder.Sound().begin(), decoder.Sound().end());
  }
  return out;
}

class OwnFiles : public testing::TestWithParam<int> {};

TEST_P(OwnFiles, DecodeFrameByFrameToTheEncodersPictureAndItsSound) {
  const Clip clip = MakeClip(GetParam());
  for (bool strict : {true, false}) {
    const Decoded d = DecodeAll(clip.file, strict);
    ASSERT_EQ(d.error, "");
    ASSERT_EQ(d.frames.size(), clip.shown.size());
    for (size_t f = 0; f < d.frames.size(); ++f) EXPECT_TRUE(SamePicture(d.frames[f], clip.shown[f])) << f;
    ASSERT_EQ(d.sound.size(), clip.sound.samples.size());
    for (size_t i = 0; i < d.sound.size(); ++i) ASSERT_NEAR(d.sound[i], clip.sound.samples[i], 200) << i;
  }
}

// The independent decoder in Debian's ffmpeg, on the same file.
TEST_P(OwnFiles, DecodeExactlyAsFfmpegDoes) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not installed";
  const Clip clip = MakeClip(GetParam(), 96, 64, 9);
  const Decoded ours = DecodeAll(clip.file, false);
  ASSERT_EQ(ours.error, "");
  testing_support::TempDir dir;
  const std::string roq = dir.Write("clip.roq", std::string(clip.file.begin(), clip.file.end()));
  const std::string yuv = dir.File("clip.yuv"), pcm = dir.File("clip.pcm");
  // The demuxer reports "Input/output error" at the end of every RoQ file; only the output counts.
  std::string cmd =
      "ffmpeg -nostdin -v quiet -y -i '" + roq + "' -map 0:v -f rawvideo -pix_fmt yuvj444p '" + yuv + "'";
  if (clip.channels) cmd += " -map 0:a -f s16le -c:a pcm_s16le '" + pcm + "'";
  (void)std::system(cmd.c_str());
  const std::string video = testing_support::ReadFileBytes(yuv);
  // yuvj444p stores three full-size planes one after another, so a frame of 96x64 is 18,432 bytes
  // and plane p begins p * 6,144 bytes into it.
  const size_t frameBytes = size_t(clip.width) * clip.height * 3;
  ASSERT_EQ(video.size(), frameBytes * ours.frames.size());
  for (size_t f = 0; f < ours.frames.size(); ++f) {
    roq::Picture theirs;
    theirs.Resize(clip.width, clip.height);
    for (int p = 0; p < 3; ++p)
      for (size_t i = 0; i < theirs.plane[p].size(); ++i)
        theirs.plane[p][i] = uint8_t(video[f * frameBytes + p * theirs.plane[p].size() + i]);
    EXPECT_TRUE(SamePicture(ours.frames[f], theirs)) << "frame " << f;
  }
  if (!clip.channels) return;
  const std::string sound = testing_support::ReadFileBytes(pcm);
  ASSERT_EQ(sound.size(), ours.sound.size() * 2);
  for (size_t i = 0; i < ours.sound.size(); ++i)
    ASSERT_EQ(ours.sound[i], int16_t(uint8_t(sound[2 * i]) | uint8_t(sound[2 * i + 1]) << 8))
        << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Sound, OwnFiles, testing::Values(0, 1, 2), [](const testing::TestParamInfo<int>& i) {
  return std::string(i.param == 0 ? "silent" : i.param == 1 ? "mono" : "stereo");
});

// A code adds the square of its low seven bits, or takes it away if the top bit is set: from -100
// the mono codes give +9, -4 and +16129, so -91, -95 and 16034. Stereo codes alternate left and
// right, so left goes from 32512 to 32513 and is then held at 32767.
TEST(RoqDecoder, SoundStartsFromThePredictorsInTheArgument) {
  std::vector<uint8_t> file;
  const uint8_t mono[] = {3, 0x80 | 2, 0x7f};
  roq::AppendChunk(file, roq::kChunkSoundMono, uint16_t(int16_t(-100)), mono);
  const uint8_t stereo[] = {1, 0x81, 0x7f, 0x7f};
  roq::AppendChunk(file, roq::kChunkSoundStereo, 0x7f80, stereo);
  std::vector<roq::RoqChunk> chunks;
  std::string error;
  ASSERT_TRUE(roq::SplitRoqChunks(file, chunks, error));
  roq::RoqDecoder decoder;
  ASSERT_TRUE(decoder.Feed(chunks[0]));
  EXPECT_EQ(decoder.SoundChannels(), 1);
  EXPECT_EQ(std::vector<int16_t>(decoder.Sound().begin(), decoder.Sound().end()),
            (std::vector<int16_t>{-91, -95, 16034}));
  roq::RoqDecoder stereoDecoder;
  ASSERT_TRUE(stereoDecoder.Feed(chunks[1]));
  // Left starts at 0x7f00, right at 0x8000 (-32768); both clamp at the ends.
  EXPECT_EQ(std::vector<int16_t>(stereoDecoder.Sound().begin(), stereoDecoder.Sound().end()),
            (std::vector<int16_t>{32513, -32768, 32767, -32768 + 16129}));
}

// One 16x16 macroblock, a codebook of one 2x2 and one 4x4 vector, then one
// picture chunk for each payload.
std::vector<uint8_t> TinyFile(const std::vector<std::vector<uint8_t>>& pictures) {
  std::vector<uint8_t> f;
  roq::AppendSignature(f, 30);
  roq::AppendInfo(f, 16, 16);
  // The 2x2 vector is four Y values, then U and V; the 4x4 vector is four indices, here 0
  // throughout, the only 2x2 vector there is. The argument 0x0101 counts one of each kind.
  const uint8_t codebook[] = {10, 20, 30, 40, 128, 128, 0, 0, 0, 0};
  roq::AppendChunk(f, roq::kChunkCodebook, 0x0101, codebook);
  for (const auto& p : pictures) roq::AppendChunk(f, roq::kChunkVq, 0, p);
  return f;
}

// Byte offsets into MakeClip(0)'s file: signature 0, info 8.
struct Fault {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> spoil;
  const char* error;
};

// Writes the low byte first, as the file stores its numbers. A chunk header is the id at +0, a
// 4-byte length at +2 and the argument at +6, so a write at +2 or +4 changes one half of the
// length.
void Put16(std::vector<uint8_t>& f, size_t at, uint16_t v) {
  f[at] = uint8_t(v);
  f[at + 1] = uint8_t(v >> 8);
}

// Gives 0 if no chunk has the id, which is also the signature's offset, so callers must ask for an
// id the file holds.
size_t FirstChunk(const std::vector<uint8_t>& f, uint16_t id) {
  std::vector<roq::RoqChunk> chunks;
  std::string error;
  roq::SplitRoqChunks(f, chunks, error);
  for (const roq::RoqChunk& c : chunks)
    if (c.id == id) return c.offset;
  return 0;
}

class Malformed : public testing::TestWithParam<Fault> {};

TEST_P(Malformed, IsRefusedWithAReason) {
  std::vector<uint8_t> file = MakeClip(0).file;
  GetParam().spoil(file);
  const Decoded d = DecodeAll(file, false);
  EXPECT_NE(d.error.find(GetParam().error), std::string::npos) << d.error;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Malformed,
    testing::Values(Fault{"cut_header", [](auto& f) { f.erase(f.end() - 3, f.end()); },
                          "ends inside a chunk"},
                    Fault{"huge_length", [](auto& f) { Put16(f, 8 + 4, 0xFFFF); }, "ends inside a chunk of"},
                    Fault{"odd_width", [](auto& f) { Put16(f, 16, 40); }, "multiple of 16"},
                    Fault{"zero_height", [](auto& f) { Put16(f, 18, 0); }, "multiple of 16"},
                    Fault{"too_wide", [](auto& f) { Put16(f, 16, 8192); }, "larger than 4096"},
                    Fault{"short_info",
                          [](auto& f) {
                            // Length and data shrink together, from 8 to 4, so the next chunk
                            // still starts where the splitter looks and the decoder itself has to
                            // object.
                            Put16(f, 8 + 2, 4);
                            f.erase(f.begin() + 20, f.begin() + 24);
                          },
                          "shorter than 8"},
                    Fault{"codebook_counts", [](auto& f) { f[FirstChunk(f, roq::kChunkCodebook) + 7] ^= 1; },
                          "does not match its counts"},
                    Fault{"vq_before_info", [](auto& f) { Put16(f, 8, 0x7777); }, "before the info chunk"},
                    Fault{"vq_cut_short",
                          [](auto& f) {
                            // Keeps the 8-byte header and 4 bytes of data, and sets both halves of
                            // the length to match, so the splitting passes and the data runs out
                            // in the decoder.
                            const size_t at = FirstChunk(f, roq::kChunkVq);
                            f.erase(f.begin() + std::ptrdiff_t(at + 12), f.end());
                            Put16(f, at + 2, 4);
                            Put16(f, at + 4, 0);
                          },
                          "ends too soon"},
                    Fault{"index_beyond_table",
                          [](auto& f) {
                            // Code words are read low byte first and from the top bits down:
                            // 0x8000 starts with 10, a block filled from a 4x4 vector, and index 5
                            // is past the table's one entry.
                            f = TinyFile({{0x00, 0x80, 5}});
                          },
                          "beyond the table"},
                    Fault{"motion_outside",
                          [](auto& f) {
                            // 0xAA00 is 10 four times, so the first picture fills its four blocks.
                            // The second opens with 01, a motion block; 0xFF gives 8 - 15 = -7
                            // both across and down, which from the corner block points outside.
                            f = TinyFile({{0x00, 0xAA, 0, 0, 0, 0}, {0x00, 0x40, 0xFF}});
                          },
                          "outside the frame"}),
    [](const testing::TestParamInfo<Fault>& i) { return std::string(i.param.name); });

TEST(RoqDecoder, StrictRefusesWhatOnlyOurEncoderMustAvoid) {
  std::vector<uint8_t> extra = MakeClip(0).file;
  const size_t last = [&] {
    std::vector<roq::RoqChunk> chunks;
    std::string error;
    roq::SplitRoqChunks(extra, chunks, error);
    return chunks.back().offset;
  }();
  extra.push_back(0);
  // Fits the length to the added byte, so it counts as picture data that no block uses. Writing
  // the low half is enough while the data stays below 65,536 bytes.
  Put16(extra, last + 2, uint16_t(extra.size() - last - 8));
  EXPECT_EQ(DecodeAll(extra, false).error, "");
  EXPECT_NE(DecodeAll(extra, true).error.find("left over"), std::string::npos);
  // A first frame that keeps its first block.
  const std::vector<uint8_t> keeps = TinyFile({{0x00, 0x2A, 0, 0, 0}});
  // 0x2A00 is 00, 10, 10, 10: the first block keeps what was there before, which a first frame has
  // nothing for, and the other three take vector 0.
  EXPECT_EQ(DecodeAll(keeps, false).error, "");
  EXPECT_NE(DecodeAll(keeps, true).error.find("first frame"), std::string::npos);
}

// Each prefix in a buffer of exactly its size, so the sanitizer sees any read past it.
TEST(RoqDecoder, NeverReadsPastTheDataOfATruncatedFile) {
  const std::vector<uint8_t> file = MakeClip(1, 32, 32, 3).file;
  for (size_t n = 0; n < file.size(); ++n) {
    const std::vector<uint8_t> prefix(file.begin(), file.begin() + std::ptrdiff_t(n));
    const Decoded d = DecodeAll(prefix, false);
    // A cut between two chunks can leave a valid shorter file, so no error is demanded, just no
    // more than the clip's three frames.
    if (d.error.empty()) {
      EXPECT_LE(d.frames.size(), 3u);
    }
  }
}

}  // namespace
