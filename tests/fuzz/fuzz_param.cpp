// Feeds arbitrary bytes to the parameter-file reader: as they are, and after
// the header line the program writes, so that both ways of reading are fed.
#include <cstdint>
#include <cstdio>
#include <string>

#include "form/param_reader.h"

namespace {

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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!bytes.empty()) Read(bytes);
  Read(std::string(param::kHeaderStart) + "x\nINPUT_DIR " + bytes);
  return 0;
}
