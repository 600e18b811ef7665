// Reading a parameter file: the job's values out of its text. Shared by the
// front end and the encoder; it knows nothing of windows.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace param {

// The longest word or frame name taken; the rest of a longer one is dropped.
constexpr int kMaxWord = 259;
// The longest value taken from a line of a file Filmwright wrote, as the form
// holds its texts.
constexpr int kMaxText = 1023;

// The first line of every file Filmwright writes begins with this.
extern const char kHeaderStart[];

enum class Field { RoqDirectory, RoqFileName, SoundFile };

// Receives what the reader finds, in the order it finds it.
class Handler {
 public:
  virtual ~Handler() = default;
  // A value keyword was read with its value (empty when it had none). For the
  // sound file, sound goes on as well.
  virtual void SetField(Field field, const char* value) = 0;
  virtual void AddFrame(const char* name) = 0;
};

// Reads the stream to the end of its text (end of file or a byte 0x1A) and
// hands the job on. A file in the layout Filmwright writes (ReadWriterLines)
// is read by lines, so that its values keep their spaces; any other file is
// read word by word (ReadWords). A file that begins with the header is read
// twice from where the stream stands, once to check the layout and once to
// hand the job on, so that it is never held in memory; a stream that cannot
// be set back (a pipe, a device) is held in memory instead. Does not close
// the stream.
void ReadParam(std::FILE* in, Handler& handler);

// Word by word, line structure playing no part: a value is the one word after
// its keyword, every word of the INPUT block is a frame name, and the
// END_INPUT that closes the block ends the reading.
void ReadWords(std::string_view text, Handler& handler);

// By lines, for a text in the writer's layout: its header line; the INPUT_DIR
// and FILENAME lines and, if sound is on, the SOUND line; INPUT; one frame
// name per line; END_INPUT last. A value is the rest of its keyword's line
// after the white space that follows the keyword, and may be empty or hold
// spaces; a frame name is its whole line. Carriage returns may stand before
// line feeds. A text that departs from this layout hands nothing on and gives
// false.
bool ReadWriterLines(std::string_view text, Handler& handler);

// The job as the encoder needs it: the values read, frames in the file's order.
struct ParamJob {
  std::string inputDir;
  std::string filename;
  std::string soundFile;
  bool soundOn = false;
  std::vector<std::string> frames;
};

// Gathers what a reading hands on into a ParamJob.
class ParamJobCollector : public Handler {
 public:
  void SetField(Field field, const char* value) override;
  void AddFrame(const char* name) override;
  ParamJob job;
};

ParamJob ReadParamJob(std::FILE* in);

}  // namespace param
