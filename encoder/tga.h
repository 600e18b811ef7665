#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "encoder/image.h"

namespace roq {

// Decodes a TGA image held in memory (types 1, 2, 3, 9, 10, 11; 8, 15, 16, 24
// and 32 bits; any origin) into RGB, top row first. Alpha is dropped. On
// failure returns false and `error` says what is wrong with the data.
bool DecodeTga(const uint8_t* data, size_t size, RgbImage& image, std::string& error);

// Reads and decodes a TGA file; `error` names the file.
bool ReadTga(const std::string& path, RgbImage& image, std::string& error);

}  // namespace roq
