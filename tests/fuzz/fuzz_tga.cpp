// Feeds arbitrary bytes to the TGA reader: it must decode or refuse, never
// read past the input or hand back a picture of another size than it says.
#include <cstdint>
#include <string>

#include "encoder/tga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  roq::RgbImage image;
  std::string error;
  if (roq::DecodeTga(data, size, image, error)) {
    if (image.width <= 0 || image.height <= 0 || image.rgb.size() != size_t(image.width) * image.height * 3)
      __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
