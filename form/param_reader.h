// Reading a parameter file: words in, the job's values out. Shared by the
// front end and the encoder; it knows nothing of windows.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace param {

// The longest word taken; the rest of a longer run of characters is dropped.
constexpr int kMaxWord = 259;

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

// Reads the words of the stream until the END_INPUT that closes the INPUT
// block or the end of the text (end of file or a byte 0x1A). Does not close it.
void ReadParamWords(std::FILE* in, Handler& handler);

// The job as the encoder needs it: the values read, frames in the file's order.
struct ParamJob {
  std::string inputDir;
  std::string filename;
  std::string soundFile;
  bool soundOn = false;
  std::vector<std::string> frames;
};

ParamJob ReadParamJob(std::FILE* in);

}  // namespace param
