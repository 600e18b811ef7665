#include "form/param_reader.h"

#include <array>
#include <cstring>

namespace param {
namespace {

constexpr unsigned char kEndOfText = 0x1A;

constexpr std::array<bool, 256> MakeSpaceTable() {
  std::array<bool, 256> table{};
  for (unsigned char c : {' ', '\t', '\r', '\n', '\v', '\f'}) table[c] = true;
  return table;
}
constexpr std::array<bool, 256> kIsSpace = MakeSpaceTable();

// Hands out the words of a stream one at a time, reading it in large blocks.
class WordSource {
 public:
  explicit WordSource(std::FILE* in) : in_(in) {}

  // The next word, or nullptr at the end of the text. Valid until the next call.
  const char* Next() {
    int c = SkipSpace();
    if (c < 0) return nullptr;
    int length = 0;
    while (c >= 0 && !kIsSpace[c]) {
      if (length < kMaxWord) word_[length++] = static_cast<char>(c);
      c = Get();
    }
    word_[length] = '\0';
    return word_;
  }

 private:
  int Get() {
    if (pos_ == end_ && !Refill()) return -1;
    const unsigned char c = buffer_[pos_++];
    if (c == kEndOfText) {
      ended_ = true;
      pos_ = end_;
      return -1;
    }
    return c;
  }

  int SkipSpace() {
    int c = Get();
    while (c >= 0 && kIsSpace[c]) c = Get();
    return c;
  }

  bool Refill() {
    if (ended_) return false;
    end_ = std::fread(buffer_, 1, sizeof buffer_, in_);
    pos_ = 0;
    if (end_ == 0) ended_ = true;
    return end_ != 0;
  }

  std::FILE* in_;
  unsigned char buffer_[64 * 1024];
  size_t pos_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
  char word_[kMaxWord + 1];
};

enum class Keyword { None, InputDir, FileName, Sound, Input, EndInput };

Keyword KeywordOf(const char* word) {
  switch (word[0]) {
    case 'I':
      if (std::strcmp(word, "INPUT_DIR") == 0) return Keyword::InputDir;
      if (std::strcmp(word, "INPUT") == 0) return Keyword::Input;
      break;
    case 'F':
      if (std::strcmp(word, "FILENAME") == 0) return Keyword::FileName;
      break;
    case 'S':
      if (std::strcmp(word, "SOUND") == 0) return Keyword::Sound;
      break;
    case 'E':
      if (std::strcmp(word, "END_INPUT") == 0) return Keyword::EndInput;
      break;
  }
  return Keyword::None;
}

}  // namespace

void ReadParamWords(std::FILE* in, Handler& handler) {
  WordSource words(in);
  const char* current = words.Next();

  // One value keyword: the next word is its value unless it is a keyword
  // itself, in which case the value is empty and that word is handled as the
  // keyword it is. Returns false when the value ran into the end of the text.
  auto takeValue = [&](Field field, bool* keywordFollows) {
    current = words.Next();
    *keywordFollows = current != nullptr && KeywordOf(current) != Keyword::None;
    handler.SetField(field, current == nullptr || *keywordFollows ? "" : current);
    return current != nullptr;
  };

  while (current != nullptr) {
    bool keywordFollows = false;
    // The value keywords are tried in a fixed order, each on the word that is
    // current by then; a keyword met as a value starts the round over with it.
    if (KeywordOf(current) == Keyword::InputDir) {
      if (!takeValue(Field::RoqDirectory, &keywordFollows)) return;
      if (keywordFollows) continue;
    }
    if (KeywordOf(current) == Keyword::FileName) {
      if (!takeValue(Field::RoqFileName, &keywordFollows)) return;
      if (keywordFollows) continue;
    }
    if (KeywordOf(current) == Keyword::Sound) {
      if (!takeValue(Field::SoundFile, &keywordFollows)) return;
      if (keywordFollows) continue;
    }
    if (KeywordOf(current) == Keyword::Input) {
      // Inside the block every word is a frame name, keywords included, until
      // END_INPUT; whatever follows the block is not read.
      for (const char* name = words.Next(); name != nullptr; name = words.Next()) {
        if (KeywordOf(name) == Keyword::EndInput) return;
        handler.AddFrame(name);
      }
      return;
    }
    current = words.Next();
  }
}

ParamJob ReadParamJob(std::FILE* in) {
  class Collector : public Handler {
   public:
    void SetField(Field field, const char* value) override {
      switch (field) {
        case Field::RoqDirectory:
          job.inputDir = value;
          break;
        case Field::RoqFileName:
          job.filename = value;
          break;
        case Field::SoundFile:
          job.soundFile = value;
          job.soundOn = true;
          break;
      }
    }
    void AddFrame(const char* name) override { job.frames.emplace_back(name); }
    ParamJob job;
  } collector;
  ReadParamWords(in, collector);
  return std::move(collector.job);
}

}  // namespace param
