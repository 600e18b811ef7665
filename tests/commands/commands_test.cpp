// The file commands as a user meets them: Add TGAs, Open Param and Save Param,
// with the file dialogs answered by the test and real files on disk.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/support/small_disk.h"

#include "form/form_state.h"
#include "res/resource.h"
#include "tests/support/form_reading.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_driver.h"
#include "tests/support/wine.h"
#include "ui/main_window.h"

#ifdef _WIN32
const char kSeparator[] = "\\";
#else
const char kSeparator[] = "/";
#endif

namespace {

using testing_support::TempDir;

// A file that exists, so that the dialog takes it, but that cannot be opened
// for reading. Elsewhere the file is simply gone by the time it is opened,
// which the headless dialog does not check.
class UnreadableFile {
 public:
  // The hold or the removal takes effect here, so a test creates this after making the file and
  // before sending the command, and keeps it in a local until the command is done.
  explicit UnreadableFile(const std::string& path) {
#ifdef _WIN32
    // Share mode 0 keeps every later open of the file out until the handle is closed, while the
    // name stays visible to the dialog.
    handle_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
#else
    std::filesystem::remove(path);
#endif
  }
  ~UnreadableFile() {
#ifdef _WIN32
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
#endif
  }

 private:
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#endif
};

// Tests here make the files, queue the dialog's answer and then send the command. The answer has
// to be there first, as the command runs its modal dialog to the end before it returns. dir_ is a
// member, so the folder outlives TearDown and the window is gone before it.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    uitest::Reset();
    g_soundEnabled = 0;
    g_fieldsFilled = 0;
    window_ =
        CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN), nullptr, MainDlgProc, 0);
    ASSERT_NE(window_, nullptr);
    frames_ = dir_.File("frames");
    other_ = dir_.File("other");
    std::filesystem::create_directory(frames_);
    std::filesystem::create_directory(other_);
  }
  void TearDown() override {
    // Destroying the window posts the quit message, and the loop takes it so that the next test's
    // queue starts empty. No test here closes the window itself, so no check for a living window
    // is needed.
    DestroyWindow(window_);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  }

  void Command(int id) { SendMessageA(window_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  std::string Text(int id) { return testing_support::ControlText(window_, id); }
  std::vector<std::string> Frames() { return testing_support::ListItems(window_, IDC_TGALIST); }
  // Frame files that exist in a directory; returns their full paths.
  std::vector<std::string> MakeFrames(const std::string& directory, std::vector<std::string> names) {
    for (std::string& name : names) {
      name = directory + kSeparator + name;
      std::FILE* file = std::fopen(name.c_str(), "wb");
      std::fputs("TGA", file);
      std::fclose(file);
    }
    return names;
  }
  void Pick(const std::vector<std::string>& paths) {
    // The first field is the cancel flag, true where a test dismisses the dialog. One path stands
    // for a single pick, more for a multiple selection in one folder.
    uitest::QueueFileAnswer({false, paths});
    Command(IDM_ADDTGAS);
  }
  void SetTexts(const std::string& dir, const std::string& name, const std::string& sound) {
    SetDlgItemTextA(window_, IDC_ROQDIR, dir.c_str());
    SetDlgItemTextA(window_, IDC_ROQNAME, name.c_str());
    SetDlgItemTextA(window_, IDC_SOUNDFILE, sound.c_str());
  }
  void ExpectTexts(const std::string& dir, const std::string& name, const std::string& sound) {
    EXPECT_EQ(Text(IDC_ROQDIR), dir);
    EXPECT_EQ(Text(IDC_ROQNAME), name);
    EXPECT_EQ(Text(IDC_SOUNDFILE), sound);
  }
  void ExpectNoBox() { EXPECT_TRUE(uitest::TakeMessageBoxes().empty()); }
  // What was shown besides the real save dialog's question before it replaces a file.
  std::vector<uitest::MessageBoxSeen> Boxes() {
    std::vector<uitest::MessageBoxSeen> boxes;
    for (auto& box : uitest::TakeMessageBoxes())
      if (box.text.find("Do you want to replace it?") == std::string::npos) boxes.push_back(box);
    return boxes;
  }
  void ExpectOneBox(const std::string& text, const std::string& caption, UINT icon) {
    const auto boxes = Boxes();
    // Stops before boxes[0] is read from an empty list. A failed ASSERT_EQ leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, caption);
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, icon);
    EXPECT_EQ(boxes[0].owner, window_);
  }

  TempDir dir_;
  std::string frames_;
  std::string other_;
  HWND window_ = nullptr;
};

TEST_F(Commands, FirstSinglePickFillsTheTextsAndAddsTheName) {
  Pick(MakeFrames(frames_, {"a.tga"}));
  // The folder goes into the first text bare; the other two end in the separator, ready for a file
  // name to be typed after it. The list gets the name without its folder.
  ExpectTexts(frames_, frames_ + kSeparator, frames_ + kSeparator);
  EXPECT_EQ(Frames(), std::vector<std::string>{"a.tga"});
  EXPECT_EQ(g_fieldsFilled, 1);
  ExpectNoBox();
}

TEST_F(Commands, FirstMultiplePickFillsTheTextsAndSortsTheNames) {
  Pick(MakeFrames(frames_, {"c.tga", "A.tga", "b.tga"}));
  ExpectTexts(frames_, frames_ + kSeparator, frames_ + kSeparator);
  EXPECT_EQ(Frames(), (std::vector<std::string>{"A.tga", "b.tga", "c.tga"}));
  ExpectNoBox();
}

TEST_F(Commands, LaterPicksKeepTheTextsAsEdited) {
  Pick(MakeFrames(frames_, {"a.tga"}));
  SetTexts("mine", "mine.roq", "mine.wav");
  // One multiple and one single pick, since the platform's dialog returns the two in different
  // forms: folder and names apart, or one full path.
  Pick(MakeFrames(other_, {"b.tga", "c.tga"}));
  Pick(MakeFrames(other_, {"d.tga"}));
  ExpectTexts("mine", "mine.roq", "mine.wav");
  EXPECT_EQ(Frames(), (std::vector<std::string>{"a.tga", "b.tga", "c.tga", "d.tga"}));
}

TEST_F(Commands, SameFilePickedTwiceStandsTwice) {
  const auto a = MakeFrames(frames_, {"a.tga"});
  Pick(a);
  Pick(a);
  EXPECT_EQ(Frames(), (std::vector<std::string>{"a.tga", "a.tga"}));
}

TEST_F(Commands, UnreadableFileInAPickStopsThereWithItsFullPath) {
  const auto paths = MakeFrames(frames_, {"a.tga", "b.tga", "c.tga"});
  // b.tga is the middle one of three: a.tga was added before the failure and stays, c.tga comes
  // after it and is not added.
  UnreadableFile gone(paths[1]);
  Pick(paths);
  ExpectOneBox("Load of " + paths[1] + " failed", "Error", MB_ICONWARNING);
  EXPECT_EQ(Frames(), std::vector<std::string>{"a.tga"});
}

TEST_F(Commands, UnreadableSinglePickAddsNothing) {
  const auto paths = MakeFrames(frames_, {"a.tga"});
  UnreadableFile gone(paths[0]);
  Pick(paths);
  ExpectOneBox("Load of " + paths[0] + " failed", "Error", MB_ICONWARNING);
  EXPECT_TRUE(Frames().empty());
  ExpectTexts("", "", "");
  // The flag stays 0, so the next pick that works still counts as the first and fills the texts.
  EXPECT_EQ(g_fieldsFilled, 0);
}

TEST_F(Commands, CancelInAnyDialogChangesNothing) {
  SetTexts("d", "n.roq", "s.wav");
  for (int command : {IDM_ADDTGAS, IDM_OPENPARAM, IDM_SAVEPARAM}) {
    uitest::QueueFileAnswer({true, {}});
    Command(command);
  }
  ExpectTexts("d", "n.roq", "s.wav");
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(g_fieldsFilled, 0);
  ExpectNoBox();
  EXPECT_FALSE(std::filesystem::exists(dir_.File("n.param")));
}

#ifndef _WIN32
// Under the real platform the dialog's settings are not visible from outside.
TEST_F(Commands, DialogsAreSetUpAsTheCommandsNeed) {
  // Each dialog is cancelled: its settings are recorded all the same and the commands do nothing
  // more. The records come back in the order of the commands, which the table below follows.
  uitest::QueueFileAnswer({true, {}});
  Command(IDM_ADDTGAS);
  uitest::QueueFileAnswer({true, {}});
  Command(IDM_OPENPARAM);
  uitest::QueueFileAnswer({true, {}});
  Command(IDM_SAVEPARAM);
  const auto seen = uitest::TakeFileDialogs();
  ASSERT_EQ(seen.size(), 3u);
  // In the platform's OFN_ flags, 0x81204 and 0x81004 differ by 0x200, the multiple selection that
  // only Add TGAs allows; both hold 0x1000, the file must exist. The save dialog's 0x80806 instead
  // holds 0x800, the folder must exist, and 0x2, ask before replacing. 260 has room for one path,
  // 65532 for many names.
  const struct {
    bool save;
    DWORD flags;
    const char* filter;
    const char* defExt;
    DWORD maxFile;
  } expected[] = {{false, 0x81204, "TGA Files (*.tga)|*.tga", "tga", 65532},
                  {false, 0x81004, "Param Files (*.param)|*.param", "param", 260},
                  {true, 0x80806, "Param Files (*.param)|*.param", "param", 260}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].save, expected[i].save) << i;
    EXPECT_EQ(seen[i].owner, window_) << i;
    EXPECT_EQ(seen[i].structSize, OPENFILENAME_SIZE_VERSION_400A) << i;
    EXPECT_EQ(seen[i].flags, expected[i].flags) << i;
    EXPECT_EQ(seen[i].filter, expected[i].filter) << i;
    EXPECT_EQ(seen[i].defExt, expected[i].defExt) << i;
    EXPECT_EQ(seen[i].maxFile, expected[i].maxFile) << i;
  }
}

// Thousands of names are typed into no real dialog; the headless one returns
// what the platform returns for a choice that does not fit.
TEST_F(Commands, SelectionTooLargeForTheBufferIsToldAndAddsNothing) {
  // Each name is 15 characters, frame100000.tga to frame104999.tga, and takes 16 with its
  // terminator: 5000 of them need 80000, more than the 65532 of the buffer. The files are not
  // created, as the pick has to fail before any is opened.
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i)
    names.push_back(frames_ + kSeparator + "frame" + std::to_string(100000 + i) + ".tga");
  Pick(names);
  const auto boxes = uitest::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(boxes[0].text,
            "Too many files were selected at once: their names take more than the 65532 characters one pick "
            "holds. Add the frames in several smaller picks.");
  EXPECT_TRUE(Frames().empty());
  ExpectTexts("", "", "");
}

TEST_F(Commands, SaveToAPlaceThatCannotBeWrittenShowsTheError) {
  std::filesystem::create_directory(dir_.File("job.param"));
  uitest::QueueFileAnswer({false, {dir_.File("job.param")}});
  Command(IDM_SAVEPARAM);
  ExpectOneBox("Could not open param file for output", "Error!", MB_ICONERROR);
}

// Opening a pipe would wait for a writer that never comes, and a device
// is no job or frame; both get the box of an unreadable file.
struct SpecialFileCase {
  const char* name;
  int command;
  bool pipe;  // else /dev/null
};

class SpecialFiles : public Commands, public ::testing::WithParamInterface<SpecialFileCase> {
 protected:
  std::string Make() {
    if (!GetParam().pipe) return "/dev/null";
    const std::string path = dir_.File("pipe.param");
    EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
    return path;
  }
};

TEST_P(SpecialFiles, AreRefusedWithoutWaitingAndChangeNothing) {
  Pick(MakeFrames(frames_, {"a.tga"}));
  const std::string path = Make();
  // Should the command open the pipe after all, a writer comes by to end the wait.
  std::atomic<bool> done{false};
  // Waits up to 60 times 50 ms, 3 seconds, for the command to return. After that it opens the pipe
  // for writing, which lets a reader stuck in its own open go on, so the test fails instead of
  // hanging. O_NONBLOCK makes this open return at once when no reader is there.
  std::thread unblock([&done, path, pipe = GetParam().pipe] {
    for (int i = 0; i < 60 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (pipe && !done) close(open(path.c_str(), O_WRONLY | O_NONBLOCK));
  });
  uitest::QueueFileAnswer({false, {path}});
  Command(GetParam().command);
  done = true;
  // The thread has to end before done, which it reads by reference, goes out of scope.
  unblock.join();
  ExpectOneBox("Load of " + path + " failed", "Error", MB_ICONWARNING);
  ExpectTexts(frames_, frames_ + kSeparator, frames_ + kSeparator);
  EXPECT_EQ(Frames(), std::vector<std::string>{"a.tga"});
}

INSTANTIATE_TEST_SUITE_P(Chosen, SpecialFiles,
                         ::testing::Values(SpecialFileCase{"OpenParamPipe", IDM_OPENPARAM, true},
                                           SpecialFileCase{"OpenParamDevice", IDM_OPENPARAM, false},
                                           SpecialFileCase{"AddTgasPipe", IDM_ADDTGAS, true},
                                           SpecialFileCase{"AddTgasDevice", IDM_ADDTGAS, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Commands, SaveOverAPipeOrDeviceShowsTheErrorAndLeavesItAlone) {
  const std::string pipe = dir_.File("pipe.param");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  const std::string link = dir_.File("full.param");
  // /dev/full can be opened, but every write to it fails for lack of space. The message expected
  // below speaks of opening, so the refusal has to come before any write.
  std::filesystem::create_symlink("/dev/full", link);
  for (const std::string& path : {pipe, link}) {
    uitest::QueueFileAnswer({false, {path}});
    Command(IDM_SAVEPARAM);
    ExpectOneBox("Could not open param file for output", "Error!", MB_ICONERROR);
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
  }
  // A save that moved a new file onto the path would leave a regular file here; both the pipe and
  // the link have to be what they were.
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  EXPECT_EQ(std::filesystem::read_symlink(link), "/dev/full");
}
#endif

TEST_F(Commands, SaveOnAFullDiskKeepsTheJobThatWasThere) {
  testing_support::SmallDisk disk(256);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const std::string job = disk.File("job.param");
  const std::string before = "INPUT_DIR old\nFILENAME  old.roq\nINPUT\nEND_INPUT";
  // Written while there is still room; the disk is filled only afterwards.
  testing_support::WriteBytes(job, before);
  disk.Fill();
  // The names alone come to 24890 characters, far more than the old job. They go straight into the
  // list, as picking them would need 2000 files on disk.
  for (int i = 0; i < 2000; ++i) AddFrameName(window_, ("frame" + std::to_string(i) + ".tga").c_str());
  uitest::QueueFileAnswer({false, {job}});
  Command(IDM_SAVEPARAM);
  ExpectOneBox("Could not write param file " + job + "; the job was not saved.", "Error!", MB_ICONERROR);
  // The old bytes survive only if the new text goes to another file first and takes the job's
  // place once it is complete.
  EXPECT_EQ(testing_support::ReadFileBytes(job), before);
  EXPECT_FALSE(std::filesystem::exists(disk.File("job.param.new")));
}

TEST_F(Commands, SaveReplacesTheJobWholeAndLeavesNoNewFile) {
  const std::string job = dir_.Write("job.param", "INPUT_DIR old\nFILENAME  old.roq\nINPUT\nEND_INPUT");
  SetTexts("new", "new.roq", "");
  uitest::QueueFileAnswer({false, {job}});
  Command(IDM_SAVEPARAM);
  EXPECT_TRUE(Boxes().empty());
  const std::string saved = testing_support::ReadFileBytes(job);
  // Searched for and not compared whole, so text before or after these lines does not matter. The
  // empty sound text adds no line between FILENAME and INPUT.
  EXPECT_NE(saved.find("INPUT_DIR new\nFILENAME  new.roq\nINPUT\nEND_INPUT"), std::string::npos) << saved;
  EXPECT_FALSE(std::filesystem::exists(job + ".new"));
}

TEST_F(Commands, SaveLeavesAUsersFileUnderTheNewFilesNameAlone) {
  const std::string job = dir_.File("job.param");
  const std::string mine = dir_.Write("job.param.new", "my notes");
  // With .new and .n01 both taken, the save needs yet another name for its new file. Both notes
  // must keep their text, and .n02 must not be left behind.
  dir_.Write("job.param.n01", "more notes");
  SetTexts("new", "new.roq", "");
  uitest::QueueFileAnswer({false, {job}});
  Command(IDM_SAVEPARAM);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_NE(testing_support::ReadFileBytes(job).find("INPUT_DIR new\n"), std::string::npos);
  EXPECT_EQ(testing_support::ReadFileBytes(mine), "my notes");
  EXPECT_EQ(testing_support::ReadFileBytes(job + ".n01"), "more notes");
  EXPECT_FALSE(std::filesystem::exists(job + ".n02"));
}

#ifndef _WIN32
// A path that does not fit the dialogs' 260 characters. Wine's own dialog
// overruns a buffer of its own when such a path is typed into it, so the
// case is produced natively only.
class LongPath : public Commands, public ::testing::WithParamInterface<int> {};

TEST_P(LongPath, IsToldAndNothingIsDone) {
  std::string folder = dir_.path().string();
  // Each step adds 61 characters, separator and 60 letters: a folder of 30 grows to 91, 152, 213,
  // 274 and 335. None of the added names is long in itself, only the whole path. The folders are
  // made one level at a time, as create_directory makes no parents.
  while (folder.size() < 280) {
    folder += kSeparator + std::string(60, 'd');
    std::filesystem::create_directory(folder);
  }
  const std::string job = folder + kSeparator + "job.param";
  testing_support::WriteBytes(job, "INPUT_DIR other\n");
  SetTexts("d", "n.roq", "s.wav");
  uitest::QueueFileAnswer({false, {job}});
  Command(GetParam());
  ExpectOneBox("The path of the chosen file is longer than 259 characters; choose a shorter folder or name.",
               "Error", MB_ICONWARNING);
  ExpectTexts("d", "n.roq", "s.wav");
  EXPECT_EQ(testing_support::ReadFileBytes(job), "INPUT_DIR other\n");
}

INSTANTIATE_TEST_SUITE_P(Commands, LongPath, ::testing::Values(IDM_OPENPARAM, IDM_SAVEPARAM),
                         [](const auto& info) { return info.param == IDM_OPENPARAM ? "Open" : "Save"; });
#endif

// A choice larger than the buffer, in the real dialog where there is one
// (long names keep the folder small enough to be listed quickly). The
// platform refuses it and tells only its size; Wine cuts it off at the end of
// the buffer instead, and then the whole names that came back are counted.
TEST_F(Commands, SelectionLargerThanTheBufferSaysWhatFits) {
  std::vector<std::string> names;
  // With terminators the names take 206 to 208 characters each and 66450 in all, just over the
  // 65532 of the buffer.
  for (int i = 0; i < 320; ++i) names.push_back(std::string(200, 'f') + std::to_string(i) + ".tga");
  Pick(MakeFrames(frames_, names));
  size_t end = frames_.size() + 1, whole = 0;
  // end counts the folder and the names with a terminator each. The comparison is strict because
  // one more zero closes the list. With a folder of 30 characters, end starts at 31 and reaches
  // 65441 after 315 names; the next 208 would pass the limit, so whole is 315.
  for (; whole < names.size() && end + names[whole].size() + 1 < 0xFFFC; ++whole)
    end += names[whole].size() + 1;
#ifdef _WIN32
  const bool cut = uitest::RunningUnderWine();
#else
  const bool cut = false;
#endif
  const std::string told = cut ? "only the first " + std::to_string(whole) +
                                     " of their names fit in the 65532 characters one pick holds."
                               : "their names take more than the 65532 characters one pick holds.";
  ExpectOneBox("Too many files were selected at once: " + told + " Add the frames in several smaller picks.",
               "Error", MB_ICONWARNING);
  EXPECT_TRUE(Frames().empty());
}

TEST_F(Commands, SaveThenOpenRestoresTheForm) {
  Pick(MakeFrames(frames_, {"b.tga", "a.tga"}));
  SetTexts(frames_, frames_ + kSeparator + "intro.roq", frames_ + kSeparator + "intro.wav");
  Command(IDC_SOUNDCHECK);
  // Typed without an extension: the dialog adds it.
  uitest::QueueFileAnswer({false, {dir_.File("job")}});
  Command(IDM_SAVEPARAM);
  ExpectNoBox();
  ASSERT_TRUE(std::filesystem::exists(dir_.File("job.param")));

  // The form is changed in every part first, so nothing found below can be left over from before
  // the save. Sound was on when saved, and the second command turns it off.
  Command(IDC_CLEARLIST);
  Command(IDC_SOUNDCHECK);
  SetTexts("x", "y", "z");
  uitest::QueueFileAnswer({false, {dir_.File("job.param")}});
  Command(IDM_OPENPARAM);
  ExpectNoBox();
  ExpectTexts(frames_, frames_ + kSeparator + "intro.roq", frames_ + kSeparator + "intro.wav");
  EXPECT_EQ(g_soundEnabled, 1);
  EXPECT_EQ(IsDlgButtonChecked(window_, IDC_SOUNDCHECK), 1u);
  EXPECT_EQ(Frames(), (std::vector<std::string>{"a.tga", "b.tga"}));
}

TEST_F(Commands, SoundFileWithSoundOffIsNeitherSavedNorRestored) {
  Pick(MakeFrames(frames_, {"a.tga"}));  // fills in the sound file text, sound stays off
  uitest::QueueFileAnswer({false, {dir_.File("job.param")}});
  Command(IDM_SAVEPARAM);
  uitest::QueueFileAnswer({false, {dir_.File("job.param")}});
  Command(IDM_OPENPARAM);
  EXPECT_EQ(Text(IDC_SOUNDFILE), "");
  EXPECT_EQ(g_soundEnabled, 0);
  EXPECT_EQ(Text(IDC_ROQDIR), frames_);
}

TEST_F(Commands, OpenReplacesTheWholeFormAndStopsLaterFilling) {
  Pick(MakeFrames(frames_, {"a.tga", "b.tga"}));
  Command(IDC_SOUNDCHECK);
  // This job has a FILENAME line and nothing else, so the folder, the sound file and the frames
  // have to end up empty, not as the pick left them.
  const std::string job = dir_.Write("nothing.param", "FILENAME only.roq\n");
  uitest::QueueFileAnswer({false, {job}});
  Command(IDM_OPENPARAM);
  ExpectTexts("", "only.roq", "");
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(g_soundEnabled, 0);

  Pick(MakeFrames(other_, {"c.tga"}));
  ExpectTexts("", "only.roq", "");
  EXPECT_EQ(Frames(), std::vector<std::string>{"c.tga"});
}

TEST_F(Commands, OpenOfAnUnreadableFileLeavesTheFormAsItWas) {
  Pick(MakeFrames(frames_, {"a.tga"}));
  const std::string job = dir_.Write("job.param", "INPUT_DIR d\n");
  UnreadableFile gone(job);
  uitest::QueueFileAnswer({false, {job}});
  Command(IDM_OPENPARAM);
  // The file has to be opened before the form is cleared, or the failed command would cost the
  // user the picked frames.
  ExpectOneBox("Load of " + job + " failed", "Error", MB_ICONWARNING);
  ExpectTexts(frames_, frames_ + kSeparator, frames_ + kSeparator);
  EXPECT_EQ(Frames(), std::vector<std::string>{"a.tga"});
}

}  // namespace
