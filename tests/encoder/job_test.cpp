/*
 * Exercises a whole encoding job on real files in a temporary folder, along with the helpers that
 * join paths, pad images, judge frame sizes and warn about numbering. The fixture prepares a job
 * that would succeed; a test then alters the job or its files, calls Run, and looks at the error,
 * the warnings, the reported progress and the files left behind. Refused jobs come from a table,
 * each case spoiling a fresh job in one way. A refusal or a cancel must leave the folder's names
 * and sizes as they were.
 */
#include "encoder/job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "encoder/job_checks.h"
#include "encoder/video_encoder.h"
#include "tests/encoder/input_fixtures.h"
#include "tests/support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#ifdef _WIN32
// A macro rather than a constant, so that it can be joined to the string literals of the expected
// messages.
#define FW_SEPARATOR "\\"
#else
#define FW_SEPARATOR "/"
#endif

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(FramePath, JoinsTheInputDirectoryAndTheName) {
  // An empty directory adds no separator, and one that already ends in a separator gets no second.
  EXPECT_EQ(roq::FramePath("", "f001.tga"), "f001.tga");
  EXPECT_EQ(roq::FramePath("/data/frames/", "f001.tga"), "/data/frames/f001.tga");
#ifdef _WIN32
  EXPECT_EQ(roq::FramePath("C:\\frames", "f001.tga"), "C:\\frames\\f001.tga");
  EXPECT_EQ(roq::FramePath("C:\\frames\\", "f001.tga"), "C:\\frames\\f001.tga");
  EXPECT_EQ(roq::FramePath("C:/frames/", "f001.tga"), "C:/frames/f001.tga");
#else
  EXPECT_EQ(roq::FramePath("frames", "f001.tga"), "frames/f001.tga");
#endif
}

TEST(PadImage, RepeatsTheLastColumnAndRow) {
  roq::RgbImage in;
  in.width = 2;
  in.height = 2;
  // Four grey pixels, 1 and 2 above 3 and 4, so that one number in the table below stands for all
  // three channels.
  in.rgb = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
  const roq::RgbImage out = roq::PadImage(in, 4, 3);
  ASSERT_EQ(out.width, 4);
  ASSERT_EQ(out.height, 3);
  const int want[3][4] = {{1, 2, 2, 2}, {3, 4, 4, 4}, {3, 4, 4, 4}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(out.rgb[(y * 4 + x) * 3 + c], want[y][x]) << x << "," << y;
}

// A job as Filmwright writes it for a user: frames, sound and video in folders
// with spaces in their names.
class CheckedJob : public testing::Test {
 public:
  // Public, like AddFrames, because the refusal cases call it from lambdas outside the class.
  std::string Frame(const std::string& name) { return roq::FramePath(job_.inputDir, name); }
  // More frames after the last, f004.tga on after SetUp's, so that the
  // checks meet a folder of many.
  bool AddFrames(int count) {
    // Numbering goes on from the length of the list: with three frames listed, the next is
    // f004.tga. The two prefixes keep the numbers at three digits up to 99, so the names sort in
    // number order.
    for (int i = int(job_.frames.size()) + 1; count-- > 0; ++i) {
      const std::string name = (i < 10 ? "f00" : "f0") + std::to_string(i) + ".tga";
      if (!fixtures::WriteFile(Frame(name), fixtures::Tga24(Picture(16, 16)))) return false;
      job_.frames.push_back(name);
    }
    return true;
  }

 protected:
  void SetUp() override {
    // The folders must exist before any file is written, as WriteFile does not create them.
    for (const char* folder : {"My Frames", "My Sounds", "My Videos"})
      fs::create_directory(dir_.path() / folder);
    job_.inputDir = dir_.File("My Frames");
    ASSERT_TRUE(AddFrames(3));
    job_.soundOn = true;
    job_.soundFile = dir_.File("My Sounds/take 1.wav");
    // The default layout is mono 16-bit at 22050 Hz, so 2205 samples last a tenth of a second.
    ASSERT_TRUE(fixtures::WriteFile(job_.soundFile, fixtures::Wav({}, std::vector<float>(2205, 0.25f))));
    job_.filename = dir_.File("My Videos/intro final.roq");
  }

  static roq::RgbImage Picture(int width, int height) {
    roq::RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.assign(size_t(width) * height * 3, 90);
    return image;
  }
  // Runs the job as it stands. Warnings and steps gather in the fixture's members and are not
  // cleared between runs; check_ must be set before the call, because it is handed over here.
  bool Run(std::string& error) {
    roq::JobObserver observer;
    observer.warn = [this](const std::string& message) { warnings_.push_back(message); };
    observer.check = check_;
    // Counts the calls so that a test can tell whether encoding began, and answers true each time.
    observer.step = [this](int, int) { return ++steps_, true; };
    roq::JobResult result;
    return roq::RunJob(job_, "RoQ.param", {}, observer, result, error);
  }

  // Every file below the test's folder, with its size.
  std::map<std::string, uintmax_t> Files() {
    std::map<std::string, uintmax_t> files;
    // Folders are listed with size 0, so a folder that appears or vanishes changes the map as
    // well.
    for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
      files[e.path().string()] = e.is_regular_file() ? e.file_size() : 0;
    return files;
  }

  testing_support::TempDir dir_;
  param::ParamJob job_;
  std::vector<std::string> warnings_;
  // Gets the number of frames checked and the total; returning false cancels the run. Empty unless
  // a test sets it.
  std::function<bool(int, int)> check_;
  int steps_ = 0;
};

TEST_F(CheckedJob, PathsWithSpacesMakeTheVideoOfThatName) {
  std::string error;
  ASSERT_TRUE(Run(error)) << error;
  EXPECT_TRUE(fs::is_regular_file(job_.filename));
  // Reads the first entry of the folder, which gives the name as it is stored on disk.
  EXPECT_EQ(fs::directory_iterator(dir_.path() / "My Videos")->path().filename(), "intro final.roq");
  EXPECT_TRUE(warnings_.empty());
}

// One way to turn the fixture's good job into one that must be refused. The name also becomes part
// of the test's name.
struct Refusal {
  const char* name;
  // Spoils the job; returns false when this system cannot make the case.
  std::function<bool(CheckedJob&, param::ParamJob&, const testing_support::TempDir&)> spoil;
  // Looked for anywhere in the error, so the changing path of the temporary folder can be left
  // out.
  const char* message;
};

// GoogleTest finds this by its argument type and prints the case's name where it would otherwise
// dump the struct's bytes.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

// Each case gets its own fixture, with SetUp run afresh, so what one case spoils does not reach
// the next.
class JobRefused : public CheckedJob, public testing::WithParamInterface<Refusal> {
 public:
  // A header with no pixels behind it, enough for cases that are decided by the size alone.
  static std::string Header(int width, int height) {
    const std::vector<uint8_t> h = fixtures::TgaHeader(2, width, height, 24, 0);
    return std::string(h.begin(), h.end());
  }
};

std::vector<Refusal> Refusals() {
  using Dir = const testing_support::TempDir&;
  using Job = param::ParamJob&;
  using Fixture = CheckedJob&;
  // The short cases use the comma operator to change the job and then return true in one
  // expression.
  return {
      {"NoFileName", [](Fixture, Job j, Dir) { return j.filename = "", true; },
       "RoQ.param: no RoQ file name is given (FILENAME): enter one such as intro.roq"},
      {"FileNameEndsInSeparator",
       [](Fixture, Job j, Dir d) { return j.filename = d.File("My Videos") + FW_SEPARATOR, true; },
       "My Videos" FW_SEPARATOR " is a folder: complete it with a file name such as intro.roq"},
      {"FileNameIsAFolder", [](Fixture, Job j, Dir d) { return j.filename = d.File("My Videos"), true; },
       "My Videos is a folder: complete it with a file name such as intro.roq"},
      {"FolderOfFileNameMissing",
       [](Fixture, Job j, Dir d) { return j.filename = d.File("No Videos/intro final.roq"), true; },
       "intro final.roq is in a folder that does not exist"},
      {"FileNameIsAFrameSpeltOtherwise",
       [](Fixture, Job j, Dir d) { return j.filename = d.File("My Videos/../My Frames/f002.tga"), true; },
       "f002.tga is the frame"},
      // A later frame of many, which the checks find among the folder's others.
      {"FileNameIsALaterFrameThroughAHardLink",
       [](Fixture f, Job j, Dir) {
         // Taking an error code keeps a file system without hard links from throwing; the case is
         // then skipped.
         std::error_code failed;
         if (!f.AddFrames(20)) return false;
         // The output becomes a second name for frame 17. The two paths have nothing in common, so
         // comparing names could not reveal it.
         fs::create_hard_link(f.Frame("f017.tga"), j.filename, failed);
         return !failed;
       },
       "intro final.roq is the frame"},
#ifdef _WIN32
      {"FileNameIsALaterFrameListedInOtherLetterCase",
       [](Fixture f, Job j, Dir) {
         if (!f.AddFrames(20)) return false;
         // Index 16 is frame 17, since the list starts at f001.tga. The list and the output now
         // differ only in letter case, which Windows ignores when opening.
         j.frames[16] = "F017.TGA";
         j.filename = f.Frame("f017.tga");
         return true;
       },
       "f017.tga is the frame"},
#endif
      {"FileNameIsTheSoundThroughAHardLink",
       [](Fixture, Job j, Dir d) {
         std::error_code failed;
         // The link gets the path that SetUp already gave the job as its output, so the job itself
         // needs no change.
         fs::create_hard_link(j.soundFile, d.File("My Videos/intro final.roq"), failed);
         return !failed;
       },
       "intro final.roq is the sound file"},
      {"FrameIsAFolder",
       [](Fixture f, Job j, Dir) {
         j.frames.push_back("f004.tga");
         // True only if the folder was newly made, so a failure skips the case.
         return fs::create_directory(f.Frame("f004.tga"));
       },
       "f004.tga: the frame is a folder, not a file"},
      {"SoundIsAFolder", [](Fixture, Job j, Dir d) { return j.soundFile = d.File("My Sounds"), true; },
       "My Sounds: the sound file is a folder, not a file"},
      {"FrameMissing", [](Fixture f, Job, Dir) { return fs::remove(f.Frame("f003.tga")); },
       "f003.tga: cannot open"},
#ifndef _WIN32
      {"FrameIsAPipe",
       [](Fixture f, Job j, Dir) {
         // Opening a pipe that has no writer normally waits for one, so a run that opened this
         // frame to look at it would hang instead of failing.
         j.frames.push_back("f004.tga");
         return mkfifo(f.Frame("f004.tga").c_str(), 0600) == 0;
       },
       "f004.tga: the frame is not a file but a device or pipe, and is not read"},
      {"SoundIsAPipe",
       [](Fixture, Job j, Dir) {
         // mkfifo fails on a name that exists, so SetUp's WAV file has to go first.
         fs::remove(j.soundFile);
         return mkfifo(j.soundFile.c_str(), 0600) == 0;
       },
       "take 1.wav: the sound file is not a file but a device or pipe"},
      {"SoundIsADevice", [](Fixture, Job j, Dir) { return j.soundFile = "/dev/zero", true; },
       "/dev/zero: the sound file is not a file but a device or pipe"},
#endif
      {"FirstFrameTooWide",
       [](Fixture f, Job, Dir) {
         return fixtures::WriteFile(f.Frame("f001.tga"), Bytes(JobRefused::Header(5000, 16)));
       },
       "f001.tga: frames of 5000x16 are larger than the encoder takes (4096 in each direction)"},
      {"FirstFrameHoldsTooManyPixels",
       [](Fixture f, Job, Dir) {
         // Each side is within 4096, but 2048 * 2048 = 4194304 pixels exceed the 3355392 allowed.
         return fixtures::WriteFile(f.Frame("f001.tga"), Bytes(JobRefused::Header(2048, 2048)));
       },
       "f001.tga: frames of 2048x2048 hold more pixels than a RoQ video can (padded to 2048x2048, at most "
       "3355392"},
      // Only the header is there: the size is judged before any pixel is wanted.
      {"LaterFrameOfAnotherSizeByItsHeader",
       [](Fixture f, Job, Dir) {
         // With its pixels, such a frame would take about 2.1 billion bytes.
         return fixtures::WriteFile(f.Frame("f003.tga"), Bytes(JobRefused::Header(65535, 10922)));
       },
       "f003.tga: the frame is 65535x10922, but the first frame"},
  };
}

TEST_P(JobRefused, AtOnceNamingTheFileAndWritingNothing) {
  const Refusal& c = GetParam();
  if (!c.spoil(*this, job_, dir_)) GTEST_SKIP() << "this system cannot make the case";
  // Taken after the job is spoilt, so that only changes made by the run itself show up.
  const std::map<std::string, uintmax_t> before = Files();
  std::string error;
  EXPECT_FALSE(Run(error));
  EXPECT_NE(error.find(c.message), std::string::npos) << error;
  EXPECT_EQ(Files(), before);
}

INSTANTIATE_TEST_SUITE_P(Job, JobRefused, testing::ValuesIn(Refusals()),
                         [](const testing::TestParamInfo<Refusal>& info) {
                           // GoogleTest accepts only letters, digits and underscores here, and the
                           // names must differ from each other.
                           return std::string(info.param.name);
                         });

#ifdef _WIN32
// Opening drops a name's trailing dot, so the frame "f017.tga." opens
// f017.tga, here the output, whatever file the folder lists under the longer
// name.
TEST_F(CheckedJob, FileNameIsALaterFrameNamedWithATrailingDot) {
  ASSERT_TRUE(AddFrames(20));
  // The full path drops a trailing dot too, so it goes on afterwards; the
  // \\?\ form keeps it, as other systems name such files.
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(Frame("f017.tga").c_str(), MAX_PATH, full, nullptr);
  // Zero means the call failed, and MAX_PATH or more that the buffer was too small. The one extra
  // is for the dot added next.
  ASSERT_TRUE(length > 0 && length + 1 < MAX_PATH);
  const std::string literal = "\\\\?\\" + std::string(full) + ".";
  // CREATE_NEW fails if the name leads to an existing file, so a system that drops the dot even
  // here skips the test and does not overwrite f017.tga.
  const HANDLE h =
      CreateFileA(literal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) GTEST_SKIP() << "this system cannot make the case";
  // Only that form removes it again.
  struct Remove {
    // A reference is enough because literal is declared earlier and so outlives this object. The
    // destructor also runs after a failed assertion, and before the fixture's folder is cleaned
    // up.
    const std::string& path;
    ~Remove() { DeleteFileA(path.c_str()); }
  } remove{literal};
  DWORD written = 0;
  WriteFile(h, "not a frame", 11, &written, nullptr);
  // The handle was opened without sharing, so it has to be closed before the run can open the
  // file.
  CloseHandle(h);
  job_.frames[16] = "f017.tga.";
  job_.filename = Frame("f017.tga");
  const std::map<std::string, uintmax_t> before = Files();
  std::string error;
  EXPECT_FALSE(Run(error));
  EXPECT_NE(error.find("f017.tga.: making the video would destroy it"), std::string::npos) << error;
  EXPECT_EQ(Files(), before);
}
#endif

TEST_F(CheckedJob, CancelWhileTheFramesAreCheckedStopsThereWritingNothing) {
  // The second round puts a file in the output's place, which must still be there with its size
  // unchanged after the cancel.
  for (const bool earlierVideo : {false, true}) {
    SCOPED_TRACE(earlierVideo ? "over an earlier video" : "no earlier video");
    if (earlierVideo) {
      ASSERT_TRUE(fixtures::WriteFile(job_.filename, Bytes("an earlier video")));
    }
    std::vector<int> reported;
    // Set anew in each round because it refers to that round's list. It lets 0 and 1 pass and
    // cancels at 2, when f001.tga and f002.tga have been checked and f003.tga has not.
    check_ = [&](int checked, int total) {
      EXPECT_EQ(total, 3);
      reported.push_back(checked);
      return checked < 2;
    };
    // The frame after the cancel is never looked at: were it, the run would fail for it instead.
    ASSERT_TRUE(fs::remove(Frame("f003.tga")));
    const std::map<std::string, uintmax_t> before = Files();
    std::string error;
    EXPECT_FALSE(Run(error));
    EXPECT_EQ(error, job_.filename + ": cancelled; no video was written");
    EXPECT_EQ(reported, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(steps_, 0);
    EXPECT_EQ(Files(), before);
    // Put back for the next round, which would otherwise start without its third frame.
    ASSERT_TRUE(fixtures::WriteFile(Frame("f003.tga"), fixtures::Tga24(Picture(16, 16))));
  }
}

TEST_F(CheckedJob, ManyFramesReplaceAnEarlierVideoOfTheirSize) {
  ASSERT_TRUE(AddFrames(20));
  // Of a frame's size, so that the checks cannot tell it from the frames by its size.
  ASSERT_TRUE(fixtures::WriteFile(job_.filename, fixtures::Tga24(Picture(16, 16))));
  std::string error;
  ASSERT_TRUE(Run(error)) << error;
  // The old file was exactly as large as a frame, 18 + 16 * 16 * 3 = 786 bytes, so a larger one
  // shows that it was replaced.
  EXPECT_GT(fs::file_size(job_.filename), fs::file_size(Frame("f001.tga")));
  EXPECT_EQ(fs::directory_iterator(dir_.path() / "My Videos")->path().filename(), "intro final.roq");
}

TEST_F(CheckedJob, TheChecksReportEveryFrameBeforeTheFirstIsEncoded) {
  std::vector<int> reported;
  check_ = [&](int checked, int total) {
    EXPECT_EQ(total, 3);
    // Still zero at each report, which shows that checking ends before encoding starts.
    EXPECT_EQ(steps_, 0);
    reported.push_back(checked);
    return true;
  };
  std::string error;
  ASSERT_TRUE(Run(error)) << error;
  // Three frames give four reports: one before the first frame and one after each.
  EXPECT_EQ(reported, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(steps_, 3);
}

TEST_F(CheckedJob, NamesOutOfNumberOrderAreWarnedOfOnce) {
  // SetUp's frames stay on disk but are no longer part of the job.
  job_.frames.clear();
  for (const char* name : {"shot_1.tga", "shot_10.tga", "shot_11.tga", "shot_2.tga"}) {
    ASSERT_TRUE(fixtures::WriteFile(Frame(name), fixtures::Tga24(Picture(16, 16))));
    job_.frames.push_back(name);
  }
  std::string error;
  ASSERT_TRUE(Run(error)) << error;
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find("the video plays them in the list's order"), std::string::npos) << warnings_[0];
  // The warning names the pair where the number falls, here from 11 to 2.
  EXPECT_NE(warnings_[0].find("shot_2.tga after shot_11.tga"), std::string::npos) << warnings_[0];
  EXPECT_NE(warnings_[0].find("(shot_01.tga, shot_02.tga, ...)"), std::string::npos) << warnings_[0];
}

TEST(NumberingWarning, OnlyForOneStemWhoseNumbersFallInListOrder) {
  struct Case {
    std::vector<std::string> names;
    bool warns;
  };
  // A warning needs a number that is lower than the one before it, under the same stem and the
  // same extension; names without a number give none. The numbers of the last case do not fit in
  // 64 bits yet still rise, so they must be compared without overflowing.
  const Case cases[] = {
      {{"shot_1.tga", "shot_10.tga", "shot_2.tga"}, true},
      {{"take2_1.tga", "take2_10.tga", "take2_2.tga"}, true},  // the last number counts
      {{"9.tga", "10.tga"}, false},
      {{"10.tga", "9.tga"}, true},
      {{"shot_01.tga", "shot_02.tga", "shot_10.tga"}, false},
      {{"shot_1.tga", "shot_2.tga", "shot_3.tga"}, false},
      {{"a_1.tga", "a_10.tga", "b_2.tga"}, false},  // two stems
      {{"shot_1.tga", "shot_10.tga", "shot_2.TGA"}, false},
      {{"shot_10.tga", "shot.tga"}, false},
      {{"x.tga", "y.tga"}, false},
      {{"shot_10.tga"}, false},
      {{"f_99999999999999999999.tga", "f_100000000000000000000.tga"}, false},
  };
  for (const Case& c : cases) {
    const std::string warning = roq::NumberingWarning(c.names);
    EXPECT_EQ(!warning.empty(), c.warns) << c.names[0] << ": " << warning;
  }
}

TEST(FrameSizeProblem, FollowsTheEncodersLimits) {
  // An empty answer means that the size is accepted.
  EXPECT_EQ(roq::FrameSizeProblem(4096, 16), "");
  EXPECT_EQ(roq::FrameSizeProblem(2048, 1536), "");
  EXPECT_EQ(roq::FrameSizeProblem(1920, 1080), "");
  EXPECT_EQ(roq::FrameSizeProblem(1, 1), "");
  EXPECT_NE(roq::FrameSizeProblem(4097, 16), "");
  EXPECT_NE(roq::FrameSizeProblem(2048, 1648), "");
  EXPECT_NE(roq::FrameSizeProblem(65535, 65535), "");
  // The last size the encoder takes and the first it refuses, at one width.
  EXPECT_NO_THROW(roq::VideoEncoder(2048, 1632, {}));
  EXPECT_EQ(roq::FrameSizeProblem(2048, 1632), "");
  EXPECT_THROW(roq::VideoEncoder(2048, 1648, {}), std::invalid_argument);
}

}  // namespace
