// Feeds arbitrary bytes to the parameter-file reader.
#include <cstdint>
#include <cstdio>
#include <string>

#include "form/param_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (in == nullptr) return 0;
  const param::ParamJob job = param::ReadParamJob(in);
  std::fclose(in);
  for (const auto& frame : job.frames) {
    if (frame.size() > static_cast<size_t>(param::kMaxWord)) __builtin_trap();
  }
  for (const std::string* text : {&job.inputDir, &job.filename, &job.soundFile}) {
    if (text->size() > static_cast<size_t>(param::kMaxText)) __builtin_trap();
  }
  return 0;
}
