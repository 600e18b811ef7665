// Feeds arbitrary bytes to the parameter-file reader: as they are, and after
// the header line the program writes, so that both ways of reading are fed.
// The stream must read as the whole text does when it is read at once.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "form/param_reader.h"

namespace {

bool Same(const param::ParamJob& a, const param::ParamJob& b) {
  return a.inputDir == b.inputDir && a.filename == b.filename && a.soundFile == b.soundFile &&
         a.soundOn == b.soundOn && a.frames == b.frames;
}

param::ParamJob ReadAtOnce(std::string_view text) {
  param::ParamJobCollector collector;
  // The text ends at a byte 0x1A.
  text = text.substr(0, text.find('\x1a'));
  const std::string_view header = param::kHeaderStart;
  const bool byLines = text.substr(0, header.size()) == header && param::ReadWriterLines(text, collector);
  if (!byLines) param::ReadWords(text, collector);
  return collector.job;
}

void Read(const std::string& text) {
  std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (in == nullptr) return;
  const param::ParamJob job = param::ReadParamJob(in);
  std::fclose(in);
  for (const auto& frame : job.frames) {
    if (frame.size() > static_cast<size_t>(param::kMaxWord)) __builtin_trap();
  }
  for (const std::string* text : {&job.inputDir, &job.filename, &job.soundFile}) {
    if (text->size() > static_cast<size_t>(param::kMaxText)) __builtin_trap();
  }
  if (!Same(job, ReadAtOnce(text))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!bytes.empty()) Read(bytes);
  Read(std::string(param::kHeaderStart) + "x\nINPUT_DIR " + bytes);
  return 0;
}
