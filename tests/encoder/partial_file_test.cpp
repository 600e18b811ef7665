#include "encoder/partial_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

bool Exists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

std::string Read(const std::string& path) { return testing_support::ReadFileBytes(path); }

void Touch(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fputs("left by a killed run", f);
  std::fclose(f);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The longest file name the test can give an output in `dir`: the file
// system's 255, and on Windows what the whole path leaves of its 259.
size_t LongestName(const testing_support::TempDir& dir) {
  const std::string folder = dir.File("x");
#ifdef _WIN32
  char full[MAX_PATH * 4];
  const DWORD n = GetFullPathNameA(folder.c_str(), sizeof full, full, nullptr);
  return std::min<size_t>(255, MAX_PATH - 1 - (n - 1));
#else
  (void)folder;
  return 255;
#endif
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

struct LeftFile {
  const char* name;
  bool removed;
};

TEST(PartialFile, ClearsUnheldPartialsOfItsOutputOnly) {
  const testing_support::TempDir dir;
  const std::string target = dir.File("out.roq");
  const LeftFile left[] = {
      {"out.roq.12345.part", true},        {"out.roq.1.part", true},
      {"out.roq.4294967295.part", true},   {"out.roq.part", false},
      {"out.roq.12a.part", false},         {"out.roq.12345.part.txt", false},
      {"out.roq.12345.parts", false},      {"other.roq.12345.part", false},
      {"out.roqx.12345.part", false},      {"xout.roq.12345.part", false},
      {"out.roq.12345678901.part", false},
  };
  for (const LeftFile& f : left) Touch(dir.File(f.name));
  std::filesystem::create_directory(dir.path() / "out.roq.77.part");

  roq::PartialFile run(target);
  std::string error;
  ASSERT_TRUE(run.Open(error)) << error;
  for (const LeftFile& f : left) EXPECT_EQ(Exists(dir.File(f.name)), !f.removed) << f.name;
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "out.roq.77.part"));
  ASSERT_TRUE(run.Write(Bytes("video"), error)) << error;
  ASSERT_TRUE(run.Commit(error)) << error;
  EXPECT_EQ(Read(target), "video");
  EXPECT_FALSE(Exists(run.path()));
}

// A run still writing holds its file; another run's clean-up leaves it be.
TEST(PartialFile, HeldPartialSurvivesAndUnheldGoes) {
  const testing_support::TempDir dir;
  const std::string target = dir.File("clip.roq");
  roq::PartialFile running(target);
  std::string error;
  ASSERT_TRUE(running.Open(error)) << error;
  ASSERT_TRUE(running.Write(Bytes("still being written"), error)) << error;
  const std::string killed = roq::PartialPath(target, 4242);
  Touch(killed);
  roq::RemoveStalePartials(target);
  EXPECT_FALSE(Exists(killed));
  EXPECT_TRUE(Exists(running.path()));
  ASSERT_TRUE(running.Commit(error)) << error;
  EXPECT_EQ(Read(target), "still being written");
}

TEST(PartialFile, FailedRunLeavesNothingAndAnEarlierVideoAsItWas) {
  const testing_support::TempDir dir;
  const std::string target = dir.Write("out.roq", "earlier video");
  std::string partial;
  {
    roq::PartialFile file(target);
    std::string error;
    ASSERT_TRUE(file.Open(error)) << error;
    ASSERT_TRUE(file.Write(Bytes("cut off"), error)) << error;
    partial = file.path();
  }
  EXPECT_FALSE(Exists(partial));
  EXPECT_EQ(Read(target), "earlier video");
}

class PartialFileNearTheNameLimit : public testing::TestWithParam<int> {};

// Output names up to the longest the file system takes still get a partial
// file and end up under their own name.
TEST_P(PartialFileNearTheNameLimit, WritesTheVideo) {
  const testing_support::TempDir dir;
  const std::string name = std::string(LongestName(dir) - size_t(GetParam()) - 4, 'v') + ".roq";
  const std::string target = dir.File(name);
  roq::PartialFile file(target);
  EXPECT_LE(NameOf(file.path()).size(), 255u);
  std::string error;
  ASSERT_TRUE(file.Open(error)) << error;
  ASSERT_TRUE(file.Write(Bytes("video"), error)) << error;
  ASSERT_TRUE(file.Commit(error)) << error;
  EXPECT_EQ(Read(target), "video");
  EXPECT_FALSE(Exists(file.path()));
  // What a killed run leaves under such a name is found again.
  const std::string killed = roq::PartialPath(target, 987654);
  Touch(killed);
  roq::RemoveStalePartials(target);
  EXPECT_FALSE(Exists(killed));
}

// How much shorter than the longest name the output's name is: 0 and 1 need
// the partial name cut, 16 is the longest name that is kept whole.
INSTANTIATE_TEST_SUITE_P(PartialFile, PartialFileNearTheNameLimit, testing::Values(0, 1, 5, 15, 16, 17, 100));

TEST(PartialPath, ShortenedNamesStayUniqueAndWithinTheLimit) {
  const std::string common(250, 'n');
  const std::string a = roq::PartialPath("dir/" + common + "a.roq", 12),
                    b = roq::PartialPath("dir/" + common + "b.roq", 12);
  EXPECT_NE(a, b);
  EXPECT_NE(roq::PartialPath("dir/" + common + "a.roq", 13), a);
  for (const std::string& p : {a, b}) {
    EXPECT_LE(NameOf(p).size(), 255u) << p;
    EXPECT_EQ(p.rfind("dir/nnnn", 0), 0u) << p;
    EXPECT_EQ(p.substr(p.size() - 8), ".12.part") << p;
  }
  // A short name keeps its whole name.
  EXPECT_EQ(roq::PartialPath("dir/out.roq", 77), "dir/out.roq.77.part");
}

TEST(PartialPath, CutNeverSplitsACharacter) {
  std::string name;
  while (name.size() < 300) name += "\xc3\xa9";  // e with an acute accent, two bytes in UTF-8
  const std::string p = NameOf(roq::PartialPath(name, 1));
  ASSERT_LE(p.size(), 255u);
  const size_t cut = p.find('~');
  ASSERT_NE(cut, std::string::npos);
  EXPECT_EQ(cut % 2, 0u) << p;
}

}  // namespace
