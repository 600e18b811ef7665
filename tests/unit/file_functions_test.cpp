// The file functions the program calls by their platform names, and the new
// file beside a parameter file that it writes before replacing the old one.
// Runs natively and against the real platform.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "form/param_file_replace.h"
#include "form/path_separator.h"
#include "platform/win32_api.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// Checks attribute lookup, moving and replacing files through the platform calls, and the naming
// and refusal rules of the parameter file's replacement. Tests that touch the disk work in a
// TempDir of their own, while the staging path cases only compute strings. GetLastError is read
// straight after the call that failed, because a later call may overwrite it.
TEST(GetFileAttributes, TellsFilesFromFoldersAndMissingNames) {
  TempDir dir;
  const std::string file = dir.Write("a.param", "x");
  const DWORD fileAttributes = GetFileAttributesA(file.c_str());
  ASSERT_NE(fileAttributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(fileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_NE(GetFileAttributesA(dir.path().string().c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(GetFileAttributesA(dir.File("missing.param").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(MoveFileEx, ReplacesOnlyWhenAskedAndNeverAFolder) {
  TempDir dir;
  const std::string from = dir.Write("new", "new bytes");
  const std::string to = dir.Write("old", "old bytes");
  // Without MOVEFILE_REPLACE_EXISTING an existing target stops the move and keeps its bytes. The
  // refused moves all come before the successful one, which uses up the source file.
  EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(ReadFileBytes(to), "old bytes");

  fs::create_directory(dir.File("folder"));
  // The replace flag covers files only; a folder at the target is refused and stays.
  EXPECT_FALSE(MoveFileExA(from.c_str(), dir.File("folder").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(fs::is_directory(dir.File("folder")));

  EXPECT_FALSE(MoveFileExA(dir.File("missing").c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  ASSERT_TRUE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadFileBytes(to), "new bytes");
  EXPECT_FALSE(fs::exists(from));
}

// The ending counts towards nameLength, so the whole path is folderLength + nameLength characters
// long.
struct StagingCase {
  size_t folderLength;  // of the folder part, separator included
  size_t nameLength;
  const char* ending;    // the name's last characters
  const char* expected;  // what the new file's name ends with
  bool sameLength;       // whether the new path is as long as the old one
};

class StagingPath : public ::testing::TestWithParam<StagingCase> {};

TEST_P(StagingPath, StaysWithinThePlatformsLimitsAndDiffersFromTheTarget) {
  const StagingCase& c = GetParam();
  const std::string folder = std::string(c.folderLength - 1, 'd') + FW_PATH_SEPARATOR;
  // The subtraction is unsigned, so an ending must not be longer than nameLength. With 252 and
  // ".param" it gives 246 filler characters.
  const std::string path = folder + std::string(c.nameLength - std::string(c.ending).size(), 'n') + c.ending;
  const std::string staging = StagingPathFor(path);
  EXPECT_NE(staging, path);
  EXPECT_EQ(staging.substr(0, folder.size()), folder);
  EXPECT_EQ(staging.substr(staging.size() - std::string(c.expected).size()), c.expected) << staging;
  // Where there is room, ".new" is appended; otherwise it takes the place of the last four
  // characters and the length stays the same.
  if (c.sameLength) {
    EXPECT_EQ(staging.size(), path.size());
  } else {
    EXPECT_EQ(staging, path + ".new");
  }
}

// The last path already ends in ".new" and is 259 characters long, so writing ".new" over its end
// would give the target itself; ".tmp" keeps the two apart.
INSTANTIATE_TEST_SUITE_P(
    Paths, StagingPath,
    ::testing::Values(StagingCase{10, 9, "RoQ.param", "RoQ.param.new", false},
                      StagingCase{246, 9, "job.param", "job.param.new", false},  // 259 with ".new"
                      StagingCase{248, 9, "job.param", "job.p.new", true},       // 257 long already
                      StagingCase{5, 252, ".param", ".p.new", true},             // name past 255 with ".new"
                      StagingCase{250, 9, "job.x.new", "job.x.tmp", true}));

TEST(ReplaceParamFile, FolderInThePlaceOfTheFileIsNotOpenedAndStaysAsItIs) {
  TempDir dir;
  fs::create_directory(dir.File("job.param"));
  EXPECT_EQ(ReplaceParamFile(nullptr, dir.File("job.param")), ParamFileWrite::NotOpened);
  EXPECT_TRUE(fs::is_directory(dir.File("job.param")));
  // The refusal must leave no staging file behind either.
  EXPECT_FALSE(fs::exists(dir.File("job.param.new")));
}

}  // namespace
